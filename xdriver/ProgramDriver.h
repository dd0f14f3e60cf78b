// Drives the real program from outside, as a user meets it: starts it on a
// private X display, clicks its controls, reads the sea picture back from
// the X server and reads edit boxes through the clipboard.
//
// The program's window has no window manager around it, so its X window is
// its client area, and every point below is in client-area pixels.
#pragma once

#include "SeaColours.h"
#include "WindowLayout.h"
#include "XSession.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace e2e {

using namespace std::chrono_literals;

struct Point {
    int x = 0;
    int y = 0;
};

// ------------------------------------------------------ the window's layout

inline const std::string kCaption = " Planet Kelpmere - Cellular Implementation";
inline const std::string kWindowClass = "Quorrin";
constexpr xsession::Rect kClientArea{369, 308, kDesignedClientWidth,
                                     kDesignedClientHeight}; // on the root window

// The middle of a control of the designed layout.
constexpr Point MiddleOf(std::string_view name) {
    const DesignedControl control = InClientArea(name);
    return {control.left + control.width / 2, control.top + control.height / 2};
}
constexpr xsession::Rect PlaceOf(std::string_view name) {
    const DesignedControl control = InClientArea(name);
    return {control.left, control.top, control.width, control.height};
}

// The middle of each control the tests use.
constexpr Point kButtonEmptyTheSea = MiddleOf("ButtonEmptyTheSea");
constexpr Point kButtonAllSharks = MiddleOf("ButtonAllSharks");
constexpr Point kButtonAllMinnows = MiddleOf("ButtonAllMinnows");
constexpr Point kButtonRandomFish = MiddleOf("ButtonRandomFish");
constexpr Point kButtonRun = MiddleOf("ButtonRun");
constexpr Point kButtonStep = MiddleOf("ButtonStep");
constexpr Point kButtonStop = MiddleOf("ButtonStop");
constexpr Point kButtonClear = MiddleOf("ButtonClear");
constexpr Point kEditIterations = MiddleOf("EditIterations");
constexpr Point kEditRandomness = MiddleOf("EditRandomness");

// The sea picture: 100 x 100 cells of 5 x 5 pixels.
constexpr int kSeaCells = 100;
constexpr int kCellPixels = 5;
constexpr xsession::Rect kSeaArea = PlaceOf("PaintBox1");
static_assert(kSeaArea.width == kSeaCells * kCellPixels &&
              kSeaArea.height == kSeaCells * kCellPixels);
// Where the population ellipse is drawn at its designed size.
constexpr xsession::Rect kEllipseArea = PlaceOf("ShapeEllipse");

// ------------------------------------------------------- expected pictures

enum class Kind { Empty, Shark, Minnow };
uint32_t ColourOf(Kind kind);

// A sea indexed [x][y], x the column and y the row, as the window shows it.
using SeaGrid = std::array<std::array<Kind, kSeaCells>, kSeaCells>;
SeaGrid EmptySea();

// The sea picture that a sea gives, every cell painted.
xsession::Image PictureOf(const SeaGrid& sea);
// A picture of one colour, of the sea's size.
xsession::Image UniformSea(uint32_t rgb);
// Empty when the two pictures are the same; otherwise how many pixels differ
// and the first few cells where they do.
std::string Differences(const xsession::Image& actual, const xsession::Image& expected);

// A text that is a whole decimal number, such as a copied count; nothing for
// any other text or none.
std::optional<long> Number(const std::optional<std::string>& text);

// -------------------------------------------------------------- the program

// Generous limits for a loaded machine running sanitizer builds: waits end
// as soon as their condition holds.
constexpr std::chrono::milliseconds kLong = 60s;

// The program started on a display, with its main window shown. Ends the
// program (SIGKILL) when destroyed if it still runs.
class Program {
public:
    // Starts the program at path and waits until its main window, found by
    // its caption, is viewable. Throws std::runtime_error if it is not within
    // timeout, naming the windows that are there. extraEnvironment is added
    // to (and overrides) what the program inherits; arguments are its
    // command line after its name.
    Program(const xsession::Xvfb& server, xsession::XClient& client, const std::string& path,
            std::chrono::milliseconds timeout = kLong,
            const std::vector<std::string>& extraEnvironment = {},
            const std::vector<std::string>& arguments = {});

    xsession::WindowId Window() const { return window_; }
    xsession::Process& Process() { return process_; }
    xsession::XClient& Client() { return client_; }
    // From starting the process to its window being viewable.
    std::chrono::steady_clock::duration StartUpTime() const { return startUp_; }

    void Click(Point at, int button = 1);
    // A press of the given button in the middle of sea cell (x, y).
    void ClickCell(int x, int y, int button = 1);

    xsession::Image Grab(const xsession::Rect& area);
    xsession::Image GrabSea() { return Grab(kSeaArea); }
    // Waits until the sea shows expected; returns the differences that were
    // left when the time ran out, or an empty string.
    std::string WaitForSea(const xsession::Image& expected,
                           std::chrono::milliseconds timeout = kLong);

    // Selects the whole text of the edit box at `edit` and copies it, as a
    // user would (click into it, Ctrl+A, Ctrl+C), and reads the clipboard.
    // Tries again until the clipboard answers; nothing if it never does. The
    // clipboard keeps the last text copied: when a copy finds nothing
    // selected, the answer is an older text.
    std::optional<std::string> CopyText(Point edit, std::chrono::milliseconds timeout = kLong);
    // Copies the text again and again until it is expected; returns the last
    // text read ("<nothing>" if none).
    std::string WaitForText(Point edit, const std::string& expected,
                            std::chrono::milliseconds timeout = kLong);

    // Asks the window to close, as a window manager's close box does.
    void Close();

private:
    xsession::XClient& client_;
    std::chrono::steady_clock::time_point started_;
    xsession::Process process_;
    xsession::WindowId window_ = 0;
    std::chrono::steady_clock::duration startUp_{};
};

} // namespace e2e
