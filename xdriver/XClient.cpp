/*
 * Watches and operates other programs' windows over one Xlib connection. Connect fixes the root
 * window, the screen size and the colour masks that later calls rely on. A position inside a
 * window goes through RootPoint to root coordinates before the pointer moves or pixels are read.
 * Input is faked through XTest and then synced; key names pass through KeysymByName to
 * QueueKeysym, which leaves the sync to its caller. Text comes back as window properties, and a
 * selection's owner is asked to write its text into a property on this client's own window.
 */
#include "XClient.h"

#include "WaitUntil.h"
#include "Xvfb.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace xsession {

namespace {

// ---------------------------------------------------------------- X errors

// Xlib's default error handler ends the process. Ours prints the error, or
// only counts it while an ErrorTrap is active on this thread: windows of
// other clients can vanish between two requests, and that is no fault.
thread_local int trapDepth = 0;
thread_local int trappedErrors = 0;

// Xlib ignores the return value. Because the handler returns, the Xlib call that met the error
// goes on to report failure to its caller, and that status is what the methods below test.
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

// Scope within which X errors on this thread are counted instead of printed. A depth rather than a
// flag lets traps nest: the outer one stays active when an inner one ends.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) { ++trapDepth; }
    ~ErrorTrap() {
        // Requests are buffered and their errors arrive later, so the round trip must come before
        // the depth drops; otherwise a late error would be printed as if no trap had been set.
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

// Scales one colour channel of a pixel to 0..255, rounding to nearest. With the 5-bit mask 0xF800,
// shift is 11 and max 31, so a channel value of 16 gives (4080 + 15) / 31 = 132. An 8-bit channel
// comes out unchanged.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = std::countr_zero(mask);
    unsigned long max = mask >> shift;
    unsigned long value = (pixel & mask) >> shift;
    return static_cast<uint32_t>((value * 255 + max / 2) / max);
}

} // namespace

XClient::XClient(const Xvfb& server) {
    std::lock_guard lock(connectMutex);
    static char method[] = "MIT-MAGIC-COOKIE-1";
    std::string cookie = server.Cookie();
    // The cookie's length is passed explicitly, so zero bytes inside it do not cut it short. The
    // setting must be undone on failure too, or later connections of this process would present
    // this cookie.
    XSetAuthorization(method, static_cast<int>(std::strlen(method)), cookie.data(),
                      static_cast<int>(cookie.size()));
    try {
        Connect(server.Name());
    } catch (...) {
        XSetAuthorization(nullptr, 0, nullptr, 0);
        throw;
    }
    XSetAuthorization(nullptr, 0, nullptr, 0);
}

XClient::XClient(const std::string& display) {
    // This constructor sets no cookie but still takes the lock: otherwise it could connect while
    // another thread's cookie is in force.
    std::lock_guard lock(connectMutex);
    Connect(display);
}

void XClient::Connect(const std::string& display) {
    static std::once_flag handlerInstalled;
    // The error handler belongs to the whole process, not to a connection, so it is installed
    // once, before the first display is opened.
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
        // Grab decodes pixels with the three masks alone, which works only where the pixel value
        // itself holds the colour, not an index into a colour map.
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
        // When a constructor throws, its object's destructor does not run, so the connection has
        // to be closed here.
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
    // False keeps the events already queued; True would discard them, including a selection answer
    // still waiting to be read.
    XSync(display_, False);
}

unsigned long XClient::InternAtom(const std::string& name) {
    // False means the atom is created if the server does not know the name yet, so asking for an
    // unused name is no error.
    return XInternAtom(display_, name.c_str(), False);
}

// A property that exists but is empty gives an empty string, not nullopt. A missing property has
// type None, and a vanished window makes the request fail; both give nullopt, as do items of 16 or
// 32 bits.
std::optional<std::string> XClient::Property(WindowId window, unsigned long property) {
    ErrorTrap trap(display_);
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so LONG_MAX / 4 asks for the whole property at once while
    // its size in bytes still fits a long.
    int status = XGetWindowProperty(display_, window, property, 0, LONG_MAX / 4, False,
                                    AnyPropertyType, &type, &format, &items, &after, &data);
    std::optional<std::string> result;
    if (status == Success && type != None && format == 8) {
        result.emplace(reinterpret_cast<const char*>(data), items);
    }
    if (data) {
        XFree(data);
    }
    return result;
}

// XQueryTree lists children in stacking order, lowest first, and the result keeps that order. A
// window destroyed after the listing fails its attribute request and is left out.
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

WindowId XClient::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
    WindowId found = 0;
    WaitUntil(
        [&] {
            // The window list is fetched anew at each poll, since the window may not exist yet. If
            // several windows bear the title, the lowest in the stacking order wins.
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

// The fallback depends on the property being absent, not empty: a window with an empty
// _NET_WM_NAME has an empty title even if WM_NAME is set.
std::string XClient::Title(WindowId window) {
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

// WM_CLASS holds two strings, each ended by a NUL: the bytes "a", NUL, "B", NUL give instance "a"
// and class "B". Without any NUL, everything goes to the instance and the class stays empty.
WmClass XClient::WindowClass(WindowId window) {
    std::string bytes = Property(window, XA_WM_CLASS).value_or("");
    WmClass result;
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
    // The attributes give a position relative to the parent window, so the window's own origin is
    // translated to the root instead; only the size is taken from the attributes.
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

Image XClient::Grab(WindowId window, int x, int y, int width, int height) {
    int rootX, rootY;
    RootPoint(window, x, y, rootX, rootY);
    // The server refuses an image request that reaches beyond the screen, so the block is checked
    // first and the message can name it. A 500-wide block at x 32 in a window at root x 369 spans
    // 401 to 901, and 901 may at most equal the screen width.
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
            // XGetPixel deals with the image's byte order and depth. The result is stored row by
            // row as 0xRRGGBB, whatever the screen's own channel layout is.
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
    RootPoint(window, x, y, rootX, rootY);
    // The last argument of the XTest calls is a delay in milliseconds, not a timestamp;
    // CurrentTime is 0, so the event happens at once.
    XTestFakeMotionEvent(display_, screen_, rootX, rootY, CurrentTime);
    XSync(display_, False);
}

// The press carries no position, so the move has to be processed first. The click reaches whatever
// lies topmost at that point, which need not be the given window.
void XClient::Click(WindowId window, int x, int y, int button) {
    MoveTo(window, x, y);
    Press(button);
    Release(button);
}

// The server holds the button down until Release is called with the same number.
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

// Both checks come before the first fake event, so a throw leaves no modifier held down. The
// caller must sync afterwards, or the events may stay in Xlib's buffer.
void XClient::QueueKeysym(unsigned long keysym, unsigned modifiers) {
    static constexpr std::array<std::pair<unsigned, KeySym>, 3> modifierKeys{
        {{ModShift, XK_Shift_L}, {ModControl, XK_Control_L}, {ModAlt, XK_Alt_L}}};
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
        modifiers |= ModShift;
    }
    std::vector<KeyCode> held;
    for (const auto& [bit, sym] : modifierKeys) {
        if (modifiers & bit) {
            held.push_back(XKeysymToKeycode(display_, sym));
            XTestFakeKeyEvent(display_, held.back(), True, CurrentTime);
        }
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    // Modifiers are released in reverse order, as nested holds: Shift with Control goes Shift
    // down, Control down, key, Control up, Shift up.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    }
}

unsigned long XClient::KeysymByName(const std::string& keysymName) {
    KeySym keysym = XStringToKeysym(keysymName.c_str());
    // Names are case-sensitive: "a" and "A" are different keysyms, and only the second leads
    // QueueKeysym to add Shift.
    if (keysym == NoSymbol) {
        throw std::invalid_argument("unknown keysym name: " + keysymName);
    }
    return keysym;
}

void XClient::Key(const std::string& keysymName, unsigned modifiers) {
    PressKeysym(KeysymByName(keysymName), modifiers);
}

void XClient::Keys(const std::vector<Chord>& chords) {
    std::vector<KeySym> keysyms;
    // The first pass makes the checks that QueueKeysym would throw on, so a bad chord at the end
    // of the list cannot leave the earlier ones already queued. It also keeps each keysym at its
    // chord's index for the second pass.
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

// Characters are checked as they are reached: one that cannot be typed throws after those before
// it have been sent. Each key is synced separately, unlike in Keys.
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
            throw std::invalid_argument("cannot type character " +
                                        std::to_string(static_cast<unsigned char>(c)));
        }
    }
}

void XClient::Focus(WindowId window) {
    // If the window later stops being viewable, the focus falls back to PointerRoot, where keys go
    // to the window under the pointer.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

// The answer need not be a real window: X also reports None (0) and PointerRoot (1) here.
WindowId XClient::FocusedWindow() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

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
        // window. The trap's closing sync makes sure the message has reached the server on return;
        // the program may act on it later.
        XSendEvent(display_, window, False, NoEventMask, &event);
    }
}

std::optional<std::string> XClient::ReadClipboard(std::chrono::milliseconds timeout) {
    return ReadSelection("CLIPBOARD", timeout);
}

std::optional<std::string> XClient::ReadPrimary(std::chrono::milliseconds timeout) {
    return ReadSelection("PRIMARY", timeout);
}

std::optional<std::string> XClient::ReadSelection(const char* selectionName,
                                                  std::chrono::milliseconds timeout) {
    const ::Atom selection = InternAtom(selectionName);
    const ::Atom target = InternAtom("UTF8_STRING");
    const ::Atom property = InternAtom("XSESSION_SELECTION");
    XEvent event;
    // An answer to an earlier request that timed out is not this answer.
    while (XCheckTypedWindowEvent(display_, selectionWindow_, SelectionNotify, &event)) {
    }
    // Without an owner the server would answer with a refusal anyway; asking first avoids the
    // request and the wait.
    if (XGetSelectionOwner(display_, selection) == None) {
        return std::nullopt;
    }
    // Removing any older value first means that what is read below can only come from this
    // request.
    XDeleteProperty(display_, selectionWindow_, property);
    XConvertSelection(display_, selection, target, property, selectionWindow_, CurrentTime);
    XFlush(display_);
    bool answered = WaitUntil(
        [&] {
            // The check takes the event off the queue, so an answer for another selection is
            // dropped and polling goes on.
            return XCheckTypedWindowEvent(display_, selectionWindow_, SelectionNotify, &event) &&
                   event.xselection.selection == selection;
        },
        timeout, std::chrono::milliseconds(5));
    // A notification whose property is None is the owner's refusal to convert, so there is nothing
    // to read.
    if (!answered || event.xselection.property == None) {
        return std::nullopt;
    }
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display_, selectionWindow_, property, 0, LONG_MAX / 4, True,
                                    AnyPropertyType, &type, &format, &items, &after, &data);
    std::optional<std::string> result;
    // INCR announces that the owner will send the text in pieces, which this reader does not
    // collect. It is tested apart from the format so that it ends in an exception, not in the
    // nullopt that means no text.
    bool incremental = type == InternAtom("INCR");
    if (status == Success && format == 8 && !incremental) {
        result.emplace(reinterpret_cast<const char*>(data), items);
    }
    // The buffer is freed before the throw below, which would otherwise leak it.
    if (data) {
        XFree(data);
    }
    if (incremental) {
        throw std::runtime_error("selection too large: sent in increments");
    }
    return result;
}
} // namespace xsession
