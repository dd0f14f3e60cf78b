#pragma once
// Runs a sweep in at most `jobs` worker processes, forked from this one,
// whose sea is never touched and so stays in the program's start state. Each
// worker is given one run at a time and sends its rows and end back over a
// socket; this process hands them on in sweep order, whole run by whole run,
// but for the sinks that take the rows of the run next in order as they come
// (RunSink::TakesRowsAsMade): those get them at once, and only the runs
// after it are held back until their turn.
// The outputs whose text is made of a run's rows and end alone (the table,
// the summary) are written by the workers themselves, each with the writer
// the output has, into memory; this process only puts the texts of the runs
// into the output's file in sweep order, and is given no rows unless a sink
// takes them (RunSink::TakesRows).

#include "batch/run/Experiment.h"
#include "batch/run/RunSink.h"
#include "batch/run/Sweep.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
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

// An output whose text the workers make.
struct WorkerText {
    // Made in each worker: the output's writer, writing the text of the
    // runs it is given into `text`, without a header.
    std::function<std::unique_ptr<RunSink>(std::FILE* text)> make;
    // Where the texts go, in sweep order; it is flushed at the end of every
    // run, so that what a reader sees ends with a whole run.
    std::FILE* file;
    // The text of the run next in order may go into `file` as it is made
    // (as RunSink::TakesRowsAsMade).
    bool asMade;
    // The first runs whose text the file already holds.
    std::int64_t skipped = 0;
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
// they come, before the run is handed on. The texts of `texts` go into their
// files as the sinks are given the rows, before the run's end.
SweepOutcome RunSweep(const Sweep& sweep, const RunLimits& limits, int jobs,
                      const std::vector<RunSink*>& sinks, const std::vector<WorkerText>& texts,
                      const std::function<void(const SweepProgress&)>& progress,
                      const AnimationBytes& animation = {}, std::int64_t firstRun = 0);
