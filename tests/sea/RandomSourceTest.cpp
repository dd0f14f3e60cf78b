/*
 * Holds the random source to std::mt19937: after the same seed, each number it hands out must be
 * the generator's output shifted right by one bit, then reduced by remainder. The tests step a
 * generator of their own alongside the source, so a draw too many or too few shows as a mismatch
 * at the next number compared. The last test seeds through Randomize and the recorded clock
 * instead of RandomSeed.
 */
#include "sea/RandomSource.h"
#include "RecordingDisplay.h"
#include "StreamPosition.h"
#include "sea/RandomSourceInternal.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

// The shift leaves 31 bits, so the cast cannot turn negative and neither can a remainder taken of
// it.
std::int32_t Reference31(std::mt19937& reference) {
    return static_cast<std::int32_t>(reference() >> 1);
}

} // namespace

TEST(RandomSource, BelowGivesTheStreamRemainderAndZeroWithoutDrawing) {
    RandomSeed(1234);
    std::mt19937 reference(1234);

    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(DrawsSinceSeed(1234), 0u) << "RandomBelow(0) must not draw";

    // INT_MAX as divisor changes only the draw 2147483647, to 0, and so shows the stream almost
    // raw. The 0 between two drawing divisors must cost no number: 200 rounds of 7 draws make
    // 1400.
    const std::int32_t divisors[] = {1, 2, 3, 10, 1000, INT_MAX, 0, 10};
    int draws = 0;
    for (int round = 0; round < 200; ++round) {
        for (std::int32_t n : divisors) {
            const std::int32_t got = RandomBelow(n);
            if (n == 0) {
                ASSERT_EQ(got, 0);
                continue;
            }
            ++draws;
            const std::int32_t r = Reference31(reference);
            ASSERT_EQ(got, r % n) << "n = " << n;
            ASSERT_GE(got, 0);
            ASSERT_LT(got, n);
        }
    }
    EXPECT_EQ(DrawsSinceSeed(1234), static_cast<std::uint64_t>(draws));
}

// The rule looks ahead at numbers without drawing them; mixed with plain
// draws, across many refills of the look-ahead, the stream must stay exactly
// the generator's.
TEST(RandomSource, LookingAheadNeverChangesTheStream) {
    RandomSeed(99);
    std::mt19937 reference(99);
    std::mt19937 pattern(7);
    for (int round = 0; round < 3000; ++round) {
        const int look = static_cast<int>(pattern() % (RandomLookAheadMax + 1));
        const std::int32_t* ahead = RandomPeek(look);
        // At most what was looked at is consumed, often less; the plain draw below must then
        // return the first number left over.
        const int take = look == 0 ? 0 : static_cast<int>(pattern() % (look + 1));
        for (int i = 0; i < take; ++i) {
            ASSERT_EQ(ahead[i], Reference31(reference)) << "round " << round;
        }
        RandomConsume(take);
        ASSERT_EQ(RandomBelow(INT_MAX), Reference31(reference) % INT_MAX);
    }
}

TEST(RandomSource, ReseedsInTheSameSecondStartTheSameStream) {
    // Seeded from whole seconds: the same second twice gives the same stream,
    // the next second another.
    recording::clockSeconds = 1700000000;
    Randomize();
    std::int32_t first[50];
    for (std::int32_t& value : first) {
        value = RandomBelow(INT_MAX);
    }
    Randomize();
    std::mt19937 reference(1700000000u);
    for (std::int32_t value : first) {
        ASSERT_EQ(RandomBelow(INT_MAX), value);
        EXPECT_EQ(value, Reference31(reference) % INT_MAX);
    }
    recording::clockSeconds = 1700000001;
    Randomize();
    std::mt19937 next(1700000001u);
    EXPECT_EQ(RandomBelow(INT_MAX), Reference31(next) % INT_MAX);
    recording::clockSeconds = 1700000000;
    Randomize();
    EXPECT_EQ(RandomBelow(INT_MAX), first[0]);
}
