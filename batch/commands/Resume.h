#pragma once
// Taking up a sweep that the same command line began: its files (the table,
// the summary, the final seas) and their records tell how many runs each
// holds whole; the sweep goes on from the first run that not all of them
// hold, each file cut to the length of the runs it holds whole and given
// only the runs after them, so that what it ends with is byte for byte what
// a sweep never stopped writes. The
// statistics and the chart are made again from the table's runs, replayed.
// A file without a record (never written, or a sweep stopped before its
// first run was in place) holds no run of the sweep. A sweep of one run with
// a picture or an animation is made again whole: they need the run itself.

#include "batch/base/StandardDescriptors.h"
#include "batch/commands/SweepOptions.h"
#include "batch/outputs/OutputKinds.h"
#include "batch/outputs/SweepRecord.h"
#include "batch/run/RunSink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ResumePlan {
    std::int64_t firstRun = 0; // the shard's runs every output holds whole
    std::vector<SweepPart> earlierParts;
    // The files continued, with the length they are cut to: those of the
    // first `firstRun` runs. Empty when the sweep starts afresh.
    PerOutput continued;
    // Of those, the runs each holds beyond the first `firstRun`, which it is
    // not given again.
    PerOutput ahead;
    // The table's bytes that hold its first `firstRun` runs, which are handed
    // again to the outputs gathered over the runs (ReplayTable).
    std::int64_t replayBytes = 0;
    bool finished = false; // every run made and every output in place: nothing to do
    std::string note;      // a line to say on stderr, or empty
};

// Reads what the outputs that `options` asks for hold. On outputs that
// cannot be taken up (the table not in a file, a record of another sweep or
// none of ours, files that disagree) returns nothing and says why in
// `problem`, one line naming the argument, the value and what is wrong.
// Reads only: nothing is changed.
std::optional<ResumePlan> PlanResume(const Options& options, const ClosedAtStart& closed,
                                     std::string& problem);

// Hands the table's runs in its first `length` bytes, of `sweep`, to
// `sinks`, as the sweep handed them on; with the spatial measures of each
// run from the file at `spatialPath`, unless that is empty. Throws
// std::runtime_error when they cannot be read.
void ReplayTable(const std::string& path, std::int64_t length, const Sweep& sweep,
                 const std::vector<RunSink*>& sinks, const std::string& spatialPath = {});
