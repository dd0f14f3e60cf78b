/*
 * Runs a child program in its own process group, with empty standard input and both output streams
 * joined in one pipe. No background thread reads that pipe: output_ grows only while a caller
 * waits for a line or for the exit. The exit status is collected once and remembered, and signals
 * are sent only after checking that the child has not been reaped, since its process id could be
 * reused afterwards. Destroying the object kills a child that still runs.
 */
#include "CapturedProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The pointers lead into `strings`, which must stay alive and unchanged until execve. The final
// null marks the end of the list for it.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

CapturedProcess::CapturedProcess(const std::string& path, const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environment;
    // Built before fork, because allocating memory in the child would not be async-signal-safe.
    std::vector<char*> cArgv = CStrings(argv);
    std::vector<char*> cEnv = CStrings(env);

    // Close-on-exec keeps these descriptors out of other programs; a stray copy of the pipe's
    // write end would hold back end of file. The copies dup2 makes on 0, 1 and 2 lack the flag and
    // survive execve.
    int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int fds[2];
    if (devNull < 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
        if (devNull >= 0) {
            ::close(devNull);
        }
        throw std::runtime_error(ErrnoText("cannot start " + path));
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        sigset_t none;
        // Blocked and ignored signals would both carry over through execve, so the mask is emptied
        // and the defaults are restored.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
            signal(sig, SIG_DFL);
        }
        ::setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the death signal would never come; a
        // changed parent id reveals that.
        if (::getppid() != parent) {
            _exit(127);
        }
        ::dup2(devNull, 0);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::execve(path.c_str(), cArgv.data(), cEnv.data());
        // Reached only when execve fails, so a program that cannot be run shows up as exit status
        // 127, not as an exception. _exit skips the exit handlers copied from the parent.
        _exit(127);
    }
    // Saved at once, since the close calls may overwrite fork's errno.
    const int error = errno;
    ::close(devNull);
    ::close(fds[1]);
    outputFd_ = fds[0];
    if (pid_ < 0) {
        ::close(outputFd_);
        errno = error;
        throw std::runtime_error(ErrnoText("cannot start " + path));
    }
}

CapturedProcess::~CapturedProcess() {
    // The blocking wait after SIGKILL leaves no zombie behind. Only the child itself is killed
    // here, not its group.
    if (!Reap()) {
        ::kill(pid_, SIGKILL);
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(outputFd_);
}

// Never blocks; false means that no status could be collected yet.
bool CapturedProcess::Reap() {
    if (status_) {
        return true;
    }
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) {
        return false;
    }
    // Follows the shell's convention: exit(3) gives 3, and death by SIGTERM (15) gives 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// False means end of file or a read error. True means the pipe may still deliver, even if the time
// ran out with nothing read.
bool CapturedProcess::ReadSome(std::chrono::milliseconds timeout) {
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

// scanned_ is the start of the first line not yet examined, so a line is looked at once, also
// across calls. With "a\nport 5\n" and the text "port", it moves from 0 to 2 to 9, and "port 5" is
// returned. An unfinished line waits for its newline.
std::optional<std::string> CapturedProcess::WaitForLine(const std::string& text,
                                                        std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::size_t end;
        while ((end = output_.find('\n', scanned_)) != std::string::npos) {
            std::string line = output_.substr(scanned_, end - scanned_);
            scanned_ = end + 1;
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !ReadSome(left)) {
            return std::nullopt;
        }
    }
}

std::optional<int> CapturedProcess::WaitExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    bool open = true;
    // Reading while waiting matters: a child blocked on a full pipe would never exit. After end of
    // file, poll would return at once, so a short sleep takes its place.
    while (!Reap() && Clock::now() < deadline) {
        if (open) {
            open = ReadSome(std::chrono::milliseconds(5));
        } else {
            ::usleep(5000);
        }
    }
    // What is left in the pipe, as long as no other process keeps it open.
    while (open && status_) {
        // A descendant may hold the write end open after the child's exit, so this takes only what
        // is ready and does not wait for end of file.
        pollfd p{outputFd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) {
            break;
        }
        open = ReadSome(std::chrono::milliseconds(0));
    }
    return status_;
}

void CapturedProcess::Signal(int signal) {
    if (!Reap()) {
        ::kill(pid_, signal);
    }
}

// Entries in `add` have the form NAME=value and replace inherited ones: A=1 with `add` {"A=2"}
// leaves just A=2. A name in both lists ends up set, because additions come last. The calling
// process's own environment stays as it is.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& remove,
                                         const std::vector<std::string>& add) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string name = nameOf(*entry);
        bool dropped = false;
        for (const std::string& r : remove) {
            dropped = dropped || r == name;
        }
        for (const std::string& a : add) {
            dropped = dropped || nameOf(a) == name;
        }
        if (!dropped) {
            env.emplace_back(*entry);
        }
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

} // namespace e2e
