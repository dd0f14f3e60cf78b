#pragma once
// The command line of quorrin-batch: a command (the sweep, whose options are
// the tool's own, or a command named first, such as merge), its options read
// by CLI11 and checked, --help grouped by concern, and a bad argument told in
// one line.

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// What a command checks once the whole command line has been read, when its
// options depend on each other's values; throws BadArgument.
using AfterReading = std::function<void()>;

// A fault that CLI11 finds between two options, `option` excluding or
// needing another: told as a bad argument of `option` (its value, if given)
// with `allowed`.
struct Conflict {
    std::string option;
    std::string allowed;
};

// What a command's options leave for once the whole command line is read.
struct OptionChecks {
    AfterReading afterReading;
    std::vector<Conflict> conflicts;
};

struct Command {
    std::string name; // empty: the command run when none is named
    // Adds the command's description and options to `app`: the tool's own
    // for the command without a name, the command's own for the others.
    std::function<OptionChecks(CLI::App& app)> addOptions;
    // Carries the command out once it is read; returns the exit status.
    std::function<int()> run;
};

// What the command line asks for: a command to run, or to end at once with
// `status`.
struct Asked {
    const Command* command = nullptr; // null: end with `status`
    int status = 0;
};

// Reads the command line for one of `commands`, which hold one without a
// name. Ends at once with status 0 after --help or --version, and with 2
// after a bad argument, told in one line on stderr naming it, its value and
// what is allowed.
Asked ReadCommandLine(int argc, const char* const* argv, const std::vector<Command>& commands);
