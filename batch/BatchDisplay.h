#pragma once
// The batch tool's side of the simulation's display and clock: it shows
// nothing, but keeps what a run needs to record.

#include <cstdint>

namespace batch {
extern std::int64_t clockSeed;   // what the clock reads: the seed of the run being filled
extern std::int32_t shownSharks; // the counts last shown
extern std::int32_t shownMinnows;
extern std::int32_t paintedCells; // cells painted since the run last set it to 0
} // namespace batch
