#pragma once
// The program's one pseudo-random source, shared by the rule and the random
// fill. It starts in a fixed state, so until the first Randomize every run of
// the program draws the same numbers.

#include <cstdint>

// Reseeds the source from the clock, counted in whole seconds: two reseeds in
// the same second start the same stream.
void Randomize();

// 0 for n = 0 without drawing; otherwise draws exactly one number r of the
// stream (0..2147483647) and returns r % n.
std::int32_t RandomBelow(std::int32_t n);

// Starts the stream that belongs to `seed` (Randomize passes the clock).
void RandomSeed(std::uint32_t seed);

// How many numbers have been drawn since the program started.
std::uint64_t RandomDrawCount();

// For the rule's inner loop, which draws for some cells and not for others
// without a branch: the next `count` numbers of the stream, not yet drawn.
// Looking does not draw; RandomConsume(k) then draws the first k of them.
// count is at most RandomLookAheadMax.
constexpr int RandomLookAheadMax = 512;
const std::int32_t* RandomPeek(int count);
void RandomConsume(int count);
