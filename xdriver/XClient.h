// One Xlib connection to a display: finds windows, reads pixels back from
// the server, injects real input through XTest and reads the selections.
//
// No Xlib header is included here, so that tests can use this together with
// libraries whose names clash with Xlib's macros. Window ids are plain X ids.
#pragma once

#include "Image.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay; // Xlib's Display

namespace xsession {

class Xvfb;

using WindowId = unsigned long;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct WmClass {
    std::string instance;
    std::string className;
    friend bool operator==(const WmClass&, const WmClass&) = default;
};

// Modifier bits for XClient::Key; the values are X's modifier masks.
enum Modifier : unsigned { ModShift = 1u << 0, ModControl = 1u << 2, ModAlt = 1u << 3 };

// One Xlib connection. Coordinates are relative to the given window's
// top-left corner. Not thread-safe: use one XClient per thread.
class XClient {
public:
    // Connects with the server's cookie. Throws std::runtime_error if the
    // connection fails, the server lacks XTest or its screen is not TrueColor.
    explicit XClient(const Xvfb& server);
    // Connects to any display the usual way (XAUTHORITY or ~/.Xauthority).
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // The Xlib connection, for a test that makes windows of its own.
    _XDisplay* Native() const { return display_; }
    WindowId Root() const { return root_; }

    // ---- finding windows
    // The first viewable top-level window whose _NET_WM_NAME (or, when it
    // has none, WM_NAME) is exactly title; 0 if none shows up in time.
    // Unmapped windows with the same title are passed over.
    WindowId WaitForWindow(const std::string& title, std::chrono::milliseconds timeout);
    // The viewable top-level windows, bottom to top.
    std::vector<WindowId> TopLevelWindows();
    bool Viewable(WindowId window);
    // Raw bytes of _NET_WM_NAME, or of WM_NAME when there is none; empty if
    // neither is set or the window is gone.
    std::string Title(WindowId window);
    // Raw bytes of _NET_WM_ICON_NAME, or of WM_ICON_NAME when there is none:
    // what a task bar shows for the window. Empty if neither is set.
    std::string IconName(WindowId window);
    WmClass WindowClass(WindowId window);
    // Position of the window's top-left corner on the root, and its size.
    // Throws std::runtime_error if the window is gone.
    Rect Geometry(WindowId window);

    // ---- pixels: read from the root window, so they are what the screen
    // shows there, windows lying on top included. Throw std::runtime_error
    // if the block is not wholly on the screen or the window is gone.
    uint32_t Pixel(WindowId window, int x, int y);
    Image Grab(WindowId window, int x, int y, int width, int height);

    // ---- input through XTest; each call returns once the server has
    // processed the events (the program may not have handled them yet).
    void MoveTo(WindowId window, int x, int y);
    void Click(WindowId window, int x, int y, int button = 1); // move, press, release
    void Press(int button);                                    // at the pointer
    void Release(int button);
    // A key by its keysym name ("Tab", "Right", "Page_Down", "c", "F4"),
    // with the Modifier bits held; Shift is added when the keysym needs it.
    // Throws std::invalid_argument for a name with no key on the keyboard.
    void Key(const std::string& keysymName, unsigned modifiers = 0);
    // Several keys one after the other, sent to the server in one batch as a
    // quick typist would: a busy program tends to find them in its queue
    // together. Names and modifiers as for Key; throws before sending
    // anything if one of them has no key.
    struct Chord {
        std::string keysymName;
        unsigned modifiers = 0;
    };
    void Keys(const std::vector<Chord>& chords);
    // Printable ASCII, '\n' (Return) and '\t' (Tab), key by key.
    // Throws std::invalid_argument for any other character.
    void TypeText(const std::string& text);
    // Gives the keyboard focus to the window (there is no window manager to
    // do it) and the window that has it.
    void Focus(WindowId window);
    WindowId FocusedWindow();

    // ---- as a window manager would
    // WM_PROTOCOLS / WM_DELETE_WINDOW client message: a click on the close box.
    void SendDeleteWindow(WindowId window);

    // ---- selections, converted to UTF8_STRING on a window of our own.
    // Empty optional if nobody owns the selection (at once: poll with
    // WaitUntil after a copy, which the program handles in its own time),
    // if the owner refuses, or if no answer comes within timeout.
    std::optional<std::string> ReadClipboard(std::chrono::milliseconds timeout);
    std::optional<std::string> ReadPrimary(std::chrono::milliseconds timeout);

    void Sync();
    unsigned long InternAtom(const std::string& name);

private:
    void Connect(const std::string& display);
    void RootPoint(WindowId window, int x, int y, int& rootX, int& rootY);
    std::optional<std::string> ReadSelection(const char* selection,
                                             std::chrono::milliseconds timeout);
    // A property of 8-bit items, or nothing if the window lacks it.
    std::optional<std::string> Property(WindowId window, unsigned long property);
    void PressKeysym(unsigned long keysym, unsigned modifiers);
    // Queues the fake events of one key without sending them.
    void QueueKeysym(unsigned long keysym, unsigned modifiers);
    static unsigned long KeysymByName(const std::string& keysymName);

    _XDisplay* display_ = nullptr;
    int screen_ = 0;
    WindowId root_ = 0;
    WindowId selectionWindow_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    unsigned long redMask_ = 0;
    unsigned long greenMask_ = 0;
    unsigned long blueMask_ = 0;
};

} // namespace xsession
