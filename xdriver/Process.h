// Child processes: the one way the end-to-end tests, the batch tool's tests,
// the Slurm tests and the benchmarks start a program. A child never outlives
// its object, nor this process: it is killed when the object goes, whatever
// ended the test, and gets a signal of its choosing if this process dies
// first.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace xsession {

// How a child is started. The defaults: this process's environment, its
// process group, its standard output and error, SIGKILL if it dies. Every
// member has a default, so that {.name = value, ...} names only what differs.
struct ProcessOptions {
    // "NAME=value" entries that replace this process's variables of the same
    // name; with exactEnvironment, the child's whole environment.
    std::vector<std::string> environment{};
    bool exactEnvironment = false;
    // A process group of its own, whose id is the child's pid, as a shell
    // gives a job: a signal to the group reaches all that the child started
    // in it. The whole group is killed with the object.
    bool ownProcessGroup = false;
    // What the child gets when the thread that started it ends (a test that
    // crashed, say). SIGTERM gives a script the chance to clean up after it.
    int deathSignal = SIGKILL;
    // Standard output and error into these files, created (mode 0600) or
    // emptied; the same path for both puts both into one file. Empty: ours.
    std::string outputFile{};
    std::string errorFile{};
    // outputFile (with errorFile, if it is the same) is written after what it
    // holds, as a shell's >> does, instead of emptied.
    bool appendOutput = false;
    // The child starts with its standard output closed. Not with outputFile
    // nor captureOutput.
    bool closeOutput = false;
    // Standard output and error together into a pipe that the object reads:
    // Output() and WaitForLine(). Not with the files above.
    bool captureOutput = false;
    // A descriptor of ours that the child gets as its descriptor 3.
    int descriptor3 = -1;
    // Signals that the child starts with ignored, as nohup starts a command
    // with SIGHUP ignored. Not SIGKILL nor SIGSTOP, which cannot be.
    std::vector<int> ignoredSignals{};
};

class Process {
public:
    // Starts path (without a '/', looked up in PATH) with args after its
    // name. Its standard input is /dev/null, it inherits no other descriptor
    // of ours, and signals we ignore are not ignored in it, but for those of
    // ignoredSignals. Throws std::runtime_error if the program cannot be
    // started, and std::invalid_argument for options that do not go together,
    // an environment entry that is not NAME=value or a signal that cannot be
    // ignored.
    Process(const std::string& path, const std::vector<std::string>& args,
            const ProcessOptions& options = {});
    // Kills (SIGKILL) the child if it still runs, and its group if it has its
    // own whether the child still runs or not, and reaps it.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    // The exit status if the child ended within timeout, as soon as it has
    // ended; a child ended by a signal gives 128 + the signal's number. Reads
    // captured output meanwhile, and what is left of it once the child has
    // ended.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();
    // Sends signal to the child alone, if it still runs.
    void Kill(int signal);
    // SIGTERM, then SIGKILL if the child has not ended within grace, to the
    // child and to its own group if it has one; returns once it is reaped.
    void Stop(std::chrono::milliseconds grace);
    // User plus system CPU time so far (of all its threads); once it has
    // ended, the final total, with that of the children it waited for.
    double CpuSeconds();
    // Resident set size (VmRSS) now; 0 once it has ended.
    long ResidentKiB();
    // Peak resident set size (VmHWM); the final peak once it has ended.
    long PeakResidentKiB();

    // ---- captured output (ProcessOptions::captureOutput)
    // Everything read so far.
    const std::string& Output() const { return output_; }
    // Reads output until a whole line contains text; returns that line, or
    // nothing if the output ends or the time runs out first. Each line is
    // looked at once: the next call goes on after it.
    std::optional<std::string> WaitForLine(const std::string& text,
                                           std::chrono::milliseconds timeout);

private:
    bool Reap(bool block);
    void SignalAll(int signal);
    // Reads what is there, waiting at most timeout for something; false at
    // the end of the output.
    bool ReadSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    // Readable once the child has ended: what WaitExit waits on.
    int pidFd_ = -1;
    bool ownGroup_ = false;
    std::optional<int> status_;
    rusage usage_{};
    int outputFd_ = -1;
    std::string output_;
    std::size_t scanned_ = 0; // output_ before this holds only lines already looked at
};

// This process's environment without the variables named in `remove`, with
// the entries of `add` ("NAME=value") in place of any of the same name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& remove,
                                         const std::vector<std::string>& add);

} // namespace xsession
