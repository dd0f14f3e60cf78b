// run.sh with no display, as its user and as any other local user meet it
// (see RunScript.h): the private display lets in only the holder of its
// cookie and the VNC password that run.sh prints, and run.sh ends everything
// it started, on a signal, on the window's close, when the VNC server fails,
// when the program or a server ends, and when run.sh itself is killed
// outright. BrowserE2ETest.cpp meets its web page in a browser.
#include "CapturedProcess.h"
#include "ProgramDriver.h"
#include "RunScript.h"
#include "VncHandshake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// After GoogleTest, whose names Xlib's macros (None, Bool) would change.
#include <X11/Xlib.h>

using namespace e2e;
namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using xsession::WaitUntil;

namespace {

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
    // Printed once, for the user at the terminal.
    const std::string output = script.Process().Output();
    std::size_t printed = 0;
    for (std::size_t at = output.find(banner->password);
         !banner->password.empty() && at != std::string::npos;
         at = output.find(banner->password, at + 1)) {
        ++printed;
    }
    EXPECT_EQ(printed, 1u) << output;

    // Both servers listen on the loopback address only.
    const std::vector<std::string> loopback{"0100007F"};
    EXPECT_EQ(ListeningAddresses(banner->port), loopback);
    EXPECT_EQ(ListeningAddresses(banner->webPort), loopback);

    // VNC: the password from the banner lets a client in ...
    VncAnswer withPassword = VncHandshake(banner->port, kVncPassword, banner->password);
    EXPECT_TRUE(withPassword.admitted) << withPassword.refusal;
    // It serves the program's window alone.
    EXPECT_EQ(withPassword.width, kDesignedClientWidth);
    EXPECT_EQ(withPassword.height, kDesignedClientHeight);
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
    // process's command line, where any user could read them, nor in the
    // page's address.
    EXPECT_THAT(banner->page, Not(HasSubstr(banner->password)));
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

// VNC uses the first 8 characters of a password: run.sh makes all 8, each
// from 64 (letters, digits, - and _, which a terminal and an address keep as
// they are), afresh for each start. Every one of them counts: a password
// wrong in its last character only is refused.
TEST(RunScriptE2ETest, EachStartHasAFreshPasswordOfEightCharacters) {
    Checkout checkout;
    std::vector<std::string> passwords;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        RunScript script(checkout);
        std::optional<Banner> banner = script.WaitForBanner();
        ASSERT_TRUE(banner) << script.Process().Output();
        const std::string password = banner->password;
        EXPECT_TRUE(std::regex_match(password, std::regex("[A-Za-z0-9_-]{8}"))) << password;
        ASSERT_FALSE(password.empty());
        std::string nearly = password;
        nearly.back() = nearly.back() == 'A' ? 'B' : 'A';
        EXPECT_TRUE(VncHandshake(banner->port, kVncPassword, password).admitted);
        EXPECT_FALSE(VncHandshake(banner->port, kVncPassword, nearly).admitted);
        passwords.push_back(password);

        script.Process().Signal(SIGTERM);
        EXPECT_EQ(script.Process().WaitExit(kEnded), 128 + SIGTERM);
    }
    ASSERT_EQ(passwords.size(), 2u);
    EXPECT_NE(passwords[0], passwords[1]);
}

TEST(RunScriptE2ETest, ASignalToTheScriptAloneEndsEverythingItStarted) {
    Checkout checkout;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        RunScript script(checkout);
        ASSERT_TRUE(script.WaitForBanner()) << script.Process().Output();
        ASSERT_TRUE(WaitUntil([&] { return script.Started("quorrin").has_value(); }, kLong));

        // The script ends, and then nothing it started is left.
        ::kill(script.Process().Pid(), signal);
        std::optional<int> status = script.Process().WaitExit(kEnded);
        bool gone = WaitUntil([&] { return script.AllGone(); }, kEnded);
        EXPECT_EQ(status, 128 + signal);
        EXPECT_TRUE(gone) << "left:" << script.WhatIsLeft();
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
        << "left:" << script.WhatIsLeft();
}

TEST(RunScriptE2ETest, WhenTheProgramOrAServerEndsTheRestEndsAndItIsNamed) {
    struct Case {
        std::string process;
        std::string message;
    };
    const Case cases[] = {
        {"x11vnc", "the VNC server ended"},
        {"Xvfb", "the X server ended"},
        {"websockify", "the web bridge ended"},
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
        EXPECT_EQ(RemoveSharedMemoryLeftBy(victim->pid), 0) << "shared memory left behind";
        EXPECT_THAT(script.Process().Output(), HasSubstr("run.sh: " + c.message));
        EXPECT_TRUE(WaitUntil([&] { return script.AllGone(); }, kEnded))
            << "left:" << script.WhatIsLeft();
    }
}

// The program and the VNC server end as soon as the X server goes, and are
// often seen to have ended before it is, above all when it shuts down on
// TERM; yet the X server is named, every time. The VNC server's end takes
// nothing else with it.
TEST(RunScriptE2ETest, TheServerThatEndedIsNamedThoughItsClientsEndFirst) {
    struct Case {
        std::string process;
        int signal;
        std::string message;
    };
    const Case cases[] = {
        {"Xvfb", SIGTERM, "the X server ended"},
        {"Xvfb", SIGKILL, "the X server ended"},
        {"x11vnc", SIGTERM, "the VNC server ended"},
        {"x11vnc", SIGKILL, "the VNC server ended"},
    };
    Checkout checkout;
    for (int round = 1; round <= 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.process + " " + strsignal(c.signal) + ", round " +
                         std::to_string(round));
            RunScript script(checkout);
            ASSERT_TRUE(script.WaitForBanner()) << script.Process().Output();
            ASSERT_TRUE(WaitUntil([&] { return script.Started("quorrin").has_value(); }, kLong));
            std::optional<ProcessInfo> victim = script.Started(c.process);
            ASSERT_TRUE(victim);

            ::kill(victim->pid, c.signal);
            EXPECT_EQ(script.Process().WaitExit(kLong), 1);
            // None is left behind by a server killed outright.
            EXPECT_EQ(RemoveSharedMemoryLeftBy(victim->pid), 0) << "shared memory left behind";
            const std::string output = script.Process().Output();
            EXPECT_THAT(output, HasSubstr("run.sh: " + c.message + ", so the rest is stopped"));
            EXPECT_EQ(output.find("run.sh: "), output.rfind("run.sh: ")) << output;
            EXPECT_TRUE(WaitUntil([&] { return script.AllGone(); }, kEnded))
                << "left:" << script.WhatIsLeft();
        }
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

TEST(RunScriptE2ETest, AServerThatFailsToStartIsReportedAndStopsTheRest) {
    struct Case {
        std::string server;
        std::string message;
    };
    const Case cases[] = {
        {"Xvfb", "the X server did not start"},
        {"x11vnc", "the VNC server did not start"},
        {"websockify", "the web bridge did not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        Checkout checkout;
        // A server that cannot serve (x11vnc still stores passwords).
        WriteFile(checkout.Bin() / c.server,
                  "#!/bin/sh\n"
                  "if [ \"$1\" = -storepasswd ]; then exec '" +
                      Which(c.server) +
                      "' \"$@\"; fi\n"
                      "echo 'cannot listen (a stand-in that cannot serve)'\n"
                      "exit 1\n",
                  fs::perms::owner_all);
        RunScript script(checkout);
        std::optional<int> status = script.Process().WaitExit(kLong);
        const std::string output = script.Process().Output();
        EXPECT_EQ(status, 1) << output;
        EXPECT_THAT(output, HasSubstr("run.sh: " + c.message));
        EXPECT_THAT(output, HasSubstr("a stand-in that cannot serve"));
        EXPECT_THAT(output, Not(HasSubstr("password:")));
        EXPECT_THAT(output, Not(HasSubstr("127.0.0.1:")));
        EXPECT_TRUE(WaitUntil([&] { return script.AllGone(); }, kEnded))
            << "left:" << script.WhatIsLeft();
    }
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
    EXPECT_NE(one->webPort, two->webPort);
    // Each start has secrets of its own.
    EXPECT_NE(one->password, two->password);
    const std::string oneCookie = CookieHex(first.OptionOf("Xvfb", "-auth"));
    const std::string twoCookie = CookieHex(second.OptionOf("Xvfb", "-auth"));
    EXPECT_EQ(oneCookie.size(), 32u);
    EXPECT_NE(oneCookie, twoCookie);
    EXPECT_EQ(checkout.Notes("overlapping"), std::vector<std::string>{})
        << "configure or build steps ran at the same time";
    EXPECT_EQ(checkout.Notes("calls").size(), 4u);
}

// The build that run.sh makes holds both programs, the batch tool's drawings
// beside it, as the README's Experiments use them.
TEST(RunScriptE2ETest, AFreshCheckoutGetsBothProgramsBuilt) {
    Checkout checkout;
    RunScript script(checkout);
    ASSERT_TRUE(script.WaitForBanner()) << script.Process().Output();
    const fs::path build = checkout.Root() / "build/release";
    EXPECT_TRUE(fs::exists(build / "window/quorrin"));
    EXPECT_TRUE(fs::exists(build / "batch" / QUORRIN_DRAWING_NAME));
    ASSERT_TRUE(fs::exists(build / "batch/quorrin-batch"));
    CapturedProcess version(build / "batch/quorrin-batch", {"--version"}, EnvironmentWith({}, {}));
    EXPECT_EQ(version.WaitExit(kLong), 0) << version.Output();
    EXPECT_THAT(version.Output(), HasSubstr("quorrin-batch"));
}

// A port held by someone who does not listen on it (yet) is taken all the
// same: the bridge goes on to the next one.
TEST(RunScriptE2ETest, AWebPortHeldWithoutListeningIsPassedOver) {
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 6080;
    for (; port < 6100; ++port) {
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            break;
        }
    }
    ASSERT_LT(port, 6100) << "no port from 6080 to hold";

    Checkout checkout;
    RunScript script(checkout);
    std::optional<Banner> banner = script.WaitForBanner();
    ::close(held);
    ASSERT_TRUE(banner) << script.Process().Output();
    EXPECT_NE(banner->webPort, port);
}

} // namespace
