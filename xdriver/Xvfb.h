// A private X server for tests: a display of its own, that only clients
// holding its fresh random cookie may use.
#pragma once

#include "Process.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace xsession {

// A private X server on a display number of its own choosing. Clients need
// its cookie: XClient(const Xvfb&) uses it directly, child processes get it
// through Environment().
class Xvfb {
public:
    // Starts Xvfb with one screen of width x height at 24 bits, no TCP, and
    // an authorisation file holding a fresh random cookie; returns once the
    // server accepts connections. Throws std::runtime_error (with the
    // server's output) if it does not come up within startTimeout.
    explicit Xvfb(int width = 1280, int height = 1024,
                  std::chrono::milliseconds startTimeout = std::chrono::seconds(60));
    // Terminates the server (SIGTERM, then SIGKILL if it lingers), reaps it
    // and removes its files. Close every client of it before.
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    std::string Name() const { return name_; } // e.g. ":42"
    pid_t Pid() const { return server_ ? server_->Pid() : -1; }
    const std::string& Cookie() const { return cookie_; } // MIT-MAGIC-COOKIE-1, raw bytes
    // {"DISPLAY=:42", "XAUTHORITY=..."}: what a child needs to connect.
    std::vector<std::string> Environment() const;

private:
    void Stop();

    std::optional<Process> server_;
    std::string name_;
    std::string dir_;
    std::string authFile_;
    std::string logFile_;
    std::string cookie_;
};

} // namespace xsession
