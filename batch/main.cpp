// quorrin-batch: the sea without a window. Runs the simulation for every
// birth chance and seed of a sweep, in worker processes, and writes what
// each generation counted as a CSV table, with a summary per run, a chart of
// the sweep, a picture of the final sea and an animation of the run if asked;
// or works on the files of sweeps saved before (merge, chart), or writes the
// sea's rule for explorers (rule).
#include "batch/base/Interrupt.h"
#include "batch/base/StandardDescriptors.h"
#include "batch/cli/CommandLine.h"
#include "batch/commands/ChartCommand.h"
#include "batch/commands/MergeCommand.h"
#include "batch/commands/RuleCommand.h"
#include "batch/commands/SweepCommand.h"
#include "batch/commands/SweepOptions.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything is opened: a closed stdout is not taken by a file or a
    // worker's socket, and a signal from now on leaves no temporary file.
    const ClosedAtStart closed = OpenClosedStandardDescriptors();
    CatchInterrupts();
    const std::vector<std::string> line(argv, argv + argc);

    // The commands: the sweep when none is named, or one on saved files.
    Options sweep;
    MergeRequest merge;
    ChartRequest chart;
    RuleRequest rule;
    const std::vector<Command> commands{
        {"",
         [&](CLI::App& app) {
             return AddSweepOptions(app, sweep, static_cast<std::int64_t>(std::time(nullptr)));
         },
         [&] { return RunSweepCommand(sweep, line, closed); }},
        {"merge", [&](CLI::App& app) { return AddMergeOptions(app, merge); },
         [&] { return RunMerge(merge, line, closed); }},
        {"chart", [&](CLI::App& app) { return AddChartOptions(app, chart); },
         [&] { return RunChartCommand(chart, closed); }},
        {"rule", [&](CLI::App& app) { return AddRuleOptions(app, rule); },
         [&] { return RunRuleCommand(rule, closed); }},
    };

    const Asked asked = ReadCommandLine(argc, argv, commands);
    return asked.command != nullptr ? asked.command->run() : asked.status;
}
