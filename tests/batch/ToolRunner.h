// Starts quorrin-batch as a user would, with its output caught in files of a
// private temporary folder, and reads what it wrote.
#pragma once

#include "Process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// A temporary folder of the test's own, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // The names of the files in it, sorted, but for those starting with '.'.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// `args` with `more` after them: a command line built from parts.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more);

struct ToolResult {
    int status = -1; // exit status; 128 + the signal for a killed tool
    std::string out;
    std::string err;
};

// How the tool is started, beyond its arguments.
struct ToolSetup {
    // A command that starts the tool in turn, as another user or under
    // other limits: {"setpriv", "--reuid=65534", ...}, {"prlimit", ...}.
    std::vector<std::string> wrapper;
    // The program started instead of the tool: a build of it for the tests.
    std::string program;
    // Stdout: caught (the default), appended to a file, or closed.
    enum class Stdout { Caught, Appended, Closed } stdoutAs = Stdout::Caught;
    std::string stdoutFile; // for Appended
    // Signals the tool starts with ignored, as nohup starts a command.
    std::vector<int> ignoredSignals;
};

// A started tool, in a process group of its own whose id is its pid: stdout
// and stderr go to files in `folder`. Killed (SIGKILL) with its group and
// reaped when destroyed.
class StartedTool {
public:
    StartedTool(const std::vector<std::string>& args, const TempFolder& folder,
                const ToolSetup& setup = {});
    pid_t Pid() const { return process_.Pid(); }
    // Waits for the end; the status, or -1 if it did not end within timeout.
    // A minute is far more than any call of the tests needs even on a loaded
    // machine, and bounds what a tool that hangs costs.
    int Wait(std::chrono::milliseconds timeout = std::chrono::minutes(1));
    std::string Out() const { return ReadFile(outPath_); }
    std::string Err() const { return ReadFile(errPath_); }

private:
    std::string outPath_;
    std::string errPath_;
    xsession::Process process_;
};

// Runs the tool to its end; a tool still running after `timeout` is killed
// and reported with status -1.
ToolResult RunTool(const std::vector<std::string>& args, const ToolSetup& setup = {},
                   std::chrono::milliseconds timeout = std::chrono::minutes(1));

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// The lines of the table `table` up to the end of its `runs`-th run (the runs
// told apart by chance and seed), the header included.
std::string FirstRuns(const std::string& table, std::int64_t runs);
