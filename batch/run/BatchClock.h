#pragma once
// The batch tool's side of the simulation's clock: Random Fish reads the seed
// of the run being filled.

#include <cstdint>

namespace batch {
extern std::int64_t clockSeed; // what the clock reads: the seed of the run being filled
} // namespace batch
