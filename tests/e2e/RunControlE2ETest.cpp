// Run, Step and Stop as a user meets them: the real program on a private X
// display, its generations checked on the screen against a plainly written
// rule, its count read back through the clipboard.
#include "PlainRule.h"
#include "ProgramDriver.h"
#include "WindowStates.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using namespace e2e;
using xsession::Image;
using xsession::WaitUntil;

namespace {

// The generation after `sea`, with every eligible birth happening (the
// birth chance the program starts with).
SeaGrid NextGeneration(const SeaGrid& sea) {
    return PlainNextGeneration(sea, Kind::Empty, Kind::Shark, Kind::Minnow);
}

// The sea a picture shows, if every cell of it is wholly one kind's colour.
std::optional<SeaGrid> SeaShown(const Image& picture) {
    SeaGrid sea = EmptySea();
    for (int x = 0; x < kSeaCells; ++x) {
        for (int y = 0; y < kSeaCells; ++y) {
            const uint32_t colour = picture.at(x * kCellPixels, y * kCellPixels);
            for (int px = 0; px < kCellPixels; ++px) {
                for (int py = 0; py < kCellPixels; ++py) {
                    if (picture.at(x * kCellPixels + px, y * kCellPixels + py) != colour) {
                        return std::nullopt;
                    }
                }
            }
            Kind& kind = sea[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
            if (colour == ColourOf(Kind::Shark)) {
                kind = Kind::Shark;
            } else if (colour == ColourOf(Kind::Minnow)) {
                kind = Kind::Minnow;
            } else if (colour != ColourOf(Kind::Empty)) {
                return std::nullopt;
            }
        }
    }
    return sea;
}

// Clicks Step and holds the sea shown against `expected`, the sea of
// `generation`: empty when they agree, else the generation and the cells
// that differ, at once rather than after a wait for a sea that will not
// come. The program paints a generation before it shows the new count, so a
// count of `generation` copied back through the clipboard (an answer that
// comes over the connection after the painting) says the sea on the screen
// is that generation's; one more round trip is allowed all the same before
// the sea counts as wrong.
std::string StepShows(Program& program, long generation, const SeaGrid& expected) {
    const std::string count = std::to_string(generation);
    program.Click(kButtonStep);
    const std::string shown = program.WaitForText(kEditIterations, count);
    if (shown != count) {
        return "generation " + count + ": the count shows " + shown;
    }
    const Image picture = PictureOf(expected);
    std::string differences = Differences(program.GrabSea(), picture);
    if (!differences.empty()) {
        program.CopyText(kEditIterations);
        differences = Differences(program.GrabSea(), picture);
    }
    return differences.empty() ? "" : "generation " + count + ": " + differences;
}

// The count the program shows once a run has stopped: its first answer
// comes once the program has handled the Stop that went first; the
// generation in progress is counted right after.
std::optional<long> CountAfterStop(Program& program) {
    program.CopyText(kEditIterations);
    return Number(program.CopyText(kEditIterations));
}

class RunControlE2ETest : public ::testing::Test {
protected:
    xsession::Xvfb server;
    xsession::XClient client{server};
};

TEST_F(RunControlE2ETest, StopEndsARunAndTheCountThenStaysPut) {
    Program program(server, client, QUORRIN_EXE);
    program.Click(kButtonRandomFish);
    ASSERT_TRUE(WaitForRandomSea(program));

    program.Click(kButtonRun);
    ASSERT_TRUE(WaitForPositiveCount(program));
    program.Click(kButtonStop);
    // Its answer comes once the program has handled the Stop that went first;
    // the generation in progress is counted right after.
    program.CopyText(kEditIterations);

    std::optional<std::string> count = program.CopyText(kEditIterations);
    Image sea = program.GrabSea();
    std::this_thread::sleep_for(1s);
    EXPECT_GT(Number(count).value_or(0), 0) << count.value_or("<nothing>");
    EXPECT_EQ(program.CopyText(kEditIterations), count);
    EXPECT_EQ(Differences(program.GrabSea(), sea), "");

    // The session ends with status 0 and, in the sanitized build, no leak of
    // the program's own (a leak would make the status non-zero).
    program.Click(kButtonStep);
    program.Close();
    EXPECT_EQ(program.Process().WaitExit(kLong), 0);
}

TEST_F(RunControlE2ETest, EachStepFromAHandDrawnSeaFollowsTheRule) {
    Program program(server, client, QUORRIN_EXE);
    program.Click(kButtonEmptyTheSea);
    ASSERT_EQ(program.WaitForSea(UniformSea(Navy)), "");

    struct Drawn {
        int x, y;
        Kind kind;
    };
    const Drawn drawing[] = {// A shark in the corner, minnows across the corner on every side.
                             {0, 0, Kind::Shark},
                             {99, 99, Kind::Minnow},
                             {99, 0, Kind::Minnow},
                             {0, 99, Kind::Minnow},
                             // A shark fed by three minnows.
                             {50, 50, Kind::Shark},
                             {49, 50, Kind::Minnow},
                             {51, 50, Kind::Minnow},
                             {50, 51, Kind::Minnow},
                             // A minnow among three sharks.
                             {30, 70, Kind::Minnow},
                             {29, 69, Kind::Shark},
                             {31, 69, Kind::Shark},
                             {30, 71, Kind::Shark},
                             // Neighbours across the left and right edges, and across the top and
                             // bottom.
                             {99, 40, Kind::Shark},
                             {0, 41, Kind::Minnow},
                             {0, 42, Kind::Minnow},
                             {60, 0, Kind::Minnow},
                             {60, 99, Kind::Shark},
                             {61, 99, Kind::Shark}};
    SeaGrid sea = EmptySea();
    for (const Drawn& cell : drawing) {
        int presses = cell.kind == Kind::Shark ? 1 : 2;
        for (int i = 0; i < presses; ++i) {
            program.ClickCell(cell.x, cell.y);
        }
        sea[static_cast<std::size_t>(cell.x)][static_cast<std::size_t>(cell.y)] = cell.kind;
    }
    ASSERT_EQ(program.WaitForSea(PictureOf(sea)), "");

    for (int generation = 1; generation <= 3; ++generation) {
        SeaGrid next = NextGeneration(sea);
        ASSERT_TRUE(next != sea) << "the drawing should change in generation " << generation;
        sea = next;
        ASSERT_EQ(StepShows(program, generation, sea), "");
    }
}

// A random sea changes all over at every generation, and every change must
// reach the screen: each step from it, and from where a run was stopped,
// follows the rule in every cell.
TEST_F(RunControlE2ETest, EachStepFromARandomSeaAndFromAStoppedRunFollowsTheRule) {
    Program program(server, client, QUORRIN_EXE);
    program.Click(kButtonRandomFish);
    ASSERT_TRUE(WaitForRandomSea(program));
    std::optional<SeaGrid> shown = SeaShown(program.GrabSea());
    ASSERT_TRUE(shown);
    SeaGrid sea = *shown;
    for (int generation = 1; generation <= 3; ++generation) {
        sea = NextGeneration(sea);
        ASSERT_EQ(StepShows(program, generation, sea), "");
    }

    program.Click(kButtonRun);
    ASSERT_TRUE(WaitForPositiveCount(program));
    program.Click(kButtonStop);
    const std::optional<long> stoppedAt = CountAfterStop(program);
    ASSERT_TRUE(stoppedAt);
    shown = SeaShown(program.GrabSea());
    ASSERT_TRUE(shown) << "a cell shows two colours after the run";
    EXPECT_EQ(StepShows(program, *stoppedAt + 1, NextGeneration(*shown)), "");
}

} // namespace
