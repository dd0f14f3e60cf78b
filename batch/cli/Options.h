#pragma once
// The command line of quorrin-batch.

#include "batch/drawing/ChartFormat.h"
#include "batch/outputs/OutputKinds.h"
#include "batch/run/Experiment.h"
#include "batch/run/SeaAnimation.h"
#include "batch/run/Sweep.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// quorrin-batch merge: the shards' files of one sweep joined into --out, or
// checked for the runs missing (--check).
struct MergeRequest {
    std::string out;
    bool check = false;
    std::vector<std::string> inputs;
};

// quorrin-batch chart: the chart of a sweep drawn from its saved tables.
struct ChartRequest {
    std::string chart;
    ChartFormat format = ChartFormat::Png;
    ChartSize size;
    std::vector<std::string> inputs;
};

struct Options {
    Sweep sweep;
    RunLimits limits{.generations = 1000};
    Outputs outputs;
    ChartFormat chartFormat = ChartFormat::Png;
    ChartSize chartSize;
    std::string initial; // empty: the sea is filled
    int jobs = 1;
    bool quiet = false;
    bool resume = false; // take up the sweep whose outputs are there
    // A command on saved files instead of a sweep.
    std::optional<MergeRequest> merge;
    std::optional<ChartRequest> chart;
};

// Reads the command line into `options`. Returns the exit status to end
// with at once: 0 after --help or --version, 2 after a bad argument (with one
// line on stderr naming it, its value and what is allowed); nothing when the
// tool is to go on. `clockSeconds` seeds the one run made when no seed is
// given.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, std::int64_t clockSeconds,
                                    Options& options);
