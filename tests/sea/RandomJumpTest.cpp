// The random source's jump ahead, against the standard library's MT19937
// stepped the same number of times where that can be waited for, and beyond
// against jumps composed of shorter ones, from the start of a stream and
// from the middle of the numbers a stream has taken ahead of its draws.
#include "sea/RandomJump.h"
#include "sea/RandomSourceInternal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int Compared = 1500; // more than two blocks of the generator

// The next numbers of `stream`, as the source hands them out.
std::vector<std::int32_t> Coming(RandomStream stream) {
    std::vector<std::int32_t> numbers;
    for (int i = 0; i < Compared; ++i) {
        numbers.push_back(stream.Below(INT32_MAX));
    }
    return numbers;
}

std::vector<std::int32_t> Coming(std::mt19937 generator) {
    std::vector<std::int32_t> numbers;
    for (int i = 0; i < Compared; ++i) {
        numbers.push_back(static_cast<std::int32_t>(generator() >> 1) % INT32_MAX);
    }
    return numbers;
}

RandomStream Seeded(std::uint32_t seed) {
    RandomStream stream;
    stream.Seed(seed);
    return stream;
}

// The jumps that are near the block of 624 words, the polynomial's degree
// (19937: below it the jump polynomial is x^J itself) and far beyond: either
// side of where stepping gives way to jumping (2^21), on a point of the
// jumps' grid and between. Each count from three seeds: the second and third
// find the jump's polynomial kept.
TEST(RandomJump, AJumpLeavesTheNumbersThatSteppingWould) {
    const std::uint64_t steps[] = {0,
                                   1,
                                   2,
                                   623,
                                   624,
                                   625,
                                   1248,
                                   19936,
                                   19937,
                                   19938,
                                   39874,
                                   100'003,
                                   1 << 20,
                                   1 << 21,
                                   (1 << 21) + 1,
                                   3'000'017,
                                   1 << 22,
                                   (1 << 22) + 623,
                                   (1 << 24) + 5};
    for (std::uint32_t seed : {5489U, 1U, 4242U}) {
        for (std::uint64_t count : steps) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(count) + " steps");
            std::mt19937 stepped(seed);
            stepped.discard(count);
            EXPECT_EQ(Coming(Seeded(seed).Ahead(static_cast<std::int64_t>(count))),
                      Coming(stepped));
        }
    }
}

// A stream that has drawn some of the numbers it took ahead: the jump counts
// from the next number not drawn, within the numbers taken and past them.
TEST(RandomJump, AJumpCountsFromTheNextNumberNotDrawn) {
    for (int drawn : {1, 600, 624, 1000, 2495}) {
        for (std::int64_t count : {0, 1, 500, 1900, 2496, 50'000}) {
            SCOPED_TRACE(std::to_string(drawn) + " drawn, " + std::to_string(count) + " on");
            RandomStream stream = Seeded(77);
            for (int i = 0; i < drawn; ++i) {
                stream.Below(2);
            }
            std::mt19937 stepped(77);
            stepped.discard(static_cast<unsigned long long>(drawn + count));
            const RandomStream ahead = stream.Ahead(count);
            EXPECT_EQ(Coming(ahead), Coming(stepped));
            // Discard jumps or steps as it finds cheaper: the same numbers.
            RandomStream discarded = stream;
            discarded.Discard(count);
            EXPECT_EQ(Coming(discarded), Coming(stepped));
        }
    }
}

// Beyond what can be stepped in a test, up to and past 2^32 and 2^40: a jump
// equals two shorter ones after each other, in either order, and the
// discard of the whole count, which jumps.
TEST(RandomJump, JumpsBeyondTwoToThe32AreTheirPartsInTurn) {
    struct Split {
        std::uint64_t first;
        std::uint64_t second;
    };
    const Split splits[] = {
        {(std::uint64_t{1} << 32) - 1, 1},
        {std::uint64_t{1} << 31, (std::uint64_t{1} << 31) + 7},
        {(std::uint64_t{1} << 33) + 12345, 987'654'321},
        {std::uint64_t{1} << 39, std::uint64_t{1} << 39},
        {(std::uint64_t{1} << 40) + 3, 19937},
        {10'000'000'000, 624},
    };
    for (const Split& split : splits) {
        const std::uint64_t whole = split.first + split.second;
        SCOPED_TRACE(std::to_string(split.first) + " + " + std::to_string(split.second));
        std::uint32_t once[RandomStateWords];
        std::uint32_t inTurn[RandomStateWords];
        std::uint32_t reversed[RandomStateWords];
        // The window of a fresh generator: the seeding's own words.
        once[0] = 99;
        for (int i = 1; i < RandomStateWords; ++i) {
            once[i] =
                1812433253U * (once[i - 1] ^ (once[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
        }
        std::copy(once, once + RandomStateWords, inTurn);
        std::copy(once, once + RandomStateWords, reversed);
        JumpMersenneState(once, whole);
        JumpMersenneState(inTurn, split.first);
        JumpMersenneState(inTurn, split.second);
        JumpMersenneState(reversed, split.second);
        JumpMersenneState(reversed, split.first);
        // Every word but the first's low 31 bits, which are never read.
        EXPECT_EQ(once[0] >> 31, inTurn[0] >> 31);
        EXPECT_EQ(once[0] >> 31, reversed[0] >> 31);
        EXPECT_TRUE(std::equal(once + 1, once + RandomStateWords, inTurn + 1));
        EXPECT_TRUE(std::equal(once + 1, once + RandomStateWords, reversed + 1));

        RandomStream discarded = Seeded(99);
        discarded.Discard(static_cast<std::int64_t>(whole));
        EXPECT_EQ(Coming(discarded), Coming(Seeded(99)
                                                .Ahead(static_cast<std::int64_t>(split.first))
                                                .Ahead(static_cast<std::int64_t>(split.second))));
    }
}

} // namespace
