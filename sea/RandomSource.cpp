#include "sea/RandomSource.h"

#include "sea/Clock.h"
#include "sea/RandomJump.h"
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
constexpr int StateWords = RandomStateWords;
constexpr int ShiftWords = 397;
constexpr std::uint32_t DefaultSeed = 5489U;
static_assert(StateWords - ShiftWords >= 8 && ShiftWords >= 8, "the renewal loops vectorise");

void SeedState(std::uint32_t* state, std::uint32_t seed) {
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
QUORRIN_BLOCK_CLONES void NextBlock(std::uint32_t* __restrict state, std::int32_t* __restrict out) {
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

// Beyond this many numbers past those taken, a discard jumps the generator
// ahead rather than renewing its state block by block: a jump costs about as
// much as renewing this many.
constexpr std::int64_t JumpFrom = std::int64_t{1} << 23;

RandomStream programStream;

} // namespace

static_assert(4 * StateWords - StateWords >= RandomLookAheadMax,
              "a look-ahead fits after a refill");

RandomStream& ProgramStream() {
    return programStream;
}

void RandomStream::SeedIfNot() {
    if (!seeded_) {
        SeedState(state_, DefaultSeed);
        seeded_ = true;
    }
}

void RandomStream::Refill(int wanted) {
    if (filled_ - next_ >= wanted) {
        return;
    }
    SeedIfNot();
    int kept = 0;
    for (int i = next_; i < filled_; ++i) {
        buffer_[kept++] = buffer_[i];
    }
    filled_ = kept;
    next_ = 0;
    while (filled_ + StateWords <= BufferSize) {
        NextBlock(state_, buffer_ + filled_);
        filled_ += StateWords;
    }
}

void RandomStream::Seed(std::uint32_t seed) {
    SeedState(state_, seed);
    seeded_ = true;
    next_ = 0;
    filled_ = 0;
    pending_ = 0;
}

std::int32_t RandomStream::Below(std::int32_t n) {
    if (n == 0) {
        return 0;
    }
    Settle();
    Refill(1);
    return buffer_[next_++] % n;
}

const std::int32_t* RandomStream::Peek(int count) {
    assert(count >= 0 && count <= RandomLookAheadMax);
    Settle();
    Refill(count);
    return buffer_ + next_;
}

void RandomStream::Consume(int count) {
    assert(count >= 0 && count <= filled_ - next_);
    next_ += count;
}

void RandomStream::Discard(std::int64_t count) {
    pending_ += count;
}

void RandomStream::PassPending() {
    std::int64_t count = pending_;
    pending_ = 0;
    if (count - (filled_ - next_) >= JumpFrom) {
        *this = Ahead(count);
        return;
    }
    while (count > 0) {
        const auto step = static_cast<int>(std::min<std::int64_t>(count, filled_ - next_));
        if (step == 0) {
            Refill(1);
            continue;
        }
        next_ += step;
        count -= step;
    }
}

RandomStream RandomStream::Ahead(std::int64_t count) const {
    RandomStream ahead = *this;
    ahead.pending_ = 0;
    count += pending_;
    const std::int64_t taken = filled_ - next_;
    if (count <= taken) {
        ahead.next_ += static_cast<int>(count);
        return ahead;
    }
    // The numbers taken all drawn: the generator's state words are the
    // window of the word sequence just before the next number, and a jump of
    // k numbers moves that window k words on.
    ahead.SeedIfNot();
    JumpMersenneState(ahead.state_, static_cast<std::uint64_t>(count - taken));
    ahead.next_ = 0;
    ahead.filled_ = 0;
    return ahead;
}

std::int64_t RandomStream::Winners(std::int64_t count, BirthChance chance, std::uint64_t* bits) {
    static_assert(RandomLookAheadMax % 64 == 0, "each look fills whole words");
    const bool tenths = chance.WholeTenths();
    const auto parts = std::clamp(chance.parts, 0, ChanceParts);
    const auto below = tenths ? static_cast<std::uint32_t>(parts / PartsPerTenth)
                              : static_cast<std::uint32_t>(WinningDraws({parts}));
    Settle();
    std::int64_t won = 0;
    for (std::int64_t done = 0; done < count; done += RandomLookAheadMax) {
        const auto take =
            static_cast<int>(std::min<std::int64_t>(count - done, RandomLookAheadMax));
        Refill(take);
        won += tenths ? TenthWinners(buffer_ + next_, take, below, bits + done / 64)
                      : FineWinners(buffer_ + next_, take, below, bits + done / 64);
        next_ += take;
    }
    return won;
}

void RandomSeed(std::uint32_t seed) {
    programStream.Seed(seed);
}

void Randomize() {
    RandomSeed(static_cast<std::uint32_t>(ClockSeconds()));
}

std::int32_t RandomBelow(std::int32_t n) {
    return programStream.Below(n);
}

const std::int32_t* RandomPeek(int count) {
    return programStream.Peek(count);
}

void RandomConsume(int count) {
    programStream.Consume(count);
}

void RandomDiscard(std::int64_t count) {
    programStream.Discard(count);
}

std::int64_t RandomWinners(std::int64_t count, BirthChance chance, std::uint64_t* bits) {
    return programStream.Winners(count, chance, bits);
}
