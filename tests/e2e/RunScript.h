// run.sh as its tests run it: in a checkout of its own with no display, so
// that every test meets it as a user on a server does.
//
// The checkout holds run.sh, the package script and list, and a stand-in for
// cmake that "builds" by linking the programs of this test build (so no test
// builds the project while the tests run). Every process run.sh starts
// inherits a mark in its environment, by which the test finds them all, and
// ends them if run.sh has not. Needs QUORRIN_SOURCE_DIR and QUORRIN_BUILD_DIR
// (this test build).
#pragma once

#include "CapturedProcess.h"
#include "ProgramDriver.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& text, fs::perms mode);
std::string RandomHex(int bytes);

// The processes now running (zombies left out), with what they were started
// with.
struct ProcessInfo {
    pid_t pid;
    std::string name;                 // the command's name
    std::vector<std::string> argv;    // its command line
    std::vector<std::string> environ; // its environment
};
std::vector<ProcessInfo> Processes();

// The addresses (as /proc/net/tcp writes them: 0100007F is 127.0.0.1) on
// which something listens on TCP port `port` of this machine.
std::vector<std::string> ListeningAddresses(int port);
inline bool Listening(int port) {
    return !ListeningAddresses(port).empty();
}

// Removes the shared memory segments that process `creator` made and that no
// one is attached to any more, and returns how many there were: a process
// killed outright (SIGKILL) cannot remove its own, and the machine's
// segments would run out.
int RemoveSharedMemoryLeftBy(pid_t creator);

// A checkout of run.sh in a temporary folder, with a cmake of its own first
// in PATH, and a temporary folder of its own for run.sh to make its files in.
class Checkout {
public:
    Checkout() {
        std::string pattern = (fs::temp_directory_path() / "run-script-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        base_ = pattern;
        const fs::path source = QUORRIN_SOURCE_DIR;
        fs::create_directories(Root() / "scripts");
        fs::create_directories(Bin());
        fs::create_directories(Tmp());
        fs::create_directories(State());
        fs::copy_file(source / "run.sh", Root() / "run.sh");
        fs::copy_file(source / "scripts/ensure-packages.sh", Root() / "scripts/ensure-packages.sh");
        fs::copy_file(source / "packages.txt", Root() / "packages.txt");
        // Notes every call, and every call made while another is under way.
        // A build of the target `installation` links every file that it
        // makes in this test build (its list, built-files.txt), at the same
        // place in the checkout's build; of any other target, nothing.
        std::string cmake = "#!/bin/sh\nstate='";
        cmake += State().string();
        cmake += "'\nbuild='" QUORRIN_BUILD_DIR "'\n";
        cmake += R"sh(mkdir "$state/busy" 2>/dev/null || echo "$*" >>"$state/overlapping"
echo "$*" >>"$state/calls"
sleep 0.5
if [ "$1" = --build ]; then
    case " $* " in
    *' installation '*)
        while read -r file; do
            place=$2/${file#"$build"/}
            mkdir -p "$(dirname "$place")" && ln -sf "$file" "$place"
        done <"$build/packaging/built-files.txt" ;;
    esac
fi
rmdir "$state/busy" 2>/dev/null
exit 0
)sh";
        WriteFile(Bin() / "cmake", cmake, fs::perms::owner_all);
    }
    ~Checkout() {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    Checkout(const Checkout&) = delete;
    Checkout& operator=(const Checkout&) = delete;

    fs::path Root() const { return base_ / "checkout"; }
    fs::path Bin() const { return base_ / "bin"; }
    fs::path Tmp() const { return base_ / "tmp"; }
    fs::path State() const { return base_ / "state"; }
    // The lines of one of the stand-in cmake's notes.
    std::vector<std::string> Notes(const std::string& name) const {
        std::vector<std::string> lines;
        std::istringstream in(ReadWholeFile(State() / name));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    fs::path base_;
};

// What run.sh prints once its servers are up.
struct Banner {
    std::string display;  // ":N"
    std::string page;     // the web page's address
    int webPort = 0;      // the web page's port
    int port = 0;         // the VNC server's port
    std::string password; // empty if none is printed
};

// How long a test waits for everything of run.sh to be gone once it is told
// to end: far beyond the script's own grace, so that a loaded machine does
// not fail the test; how fast it ends belongs in a benchmark.
constexpr std::chrono::milliseconds kEnded{30000};

// run.sh started in a checkout with no display, no session bus and no
// runtime folder, as on a server.
class RunScript {
public:
    explicit RunScript(const Checkout& checkout)
        : checkout_(checkout), mark_(RandomHex(16)),
          process_(checkout.Root() / "run.sh", {},
                   EnvironmentWith(
                       {"DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                        "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TMPDIR"},
                       {"PATH=" + checkout.Bin().string() + ":" + std::getenv("PATH"),
                        "TMPDIR=" + checkout.Tmp().string(), "QUORRIN_RUN_TEST_MARK=" + mark_})) {}

    // Ends run.sh if it still runs, as a supervisor would, and then anything
    // of it that is left, so that a failed test leaves nothing behind.
    ~RunScript() {
        process_.Signal(SIGTERM);
        process_.WaitExit(std::chrono::seconds(5));
        for (int round = 0; round < 50 && !Left().empty(); ++round) {
            for (const ProcessInfo& process : Left()) {
                ::kill(process.pid, SIGKILL);
            }
            ::usleep(100'000);
        }
    }
    RunScript(const RunScript&) = delete;
    RunScript& operator=(const RunScript&) = delete;

    CapturedProcess& Process() { return process_; }

    // The banner's display, addresses and password; nothing if it does not
    // come.
    std::optional<Banner> WaitForBanner() {
        std::optional<std::string> display = process_.WaitForLine("private X display", kLong);
        std::optional<std::string> page = process_.WaitForLine("http://", kLong);
        std::optional<std::string> vnc = process_.WaitForLine("VNC viewer", kLong);
        std::smatch match;
        Banner banner;
        if (!display || !page || !vnc ||
            !std::regex_search(*display, match, std::regex(R"(\((:[0-9]+)\))"))) {
            return std::nullopt;
        }
        banner.display = match[1];
        if (!std::regex_search(*page, match, std::regex(R"((http://127\.0\.0\.1:([0-9]+)/\S*))"))) {
            return std::nullopt;
        }
        banner.page = match[1];
        banner.webPort = std::stoi(match[2]);
        if (!std::regex_search(*vnc, match, std::regex(R"(127\.0\.0\.1:([0-9]+))"))) {
            return std::nullopt;
        }
        banner.port = std::stoi(match[1]);
        if (std::regex_search(*vnc, match, std::regex(R"(password: (\S+))"))) {
            banner.password = match[1];
        }
        ports_ = {banner.webPort, banner.port};
        return banner;
    }

    // The processes that run.sh started (at any depth) and that still run.
    std::vector<ProcessInfo> Left() const {
        std::vector<ProcessInfo> left;
        for (ProcessInfo& process : Processes()) {
            if (std::find(process.environ.begin(), process.environ.end(),
                          "QUORRIN_RUN_TEST_MARK=" + mark_) != process.environ.end()) {
                left.push_back(std::move(process));
            }
        }
        return left;
    }
    std::optional<ProcessInfo> Started(const std::string& name) const {
        for (ProcessInfo& process : Left()) {
            if (process.name == name) {
                return process;
            }
        }
        return std::nullopt;
    }
    // The value that a started process was given for option `option`.
    std::string OptionOf(const std::string& name, const std::string& option) const {
        std::optional<ProcessInfo> process = Started(name);
        if (!process) {
            return "";
        }
        auto at = std::find(process->argv.begin(), process->argv.end(), option);
        return at != process->argv.end() && at + 1 != process->argv.end() ? *(at + 1) : "";
    }

    // Nothing of run.sh is left: no process, no file in its temporary folder,
    // and nothing listens on the ports it printed.
    bool AllGone() const {
        return Left().empty() && fs::is_empty(checkout_.Tmp()) &&
               std::none_of(ports_.begin(), ports_.end(), Listening);
    }
    std::string WhatIsLeft() const {
        std::string text;
        for (int port : ports_) {
            if (Listening(port)) {
                text += " port " + std::to_string(port);
            }
        }
        for (const ProcessInfo& process : Left()) {
            text += " " + process.name + "(" + std::to_string(process.pid) + ")";
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(checkout_.Tmp())) {
            text += " " + entry.path().string();
        }
        return text.empty() ? "nothing" : text;
    }

private:
    const Checkout& checkout_;
    std::string mark_;
    CapturedProcess process_;
    std::vector<int> ports_; // that the banner printed
};

} // namespace e2e
