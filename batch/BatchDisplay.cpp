// The display operations and the clock of the simulation, for the batch
// tool: ShowPopulation records the counts, PaintCell counts the cells that
// change, and the clock reads the seed of the run about to be filled.
#include "batch/BatchDisplay.h"

#include "sea/Clock.h"
#include "sea/SeaDisplay.h"

namespace batch {
std::int64_t clockSeed = 0;
std::int32_t shownSharks = 0;
std::int32_t shownMinnows = 0;
std::int32_t paintedCells = 0;
} // namespace batch

void PaintCell(std::int32_t, std::int32_t, CellKind) {
    ++batch::paintedCells;
}

void ShowPopulation(std::int32_t sharks, std::int32_t minnows) {
    batch::shownSharks = sharks;
    batch::shownMinnows = minnows;
}

void ShowIterations(std::int32_t) {}

void PumpMessages() {}

std::int64_t ClockSeconds() {
    return batch::clockSeed;
}
