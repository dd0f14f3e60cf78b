// A display that does nothing: the benchmarks time the simulation alone.
#include "NullDisplay.h"

#include "sea/SeaDisplay.h"

void PaintCell(std::int32_t, std::int32_t, CellKind) {}
void ShowPopulation(std::int32_t, std::int32_t) {}
void ShowIterations(std::int32_t) {}
void PumpMessages() {}

#include "sea/Clock.h"

// A clock that stands still, so that every Random Fish of a run scatters the
// same sea and a measurement does not depend on the second it started in.
std::int64_t ClockSeconds() {
    return BenchSeed;
}
