// run.sh with no display, as its user and as any other local user meet it:
// the private display lets in only the holder of its cookie and the VNC
// password that run.sh prints, and run.sh ends everything it started, on a
// signal, on the window's close, when the VNC server fails, when the
// program or a server ends, and when run.sh itself is killed outright.
//
// Each test runs run.sh in a checkout of its own: run.sh, the package script
// and list, and a stand-in for cmake that "builds" by linking the program of
// this test build (so no test builds the project while the tests run). Every
// process run.sh starts inherits a mark in its environment, by which the test
// finds them all, and ends them if run.sh has not.
#include "CapturedProcess.h"
#include "ProgramDriver.h"
#include "VncHandshake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// After GoogleTest, whose names Xlib's macros (None, Bool) would change.
#include <X11/Xlib.h>

using namespace e2e;
namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using xsession::WaitUntil;

namespace {

std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& text, fs::perms mode) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}

std::string RandomHex(int bytes) {
    std::random_device random;
    std::string hex;
    for (int i = 0; i < bytes; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", random() & 0xff);
        hex += digits;
    }
    return hex;
}

// The program's full path, looked up in PATH.
std::string Which(const std::string& program) {
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');) {
        fs::path candidate = fs::path(dir) / program;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error(program + " is not in PATH");
}

// The processes now running (zombies left out), with what they were started
// with.
struct ProcessInfo {
    pid_t pid;
    std::string name;                 // the command's name
    std::vector<std::string> argv;    // its command line
    std::vector<std::string> environ; // its environment
};

std::vector<std::string> NulSeparated(const std::string& text) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::vector<ProcessInfo> Processes() {
    std::vector<ProcessInfo> processes;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = ReadWholeFile(entry.path() / "stat");
        const std::string::size_type close = stat.rfind(") ");
        if (close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0) {
            continue; // gone meanwhile, or ended and not yet waited for
        }
        ProcessInfo info{std::stoi(name), "", NulSeparated(ReadWholeFile(entry.path() / "cmdline")),
                         NulSeparated(ReadWholeFile(entry.path() / "environ"))};
        info.name = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
        processes.push_back(std::move(info));
    }
    return processes;
}

// Whether something listens on TCP port `port` of this machine, on any
// address.
bool Listening(int port) {
    char local[16];
    std::snprintf(local, sizeof local, ":%04X ", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(ReadWholeFile(table));
        std::string line;
        std::getline(lines, line); // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, localAddress, remoteAddress, state;
            fields >> slot >> localAddress >> remoteAddress >> state;
            if (state == "0A" && (localAddress + " ").find(local) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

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
        // Notes every call, and every call made while another is under way;
        // a build links the program that this test build made.
        WriteFile(Bin() / "cmake",
                  "#!/bin/sh\n"
                  "state='" +
                      State().string() +
                      "'\n"
                      "mkdir \"$state/busy\" 2>/dev/null || echo \"$*\" >>\"$state/overlapping\"\n"
                      "echo \"$*\" >>\"$state/calls\"\n"
                      "sleep 0.5\n"
                      "if [ \"$1\" = --build ]; then\n"
                      "    mkdir -p \"$2/window\" && ln -sf '" QUORRIN_EXE
                      "' \"$2/window/quorrin\"\n"
                      "fi\n"
                      "rmdir \"$state/busy\" 2>/dev/null\n"
                      "exit 0\n",
                  fs::perms::owner_all);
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

// What run.sh prints once both servers are up.
struct Banner {
    std::string display; // ":N"
    int port = 0;
    std::string password; // empty if none is printed
};

// How soon everything of run.sh is to be gone once it is told to end.
constexpr std::chrono::milliseconds kEnded{2000};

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

    // The banner's display, port and password; nothing if it does not come.
    std::optional<Banner> WaitForBanner() {
        std::optional<std::string> first = process_.WaitForLine("private X display", kLong);
        std::optional<std::string> second = process_.WaitForLine("127.0.0.1:", kLong);
        std::smatch match;
        Banner banner;
        if (!first || !second ||
            !std::regex_search(*first, match, std::regex(R"(\((:[0-9]+)\))"))) {
            return std::nullopt;
        }
        banner.display = match[1];
        if (!std::regex_search(*second, match,
                               std::regex(R"(127\.0\.0\.1:([0-9]+)(, password: (\S+))?)"))) {
            return std::nullopt;
        }
        banner.port = std::stoi(match[1]);
        banner.password = match[3];
        ports_.push_back(banner.port);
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

// Whether an X client with this authority file gets into the display.
bool XOpens(const std::string& display, const std::string& authorityFile) {
    const char* before = std::getenv("XAUTHORITY");
    const std::string saved = before ? before : "";
    ::setenv("XAUTHORITY", authorityFile.c_str(), 1);
    Display* connection = XOpenDisplay(display.c_str());
    if (before) {
        ::setenv("XAUTHORITY", saved.c_str(), 1);
    } else {
        ::unsetenv("XAUTHORITY");
    }
    if (connection) {
        XCloseDisplay(connection);
    }
    return connection != nullptr;
}

// The cookie of an authority file's first entry, in hexadecimal.
std::string CookieHex(const std::string& authorityFile) {
    const std::string data = ReadWholeFile(authorityFile);
    std::size_t at = 2; // the family
    auto field = [&] {
        if (at + 2 > data.size()) {
            return std::string();
        }
        std::size_t length =
            (static_cast<unsigned char>(data[at]) << 8) | static_cast<unsigned char>(data[at + 1]);
        std::string value = data.substr(at + 2, length);
        at += 2 + length;
        return value;
    };
    field(); // address
    field(); // display number
    field(); // protocol name
    std::string hex;
    for (unsigned char c : field()) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    return hex;
}

// Asks the VNC server on the display to answer a ping through its remote
// control channel, with the given authority file; returns the answer line if
// one came.
std::optional<std::string> RemoteControlPing(const std::string& display,
                                             const std::string& authorityFile) {
    CapturedProcess ping(Which("x11vnc"), {"-display", display, "-R", "ping"},
                         EnvironmentWith({"DISPLAY"}, {"XAUTHORITY=" + authorityFile}));
    ping.WaitExit(kLong);
    return ping.Output().find("ans=ping") != std::string::npos
               ? std::optional<std::string>(ping.Output())
               : std::nullopt;
}

std::string ModeOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return "missing";
    }
    char text[8];
    std::snprintf(text, sizeof text, "%03o", info.st_mode & 0777);
    return text;
}

TEST(RunScriptE2ETest, ThePrivateDisplayLetsInOnlyTheUserWhoStartedIt) {
    Checkout checkout;
    RunScript script(checkout);
    std::optional<Banner> banner = script.WaitForBanner();
    ASSERT_TRUE(banner) << script.Process().Output();
    EXPECT_FALSE(banner->password.empty()) << script.Process().Output();

    // VNC: the password from the banner lets a client in ...
    VncAnswer withPassword = VncHandshake(banner->port, kVncPassword, banner->password);
    EXPECT_TRUE(withPassword.admitted) << withPassword.refusal;
    EXPECT_EQ(withPassword.width, 1280);
    EXPECT_EQ(withPassword.height, 1024);
    // ... no way in is offered without one, and neither asking for none nor
    // a wrong password gets in.
    EXPECT_THAT(withPassword.securityTypes, Contains(kVncPassword));
    EXPECT_THAT(withPassword.securityTypes, Not(Contains(kVncNoAuthentication)));
    VncAnswer without = VncHandshake(banner->port, kVncNoAuthentication);
    EXPECT_FALSE(without.admitted);
    VncAnswer wrong = VncHandshake(banner->port, kVncPassword, "guessed!");
    EXPECT_FALSE(wrong.admitted);

    // X: only a client holding the cookie opens the display.
    const std::string authority = script.OptionOf("Xvfb", "-auth");
    ASSERT_FALSE(authority.empty()) << "the X server was started without an authority file";
    const fs::path noCookie = checkout.State() / "empty-authority";
    WriteFile(noCookie, "", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(XOpens(banner->display, noCookie));
    EXPECT_TRUE(XOpens(banner->display, authority));

    // The VNC server's remote control answers no one: not without the
    // cookie, and not even with it.
    EXPECT_EQ(RemoteControlPing(banner->display, noCookie), std::nullopt);
    EXPECT_EQ(RemoteControlPing(banner->display, authority), std::nullopt);

    // The secrets lie in a folder only this user can enter, and on no
    // process's command line, where any user could read them.
    const std::string passwordFile = script.OptionOf("x11vnc", "-rfbauth");
    EXPECT_EQ(ModeOf(fs::path(authority).parent_path()), "700");
    EXPECT_EQ(fs::path(passwordFile).parent_path(), fs::path(authority).parent_path());
    const std::string cookie = CookieHex(authority);
    ASSERT_EQ(cookie.size(), 32u);
    for (const ProcessInfo& process : Processes()) {
        for (const std::string& arg : process.argv) {
            if (!banner->password.empty()) {
                EXPECT_THAT(arg, Not(HasSubstr(banner->password))) << process.name;
            }
            EXPECT_THAT(arg, Not(HasSubstr(cookie))) << process.name;
        }
    }
}

TEST(RunScriptE2ETest, ASignalToTheScriptAloneEndsEverythingItStarted) {
    Checkout checkout;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        RunScript script(checkout);
        ASSERT_TRUE(script.WaitForBanner()) << script.Process().Output();
        ASSERT_TRUE(WaitUntil([&] { return script.Started("quorrin").has_value(); }, kLong));

        ::kill(script.Process().Pid(), signal);
        const auto sent = std::chrono::steady_clock::now();
        std::optional<int> status = script.Process().WaitExit(kEnded);
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       kEnded - (std::chrono::steady_clock::now() - sent)));
        bool gone = WaitUntil([&] { return script.AllGone(); }, left);
        EXPECT_EQ(status, 128 + signal);
        EXPECT_TRUE(gone) << "left after 2 s:" << script.WhatIsLeft();
    }
}

TEST(RunScriptE2ETest, KilledOutrightTheScriptStillLeavesNothingBehind) {
    Checkout checkout;
    RunScript script(checkout);
    std::optional<Banner> banner = script.WaitForBanner();
    ASSERT_TRUE(banner) << script.Process().Output();
    ASSERT_TRUE(WaitUntil([&] { return script.Started("quorrin").has_value(); }, kLong));
    ASSERT_TRUE(Listening(banner->port));

    // SIGKILL: no trap of the script runs.
    ::kill(script.Process().Pid(), SIGKILL);
    EXPECT_EQ(script.Process().WaitExit(kEnded), 128 + SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return script.AllGone(); }, kEnded))
        << "left after 2 s:" << script.WhatIsLeft();
}

TEST(RunScriptE2ETest, WhenTheProgramOrAServerEndsTheRestEndsAndItIsNamed) {
    struct Case {
        std::string process;
        std::string message;
    };
    const Case cases[] = {
        {"x11vnc", "the VNC server ended"},
        {"Xvfb", "the X server ended"},
        {"quorrin", "the program ended"},
    };
    Checkout checkout;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process);
        RunScript script(checkout);
        ASSERT_TRUE(script.WaitForBanner()) << script.Process().Output();
        ASSERT_TRUE(WaitUntil([&] { return script.Started("quorrin").has_value(); }, kLong));
        std::optional<ProcessInfo> victim = script.Started(c.process);
        ASSERT_TRUE(victim);

        ::kill(victim->pid, SIGKILL);
        EXPECT_EQ(script.Process().WaitExit(kLong), 1);
        EXPECT_THAT(script.Process().Output(), HasSubstr("run.sh: " + c.message));
        EXPECT_TRUE(WaitUntil([&] { return script.AllGone(); }, kEnded))
            << "left:" << script.WhatIsLeft();
    }
}

TEST(RunScriptE2ETest, ClosingTheWindowEndsEverythingWithoutAStrayBus) {
    Checkout checkout;
    RunScript script(checkout);
    std::optional<Banner> banner = script.WaitForBanner();
    ASSERT_TRUE(banner) << script.Process().Output();
    ASSERT_TRUE(WaitUntil([&] { return script.Started("quorrin").has_value(); }, kLong));

    // With no session bus, the program is given an address to use instead of
    // having the D-Bus library start a bus of its own that would stay.
    std::optional<ProcessInfo> program = script.Started("quorrin");
    ASSERT_TRUE(program);
    auto address = std::find_if(
        program->environ.begin(), program->environ.end(),
        [](const std::string& entry) { return entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0; });
    EXPECT_NE(address, program->environ.end());

    {
        // Gone before the X server goes: Xlib ends a process whose display
        // goes away under it.
        const std::string authority = script.OptionOf("Xvfb", "-auth");
        ::setenv("XAUTHORITY", authority.c_str(), 1);
        xsession::XClient client(banner->display);
        ::unsetenv("XAUTHORITY");
        xsession::WindowId window = client.WaitForWindow(kCaption, kLong);
        ASSERT_NE(window, 0u);
        client.SendDeleteWindow(window);
        client.Sync();
    }

    EXPECT_EQ(script.Process().WaitExit(kLong), 0) << script.Process().Output();
    EXPECT_TRUE(WaitUntil([&] { return script.AllGone(); }, kEnded))
        << "left:" << script.WhatIsLeft();
}

TEST(RunScriptE2ETest, AVncServerThatFailsIsReportedAndStopsTheRest) {
    Checkout checkout;
    // An x11vnc that stores passwords but cannot serve.
    WriteFile(checkout.Bin() / "x11vnc",
              "#!/bin/sh\n"
              "if [ \"$1\" = -storepasswd ]; then exec '" +
                  Which("x11vnc") +
                  "' \"$@\"; fi\n"
                  "echo 'listen: Address already in use (a stand-in that cannot serve)'\n"
                  "exit 1\n",
              fs::perms::owner_all);
    RunScript script(checkout);
    std::optional<int> status = script.Process().WaitExit(kLong);
    const std::string output = script.Process().Output();
    EXPECT_TRUE(status.has_value() && *status != 0) << output;
    EXPECT_THAT(output, HasSubstr("VNC server did not start"));
    EXPECT_THAT(output, HasSubstr("a stand-in that cannot serve"));
    EXPECT_THAT(output, Not(HasSubstr("password:")));
    EXPECT_THAT(output, Not(HasSubstr("127.0.0.1:")));
    EXPECT_TRUE(WaitUntil([&] { return script.AllGone(); }, kEnded))
        << "left:" << script.WhatIsLeft();
}

TEST(RunScriptE2ETest, TwoStartedAtOnceBuildInTurnAndBothRun) {
    Checkout checkout;
    RunScript first(checkout);
    RunScript second(checkout);
    std::optional<Banner> one = first.WaitForBanner();
    std::optional<Banner> two = second.WaitForBanner();
    ASSERT_TRUE(one) << first.Process().Output();
    ASSERT_TRUE(two) << second.Process().Output();
    EXPECT_NE(one->display, two->display);
    EXPECT_NE(one->port, two->port);
    EXPECT_EQ(checkout.Notes("overlapping"), std::vector<std::string>{})
        << "configure or build steps ran at the same time";
    EXPECT_EQ(checkout.Notes("calls").size(), 4u);
}

} // namespace
