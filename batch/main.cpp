// quorrin-batch: the sea without a window. Runs the simulation for every
// birth chance and seed of a sweep, in worker processes, and writes what
// each generation counted as a CSV table, with a summary per run, a chart of
// the sweep, a picture of the final sea and an animation of the run if asked;
// or works on the files of sweeps saved before (merge, chart).
#include "batch/base/Interrupt.h"
#include "batch/base/StandardDescriptors.h"
#include "batch/cli/Options.h"
#include "batch/commands/ChartCommand.h"
#include "batch/commands/MergeCommand.h"
#include "batch/commands/SweepCommand.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything is opened: a closed stdout is not taken by a file or a
    // worker's socket, and a signal from now on leaves no temporary file.
    const ClosedAtStart closed = OpenClosedStandardDescriptors();
    CatchInterrupts();

    Options options;
    if (std::optional<int> status =
            ParseCommandLine(argc, argv, static_cast<std::int64_t>(std::time(nullptr)), options)) {
        return *status;
    }
    const std::vector<std::string> command(argv, argv + argc);
    if (options.merge) {
        return RunMerge(*options.merge, command, closed);
    }
    if (options.chart) {
        return RunChartCommand(*options.chart, closed);
    }
    return RunSweepCommand(options, command, closed);
}
