/*
 * Supplies the tool's own do-nothing SweepMoment and its ordinary checkpoint period.
 */
#include "batch/SweepCheckpoints.h"
#include "batch/SweepMoment.h"

void SweepMoment(const char*) {}

std::chrono::milliseconds SweepCheckpointPeriod() {
    return CheckpointPeriod;
}
