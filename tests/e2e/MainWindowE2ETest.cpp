// The main window as a user meets it: the real program on a private X
// display, driven by real mouse and key events, checked by the pixels and
// texts read back from the X server.
#include "PlainEllipse.h"
#include "PlainRule.h"
#include "ProgramDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace e2e;
using xsession::Image;

namespace {

class MainWindowE2ETest : public ::testing::Test {
protected:
    xsession::Xvfb server;
    xsession::XClient client{server};
    Program program{server, client, QUORRIN_EXE};
};

// The sea's share of each cell colour, in [0, 1].
double Share(const Image& sea, uint32_t rgb) {
    return static_cast<double>(sea.Count(rgb)) / static_cast<double>(sea.Pixels().size());
}

TEST_F(MainWindowE2ETest, StartsWithItsCaptionAndClassAnUnpaintedSeaAndNoEllipse) {
    EXPECT_EQ(client.Title(program.Window()), kCaption);
    EXPECT_EQ(client.WindowClass(program.Window()).className, kWindowClass);
    EXPECT_EQ(client.IconName(program.Window()), "Quorrin");
    EXPECT_EQ(client.Geometry(program.Window()), kClientArea);

    // The window may show before its first paint: wait for the gray sea,
    // then look at the ellipse's place, painted in the same pass.
    EXPECT_EQ(program.WaitForSea(UniformSea(Gray)), "");
    EXPECT_EQ(program.Grab(kEllipseArea).Count(Gray),
              static_cast<std::size_t>(kEllipseArea.width * kEllipseArea.height));

    EXPECT_EQ(program.CopyText(kEditIterations), "   Iterations");
    // An empty box has nothing to copy: type a letter at its end and copy
    // everything; only the letter comes back when the box was empty.
    program.Click(kEditRandomness);
    client.Keys({{"End"}, {"x"}});
    EXPECT_EQ(program.WaitForText(kEditRandomness, "x"), "x");
}

TEST_F(MainWindowE2ETest, EachFillPaintsTheWholeSeaAndClearBlanksIt) {
    // The ring of pixels around the sea shows whether a fill paints over
    // its edge.
    const xsession::Rect ring{kSeaArea.x - 1, kSeaArea.y - 1, kSeaArea.width + 2,
                              kSeaArea.height + 2};
    auto ringIsGray = [&] {
        Image around = program.Grab(ring);
        for (int i = 0; i < around.Width(); ++i) {
            if (around.at(i, 0) != Gray || around.at(i, around.Height() - 1) != Gray ||
                around.at(0, i) != Gray || around.at(around.Width() - 1, i) != Gray) {
                return false;
            }
        }
        return true;
    };

    struct Fill {
        const char* name;
        Point button;
        uint32_t colour;
    };
    const Fill fills[] = {{"Empty the Sea", kButtonEmptyTheSea, Navy},
                          {"All Sharks", kButtonAllSharks, Red},
                          {"All Minnows", kButtonAllMinnows, Aqua},
                          {"Empty the Sea again", kButtonEmptyTheSea, Navy}};
    for (const Fill& fill : fills) {
        program.Click(fill.button);
        EXPECT_EQ(program.WaitForSea(UniformSea(fill.colour)), "") << fill.name;
        EXPECT_TRUE(ringIsGray()) << fill.name;
    }
    EXPECT_EQ(program.WaitForText(kEditIterations, "0"), "0");

    program.Click(kButtonRandomFish);
    Image sea;
    // Done when no cell shows the navy of the sea before it.
    ASSERT_TRUE(xsession::WaitUntil(
        [&] {
            sea = program.GrabSea();
            return Share(sea, Navy) < 0.37 &&
                   sea.Count(Navy) + sea.Count(Red) + sea.Count(Aqua) == sea.Pixels().size();
        },
        kLong))
        << "navy " << Share(sea, Navy) << ", red " << Share(sea, Red) << ", aqua "
        << Share(sea, Aqua);
    for (uint32_t colour : {Navy, Red, Aqua}) {
        EXPECT_GT(Share(sea, colour), 0.30) << std::hex << colour;
        EXPECT_LT(Share(sea, colour), 0.37) << std::hex << colour;
    }
    EXPECT_TRUE(ringIsGray());
    // About 3300 of each kind: an ellipse of about 83 x 83 pixels, red or aqua.
    EXPECT_TRUE(xsession::WaitUntil(
        [&] {
            Image ellipse = program.Grab(kEllipseArea);
            return ellipse.Count(Red) + ellipse.Count(Aqua) > 1000;
        },
        kLong));
    EXPECT_EQ(program.WaitForText(kEditIterations, "0"), "0");

    program.Click(kButtonClear);
    EXPECT_EQ(program.WaitForSea(UniformSea(Gray)), "");
    program.Click(kButtonAllSharks);
    EXPECT_EQ(program.WaitForSea(UniformSea(Red)), "");
}

TEST_F(MainWindowE2ETest, PressesCycleTheCellUnderThePointerWithAnyButton) {
    program.Click(kButtonEmptyTheSea);
    ASSERT_EQ(program.WaitForSea(UniformSea(Navy)), "");
    SeaGrid sea = EmptySea();

    // Just outside the sea on each side: nothing changes. These go first, so
    // once a later press shows, they have been handled.
    for (Point outside :
         {Point{31, 100}, Point{532, 100}, Point{100, 31}, Point{100, 532}, Point{532, 532}}) {
        program.Click(outside);
    }

    // Each press advances the cell: Empty, Shark, Minnow, Empty.
    struct Press {
        int x, y, button;
        Kind after;
    };
    const Press presses[] = {
        {10, 20, 1, Kind::Shark}, {10, 20, 1, Kind::Minnow}, {10, 20, 1, Kind::Empty},
        {11, 20, 3, Kind::Shark}, {11, 20, 2, Kind::Minnow}, {11, 20, 3, Kind::Empty},
        {12, 20, 2, Kind::Shark}, {40, 70, 3, Kind::Shark},  {40, 70, 3, Kind::Minnow},
        {99, 99, 1, Kind::Shark}, {0, 0, 3, Kind::Shark},    {0, 0, 1, Kind::Minnow},
        {99, 0, 2, Kind::Shark},
    };
    for (const Press& press : presses) {
        program.ClickCell(press.x, press.y, press.button);
        sea[static_cast<std::size_t>(press.x)][static_cast<std::size_t>(press.y)] = press.after;
        EXPECT_EQ(program.WaitForSea(PictureOf(sea)), "")
            << "after button " << press.button << " on (" << press.x << ", " << press.y << ")";
    }

    // The corner pixels of the sea belong to their corner cells.
    program.Click({kSeaArea.x, kSeaArea.y + kSeaArea.height - 1}); // (0, 99)
    program.Click({kSeaArea.x + kSeaArea.width - 1, kSeaArea.y});  // (99, 0): Minnow
    sea[0][99] = Kind::Shark;
    sea[99][0] = Kind::Minnow;
    EXPECT_EQ(program.WaitForSea(PictureOf(sea)), "");

    // A double-click is two presses: an empty cell becomes a minnow.
    program.ClickCell(70, 30);
    program.ClickCell(70, 30);
    sea[70][30] = Kind::Minnow;
    EXPECT_EQ(program.WaitForSea(PictureOf(sea)), "");
}

// The ellipse as the window shows it once the counts make it flat and wide:
// four minnows and two sharks drawn into an empty sea, whose counts start at
// 0 and then follow each generation's births and deaths, give after 25 steps
// an aqua ellipse 189 pixels wide and 30 high. Its outline is closed at the
// ends, and nothing is drawn beside the shape's area.
TEST_F(MainWindowE2ETest, AFlatEllipseKeepsItsWholeOutlineAndStaysInItsArea) {
    program.Click(kButtonEmptyTheSea);
    ASSERT_EQ(program.WaitForSea(UniformSea(Navy)), "");
    SeaGrid sea = EmptySea();
    for (Point minnow : {Point{25, 25}, Point{75, 75}, Point{25, 75}, Point{75, 25}}) {
        program.ClickCell(minnow.x, minnow.y);
        program.ClickCell(minnow.x, minnow.y);
        sea[static_cast<std::size_t>(minnow.x)][static_cast<std::size_t>(minnow.y)] = Kind::Minnow;
    }
    for (Point shark : {Point{50, 50}, Point{0, 0}}) {
        program.ClickCell(shark.x, shark.y);
        sea[static_cast<std::size_t>(shark.x)][static_cast<std::size_t>(shark.y)] = Kind::Shark;
    }
    ASSERT_EQ(program.WaitForSea(PictureOf(sea)), "");

    int sharks = 0;
    int minnows = 0;
    auto count = [&](Kind kind, int change) {
        sharks += kind == Kind::Shark ? change : 0;
        minnows += kind == Kind::Minnow ? change : 0;
    };
    for (int generation = 1; generation <= 25; ++generation) {
        SeaGrid next = sea;
        PlainGeneration(
            kSeaCells, kSeaCells, 3, 3, Kind::Empty, Kind::Shark, Kind::Minnow,
            [&sea](int x, int y) {
                return sea[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
            },
            [&](int x, int y, Kind kind) {
                Kind& cell = next[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
                count(cell, -1);
                count(kind, 1);
                cell = kind;
            },
            [] { return true; });
        sea = next;
        program.Click(kButtonStep);
        ASSERT_EQ(program.WaitForText(kEditIterations, std::to_string(generation)),
                  std::to_string(generation));
    }
    ASSERT_EQ(program.WaitForSea(PictureOf(sea)), "");
    const int width = minnows / 40;
    const int height = sharks / 40;
    ASSERT_GT(height, 0);
    ASSERT_GT(width, 4 * height) << "the ellipse should be flat";
    const uint32_t fill = sharks > minnows ? Red : Aqua;

    // The shape's area and two pixels around it.
    constexpr int kMargin = 2;
    const xsession::Rect area{kEllipseArea.x - kMargin, kEllipseArea.y - kMargin,
                              width + 2 * kMargin, height + 2 * kMargin};
    std::string differences;
    auto shown = [&] {
        const Image picture = program.Grab(area);
        differences.clear();
        int differing = 0;
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                const uint32_t expected = PlainEllipseColour<uint32_t>(
                    width, height, x - kMargin, y - kMargin, 0x000000, fill, Gray);
                if (picture.at(x, y) != expected && differing++ == 0) {
                    char text[80];
                    std::snprintf(text, sizeof text, "(%d, %d) of the shape shows %06x for %06x",
                                  x - kMargin, y - kMargin, picture.at(x, y), expected);
                    differences = text;
                }
            }
        }
        differences += ", " + std::to_string(differing) + " differ";
        return differing == 0;
    };
    EXPECT_TRUE(xsession::WaitUntil(shown, kLong))
        << width << " x " << height << ": " << differences;
}

// The program takes nothing from outside: Qt's own options on its command
// line and the toolkit's scaling settings in its environment change neither
// its caption, nor its place and size, nor its 5-pixel cells and the cell a
// press lands in.
TEST(MainWindowFromOutsideE2ETest, IgnoresQtOptionsAndScalingSettings) {
    char styleSheet[] = "/tmp/quorrin-style-XXXXXX";
    const int fd = mkstemp(styleSheet);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(styleSheet) << "* { background: yellow; color: yellow; }\n";
    constexpr std::uint32_t Yellow = 0xFFFF00;

    struct Case {
        const char* what;
        std::vector<std::string> environment;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"Qt's options",
         {},
         {"-qwindowtitle", "Other", "-qwindowgeometry", "300x200+5+5", "-reverse", "-stylesheet",
          styleSheet, "-style", "fusion"}},
        {"a scale factor", {"QT_SCALE_FACTOR=2"}, {}},
        {"screen scale factors",
         {"QT_ENABLE_HIGHDPI_SCALING=1", "QT_SCREEN_SCALE_FACTORS=1.5", "QT_FONT_DPI=144"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xsession::Xvfb server;
        xsession::XClient client{server};
        // Finds the window by its caption: another one would not be found.
        Program program(server, client, QUORRIN_EXE, kLong, c.environment, c.arguments);
        EXPECT_EQ(client.Title(program.Window()), kCaption);
        EXPECT_EQ(client.IconName(program.Window()), "Quorrin");
        EXPECT_EQ(client.Geometry(program.Window()), kClientArea);

        program.Click(kButtonEmptyTheSea);
        ASSERT_EQ(program.WaitForSea(UniformSea(Navy)), "");
        SeaGrid sea = EmptySea();
        program.ClickCell(10, 20);
        program.ClickCell(99, 0);
        program.ClickCell(99, 0);
        sea[10][20] = Kind::Shark;
        sea[99][0] = Kind::Minnow;
        EXPECT_EQ(program.WaitForSea(PictureOf(sea)), "");
        // The style sheet would paint the edit box and the buttons yellow.
        EXPECT_EQ(
            program.Grab({kEditIterations.x - 20, kEditIterations.y - 5, 40, 10}).Count(Yellow),
            0u);
        EXPECT_EQ(program.Grab({kButtonRun.x - 20, kButtonRun.y - 5, 40, 10}).Count(Yellow), 0u);
    }
    std::remove(styleSheet);
}

} // namespace
