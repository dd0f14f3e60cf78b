#pragma once
// The clock that Randomize reads, in whole seconds. Like the display
// operations it is defined by whoever links the simulation: the window reads
// the system clock, the batch tool hands in the seed of the run it starts.

#include <cstdint>

std::int64_t ClockSeconds();
