/*
 * Operates the program from outside, as a user would, through an X server. Constructing a Program
 * starts the process and finds its main window by title; clicks, keys and screen grabs then go to
 * that window. Expected seas are built as pictures and compared pixel by pixel with what was
 * grabbed. Since the program reacts in its own time, the checks repeat until they match or the
 * time runs out, and then return what was last seen, so a test can report it.
 */
#include "ProgramDriver.h"

#include <charconv>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace e2e {

using xsession::Image;
using xsession::WaitUntil;

uint32_t ColourOf(Kind kind) {
    switch (kind) {
    case Kind::Empty:
        return Navy;
    case Kind::Shark:
        return Red;
    case Kind::Minnow:
        return Aqua;
    }
    // Reached only by a value that is none of the three kinds.
    return Gray;
}

SeaGrid EmptySea() {
    SeaGrid sea;
    for (auto& column : sea) {
        column.fill(Kind::Empty);
    }
    return sea;
}

// The grid is indexed by column, then row, but the picture is stored row by row. Integer division
// maps all pixels of a cell to the same grid entry. The width serves for both sides, so the sea
// must be square.
Image PictureOf(const SeaGrid& sea) {
    const int side = kSeaArea.width;
    std::vector<uint32_t> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int row = 0; row < side; ++row) {
        for (int col = 0; col < side; ++col) {
            pixels[static_cast<std::size_t>(row * side + col)] =
                ColourOf(sea[static_cast<std::size_t>(col / kCellPixels)]
                            [static_cast<std::size_t>(row / kCellPixels)]);
        }
    }
    return Image(side, side, std::move(pixels));
}

Image UniformSea(uint32_t rgb) {
    return Image(kSeaArea.width, kSeaArea.height,
                 std::vector<uint32_t>(static_cast<std::size_t>(kSeaArea.width) *
                                           static_cast<std::size_t>(kSeaArea.height),
                                       rgb));
}

// Returns an empty text for equal pictures. All differing pixels are counted, but at most eight
// places are listed.
std::string Differences(const Image& actual, const Image& expected) {
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
        return "the pictures differ in size";
    }
    std::size_t differing = 0;
    std::ostringstream cells;
    int cellsShown = 0;
    int lastCellX = -1;
    int lastCellY = -1;
    for (int y = 0; y < actual.Height(); ++y) {
        for (int x = 0; x < actual.Width(); ++x) {
            if (actual.at(x, y) == expected.at(x, y)) {
                continue;
            }
            ++differing;
            int cellX = x / kCellPixels;
            int cellY = y / kCellPixels;
            // Only the cell listed last is remembered. One wrong cell is listed once, while two
            // wrong cells side by side take turns on each pixel row and may fill the list.
            if (cellsShown < 8 && (cellX != lastCellX || cellY != lastCellY)) {
                char line[96];
                std::snprintf(line, sizeof line,
                              "\n  cell (%d, %d), pixel (%d, %d): 0x%06X, expected 0x%06X", cellX,
                              cellY, x, y, actual.at(x, y), expected.at(x, y));
                cells << line;
                ++cellsShown;
                lastCellX = cellX;
                lastCellY = cellY;
            }
        }
    }
    if (differing == 0) {
        return "";
    }
    return std::to_string(differing) + " pixels differ, first at:" + cells.str();
}

// Accepts a text only if all of it is a decimal number that fits: "-5" gives -5, while "12a", "
// 12", "+12" and an empty text give nothing.
std::optional<long> Number(const std::optional<std::string>& text) {
    long value = 0;
    if (!text || text->empty()) {
        return std::nullopt;
    }
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

// ------------------------------------------------------------------ Program

namespace {

// The entries replace variables of the same name in the environment that the program inherits; the
// others stay.
std::vector<std::string> ProgramEnvironment(const xsession::Xvfb& server,
                                            const std::vector<std::string>& extra) {
    std::vector<std::string> env = server.Environment();
    // The X platform, whatever the tests themselves run with.
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

} // namespace

Program::Program(const xsession::Xvfb& server, xsession::XClient& client, const std::string& path,
                 std::chrono::milliseconds timeout,
                 const std::vector<std::string>& extraEnvironment,
                 const std::vector<std::string>& arguments)
    : client_(client), started_(std::chrono::steady_clock::now()),
      process_(path, arguments, {.environment = ProgramEnvironment(server, extraEnvironment)}) {
    // Polled often, so that the start-up time is measured finely.
    WaitUntil(
        [&] {
            // The title must match exactly, so other top-level windows are passed over.
            for (xsession::WindowId window : client_.TopLevelWindows()) {
                if (client_.Title(window) == kCaption) {
                    window_ = window;
                    return true;
                }
            }
            // A program that has already ended stops the wait, rather than using up the whole
            // timeout.
            return !process_.Running();
        },
        timeout, 2ms);
    startUp_ = std::chrono::steady_clock::now() - started_;
    if (window_ == 0) {
        std::string message = "the main window did not show; ";
        // Gives a status only if the program has ended, which tells a crash or early exit from a
        // window that is merely late. The throw destroys process_, so a program still running is
        // killed.
        if (std::optional<int> status = process_.WaitExit(0ms)) {
            message += "the program ended with status " + std::to_string(*status) + "; ";
        }
        message += "windows there:";
        for (xsession::WindowId window : client_.TopLevelWindows()) {
            message += " \"" + client_.Title(window) + "\"";
        }
        throw std::runtime_error(message);
    }
    // With no window manager, nothing else gives the window the keyboard.
    client_.Focus(window_);
}

void Program::Click(Point at, int button) {
    client_.Click(window_, at.x, at.y, button);
}

// Aims at the middle of the cell, counted from the sea's corner: with cells 5 pixels wide, cell 3
// would be hit at offset 3 * 5 + 2 = 17. The cell numbers are not checked against the sea's size.
void Program::ClickCell(int x, int y, int button) {
    client_.Click(window_, kSeaArea.x + kCellPixels * x + kCellPixels / 2,
                  kSeaArea.y + kCellPixels * y + kCellPixels / 2, button);
}

Image Program::Grab(const xsession::Rect& area) {
    return client_.Grab(window_, area.x, area.y, area.width, area.height);
}

// Returns an empty text on a match, otherwise the differences of the last grab.
std::string Program::WaitForSea(const Image& expected, std::chrono::milliseconds timeout) {
    std::string differences;
    WaitUntil(
        [&] {
            differences = Differences(GrabSea(), expected);
            return differences.empty();
        },
        timeout, 50ms);
    return differences;
}

// The timeout limits each clipboard request as well as the repetition, so a call can take longer
// than timeout. Every attempt clicks into the field first, since the keys go to whatever has the
// focus.
std::optional<std::string> Program::CopyText(Point edit, std::chrono::milliseconds timeout) {
    std::optional<std::string> text;
    WaitUntil(
        [&] {
            Click(edit);
            // In one batch, so that a busy program handles both keys between
            // the same two generations: a new count in between would drop
            // the selection.
            client_.Keys({{"a", xsession::ModControl}, {"c", xsession::ModControl}});
            // The program answers a clipboard request as soon as it reads
            // it, but handles keys that it read in the same batch only after
            // that: the first answer can still be the text copied before. By
            // the time it reads a second request, it has handled the keys.
            // Until its first copy it owns no clipboard: try again.
            if (!client_.ReadClipboard(timeout)) {
                return false;
            }
            // The answer to the second request is the one kept; the first only makes sure that the
            // keys have been handled.
            text = client_.ReadClipboard(timeout);
            return text.has_value();
        },
        timeout, 100ms);
    return text;
}

std::string Program::WaitForText(Point edit, const std::string& expected,
                                 std::chrono::milliseconds timeout) {
    // Stays if no copy ever succeeds, so a failed comparison shows that nothing was read. A failed
    // copy later on keeps the text read before it.
    std::string last = "<nothing>";
    WaitUntil(
        [&] {
            if (std::optional<std::string> text = CopyText(edit, timeout)) {
                last = *text;
            }
            return last == expected;
        },
        timeout, 200ms);
    return last;
}

// Only sends the request and does not wait for the program to end.
void Program::Close() {
    client_.SendDeleteWindow(window_);
}

} // namespace e2e
