#pragma once
// Runs a sweep in at most `jobs` worker processes, forked from this one,
// whose sea is never touched and so stays in the program's start state. Each
// worker is given one run at a time and sends its rows and end back over a
// socket; this process hands them on in sweep order, whole run by whole run,
// but for the sinks that take the rows of the run next in order as they come
// (RunSink::TakesRowsAsMade): those get them at once, and only the runs
// after it are held back until their turn.

#include "batch/run/Experiment.h"
#include "batch/run/RunSink.h"
#include "batch/run/Sweep.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SweepOutcome {
    std::int64_t runsDone;  // of this shard, whole: those before the first run given included
    std::int64_t runsTotal; // of this shard
    bool interrupted;       // stopped by interruptRequested
    // Why the sweep failed (a worker that died, naming its run); empty when
    // it did not.
    std::string failure;
};

// The runs of the sweep from its `firstRun`-th on (those before were made
// earlier), the rows and ends going to every sink. `progress` is called after
// every whole run handed on, and now and then while runs are under way, with
// the runs of this call. Stops early when interruptRequested is set, or when
// a worker dies before its run is done: the workers are killed and the runs
// that had finished before the first unfinished one are still handed on, so
// that the sinks always hold the sweep's runs up to some run, whole (those
// that take rows as they are made hold the rows so far of the run after it
// too, for the caller to cut off). Every
// worker has ended when this returns or throws. Throws std::runtime_error
// when a worker cannot be started or sends what it should not. With an
// animation in `limits` (a sweep of one run), its bytes go to `animation` as
// they come, before the run is handed on.
SweepOutcome RunSweep(const Sweep& sweep, const RunLimits& limits, int jobs,
                      const std::vector<RunSink*>& sinks,
                      const std::function<void(const SweepProgress&)>& progress,
                      const AnimationBytes& animation = {}, std::int64_t firstRun = 0);
