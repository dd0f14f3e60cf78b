// A child process whose output (standard output and error together) a test
// reads line by line: a script's banner, a program's last words.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

class CapturedProcess {
public:
    // Starts path (an absolute path) with args and exactly the environment
    // given ("NAME=value" entries), standard input from /dev/null, in a
    // process group of its own. It gets SIGTERM if this process dies.
    // Throws std::runtime_error if it cannot be started.
    CapturedProcess(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment);
    // Kills (SIGKILL) and reaps the child if it still runs.
    ~CapturedProcess();
    CapturedProcess(const CapturedProcess&) = delete;
    CapturedProcess& operator=(const CapturedProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // Reads output until a whole line contains text; returns that line, or
    // nothing if the output ends or the time runs out first.
    std::optional<std::string> WaitForLine(const std::string& text,
                                           std::chrono::milliseconds timeout);
    // Everything read so far.
    const std::string& Output() const { return output_; }

    // The exit status if the child ended within timeout (128 + the signal's
    // number for a child ended by a signal). Reads its output meanwhile.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    void Signal(int signal);

private:
    // Reads what is there, waiting at most timeout for something; false at
    // the end of the output.
    bool ReadSome(std::chrono::milliseconds timeout);
    bool Reap();

    pid_t pid_ = -1;
    int outputFd_ = -1;
    std::string output_;
    std::size_t scanned_ = 0; // output_ before this holds only lines already looked at
    std::optional<int> status_;
};

// The environment of this process without the variables named in `remove`,
// with the entries of `add` ("NAME=value") on top.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& remove,
                                         const std::vector<std::string>& add);

} // namespace e2e
