/*
 * Starts a program with fork and execve, follows it to its end and collects its output and
 * resource use. What may allocate or throw is done before the fork, so that the child only makes
 * system calls on prepared values and reports a failed exec through a pipe. Afterwards the methods
 * that ask whether the child lives or what it used go through Reap first, which stores the exit
 * status and usage once. WaitForLine and WaitExit both read captured output through ReadSome into
 * one growing buffer.
 */
#include "Process.h"

#include "FileDescriptor.h"
#include "WaitUntil.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/close_range.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace xsession {

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Moves fd to a number of at least 10 (close-on-exec), so that it cannot be
// overwritten when the child sets up its descriptors 0 to 3.
int HighFd(int fd) {
    // Callers may pass the result of open unchecked: a failed one is reported here, from the errno
    // it left.
    if (fd < 0) {
        throw std::runtime_error(ErrnoText("open"));
    }
    // Gives the lowest free number from 10 up, so 3 becomes 10, or 11 if 10 is taken.
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    if (high < 0) {
        throw std::runtime_error(ErrnoText("fcntl"));
    }
    return high;
}

// The caller owns the returned descriptor. The mode 0600 matters only when the file is created; an
// existing file keeps its own.
int OpenForOutput(const std::string& path, bool append) {
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) {
        throw std::runtime_error(ErrnoText("cannot write " + path));
    }
    return HighFd(fd);
}

// execve does not search PATH, so the search happens here, before the fork. A path with a slash is
// returned unchecked; if it does not exist, that shows only as a failed exec.
std::string ResolveProgram(const std::string& path) {
    if (path.find('/') != std::string::npos) {
        return path;
    }
    const char* search = std::getenv("PATH");
    std::istringstream dirs(search ? search : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry means the current directory, as in a shell: with PATH "/bin::/usr/bin",
        // ls is tried as /bin/ls, ./ls and /usr/bin/ls.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + path;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("program not found in PATH: " + path);
}

// Cuts at the first '=', so "A=b=c" gives "A"; an entry without '=' comes back whole.
std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

void CheckEntries(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        // "A=" passes, as an empty value is legal; "A" and "=A" do not.
        if (entry.find('=') == std::string::npos || entry.starts_with('=')) {
            throw std::invalid_argument("environment entry is not NAME=value: " + entry);
        }
    }
}

// The pointers lead into the strings themselves, so the vector passed in must stay alive and
// unchanged until execve has used them. The null at the end is how execve finds the end of the
// list.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// The number after "key:" in a /proc/<pid>/status file, or -1.
long StatusField(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key + ":")) {
            // stol skips the blanks before the number and stops at the unit: "VmRSS:   1234 kB"
            // gives 1234.
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

} // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& remove,
                                         const std::vector<std::string>& add) {
    CheckEntries(add);
    std::vector<std::string> env;
    // environ itself may be null, as after clearenv.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string name = NameOf(*entry);
        // A name in both lists is still set, because the entries of add go in afterwards: A=1 and
        // B=2, with A removed and B=3 added, give B=3 alone.
        bool dropped = std::find(remove.begin(), remove.end(), name) != remove.end() ||
                       std::any_of(add.begin(), add.end(),
                                   [&](const std::string& a) { return NameOf(a) == name; });
        if (!dropped) {
            env.emplace_back(*entry);
        }
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

Process::Process(const std::string& path, const std::vector<std::string>& args,
                 const ProcessOptions& options)
    : ownGroup_(options.ownProcessGroup) {
    if (options.captureOutput && !(options.outputFile.empty() && options.errorFile.empty())) {
        throw std::invalid_argument("captured output goes into no file");
    }
    if (options.appendOutput && options.outputFile.empty()) {
        throw std::invalid_argument("output appended to no file");
    }
    if (options.closeOutput && (options.captureOutput || !options.outputFile.empty())) {
        throw std::invalid_argument("closed output goes nowhere");
    }
    for (int signal : options.ignoredSignals) {
        // The child does not look at the result of sigaction, so a signal that cannot be ignored
        // has to be refused here.
        if (signal <= 0 || signal >= NSIG || signal == SIGKILL || signal == SIGSTOP) {
            throw std::invalid_argument("signal " + std::to_string(signal) + " cannot be ignored");
        }
    }
    // Checked here as well because an exact environment does not pass through EnvironmentWith.
    CheckEntries(options.environment);
    std::vector<std::string> env =
        options.exactEnvironment ? options.environment : EnvironmentWith({}, options.environment);
    const std::string program = ResolveProgram(path);
    // The child sees its name as the caller wrote it, not the path found in PATH.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cArgv = CStrings(argv);
    std::vector<char*> cEnv = CStrings(env);

    // Every descriptor the child takes over, above the numbers it sets up.
    Fd devNull(HighFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
    Fd output;
    Fd error;
    Fd captureRead;
    if (options.captureOutput) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error(ErrnoText("pipe2"));
        }
        captureRead.Reset(fds[0]);
        // Only the write end is moved up. The child never uses the read end, so its copy may be
        // overwritten there.
        output.Reset(HighFd(fds[1]));
    } else if (!options.outputFile.empty()) {
        output.Reset(OpenForOutput(options.outputFile, options.appendOutput));
    }
    // One path for both must be opened once: two descriptors opened separately would each have
    // their own offset and write over each other's text.
    const bool errorWithOutput = options.captureOutput || (!options.errorFile.empty() &&
                                                           options.errorFile == options.outputFile);
    if (!errorWithOutput && !options.errorFile.empty()) {
        error.Reset(OpenForOutput(options.errorFile, false));
    }
    // -1 means that the child keeps the stream it inherited.
    const int outFd = output.Get();
    const int errFd = errorWithOutput ? output.Get() : error.Get();
    const int fd3 = options.descriptor3;
    const int deathSignal = options.deathSignal;
    const bool ownGroup = options.ownProcessGroup;
    const bool closeOutput = options.closeOutput;
    const std::vector<int>& ignoredSignals = options.ignoredSignals;

    // The child reports a failed exec through this pipe; a successful exec
    // closes it.
    int execFds[2];
    if (::pipe2(execFds, O_CLOEXEC) != 0) {
        throw std::runtime_error(ErrnoText("pipe2"));
    }
    Fd execRead(execFds[0]);
    Fd execWrite(HighFd(execFds[1]));

    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error(ErrnoText("fork"));
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        sigset_t none;
        // The signal mask survives an exec, so signals blocked here would stay blocked in the new
        // program.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        // An ignored signal stays ignored across an exec. The caller's list is applied after this
        // loop, so a signal in both ends up ignored.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
            sigaction(sig, &byDefault, nullptr);
        }
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        for (int sig : ignoredSignals) {
            sigaction(sig, &ignored, nullptr);
        }
        if (ownGroup) {
            ::setpgid(0, 0);
        }
        prctl(PR_SET_PDEATHSIG, deathSignal);
        // The death signal counts only from the prctl call on. If the parent ended before it, the
        // child already has another parent and would never be told, so it leaves.
        if (::getppid() != parent) {
            _exit(127);
        }
        ::dup2(devNull.Get(), 0);
        // The copy dup2 makes is not close-on-exec, so it survives the exec while its source does
        // not.
        if (outFd >= 0) {
            ::dup2(outFd, 1);
        }
        if (errFd >= 0) {
            ::dup2(errFd, 2);
        }
        if (closeOutput) {
            ::close(1);
        }
        // From this number up, descriptors are marked close-on-exec rather than closed at once,
        // since execWrite is still needed if execve fails.
        int firstToClose = 3;
        if (fd3 >= 0) {
            // dup2 of a descriptor onto itself changes nothing, so its close-on-exec flag must be
            // cleared by hand.
            if (fd3 == 3) {
                ::fcntl(3, F_SETFD, 0);
            } else {
                ::dup2(fd3, 3);
            }
            firstToClose = 4;
        }
        ::close_range(static_cast<unsigned>(firstToClose), ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(program.c_str(), cArgv.data(), cEnv.data());
        // Saved first, as write may change errno.
        int failure = errno;
        [[maybe_unused]] ssize_t written = ::write(execWrite.Get(), &failure, sizeof failure);
        // _exit runs no exit handlers and flushes no stdio buffers, which here are copies of the
        // parent's.
        _exit(127);
    }
    // While this process held a write end, the read below would never see the end of the pipe
    // after a successful exec.
    execWrite.Reset();
    // Opened before anything can reap the child, so that it is surely ours.
    Fd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(execRead.Get(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    // A whole int is the child's errno; zero bytes mean that the pipe closed without a report.
    if (got == static_cast<ssize_t>(sizeof failure)) {
        // The destructor does not run when the constructor throws, so the failed child is reaped
        // here.
        Reap(true);
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(failure));
    }
    // Handed to the members last: until here the Fd objects close them if something throws.
    outputFd_ = captureRead.Release();
    pidFd_ = pidFd.Release();
}

Process::~Process() {
    if (ownGroup_) {
        // Before the child is reaped, while the group's id is surely its own.
        ::kill(-pid_, SIGKILL);
    }
    if (!Reap(false)) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
    if (outputFd_ >= 0) {
        ::close(outputFd_);
    }
    if (pidFd_ >= 0) {
        ::close(pidFd_);
    }
}

// A child can be waited for only once, so the first success is kept and later calls answer from
// it. False means that it still runs or that wait4 could not give it, as when it was reaped
// elsewhere.
bool Process::Reap(bool block) {
    if (status_) {
        return true;
    }
    int status = 0;
    rusage usage{};
    pid_t got;
    do {
        got = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) {
        return false;
    }
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usage_ = usage;
    return true;
}

// True means only that the output may go on, even if nothing was read in time. One call reads at
// most 4096 bytes.
bool Process::ReadSome(std::chrono::milliseconds timeout) {
    pollfd p{outputFd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) {
        return true;
    }
    char buffer[4096];
    ssize_t got = ::read(outputFd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (got <= 0) {
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

std::optional<std::string> Process::WaitForLine(const std::string& text,
                                                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::size_t end;
        // With "ab\nready\nx" in output_, scanned_ goes from 0 to 3 to 9, and "x" waits for its
        // newline.
        while ((end = output_.find('\n', scanned_)) != std::string::npos) {
            std::string line = output_.substr(scanned_, end - scanned_);
            scanned_ = end + 1;
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Tested after the lines already held, so even a timeout of zero finds a line read
        // earlier.
        if (outputFd_ < 0 || left.count() <= 0 || !ReadSome(left)) {
            return std::nullopt;
        }
    }
}

std::optional<int> Process::WaitExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Turns false at the end of the output. poll skips the -1 used then; a pipe at its end would
    // wake it at once every time round.
    bool open = outputFd_ >= 0;
    while (!Reap(false)) {
        // Rounded up, so that a last 0.3 ms is waited for as 1 ms instead of counting as run out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        // Woken by the child's end or by output to read; without a pidfd (a
        // kernel before 5.3), we look again every 5 ms.
        pollfd waits[2] = {{pidFd_, POLLIN, 0}, {open ? outputFd_ : -1, POLLIN, 0}};
        const auto wait = std::min(left, std::chrono::milliseconds(pidFd_ >= 0 ? INT_MAX : 5));
        if (::poll(waits, 2, static_cast<int>(wait.count())) <= 0) {
            continue;
        }
        // Read while waiting, or a child that fills the pipe would block and never end.
        if (waits[1].revents != 0) {
            open = ReadSome(std::chrono::milliseconds(0));
        }
        if (waits[0].revents != 0 && !Reap(false)) {
            break; // ended, and reaped by someone else: nothing to wait for
        }
    }
    // What is left in the pipe, without waiting for other processes that
    // may hold it open.
    while (open && status_) {
        pollfd p{outputFd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) {
            break;
        }
        open = ReadSome(std::chrono::milliseconds(0));
    }
    return status_;
}

bool Process::Running() {
    return !Reap(false);
}

// An unreaped child keeps its pid, so after Reap has returned false the signal cannot reach a
// stranger that was given the same number.
void Process::Kill(int signal) {
    if (!Reap(false)) {
        ::kill(pid_, signal);
    }
}

void Process::SignalAll(int signal) {
    if (ownGroup_) {
        ::kill(-pid_, signal);
    }
    Kill(signal);
}

void Process::Stop(std::chrono::milliseconds grace) {
    SignalAll(SIGTERM);
    // Tests whether there is a status, not its value: an exit with 0 counts as ended.
    if (!WaitExit(grace)) {
        SignalAll(SIGKILL);
        Reap(true);
    }
}

double Process::CpuSeconds() {
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    if (Reap(false)) {
        return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
    }
    // Fields 14 and 15 of /proc/<pid>/stat, counted after the command name
    // in parentheses (which may itself hold spaces).
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    // The last ')' ends the name, even if the name holds one itself.
    std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos) {
        throw std::runtime_error("cannot read /proc/" + std::to_string(pid_) + "/stat");
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long userTicks = 0, systemTicks = 0;
    // The pid and the name are fields 1 and 2, so the first one read here is field 3.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            userTicks = std::stoull(field);
        } else if (index == 15) {
            systemTicks = std::stoull(field);
        }
    }
    // With 100 ticks a second, 250 ticks give 2.5 seconds.
    return static_cast<double>(userTicks + systemTicks) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long Process::ResidentKiB() {
    if (Reap(false)) {
        return 0;
    }
    // A status file without the field, as for a child that has just ended, gives -1, which becomes
    // 0.
    return std::max(0L, StatusField(pid_, "VmRSS"));
}

long Process::PeakResidentKiB() {
    if (Reap(false)) {
        // Linux counts ru_maxrss in KiB, the same unit as VmHWM below.
        return usage_.ru_maxrss;
    }
    return std::max(0L, StatusField(pid_, "VmHWM"));
}

} // namespace xsession
