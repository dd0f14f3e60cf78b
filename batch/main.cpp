// quorrin-batch: the sea without a window. Runs the simulation for every
// birth chance and seed of a sweep, in worker processes, and writes what
// each generation counted as a CSV table, with a summary per run, a chart of
// the sweep and a picture of the final sea if asked.
#include "batch/Chart.h"
#include "batch/ChartData.h"
#include "batch/CsvWriter.h"
#include "batch/FinalSeaWriter.h"
#include "batch/Interrupt.h"
#include "batch/Options.h"
#include "batch/OutputFile.h"
#include "batch/ProgressBar.h"
#include "batch/SeaPicture.h"
#include "batch/SummaryWriter.h"
#include "batch/Workers.h"

#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

// The file of one option, or nothing when the option was not given.
struct Output {
    const char* option;
    const std::string& path;
    std::unique_ptr<OutputFile> file;
};

void WriteBytes(OutputFile& file, const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size()) {
        throw std::runtime_error("cannot write " + std::to_string(bytes.size()) + " bytes");
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (std::optional<int> status =
            ParseCommandLine(argc, argv, static_cast<std::int64_t>(std::time(nullptr)), options)) {
        return *status;
    }

    Output outputs[] = {{"--out", options.out, nullptr},
                        {"--summary", options.summary, nullptr},
                        {"--final-sea", options.finalSea, nullptr},
                        {"--chart", options.chart, nullptr},
                        {"--picture", options.picture, nullptr}};
    for (Output& output : outputs) {
        if (output.path.empty()) {
            continue;
        }
        for (const Output& other : outputs) {
            if (&other != &output && other.path == output.path && other.file) {
                std::cerr << "quorrin-batch: " << output.option << " " << output.path
                          << ": the same file as " << other.option
                          << "; each output needs its own file (see --help)\n";
                return 2;
            }
        }
        std::string problem;
        output.file = OutputFile::Open(output.path, problem);
        if (!output.file) {
            std::cerr << "quorrin-batch: " << output.option << " " << output.path << ": " << problem
                      << "; give a file in a folder that exists and can be written\n";
            return 2;
        }
    }

    CatchInterrupts();
    try {
        CsvWriter table(outputs[0].file ? outputs[0].file->Stream() : stdout);
        std::optional<SummaryWriter> summary;
        std::optional<FinalSeaWriter> finalSea;
        std::vector<RunSink*> sinks{&table};
        if (outputs[1].file) {
            sinks.push_back(&summary.emplace(outputs[1].file->Stream()));
        }
        if (outputs[2].file) {
            sinks.push_back(&finalSea.emplace(outputs[2].file->Stream()));
        }
        std::optional<ChartData> chart;
        if (outputs[3].file) {
            sinks.push_back(&chart.emplace(CountNumbers(options.sweep.chances) > 1
                                               ? ChartKind::OverChances
                                               : ChartKind::OverGenerations,
                                           options.generations));
        }
        SeaPicture picture;
        if (outputs[4].file) {
            sinks.push_back(&picture);
        }

        const RunLimits limits{
            options.fill,      options.generations,
            options.every,     options.stopExtinct,
            options.stopStill, outputs[2].file != nullptr || outputs[4].file != nullptr};
        std::optional<ProgressBar> bar;
        if (!options.quiet && isatty(STDERR_FILENO)) {
            bar.emplace();
        }
        const SweepOutcome outcome = RunSweep(options.sweep, limits, options.jobs, sinks,
                                              [&](const SweepProgress& progress) {
                                                  if (bar) {
                                                      bar->Show(progress);
                                                  }
                                              });
        if (bar) {
            bar->Finish();
        }
        // The chart and the picture show the runs that finished, like the table.
        if (chart) {
            WriteBytes(*outputs[3].file,
                       RenderChart(*chart,
                                   DescribeSweep(options.fill, options.sweep, options.generations),
                                   options.chartSize, options.chartFormat));
        }
        if (outputs[4].file) {
            if (picture.HasSea()) {
                WriteBytes(*outputs[4].file, picture.Png());
            } else {
                outputs[4].file.reset(); // interrupted before the run ended: no picture
            }
        }
        for (Output& output : outputs) {
            if (output.file) {
                output.file->Commit();
            }
        }
        if (!outputs[0].file && std::fflush(stdout) != 0) {
            throw std::runtime_error("cannot write the table to stdout");
        }
        if (outcome.interrupted) {
            std::cerr << "quorrin-batch: interrupted: kept the " << outcome.runsDone
                      << " finished runs of " << outcome.runsTotal << ", each whole\n";
            return 130;
        }
    } catch (const std::exception& error) {
        std::cerr << "quorrin-batch: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
