/*
 * Brings up an Xvfb process inside the constructor and hands back a usable display or an
 * exception, never a half-started object. The steps depend on each other: a private temporary
 * directory comes first, then the authority file the server is told to read, then the server
 * itself, which reports its display number through a pipe. That number becomes name_, which
 * Environment() pairs with the authority file path for clients. Stop() undoes all of this and
 * serves both the destructor and the constructor's failure path.
 */
#include "Xvfb.h"

#include "FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/random.h>
#include <unistd.h>

namespace xsession {

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

Xvfb::Xvfb(int width, int height, std::chrono::milliseconds startTimeout) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xsession-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
    // dir_ is set only on success, as a non-empty dir_ tells Stop() that there are files to
    // remove.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error(ErrnoText("mkdtemp " + pattern));
    }
    dir_ = pattern;
    authFile_ = dir_ + "/Xauthority";
    logFile_ = dir_ + "/Xvfb.log";
    // A constructor that throws never gets its destructor run, so the handler below must do the
    // cleanup itself.
    try {
        // One authorisation entry for any address and any display number,
        // since the number is only known once the server runs.
        cookie_.resize(16);
        if (::getrandom(cookie_.data(), cookie_.size(), 0) != static_cast<ssize_t>(16)) {
            throw std::runtime_error(ErrnoText("getrandom"));
        }
        std::string entry;
        // Each field is a 16-bit length, high byte first, followed by the bytes: the 18-character
        // protocol name is preceded by 00 12 in hex, an empty field is just 00 00.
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
            Fd file(::open(authFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (file.Get() < 0 || ::write(file.Get(), entry.data(), entry.size()) !=
                                      static_cast<ssize_t>(entry.size())) {
                throw std::runtime_error(ErrnoText("cannot write " + authFile_));
            }
        }

        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            throw std::runtime_error(ErrnoText("pipe2"));
        }
        Fd displayRead(pipeFds[0]);
        Fd displayWrite(pipeFds[1]);

        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        server_.emplace(
            "Xvfb",
            std::vector<std::string>{"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                                     "-auth", authFile_, "-noreset"},
            ProcessOptions{
                .outputFile = logFile_, .errorFile = logFile_, .descriptor3 = displayWrite.Get()});
        // While this process still held a write end, a server that died early would not cause end
        // of file on the pipe, and the loop below would wait out the whole timeout.
        displayWrite.Reset();

        // The server writes its display number once it accepts connections.
        std::string number;
        const auto deadline = Clock::now() + startTimeout;
        for (;;) {
            // Recomputed on each pass, so interrupted polls and single-byte reads all draw on one
            // deadline. The cast truncates: less than a millisecond left counts as expired.
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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
            ssize_t got = ::read(displayRead.Get(), &c, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                throw std::runtime_error("Xvfb ended before it was ready");
            }
            if (c == '\n') {
                break;
            }
            number.push_back(c);
        }
        // all_of is true for an empty range, hence the separate check for a bare newline. Input
        // "42\n" passes and gives ":42".
        if (number.empty() || !std::all_of(number.begin(), number.end(),
                                           [](char c) { return c >= '0' && c <= '9'; })) {
            throw std::runtime_error("Xvfb reported a strange display number: " + number);
        }
        name_ = ":" + number;
    } catch (const std::exception& error) {
        // The log must be read before Stop(), which deletes it.
        std::ifstream in(logFile_, std::ios::binary);
        const std::string log{std::istreambuf_iterator<char>(in), {}};
        Stop();
        throw std::runtime_error(std::string(error.what()) + "\nXvfb output:\n" + log);
    }
}

Xvfb::~Xvfb() {
    Stop();
}

// Can run repeatedly, since server_ and dir_ are cleared once handled. The server goes first
// because it uses these files; any new file placed in dir_ needs its own unlink, as rmdir removes
// only an empty directory.
void Xvfb::Stop() {
    if (server_) {
        server_->Stop(std::chrono::seconds(10));
        server_.reset();
    }
    if (!dir_.empty()) {
        ::unlink(authFile_.c_str());
        ::unlink(logFile_.c_str());
        ::rmdir(dir_.c_str());
        dir_.clear();
    }
}

std::vector<std::string> Xvfb::Environment() const {
    return {"DISPLAY=" + name_, "XAUTHORITY=" + authFile_};
}

} // namespace xsession
