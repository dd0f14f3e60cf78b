#include "ToolRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorrin-batch-test.XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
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
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

StartedTool::StartedTool(const std::vector<std::string>& args, const TempFolder& folder,
                         const ToolSetup& setup)
    : outPath_(folder / ".stdout"), errPath_(folder / ".stderr") {
    std::vector<std::string> argv = setup.wrapper;
    argv.push_back(setup.program.empty() ? std::string(QUORRIN_BATCH_EXE) : setup.program);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const int out = setup.stdoutAs == ToolSetup::Stdout::Appended
                        ? open(setup.stdoutFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)
                        : open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
        // A process group of its own, as a shell gives a job: Ctrl+C at a
        // terminal goes to the whole group.
        setpgid(0, 0);
        for (int signal : setup.ignoredSignals) {
            std::signal(signal, SIG_IGN);
        }
        if (setup.stdoutAs == ToolSetup::Stdout::Closed) {
            close(STDOUT_FILENO);
        } else {
            dup2(out, STDOUT_FILENO);
        }
        dup2(err, STDERR_FILENO);
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    close(out);
    close(err);
    if (pid_ < 0) {
        throw std::runtime_error("cannot start quorrin-batch");
    }
}

StartedTool::~StartedTool() {
    if (status_ < 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int StartedTool::Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (status_ < 0) {
        int status = 0;
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

ToolResult RunTool(const std::vector<std::string>& args, const ToolSetup& setup,
                   std::chrono::milliseconds timeout) {
    TempFolder folder;
    StartedTool tool(args, folder, setup);
    ToolResult result;
    result.status = tool.Wait(timeout);
    result.out = tool.Out();
    result.err = tool.Err();
    return result;
}

bool WaitForFileHolding(const TempFolder& folder, const std::string& name, std::size_t bytes,
                        std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (ReadFile(folder / name).size() <= bytes) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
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

std::vector<pid_t> WaitForChildren(pid_t parent, std::size_t count,
                                   std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::vector<pid_t> children = ChildrenOf(parent);
    while (children.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        children = ChildrenOf(parent);
    }
    return children;
}

bool WaitUntilStopped(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        // pid (comm) state ...
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}
