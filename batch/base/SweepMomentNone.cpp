/*
 * Gives sweep moments no effect and checkpoints their fixed period.
 */
#include "batch/base/SweepMoment.h"

void SweepMoment(const char*) {}

std::chrono::milliseconds SweepCheckpointPeriod() {
    return CheckpointPeriod;
}
