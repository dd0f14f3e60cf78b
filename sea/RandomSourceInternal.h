#pragma once
// The random source's look-ahead and reseed, internal to the simulation: the
// rule reads the coming numbers without a branch per cell, and Randomize
// starts the stream of the clock's second.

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
