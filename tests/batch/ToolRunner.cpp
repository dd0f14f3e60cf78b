/*
 * Runs the batch tool as a separate process for the tests, its output sent to files, and helps
 * them read what it leaves behind. A ToolSetup becomes a program, its arguments and process
 * options, and StartedTool starts the process from these three. RunTool goes the whole round: make
 * a folder, start, wait, read both outputs, clean up. The folder has to outlive the tool, since
 * the caught output lies in it, and that output is complete once Wait has seen the tool end.
 */
#include "ToolRunner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorrin-batch-test.XXXXXX");
    // mkdtemp writes the name it chose over the X's, in the string's own buffer, so pattern is the
    // real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken away write permission on the folder, which would keep its files from
    // being removed. The error code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.') { // not the tool's caught stdout and stderr
            names.push_back(name);
        }
    }
    // A directory iterator gives names in no set order; sorted, two listings can be compared with
    // ==.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty text, not an error; ChildrenOf relies on this.
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

namespace {

std::string Tool(const ToolSetup& setup) {
    return setup.program.empty() ? std::string(QUORRIN_BATCH_EXE) : setup.program;
}

// What is started: the wrapper, or the tool itself without one.
std::string Program(const ToolSetup& setup) {
    return setup.wrapper.empty() ? Tool(setup) : setup.wrapper.front();
}

// Its arguments: the wrapper's and the tool with its own.
std::vector<std::string> Arguments(const std::vector<std::string>& args, const ToolSetup& setup) {
    std::vector<std::string> line;
    if (!setup.wrapper.empty()) {
        // With the wrapper {"prlimit", "--nofile=64"}, Program gives prlimit and the arguments are
        // --nofile=64, the tool, then args.
        line.assign(setup.wrapper.begin() + 1, setup.wrapper.end());
        line.push_back(Tool(setup));
    }
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

// A process group of its own, as a shell gives a job: Ctrl+C at a terminal
// goes to the whole group.
xsession::ProcessOptions OptionsFor(const ToolSetup& setup, const std::string& outPath,
                                    const std::string& errPath) {
    xsession::ProcessOptions options{
        .ownProcessGroup = true, .errorFile = errPath, .ignoredSignals = setup.ignoredSignals};
    // Just the caught case names outPath, so Out() shows nothing of an appended or closed stdout;
    // stderr is caught in all three.
    switch (setup.stdoutAs) {
    case ToolSetup::Stdout::Caught:
        options.outputFile = outPath;
        break;
    case ToolSetup::Stdout::Appended:
        options.outputFile = setup.stdoutFile;
        options.appendOutput = true;
        break;
    case ToolSetup::Stdout::Closed:
        options.closeOutput = true;
        break;
    }
    return options;
}

} // namespace

StartedTool::StartedTool(const std::vector<std::string>& args, const TempFolder& folder,
                         const ToolSetup& setup)
    : outPath_(folder / ".stdout"), errPath_(folder / ".stderr"),
      process_(Program(setup), Arguments(args, setup), OptionsFor(setup, outPath_, errPath_)) {}

int StartedTool::Wait(std::chrono::milliseconds timeout) {
    return process_.WaitExit(timeout).value_or(-1);
}

ToolResult RunTool(const std::vector<std::string>& args, const ToolSetup& setup,
                   std::chrono::milliseconds timeout) {
    TempFolder folder;
    // Declared after the folder, so destroyed before it: a tool that timed out is gone before its
    // files are removed.
    StartedTool tool(args, folder, setup);
    ToolResult result;
    result.status = tool.Wait(timeout);
    result.out = tool.Out();
    result.err = tool.Err();
    return result;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        // pid (comm) state ppid ...: the command may hold spaces and parentheses.
        const std::size_t close = stat.rfind(')');
        // A process may end between the listing and the read; its stat then comes back empty and
        // it is passed over.
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
            children.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return children;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A line end closes a line and opens none: "a\nb\n" gives two lines, an empty text none.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string FirstRuns(const std::string& table, std::int64_t runs) {
    std::istringstream in(table);
    std::string kept;
    std::string line;
    std::getline(in, line);
    kept += line + "\n";
    std::string run;
    std::int64_t seen = 0;
    while (std::getline(in, line)) {
        // The key runs up to the second comma: "7,99,0,1,2,0" gives "7,99". A change of key starts
        // a new run, so a run's rows must stand together.
        const std::string key = line.substr(0, line.find(',', line.find(',') + 1));
        if (key != run) {
            run = key;
            // Stops at the first row of run number runs + 1; with 0 runs just the header is kept.
            if (++seen > runs) {
                break;
            }
        }
        kept += line + "\n";
    }
    return kept;
}
