/*
 * Joins the files that the shards of one sweep wrote into the file of the whole sweep, or lists
 * the runs still missing. RunMerge reads the records, sorts the shards by index and goes one of
 * three ways by kind: files of separate runs are interleaved, statistics are joined by their sums,
 * and survival and outcomes are rebuilt from what the records keep. The joined bytes go to an
 * OutputFile under a lock; then the old record is removed, the file committed and the new record
 * written, in that order. Files without records are joined by MergeRowsAlone and get no record.
 */
#include "batch/commands/MergeCommand.h"

#include "batch/base/ChanceText.h"
#include "batch/base/Interrupt.h"
#include "batch/base/MessageText.h"
#include "batch/base/SweepMoment.h"
#include "batch/cli/Checks.h"
#include "batch/formats/FileHeaders.h"
#include "batch/formats/SettingOutcomes.h"
#include "batch/outputs/OutputFile.h"
#include "batch/outputs/OutputTarget.h"
#include "batch/outputs/SavedInputs.h"
#include "batch/outputs/SweepLock.h"
#include "batch/outputs/SweepRecord.h"
#include "batch/outputs/UnrecordedInputs.h"
#include "batch/run/SweptColumns.h"
#include "batch/workers/FileLimit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Thrown from the writing loops up to RunMerge, which returns 130. It passes over Commit on its
// way, so the merged file is not put in place.
struct Interrupted {};

// What to do about a lock of the merged file that could not be taken.
std::string LockAdvice(const SweepLock& lock) {
    // A lock held by another process and a lock that could not be made at all need different
    // advice, and HeldElsewhere tells them apart.
    return lock.HeldElsewhere() ? "let that one end, or stop it"
                                : "a merge locks the file it writes by a lock file beside it, "
                                  "which its folder must take";
}

// Marked as not returning, so callers may go on without an else branch, as JoinStatistics does
// when it uses a reader just after testing that it was opened.
[[noreturn]] void Refuse(const SavedInput& input, std::string problem, std::string allowed) {
    throw BadInput{{"IN", input.path, std::move(problem), std::move(allowed)}};
}

// Writes the runs of the whole sweep in its order into `out`, run i from the
// shard (i mod N) + 1; returns the bytes written.
std::int64_t InterleaveRuns(const std::vector<SavedInput>& shards, const SavedSweep& sweep,
                            OutputFile& out) {
    const std::size_t count = shards.size();
    std::vector<std::unique_ptr<SavedRunReader>> readers;
    for (const SavedInput& shard : shards) {
        // One reader per shard stays open through the whole loop, as with several shards
        // neighbouring runs lie in different files. RunMerge therefore calls AllowOpenFiles with
        // the number of inputs before it gets here.
        readers.push_back(OpenRuns(shard, BlockBytesFor(count)));
    }
    std::FILE* stream = out.Stream();
    std::int64_t written = 0;
    const SweptSettings swept = sweep.whole.Swept();
    const std::string header =
        SavedHeader(shards.front().kind, swept, readers.front()->OutcomeColumns());
    std::fwrite(header.data(), 1, header.size(), stream);
    written += static_cast<std::int64_t>(header.size());
    const std::int64_t runs = sweep.whole.WholeSize();
    SavedRun run{};
    for (std::int64_t i = 0; i < runs; ++i) {
        // The place in the list stands for the shard, so the shards must be sorted by index with
        // none left out or repeated. With 3 shards, run 7 comes from place 7 % 3 = 1, which is
        // shard 2, as that shard's run 7 / 3 = 2, counted from 0.
        const auto shard = static_cast<std::size_t>(i % static_cast<std::int64_t>(count));
        NextRun(*readers[shard], shards[shard], sweep.whole.At(i),
                i / static_cast<std::int64_t>(count), run);
        std::fwrite(run.text.data(), 1, run.text.size(), stream);
        written += static_cast<std::int64_t>(run.text.size());
        // The stream's errors and a stop are looked for at run 0 and then once in 4096 runs, so a
        // stop is answered after at most 4096 further runs.
        if (i % 4096 == 0) {
            out.Check();
            if (interruptRequested) {
                throw Interrupted{};
            }
        }
    }
    for (std::size_t shard = 0; shard < count; ++shard) {
        ExpectEnd(*readers[shard], shards[shard]);
    }
    return written;
}

// Joins the shards' statistics row by row, by setting, chance and then
// generation, into the whole sweep's: each row of the whole from the exact
// sums of the shards' rows there. Returns the bytes written.
std::int64_t JoinStatistics(const std::vector<SavedInput>& shards, const SavedSweep& sweep,
                            OutputFile& out) {
    const SavedLayout layout = LayoutOf(sweep.whole);
    // The next row of one shard that is not joined yet. `present` is false once the shard is used
    // up.
    struct Head {
        StatsRow row;
        bool present = false;
    };
    std::vector<std::unique_ptr<SavedStatsReader>> readers;
    std::vector<Head> heads(shards.size());
    // Next returns false both at the end of the file and at a fault. An empty Problem tells the
    // end, which just clears `present`; anything else is refused in the shard's name.
    const auto advance = [&](std::size_t shard) {
        heads[shard].present = readers[shard]->Next(heads[shard].row);
        if (!heads[shard].present && !readers[shard]->Problem().empty()) {
            Refuse(shards[shard], readers[shard]->Problem(),
                   "give the files as quorrin-batch wrote them");
        }
    };
    for (std::size_t shard = 0; shard < shards.size(); ++shard) {
        std::string problem;
        readers.push_back(SavedStatsReader::Open(shards[shard].path, shards[shard].record.bytes,
                                                 problem, layout));
        if (!readers.back()) {
            Refuse(shards[shard], problem, SavedInputsAllowed);
        }
        advance(shard);
    }
    std::FILE* stream = out.Stream();
    // The spatial measures' columns where the shards hold them.
    bool patterns = readers.front()->Patterns();
    // The merged rows share one header, so a shard whose columns differ from the first shard's is
    // refused here, before anything is written to the stream.
    for (std::size_t shard = 1; shard < readers.size(); ++shard) {
        if (readers[shard]->Patterns() != patterns) {
            Refuse(shards[shard],
                   patterns ? "its statistics lack the spatial measures that the first "
                              "shard's hold"
                            : "its statistics hold spatial measures that the first shard's lack",
                   "give the shards' statistics of one sweep");
        }
    }
    const std::string header = HeaderWith(layout.swept, StatisticsHeaderOf(patterns));
    std::fwrite(header.data(), 1, header.size(), stream);
    auto written = static_cast<std::int64_t>(header.size());
    const auto before = [](const StatsRow& a, const StatsRow& b) { return a.Before(b); };
    // Merges sorted streams: each turn finds the least key among the heads and joins the rows that
    // share it. With heads at generations 5, 5 and 7 of one setting and chance, the two 5s make
    // one row and their shards move on, while the 7 waits for a later turn.
    for (std::int64_t rows = 0;; ++rows) {
        const Head* first = nullptr;
        for (const Head& head : heads) {
            if (head.present && (first == nullptr || before(head.row, first->row))) {
                first = &head;
            }
        }
        if (first == nullptr) {
            break;
        }
        StatsRow joined = first->row;
        // Zero runs marks that nothing has been taken yet. The first matching shard's row then
        // replaces this one whole; joining it to the copy made above would count its runs twice.
        joined.runs = 0;
        // A copy, because `first` points into `heads`, and advance overwrites that row while later
        // shards are still to be compared with the key.
        const StatsRow key = first->row;
        for (std::size_t shard = 0; shard < heads.size(); ++shard) {
            if (heads[shard].present && !before(key, heads[shard].row)) {
                if (joined.runs == 0) {
                    joined = heads[shard].row;
                } else if (!joined.Join(heads[shard].row)) {
                    const std::string settings = SweptSettingName(layout.swept, key.setting);
                    Refuse(shards[shard],
                           (settings.empty() ? std::string() : settings + ", ") + "chance " +
                               ChanceText(key.chance) + " generation " +
                               std::to_string(key.generation) +
                               ": its sums and the other shards' outgrow what the statistics "
                               "hold (128 bits)",
                           "give the files as quorrin-batch wrote them");
                }
                // The joined row is used up, so this shard moves on; shards with a later key keep
                // theirs. This needs the rows within a file to rise by key.
                advance(shard);
            }
        }
        const std::string line = StatsLine(joined, layout.swept);
        std::fwrite(line.data(), 1, line.size(), stream);
        written += static_cast<std::int64_t>(line.size());
        if (rows % 4096 == 0) {
            out.Check();
            if (interruptRequested) {
                throw Interrupted{};
            }
        }
    }
    return written;
}

// Joins the shards' survival or outcomes from what each setting's runs came
// to, as their records keep it, into the whole sweep's: each setting's rows
// made from the runs of all the shards. Returns the bytes written, and in
// `gathered` what the whole sweep's record keeps.
std::int64_t JoinSettingOutcomes(const std::vector<SavedInput>& shards, const SavedSweep& sweep,
                                 OutputFile& out, nlohmann::json& gathered) {
    const SweptSettings swept = sweep.whole.Swept();
    // The settings of the whole sweep, in its order, by the columns their rows begin with.
    std::vector<std::string> keys;
    // An entry without a value is a setting of the sweep that no shard has brought runs for yet. A
    // key without an entry is not one of the sweep's, and is refused below.
    std::map<std::string, std::optional<SettingRuns>> joined;
    for (const RunSetting& setting : sweep.whole.Settings()) {
        char settings[MostSweptValueChars];
        // PutSweptValues returns the end of what it wrote, so the string is made from the two
        // pointers and the buffer needs no closing zero.
        const std::string columns(settings, PutSweptValues(settings, swept, setting));
        for (const NumberRange& range : sweep.whole.values[ChanceRow]) {
            for (std::int64_t chance = range.first; chance <= range.last; chance += range.step) {
                keys.push_back(columns + ChanceText(chance) + ",");
                joined[keys.back()];
            }
        }
    }
    for (const SavedInput& shard : shards) {
        const nlohmann::json& settings = shard.record.gathered;
        // The rows of the shards' files are not read for this join: the runs come from the records
        // alone, so a record without them leaves nothing to join.
        if (!settings.is_array()) {
            Refuse(shard, "its record keeps nothing of what the settings' runs came to",
                   "give the files as quorrin-batch wrote them, with their records");
        }
        for (const nlohmann::json& entry : settings) {
            // The record is JSON, so the entry's shape is tested before get is called. On a key
            // that is not a string, get would throw and end the merge with status 1 instead of a
            // refusal that names the file.
            const auto found =
                entry.is_object() && entry.contains("key") && entry["key"].is_string()
                    ? joined.find(entry["key"].get<std::string>())
                    : joined.end();
            std::optional<SettingRuns> runs = entry.is_object() && entry.contains("runs")
                                                  ? SettingRuns::FromGathered(entry["runs"])
                                                  : std::nullopt;
            if (found == joined.end() || !runs) {
                Refuse(shard, "its record keeps a setting that is not of its sweep, or not whole",
                       "give the files as quorrin-batch wrote them, with their records");
            }
            if (found->second) {
                found->second->Join(*runs);
            } else {
                found->second = std::move(runs);
            }
        }
    }
    const bool survival = shards.front().kind == SavedKind::Survival;
    const auto kind =
        survival ? SettingOutcomesWriter::Kind::Survival : SettingOutcomesWriter::Kind::Outcomes;
    std::string text = HeaderWith(swept, survival ? SurvivalHeader : OutcomesHeader);
    gathered = nlohmann::json::array();
    // Goes by `keys` and not by the map, whose order is that of the strings and not the sweep's.
    for (const std::string& key : keys) {
        const std::optional<SettingRuns>& runs = joined[key];
        if (!runs) {
            continue; // no run of the setting
        }
        text += SettingLines(kind, *runs, key);
        // The joined runs are kept under the same names, key and runs, that were read from the
        // shards' records, so the merged record has their form.
        gathered.push_back({{"key", key}, {"runs", runs->Gathered()}});
    }
    std::fwrite(text.data(), 1, text.size(), out.Stream());
    out.Check();
    return static_cast<std::int64_t>(text.size());
}

// The runs of each shard that its file holds whole, checked against the
// sweep's order, and whether the run after them was begun (its rows cut
// short past the record's length).
struct ShardState {
    // Stays false for a shard that was not given, whose runs are then listed as missing.
    bool given = false;
    std::int64_t complete = 0;
    bool nextBegun = false;
};

ShardState ReadShardState(const SavedInput& input, const SavedSweep& sweep,
                          std::size_t blockBytes) {
    ShardState state{true, 0, false};
    const SweepRecord& record = input.record;
    // These files hold rows for settings and not for single runs, so the record's count is taken
    // as it stands and no run is reported as begun.
    if (input.kind == SavedKind::Statistics || input.kind == SavedKind::Survival ||
        input.kind == SavedKind::Outcomes) {
        state.complete = record.runsComplete; // joined sums: no runs to count
        return state;
    }
    auto reader = OpenRuns(input, blockBytes);
    // A copy of the sweep narrowed to this shard, so that At(k) gives the shard's run k and not
    // the whole sweep's.
    Sweep shard = sweep.whole;
    shard.shardIndex = record.shardIndex;
    shard.shardCount = record.shardCount;
    SavedRun run{};
    for (; state.complete < record.runsComplete; ++state.complete) {
        NextRun(*reader, input, shard.At(state.complete), state.complete, run);
    }
    ExpectEnd(*reader, input);
    // Bytes past the record's length count as a begun run if the shard still has a run left to
    // begin.
    state.nextBegun = reader->TornBytes() > 0 && state.complete < record.runsInShard;
    return state;
}

// merge --check: every run of the sweep that no file holds whole, in the
// sweep's order, on stdout; 0 when there is none.
int Check(const std::vector<SavedInput>& inputs, const SavedSweep& sweep) {
    const std::int64_t count = inputs.front().record.shardCount;
    // Shards not given keep the default state. shardIndex counts from 1 and the slots from 0.
    std::vector<ShardState> states(static_cast<std::size_t>(count));
    for (const SavedInput& input : inputs) {
        states[static_cast<std::size_t>(input.record.shardIndex - 1)] =
            ReadShardState(input, sweep, BlockBytesFor(1));
    }
    std::int64_t missing = 0;
    std::int64_t incomplete = 0;
    const std::int64_t runs = sweep.whole.WholeSize();
    for (std::int64_t i = 0; i < runs; ++i) {
        const ShardState& state = states[static_cast<std::size_t>(i % count)];
        // With 4 shards, run 9 lies in slot 9 % 4 = 1, which is shard 2, as that shard's run 9 / 4
        // = 2. It is whole when the shard's `complete` is 3 or more.
        const std::int64_t inShard = i / count;
        if (state.given && inShard < state.complete) {
            continue;
        }
        // A shard can have at most one incomplete run, the one right after its whole runs.
        const bool begun = state.given && state.nextBegun && inShard == state.complete;
        // The header goes out with the first run listed, so a sweep with no run to list leaves
        // stdout empty.
        if (missing + incomplete == 0) {
            std::cout << SweptColumnNames(sweep.whole.Swept()) << "chance,seed,state\n";
        }
        const RunSpec spec = sweep.whole.At(i);
        char settings[MostSweptValueChars];
        std::cout << std::string_view(
                         settings, static_cast<std::size_t>(
                                       PutSweptValues(settings, sweep.whole.Swept(), spec.setting) -
                                       settings))
                  << ChanceText(spec.chance) << ","
                  << (spec.seed >= 0 ? std::to_string(spec.seed) : std::string()) << ","
                  << (begun ? "incomplete" : "missing") << "\n";
        (begun ? incomplete : missing) += 1;
    }
    // Flushed before the test, so that a write that fails late, on a full disk for instance, still
    // shows in the stream's state and gives status 1.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "quorrin-batch: merge --check: cannot write the list of runs to stdout\n";
        return 1;
    }
    std::vector<const SavedInput*> given;
    for (const SavedInput& input : inputs) {
        given.push_back(&input);
    }
    const std::string shardsLeft = ShardsNotFinished(given, count);
    if (missing + incomplete == 0 && shardsLeft.empty()) {
        std::cerr << "quorrin-batch: merge --check: all " << runs
                  << " runs of the sweep are complete\n";
        return 0;
    }
    std::cerr << "quorrin-batch: merge --check: " << missing << " of " << runs
              << " runs missing and " << incomplete << " incomplete; " << shardsLeft << "\n";
    return 1;
}

// The record of the merged file: the whole sweep, all of it complete, made
// in the parts of every shard.
SweepRecord MergedRecord(const std::vector<SavedInput>& shards,
                         const std::vector<std::string>& command, std::int64_t bytes,
                         const nlohmann::json& gathered) {
    SweepRecord merged;
    merged.version = QUORRIN_VERSION;
    merged.command = command;
    merged.sweep = shards.front().record.sweep;
    // The merged file stands for the whole sweep, so the runs in the sweep, in the shard and
    // complete are one number: shards of 34, 33 and 33 runs give 100 in all three fields.
    merged.runsInSweep = merged.runsInShard = merged.runsComplete =
        shards.front().record.runsInSweep;
    merged.kind = shards.front().record.kind;
    merged.bytes = bytes;
    merged.finished = true;
    // Stays null for the kinds other than survival and outcomes, whose joining does not fill it.
    merged.gathered = gathered;
    for (const SavedInput& shard : shards) {
        merged.parts.insert(merged.parts.end(), shard.record.parts.begin(),
                            shard.record.parts.end());
    }
    return merged;
}

// Every shard given, and each finished: what merge needs.
void ExpectEveryShardFinished(const std::vector<SavedInput>& inputs) {
    const std::int64_t count = inputs.front().record.shardCount;
    for (std::int64_t shard = 1; shard <= count; ++shard) {
        // Looked up by index and not by place: with shards 1 and 3 of 3 given, the second place
        // holds shard 3, and the search rightly names shard 2 as the one not given.
        const auto found = std::find_if(inputs.begin(), inputs.end(), [&](const SavedInput& in) {
            return in.record.shardIndex == shard;
        });
        if (found == inputs.end()) {
            throw BadInput{
                {"IN",
                 {},
                 "shard " + std::to_string(shard) + "/" + std::to_string(count) + " is not given",
                 "give every shard of the sweep (merge --check lists the runs "
                 "missing)"}};
        }
        const SweepRecord& record = found->record;
        if (!record.finished || record.runsComplete != record.runsInShard) {
            Refuse(*found,
                   ShardName(record) + " is not finished: " + std::to_string(record.runsComplete) +
                       " of its " + std::to_string(record.runsInShard) + " runs",
                   "give finished shards; resume this one with --resume (merge --check lists "
                   "the runs missing)");
        }
    }
}

// merge of files without records: their runs in the order of their keys,
// which is the sweep's, under the first file's header. The merged file gets
// no record: nothing tells whether every run of the sweep is there.
int MergeRowsAlone(const MergeRequest& request, const ClosedAtStart& closed) {
    const std::vector<UnrecordedInput> inputs = ReadUnrecordedInputs(request.inputs, "merge");
    std::vector<SavedInput> apart;
    for (const UnrecordedInput& input : inputs) {
        apart.push_back({input.path, {}, input.kind});
    }
    // One merge or sweep at a time writes the file, as with records.
    SweepLock lock;
    // The lock is declared before the output and so outlives it, which keeps the file locked until
    // after Commit.
    if (std::string problem; !lock.Take(request.out, closed, problem)) {
        throw BadInput{{"--out", request.out, problem, LockAdvice(lock)}};
    }
    OutputTarget target;
    std::unique_ptr<OutputFile> out = OpenOutputApart("--out", request.out, apart, closed, target);
    AllowOpenFiles(static_cast<long>(inputs.size()));
    std::FILE* stream = out->Stream();
    const std::string header =
        SavedHeader(inputs.front().kind, inputs.front().swept, inputs.front().outcomeColumns);
    std::fwrite(header.data(), 1, header.size(), stream);
    std::int64_t runs = 0;
    EachRunInOrder(inputs, [&](const SavedRun& run) {
        std::fwrite(run.text.data(), 1, run.text.size(), stream);
        if (++runs % 4096 == 0) {
            out->Check();
            if (interruptRequested) {
                throw Interrupted{};
            }
        }
    });
    // A record of an older file of that name would tell of another file.
    const std::string recordPath = RecordPathOf(request.out);
    // Done before Commit, so a failure here leaves the older file unreplaced. ENOENT is no
    // failure, as there was then no record to remove. For an output of another kind, the path
    // beside it is left alone.
    if (target.kind == OutputKind::Replaced && unlink(recordPath.c_str()) != 0 && errno != ENOENT) {
        throw OutputError("cannot replace " + ShortenedForMessage(recordPath) + " (" +
                          std::strerror(errno) + ")");
    }
    out->Commit();
    std::cerr << "quorrin-batch: merge: joined the " << runs << " runs of " << inputs.size()
              << (inputs.size() == 1 ? " file" : " files")
              << " without records in their sweep's order, from their rows alone; the merged "
                 "file has no record, and whether the sweep has runs that none holds is not "
                 "known (merge --check tells, from files with their records)\n";
    return 0;
}

// Final seas as text and as run-length patterns do not go into one file.
void RefuseOtherForms(const std::string& path, const std::string& first) {
    // When the form of either file cannot be told, the two are not compared; a refusal needs two
    // known forms that differ.
    const std::optional<bool> runs = FinalSeasInRuns(path);
    const std::optional<bool> firstRuns = FinalSeasInRuns(first);
    if (runs && firstRuns && *runs != *firstRuns) {
        const auto form = [](bool asRuns) { return asRuns ? "run-length patterns" : "text"; };
        throw BadInput{{"IN", path,
                        std::string("final seas as ") + form(*runs) + ", and " +
                            ShortenedForMessage(first) + " as " + form(*firstRuns),
                        "give final seas of one form, all text or all run-length patterns"}};
    }
}

} // namespace

OptionChecks AddMergeOptions(CLI::App& command, MergeRequest& request) {
    command.description("Join the shards' tables, summaries, final seas, statistics, survival, "
                        "outcomes, spatial measures or clusters of one sweep (told by their first "
                        "lines) into exactly the file "
                        "the whole sweep writes, "
                        "with its record FILE.json; or, with --check, list the runs missing. "
                        "Example: quorrin-batch merge --out table.csv table-1.csv table-2.csv");
    CLI::Option* out = command
                           .add_option("--out", request.out,
                                       "The merged file. Example: merge --out table.csv "
                                       "table-1.csv table-2.csv")
                           ->type_name("FILE")
                           ->group("Outputs");
    CLI::Option* check =
        command
            .add_flag("--check", request.check,
                      "Write nothing: list on stdout the runs (chance, seed) that are missing or "
                      "incomplete; status 0 when the sweep is complete, 1 when not. Example: "
                      "merge --check table-*.csv")
            ->disable_flag_override()
            ->group("Checking");
    command.add_option("IN", request.inputs, "The shards' files, each with its record")
        ->type_name("IN ...");

    // Exactly one of --out and --check has to be given. The options' counts are asked and not the
    // values, so an --out with an empty name still counts as given.
    return {[&request, out, check] {
                if (out->count() > 0 && check->count() > 0) {
                    throw BadArgument("--out", request.out,
                                      "merge either writes --out FILE or lists the runs missing "
                                      "(--check), not both");
                }
                if (out->count() == 0 && check->count() == 0) {
                    throw BadArgument("--out", "(not given)",
                                      "merge writes the merged file to --out FILE, or lists the "
                                      "runs missing with --check");
                }
            },
            {}};
}

int RunMerge(const MergeRequest& request, const std::vector<std::string>& command,
             const ClosedAtStart& closed) {
    const std::string name = request.check ? "merge --check" : "merge";
    try {
        // Files without records are joined from their rows; which runs are
        // missing only the records can tell.
        if (!request.check && NoneRecorded(request.inputs)) {
            return MergeRowsAlone(request, closed);
        }
        std::optional<std::vector<SavedInput>> inputs = ReadSavedInputs(request.inputs);
        // With every shard present, this puts shard k at place k - 1, which InterleaveRuns depends
        // on. The parts in the merged record follow the same order.
        std::sort(inputs->begin(), inputs->end(), [](const SavedInput& a, const SavedInput& b) {
            return a.record.shardIndex < b.record.shardIndex;
        });
        for (const SavedInput& input : *inputs) {
            if (input.kind != inputs->front().kind) {
                Refuse(input,
                       std::string("a ") + SavedKindName(input.kind) + ", and " +
                           ShortenedForMessage(inputs->front().path) + " a " +
                           SavedKindName(inputs->front().kind),
                       "give files of one kind: tables, summaries, final seas, statistics, "
                       "survival or outcomes");
            }
            if (input.kind == SavedKind::FinalSeas) {
                RefuseOtherForms(input.path, inputs->front().path);
            }
        }
        std::string problem;
        const SavedSweep sweep = SweepOfRecord(inputs->front().record, problem).value();
        AllowOpenFiles(static_cast<long>(inputs->size()));
        if (request.check) {
            // Returns before the lock and the output, so a check takes no lock and creates no
            // file.
            return Check(*inputs, sweep);
        }
        ExpectEveryShardFinished(*inputs);

        // One merge or sweep at a time writes the file.
        SweepLock lock;
        // Declared before the output and so destroyed after it, the lock holds through Commit and
        // the writing of the record.
        if (!lock.Take(request.out, closed, problem)) {
            throw BadInput{{"--out", request.out, problem, LockAdvice(lock)}};
        }
        OutputTarget target;
        std::unique_ptr<OutputFile> out =
            OpenOutputApart("--out", request.out, *inputs, closed, target);
        const SavedKind kind = inputs->front().kind;
        nlohmann::json gathered;
        // `bytes` is the length written, header included, and goes into the new record. `gathered`
        // is filled by JoinSettingOutcomes and stays null otherwise.
        const std::int64_t bytes = kind == SavedKind::Statistics
                                       ? JoinStatistics(*inputs, sweep, *out)
                                   : kind == SavedKind::Survival || kind == SavedKind::Outcomes
                                       ? JoinSettingOutcomes(*inputs, sweep, *out, gathered)
                                       : InterleaveRuns(*inputs, sweep, *out);
        SweepMoment("merged");
        // The old record goes before the file is replaced, so that a record
        // never describes a file it does not belong to.
        const bool recorded = target.kind == OutputKind::Replaced;
        const std::string recordPath = RecordPathOf(request.out);
        // A fault or a stop before this step leaves the older file together with its record.
        // ENOENT means that there was no record, which is fine.
        if (recorded && unlink(recordPath.c_str()) != 0 && errno != ENOENT) {
            throw OutputError("cannot replace " + ShortenedForMessage(recordPath) + " (" +
                              std::strerror(errno) + ")");
        }
        out->Commit();
        // Written once the file it describes is in place. If writing it fails, the status is 1 and
        // the merged file stands without a record.
        if (recorded &&
            !WriteRecord(recordPath, MergedRecord(*inputs, command, bytes, gathered), problem)) {
            throw OutputError(problem);
        }
        return 0;
    } catch (const BadInput& bad) {
        std::cerr << bad.fault.Line(name) << "\n";
        return 2;
    } catch (const Interrupted&) {
        std::cerr << "quorrin-batch: " << name << ": interrupted; nothing is written\n";
        return 130;
    } catch (const std::exception& error) {
        std::cerr << "quorrin-batch: " << name << ": " << error.what() << "\n";
        return 1;
    }
}
