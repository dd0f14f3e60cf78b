#pragma once
// The random source's look-ahead and reseed, internal to the simulation: the
// rule reads the coming numbers without a branch per cell, and Randomize
// starts the stream of the clock's second. The program's source is one
// RandomStream; a plane sea of its own (PlaneSea) has another.

#include "sea/BirthChance.h"

#include <cstdint>

// Starts the stream that belongs to `seed`.
void RandomSeed(std::uint32_t seed);

// The next `count` numbers of the stream, not yet drawn. Looking does not
// draw; RandomConsume(k) then draws the first k of them. count is at most
// RandomLookAheadMax.
constexpr int RandomLookAheadMax = 512;
const std::int32_t* RandomPeek(int count);
void RandomConsume(int count);

// Draws the next `count` numbers without looking at them.
void RandomDiscard(std::int64_t count);

// Draws the next `count` numbers and marks which win a birth at `chance`, as
// BirthChance.h says (at whole tenths t as RandomBelow(10) < t would): bit
// i % 64 of bits[i / 64] for the i-th, the bits past the last number of its
// word 0. Returns how many are marked.
std::int64_t RandomWinners(std::int64_t count, BirthChance chance, std::uint64_t* bits);

// The generator's state words.
constexpr int RandomStateWords = 624;

// One stream of the generator (MT19937, its 32-bit numbers shifted right by
// one), with the numbers taken from it ahead of their draws. Until the first
// Seed it is the stream of the standard seed. The free functions above work
// on the program's own stream.
class RandomStream {
public:
    void Seed(std::uint32_t seed);
    // 0 for n = 0 without drawing; otherwise one draw r, returning r % n.
    std::int32_t Below(std::int32_t n);
    const std::int32_t* Peek(int count);
    void Consume(int count);
    // Draws `count` numbers unseen. They are passed over only when the
    // stream is next read, number by number or by jumping the generator
    // ahead, whichever is cheaper, all the discards since at once: the
    // stream after is the same.
    void Discard(std::int64_t count);
    std::int64_t Winners(std::int64_t count, BirthChance chance, std::uint64_t* bits);

    // This stream as it will stand after `count` more draws, reached by
    // jumping the generator ahead (RandomJump.h) beyond the numbers already
    // taken from it; this one does not move.
    RandomStream Ahead(std::int64_t count) const;

private:
    void Refill(int wanted);
    void SeedIfNot();
    void Settle() {
        if (pending_ != 0) {
            PassPending();
        }
    }
    void PassPending();

    static constexpr int BufferSize = 4 * RandomStateWords;
    std::uint32_t state_[RandomStateWords];
    // Numbers taken from the generator some blocks ahead, in stream order,
    // handed out from here.
    std::int32_t buffer_[BufferSize];
    int next_ = 0;   // first number not yet drawn
    int filled_ = 0; // end of the numbers taken from the generator
    bool seeded_ = false;
    std::int64_t pending_ = 0; // numbers discarded, not yet passed over
};

// The program's stream, which the free functions draw from.
RandomStream& ProgramStream();
