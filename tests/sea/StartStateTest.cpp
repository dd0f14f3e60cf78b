// The state a fresh program starts with. Runs in its own process: nothing may
// touch the sea before these tests.
#include "RecordingDisplay.h"
#include "StreamPosition.h"
#include "sea/Generation.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"
#include "sea/SeaState.h"

#include <gtest/gtest.h>

#include <random>

TEST(StartState, SeaIsEmptyWithZeroCountsAndFullBirthChanceAndTheFixedStream) {
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            ASSERT_EQ(currentSea[x][y].kind, Empty);
            ASSERT_EQ(currentSea[x][y].aux1, 0);
            ASSERT_EQ(currentSea[x][y].aux2, 0);
            ASSERT_EQ(nextSea[x][y].kind, Empty);
            ASSERT_EQ(nextSea[x][y].aux2, 0);
        }
    }
    EXPECT_EQ(sharkCount, 0);
    EXPECT_EQ(minnowCount, 0);
    EXPECT_EQ(iterationCount, 0);
    EXPECT_EQ(birthChance, 10);

    // Generations on the start sea change nothing and draw nothing.
    for (int i = 0; i < 3; ++i) {
        ComputeNextGeneration();
        CommitGeneration();
    }
    EXPECT_EQ(sharkCount, 0);
    EXPECT_EQ(minnowCount, 0);
    EXPECT_EQ(DrawsSinceSeed(std::mt19937::default_seed), 0u);
    // Each generation shows the counts and lets the events through, no more.
    const std::vector<DisplayCall> threeGenerations{PopulationCall(0, 0), PumpCall(),
                                                    PopulationCall(0, 0), PumpCall(),
                                                    PopulationCall(0, 0), PumpCall()};
    EXPECT_EQ(recording::calls, threeGenerations);

    // Until the first reseed, every run draws the same numbers: the stream of
    // the generator's standard start state, shifted to 31 bits.
    std::mt19937 reference;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(RandomBelow(1000003), static_cast<std::int32_t>(reference() >> 1) % 1000003);
    }
}
