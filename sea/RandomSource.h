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
