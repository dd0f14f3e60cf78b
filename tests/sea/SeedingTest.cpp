/*
 * Checks the ways a sea is filled or edited: the uniform fills, the random scatter, a whole sea
 * placed from an array and a single cell cycled. Each test starts from recognisable leftovers in
 * both seas and the tallies, so a field that was written can be told from one left alone. The
 * recorded display calls then show the painting order, and the position of the random stream shows
 * how many numbers were drawn.
 */
#include "sea/Seeding.h"
#include "RecordingDisplay.h"
#include "StreamPosition.h"
#include "sea/Generation.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

class SeedingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSeaForTest();
        // Leftovers of an earlier life of the sea, which a fill must overwrite
        // (or, for nextSea, leave alone).
        for (int x = 0; x < SeaSize; ++x) {
            for (int y = 0; y < SeaSize; ++y) {
                // The kinds mix all three values, and the aux values differ from those a fill
                // writes and from those in nextSea, so a field skipped or taken from the wrong sea
                // is noticed.
                currentSea[x][y] = {static_cast<CellKind>((x + y) % 3), 7, 8};
                nextSea[x][y] = {Minnow, 5, 6};
            }
        }
        // Tallies that cannot belong to this sea: a fill that adjusted them instead of setting
        // them would end with wrong counts.
        sharkCount = -4;
        minnowCount = 123;
        iterationCount = 57;
    }
};

// The calls every fill makes: each cell painted in visiting order as it is
// written, then the counts, then the generation number 0.
void ExpectFillCalls(const std::function<CellKind(int, int)>& kindAt, std::int32_t sharks,
                     std::int32_t minnows) {
    // 100 x 100 paints and two closing calls. The assertion leaves this function before the list
    // could be read past its end, but the calling test goes on.
    ASSERT_EQ(recording::calls.size(), 10002u);
    std::size_t i = 0;
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            ASSERT_EQ(recording::calls[i++], PaintCall(x, y, kindAt(x, y)));
        }
    }
    EXPECT_EQ(recording::calls[i++], PopulationCall(sharks, minnows));
    EXPECT_EQ(recording::calls[i++], IterationsCall(0));
}

} // namespace

TEST_F(SeedingTest, UniformFillsWriteEveryFieldCountAndPaintEveryCell) {
    // One fill and what it must leave: aux2 is the value expected in every cell, and clearsNextSea
    // tells whether nextSea is emptied too or keeps its leftovers.
    struct Case {
        const char* name;
        void (*fill)();
        CellKind kind;
        std::int32_t aux2, sharks, minnows;
        bool clearsNextSea;
    };
    const Case cases[] = {
        {"EmptyTheSea", EmptyTheSea, Empty, 0, 0, 0, true},
        {"FillAllSharks", FillAllSharks, Shark, 3, 10000, 0, false},
        {"FillAllMinnows", FillAllMinnows, Minnow, 0, 0, 10000, false},
    };
    for (const Case& c : cases) {
        // The fixture ran this once before the test; each further fill needs the leftovers and an
        // empty recording again.
        SetUp();
        c.fill();
        SCOPED_TRACE(c.name);
        for (int x = 0; x < SeaSize; ++x) {
            for (int y = 0; y < SeaSize; ++y) {
                ASSERT_EQ(currentSea[x][y].kind, c.kind);
                ASSERT_EQ(currentSea[x][y].aux1, 0);
                ASSERT_EQ(currentSea[x][y].aux2, c.aux2);
                const Cell next = nextSea[x][y];
                if (c.clearsNextSea) {
                    ASSERT_TRUE(next.kind == Empty && next.aux1 == 0 && next.aux2 == 0);
                } else {
                    ASSERT_TRUE(next.kind == Minnow && next.aux1 == 5 && next.aux2 == 6);
                }
            }
        }
        EXPECT_EQ(sharkCount, c.sharks);
        EXPECT_EQ(minnowCount, c.minnows);
        EXPECT_EQ(iterationCount, 0);
        // Counted from the generator's default seed, so this relies on the reset in SetUp having
        // put the source back there.
        EXPECT_EQ(DrawsSinceSeed(std::mt19937::default_seed), 0u) << "a fill must not draw";
        ExpectFillCalls([&](int, int) { return c.kind; }, c.sharks, c.minnows);
    }
}

TEST_F(SeedingTest, RandomFishIsTheFirstTenThousandDrawsOfTheClockSeed) {
    const std::int64_t start = 1700000000;
    recording::clockSeconds = start;
    ScatterRandomFish();
    std::mt19937 reference(static_cast<std::uint32_t>(start));
    int sharks = 0;
    int minnows = 0;
    CellKind expected[SeaSize][SeaSize];
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            // The remainder is the kind itself: 0 is Empty, 1 Shark, 2 Minnow. The draws go down
            // column 0 first, then column 1, so cell (1, 0) takes the 101st number.
            expected[x][y] = static_cast<CellKind>(static_cast<int>(reference() >> 1) % 3);
            ASSERT_EQ(currentSea[x][y].kind, expected[x][y]) << x << ", " << y;
            ASSERT_EQ(currentSea[x][y].aux1, 0);
            // Sharks start with aux2 at 3, as in FillAllSharks; the other cells start at 0.
            ASSERT_EQ(currentSea[x][y].aux2, expected[x][y] == Shark ? 3 : 0);
            ASSERT_EQ(nextSea[x][y].kind, Minnow) << "the scatter leaves nextSea alone";
            sharks += expected[x][y] == Shark ? 1 : 0;
            minnows += expected[x][y] == Minnow ? 1 : 0;
        }
    }
    EXPECT_EQ(sharkCount, sharks);
    EXPECT_EQ(minnowCount, minnows);
    EXPECT_EQ(iterationCount, 0);
    ExpectFillCalls([&](int x, int y) { return expected[x][y]; }, sharks, minnows);
    // Nothing else was drawn: the stream goes on with the 10001st number.
    EXPECT_EQ(RandomBelow(INT_MAX), static_cast<std::int32_t>(reference() >> 1) % INT_MAX);
}

TEST_F(SeedingTest, TwoScattersInTheSameSecondPlaceTheSameSea) {
    ScatterRandomFish();
    CellKind first[SeaSize][SeaSize];
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            first[x][y] = currentSea[x][y].kind;
        }
    }
    const std::int32_t sharks = sharkCount;
    ComputeNextGeneration(); // draws in between must not matter
    CommitGeneration();
    ScatterRandomFish();
    EXPECT_EQ(sharkCount, sharks);
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            ASSERT_EQ(currentSea[x][y].kind, first[x][y]);
        }
    }
    // A second later, another sea.
    ++recording::clockSeconds;
    ScatterRandomFish();
    int differing = 0;
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            differing += currentSea[x][y].kind != first[x][y] ? 1 : 0;
        }
    }
    // Two unrelated seas of three equally likely kinds differ in about two thirds of their cells,
    // some 6667 of 10000, so this bound leaves a wide margin.
    EXPECT_GT(differing, 1000);
}

TEST_F(SeedingTest, CycleCellStepsOneKindAndPaintsItAndNothingElse) {
    currentSea[3][4].kind = Empty;
    // The fourth step shows that the cycle closes: Empty leads to Shark again.
    const CellKind cycle[] = {Shark, Minnow, Empty, Shark};
    for (CellKind expected : cycle) {
        recording::calls.clear();
        CycleCell(3, 4);
        EXPECT_EQ(currentSea[3][4].kind, expected);
        EXPECT_EQ(recording::calls, std::vector<DisplayCall>{PaintCall(3, 4, expected)});
    }
    EXPECT_EQ(currentSea[3][4].aux1, 7);
    EXPECT_EQ(currentSea[3][4].aux2, 8);
    EXPECT_EQ(nextSea[3][4].kind, Minnow);
    // The tallies are not moved by an edit, so after CycleCell they may disagree with the sea
    // until a fill sets them anew.
    EXPECT_EQ(sharkCount, -4);
    EXPECT_EQ(minnowCount, 123);
    EXPECT_EQ(iterationCount, 57);
    // The neighbour keeps its leftover kind, 8 % 3 = 2, a Minnow.
    EXPECT_EQ(currentSea[3][5].kind, static_cast<CellKind>((3 + 5) % 3));

    CycleCell(0, 0);
    CycleCell(99, 99);
    // The far corner started as 198 % 3 = 0, Empty, and one step makes it 1, Shark.
    EXPECT_EQ(recording::calls.back(), PaintCall(99, 99, static_cast<CellKind>((198 + 1) % 3)));
}

TEST_F(SeedingTest, PlaceSeaSetsEveryKindAndPaintsItCountsTheCensusAndDrawsNothing) {
    std::vector<std::uint8_t> kinds(static_cast<std::size_t>(SeaSize) * SeaSize);
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            // The remainders 0 to 4 become kinds 0, 1, 2, 0, 1, so all three occur without a draw.
            // Cell (1, 2) gives 7 + 4 = 11, then 11 % 5 = 1, a Shark. The index runs column by
            // column, as the painting does.
            kinds[static_cast<std::size_t>(x * SeaSize + y)] =
                static_cast<std::uint8_t>((x * 7 + y * y) % 5 % 3);
        }
    }
    std::int32_t sharks = 0;
    std::int32_t minnows = 0;
    // Counted from the input and not from currentSea, so a cell placed wrongly cannot also bend
    // the expected counts.
    for (std::uint8_t kind : kinds) {
        sharks += kind == Shark ? 1 : 0;
        minnows += kind == Minnow ? 1 : 0;
    }
    PlaceSea(kinds.data());
    ExpectFillCalls(
        [&](int x, int y) {
            return static_cast<CellKind>(kinds[static_cast<std::size_t>(x * SeaSize + y)]);
        },
        sharks, minnows);
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            ASSERT_EQ(currentSea[x][y].kind, kinds[static_cast<std::size_t>(x * SeaSize + y)]);
            // Drawn by hand: only the kind changes.
            ASSERT_EQ(currentSea[x][y].aux1, 7);
            ASSERT_EQ(nextSea[x][y].kind, Minnow);
        }
    }
    EXPECT_EQ(sharkCount, sharks);
    EXPECT_EQ(minnowCount, minnows);
    EXPECT_EQ(iterationCount, 0);
    EXPECT_EQ(DrawsSinceSeed(std::mt19937::default_seed), 0u) << "drawing by hand draws nothing";
}
