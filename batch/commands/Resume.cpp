/*
 * Works out how far an interrupted sweep got and feeds its finished runs back to the sinks.
 * PlanResume first checks each output's saved record against the sweep asked for, then takes the
 * least number of runs that the files grown by run hold, and last reads those files back run by
 * run to confirm what the records say. ReplayTable later reads the table's opening bytes and
 * passes each run on, paired with its spatial measurements when a path for them is given.
 * PlanResume reports a refusal through its return value, ReplayTable by throwing.
 */
#include "batch/commands/Resume.h"

#include "batch/base/ChanceText.h"
#include "batch/base/MessageText.h"
#include "batch/formats/SavedFiles.h"
#include "batch/outputs/OutputKinds.h"
#include "batch/outputs/OutputTarget.h"
#include "batch/run/SweptColumns.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// An output whose file a sweep grows run by run, as resumption sees it.
struct Taken {
    Growth growth;
    // Points into the caller's Options rather than holding a copy, so those must outlive it.
    const OutputPath* output;
    SavedKind savedKind;
    std::optional<SweepRecord> record; // none: the file holds no run of the sweep
};

std::string Named(const OutputPath& output) {
    return std::string(output.option) + " " + ShortenedForMessage(output.path);
}

} // namespace

// Returns no plan when the sweep can't be taken up, and `problem` then says why. A plan that
// starts from the beginning is a success, not a refusal.
std::optional<ResumePlan> PlanResume(const Options& options, const ClosedAtStart& closed,
                                     std::string& problem) {
    const Outputs& outputs = options.outputs;
    if (outputs.table.path.empty()) {
        problem = "--resume: the sweep is taken up from its table in a file, and the table goes "
                  "to stdout; give --out FILE";
        return std::nullopt;
    }
    // Serves only for comparison with the records on disk and for its shard's index and run count.
    const SweepRecord expected = BeginRecord({}, options.sweep, options.limits, 0);
    std::vector<Taken> taken;
    // The outputs with records, read back as their saved kind; the table
    // first.
    for (const OutputRow& row : OutputRows()) {
        const OutputPath* output = &outputs[row.output];
        if (!row.saved || output->path.empty()) {
            continue;
        }
        const SavedKind savedKind = *row.saved;
        const char* kind = SavedKindName(savedKind);
        std::string targetProblem;
        const std::optional<OutputTarget> target =
            FindOutputTarget(output->path, closed, targetProblem);
        if (!target) {
            problem = Named(*output) + ": " + targetProblem;
            return std::nullopt;
        }
        if (target->kind != OutputKind::Replaced) {
            problem = Named(*output) + ": --resume takes up files, and this is a stream, a pipe or "
                                       "a device; give a file";
            return std::nullopt;
        }
        const std::string recordPath = RecordPathOf(output->path);
        struct stat info {};
        std::optional<SweepRecord> record;
        // Only ENOENT counts as having no record. After another stat failure the record is still
        // read, so one that can't be reached ends in a refusal instead of passing for a sweep not
        // yet begun.
        if (stat(recordPath.c_str(), &info) == 0 || errno != ENOENT) {
            std::string recordProblem;
            record = ReadRecord(recordPath, recordProblem);
            if (!record) {
                problem = Named(*output) + ": --resume needs its record, and " + recordProblem;
                return std::nullopt;
            }
            if (record->kind != kind) {
                problem = Named(*output) + ": --resume: its record " +
                          ShortenedForMessage(recordPath) + " is of a file of another kind (" +
                          ShortenedForMessage(record->kind) + ")";
                return std::nullopt;
            }
            // The shard index must agree too, as another shard of the same sweep holds other runs.
            // This comes before the look at the file itself, so a foreign record is refused even
            // when its file is gone.
            if (!record->SameSweep(expected) || record->shardIndex != expected.shardIndex) {
                problem = Named(*output) + ": --resume: its record " +
                          ShortenedForMessage(recordPath) +
                          " is of another sweep; run without --resume to replace it";
                return std::nullopt;
            }
            if (!target->existing) {
                record.reset(); // the file is gone: none of its runs is left
            } else if (target->existing->st_size < record->bytes) {
                problem = Named(*output) + ": --resume: the file is shorter than its record " +
                          ShortenedForMessage(recordPath) + " says";
                return std::nullopt;
            }
        }
        taken.push_back({row.growth, output, savedKind, std::move(record)});
    }

    ResumePlan plan;
    // There is a front element because a sweep without a table path was turned away at the top.
    const Taken& table = taken.front();
    // The runs each file grown run by run holds whole; the sweep goes on
    // after the least of them, and a file that holds more is not given its
    // runs again.
    std::int64_t least = expected.runsInShard;
    std::int64_t most = 0;
    bool finished = true;
    bool anyRecord = false;
    for (const Taken& output : taken) {
        anyRecord = anyRecord || output.record.has_value();
        // One output without a record is enough to make the sweep unfinished, even if it isn't
        // grown by run.
        finished = finished && output.record && output.record->finished &&
                   output.record->runsComplete == output.record->runsInShard;
        if (output.growth == Growth::ByRun) {
            const std::int64_t held = output.record ? output.record->runsComplete : 0;
            least = std::min(least, held);
            most = std::max(most, held);
        }
    }
    // Returns before the checks for outputs that are made again, so a finished sweep is not
    // restarted on their account, and its files are not read back.
    if (finished) {
        plan.finished = true;
        plan.firstRun = least;
        return plan;
    }
    // A picture or an animation is of the one run, the survival and the
    // outcomes of what every run came to, and so is a chart drawn from them:
    // they are made again.
    for (const OutputRow& row : OutputRows()) {
        if (row.remadeOnResume && !outputs[row.output].path.empty()) {
            // With both at zero the plan returns below before any file is listed as continued, so
            // every run is done again.
            least = most = 0;
        }
    }
    if (!outputs.chart.path.empty() && options.drawnKind != ChartKind::Lines) {
        least = most = 0;
    }
    if (!anyRecord) {
        plan.note = "quorrin-batch: --resume: no sweep begun in " +
                    ShortenedForMessage(outputs.table.path) + "; starting it afresh";
    }
    // Tests the most, not the least: if one file holds 40 runs and another none, the sweep
    // restarts at run 0, yet the first file keeps its 40.
    if (most == 0) {
        return plan;
    }
    plan.firstRun = least;
    // The table may have no record here, when its file is gone but another output still holds
    // runs.
    if (table.record) {
        plan.earlierParts = table.record->parts;
    }
    std::string kept;
    for (const Taken& output : taken) {
        if (output.growth != Growth::ByRun) {
            continue; // made again from the table
        }
        const std::int64_t held = output.record ? output.record->runsComplete : 0;
        kept += (kept.empty() ? "" : ", ") + Named(*output.output) + " " +
                (held == 0 ? std::string("none") : std::to_string(held));
        // This also guards the use of the record below, which is absent for some outputs that hold
        // nothing.
        if (held == 0) {
            continue; // made afresh
        }
        std::string readProblem;
        std::unique_ptr<SavedRunReader> reader = SavedRunReader::Open(
            output.output->path, output.savedKind, output.record->bytes, readProblem,
            SavedRunReader::DefaultBlockBytes, LayoutOf(options.sweep));
        if (!reader) {
            problem = Named(*output.output) + ": --resume: " + readProblem;
            return std::nullopt;
        }
        SavedRun run{};
        // Reads every held run, not just the first `least`, since all of them are kept. Each must
        // match the sweep's run at the same position in chance, seed and setting.
        for (std::int64_t i = 0; i < held; ++i) {
            if (!reader->Next(run)) {
                problem = Named(*output.output) + ": --resume: " +
                          (reader->Problem().empty() ? "fewer runs than its record says"
                                                     : reader->Problem());
                return std::nullopt;
            }
            const RunSpec spec = options.sweep.At(i);
            if (run.chance != spec.chance || run.seed != spec.seed || run.setting != spec.setting) {
                const std::string settings = SweptSettingName(options.sweep.Swept(), spec.setting);
                problem = Named(*output.output) + ": --resume: line " + std::to_string(run.line) +
                          " is not the run of the sweep there (" +
                          (settings.empty() ? std::string() : settings + ", ") + "chance " +
                          ChanceText(spec.chance) + ", seed " + std::to_string(spec.seed) +
                          "); the files do not agree";
                return std::nullopt;
            }
            // A run counts as whole only with every row the sweep records.
            if (output.savedKind == SavedKind::Table) {
                if (const std::string cut = RowsNotWhole(*run.rows, options.limits); !cut.empty()) {
                    problem = Named(*output.output) + ": --resume: line " +
                              std::to_string(run.line) + ": the run there is not whole (" + cut +
                              "); the file does not hold what its record says";
                    return std::nullopt;
                }
            }
            // Notes the table's length just after its first `least` runs. If the table holds 10
            // and the least is 7, this happens at i = 6; if the least is 0 it doesn't happen.
            if (output.output == table.output && i + 1 == least) {
                plan.replayBytes = reader->WholeBytes();
            }
        }
        // Taken after the last held run, so this length covers all the runs the file keeps.
        plan.continued.emplace_back(output.output, reader->WholeBytes());
        // The number of runs this file already has beyond the common start: holding 40 with a
        // least of 25 gives 15.
        plan.ahead.emplace_back(output.output, held - least);
    }
    const std::string total = std::to_string(expected.runsInShard);
    plan.note = least == most
                    ? "quorrin-batch: --resume: going on after the " + std::to_string(least) +
                          " finished runs of " + total + ", kept whole"
                    : "quorrin-batch: --resume: going on after the " + std::to_string(least) +
                          " finished runs of " + total +
                          " that every file holds whole; kept whole: " + kept +
                          ", each given only the runs it lacks";
    return plan;
}

// Stops at the first fault by throwing, by which time the sinks may already have been given
// earlier runs.
void ReplayTable(const std::string& path, std::int64_t length, const Sweep& sweep,
                 const std::vector<RunSink*>& sinks, const std::string& spatialPath) {
    std::string problem;
    std::unique_ptr<SavedRunReader> reader =
        SavedRunReader::Open(path, SavedKind::Table, length, problem,
                             SavedRunReader::DefaultBlockBytes, LayoutOf(sweep));
    if (!reader) {
        throw std::runtime_error("cannot read back " + path + ": " + problem);
    }
    // It holds at least the runs of the table's first `length` bytes.
    std::unique_ptr<SavedRunReader> spatial;
    if (!spatialPath.empty()) {
        spatial = SavedRunReader::Open(spatialPath, SavedKind::Spatial, -1, problem,
                                       SavedRunReader::DefaultBlockBytes, LayoutOf(sweep));
        if (!spatial) {
            throw std::runtime_error("cannot read back " + spatialPath + ": " + problem);
        }
    }
    SavedRun run{};
    SavedRun measured{};
    // The table sets the pace: one spatial run is read for each table run, and spatial runs beyond
    // the table's last are left unread.
    while (reader->Next(run)) {
        if (spatial) {
            if (!spatial->Next(measured)) {
                throw std::runtime_error("cannot read back " + spatialPath + ": " +
                                         (spatial->Problem().empty() ? "fewer runs than the table"
                                                                     : spatial->Problem()));
            }
            // Checked before the sinks see the run, so that none gets measurements belonging to a
            // different one.
            if (measured.chance != run.chance || measured.seed != run.seed ||
                measured.setting != run.setting) {
                throw std::runtime_error("cannot read back " + spatialPath + ": line " +
                                         std::to_string(measured.line) +
                                         " is not of the table's run there");
            }
        }
        for (RunSink* sink : sinks) {
            ReplayRun(run, *sink, spatial ? measured.patterns : nullptr);
        }
    }
    // Next returns false both at the end and on a failure; only the reader's problem text tells
    // the two apart.
    if (!reader->Problem().empty()) {
        throw std::runtime_error("cannot read back " + path + ": " + reader->Problem());
    }
}
