#pragma once
// Where the random source stands in its stream, read from the stream itself
// rather than from a counter of the source's.

#include <cstdint>

// How many numbers the source has handed out since it was seeded with
// `seed`: the place in the stream of a std::mt19937 of that seed where the
// source's coming numbers stand. Looks at most `limit` numbers far; returns
// UINT64_MAX when they are not there.
std::uint64_t DrawsSinceSeed(std::uint32_t seed, std::uint64_t limit = 200'000);
