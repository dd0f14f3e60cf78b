// A display that does nothing: the benchmarks time the simulation alone.
#include "sea/SeaDisplay.h"

void PaintCell(std::int32_t, std::int32_t, CellKind) {}
void ShowPopulation(std::int32_t, std::int32_t) {}
void ShowIterations(std::int32_t) {}
void PumpMessages() {}

#include "sea/Clock.h"

#include <ctime>

std::int64_t ClockSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}
