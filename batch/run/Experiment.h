#pragma once
// One run of an experiment on the program-wide sea: the fill, then
// generations as the window makes them, recording the counts as it goes.

#include "batch/run/RunSink.h"
#include "batch/run/SeaAnimation.h"
#include "batch/run/Sweep.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// How the sea of a run is filled at generation 0: Given is a sea of the
// user's own, drawn over the sea of Random Fish when the run has a seed.
enum class Fill { Random, Sharks, Minnows, Empty, Given };

// A cell of a given sea left as Random Fish scattered it.
constexpr std::uint8_t CellOfRandomFish = 3;

struct RunLimits {
    Fill fill = Fill::Random;
    std::int32_t generations = 1;
    std::int32_t every = 1;
    bool stopExtinct = false;
    bool stopStill = false;
    bool keepFinalSea = false;
    // Each run's rhythm and the means of its second half (RunOutcome).
    bool outcomes = false;
    // The summary tells each run's outcome, period and amplitude.
    bool outcomeColumns = false;
    // For Fill::Given: the sea, one CellKind value a cell, [x * height + y],
    // of the size of every run of the sweep; a cell of CellOfRandomFish
    // keeps what Random Fish put there (the runs then have seeds).
    std::vector<std::uint8_t> initialSea{};
    // An animation of the run's sea, made as it goes, with a frame every
    // frameEvery-th generation.
    std::optional<AnimationLook> animation{};
    std::int32_t frameEvery = 1;
    // The threads a generation of the run may use; the outputs are the same
    // for any number. When they were not asked for (threadsAsked false), a
    // sea of fewer than ThreadedSeaCells cells runs on one, as threads cost
    // more than they save there.
    std::int32_t threads = 1;
    bool threadsAsked = false;
    // The patterns of the sea measured at every recorded generation: all the
    // measures (--spatial), the clusters' sizes (--clusters).
    bool measureSpatial = false;
    bool measureClusters = false;
    // The measures go back to the parent with the run's end (for the
    // statistics); the files of them are written in the workers.
    bool patternsToParent = false;
};

constexpr std::int64_t ThreadedSeaCells = std::int64_t{1} << 20;

// Fills the sea and makes generations until the limit or a stop condition,
// handing each recorded row to `row` and, when there is an animation, adding
// the sea as a frame at generation 0, every frameEvery-th and the last;
// returns the run's end. A run with a seed (the random fill, or a given sea
// drawn over Random Fish) reseeds the random source and rewrites everything
// a run reads, so such runs may follow one another in a process. For a run
// without a seed the random source must be in the state the program starts
// with, which holds in a fresh process: the workers make such a run in one.
RunEnd RunExperiment(const RunSpec& run, const RunLimits& limits,
                     const std::function<void(const TableRow&)>& row,
                     SeaAnimation* animation = nullptr);
