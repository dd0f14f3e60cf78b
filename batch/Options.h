#pragma once
// The command line of quorrin-batch.

#include "batch/ChartData.h"
#include "batch/Experiment.h"
#include "batch/Sweep.h"

#include <cstdint>
#include <optional>
#include <string>

struct Options {
    Fill fill = Fill::Random;
    Sweep sweep;
    std::int32_t generations = 1000;
    std::int32_t every = 1;
    bool stopExtinct = false;
    bool stopStill = false;
    std::string out;      // empty: the table goes to stdout
    std::string summary;  // empty: no summary
    std::string finalSea; // empty: no final seas
    std::string chart;    // empty: no chart
    ChartFormat chartFormat = ChartFormat::Png;
    ChartSize chartSize;
    std::string picture; // empty: no picture of the final sea
    int jobs = 1;
    bool quiet = false;
};

// Reads the command line into `options`. Returns the exit status to end
// with at once: 0 after --help or --version, 2 after a bad argument (with one
// line on stderr naming it, its value and what is allowed); nothing when the
// tool is to go on. `clockSeconds` seeds the one run made when no seed is
// given.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, std::int64_t clockSeconds,
                                    Options& options);
