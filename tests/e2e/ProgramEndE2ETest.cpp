// The program never lingers: when the user closes its main window, another X
// client destroys it, or the window goes with a frame around it, the program
// ends, whatever the run loop is doing; with no display to open, it says
// so in one line and ends with status 1.
#include "CapturedProcess.h"
#include "ProgramDriver.h"
#include "WindowStates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

// After GoogleTest, whose names Xlib's macros (None, Bool) would change.
#include <X11/Xlib.h>

using namespace e2e;

namespace {

// Ways the window goes: closed by the user, or taken away without a close
// request.
struct Removal {
    const char* name;
    std::function<void(xsession::XClient&, xsession::WindowId)> remove;
};

const Removal kRemovals[] = {
    {"closed",
     [](xsession::XClient& client, xsession::WindowId window) {
         client.SendDeleteWindow(window);
         client.Sync();
     }},
    {"destroyed by another client",
     [](xsession::XClient& client, xsession::WindowId window) {
         XDestroyWindow(client.Native(), window);
         XSync(client.Native(), False);
     }},
    {"destroyed with the frame it was put in",
     [](xsession::XClient& client, xsession::WindowId window) {
         Display* display = client.Native();
         Window frame = XCreateSimpleWindow(display, client.Root(), 0, 0, 900, 700, 0, 0, 0);
         XReparentWindow(display, window, frame, 0, 0);
         XMapWindow(display, frame);
         XSync(display, False);
         XDestroyWindow(display, frame);
         XSync(display, False);
     }},
};

class ProgramEndE2ETest : public ::testing::Test {
protected:
    xsession::Xvfb server;
    xsession::XClient client{server};
};

TEST_F(ProgramEndE2ETest, AWindowClosedOrTakenAwayEndsTheProgram) {
    for (const Removal& removal : kRemovals) {
        for (const WindowState& state : kWindowStates) {
            SCOPED_TRACE(std::string(removal.name) + ", " + state.name);
            // Without the sanitized build's leak scan at exit, which the
            // other end-to-end tests run, to keep the many ends short.
            Program program(server, client, QUORRIN_EXE, kLong, {"ASAN_OPTIONS=detect_leaks=0"});
            state.reach(program);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }

            auto sent = std::chrono::steady_clock::now();
            removal.remove(client, program.Window());
            // Ended on its own, whatever the loop was doing: waited for with
            // a generous limit, as a loaded machine may be slow; how soon it
            // ends is the benchmarks' concern.
            std::optional<int> status = program.Process().WaitExit(kLong);
            auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - sent);

            std::cout << removal.name << ", " << state.name << ": ended after " << took.count()
                      << " ms\n";
            EXPECT_EQ(status, 0);
        }
    }
}

TEST(ProgramWithoutADisplay, SaysSoInOneLineAndEndsWithStatus1) {
    xsession::Xvfb server; // lets in only the clients that hold its cookie
    const std::vector<std::string> display = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY",
                                              "QT_QPA_PLATFORM"};
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        // Xlib itself prints the reason the X server gives for turning a
        // client away, before the program says anything.
        bool serverGivesAReason = false;
    };
    const Case cases[] = {
        {"no DISPLAY", {}},
        {"a display that nobody serves", {"DISPLAY=:65000"}},
        {"a display that turns the program away",
         {"DISPLAY=" + server.Name(), "XAUTHORITY=/dev/null"},
         true},
        {"a platform that does not exist",
         {"DISPLAY=" + server.Name(), "QT_QPA_PLATFORM=no-such-platform"}},
    };
    const std::string said = "Quorrin: cannot open a display; to run without one, start ./run.sh";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedProcess program(QUORRIN_EXE, {}, EnvironmentWith(display, c.environment));
        std::optional<int> status = program.WaitExit(kLong);
        std::string output = program.Output();
        // 1, not an abort (134), so no core dump either.
        EXPECT_EQ(status, 1) << output;
        if (c.serverGivesAReason) {
            EXPECT_THAT(output, ::testing::HasSubstr("Authorization required"));
            output.erase(0, output.find(said));
        }
        // One line, the program's own: nothing of Qt's.
        EXPECT_EQ(output.rfind(said, 0), 0u) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
}

} // namespace
