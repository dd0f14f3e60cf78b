// The generation rule against a second, plainly written one: its own census
// by modular arithmetic, its own copy of the random stream, a branch for
// every case. Random seas, several generations, several birth chances.
#include "RecordingDisplay.h"
#include "sea/Generation.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"
#include "sea/Seeding.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct PlainSea {
    int kind[SeaSize][SeaSize];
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

// One generation by the rule as written; returns the cells that change.
std::vector<DisplayCall> PlainGeneration(PlainSea& sea, std::mt19937& stream, int chance) {
    PlainSea next = sea;
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            int s = 0;
            int m = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    if (dx == 0 && dy == 0) {
                        continue;
                    }
                    const int k =
                        sea.kind[(x + dx + SeaSize) % SeaSize][(y + dy + SeaSize) % SeaSize];
                    s += k == Shark ? 1 : 0;
                    m += k == Minnow ? 1 : 0;
                }
            }
            const int here = sea.kind[x][y];
            if (here == Shark && m <= 2) {
                next.kind[x][y] = Empty;
                --next.sharks;
            } else if (here == Minnow && s >= 3) {
                next.kind[x][y] = Empty;
                --next.minnows;
            } else if (here == Empty && s != m) {
                const int draw = static_cast<int>(stream() >> 1) % 10;
                if (draw < chance) {
                    next.kind[x][y] = s > m ? Shark : Minnow;
                    if (s > m) {
                        ++next.sharks;
                    } else {
                        ++next.minnows;
                    }
                }
            }
        }
    }
    std::vector<DisplayCall> calls{PopulationCall(next.sharks, next.minnows)};
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            if (next.kind[x][y] != sea.kind[x][y]) {
                calls.push_back(PaintCall(x, y, static_cast<CellKind>(next.kind[x][y])));
            }
        }
    }
    calls.push_back(PumpCall());
    sea = next;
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
    for (int chance : {10, 7, 1}) {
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
