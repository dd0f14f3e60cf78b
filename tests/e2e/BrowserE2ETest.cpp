// run.sh's web page in a real browser: Debian's Chromium, headless, in a
// window of a laptop's 1366 x 768 pixels, opens the address that run.sh prints with no
// display, is asked for the password, and shows and drives the program's
// window through noVNC, as a user would. What the page shows is held against
// what the X server holds.
//
// The measuring test (disabled, so never an assertion) prints the delay from
// a click in the page to the changed sea in the page, and the frame rate the
// page shows during Run:
//   browser_e2e_test --gtest_also_run_disabled_tests --gtest_filter='*Measure*'
#include "Browser.h"
#include "ProgramDriver.h"
#include "RunScript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace e2e;
using ::testing::HasSubstr;
using xsession::WaitUntil;

namespace {

// A laptop's screen, filled by the browser's window: the page has less, what
// the browser's own bars leave of it.
constexpr int kBrowserWidth = 1366;
constexpr int kBrowserHeight = 768;

// noVNC always offers the server Tight encoding with a JPEG quality, which
// changes pixels. Run before the page's scripts, this rewrites the page's
// SetEncodings message (type 2) as it is sent, leaving out Tight (7),
// TightPNG (-260) and the JPEG quality levels (-32 to -23): the server then
// answers with CopyRect, Hextile, RRE or Raw, all lossless.
const char* const kLosslessOnly = R"js(
(() => {
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
        const bytes = ArrayBuffer.isView(data)
            ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
            : data instanceof ArrayBuffer ? new Uint8Array(data) : null;
        if (bytes && bytes.length >= 4 && bytes[0] === 2) {
            const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
            const count = view.getUint16(2);
            if (bytes.length === 4 + 4 * count) {
                const kept = [];
                for (let i = 0; i < count; ++i) {
                    const encoding = view.getInt32(4 + 4 * i);
                    if (encoding !== 7 && encoding !== -260 && !(encoding >= -32 && encoding <= -23)) {
                        kept.push(encoding);
                    }
                }
                const out = new DataView(new ArrayBuffer(4 + 4 * kept.length));
                out.setUint8(0, 2);
                out.setUint16(2, kept.length);
                kept.forEach((encoding, i) => out.setInt32(4 + 4 * i, encoding));
                return send.call(this, out.buffer);
            }
        }
        return send.call(this, data);
    };
})();
)js";

// For the measuring test: notes the time of every picture the page shows
// (noVNC draws each finished update onto the canvas in the page with one
// drawImage) and of every release of a mouse button. While a block is
// watched (quorrinWatch: x, y, width, height and a checksum `before`), the
// time of the first picture in which the block differs is noted too.
const char* const kFrameClock = R"js(
(() => {
    window.quorrinFrames = [];
    window.quorrinReleases = [];
    window.quorrinWatch = null;
    window.quorrinSum = (canvas, block) => {
        const data = canvas.getContext('2d').getImageData(block.x, block.y, block.width, block.height).data;
        let sum = 0;
        for (let i = 0; i < data.length; ++i) {
            sum = (sum * 31 + data[i]) | 0;
        }
        return sum;
    };
    const draw = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (...args) {
        const result = draw.apply(this, args);
        if (this.canvas.isConnected && this.canvas.closest('#noVNC_container')) {
            const now = performance.now();
            window.quorrinFrames.push(now);
            const block = window.quorrinWatch;
            if (block && block.changedAt === null && window.quorrinSum(this.canvas, block) !== block.before) {
                block.changedAt = now;
            }
        }
        return result;
    };
    document.addEventListener('mouseup', () => window.quorrinReleases.push(performance.now()), true);
})();
)js";

// The screen's canvas in the page, if there is one.
const char* const kCanvas = "const canvas = document.querySelector('#noVNC_container canvas');";

std::vector<unsigned char> FromBase64(const std::string& text) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const std::string::size_type digit = digits.find(c);
        if (digit == std::string::npos) {
            continue; // padding
        }
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>((value >> bits) & 0xff));
        }
    }
    return bytes;
}

// A block of the screen as the page's canvas shows it; an empty image if the
// page has no canvas.
xsession::Image CanvasImage(Browser& browser, const xsession::Rect& area) {
    nlohmann::json data = browser.Run(std::string(kCanvas) + R"js(
        if (!canvas) { return null; }
        const [x, y, width, height] = arguments;
        const rgba = canvas.getContext('2d').getImageData(x, y, width, height).data;
        const parts = [];
        for (let at = 0; at < rgba.length; at += 4 * 8192) {
            const rgb = [];
            for (let i = at; i < Math.min(rgba.length, at + 4 * 8192); i += 4) {
                rgb.push(rgba[i], rgba[i + 1], rgba[i + 2]);
            }
            parts.push(String.fromCharCode.apply(null, rgb));
        }
        return btoa(parts.join(''));
    )js",
                                      {area.x, area.y, area.width, area.height});
    if (data.is_null()) {
        return {};
    }
    const std::vector<unsigned char> rgb = FromBase64(data.get<std::string>());
    std::vector<uint32_t> pixels(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
    }
    if (pixels.size() != static_cast<std::size_t>(area.width) * area.height) {
        return {};
    }
    return xsession::Image(area.width, area.height, std::move(pixels));
}

// How many pixels of the two blocks differ ("no picture" if one is empty).
std::string Mismatch(const xsession::Image& page, const xsession::Image& server) {
    if (page.Width() == 0 || page.Width() != server.Width() || page.Height() != server.Height()) {
        return "no picture of that size in the page";
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < page.Pixels().size(); ++i) {
        differing += page.Pixels()[i] != server.Pixels()[i];
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ";
}

// The page with the script's private display behind it, and an X client of
// that display to hold the page against.
class WebSession {
public:
    WebSession(const RunScript& script, const Banner& banner)
        : banner_(banner), client_(Connect(script, banner)),
          browser_(kBrowserWidth, kBrowserHeight) {}

    Browser& Page() { return browser_; }
    xsession::XClient& Client() { return *client_; }

    // Opens the printed address; true once the page asks for the password.
    bool OpenAndWaitForPasswordDialog() {
        browser_.Open(banner_.page);
        return WaitUntil(
            [&] {
                return browser_
                    .Run("return document.getElementById('noVNC_credentials_dlg')"
                         ".classList.contains('noVNC_open');")
                    .get<bool>();
            },
            kLong, std::chrono::milliseconds(100));
    }
    // Types the password into the dialog, once its field and button can be
    // used (the dialog slides in), and sends it; false if they cannot.
    bool SendPassword(const std::string& password) {
        if (!browser_.WaitUntilInteractable("#noVNC_password_input", kLong) ||
            !browser_.WaitUntilInteractable("#noVNC_credentials_button", kLong)) {
            return false;
        }
        browser_.Type("#noVNC_password_input", password);
        browser_.Click("#noVNC_credentials_button");
        return true;
    }
    bool Connected() {
        return browser_
            .Run("return document.documentElement.classList.contains('noVNC_connected');")
            .get<bool>();
    }

    // The program's window on the screen, once it is there.
    xsession::Rect Window() {
        if (window_ == 0) {
            window_ = client_->WaitForWindow(kCaption, kLong);
        }
        return window_ == 0 ? xsession::Rect{} : client_->Geometry(window_);
    }
    // A block of the window, as the X server holds it and as the page shows
    // it: the page's picture is the window alone, from its top left corner.
    xsession::Image ServerImage(const xsession::Rect& area) {
        const xsession::Rect window = Window();
        return client_->Grab(client_->Root(), window.x + area.x, window.y + area.y, area.width,
                             area.height);
    }
    xsession::Image PageImage(const xsession::Rect& area) { return CanvasImage(browser_, area); }
    // Waits until the page shows that block as the X server holds it; returns
    // the mismatch left when the time ran out, or an empty string.
    std::string WaitForPageToMatch(const xsession::Rect& area) {
        std::string mismatch;
        WaitUntil(
            [&] {
                mismatch = Mismatch(PageImage(area), ServerImage(area));
                return mismatch.empty();
            },
            kLong, std::chrono::milliseconds(200));
        return mismatch;
    }

    // Clicks through the page at a point of the window.
    void Click(Point at) {
        const nlohmann::json box =
            browser_.Run(std::string(kCanvas) + "const r = canvas.getBoundingClientRect();"
                                                "return [r.left, r.top];");
        browser_.ClickAt(static_cast<int>(box[0].get<double>()) + at.x,
                         static_cast<int>(box[1].get<double>()) + at.y);
    }

    // The generation count, copied out of its box through the page as a user
    // would (a click into it, Ctrl+A, Ctrl+C) and read from the clipboard of
    // the display.
    std::optional<long> Generation() {
        std::optional<std::string> text;
        WaitUntil(
            [&] {
                Click(kEditIterations);
                browser_.Chord("\uE009", "a");
                browser_.Chord("\uE009", "c");
                // The first answer can be a copy from before (see
                // Program::CopyText); the second is this one.
                if (!client_->ReadClipboard(kLong)) {
                    return false;
                }
                text = client_->ReadClipboard(kLong);
                return text.has_value();
            },
            kLong, std::chrono::milliseconds(200));
        return Number(text);
    }

private:
    static std::unique_ptr<xsession::XClient> Connect(const RunScript& script,
                                                      const Banner& banner) {
        const std::string authority = script.OptionOf("Xvfb", "-auth");
        ::setenv("XAUTHORITY", authority.c_str(), 1);
        auto client = std::make_unique<xsession::XClient>(banner.display);
        ::unsetenv("XAUTHORITY");
        return client;
    }

    Banner banner_;
    std::unique_ptr<xsession::XClient> client_;
    xsession::WindowId window_ = 0;
    Browser browser_;
};

TEST(BrowserE2ETest, ThePageAsksForThePasswordShowsTheWindowAndDrivesIt) {
    Checkout checkout;
    RunScript script(checkout);
    std::optional<Banner> banner = script.WaitForBanner();
    ASSERT_TRUE(banner) << script.Process().Output();
    ASSERT_THAT(banner->page, HasSubstr("http://127.0.0.1:"));
    ASSERT_TRUE(WaitUntil([&] { return script.Started("quorrin").has_value(); }, kLong));
    {
        WebSession session(script, *banner);
        session.Page().RunBeforeEachPage(kLosslessOnly);

        // A wrong password is refused, and the page shows no picture.
        ASSERT_TRUE(session.OpenAndWaitForPasswordDialog());
        ASSERT_TRUE(session.SendPassword("guessed!")) << "the password field cannot be used";
        EXPECT_TRUE(WaitUntil(
            [&] {
                return session.Page()
                    .Run("return document.getElementById('noVNC_status')"
                         ".classList.contains('noVNC_status_error');")
                    .get<bool>();
            },
            kLong, std::chrono::milliseconds(100)))
            << "the page did not say the password was refused";
        EXPECT_FALSE(session.Connected());
        EXPECT_EQ(session.PageImage({0, 0, 1, 1}).Width(), 0) << "a picture is shown";

        // The printed one lets the page in, and it shows the window as the
        // X server holds it, pixel for pixel, neither scaled nor clipped, and
        // the whole of it inside the laptop's browser, uncovered once the
        // page's note of the connection has gone. The page's title names the
        // program.
        ASSERT_TRUE(session.OpenAndWaitForPasswordDialog());
        ASSERT_TRUE(session.SendPassword(banner->password)) << "the password field cannot be used";
        ASSERT_TRUE(WaitUntil([&] { return session.Connected(); }, kLong));
        const nlohmann::json page =
            session.Page().Run("return [window.innerWidth, window.innerHeight];");
        EXPECT_LE(page[0].get<int>(), kBrowserWidth);
        EXPECT_LE(page[1].get<int>(), kBrowserHeight);
        const xsession::Rect window = session.Window();
        ASSERT_GT(window.width, 0);
        const nlohmann::json shown =
            session.Page().Run(std::string(kCanvas) + "const r = canvas.getBoundingClientRect();"
                                                      "return [canvas.width, canvas.height,"
                                                      " r.width, r.height];");
        EXPECT_EQ(shown,
                  nlohmann::json({window.width, window.height, window.width, window.height}));
        nlohmann::json uncovered;
        EXPECT_TRUE(WaitUntil(
            [&] {
                uncovered = session.Page().Run(std::string(kCanvas) + R"js(
                    const r = canvas.getBoundingClientRect();
                    const inside = r.left >= 0 && r.top >= 0 &&
                        r.right <= window.innerWidth && r.bottom <= window.innerHeight;
                    const corners = [[r.left, r.top], [r.right - 1, r.top],
                                     [r.left, r.bottom - 1], [r.right - 1, r.bottom - 1]];
                    return [inside, corners.every(([x, y]) => document.elementFromPoint(x, y) === canvas),
                            r.left, r.top, r.right, r.bottom];
                )js");
                return uncovered[0].get<bool>() && uncovered[1].get<bool>();
            },
            kLong, std::chrono::milliseconds(200)))
            << "the window in the page (inside, uncovered, left, top, right, bottom): "
            << uncovered.dump();
        EXPECT_THAT(session.Page().Run("return document.title;").get<std::string>(),
                    HasSubstr("Quorrin"));
        const xsession::Rect whole{0, 0, window.width, window.height};
        EXPECT_EQ(session.WaitForPageToMatch(whole), "");

        // Random Fish, clicked in the page, fills the sea with sharks and
        // minnows there.
        session.Click(kButtonRandomFish);
        EXPECT_TRUE(WaitUntil(
            [&] {
                xsession::Image sea = session.PageImage(kSeaArea);
                return sea.Count(Red) > 0 && sea.Count(Aqua) > 0;
            },
            kLong, std::chrono::milliseconds(200)))
            << "no sharks and minnows in the page's sea";
        EXPECT_EQ(session.WaitForPageToMatch(whole), "");

        // Step, clicked in the page, makes a generation.
        std::optional<long> before = session.Generation();
        ASSERT_TRUE(before);
        session.Click(kButtonStep);
        std::optional<long> after;
        EXPECT_TRUE(WaitUntil(
            [&] {
                after = session.Generation();
                return after == *before + 1;
            },
            kLong, std::chrono::milliseconds(200)))
            << "generation " << *before << ", then " << (after ? *after : -1);
        EXPECT_EQ(session.WaitForPageToMatch(whole), "");
    }

    // Once the script is told to end, nothing of it is left: no process, no
    // folder, no port open.
    script.Process().Signal(SIGTERM);
    EXPECT_EQ(script.Process().WaitExit(kLong), 128 + SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return script.AllGone(); }, kEnded))
        << "left:" << script.WhatIsLeft();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

TEST(BrowserE2ETest, DISABLED_MeasureClickToPictureDelayAndFrameRate) {
    Checkout checkout;
    RunScript script(checkout);
    std::optional<Banner> banner = script.WaitForBanner();
    ASSERT_TRUE(banner) << script.Process().Output();
    WebSession session(script, *banner);
    session.Page().RunBeforeEachPage(kFrameClock);
    ASSERT_TRUE(session.OpenAndWaitForPasswordDialog());
    ASSERT_TRUE(session.SendPassword(banner->password));
    ASSERT_TRUE(WaitUntil([&] { return session.Connected(); }, kLong));
    session.Click(kButtonRandomFish);
    ASSERT_TRUE(WaitUntil([&] { return session.PageImage(kSeaArea).Count(Red) > 0; }, kLong,
                          std::chrono::milliseconds(100)));

    // From the release of the button to the first picture whose sea differs
    // from the one before the click.
    std::vector<double> delays;
    for (int step = 0; step < 20; ++step) {
        session.Page().Run(std::string(kCanvas) + R"js(
            const [x, y, width, height] = arguments;
            window.quorrinReleases = [];
            window.quorrinWatch = {x, y, width, height, changedAt: null};
            window.quorrinWatch.before = window.quorrinSum(canvas, window.quorrinWatch);
        )js",
                           {kSeaArea.x, kSeaArea.y, kSeaArea.width, kSeaArea.height});
        session.Click(kButtonStep);
        nlohmann::json times;
        ASSERT_TRUE(WaitUntil(
            [&] {
                times = session.Page().Run(
                    "return [window.quorrinReleases, window.quorrinWatch.changedAt];");
                return !times[1].is_null() && !times[0].empty();
            },
            kLong, std::chrono::milliseconds(20)));
        delays.push_back(times[1].get<double>() - times[0].back().get<double>());
    }
    std::printf("click to changed sea in the page: median %.1f ms (min %.1f, max %.1f) over %zu "
                "Steps\n",
                Median(delays), *std::min_element(delays.begin(), delays.end()),
                *std::max_element(delays.begin(), delays.end()), delays.size());

    // Pictures the page shows per second during Run, over ten seconds.
    session.Click(kButtonRun);
    ::usleep(1'000'000);
    session.Page().Run("window.quorrinFrames = [];");
    ::usleep(10'000'000);
    const nlohmann::json frames = session.Page().Run("return window.quorrinFrames;");
    session.Click(kButtonStop);
    ASSERT_GE(frames.size(), 2u);
    const double seconds = (frames.back().get<double>() - frames.front().get<double>()) / 1000;
    std::printf("during Run: %zu pictures in %.2f s, %.1f per second\n", frames.size(), seconds,
                (frames.size() - 1) / seconds);
}

} // namespace
