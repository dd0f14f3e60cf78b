/*
 * Tests the X session library against real Xvfb servers, with Xlib used directly as the other
 * side. One connection belongs to the library under test and another owns the windows it must
 * find, read, click and type into, so whatever passes between them goes through the server. The
 * executable doubles as its own child program: an environment variable turns it into a small X
 * client before any test runs. Waits poll until a condition holds, and windows are synchronised
 * with the server before the library looks for them.
 */
#include "XSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace xsession;

namespace {

// Waits that end as soon as their condition holds; long, for a loaded machine.
constexpr auto kLong = 60s;
// For something that must not show up.
constexpr auto kShort = 300ms;

// A UTF-8 title with a leading space, an en dash and a u with diaeresis.
const std::string kTitle = " Test window \xe2\x80\x93 \xc3\xbc";
// The window covers 100..299 x 80..229 of the screen; the tests work in window coordinates, so
// window pixel (40, 30) is screen pixel (140, 110).
constexpr Rect kPlace{100, 80, 200, 150};
constexpr uint32_t kBackground = 0x123456;
constexpr uint32_t kSquare = 0xfedcba;
constexpr int kSquareX = 40; // the 5 x 5 square covers 40..44 x 30..34
constexpr int kSquareY = 30;

// ------------------------------------------------------- a child X program

// When XSESSION_TEST_ROLE is set, this executable is not a test run but a
// small X program that the tests start as a child:
//   connect  exits 0 once it has connected to $DISPLAY
//   window   shows "Child window" and exits 0 when asked to close it
// Either exits 2 when it cannot connect.
int RunChildRole(const std::string& role) {
    // A null name makes Xlib take the display from $DISPLAY, so the environment given to the child
    // decides which server it tries.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return 2;
    }
    if (role == "window") {
        Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 120, 40, 0,
                                            0, 0xffffff);
        XStoreName(display, window, "Child window");
        Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        // Registering the protocol announces that the window wants a close request as a
        // ClientMessage, which the loop below waits for.
        XSetWMProtocols(display, window, &deleteWindow, 1);
        XMapWindow(display, window);
        for (;;) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
                break;
            }
        }
    }
    XCloseDisplay(display);
    return 0;
}

// Runs while static objects are initialised, before the test runner starts, and exits with the
// role's code so that the parent test can read it. The role must therefore not depend on objects
// defined further down.
[[maybe_unused]] const bool childRoleChecked = [] {
    if (const char* role = std::getenv("XSESSION_TEST_ROLE")) {
        std::exit(RunChildRole(role));
    }
    return true;
}();

std::string SelfPath() {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        throw std::runtime_error("cannot read /proc/self/exe");
    }
    // readlink writes no terminating zero, so the length it returned marks the end of the path.
    return std::string(path, static_cast<std::size_t>(length));
}

// The list is taken by value, so the caller's environment stays as it was and each child gets its
// own role.
std::vector<std::string> With(std::vector<std::string> env, const std::string& entry) {
    env.push_back(entry);
    return env;
}

// ------------------------------------------------------- a window of our own

// A top-level window at kPlace in kBackground with the kSquare square; the
// server paints it from a background pixmap, so it needs no Expose handling.
class TestWindow {
public:
    // Selects which property carries the title: the UTF-8 one or the older WM_NAME. Only one of
    // them is set, so a title that is found must have come from that one.
    enum class Name { NetWmName, WmNameOnly };

    TestWindow(Display* display, const std::string& title, bool mapped = true,
               Name name = Name::NetWmName)
        : display_(display) {
        Window root = DefaultRootWindow(display);
        unsigned depth = static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display)));
        // The depth is that of the default screen, because the window below copies its depth from
        // the root and a background pixmap must match its window's depth.
        pixmap_ = XCreatePixmap(display, root, kPlace.width, kPlace.height, depth);
        GC gc = XCreateGC(display, pixmap_, 0, nullptr);
        XSetForeground(display, gc, kBackground);
        // A new pixmap has undefined contents, so the whole area is filled before the square is
        // drawn over it.
        XFillRectangle(display, pixmap_, gc, 0, 0, kPlace.width, kPlace.height);
        XSetForeground(display, gc, kSquare);
        XFillRectangle(display, pixmap_, gc, kSquareX, kSquareY, 5, 5);
        XFreeGC(display, gc);

        XSetWindowAttributes attributes{};
        attributes.background_pixmap = pixmap_;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask;
        // The border width is 0, so the window's outer corner and its pixel (0, 0) coincide at
        // kPlace.
        id = XCreateWindow(display, root, kPlace.x, kPlace.y, kPlace.width, kPlace.height, 0,
                           CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask,
                           &attributes);
        if (name == Name::NetWmName) {
            XChangeProperty(display, id, XInternAtom(display, "_NET_WM_NAME", False),
                            XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.data()),
                            static_cast<int>(title.size()));
        } else {
            XChangeProperty(display, id, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.data()),
                            static_cast<int>(title.size()));
        }
        // XClassHint has non-const members although XSetClassHint only reads them, hence the
        // casts.
        XClassHint hint{const_cast<char*>("xsession-test"), const_cast<char*>("XSessionTest")};
        XSetClassHint(display, id, &hint);
        Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, id, &deleteWindow, 1);
        if (mapped) {
            XMapWindow(display, id);
        }
        // Waits until the server has handled all the requests above. Without it they could still
        // sit in this connection's buffer while another connection searches for the window.
        XSync(display, False);
    }
    // The connection must still be open here. In the tests it belongs to an XClient made before
    // the window, which is thus destroyed after it.
    ~TestWindow() {
        XDestroyWindow(display_, id);
        XFreePixmap(display_, pixmap_);
        XSync(display_, False);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // The next event of the window matching mask, in the order they came.
    std::optional<XEvent> NextEvent(long mask) {
        XEvent event;
        // The check does not block; it removes the first matching event from the queue and leaves
        // the others there for later calls. Running out of time gives nullopt.
        if (WaitUntil([&] { return XCheckWindowEvent(display_, id, mask, &event); }, kLong)) {
            return event;
        }
        return std::nullopt;
    }
    // Client messages have no event mask to select them by, so they are looked up by type instead.
    std::optional<XEvent> NextClientMessage() {
        XEvent event;
        if (WaitUntil([&] { return XCheckTypedWindowEvent(display_, id, ClientMessage, &event); },
                      kLong)) {
            return event;
        }
        return std::nullopt;
    }

    Window id = 0;

private:
    // Borrowed from the XClient that opened it; never closed here.
    Display* display_;
    Pixmap pixmap_ = 0;
};

// Gives each test a server of its own. The order of the members matters: the server is built first
// and destroyed last, so both connections are closed before it ends.
class XSessionTest : public ::testing::Test {
protected:
    Xvfb server;
    XClient client{server}; // the library under test
    XClient own{server};    // the test's own windows live on this connection
};

// ------------------------------------------------------------ finding windows

TEST_F(XSessionTest, FindsTheViewableWindowWithExactlyThatTitle) {
    // Unmapped first, so a search that ignored mapping would return it.
    TestWindow hidden(own.Native(), kTitle, /*mapped=*/false);
    TestWindow shown(own.Native(), kTitle);
    // Titled through WM_NAME alone, so finding it shows that the search falls back on the older
    // property.
    TestWindow legacy(own.Native(), " Old-style name", true, TestWindow::Name::WmNameOnly);

    EXPECT_EQ(client.WaitForWindow(kTitle, kLong), shown.id);
    EXPECT_EQ(client.WaitForWindow(" Old-style name", kLong), legacy.id);
    // The near misses lack the leading space, add a trailing one, stop short of the dash, or are
    // empty; 0 is the answer for no such window.
    for (const std::string& nearMiss :
         {kTitle.substr(1), kTitle + " ", std::string(" Test window"), std::string()}) {
        EXPECT_EQ(client.WaitForWindow(nearMiss, kShort), 0u) << '"' << nearMiss << '"';
    }

    EXPECT_EQ(client.Title(shown.id), kTitle);
    EXPECT_EQ(client.Title(legacy.id), " Old-style name");
    EXPECT_EQ(client.WindowClass(shown.id), (WmClass{"xsession-test", "XSessionTest"}));
    EXPECT_EQ(client.Geometry(shown.id), kPlace);
    EXPECT_TRUE(client.Viewable(shown.id));
    EXPECT_FALSE(client.Viewable(hidden.id));
    EXPECT_THAT(client.TopLevelWindows(), ::testing::Contains(shown.id));
    EXPECT_THAT(client.TopLevelWindows(), ::testing::Not(::testing::Contains(hidden.id)));
}

// ------------------------------------------------------------------- pixels

TEST_F(XSessionTest, PixelAndGrabReadTheColoursExactlyAtTheSquaresEdges) {
    TestWindow window(own.Native(), kTitle);
    ASSERT_EQ(client.WaitForWindow(kTitle, kLong), window.id);

    struct Case {
        int x, y;
        uint32_t rgb;
    };
    // The square's four corners come first, then points one pixel outside it, then the window's
    // first and last pixels. An offset of one in either direction makes at least one of them fail.
    const Case cases[] = {
        {40, 30, kSquare},       {44, 30, kSquare},     {40, 34, kSquare},
        {44, 34, kSquare},       {39, 30, kBackground}, {45, 34, kBackground},
        {40, 29, kBackground},   {44, 35, kBackground}, {0, 0, kBackground},
        {199, 149, kBackground},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.Pixel(window.id, c.x, c.y), c.rgb) << c.x << ", " << c.y;
    }

    // A block one pixel larger than the square on every side.
    Image block = client.Grab(window.id, kSquareX - 1, kSquareY - 1, 7, 7);
    ASSERT_EQ(block.Width(), 7);
    ASSERT_EQ(block.Height(), 7);
    // The block starts at window pixel (39, 29), so the square fills its cells 1..5 in both
    // directions: 25 of the 49 pixels, the rest background.
    EXPECT_EQ(block.Count(kSquare), 25u);
    EXPECT_EQ(block.Count(kBackground), 49u - 25u);
    for (int i = 0; i < 7; ++i) {
        bool inside = i >= 1 && i <= 5;
        // The diagonal crosses the square, while row 0 and column 6 stay on the rim.
        EXPECT_EQ(block.at(i, i), inside ? kSquare : kBackground) << i;
        EXPECT_EQ(block.at(i, 0), kBackground) << i;
        EXPECT_EQ(block.at(6, i), kBackground) << i;
    }
    EXPECT_THROW(block.at(7, 0), std::out_of_range);

    // The window lies at x = 100 on a 1280 wide screen.
    EXPECT_THROW(client.Grab(window.id, 1150, 0, 100, 10), std::runtime_error);
    // Window x = -101 is screen x = 100 - 101 = -1, just off the left edge. The grab above starts
    // at 100 + 1150 = 1250 and would run to 1349, past the last column, 1279.
    EXPECT_THROW(client.Pixel(window.id, -101, 0), std::runtime_error);
}

// -------------------------------------------------------------------- input

TEST_F(XSessionTest, ClicksArriveAtWindowCoordinatesWithTheirButton) {
    TestWindow window(own.Native(), kTitle);
    ASSERT_EQ(client.WaitForWindow(kTitle, kLong), window.id);

    client.Click(window.id, kSquareX, kSquareY);
    // Row 149 is the window's last. The first click names no button and is expected to arrive as
    // button 1.
    client.Click(window.id, 7, 149, 3);

    struct Expected {
        int type, x, y;
        unsigned button;
    };
    const Expected expected[] = {{ButtonPress, 40, 30, 1},
                                 {ButtonRelease, 40, 30, 1},
                                 {ButtonPress, 7, 149, 3},
                                 {ButtonRelease, 7, 149, 3}};
    for (const Expected& e : expected) {
        // Presses and releases are taken through one mask, so the loop also checks that each click
        // is complete before the next begins.
        std::optional<XEvent> event = window.NextEvent(ButtonPressMask | ButtonReleaseMask);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->type, e.type);
        EXPECT_EQ(event->xbutton.x, e.x);
        EXPECT_EQ(event->xbutton.y, e.y);
        EXPECT_EQ(event->xbutton.button, e.button);
    }
}

TEST_F(XSessionTest, KeysArriveWithTheirModifiers) {
    TestWindow window(own.Native(), kTitle);
    ASSERT_EQ(client.WaitForWindow(kTitle, kLong), window.id);
    // The server delivers key events according to the input focus, so it has to be set before any
    // key is sent.
    client.Focus(window.id);
    EXPECT_EQ(client.FocusedWindow(), window.id);

    client.Key("c", ModControl);
    client.Keys({{"Page_Down"}, {"F4", ModAlt}});
    client.TypeText("A!\t");
    EXPECT_THROW(client.Key("NoSuchKey"), std::invalid_argument);
    // The first entry is valid and the second is not; one unknown name is enough for the whole
    // call to throw.
    EXPECT_THROW(client.Keys({{"a"}, {"NoSuchKey"}}), std::invalid_argument);
    EXPECT_THROW(client.TypeText("\x01"), std::invalid_argument);

    struct Expected {
        KeySym keysym;
        unsigned modifiers;
    };
    // The last three come from the typed text: A and the exclamation mark need Shift, the tab does
    // not.
    const Expected expected[] = {{XK_c, ControlMask}, {XK_Page_Down, 0},      {XK_F4, Mod1Mask},
                                 {XK_A, ShiftMask},   {XK_exclam, ShiftMask}, {XK_Tab, 0}};
    for (const Expected& e : expected) {
        std::optional<XEvent> event;
        KeySym keysym = NoSymbol;
        // The modifier keys themselves come as key presses too.
        do {
            // For Ctrl+C the press of the Control key arrives first; it is skipped here, and the
            // following press of c is compared.
            event = window.NextEvent(KeyPressMask);
            ASSERT_TRUE(event);
            char text[8];
            // The lookup applies the Shift state, so a shifted a comes back as XK_A and not as
            // XK_a.
            XLookupString(&event->xkey, text, sizeof text, &keysym, nullptr);
        } while (IsModifierKey(keysym));
        EXPECT_EQ(keysym, e.keysym) << XKeysymToString(e.keysym);
        // The state is masked to the three modifiers under test, so lock keys or pressed buttons
        // would not disturb the comparison.
        EXPECT_EQ(event->xkey.state & (ShiftMask | ControlMask | Mod1Mask), e.modifiers)
            << XKeysymToString(e.keysym);
    }
}

// ------------------------------------------------- window manager messages

TEST_F(XSessionTest, DeleteWindowArrivesAsAWmProtocolsClientMessage) {
    TestWindow window(own.Native(), kTitle);
    ASSERT_EQ(client.WaitForWindow(kTitle, kLong), window.id);

    client.SendDeleteWindow(window.id);

    std::optional<XEvent> event = window.NextClientMessage();
    ASSERT_TRUE(event);
    Display* display = own.Native();
    // Atoms belong to the server, not to a connection, so those interned here can be compared with
    // those the library put into the message.
    EXPECT_EQ(event->xclient.message_type, XInternAtom(display, "WM_PROTOCOLS", False));
    EXPECT_EQ(event->xclient.format, 32);
    EXPECT_EQ(static_cast<Atom>(event->xclient.data.l[0]),
              XInternAtom(display, "WM_DELETE_WINDOW", False));
}

TEST_F(XSessionTest, ReadsTheClipboardOwnersTextAndNothingWhenUnowned) {
    const std::string text = "Kelp \xe2\x80\x93 caf\xc3\xa9\nsecond line";
    // A third connection, used only by the owner's thread while the main thread waits on the
    // library's.
    XClient ownerClient(server);
    std::promise<void> owning;
    std::future<void> ownerReady = owning.get_future();
    // Written by the owner's thread and read only after join, so it needs no lock.
    bool served = false;

    // The owner answers one request on a thread of its own, as another
    // program would while we wait for the answer.
    std::thread owner([&] {
        Display* display = ownerClient.Native();
        Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        XSync(display, False);
        // Signalled only after XSync, when the server knows the owner. A read started earlier
        // could find the clipboard unowned and return nothing.
        owning.set_value();
        XEvent event;
        if (WaitUntil(
                [&] { return XCheckTypedWindowEvent(display, window, SelectionRequest, &event); },
                kLong)) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion was refused, which is the answer for a
            // target other than UTF8_STRING. As only one request is served, the library has to ask
            // for UTF8_STRING first to get the text.
            reply.xselection.property = None;
            if (request.target == utf8) {
                // The text must be in the requestor's property before the notification is sent,
                // since the notification is the sign to read it.
                XChangeProperty(display, request.requestor, request.property, utf8, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XSync(display, False);
            served = true;
        }
        XDestroyWindow(display, window);
        XSync(display, False);
    });
    ownerReady.wait();
    std::optional<std::string> clipboard = client.ReadClipboard(kLong);
    // Joined before the checks, so that served is final and the thread has finished with its
    // connection.
    owner.join();

    EXPECT_TRUE(served);
    EXPECT_EQ(clipboard, text);
    // Nobody has taken the primary selection on this server, so the read must give nothing, not
    // the clipboard's text.
    EXPECT_EQ(client.ReadPrimary(kShort), std::nullopt);
}

// ------------------------------------------------------- programs on it

TEST_F(XSessionTest, ChildProgramShowsItsWindowAndEndsWhenClosed) {
    Process child(SelfPath(), {},
                  {.environment = With(server.Environment(), "XSESSION_TEST_ROLE=window")});

    WindowId window = client.WaitForWindow("Child window", kLong);
    // Fatal on failure, because the close request below needs a real window to go to.
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(child.Running());

    client.SendDeleteWindow(window);
    // The child reaches exit code 0 only through its event loop, so this shows that the close
    // request arrived there.
    EXPECT_EQ(child.WaitExit(kLong), 0);
    EXPECT_FALSE(child.Running());
}

TEST_F(XSessionTest, OnlyClientsWithTheCookieMayConnect) {
    Process allowed(SelfPath(), {},
                    {.environment = With(server.Environment(), "XSESSION_TEST_ROLE=connect")});
    // It is given the right display but an authority file that does not exist, so it has no cookie
    // to show; exit code 2 is the child's failed XOpenDisplay.
    Process refused(
        SelfPath(), {},
        {.environment = {"DISPLAY=" + server.Name(), "XAUTHORITY=/nonexistent/Xauthority",
                         "XSESSION_TEST_ROLE=connect"}});
    EXPECT_EQ(allowed.WaitExit(kLong), 0);
    EXPECT_EQ(refused.WaitExit(kLong), 2);
}

// Uses no fixture, since the servers' lifetimes are what is tested. The process ids are copied out
// of the block so that they can be checked after both servers are destroyed.
TEST(XSessionXvfbTest, TwoServersRunSideBySideAndEndWithTheirObjects) {
    pid_t firstPid = 0;
    pid_t secondPid = 0;
    {
        Xvfb first;
        Xvfb second;
        firstPid = first.Pid();
        secondPid = second.Pid();
        EXPECT_NE(first.Name(), second.Name());
        EXPECT_NE(first.Cookie(), second.Cookie());

        XClient onFirst(first);
        XClient onSecond(second);
        TestWindow window(onFirst.Native(), kTitle);
        EXPECT_EQ(onFirst.WaitForWindow(kTitle, kLong), window.id);
        // The window exists on the first server only; finding it here would mean that both
        // connections had reached the same server.
        EXPECT_EQ(onSecond.WaitForWindow(kTitle, kShort), 0u);
    }
    for (pid_t pid : {firstPid, secondPid}) {
        errno = 0;
        // Signal 0 delivers nothing and only tests whether the process exists. ESRCH also shows
        // that it was reaped, because an unreaped zombie still counts as existing.
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

} // namespace
