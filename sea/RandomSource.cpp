#include "sea/RandomSource.h"

#include "sea/Clock.h"
#include "sea/RandomSourceInternal.h"

#include <algorithm>
#include <bit>
#include <cassert>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

// The renewal and tempering of a block run in vector code; with a wider
// instruction set at hand, in a copy of their own compiled for it, chosen
// when the program starts. QUORRIN_NO_WIDE_VARIANTS builds the plain one only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(QUORRIN_NO_WIDE_VARIANTS)
#define QUORRIN_BLOCK_CLONES                                                                       \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define QUORRIN_BLOCK_CLONES
#endif

namespace {

// The Mersenne Twister MT19937: a well-known generator whose output the C++
// standard fixes exactly (so a seed gives the same stream with every compiler
// and library), with a long period and cheap draws. It is written out here,
// the same numbers as std::mt19937 (the tests hold it against that), so that
// a whole block of its state is renewed and tempered at once in loops the
// compiler turns into vector code, rather than one number per call. Its
// 32-bit outputs are shifted right by one to give the non-negative 31-bit
// numbers the rule and the fill expect. It starts from the standard seed:
// the fixed start state.
constexpr int StateWords = 624;
constexpr int ShiftWords = 397;
constexpr std::uint32_t DefaultSeed = 5489U;
static_assert(StateWords - ShiftWords >= 8 && ShiftWords >= 8, "the renewal loops vectorise");

std::uint32_t state[StateWords];

void SeedState(std::uint32_t seed) {
    state[0] = seed;
    for (int i = 1; i < StateWords; ++i) {
        const std::uint32_t previous = state[i - 1];
        state[i] = 1812433253U * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
    }
}

std::uint32_t Twisted(std::uint32_t upper, std::uint32_t lower, std::uint32_t shifted) {
    const std::uint32_t y = (upper & 0x80000000U) | (lower & 0x7fffffffU);
    return shifted ^ (y >> 1) ^ ((y & 1U) * 0x9908b0dfU);
}

// The next StateWords numbers of the stream, tempered and shifted into out.
QUORRIN_BLOCK_CLONES void NextBlock(std::int32_t* out) {
    for (int i = 0; i < StateWords - ShiftWords; ++i) {
        state[i] = Twisted(state[i], state[i + 1], state[i + ShiftWords]);
    }
    for (int i = StateWords - ShiftWords; i < StateWords - 1; ++i) {
        state[i] = Twisted(state[i], state[i + 1], state[i + ShiftWords - StateWords]);
    }
    state[StateWords - 1] = Twisted(state[StateWords - 1], state[0], state[ShiftWords - 1]);
    for (int i = 0; i < StateWords; ++i) {
        std::uint32_t y = state[i];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680U;
        y ^= (y << 15) & 0xefc60000U;
        y ^= y >> 18;
        out[i] = static_cast<std::int32_t>(y >> 1);
    }
}

// Numbers are taken from the generator some blocks ahead, in stream order,
// and handed out from here; the stream seen through RandomBelow is unchanged.
constexpr int BufferSize = 4 * StateWords;
static_assert(BufferSize - StateWords >= RandomLookAheadMax, "a look-ahead fits after a refill");
std::int32_t buffer[BufferSize];
int next = 0;   // first number not yet drawn
int filled = 0; // end of the numbers taken from the generator

bool seeded = false; // until the first RandomSeed: the default seed

void Refill(int wanted) {
    if (filled - next >= wanted) {
        return;
    }
    if (!seeded) {
        SeedState(DefaultSeed);
        seeded = true;
    }
    int kept = 0;
    for (int i = next; i < filled; ++i) {
        buffer[kept++] = buffer[i];
    }
    filled = kept;
    next = 0;
    while (filled + StateWords <= BufferSize) {
        NextBlock(buffer + filled);
        filled += StateWords;
    }
}

// The 64 bytes from `bytes`, each all ones or all zeros: byte i gathered into
// bit i.
std::uint64_t PackBytes(const std::uint8_t* bytes) {
#if defined(__x86_64__) && defined(__SSE2__)
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(sixteen)))
                << (16 * i);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
        bits |= static_cast<std::uint64_t>(bytes[i] & 1U) << i;
    }
    return bits;
#endif
}

// The bytes wins[0, count) into bits: bit i % 64 of bits[i / 64] for
// wins[i], the bits past the last 0. Returns how many bits are set.
int GatherWins(std::uint8_t* wins, int count, std::uint64_t* bits) {
    const int words = (count + 63) / 64;
    std::fill(wins + count, wins + 64 * words, std::uint8_t{0});
    // Counted from the words: a count in the loops that test slows them down.
    int won = 0;
    for (int w = 0; w < words; ++w) {
        bits[w] = PackBytes(wins + 64 * w);
        won += std::popcount(bits[w]);
    }
    return won;
}

// Bit i % 64 of bits[i / 64] for numbers[i] % 10 < below, over `count`
// numbers (at most RandomLookAheadMax), the bits past the last 0. The test
// runs in vector code into a byte a number, and the bytes are gathered into
// bits after. Returns how many bits are set.
QUORRIN_BLOCK_CLONES int TenthWinners(const std::int32_t* numbers, int count, std::uint32_t below,
                                      std::uint64_t* bits) {
    std::uint8_t wins[RandomLookAheadMax];
    for (int i = 0; i < count; ++i) {
        // The numbers are never negative: unsigned arithmetic is cheaper.
        const std::uint32_t number = static_cast<std::uint32_t>(numbers[i]);
        wins[i] = number % 10U < below ? 0xFF : 0;
    }
    return GatherWins(wins, count, bits);
}

// The same for numbers[i] < below: a chance finer than tenths.
QUORRIN_BLOCK_CLONES int FineWinners(const std::int32_t* numbers, int count, std::uint32_t below,
                                     std::uint64_t* bits) {
    std::uint8_t wins[RandomLookAheadMax];
    for (int i = 0; i < count; ++i) {
        wins[i] = static_cast<std::uint32_t>(numbers[i]) < below ? 0xFF : 0;
    }
    return GatherWins(wins, count, bits);
}

} // namespace

void RandomSeed(std::uint32_t seed) {
    SeedState(seed);
    seeded = true;
    next = 0;
    filled = 0;
}

void Randomize() {
    RandomSeed(static_cast<std::uint32_t>(ClockSeconds()));
}

std::int32_t RandomBelow(std::int32_t n) {
    if (n == 0) {
        return 0;
    }
    Refill(1);
    return buffer[next++] % n;
}

const std::int32_t* RandomPeek(int count) {
    assert(count >= 0 && count <= RandomLookAheadMax);
    Refill(count);
    return buffer + next;
}

void RandomConsume(int count) {
    assert(count >= 0 && count <= filled - next);
    next += count;
}

void RandomDiscard(std::int64_t count) {
    while (count > 0) {
        const auto step = static_cast<int>(std::min<std::int64_t>(count, filled - next));
        if (step == 0) {
            Refill(1);
            continue;
        }
        next += step;
        count -= step;
    }
}

std::int64_t RandomWinners(std::int64_t count, BirthChance chance, std::uint64_t* bits) {
    static_assert(RandomLookAheadMax % 64 == 0, "each look fills whole words");
    const bool tenths = chance.WholeTenths();
    const auto parts = std::clamp(chance.parts, 0, ChanceParts);
    const auto below = tenths ? static_cast<std::uint32_t>(parts / PartsPerTenth)
                              : static_cast<std::uint32_t>(WinningDraws({parts}));
    std::int64_t won = 0;
    for (std::int64_t done = 0; done < count; done += RandomLookAheadMax) {
        const auto take =
            static_cast<int>(std::min<std::int64_t>(count - done, RandomLookAheadMax));
        Refill(take);
        won += tenths ? TenthWinners(buffer + next, take, below, bits + done / 64)
                      : FineWinners(buffer + next, take, below, bits + done / 64);
        next += take;
    }
    return won;
}
