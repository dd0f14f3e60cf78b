#include "batch/commands/SweepCommand.h"

#include "batch/base/Interrupt.h"
#include "batch/base/MessageText.h"
#include "batch/base/StandardDescriptors.h"
#include "batch/base/SweepMoment.h"
#include "batch/cli/Options.h"
#include "batch/commands/ProgressBar.h"
#include "batch/commands/Resume.h"
#include "batch/drawing/Chart.h"
#include "batch/drawing/ChartData.h"
#include "batch/drawing/Drawing.h"
#include "batch/drawing/SeaPicture.h"
#include "batch/formats/CsvWriter.h"
#include "batch/formats/FinalSeaWriter.h"
#include "batch/formats/SummaryWriter.h"
#include "batch/formats/SweepStats.h"
#include "batch/outputs/OutputFile.h"
#include "batch/outputs/SweepCheckpoints.h"
#include "batch/outputs/SweepRecord.h"
#include "batch/run/SeaMemory.h"
#include "batch/workers/FileLimit.h"
#include "batch/workers/Workers.h"

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// "--summary a.csv", or what the table on stdout is called.
std::string Named(const Outputs& outputs, const OutputPath& output) {
    return &output == &outputs.table && output.path.empty()
               ? std::string("stdout, where the table goes")
               : output.option + (" " + ShortenedForMessage(output.path));
}

// The files of the outputs asked for, each opened before any run starts and
// given its name only when it is complete.
class OutputFiles {
public:
    // Finds what every output asked for leads to (the table's is stdout
    // without --out), refuses two that lead to one file, and then opens them.
    // On a fault says on stderr which output and why, and returns false;
    // nothing is left behind.
    // The files in `continued` are opened as they are, cut to the length
    // given, to be written on.
    bool Open(const Outputs& outputs, const ClosedAtStart& closed,
              const std::vector<std::pair<const OutputPath*, std::int64_t>>& continued) {
        std::vector<std::pair<const OutputPath*, OutputTarget>> targets;
        for (const OutputPath* output : outputs.All()) {
            std::string problem;
            std::optional<OutputTarget> target;
            if (output == &outputs.table && output->path.empty()) {
                target = StdoutTarget(closed, problem);
                if (!target) {
                    std::cerr << "quorrin-batch: the table goes to stdout, but " << problem
                              << "; give --out FILE (see --help)\n";
                    return false;
                }
            } else if (!output->path.empty()) {
                target = FindOutputTarget(output->path, closed, problem);
                if (!target) {
                    Refuse(outputs, *output, problem);
                    return false;
                }
            } else {
                continue;
            }
            for (const auto& [other, otherTarget] : targets) {
                if (SameFile(*target, otherTarget)) {
                    std::cerr << "quorrin-batch: " << Named(outputs, *output)
                              << ": the same file as " << Named(outputs, *other)
                              << "; each output needs its own file (see --help)\n";
                    return false;
                }
            }
            targets.emplace_back(output, std::move(*target));
        }
        // A file of the sweep gets its record beside it, FILE.json, which
        // must be a name of its own too.
        for (const auto& [output, target] : targets) {
            if (target.kind != OutputKind::Replaced) {
                continue;
            }
            const std::string record = RecordPathOf(output->path);
            const std::string name = record.substr(record.rfind('/') + 1);
            const long longest = pathconf(target.folder.c_str(), _PC_NAME_MAX);
            if (longest > 0 && name.size() > static_cast<std::size_t>(longest)) {
                std::cerr << "quorrin-batch: " << Named(outputs, *output)
                          << ": the name leaves no room for its record beside it, "
                          << ShortenedForMessage(name) << ", as a name here is at most " << longest
                          << " bytes; give a shorter name (see --help)\n";
                return false;
            }
            std::string problem;
            const std::optional<OutputTarget> recordTarget =
                FindOutputTarget(record, closed, problem);
            for (const auto& [other, otherTarget] : targets) {
                if (recordTarget && SameFile(*recordTarget, otherTarget)) {
                    std::cerr << "quorrin-batch: " << Named(outputs, *other) << ": the record of "
                              << Named(outputs, *output)
                              << " goes there; each output needs its own file (see --help)\n";
                    return false;
                }
            }
        }
        for (const auto& [output, target] : targets) {
            std::string problem;
            const auto cut = std::find_if(continued.begin(), continued.end(),
                                          [&](const auto& entry) { return entry.first == output; });
            std::unique_ptr<OutputFile> file =
                cut != continued.end() ? OutputFile::Continue(target, cut->second, problem)
                                       : OutputFile::Open(target, problem);
            if (!file) {
                Refuse(outputs, *output, problem);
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

    // Throws OutputError when a write into any of them failed.
    void Check() const {
        for (const auto& [output, file] : files_) {
            file->Check();
        }
    }

    // Gives the file of `output`, if asked for, its name.
    void Commit(const OutputPath& output) {
        if (OutputFile* file = Of(output)) {
            file->Commit();
        }
    }

private:
    static void Refuse(const Outputs& outputs, const OutputPath& output,
                       const std::string& problem) {
        std::cerr << "quorrin-batch: " << Named(outputs, output) << ": " << problem
                  << "; give a file in a folder that exists and can be written\n";
    }

    std::vector<std::pair<const OutputPath*, std::unique_ptr<OutputFile>>> files_;
};

// Looks, after every run handed on, at whether a write of an output failed,
// so that a full disk stops the sweep at once rather than at its end.
class CheckOutputs : public RunSink {
public:
    explicit CheckOutputs(const OutputFiles& files) : files_(files) {}
    void Row(const TableRow&) override {}
    bool TakesRowsAsMade() const override { return true; } // it keeps no rows
    void RunFinished(const RunEnd&) override { files_.Check(); }

private:
    const OutputFiles& files_;
};

// How a sweep ended, as its record tells it.
const char* EndedBy(const std::string& failure, bool interrupted) {
    if (!failure.empty()) {
        return "failed";
    }
    return interrupted ? "interrupted" : "finished";
}

// "the chart is not written": what an interruption leaves out.
std::string NotWritten(bool chart, bool picture) {
    if (chart && picture) {
        return "the chart and the picture are not written";
    }
    return chart ? "the chart is not written" : "the picture is not written";
}

} // namespace

int RunSweepCommand(const Options& options, const std::vector<std::string>& command,
                    const ClosedAtStart& closed) {
    // A sea the memory cannot hold is refused before anything starts.
    if (const std::string tooLarge = SeaTooLarge(options.sweep, options.limits);
        !tooLarge.empty()) {
        std::cerr << "quorrin-batch: " << tooLarge << " (see --help)\n";
        return 2;
    }
    const Outputs& outputs = options.outputs;
    // A sweep that is to draw loads the drawings now, so that a tool
    // installed without them says so before any run rather than after all.
    if (!outputs.chart.path.empty() || !outputs.picture.path.empty()) {
        try {
            Drawing();
        } catch (const std::exception& error) {
            std::cerr << "quorrin-batch: " << error.what() << "\n";
            return 1;
        }
    }
    ResumePlan resume;
    if (options.resume) {
        std::string problem;
        std::optional<ResumePlan> plan = PlanResume(options, closed, problem);
        if (!plan) {
            std::cerr << "quorrin-batch: " << problem << "\n";
            return 2;
        }
        resume = std::move(*plan);
        if (resume.finished) {
            std::cerr << "quorrin-batch: --resume: the sweep had finished, all its "
                      << options.sweep.Size() << " runs; nothing to do\n";
            return 0;
        }
        if (!resume.note.empty()) {
            std::cerr << resume.note << "\n";
        }
    }
    const auto continued = [&resume](const OutputPath& output) -> std::optional<std::int64_t> {
        for (const auto& [path, length] : resume.continued) {
            if (path == &output) {
                return length;
            }
        }
        return std::nullopt;
    };
    OutputFiles files;
    if (!files.Open(outputs, closed, resume.continued)) {
        return 2;
    }
    int jobs = WorkersWithinFileLimit(options.jobs);
    if (jobs < options.jobs) {
        std::cerr << "quorrin-batch: --jobs " << options.jobs << ": the limit on open files ("
                  << OpenFileLimit() << ") allows " << jobs << " workers; running " << jobs << "\n";
    }
    // Each worker holds a sea: as many as the memory holds the largest of.
    if (const std::uint64_t fit = MemoryAllowed() / LargestRunBytes(options.sweep, options.limits);
        fit < static_cast<std::uint64_t>(jobs)) {
        std::cerr << "quorrin-batch: --jobs " << jobs << ": the memory holds the seas of " << fit
                  << " workers; running " << std::max<std::uint64_t>(fit, 1) << "\n";
        jobs = static_cast<int>(std::max<std::uint64_t>(fit, 1));
    }

    try {
        // A table in a regular file takes the rows of the run next in order
        // as they come: the checkpoints cut off those of a run that does not
        // finish.
        const SweptSettings swept = options.sweep.Swept();
        CsvWriter table(files.Of(outputs.table)->Stream(), !continued(outputs.table),
                        files.Of(outputs.table)->Regular(), swept);
        std::optional<SummaryWriter> summary;
        std::optional<FinalSeaWriter> finalSea;
        std::vector<RunSink*> sinks{&table};
        std::vector<SweepCheckpoints::Output> growing{{files.Of(outputs.table), "table"}};
        if (OutputFile* file = files.Of(outputs.summary)) {
            sinks.push_back(&summary.emplace(file->Stream(), !continued(outputs.summary), swept));
            growing.push_back({file, "summary"});
        }
        if (OutputFile* file = files.Of(outputs.finalSea)) {
            sinks.push_back(&finalSea.emplace(file->Stream(), swept));
            growing.push_back({file, "final-sea"});
        }
        // A sweep of one birth chance is charted over the generations, one of
        // several over the chances.
        std::optional<ChartOverGenerations> overGenerations;
        std::optional<ChartOverChances> overChances;
        if (files.Of(outputs.chart) != nullptr) {
            if (CountNumbers(options.sweep.chances) > 1) {
                sinks.push_back(&overChances.emplace());
            } else {
                sinks.push_back(&overGenerations.emplace(options.limits.generations));
            }
        }
        SeaPicture picture;
        if (files.Of(outputs.picture) != nullptr) {
            sinks.push_back(&picture);
        }
        std::optional<StatsWriter> stats;
        if (OutputFile* file = files.Of(outputs.stats)) {
            sinks.push_back(&stats.emplace(file->Stream(), swept));
        }
        // A sweep taken up again: the statistics and the chart gather the
        // runs made before from the table, as the sweep handed them on.
        if (const std::optional<std::int64_t> length = continued(outputs.table)) {
            std::vector<RunSink*> replayed;
            for (RunSink* sink : std::initializer_list<RunSink*>{
                     overGenerations ? &*overGenerations : nullptr,
                     overChances ? &*overChances : nullptr, stats ? &*stats : nullptr}) {
                if (sink != nullptr) {
                    replayed.push_back(sink);
                }
            }
            ReplayTable(outputs.table.path, *length, options.sweep, replayed);
        }
        CheckOutputs check(files);
        sinks.push_back(&check);
        // Last, so that a checkpoint finds every output written up to the run.
        SweepCheckpoints checkpoints(BeginRecord(command, options.sweep, options.limits,
                                                 resume.firstRun, resume.earlierParts),
                                     growing);
        sinks.push_back(&checkpoints);

        // The animation goes into its file as the worker makes it.
        AnimationBytes animation;
        if (OutputFile* file = files.Of(outputs.animation)) {
            animation = [file, &outputs](const std::uint8_t* bytes, std::size_t size) {
                if (std::fwrite(bytes, 1, size, file->Stream()) != size) {
                    throw std::runtime_error("cannot write " + outputs.animation.path);
                }
            };
        }
        std::optional<ProgressBar> bar;
        if (!options.quiet && isatty(STDERR_FILENO)) {
            bar.emplace();
        }
        // A worker that died or an output that failed ends the sweep as an
        // interruption does: the runs finished before it are kept, whole and
        // resumable, and the tool says why it failed.
        std::string failure;
        bool interrupted = false;
        try {
            const SweepOutcome outcome = RunSweep(
                options.sweep, options.limits, jobs, sinks,
                [&](const SweepProgress& progress) {
                    if (bar) {
                        bar->Show(progress);
                    }
                },
                animation, resume.firstRun);
            failure = outcome.failure;
            interrupted = outcome.interrupted;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (bar) {
            bar->Finish();
        }
        SweepMoment("swept");
        try {
            checkpoints.Finish(EndedBy(failure, interrupted));
        } catch (const OutputError& error) {
            if (failure.empty()) {
                failure = error.what();
            }
        }
        const std::int64_t runsDone = checkpoints.RunsComplete();
        const std::string kept = "kept the " + std::to_string(runsDone) + " finished runs of " +
                                 std::to_string(options.sweep.Size()) + ", each whole";
        if (!failure.empty()) {
            std::cerr << "quorrin-batch: " << failure << "; " << kept << "\n";
            return 1;
        }
        // Stopped before any run finished: no file is made, and an older
        // file of each name stays as it was.
        if (runsDone == 0 && (interrupted || interruptRequested)) {
            for (const OutputPath* output : {&outputs.stats, &outputs.chart, &outputs.picture}) {
                files.Drop(*output);
            }
        }
        if (stats && files.Of(outputs.stats) != nullptr) {
            stats->Finish();
            checkpoints.CommitWhole(*files.Of(outputs.stats), "stats");
        }
        // The animation is of the one run: whole once it finished, or none.
        if (runsDone == 0) {
            files.Drop(outputs.animation);
        }
        files.Commit(outputs.animation);

        // The chart and the picture show the runs that finished, like the
        // table; drawing them cannot stop half-way, so an interruption while
        // they are drawn ends the tool at once, without them.
        if (files.Of(outputs.picture) != nullptr && !picture.HasSea()) {
            files.Drop(outputs.picture); // interrupted before the run ended: no picture
        }
        OutputFile* chartFile = files.Of(outputs.chart);
        OutputFile* pictureFile = files.Of(outputs.picture);
        const bool drawn = chartFile != nullptr || pictureFile != nullptr;
        bool stoppedAfterSweep = interruptRequested && !interrupted;
        if (drawn && !stoppedAfterSweep) {
            std::vector<std::string> unfinished;
            for (OutputFile* file : {chartFile, pictureFile}) {
                if (file != nullptr) {
                    unfinished.push_back(file->UnfinishedPath());
                }
            }
            EndAtOnceOnInterrupt(
                unfinished, "quorrin-batch: interrupted: " + kept + "; " +
                                NotWritten(chartFile != nullptr, pictureFile != nullptr) + "\n");
            // A stop that came after the look above and before the handler
            // was told to end at once: the same as one before the drawing.
            stoppedAfterSweep = interruptRequested && !interrupted;
        }
        if (drawn && !stoppedAfterSweep) {
            SweepMoment("drawing");
            if (chartFile != nullptr) {
                const std::string title =
                    DescribeSweep(options.limits.fill, options.sweep, options.limits.generations);
                chartFile->Write(overChances ? RenderChart(*overChances, swept, title,
                                                           options.chartSize, options.chartFormat)
                                             : RenderChart(*overGenerations, swept, title,
                                                           options.chartSize, options.chartFormat));
            }
            if (pictureFile != nullptr) {
                pictureFile->Write(picture.Png());
            }
            LeaveEndAtOnce();
            files.Commit(outputs.chart);
            files.Commit(outputs.picture);
        }
        LeaveEndAtOnce();
        if (!interruptRequested) {
            checkpoints.Seal(); // every output asked for is in place
        }
        if (interruptRequested) {
            std::cerr << "quorrin-batch: interrupted: " << kept
                      << (drawn && stoppedAfterSweep
                              ? "; " + NotWritten(chartFile != nullptr, pictureFile != nullptr)
                              : std::string())
                      << "\n";
            return 130;
        }
    } catch (const std::exception& error) {
        std::cerr << "quorrin-batch: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
