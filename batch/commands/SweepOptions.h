#pragma once
// The sweep's options: the tool's own, read when no command is named.

#include "batch/cli/CommandLine.h"
#include "batch/drawing/ChartFormat.h"
#include "batch/drawing/ChartKinds.h"
#include "batch/outputs/OutputKinds.h"
#include "batch/run/Experiment.h"
#include "batch/run/SeaAnimation.h"
#include "batch/run/Sweep.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Options {
    Sweep sweep;
    RunLimits limits{.generations = 1000};
    Outputs outputs;
    ChartFormat chartFormat = ChartFormat::Png;
    ChartSize chartSize;
    std::string chartKind;                  // as given; empty: the default for the sweep's shape
    ChartKind drawnKind = ChartKind::Lines; // the kind the chart is drawn as
    std::string chartMeasure; // what colours a phase diagram's cells; empty: the outcomes
    std::string initial;      // empty: the sea is filled; read when the sweep starts
    // Patterns placed in a sea filled with placedFill (CellOfRandomFish for
    // the random fill, drawn for each run's seed): each --initial with the
    // column and row of its --place, in the order given.
    struct Placed {
        std::string path;
        std::int64_t x;
        std::int64_t y;
    };
    std::vector<Placed> placed;
    std::uint8_t placedFill = Empty;
    int jobs = 1;
    bool quiet = false;
    bool resume = false; // take up the sweep whose outputs are there
    // A bad argument among the outputs, found while reading with an
    // --initial sea given: it is told once the sweep has read that sea, as a
    // fault in the sea comes first.
    std::string outputFault;
};

// Adds the sweep's options to `app`, the tool's own, grouped by concern in
// --help, to be read into `options`. `clockSeconds` seeds the one run made
// when no seed is given. The sea of --initial is not read here: the sweep
// reads it when it starts.
OptionChecks AddSweepOptions(CLI::App& app, Options& options, std::int64_t clockSeconds);
