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
#include <utility>
#include <vector>

namespace {

// The files of the outputs asked for, each opened before any run starts and
// given its name only when the sweep is over.
class OutputFiles {
public:
    // Opens the file of every output asked for. On a fault says on stderr
    // which output and why, and returns false; nothing is left behind.
    bool Open(const Outputs& outputs) {
        for (const OutputPath* output : outputs.All()) {
            if (output->path.empty()) {
                continue;
            }
            for (const auto& [other, file] : files_) {
                if (other->path == output->path) {
                    std::cerr << "quorrin-batch: " << output->option << " " << output->path
                              << ": the same file as " << other->option
                              << "; each output needs its own file (see --help)\n";
                    return false;
                }
            }
            std::string problem;
            std::unique_ptr<OutputFile> file = OutputFile::Open(output->path, problem);
            if (!file) {
                std::cerr << "quorrin-batch: " << output->option << " " << output->path << ": "
                          << problem
                          << "; give a file in a folder that exists and can be written\n";
                return false;
            }
            files_.emplace_back(output, std::move(file));
        }
        return true;
    }

    // The file of `output`; null when it was not asked for (or was dropped).
    OutputFile* Of(const OutputPath& output) {
        for (auto& [asked, file] : files_) {
            if (asked == &output) {
                return file.get();
            }
        }
        return nullptr;
    }

    // Leaves `output` unwritten: its file is removed, an older one stays.
    void Drop(const OutputPath& output) {
        std::erase_if(files_, [&](const auto& entry) { return entry.first == &output; });
    }

    // Gives every file its name.
    void Commit() {
        for (auto& [output, file] : files_) {
            file->Commit();
        }
    }

private:
    std::vector<std::pair<const OutputPath*, std::unique_ptr<OutputFile>>> files_;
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
    const Outputs& outputs = options.outputs;
    OutputFiles files;
    if (!files.Open(outputs)) {
        return 2;
    }

    CatchInterrupts();
    try {
        OutputFile* tableFile = files.Of(outputs.table);
        CsvWriter table(tableFile != nullptr ? tableFile->Stream() : stdout);
        std::optional<SummaryWriter> summary;
        std::optional<FinalSeaWriter> finalSea;
        std::vector<RunSink*> sinks{&table};
        if (OutputFile* file = files.Of(outputs.summary)) {
            sinks.push_back(&summary.emplace(file->Stream()));
        }
        if (OutputFile* file = files.Of(outputs.finalSea)) {
            sinks.push_back(&finalSea.emplace(file->Stream()));
        }
        std::optional<ChartData> chart;
        if (files.Of(outputs.chart) != nullptr) {
            sinks.push_back(&chart.emplace(CountNumbers(options.sweep.chances) > 1
                                               ? ChartKind::OverChances
                                               : ChartKind::OverGenerations,
                                           options.limits.generations));
        }
        SeaPicture picture;
        if (files.Of(outputs.picture) != nullptr) {
            sinks.push_back(&picture);
        }

        std::optional<ProgressBar> bar;
        if (!options.quiet && isatty(STDERR_FILENO)) {
            bar.emplace();
        }
        const SweepOutcome outcome = RunSweep(options.sweep, options.limits, options.jobs, sinks,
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
            WriteBytes(*files.Of(outputs.chart),
                       RenderChart(*chart,
                                   DescribeSweep(options.limits.fill, options.sweep,
                                                 options.limits.generations),
                                   options.chartSize, options.chartFormat));
        }
        if (OutputFile* file = files.Of(outputs.picture)) {
            if (picture.HasSea()) {
                WriteBytes(*file, picture.Png());
            } else {
                files.Drop(outputs.picture); // interrupted before the run ended: no picture
            }
        }
        files.Commit();
        if (tableFile == nullptr && std::fflush(stdout) != 0) {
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
