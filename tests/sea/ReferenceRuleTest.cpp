// The generation rule against the plainly written one (PlainRule.h), with
// its own census by modular arithmetic and its own copy of the random
// stream. Random seas, several generations, every birth chance.
#include "PlainRule.h"
#include "RecordingDisplay.h"
#include "sea/Generation.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"
#include "sea/Seeding.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

struct PlainSea {
    std::array<std::array<int, SeaSize>, SeaSize> kind;
    int sharks, minnows;
};

PlainSea Snapshot() {
    PlainSea sea{};
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            sea.kind[x][y] = currentSea[x][y].kind;
        }
    }
    sea.sharks = sharkCount;
    sea.minnows = minnowCount;
    return sea;
}

// One generation by the plainly written rule, each birth decided by the
// next number of `stream`; returns the display calls the program makes for
// it: the counts, the cells that change, in visiting order, and one pump.
std::vector<DisplayCall> PlainGeneration(PlainSea& sea, std::mt19937& stream, int chance) {
    const auto next = PlainNextGeneration(sea.kind, int{Empty}, int{Shark}, int{Minnow}, [&] {
        return static_cast<int>(stream() >> 1) % 10 < chance;
    });
    std::vector<DisplayCall> changes;
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            const int before = sea.kind[x][y];
            const int after = next[x][y];
            if (after != before) {
                changes.push_back(PaintCall(x, y, static_cast<CellKind>(after)));
                // The tallies move by the births and deaths.
                sea.sharks += (after == Shark) - (before == Shark);
                sea.minnows += (after == Minnow) - (before == Minnow);
            }
        }
    }
    sea.kind = next;
    std::vector<DisplayCall> calls{PopulationCall(sea.sharks, sea.minnows)};
    calls.insert(calls.end(), changes.begin(), changes.end());
    calls.push_back(PumpCall());
    return calls;
}

void FillRandomly(std::mt19937& fill, int emptyPercent) {
    for (auto& column : currentSea) {
        for (Cell& cell : column) {
            const bool empty = static_cast<int>(fill() % 100) < emptyPercent;
            cell.kind = empty ? Empty : static_cast<CellKind>(1 + fill() % 2);
        }
    }
}

} // namespace

TEST(ReferenceRule, GenerationsMatchAPlainlyWrittenRule) {
    std::mt19937 fill(77);
    for (int chance = 1; chance <= 10; ++chance) {
        for (int emptyPercent : {33, 90}) {
            ResetSeaForTest();
            const std::uint32_t seed = fill();
            RandomSeed(seed);
            std::mt19937 stream(seed);
            birthChance = chance;
            FillRandomly(fill, emptyPercent);
            sharkCount = 12; // tallies that are off by some edits
            minnowCount = -5;
            PlainSea plain = Snapshot();
            for (int generation = 0; generation < 12; ++generation) {
                recording::calls.clear();
                const std::vector<DisplayCall> expected = PlainGeneration(plain, stream, chance);
                ComputeNextGeneration();
                CommitGeneration();
                ASSERT_EQ(recording::calls, expected)
                    << "chance " << chance << ", empty " << emptyPercent << "%, generation "
                    << generation;
                ASSERT_EQ(sharkCount, plain.sharks);
                ASSERT_EQ(minnowCount, plain.minnows);
                // the next number of each stream must also agree: as many were drawn
                ASSERT_EQ(RandomBelow(1 << 30),
                          static_cast<std::int32_t>(stream() >> 1) % (1 << 30));
            }
        }
    }
}

// The simulation reads nothing back from the display: with a display that
// does nothing at all, the same steps leave exactly the same state.
TEST(ReferenceRule, DisplayThatDoesNothingLeavesTheSameState) {
    auto scenario = [](bool displayOn) {
        ResetSeaForTest();
        recording::enabled = displayOn;
        RandomSeed(31337);
        birthChance = 6;
        FillAllSharks();
        for (int i = 0; i < 40; ++i) {
            CycleCell((i * 37) % SeaSize, (i * 11) % SeaSize);
            CycleCell((i * 13) % SeaSize, (i * 71) % SeaSize);
        }
        for (int generation = 0; generation < 20; ++generation) {
            ComputeNextGeneration();
            CommitGeneration();
        }
        return Snapshot();
    };
    const PlainSea shown = scenario(true);
    const PlainSea dark = scenario(false);
    EXPECT_EQ(shown.sharks, dark.sharks);
    EXPECT_EQ(shown.minnows, dark.minnows);
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            ASSERT_EQ(shown.kind[x][y], dark.kind[x][y]);
        }
    }
}
