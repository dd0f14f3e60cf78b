#pragma once
// quorrin-batch chart: the chart of a sweep drawn from its saved tables (the
// whole sweep's, or its shards', given in any order), exactly as the sweep
// draws it: the tables' runs are handed to the chart's data in the sweep's
// order, the title tells the whole sweep, and the kind follows its chances.
// The phase, survival and sizes charts (ChartKinds.h) are drawn from the
// sweep's outcomes and survival files instead, by --chart-kind or by default
// where those files are given.

#include "batch/base/StandardDescriptors.h"
#include "batch/cli/CommandLine.h"
#include "batch/drawing/ChartData.h"
#include "batch/drawing/ChartFormat.h"

#include <string>
#include <vector>

// The chart to draw, its kind (empty: the default for the sweep), and the
// tables, outcomes and survival it is drawn from.
struct ChartRequest {
    std::string chart;
    ChartFormat format = ChartFormat::Png;
    ChartSize size;
    std::string kind;
    std::string measure; // empty: the outcomes
    std::string outcomes;
    std::string survival;
    std::vector<std::string> inputs;
};

// Adds chart's description and options to its own `command`, to be read into
// `request`.
OptionChecks AddChartOptions(CLI::App& command, ChartRequest& request);

// Carries out `request`, with messages on stderr. Returns the exit status: 0
// drawn (an unfinished sweep's runs present, said so on stderr); 1 a write
// that failed or drawings that cannot be loaded; 2 a bad input, when nothing is created, truncated
// or renamed; 130 interrupted, without the chart.
int RunChartCommand(const ChartRequest& request, const ClosedAtStart& closed);
