/*
 * Takes up files that earlier sweeps wrote, holding each against its record, against the other
 * files given and against the runs the sweep should have. ReadSavedInputs comes first and yields
 * the inputs; OpenRuns then gives a reader for one of them, NextRun is called once for each run
 * wanted, in order, and ExpectEnd after the last. SweepOfRecord is what they share: it rebuilds
 * the sweep from the record's JSON. Faults in the inputs or the output's name are thrown as
 * BadInput, whose InputFault carries the parts of the message. OpenOutputApart opens a new output
 * only when it would overwrite none of the inputs.
 */
#include "batch/outputs/SavedInputs.h"

#include "batch/base/ChanceText.h"
#include "batch/base/MessageText.h"
#include "batch/base/NumberList.h"
#include "batch/run/SweptColumns.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

using nlohmann::json;

// The values of the row `row` from a record's list ("1-10,12",
// "50x50,100x100"), or null for a row that may have none; nothing when the
// list is not one of the row's.
std::optional<std::vector<NumberRange>> ValuesOf(std::size_t row, const json& list) {
    const SettingRow& setting = SettingRows()[row];
    // No value is kept as the single range -1 to -1, so the row still has one entry. A null for a
    // row that must have values falls through and is refused as not being a string.
    if (list.is_null() && setting.mayBeNone) {
        return std::vector<NumberRange>{{-1, -1}};
    }
    if (!list.is_string()) {
        return std::nullopt;
    }
    std::string problem;
    // The parser's reason is dropped, as the caller reports the whole record as unknown.
    return setting.parse(setting, list.get<std::string>(), problem);
}

// "size 50x50, chance 3 seed 7" (or "chance 3" for the fills that draw no
// seed), naming the settings that the sweep of `input` runs over.
std::string RunName(const SavedInput& input, const RunSetting& setting, int chance,
                    std::int64_t seed) {
    // Reads the sweep out of the record again on each call, which is acceptable because it is
    // called only to word a fault. Should that fail, the name is just the chance and seed.
    std::string problem;
    const std::optional<SavedSweep> sweep = SweepOfRecord(input.record, problem);
    const std::string settings =
        sweep ? SweptSettingName(sweep->whole.Swept(), setting) : std::string();
    // A negative seed means that none was drawn, and it is left out.
    return (settings.empty() ? std::string() : settings + ", ") + "chance " + ChanceText(chance) +
           (seed >= 0 ? " seed " + std::to_string(seed) : std::string());
}

// The first member in which two sweeps' definitions differ.
std::string FirstDifference(const json& a, const json& b) {
    // Finds members that `b` lacks or holds with another value; the second loop needs to look only
    // for those that `a` lacks. With {"every": 1, "fill": "random"} against {"fill": "random"} the
    // answer is "every". Equal definitions give an empty string.
    for (const auto& [name, value] : a.items()) {
        if (!b.contains(name) || b.at(name) != value) {
            return name;
        }
    }
    for (const auto& [name, value] : b.items()) {
        if (!a.contains(name)) {
            return name;
        }
    }
    return std::string();
}

} // namespace

const char* const SavedInputsAllowed =
    "give the tables, summaries, final seas, statistics, survival or outcomes that a sweep or the "
    "shards of one sweep wrote, each with its record FILE.json beside it";

// An empty value is left out along with its space: command "merge", argument "IN" and problem
// "none given" read "merge IN: none given; " followed by what is allowed.
std::string InputFault::Line(const std::string& command) const {
    return "quorrin-batch: " + command + " " + argument +
           (value.empty() ? std::string() : " " + ShortenedForMessage(value)) + ": " + problem +
           "; " + allowed;
}

std::string ShardName(const SweepRecord& record) {
    return "shard " + std::to_string(record.shardIndex) + "/" + std::to_string(record.shardCount);
}

// Goes through the shards by number, from 1, so the text is in order however the files were given.
// With three shards, the first whole, the second at 40 of 100 runs in b.csv and the third absent,
// it reads "shard 2/3 holds 40 of its 100 runs (b.csv), shard 3/3 not given". Empty when every
// shard is whole.
std::string ShardsNotFinished(const std::vector<const SavedInput*>& given, std::int64_t count) {
    std::string text;
    for (std::int64_t shard = 1; shard <= count; ++shard) {
        const auto found = std::find_if(given.begin(), given.end(), [&](const SavedInput* input) {
            return input->record.shardIndex == shard;
        });
        std::string what;
        if (found == given.end()) {
            // A shard must both be marked finished and hold all its runs; either one failing lists
            // it.
            what = "not given";
        } else if (const SweepRecord& record = (*found)->record;
                   !record.finished || record.runsComplete < record.runsInShard) {
            what = "holds " + std::to_string(record.runsComplete) + " of its " +
                   std::to_string(record.runsInShard) + " runs (" +
                   ShortenedForMessage((*found)->path) + ")";
        }
        if (!what.empty()) {
            text += (text.empty() ? "shard " : ", shard ") + std::to_string(shard) + "/" +
                    std::to_string(count) + " " + what;
        }
    }
    return text;
}

std::optional<SavedSweep> SweepOfRecord(const SweepRecord& record, std::string& problem) {
    // In the order of Fill: the index found below is cast to it, so a new fill must take the same
    // place in both.
    static const char* const fills[] = {"random", "sharks", "minnows", "empty", "initial"};
    const json& sweep = record.sweep;
    const std::span<const SettingRow> rows = SettingRows();
    SavedSweep saved;
    // Once false, `known` stops the loops below, whose at() calls would throw on a missing member.
    bool known = sweep.is_object() && sweep.contains("fill") && sweep.contains("generations") &&
                 sweep.at("generations").is_number_integer();
    // Every setting row must have its member in the record; a missing one is as bad as one that
    // cannot be read.
    for (std::size_t row = 0; known && row < rows.size(); ++row) {
        std::optional<std::vector<NumberRange>> values;
        if (sweep.contains(rows[row].record)) {
            values = ValuesOf(row, sweep.at(rows[row].record));
        }
        known = values.has_value();
        if (known) {
            saved.whole.values[row] = std::move(*values);
        }
    }
    bool fillKnown = false;
    for (int fill = 0; known && fill < 5; ++fill) {
        if (sweep.at("fill") == fills[fill]) {
            saved.fill = static_cast<Fill>(fill);
            fillKnown = true;
        }
    }
    if (!known || !fillKnown) {
        problem = "its record's \"sweep\" is not one of quorrin-batch";
        return std::nullopt;
    }
    saved.generations = sweep.at("generations").get<std::int32_t>();
    saved.limits.generations = saved.generations;
    // Optional members leave the default limits alone when absent or of another type. A step below
    // 1 is raised to 1, so 0 becomes 1.
    if (sweep.contains("every") && sweep.at("every").is_number_integer()) {
        saved.limits.every = std::max(sweep.at("every").get<std::int32_t>(), 1);
    }
    if (sweep.contains("stop_when") && sweep.at("stop_when").is_array()) {
        for (const json& stop : sweep.at("stop_when")) {
            // Each flag keeps what an earlier entry set, so the list may name both conditions in
            // either order. Other words change nothing.
            saved.limits.stopExtinct = saved.limits.stopExtinct || stop == "extinct";
            saved.limits.stopStill = saved.limits.stopStill || stop == "still";
        }
    }
    // Compared as JSON, so only the boolean true counts and not the text "true".
    if (sweep.contains("outcome_columns") && sweep.at("outcome_columns") == true) {
        saved.limits.outcomeColumns = true;
        saved.limits.outcomes = true;
    }
    // The values were read one by one; this checks them together, against the number of runs in
    // the whole sweep and not in the shard.
    if (saved.whole.WholeSize() != record.runsInSweep) {
        problem = "its record gives " + std::to_string(record.runsInSweep) +
                  " runs to a sweep of " + std::to_string(saved.whole.WholeSize());
        return std::nullopt;
    }
    return saved;
}

std::vector<SavedInput> ReadSavedInputs(const std::vector<std::string>& paths) {
    // One fault serves all the checks: its argument and allowed text stay, the value follows the
    // path at hand, and the problem is set just before each throw. Where a check changes the
    // allowed text, it throws straight after, so the change never reaches another file.
    BadInput bad{{"IN", {}, {}, SavedInputsAllowed}};
    InputFault& fault = bad.fault;
    if (paths.empty()) {
        fault.problem = "none given";
        throw bad;
    }
    std::vector<SavedInput> inputs;
    for (const std::string& path : paths) {
        fault.value = path;
        std::string problem;
        // Two outcomes without a kind must be told apart: with a problem the file could not be
        // recognised, without one it is empty.
        const std::optional<SavedKind> kind = ReadKindOfFile(path, problem);
        if (!problem.empty()) {
            fault.problem = problem;
            throw bad;
        }
        std::optional<SweepRecord> record = ReadRecord(RecordPathOf(path), problem);
        if (!record) {
            fault.problem = "no record of it (" + problem + ")";
            throw bad;
        }
        const std::optional<SavedKind> recordKind = SavedKindNamed(record->kind);
        // An empty file is final seas without a run yet, or nothing of ours.
        const bool emptyAndNone = !kind && recordKind == SavedKind::FinalSeas && record->bytes == 0;
        if (!kind && !emptyAndNone) {
            fault.problem = "an empty file, with a record of " + record->kind;
            throw bad;
        }
        // A kind name that the record gives but nobody knows leaves recordKind empty, which
        // differs from any kind and is refused here. An empty file passed the test above only as
        // final seas, so recordKind holds a value from here on.
        if (kind && kind != recordKind) {
            fault.problem = std::string("a file of kind ") + SavedKindName(*kind) +
                            ", and its record is of a " + record->kind +
                            "; the record does not match its file";
            throw bad;
        }
        struct stat status {};
        // Only a shorter file is refused. With 1000 bytes in the record, 900 fail, while 1200 pass
        // and OpenRuns hands the reader the recorded 1000. If stat fails, the check is skipped.
        if (stat(path.c_str(), &status) == 0 && status.st_size < record->bytes) {
            fault.problem = "holds " + std::to_string(status.st_size) + " bytes, fewer than the " +
                            std::to_string(record->bytes) +
                            " its record gives; the record does not match its file";
            throw bad;
        }
        const std::optional<SavedSweep> sweep = SweepOfRecord(*record, problem);
        if (!sweep) {
            fault.problem = problem;
            throw bad;
        }
        // Each file is compared with those accepted before it, so a fault names the later file
        // first. The order matters for the message: sweep, version and split must agree before a
        // shard's number means the same in both.
        for (const SavedInput& other : inputs) {
            const std::string otherName = ShortenedForMessage(other.path);
            if (other.record.sweep != record->sweep) {
                fault.problem = "of another sweep than " + otherName +
                                " (their records differ in \"" +
                                FirstDifference(other.record.sweep, record->sweep) + "\")";
                fault.allowed = "give the files of one sweep";
                throw bad;
            }
            // Another version of the tool may make other runs of the same
            // sweep (or write them otherwise): one sweep, one version.
            if (other.record.version != record->version) {
                fault.problem = "made by quorrin-batch " + ShortenedForMessage(record->version) +
                                ", and " + otherName + " by " +
                                ShortenedForMessage(other.record.version);
                fault.allowed = "give the files that one version of quorrin-batch made";
                throw bad;
            }
            // Shard 1 of 2 and shard 1 of 3 hold different parts of the sweep and cannot be put
            // together.
            if (other.record.shardCount != record->shardCount) {
                fault.problem = "of the sweep split into " + std::to_string(record->shardCount) +
                                " shards, and " + otherName + " into " +
                                std::to_string(other.record.shardCount);
                fault.allowed = "give the shards of one split";
                throw bad;
            }
            // The kind counts too: the table and the summary of shard 1/3 go together, two tables
            // of it do not.
            if (other.kind == recordKind && other.record.shardIndex == record->shardIndex) {
                fault.problem = ShardName(*record) + " again, as " + otherName;
                fault.allowed = "give each shard once";
                throw bad;
            }
        }
        // The record is moved away here, so nothing may read it after this. The limits are kept
        // for NextRun, which needs them to judge whether a run is whole.
        inputs.push_back({path, std::move(*record), *recordKind, sweep->limits});
    }
    return inputs;
}

// Shares 256 MiB among the readers, within bounds: 64 shards come to 4 MiB each, or the reader's
// default if that is smaller. 8192 shards would come to 32 KiB each and get 64 KiB, so the total
// can then pass 256 MiB. No shards count as one, which avoids a division by zero. The default must
// not be below 64 KiB, as clamp needs its bounds in order.
std::size_t BlockBytesFor(std::size_t shards) {
    constexpr std::size_t AllBlocks = std::size_t{256} << 20;
    return std::clamp<std::size_t>(AllBlocks / std::max<std::size_t>(shards, 1), 64 << 10,
                                   SavedRunReader::DefaultBlockBytes);
}

std::unique_ptr<SavedRunReader> OpenRuns(const SavedInput& input, std::size_t blockBytes) {
    std::string problem;
    std::string sweepProblem;
    // Needed for the layout of the swept columns, which the reader cannot split a line without
    // knowing.
    const std::optional<SavedSweep> sweep = SweepOfRecord(input.record, sweepProblem);
    if (!sweep) {
        throw BadInput{{"IN", input.path, sweepProblem, SavedInputsAllowed}};
    }
    auto reader = SavedRunReader::Open(input.path, input.kind, input.record.bytes, problem,
                                       blockBytes, LayoutOf(sweep->whole));
    if (!reader) {
        throw BadInput{{"IN", input.path, problem, SavedInputsAllowed}};
    }
    return reader;
}

// Fills `run` with the next run and throws unless it is the one wanted. `read` is how many runs
// came before it, and serves the message only.
void NextRun(SavedRunReader& reader, const SavedInput& input, const RunSpec& want,
             std::int64_t read, SavedRun& run) {
    // False means either a fault or the end of the file, and Problem tells which. The end is a
    // fault here as well, since the caller still wants a run.
    if (!reader.Next(run)) {
        if (!reader.Problem().empty()) {
            throw BadInput{
                {"IN", input.path, reader.Problem(), "give the files as quorrin-batch wrote them"}};
        }
        throw BadInput{{"IN", input.path,
                        "holds " + std::to_string(read) + " whole runs, and its record gives " +
                            std::to_string(input.record.runsComplete),
                        "the record does not match its file; give the files as quorrin-batch "
                        "wrote them"}};
    }
    // Comparing run by run catches a missing, repeated or misplaced run at the first place where
    // the order breaks, and the message can give its line.
    if (run.chance != want.chance || run.seed != want.seed || run.setting != want.setting) {
        throw BadInput{{"IN", input.path,
                        "line " + std::to_string(run.line) + ": a run of " +
                            RunName(input, run.setting, run.chance, run.seed) +
                            " where the sweep's " + ShardName(input.record) + " has " +
                            RunName(input, want.setting, want.chance, want.seed),
                        "give the shards as the sweep wrote them, each run once and in order"}};
    }
    // A run counts as whole only with every row its sweep records.
    if (input.kind == SavedKind::Table) {
        // Only a table has the rows of a run to count. RowsNotWhole gives its reason as text,
        // empty for a whole run.
        if (const std::string cut = RowsNotWhole(*run.rows, input.limits); !cut.empty()) {
            throw BadInput{{"IN", input.path,
                            "line " + std::to_string(run.line) + ": the run of " +
                                RunName(input, run.setting, run.chance, run.seed) +
                                " is not whole: " + cut,
                            "the record does not match its file; give the files as quorrin-batch "
                            "wrote them"}};
        }
    }
}

// Asks for one run more than the record gives. That must fail, and without a problem: a run found
// here means the file holds more than its record says, and a problem means the rest cannot be
// read.
void ExpectEnd(SavedRunReader& reader, const SavedInput& input) {
    SavedRun run{};
    if (reader.Next(run)) {
        throw BadInput{{"IN", input.path,
                        "line " + std::to_string(run.line) + ": a run of " +
                            RunName(input, run.setting, run.chance, run.seed) + " after the " +
                            std::to_string(input.record.runsComplete) + " runs its record gives",
                        "give the shards as the sweep wrote them, each run once and in order"}};
    }
    if (!reader.Problem().empty()) {
        throw BadInput{
            {"IN", input.path, reader.Problem(), "give the files as quorrin-batch wrote them"}};
    }
}

// Throws on any fault, so the file returned is never null. `target` is set as soon as the name is
// found to lead somewhere, hence also when a later check throws.
std::unique_ptr<OutputFile> OpenOutputApart(const std::string& option, const std::string& path,
                                            const std::vector<SavedInput>& inputs,
                                            const ClosedAtStart& closed, OutputTarget& target) {
    const std::string writable = "give a file in a folder that exists and can be written";
    std::string problem;
    std::optional<OutputTarget> found = FindOutputTarget(path, closed, problem);
    if (!found) {
        throw BadInput{{option, path, problem, writable}};
    }
    target = *found;
    // The output and its record are each a file of their own: neither is an
    // input nor an input's record.
    const auto same = [](const std::string& one, const std::string& other) {
        // By device and inode, so links and other spellings of a path are seen through. If either
        // file is missing the answer is false: an output still to be made clashes with nothing by
        // its own name.
        struct stat first {};
        struct stat second {};
        return stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 &&
               first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    };
    // Derived from the path as given, like the inputs' records, since the record goes beside that
    // name.
    const std::string record = RecordPathOf(path);
    for (const SavedInput& input : inputs) {
        const std::string inputRecord = RecordPathOf(input.path);
        std::string clash;
        // Three clashes are looked for: the output is an input, the output is an input's record,
        // or the output's own record would overwrite one of these. The last can happen even when
        // the output itself is new.
        if (target.existing && same(path, input.path)) {
            clash = "the same file as IN " + ShortenedForMessage(input.path);
        } else if (same(path, inputRecord)) {
            clash = "the record of IN " + ShortenedForMessage(input.path);
        } else if (same(record, input.path) || same(record, inputRecord)) {
            clash =
                "its record " + ShortenedForMessage(record) + " would replace " +
                (same(record, input.path) ? "IN " + ShortenedForMessage(input.path)
                                          : "the record of IN " + ShortenedForMessage(input.path));
        }
        if (!clash.empty()) {
            throw BadInput{{option, path, clash, "give a file of its own"}};
        }
    }
    if (const std::string taken = RecordNameProblem(path); !taken.empty()) {
        throw BadInput{{option, path, taken, "give a name whose record can be written beside it"}};
    }
    // Comes after all the checks, so a name that is refused is never opened.
    std::unique_ptr<OutputFile> file = OutputFile::Open(target, problem);
    if (!file) {
        throw BadInput{{option, path, problem, writable}};
    }
    return file;
}
