// The clock of the simulation, for the batch tool: it reads the seed of the
// run about to be filled.
#include "batch/run/BatchClock.h"

#include "sea/Clock.h"

namespace batch {
std::int64_t clockSeed = 0;
} // namespace batch

std::int64_t ClockSeconds() {
    return batch::clockSeed;
}
