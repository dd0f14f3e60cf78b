// A sea of one's own is the sea a user draws in the window: the real
// program, freshly started on its own X display, gets a small pattern
// clicked in, the slider set and three Steps; the sea read back from the X
// server is the final sea of the tool's run from that pattern with
// --initial. Then the same over Random Fish pressed at a frozen second,
// with --seed.
#include "FrozenWindow.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

using namespace e2e;

namespace {

constexpr int Chance = 5;
constexpr int Steps = 3;

// A sea as --final-sea and --initial write it: 100 lines of . S M.
std::string SeaText(const SeaGrid& sea) {
    std::string text;
    for (int y = 0; y < kSeaCells; ++y) {
        for (int x = 0; x < kSeaCells; ++x) {
            const Kind kind = sea[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
            text += kind == Kind::Shark ? 'S' : kind == Kind::Minnow ? 'M' : '.';
        }
        text += '\n';
    }
    return text;
}

SeaGrid SeaFromText(const std::string& text) {
    SeaGrid sea = EmptySea();
    const std::vector<std::string> lines = Lines(text);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kSeaCells));
    for (std::size_t y = 0; y < lines.size() && y < kSeaCells; ++y) {
        for (std::size_t x = 0; x < lines[y].size() && x < kSeaCells; ++x) {
            sea[x][y] = lines[y][x] == 'S'   ? Kind::Shark
                        : lines[y][x] == 'M' ? Kind::Minnow
                                             : Kind::Empty;
        }
    }
    return sea;
}

// The seas of the tool's runs of 1, 2 and 3 generations from the sea in
// `initial`, after `more` arguments.
std::vector<SeaGrid> ToolSeas(const std::string& initial, const std::vector<std::string>& more) {
    std::vector<SeaGrid> seas;
    for (int generations = 1; generations <= Steps; ++generations) {
        TempFolder folder;
        std::vector<std::string> args{"--initial",     initial,
                                      "--chance",      std::to_string(Chance),
                                      "--generations", std::to_string(generations),
                                      "--out",         folder / "t.csv",
                                      "--final-sea",   folder / "sea.txt"};
        args.insert(args.end(), more.begin(), more.end());
        const ToolResult result = RunTool(args);
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string text = ReadFile(folder / "sea.txt");
        seas.push_back(SeaFromText(text.substr(text.find('\n') + 1)));
    }
    return seas;
}

// Clicks cell (x, y) until it shows `kind`, from `now`: a shark is one
// click from water, a minnow two.
void Draw(Program& program, int x, int y, Kind now, Kind kind) {
    const int clicks = (static_cast<int>(kind) - static_cast<int>(now) + 3) % 3;
    for (int i = 0; i < clicks; ++i) {
        program.ClickCell(x, y);
    }
}

TEST(InitialSeaE2ETest, APatternDrawnInAFreshWindowRunsAsTheToolRunsItWithoutASeed) {
    // Minnows with sharks beside them: the empty cells around them are due
    // draws from the random source, at birth chance 5.
    SeaGrid pattern = EmptySea();
    for (int x = 47; x <= 50; ++x) {
        for (int y = 48; y <= 50; ++y) {
            pattern[x][y] = Kind::Minnow;
        }
    }
    pattern[51][49] = Kind::Shark;
    pattern[46][48] = Kind::Shark;
    pattern[49][51] = Kind::Shark;
    pattern[0][0] = Kind::Minnow; // across every edge
    pattern[99][99] = Kind::Minnow;
    pattern[0][99] = Kind::Minnow;
    TempFolder folder;
    WriteFile(folder / "pattern.txt", "# drawn by hand\n" + SeaText(pattern));
    const std::vector<SeaGrid> seas = ToolSeas(folder / "pattern.txt", {});

    // A fresh window paints a cell only when it is clicked or changes: the
    // rest of the sea stays the window's grey.
    std::set<std::pair<int, int>> painted;
    for (int x = 0; x < kSeaCells; ++x) {
        for (int y = 0; y < kSeaCells; ++y) {
            const auto ux = static_cast<std::size_t>(x);
            const auto uy = static_cast<std::size_t>(y);
            bool changes = pattern[ux][uy] != Kind::Empty;
            for (std::size_t g = 0; g < seas.size(); ++g) {
                const Kind before = g == 0 ? pattern[ux][uy] : seas[g - 1][ux][uy];
                changes = changes || seas[g][ux][uy] != before;
            }
            if (changes) {
                painted.insert({x, y});
            }
        }
    }
    const SeaGrid& last = seas.back();
    std::vector<uint32_t> pixels;
    for (int row = 0; row < kSeaArea.height; ++row) {
        for (int col = 0; col < kSeaArea.width; ++col) {
            const int x = col / kCellPixels;
            const int y = row / kCellPixels;
            pixels.push_back(
                painted.count({x, y}) == 0
                    ? Gray
                    : ColourOf(last[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]));
        }
    }
    const xsession::Image expected(kSeaArea.width, kSeaArea.height, std::move(pixels));
    ASSERT_GT(painted.size(), 20u) << "the pattern must grow";

    xsession::Xvfb server;
    xsession::XClient client{server};
    Program program(server, client, QUORRIN_EXE);
    for (int x = 0; x < kSeaCells; ++x) {
        for (int y = 0; y < kSeaCells; ++y) {
            Draw(program, x, y, Kind::Empty,
                 pattern[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
        }
    }
    ASSERT_NO_FATAL_FAILURE(SetChanceAndStep(program, client, Chance, Steps));
    EXPECT_EQ(program.WaitForSea(expected), "");

    program.Close();
    EXPECT_EQ(program.Process().WaitExit(kLong), 0);
}

TEST(InitialSeaE2ETest, ASeaDrawnOverRandomFishRunsAsTheToolRunsItWithThatSecond) {
    constexpr std::int64_t FrozenSecond = 1262304000; // 2010-01-01 00:00:00 UTC
    xsession::Xvfb server;
    xsession::XClient client{server};
    Program program(server, client, QUORRIN_EXE, kLong, FrozenClock("2010-01-01 00:00:00"));
    program.Click(kButtonRandomFish);
    // Wait until the scatter is whole on screen: every pixel the colour of
    // a kind of cell.
    const std::size_t pixels = static_cast<std::size_t>(kSeaArea.width) * kSeaArea.height;
    xsession::Image scattered;
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    do {
        scattered = program.GrabSea();
        if (scattered.Count(Navy) + scattered.Count(Red) + scattered.Count(Aqua) == pixels) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(scattered.Count(Navy) + scattered.Count(Red) + scattered.Count(Aqua), pixels);
    SeaGrid sea = EmptySea();
    for (int x = 0; x < kSeaCells; ++x) {
        for (int y = 0; y < kSeaCells; ++y) {
            const uint32_t colour = scattered.at(x * kCellPixels, y * kCellPixels);
            sea[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                colour == Red    ? Kind::Shark
                : colour == Aqua ? Kind::Minnow
                                 : Kind::Empty;
        }
    }
    // Drawn over it by hand: a block of water with a few fish in it.
    SeaGrid drawn = sea;
    for (int x = 10; x < 16; ++x) {
        for (int y = 60; y < 64; ++y) {
            drawn[x][y] = (x + y) % 5 == 0 ? Kind::Shark : Kind::Empty;
        }
    }
    drawn[40][40] = Kind::Minnow;
    for (int x = 0; x < kSeaCells; ++x) {
        for (int y = 0; y < kSeaCells; ++y) {
            const auto ux = static_cast<std::size_t>(x);
            const auto uy = static_cast<std::size_t>(y);
            Draw(program, x, y, sea[ux][uy], drawn[ux][uy]);
        }
    }
    ASSERT_EQ(program.WaitForSea(PictureOf(drawn)), "");
    TempFolder folder;
    WriteFile(folder / "drawn.txt", SeaText(drawn));
    const std::vector<SeaGrid> seas =
        ToolSeas(folder / "drawn.txt", {"--seed", std::to_string(FrozenSecond)});

    ASSERT_NO_FATAL_FAILURE(SetChanceAndStep(program, client, Chance, Steps));
    EXPECT_EQ(program.WaitForSea(PictureOf(seas.back())), "");

    program.Close();
    EXPECT_EQ(program.Process().WaitExit(kLong), 0);
}

} // namespace
