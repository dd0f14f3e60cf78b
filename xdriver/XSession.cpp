/*
 * Runs a private X server, starts programs and drives and inspects their windows through Xlib and
 * XTest. Xvfb writes an authority file, launches the server and learns its display number through
 * a pipe; its Environment() holds what a Process needs to reach that server, and XClient connects
 * with its name and cookie. Both kinds of child start through Spawn, and waits for windows,
 * selections and exits poll through WaitUntil. Input is sent in root coordinates, so it reaches
 * whatever lies under the pointer or has the focus. Destroy each XClient before its Xvfb, because
 * Xlib by default ends the process when a connection is lost.
 */
#include "XSession.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/close_range.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace xsession {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so call it directly after the failing call, before anything else can change errno.
std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// ---------------------------------------------------------------- children

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Takes ownership of the new descriptor and closes the one held before. Without an argument it
    // closes early, which Spawn and the Xvfb constructor use to drop their copy of a pipe's write
    // end. A value of -1 means that nothing is held.
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// Moves fd to a number of at least 10 (close-on-exec), so that it cannot be
// overwritten when the child sets up its descriptors 0 to 3.
int HighFd(int fd) {
    // F_DUPFD_CLOEXEC picks the lowest free number that is 10 or higher. The old descriptor is
    // closed on both paths, so the caller must use only the returned one.
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    if (high < 0) {
        throw std::runtime_error(ErrnoText("fcntl"));
    }
    return high;
}

// A name containing a slash is returned unchecked; if it cannot be run, Spawn reports that through
// its exec pipe. Other names are looked up in the PATH of this process, not in one given in a
// child's environment entries.
std::string ResolveProgram(const std::string& path) {
    if (path.find('/') != std::string::npos) {
        return path;
    }
    const char* search = std::getenv("PATH");
    std::istringstream dirs(search ? search : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH element stands for the current directory, so "/usr/bin::/bin" also tries
        // "./name" between the two.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + path;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("program not found in PATH: " + path);
}

// This process's environment with the given "NAME=value" entries put in
// place of variables of the same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> result;
    for (char** e = environ; e && *e; ++e) {
        result.emplace_back(*e);
    }
    for (const std::string& entry : overrides) {
        std::string::size_type eq = entry.find('=');
        // Both a missing "=" and an empty name are refused. "NAME=" is accepted and gives the
        // variable an empty value; it does not remove it.
        if (eq == std::string::npos || eq == 0) {
            throw std::invalid_argument("environment entry is not NAME=value: " + entry);
        }
        // The prefix keeps the "=", so an override of "DISPLAY=:5" replaces "DISPLAY=:0" but
        // leaves "DISPLAY_MODE=x" alone. If the overrides repeat a name, the last one wins,
        // because each entry also erases earlier ones already added.
        std::string prefix = entry.substr(0, eq + 1);
        std::erase_if(result, [&](const std::string& s) { return s.starts_with(prefix); });
        result.push_back(entry);
    }
    return result;
}

// Builds the null-terminated pointer array that execve expects. The pointers lead into the given
// strings, which must therefore stay alive and unchanged for as long as the array is used.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// Starts path with argv and env. Its standard input is /dev/null; outFd, if
// given, becomes its standard output and error; fd3, if given, is passed on
// as descriptor 3. Every other descriptor is closed on exec. The child gets
// SIGKILL when this process dies. Throws if the program cannot be executed.
pid_t Spawn(const std::string& path, std::vector<std::string> argv, std::vector<std::string> env,
            int fd3 = -1, int outFd = -1) {
    // Both arrays are built before the fork, since allocating memory in the child is not
    // async-signal-safe. argv and env are taken by value, so the strings behind the pointers
    // belong to this call.
    std::vector<char*> cArgv = CStrings(argv);
    std::vector<char*> cEnv = CStrings(env);

    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (devNull.Get() < 0) {
        throw std::runtime_error(ErrnoText("open /dev/null"));
    }
    // The child reports a failed exec through this pipe; a successful exec
    // closes it.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error(ErrnoText("pipe2"));
    }
    Fd execRead(pipeFds[0]);
    // The write end must survive the dup2 calls in the child. Had it received number 3, for
    // instance, installing fd3 there would close it, and a failed exec could no longer be
    // reported.
    Fd execWrite(HighFd(pipeFds[1]));

    // Remembered before the fork, so that the child can tell whether its parent is still the same
    // process.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error(ErrnoText("fork"));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        sigset_t none;
        // A blocked signal mask is inherited across both fork and exec. Clearing it ensures that a
        // signal such as the SIGTERM from Xvfb::Stop() is not held back because the calling thread
        // had it blocked.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between fork and prctl, in which case the death signal would
        // never come. The child has then been given another parent, so the changed parent id tells
        // it to leave.
        if (::getppid() != parent) {
            _exit(127);
        }
        ::dup2(devNull.Get(), 0);
        if (outFd >= 0) {
            ::dup2(outFd, 1);
            ::dup2(outFd, 2);
        }
        int firstToClose = 3;
        if (fd3 >= 0) {
            // dup2 onto the same number does nothing and would leave close-on-exec set, so that
            // flag is cleared by hand. In the other branch dup2 makes a copy that has the flag off
            // already.
            if (fd3 == 3) {
                ::fcntl(3, F_SETFD, 0);
            } else {
                ::dup2(fd3, 3);
            }
            // The range marked below must start above descriptor 3 when that one is passed on.
            // Descriptors are only marked close-on-exec, not closed at once, because execWrite is
            // still needed if execve fails.
            firstToClose = 4;
        }
        ::close_range(firstToClose, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(path.c_str(), cArgv.data(), cEnv.data());
        // Reached only if execve failed. errno is saved first, because the write that follows
        // could change it.
        int error = errno;
        [[maybe_unused]] ssize_t written = ::write(execWrite.Get(), &error, sizeof error);
        // _exit skips the atexit handlers and stdio flushing inherited from the parent, which
        // would otherwise run a second time in the child.
        _exit(127);
    }
    // The parent has to drop its own write end before reading. While it stays open the read below
    // would never see end of file, and a successful start would hang here.
    execWrite.Reset();
    int error = 0;
    ssize_t got;
    do {
        got = ::read(execRead.Get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    // A full int means that exec failed and carries the child's errno. End of file (0 bytes) means
    // that exec succeeded and close-on-exec shut the pipe. The failed child is reaped here, since
    // the caller never gets its pid.
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status;
        ::waitpid(pid, &status, 0);
        throw std::runtime_error("cannot run " + path + ": " + std::strerror(error));
    }
    return pid;
}

// Waits for pid to end, up to timeout; true if it was reaped.
bool ReapWithin(pid_t pid, std::chrono::milliseconds timeout) {
    return WaitUntil(
        [pid] {
            int status;
            // With WNOHANG, waitpid returns 0 while the child still runs, so only a return equal
            // to pid counts as reaped. After that the pid no longer belongs to this child and must
            // not be signalled.
            return ::waitpid(pid, &status, WNOHANG) == pid;
        },
        timeout, std::chrono::milliseconds(5));
}

// Gives an empty string if the file cannot be opened. The Xvfb constructor relies on this when it
// fails before the log exists, and CpuSeconds() detects it by the missing parenthesis.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number after "key:" in a /proc/<pid>/status file, or -1.
long StatusField(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key + ":")) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

// ---------------------------------------------------------------- X errors

// Xlib's default error handler ends the process. Ours prints the error, or
// only counts it while an ErrorTrap is active on this thread: windows of
// other clients can vanish between two requests, and that is no fault.
thread_local int trapDepth = 0;
thread_local int trappedErrors = 0;

// Xlib calls this on the thread that happens to be reading from the connection, hence the
// thread-local counters. Returning lets the program go on; the failed request then shows only in
// the return value of the Xlib call, if it has one.
int OnXError(Display* display, XErrorEvent* event) {
    if (trapDepth > 0) {
        ++trappedErrors;
        return 0;
    }
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, event->request_code,
                 event->minor_code, event->resourceid);
    return 0;
}

// Keeps X errors quiet on the current thread for the length of a scope. It must be destroyed on
// the thread that made it, and before its display is closed.
class ErrorTrap {
public:
    // A depth rather than a flag, so that an inner trap ending does not switch off an outer one.
    explicit ErrorTrap(Display* display) : display_(display) { ++trapDepth; }
    ~ErrorTrap() {
        // Errors arrive asynchronously. The round trip makes the server answer every request sent
        // so far while the depth is still raised; without it, a late error would be printed after
        // the trap has gone.
        XSync(display_, False);
        --trapDepth;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* display_;
};

// XSetAuthorization is process-wide: set it, connect, and unset it again
// under one lock.
std::mutex connectMutex;

// Extracts one colour component and scales it to 0..255, rounding to nearest. With mask 0xf800 the
// shift is 11 and max is 31, so a field value of 16 becomes (16 * 255 + 15) / 31 = 132, and 31
// becomes 255. An 8-bit field comes out unchanged.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
    // countr_zero of 0 is the full width of the type. Shifting by that is undefined, and max would
    // be unusable as a divisor.
    if (mask == 0) {
        return 0;
    }
    int shift = std::countr_zero(mask);
    unsigned long max = mask >> shift;
    unsigned long value = (pixel & mask) >> shift;
    return static_cast<uint32_t>((value * 255 + max / 2) / max);
}

} // namespace

// The condition is tested at least once, even with a zero timeout, and once more after the last
// sleep. With a timeout of 12 ms and an interval of 5 ms it is tested at about 0, 5, 10 and 12 ms.
// The deadline is checked only between tests, so a slow condition can overrun it.
bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pollInterval) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (cond()) {
            return true;
        }
        auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        // The sleep is cut to the time left, so a long poll interval cannot push the last test far
        // past the deadline.
        std::this_thread::sleep_for(std::min<Clock::duration>(pollInterval, deadline - now));
    }
}

// ==================================================================== Xvfb

Xvfb::Xvfb(int width, int height, std::chrono::milliseconds startTimeout) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xsession-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards. It runs before the try block because there is nothing to clean up if it fails.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error(ErrnoText("mkdtemp " + pattern));
    }
    dir_ = pattern;
    authFile_ = dir_ + "/Xauthority";
    logFile_ = dir_ + "/Xvfb.log";
    try {
        // One authorisation entry for any address and any display number,
        // since the number is only known once the server runs.
        cookie_.resize(16);
        if (::getrandom(cookie_.data(), cookie_.size(), 0) != static_cast<ssize_t>(16)) {
            throw std::runtime_error(ErrnoText("getrandom"));
        }
        std::string entry;
        // Appends a string preceded by its length as two bytes, high byte first, as the Xauthority
        // format requires. The 18 characters of the method name are preceded by 0x00 0x12. The
        // complete entry is 2 + 2 + 2 + 20 + 18 = 44 bytes long.
        auto putCounted = [&entry](const std::string& s) {
            entry.push_back(static_cast<char>((s.size() >> 8) & 0xff));
            entry.push_back(static_cast<char>(s.size() & 0xff));
            entry += s;
        };
        entry += "\xff\xff"; // FamilyWild
        putCounted("");      // address
        putCounted("");      // display number
        putCounted("MIT-MAGIC-COOKIE-1");
        putCounted(cookie_);
        {
            // O_EXCL refuses a file that already exists, and mode 0600 keeps the cookie readable
            // by this user alone.
            Fd file(::open(authFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (file.Get() < 0 || ::write(file.Get(), entry.data(), entry.size()) !=
                                      static_cast<ssize_t>(entry.size())) {
                throw std::runtime_error(ErrnoText("cannot write " + authFile_));
            }
        }

        Fd log(::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (log.Get() < 0) {
            throw std::runtime_error(ErrnoText("cannot write " + logFile_));
        }
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            throw std::runtime_error(ErrnoText("pipe2"));
        }
        Fd displayRead(pipeFds[0]);
        Fd displayWrite(pipeFds[1]);

        std::string program = ResolveProgram("Xvfb");
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // "-displayfd 3" matches the descriptor that Spawn installs as number 3. "-noreset" keeps
        // the server from resetting itself when its last client disconnects, so clients may come
        // and go.
        pid_t started = Spawn(program,
                              {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten",
                               "tcp", "-auth", authFile_, "-noreset"},
                              MergedEnvironment({}), displayWrite.Get(), log.Get());
        // From here on Stop() ends the server too, whichever later step throws.
        pid_ = started;
        // Without this the pipe would keep a writer after the server has died. The read below
        // would then never return 0, and an early death would show only as a timeout.
        displayWrite.Reset();

        // The server writes its display number once it accepts connections.
        std::string number;
        const auto deadline = Clock::now() + startTimeout;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The remainder is cut to whole milliseconds, so less than one millisecond left
            // already counts as expired. This also keeps the poll timeout positive; a negative one
            // would wait forever.
            if (left.count() <= 0) {
                throw std::runtime_error("Xvfb did not start in time");
            }
            pollfd p{displayRead.Get(), POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                continue; // the deadline check above ends the wait
            }
            char c;
            // One byte is read per poll, so the read does not block beyond the deadline, however
            // the server splits its output.
            ssize_t got = ::read(displayRead.Get(), &c, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                throw std::runtime_error("Xvfb ended before it was ready");
            }
            // The newline marks the number as complete. Stopping earlier could take "1" for the
            // display when "12" was on its way.
            if (c == '\n') {
                break;
            }
            number.push_back(c);
        }
        if (number.empty() || !std::all_of(number.begin(), number.end(),
                                           [](char c) { return c >= '0' && c <= '9'; })) {
            throw std::runtime_error("Xvfb reported a strange display number: " + number);
        }
        // For example, the bytes "12" and a newline give the display name ":12".
        name_ = ":" + number;
    } catch (const std::exception& error) {
        // The log has to be read before Stop() deletes it. Stop() must be called here because the
        // destructor does not run for an object whose constructor threw.
        std::string log = ReadFile(logFile_);
        Stop();
        throw std::runtime_error(std::string(error.what()) + "\nXvfb output:\n" + log);
    }
}

Xvfb::~Xvfb() {
    Stop();
}

// Can be called repeatedly: pid_ and dir_ are reset once dealt with, so a second call does
// nothing.
void Xvfb::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // SIGTERM gives the server time to remove its own socket and lock file. SIGKILL follows
        // only if it has not ended after ten seconds, and the blocking wait then collects it so
        // that no zombie remains.
        if (!ReapWithin(pid_, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            int status;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        ::unlink(authFile_.c_str());
        ::unlink(logFile_.c_str());
        ::rmdir(dir_.c_str());
        dir_.clear();
    }
}

// The entries have the NAME=value form that Process takes as env, where they replace any DISPLAY
// and XAUTHORITY inherited from this process. The authority file is valid only until Stop()
// deletes it.
std::vector<std::string> Xvfb::Environment() const {
    return {"DISPLAY=" + name_, "XAUTHORITY=" + authFile_};
}

// =================================================================== Image

Image::Image(int width, int height, std::vector<uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    // The check uses the member, because the parameter has already been moved from. at() relies on
    // this match between size and dimensions.
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("image size does not match its pixels");
    }
}

uint32_t Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") outside a " + std::to_string(width_) + " x " +
                                std::to_string(height_) + " image");
    }
    // Pixels are stored row by row from the top. In an image 4 wide, (1, 2) is at index 2 * 4 + 1
    // = 9.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

// Counts exact matches only. Images from Grab() hold 0xRRGGBB with the top byte zero, so an rgb
// value with a nonzero top byte matches nothing in them.
std::size_t Image::Count(uint32_t rgb) const {
    return static_cast<std::size_t>(std::count(pixels_.begin(), pixels_.end(), rgb));
}

// ================================================================= XClient

XClient::XClient(const Xvfb& server) {
    std::lock_guard lock(connectMutex);
    static char method[] = "MIT-MAGIC-COOKIE-1";
    std::string cookie = server.Cookie();
    // The cookie is random binary data that may contain zero bytes, so its length is passed
    // explicitly. Both buffers are writable because the function takes plain char pointers.
    XSetAuthorization(method, static_cast<int>(std::strlen(method)), cookie.data(),
                      static_cast<int>(cookie.size()));
    try {
        Connect(server.Name());
    } catch (...) {
        // Cleared on failure as well as on success. Otherwise a later connection to another
        // display would present this server's cookie instead of using Xlib's normal lookup.
        XSetAuthorization(nullptr, 0, nullptr, 0);
        throw;
    }
    XSetAuthorization(nullptr, 0, nullptr, 0);
}

XClient::XClient(const std::string& display) {
    // Sets no cookie itself, but still needs the lock: without it, this connection could pick up
    // the one another thread has just set for its own server.
    std::lock_guard lock(connectMutex);
    Connect(display);
}

void XClient::Connect(const std::string& display) {
    static std::once_flag handlerInstalled;
    // The handler is global to the process, so it is installed once, before the first connection
    // is opened here.
    std::call_once(handlerInstalled, [] { XSetErrorHandler(OnXError); });

    display_ = XOpenDisplay(display.c_str());
    if (!display_) {
        throw std::runtime_error("cannot open X display " + display);
    }
    try {
        int eventBase, errorBase, major, minor;
        if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
            throw std::runtime_error("X display " + display + " has no XTest extension");
        }
        screen_ = DefaultScreen(display_);
        root_ = RootWindow(display_, screen_);
        screenWidth_ = DisplayWidth(display_, screen_);
        screenHeight_ = DisplayHeight(display_, screen_);
        Visual* visual = DefaultVisual(display_, screen_);
        // Grab() splits each pixel into colours by the visual's masks, which works only where
        // pixel values hold the colour directly and not an index into a colour map.
        if (visual->c_class != TrueColor) {
            throw std::runtime_error("X display " + display + " is not TrueColor");
        }
        redMask_ = visual->red_mask;
        greenMask_ = visual->green_mask;
        blueMask_ = visual->blue_mask;
        // An unmapped window of our own that receives converted selections.
        selectionWindow_ = XCreateWindow(display_, root_, -10, -10, 1, 1, 0, CopyFromParent,
                                         InputOnly, CopyFromParent, 0, nullptr);
        XSync(display_, False);
    } catch (...) {
        // The destructor does not run if a constructor throws, so the connection has to be closed
        // here.
        XCloseDisplay(display_);
        display_ = nullptr;
        throw;
    }
}

XClient::~XClient() {
    if (display_) {
        XCloseDisplay(display_);
    }
}

void XClient::Sync() {
    XSync(display_, False);
}

unsigned long XClient::InternAtom(const std::string& name) {
    return XInternAtom(display_, name.c_str(), False);
}

// Gives nullopt if the window is gone, the property is not set, or its data is not made of bytes.
// A property that is set but empty gives an empty string instead.
std::optional<std::string> XClient::Property(WindowId window, unsigned long property) {
    ErrorTrap trap(display_);
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, hence the division by 4. It is large enough for the
    // whole value to come in one reply, so the after count needs no loop.
    int status = XGetWindowProperty(display_, window, property, 0, LONG_MAX / 4, False,
                                    AnyPropertyType, &type, &format, &items, &after, &data);
    std::optional<std::string> result;
    if (status == Success && type != None && format == 8) {
        // With format 8, items is the number of bytes. Using it keeps embedded zero bytes, which
        // WindowClass() needs to separate its two parts.
        result.emplace(reinterpret_cast<const char*>(data), items);
    }
    if (data) {
        XFree(data);
    }
    return result;
}

// Looks only at direct children of the root window and gives those that are viewable, bottom of
// the stack first. A window manager that reparents puts its frames there, with the programs' own
// windows inside them.
std::vector<WindowId> XClient::TopLevelWindows() {
    ErrorTrap trap(display_);
    ::Window rootReturn, parent;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<WindowId> result;
    if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) {
        return result;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A child may vanish after XQueryTree has listed it. The call then returns 0 under the
        // trap and the window is simply left out.
        if (XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            result.push_back(children[i]);
        }
    }
    if (children) {
        XFree(children);
    }
    return result;
}

bool XClient::Viewable(WindowId window) {
    ErrorTrap trap(display_);
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// Needs an exact title match and returns 0, which is no valid window, on timeout. If several
// windows match, the lowest in the stack is taken. Titles are read again on each round, so a
// window that gets its title late is still found.
WindowId XClient::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
    WindowId found = 0;
    WaitUntil(
        [&] {
            for (WindowId window : TopLevelWindows()) {
                if (Title(window) == title) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout, std::chrono::milliseconds(20));
    return found;
}

std::string XClient::Title(WindowId window) {
    // The _NET_WM_NAME text is UTF-8 and is preferred whenever it is set, even if empty. WM_NAME
    // is the older property that serves as fallback.
    if (auto name = Property(window, InternAtom("_NET_WM_NAME"))) {
        return *name;
    }
    return Property(window, XA_WM_NAME).value_or("");
}

std::string XClient::IconName(WindowId window) {
    if (auto name = Property(window, InternAtom("_NET_WM_ICON_NAME"))) {
        return *name;
    }
    return Property(window, XA_WM_ICON_NAME).value_or("");
}

WmClass XClient::WindowClass(WindowId window) {
    std::string bytes = Property(window, XA_WM_CLASS).value_or("");
    WmClass result;
    // The property holds two zero-terminated strings in a row. "xterm\0XTerm\0" has its first zero
    // at 5, giving instance "xterm" and class "XTerm". Without any zero the whole text becomes the
    // instance and the class stays empty.
    std::string::size_type nul = bytes.find('\0');
    result.instance = bytes.substr(0, nul);
    if (nul != std::string::npos) {
        std::string rest = bytes.substr(nul + 1);
        result.className = rest.substr(0, rest.find('\0'));
    }
    return result;
}

Rect XClient::Geometry(WindowId window) {
    ErrorTrap trap(display_);
    XWindowAttributes attributes;
    int x = 0, y = 0;
    ::Window child;
    // The attributes give a position relative to the parent window, so the window's own origin (0,
    // 0) is translated to the root instead. Width and height do not include the border.
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        !XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child)) {
        throw std::runtime_error("no such window");
    }
    return {x, y, attributes.width, attributes.height};
}

void XClient::RootPoint(WindowId window, int x, int y, int& rootX, int& rootY) {
    ErrorTrap trap(display_);
    ::Window child;
    if (!XTranslateCoordinates(display_, window, root_, x, y, &rootX, &rootY, &child)) {
        throw std::runtime_error("no such window");
    }
}

uint32_t XClient::Pixel(WindowId window, int x, int y) {
    return Grab(window, x, y, 1, 1).at(0, 0);
}

// Reads from the root window, so the result is what the screen shows at that place, including
// other windows that cover this one.
Image XClient::Grab(WindowId window, int x, int y, int width, int height) {
    int rootX, rootY;
    RootPoint(window, x, y, rootX, rootY);
    // XGetImage fails with an X error for an area that leaves the screen, so this is checked
    // first. On a screen 1280 wide, a block of 100 fits at rootX 1180 but not at 1181.
    if (width <= 0 || height <= 0 || rootX < 0 || rootY < 0 || rootX + width > screenWidth_ ||
        rootY + height > screenHeight_) {
        throw std::runtime_error("block of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " at (" + std::to_string(rootX) + ", " +
                                 std::to_string(rootY) + ") is not on the screen");
    }
    XImage* image = nullptr;
    {
        ErrorTrap trap(display_);
        image = XGetImage(display_, root_, rootX, rootY, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
    }
    if (!image) {
        throw std::runtime_error("XGetImage failed");
    }
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            unsigned long p = XGetPixel(image, col, row);
            pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(col)] = (Channel(p, redMask_) << 16) |
                                                    (Channel(p, greenMask_) << 8) |
                                                    Channel(p, blueMask_);
        }
    }
    XDestroyImage(image);
    return Image(width, height, std::move(pixels));
}

void XClient::MoveTo(WindowId window, int x, int y) {
    int rootX, rootY;
    // The position is looked up afresh for each move. If the window moves afterwards, the pointer
    // stays where it was put.
    RootPoint(window, x, y, rootX, rootY);
    XTestFakeMotionEvent(display_, screen_, rootX, rootY, CurrentTime);
    // Waits until the server has processed the event. The program that receives it may still need
    // time to react, so check results with a wait.
    XSync(display_, False);
}

// The button acts at the pointer's position, so the pointer is moved first. A window covering that
// point gets the click instead.
void XClient::Click(WindowId window, int x, int y, int button) {
    MoveTo(window, x, y);
    Press(button);
    Release(button);
}

void XClient::Press(int button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XSync(display_, False);
}

void XClient::Release(int button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
}

void XClient::PressKeysym(unsigned long keysym, unsigned modifiers) {
    QueueKeysym(keysym, modifiers);
    XSync(display_, False);
}

// Leaves the events in Xlib's output buffer without waiting for the server, so that Keys() can
// send many chords and sync once. Callers must sync or flush afterwards.
void XClient::QueueKeysym(unsigned long keysym, unsigned modifiers) {
    static constexpr std::array<std::pair<unsigned, KeySym>, 3> modifierKeys{
        {{ModShift, XK_Shift_L}, {ModControl, XK_Control_L}, {ModAlt, XK_Alt_L}}};
    // Arguments are checked before the first event is queued, so a throw cannot leave a modifier
    // held down in the server.
    if (modifiers & ~static_cast<unsigned>(ModShift | ModControl | ModAlt)) {
        throw std::invalid_argument("unknown modifier bits");
    }
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) {
        throw std::invalid_argument("no key gives keysym 0x" + [keysym] {
            std::ostringstream hex;
            hex << std::hex << keysym;
            return hex.str();
        }());
    }
    // A keysym on the shifted level of its key ("A", "!") needs Shift.
    if (XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
        XkbKeycodeToKeysym(display_, code, 0, 1) == keysym) {
        // On a US layout "A" and "a" share a key: level 0 gives "a" and level 1 gives "A", so
        // asking for "A" adds Shift, while "a" does not.
        modifiers |= ModShift;
    }
    // Modifiers are released in the reverse order of pressing. Shift with Control and "x" gives
    // Shift down, Control down, x down, x up, Control up, Shift up.
    std::vector<KeyCode> held;
    for (const auto& [bit, sym] : modifierKeys) {
        if (modifiers & bit) {
            held.push_back(XKeysymToKeycode(display_, sym));
            XTestFakeKeyEvent(display_, held.back(), True, CurrentTime);
        }
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    }
}

// Takes names as XStringToKeysym knows them, without the XK_ prefix: "Return", "F1", "a".
unsigned long XClient::KeysymByName(const std::string& keysymName) {
    KeySym keysym = XStringToKeysym(keysymName.c_str());
    if (keysym == NoSymbol) {
        throw std::invalid_argument("unknown keysym name: " + keysymName);
    }
    return keysym;
}

void XClient::Key(const std::string& keysymName, unsigned modifiers) {
    PressKeysym(KeysymByName(keysymName), modifiers);
}

void XClient::Keys(const std::vector<Chord>& chords) {
    // The first loop checks every chord before the second queues any, so a bad chord late in the
    // list throws with no key sent.
    std::vector<KeySym> keysyms;
    for (const Chord& chord : chords) {
        keysyms.push_back(KeysymByName(chord.keysymName));
        if (XKeysymToKeycode(display_, keysyms.back()) == 0) {
            throw std::invalid_argument("no key gives " + chord.keysymName);
        }
        if (chord.modifiers & ~static_cast<unsigned>(ModShift | ModControl | ModAlt)) {
            throw std::invalid_argument("unknown modifier bits");
        }
    }
    for (std::size_t i = 0; i < chords.size(); ++i) {
        QueueKeysym(keysyms[i], chords[i].modifiers);
    }
    XSync(display_, False);
}

// Characters are checked one by one as they are typed, so on a throw the text before the bad
// character has already been sent. Use Keys() for input that must be checked as a whole first.
void XClient::TypeText(const std::string& text) {
    for (char c : text) {
        if (c == '\n') {
            PressKeysym(XK_Return, 0);
        } else if (c == '\t') {
            PressKeysym(XK_Tab, 0);
        } else if (c >= 0x20 && c <= 0x7e) {
            // Keysyms of printable ASCII are the characters' codes.
            PressKeysym(static_cast<unsigned char>(c), 0);
        } else {
            // The cast avoids negative numbers where char is signed: the byte 0xC3, which starts a
            // UTF-8 "é", is reported as 195.
            throw std::invalid_argument("cannot type character " +
                                        std::to_string(static_cast<unsigned char>(c)));
        }
    }
}

void XClient::Focus(WindowId window) {
    // No trap is set here, so the error for a window that is gone or not viewable is printed by
    // OnXError and the focus stays unchanged.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

// The result may also be 0 (None) or 1 (PointerRoot), which stand for no focus and for focus that
// follows the pointer, not for a window.
WindowId XClient::FocusedWindow() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

// Asks the program to close its window, as a window manager does for a close button. The program
// decides what to do, so wait for the window or process to end rather than assume it.
void XClient::SendDeleteWindow(WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = InternAtom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(InternAtom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    {
        ErrorTrap trap(display_);
        // With an empty event mask the server delivers the event to the client that created the
        // window. The trap's closing sync also sends it out before this method returns.
        XSendEvent(display_, window, False, NoEventMask, &event);
    }
}

std::optional<std::string> XClient::ReadClipboard(std::chrono::milliseconds timeout) {
    return ReadSelection("CLIPBOARD", timeout);
}

std::optional<std::string> XClient::ReadPrimary(std::chrono::milliseconds timeout) {
    return ReadSelection("PRIMARY", timeout);
}

// Asks the selection's owner to store its text as a property on selectionWindow_ and reads it from
// there. Gives nullopt if there is no owner, no answer in time, or a refusal, and throws if the
// owner wants to send the text in pieces.
std::optional<std::string> XClient::ReadSelection(const char* selectionName,
                                                  std::chrono::milliseconds timeout) {
    const ::Atom selection = InternAtom(selectionName);
    const ::Atom target = InternAtom("UTF8_STRING");
    const ::Atom property = InternAtom("XSESSION_SELECTION");
    XEvent event;
    // An answer to an earlier request that timed out is not this answer.
    while (XCheckTypedWindowEvent(display_, selectionWindow_, SelectionNotify, &event)) {
    }
    // Without an owner there is nothing to convert, so this returns at once.
    if (XGetSelectionOwner(display_, selection) == None) {
        return std::nullopt;
    }
    // Removes anything left by an earlier answer, so that old text cannot be taken for the new
    // one.
    XDeleteProperty(display_, selectionWindow_, property);
    XConvertSelection(display_, selection, target, property, selectionWindow_, CurrentTime);
    XFlush(display_);
    bool answered = WaitUntil(
        [&] {
            // The check for the selection name keeps a late answer about PRIMARY from being taken
            // for one about CLIPBOARD. Such an event is removed from the queue and the wait goes
            // on.
            return XCheckTypedWindowEvent(display_, selectionWindow_, SelectionNotify, &event) &&
                   event.xselection.selection == selection;
        },
        timeout, std::chrono::milliseconds(5));
    // A property of None is the owner's way of saying that it cannot supply the text as
    // UTF8_STRING.
    if (!answered || event.xselection.property == None) {
        return std::nullopt;
    }
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The True argument deletes the property once it has been read in full, which leaves the
    // window ready for the next request.
    int status = XGetWindowProperty(display_, selectionWindow_, property, 0, LONG_MAX / 4, True,
                                    AnyPropertyType, &type, &format, &items, &after, &data);
    std::optional<std::string> result;
    bool incremental = type == InternAtom("INCR");
    if (status == Success && format == 8 && !incremental) {
        result.emplace(reinterpret_cast<const char*>(data), items);
    }
    if (data) {
        XFree(data);
    }
    if (incremental) {
        // Thrown only after data has been freed, since nothing here would release it during
        // unwinding.
        throw std::runtime_error("selection too large: sent in increments");
    }
    return result;
}

// ================================================================= Process

Process::Process(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
    std::string program = ResolveProgram(path);
    // The program sees the path as the caller gave it as its argv[0], while the resolved path is
    // what gets executed.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = Spawn(program, std::move(argv), MergedEnvironment(env));
}

Process::~Process() {
    // No child outlives its Process object: one still running is killed, and the blocking call
    // then collects it so that it does not stay a zombie.
    if (!Reap(false)) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
}

// Collects the child's result if it has ended and keeps it in status_ and usage_; true means that
// it has ended. The kernel hands out a result only once and may then reuse the pid, so the other
// methods come through here before they touch pid_.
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
    // Exit code 3 gives 3, and death by SIGKILL (9) gives 128 + 9 = 137, as shells report it. A
    // program that itself exits with 137 looks the same.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usage_ = usage;
    return true;
}

// A zero timeout still checks once. On timeout the result is nullopt and the child keeps running.
std::optional<int> Process::WaitExit(std::chrono::milliseconds timeout) {
    WaitUntil([this] { return Reap(false); }, timeout, std::chrono::milliseconds(5));
    return status_;
}

bool Process::Running() {
    return !Reap(false);
}

void Process::Kill(int signal) {
    // If the child ends just after this check, it remains a zombie until the next Reap(), so its
    // pid cannot have passed to another process when the signal is sent.
    if (!Reap(false)) {
        ::kill(pid_, signal);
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
    std::string stat = ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    // The last parenthesis is searched for, because the command name may itself contain one.
    std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos) {
        throw std::runtime_error("cannot read /proc/" + std::to_string(pid_) + "/stat");
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long userTicks = 0, systemTicks = 0;
    // Counting starts at 3 because the first field after the name is the process state, which is
    // field 3 of the line.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            userTicks = std::stoull(field);
        } else if (index == 15) {
            systemTicks = std::stoull(field);
        }
    }
    // The kernel counts in clock ticks. At 100 ticks per second, 150 user and 50 system ticks give
    // 2.0 seconds.
    return static_cast<double>(userTicks + systemTicks) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long Process::ResidentKiB() {
    if (Reap(false)) {
        return 0;
    }
    // StatusField() gives -1 when the line is absent, as for a process that has just ended. That
    // becomes 0, the same answer as for a child already collected.
    return std::max(0L, StatusField(pid_, "VmRSS"));
}

long Process::PeakResidentKiB() {
    if (Reap(false)) {
        // Linux reports ru_maxrss in KiB, the unit of the VmHWM line used while the child runs, so
        // the peak can still be asked for after the exit.
        return usage_.ru_maxrss;
    }
    return std::max(0L, StatusField(pid_, "VmHWM"));
}

} // namespace xsession
