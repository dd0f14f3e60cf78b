#pragma once
// One run of an experiment on the program-wide sea: the fill, then
// generations as the window makes them, recording the counts as it goes.

#include "batch/RunSink.h"
#include "batch/Sweep.h"

#include <cstdint>
#include <functional>

// How the sea of a run is filled at generation 0.
enum class Fill { Random, Sharks, Minnows, Empty };

struct RunLimits {
    Fill fill = Fill::Random;
    std::int32_t generations = 1;
    std::int32_t every = 1;
    bool stopExtinct = false;
    bool stopStill = false;
    bool keepFinalSea = false;
};

// Fills the sea and makes generations until the limit or a stop condition,
// handing each recorded row to `row`; returns the run's end. The random fill
// reseeds the random source and rewrites everything a run reads, so random
// runs may follow one another in a process. For the seedless fills the
// random source must be in the state the program starts with, which holds in
// a fresh process: the workers make such a run in one.
RunEnd RunExperiment(const RunSpec& run, const RunLimits& limits,
                     const std::function<void(const TableRow&)>& row);
