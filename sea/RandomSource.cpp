#include "sea/RandomSource.h"

#include "sea/Clock.h"
#include "sea/RandomSourceInternal.h"

#include <cassert>
#include <random>

namespace {

// The Mersenne Twister MT19937: a well-known generator whose output the C++
// standard fixes exactly (so a seed gives the same stream with every compiler
// and library), with a long period and cheap draws. This is std::mt19937 with
// its state held in 32-bit words: std::mt19937 keeps it in uint_fast32_t,
// which is 64 bits wide here and makes every draw about three times slower.
// The numbers are the same (the tests hold it against std::mt19937). Its
// 32-bit outputs are shifted right by one to give the non-negative 31-bit
// numbers the rule and the fill expect. Default-constructed it starts from
// the standard seed: the fixed start state.
using Mt19937 =
    std::mersenne_twister_engine<std::uint32_t, 32, 624, 397, 31, 0x9908b0dfU, 11, 0xffffffffU, 7,
                                 0x9d2c5680U, 15, 0xefc60000U, 18, 1812433253U>;
Mt19937 generator;

// Numbers are taken from the generator a block ahead, in stream order, and
// handed out from here; the stream seen through RandomBelow is unchanged.
constexpr int BufferSize = 2048;
std::int32_t buffer[BufferSize];
int next = 0;   // first number not yet drawn
int filled = 0; // end of the numbers taken from the generator

void Refill(int wanted) {
    if (filled - next >= wanted) {
        return;
    }
    int kept = 0;
    for (int i = next; i < filled; ++i) {
        buffer[kept++] = buffer[i];
    }
    for (int i = kept; i < BufferSize; ++i) {
        buffer[i] = static_cast<std::int32_t>(generator() >> 1);
    }
    next = 0;
    filled = BufferSize;
}

} // namespace

void RandomSeed(std::uint32_t seed) {
    generator.seed(seed);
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
