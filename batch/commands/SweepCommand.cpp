#include "batch/commands/SweepCommand.h"

#include "batch/base/Interrupt.h"
#include "batch/base/StandardDescriptors.h"
#include "batch/base/SweepMoment.h"
#include "batch/cli/Checks.h"
#include "batch/cli/CommandLine.h"
#include "batch/commands/ProgressBar.h"
#include "batch/commands/Resume.h"
#include "batch/commands/SweepOptions.h"
#include "batch/drawing/Drawing.h"
#include "batch/outputs/OutputFiles.h"
#include "batch/outputs/OutputKinds.h"
#include "batch/outputs/SweepCheckpoints.h"
#include "batch/outputs/SweepLock.h"
#include "batch/outputs/SweepRecord.h"
#include "batch/run/SeaMemory.h"
#include "batch/run/SeaPalette.h"
#include "batch/run/SeaText.h"
#include "batch/workers/FileLimit.h"
#include "batch/workers/Workers.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Looks, after every run handed on, at whether a write of an output failed,
// so that a full disk stops the sweep at once rather than at its end.
class CheckOutputs : public RunSink {
public:
    explicit CheckOutputs(const OutputFiles& files) : files_(files) {}
    void Row(const TableRow&) override {}
    bool TakesRowsAsMade() const override { return true; } // it keeps no rows
    bool TakesRows() const override { return false; }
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

// "the chart is not written", "the chart and the picture are not
// written": what an interruption leaves out.
std::string NotWritten(const std::vector<const char*>& nouns) {
    std::string words;
    for (std::size_t i = 0; i < nouns.size(); ++i) {
        words += (i == 0 ? "" : i + 1 == nouns.size() ? " and " : ", ") + std::string(nouns[i]);
    }
    return words + (nouns.size() > 1 ? " are not written" : " is not written");
}

// An output asked for, with its file and the writer that makes it.
struct Made {
    const OutputRow& kind;
    const OutputPath& path;
    std::unique_ptr<OutputWriter> writer;
};

// The workers to run: as many as asked for, within the limit on open files
// and as many as the memory holds the seas of.
int WorkersToRun(const Options& options) {
    int jobs = WorkersWithinFileLimit(options.jobs);
    if (jobs < options.jobs) {
        std::cerr << "quorrin-batch: --jobs " << options.jobs << ": the limit on open files ("
                  << OpenFileLimit() << ") allows " << jobs << " workers; running " << jobs << "\n";
    }
    if (const std::uint64_t fit = MemoryAllowed() / LargestRunBytes(options.sweep, options.limits);
        fit < static_cast<std::uint64_t>(jobs)) {
        std::cerr << "quorrin-batch: --jobs " << jobs << ": the memory holds the seas of " << fit
                  << " workers; running " << std::max<std::uint64_t>(fit, 1) << "\n";
        jobs = static_cast<int>(std::max<std::uint64_t>(fit, 1));
    }
    return jobs;
}

// "kept the 68 finished runs of 300, each whole": what the files hold under
// their names when the sweep ended; each file's count where they differ,
// and the files whose writing failed.
std::string KeptWords(const std::vector<SweepCheckpoints::Kept>& files, const Outputs& outputs,
                      std::int64_t runsDone, std::int64_t total) {
    const std::string of = " of " + std::to_string(total);
    bool alike = true;
    for (const SweepCheckpoints::Kept& file : files) {
        alike = alike && file.failure.empty() && file.runs.value_or(0) == runsDone;
    }
    if (alike) {
        return "kept the " + std::to_string(runsDone) + " finished runs" + of + ", each whole";
    }
    std::string words = "kept, of the " + std::to_string(total) + " runs, each whole: ";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SweepCheckpoints::Kept& file = files[i];
        std::string name = file.given;
        for (const OutputPath* output : outputs.All()) {
            if (output->path == file.given) {
                name = Named(outputs, *output);
            }
        }
        words += (i == 0 ? "" : "; ") +
                 (!file.runs ? std::string("none in ") + name + " (no file of this sweep there)"
                  : *file.runs == 0 ? "none in " + name
                                    : std::to_string(*file.runs) + " in " + name) +
                 (file.failure.empty() ? std::string() : ", whose writing failed: " + file.failure);
    }
    return words;
}

// The sweep's options read again from `command` with the size `shape`
// added: every check made of the sea's size (a picture's, an animation's
// frames) then holds that size. Nothing after a bad argument, told.
std::optional<Options> WithSize(const std::vector<std::string>& command, SeaShape shape,
                                int& status) {
    std::vector<std::string> line = command;
    line.insert(line.end(),
                {"--size", std::to_string(shape.width) + "x" + std::to_string(shape.height)});
    std::vector<const char*> argv;
    for (const std::string& arg : line) {
        argv.push_back(arg.c_str());
    }
    Options sized;
    const std::vector<Command> sweep{{"",
                                      [&](CLI::App& app) {
                                          // A sea of one's own draws no seed from the clock.
                                          return AddSweepOptions(app, sized, 0);
                                      },
                                      [] { return 0; }}};
    const Asked asked = ReadCommandLine(static_cast<int>(argv.size()), argv.data(), sweep);
    if (asked.command == nullptr) {
        status = asked.status;
        return std::nullopt;
    }
    return sized;
}

// Puts the patterns of --initial and --place into a sea of the sweep's size
// filled around them, as ReadInitialSea reads one sea.
std::optional<int> PlacePatterns(Options& options) {
    const SeaSide size = options.sweep.Sizes().front();
    const auto width = static_cast<std::int64_t>(size.width);
    const auto height = static_cast<std::int64_t>(size.height);
    // The sea is made before the sweep looks at what its run needs.
    if (const std::string tooLarge = SeaTooLarge(options.sweep, options.limits);
        !tooLarge.empty()) {
        std::cerr << "quorrin-batch: " << tooLarge << " (see --help)\n";
        return 2;
    }
    std::vector<std::uint8_t> sea(static_cast<std::size_t>(width * height), options.placedFill);
    const auto larger = [&](std::int64_t patternWidth, std::int64_t patternHeight) {
        return patternWidth <= width && patternHeight <= height
                   ? std::string()
                   : "its pattern is " + std::to_string(patternWidth) + "x" +
                         std::to_string(patternHeight) + ", larger than the sea of --size " +
                         std::to_string(width) + "x" + std::to_string(height) +
                         "; give a larger --size";
    };
    for (const Options::Placed& placed : options.placed) {
        std::string problem;
        SeaShape shape{0, 0, 1};
        const std::optional<std::vector<std::uint8_t>> pattern =
            ReadSeaText(placed.path, problem, shape, larger);
        if (!pattern && interruptRequested) {
            std::cerr << "quorrin-batch: interrupted; nothing is written\n";
            return 130;
        }
        if (pattern) {
            problem = larger(shape.width, shape.height); // a pattern as text
        }
        if (!problem.empty()) {
            std::cerr << BadArgumentLine(BadArgumentText("--initial", placed.path, problem));
            return 2;
        }
        // A pattern past an edge wraps round, as the sea does.
        for (std::int64_t x = 0; x < shape.width; ++x) {
            for (std::int64_t y = 0; y < shape.height; ++y) {
                const std::int64_t seaX = (placed.x + x) % width;
                const std::int64_t seaY = (placed.y + y) % height;
                sea[static_cast<std::size_t>(seaX * height + seaY)] =
                    (*pattern)[static_cast<std::size_t>(x * shape.height + y)];
            }
        }
    }
    options.limits.initialSea = std::move(sea);
    return std::nullopt;
}

// Reads the sea of --initial into `options`, once (it may come from a
// pipe). Its size is the sweep's one size where --size gives it, and where
// --size is left out, the sea tells it: the sweep's options are read again
// with that size. Nothing when the sweep goes on; else the status to end
// with, the fault told on stderr as a bad argument (130 after a stop signal
// while the sea was read).
std::optional<int> ReadInitialSea(Options& options, const std::vector<std::string>& command) {
    const bool sizeGiven = std::any_of(command.begin(), command.end(), [](const std::string& arg) {
        return arg == "--size" || arg.starts_with("--size=");
    });
    const SeaSide size = options.sweep.Sizes().front();
    std::string problem;
    SeaShape shape = sizeGiven ? SeaShape{size.width, size.height} : SeaShape{0, 0};
    // A sea whose run the memory cannot hold is refused from its header.
    const auto tooLarge = [&options](std::int32_t width, std::int32_t height) {
        const std::uint64_t needed = RunBytes({width, height}, options.limits);
        const std::uint64_t allowed = MemoryAllowed();
        return needed <= allowed
                   ? std::string()
                   : "a sea of " + std::to_string(width) + "x" + std::to_string(height) +
                         ", whose run needs " + std::to_string(needed >> 20) +
                         " MiB, and the memory allows " + std::to_string(allowed >> 20) +
                         " MiB; expected a smaller sea";
    };
    std::optional<std::vector<std::uint8_t>> sea =
        ReadSeaText(options.initial, problem, shape, tooLarge);
    if (!sea && interruptRequested) {
        std::cerr << "quorrin-batch: interrupted; nothing is written\n";
        return 130;
    }
    if (!sea) {
        // A sea of another size says so rather than where it first differs
        // from one of --size.
        SeaShape any{0, 0};
        std::string anyProblem;
        if (sizeGiven && ReadSeaText(options.initial, anyProblem, any)) {
            problem = "its sea is " + std::to_string(any.width) + "x" + std::to_string(any.height) +
                      " and --size is " + std::to_string(size.width) + "x" +
                      std::to_string(size.height) + "; give them equal";
        }
        std::cerr << BadArgumentLine(BadArgumentText("--initial", options.initial, problem));
        return 2;
    }
    if (!sizeGiven && (shape.width != size.width || shape.height != size.height)) {
        int status = 0;
        std::optional<Options> sized = WithSize(command, shape, status);
        if (!sized) {
            return status;
        }
        options = std::move(*sized);
    }
    options.limits.initialSea = std::move(*sea);
    return std::nullopt;
}

} // namespace

int RunSweepCommand(Options options, const std::vector<std::string>& command,
                    const ClosedAtStart& closed) {
    // The sea of one's own is read before anything else, and a fault in it
    // told before one that the outputs were found to hold (which waits for
    // it: see Options::outputFault).
    if (!options.placed.empty()) {
        if (const std::optional<int> status = PlacePatterns(options)) {
            return *status;
        }
    } else if (!options.initial.empty()) {
        if (const std::optional<int> status = ReadInitialSea(options, command)) {
            return *status;
        }
    }
    if (!options.outputFault.empty()) {
        std::cerr << BadArgumentLine(options.outputFault);
        return 2;
    }
    const Outputs& outputs = options.outputs;
    // A sea the memory cannot hold is refused before anything starts, and
    // so is a picture or a PNG chart that it cannot draw.
    std::string tooLarge = SeaTooLarge(options.sweep, options.limits);
    if (const SeaSide sea = options.sweep.Sizes().front();
        tooLarge.empty() && !outputs.picture.path.empty()) {
        tooLarge = PictureTooLarge(
            Named(outputs, outputs.picture), static_cast<std::uint64_t>(SeaCellPixels * sea.width),
            static_cast<std::uint64_t>(SeaCellPixels * sea.height), "give a smaller --size");
    }
    if (tooLarge.empty() && !outputs.chart.path.empty() &&
        options.chartFormat == ChartFormat::Png) {
        tooLarge = PictureTooLarge(Named(outputs, outputs.chart),
                                   static_cast<std::uint64_t>(options.chartSize.width),
                                   static_cast<std::uint64_t>(options.chartSize.height),
                                   "give a smaller --chart-size, or an SVG chart");
    }
    if (!tooLarge.empty()) {
        std::cerr << "quorrin-batch: " << tooLarge << " (see --help)\n";
        return 2;
    }
    // A sweep that is to draw loads the drawings now, so that a tool
    // installed without them says so before any run rather than after all.
    if (std::any_of(OutputRows().begin(), OutputRows().end(), [&](const OutputRow& kind) {
            return kind.growth == Growth::Drawn && !outputs[kind.output].path.empty();
        })) {
        try {
            Drawing();
        } catch (const std::exception& error) {
            std::cerr << "quorrin-batch: " << error.what() << "\n";
            return 1;
        }
    }
    // One copy of a sweep at a time: its files are locked before --resume
    // reads them or anything is written, until the tool ends.
    SweepLock lock;
    for (const OutputPath* output : outputs.All()) {
        if (std::string problem; !lock.Take(output->path, closed, problem)) {
            std::cerr << "quorrin-batch: " << Named(outputs, *output) << ": " << problem
                      << (lock.HeldElsewhere()
                              ? "; one copy of a sweep at a time: let that one end, or stop it\n"
                              : "; a sweep locks each file it writes by a lock file beside it, "
                                "which its folder must take\n");
            return 2;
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
    OutputFiles files;
    if (!files.Open(outputs, closed, resume.continued)) {
        return 2;
    }
    const int jobs = WorkersToRun(options);

    try {
        // Each output asked for, made by its kind's writer from the runs
        // handed on, in the order of the kinds.
        std::vector<Made> made;
        std::vector<RunSink*> sinks;
        std::vector<RunSink*> replayed;
        std::vector<WorkerText> texts;
        std::vector<SweepCheckpoints::Output> growing;
        std::vector<std::unique_ptr<FirstRunsSkipped>> skipping;
        AnimationBytes animation;
        for (const OutputRow& kind : OutputRows()) {
            const OutputPath& path = outputs[kind.output];
            OutputFile* file = files.Of(path);
            if (file == nullptr) {
                continue;
            }
            const OutputSetting setting{options.sweep,
                                        options.limits,
                                        options.chartFormat,
                                        options.chartSize,
                                        ValueFor(resume.continued, path).has_value(),
                                        options.drawnKind,
                                        options.chartMeasure.empty()
                                            ? PhaseMeasure::Outcomes
                                            : *PhaseMeasureOf(options.chartMeasure)};
            Made& output = made.emplace_back(Made{kind, path, kind.makeWriter(setting, *file)});
            // A file taken up again that holds more runs than another is
            // given only those it lacks.
            const std::int64_t ahead = ValueFor(resume.ahead, path).value_or(0);
            if (kind.makeInWorker != nullptr) {
                // The workers write its runs; its own writer gave the header.
                // A regular file that grows run by run takes the text of the
                // run next in order as it is made: a sweep that stops cuts it
                // back to its last whole run.
                const bool asMade = file->Regular() && kind.growth == Growth::ByRun;
                texts.push_back({[make = kind.makeInWorker, setting](std::FILE* text) {
                                     return make(setting, text);
                                 },
                                 file->Stream(), asMade, ahead});
            } else if (RunSink* sink = output.writer->Sink()) {
                if (ahead > 0) {
                    sink = skipping.emplace_back(std::make_unique<FirstRunsSkipped>(*sink, ahead))
                               .get();
                }
                sinks.push_back(sink);
                if (kind.replayed) {
                    replayed.push_back(sink);
                }
            }
            if (kind.growth == Growth::ByRun) {
                growing.push_back({file, SavedKindName(*kind.saved), ahead});
            }
            if (AnimationBytes bytes = output.writer->Bytes()) {
                animation = std::move(bytes);
            }
        }
        // A sweep taken up again: the outputs gathered over the runs take
        // those made before from the table, as the sweep handed them on.
        if (resume.firstRun > 0) {
            ReplayTable(outputs.table.path, resume.replayBytes, options.sweep, replayed,
                        outputs.stats.path.empty() ? std::string() : outputs.spatial.path);
        }
        CheckOutputs check(files);
        sinks.push_back(&check);
        // Last, so that a checkpoint finds every output written up to the run.
        SweepCheckpoints checkpoints(BeginRecord(command, options.sweep, options.limits,
                                                 resume.firstRun, resume.earlierParts),
                                     growing);
        sinks.push_back(&checkpoints);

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
                options.sweep, options.limits, jobs, sinks, texts,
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
        const std::string kept =
            KeptWords(checkpoints.KeptFiles(), outputs, runsDone, options.sweep.Size());
        if (!failure.empty()) {
            std::cerr << "quorrin-batch: " << failure << "; " << kept << "\n";
            return 1;
        }
        const auto drop = [&files](const Made& output) { files.Drop(output.path); };
        for (const Made& output : made) {
            // Stopped before any run finished: no file is made, and an older
            // file of each name stays as it was.
            const Growth growth = output.kind.growth;
            if (runsDone == 0 && (interrupted || interruptRequested) &&
                (growth == Growth::WholeAtEnd || growth == Growth::Drawn)) {
                drop(output);
            }
        }
        for (const Made& output : made) {
            OutputFile* file = files.Of(output.path);
            if (output.kind.growth == Growth::WholeAtEnd && file != nullptr) {
                output.writer->WriteWhole();
                checkpoints.CommitWhole(*file, SavedKindName(*output.kind.saved),
                                        output.writer->Gathered());
            }
        }
        // The animation is of the one run: whole once it finished, or none.
        for (const Made& output : made) {
            if (output.kind.growth == Growth::AsMade) {
                if (runsDone == 0) {
                    drop(output);
                }
                files.Commit(output.path);
            }
        }

        // The chart and the picture show the runs that finished, like the
        // table; drawing them cannot stop half-way, so an interruption while
        // they are drawn ends the tool at once, without them.
        std::vector<const Made*> drawn;
        std::vector<const char*> undrawn;
        std::vector<std::string> unfinished;
        for (const Made& output : made) {
            if (output.kind.growth != Growth::Drawn || files.Of(output.path) == nullptr) {
                continue;
            }
            if (!output.writer->HasContent()) {
                drop(output); // interrupted before the run ended: no picture
                continue;
            }
            drawn.push_back(&output);
            undrawn.push_back(output.kind.noun);
            unfinished.push_back(files.Of(output.path)->UnfinishedPath());
        }
        bool stoppedAfterSweep = interruptRequested && !interrupted;
        if (!drawn.empty() && !stoppedAfterSweep) {
            EndAtOnceOnInterrupt(unfinished, "quorrin-batch: interrupted: " + kept + "; " +
                                                 NotWritten(undrawn) + "\n");
            // A stop that came after the look above and before the handler
            // was told to end at once: the same as one before the drawing.
            stoppedAfterSweep = interruptRequested && !interrupted;
        }
        if (!drawn.empty() && !stoppedAfterSweep) {
            SweepMoment("drawing");
            for (const Made* output : drawn) {
                output->writer->WriteWhole();
            }
            LeaveEndAtOnce();
            for (const Made* output : drawn) {
                files.Commit(output->path);
            }
        }
        LeaveEndAtOnce();
        if (!interruptRequested) {
            checkpoints.Seal(); // every output asked for is in place
        }
        if (interruptRequested) {
            std::cerr << "quorrin-batch: interrupted: " << kept
                      << (!drawn.empty() && stoppedAfterSweep ? "; " + NotWritten(undrawn)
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
