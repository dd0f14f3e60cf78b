#pragma once
// Runs a sweep in at most `jobs` worker processes, forked from this one,
// whose sea is never touched and so stays in the program's start state. Each
// worker is given one run at a time and sends its rows and end back over a
// socket; this process hands them on in sweep order, whole run by whole run.

#include "batch/Experiment.h"
#include "batch/RunSink.h"
#include "batch/Sweep.h"

#include <cstdint>
#include <functional>
#include <vector>

struct SweepOutcome {
    std::int64_t runsDone;  // handed on, whole
    std::int64_t runsTotal; // of this shard
    bool interrupted;       // stopped by interruptRequested
};

// Every run of the sweep, the rows and ends going to every sink. `progress`
// is called after every whole run handed on, and now and then while runs are
// under way. Stops early
// when interruptRequested is set: the workers are killed and the runs that
// had finished are still handed on, in sweep order. Every worker has ended
// when this returns or throws. Throws std::runtime_error when a worker fails.
// With an animation in `limits` (a sweep of one run), its bytes go to
// `animation` as they come, before the run is handed on.
SweepOutcome RunSweep(const Sweep& sweep, const RunLimits& limits, int jobs,
                      const std::vector<RunSink*>& sinks,
                      const std::function<void(const SweepProgress&)>& progress,
                      const AnimationBytes& animation = {});
