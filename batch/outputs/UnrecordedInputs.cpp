/*
 * Checks saved files that have no record and reads their runs from the rows alone.
 * ReadUnrecordedInputs finds what each file holds and refuses a mix; its list then goes to
 * EachRunInOrder, which merges the files' runs into one ordered stream, or to SweepOfRows, which
 * gathers the values seen. These two open the files anew through OpenWhole, so the files must stay
 * unchanged between the calls. Faults leave as BadInput, thrown by Refuse.
 */
#include "batch/outputs/UnrecordedInputs.h"

#include "batch/base/MessageText.h"
#include "batch/outputs/SavedInputs.h"
#include "batch/outputs/SweepRecord.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <tuple>

namespace {

// Callers go on after their checks without a return, for instance to use *kind, and rely on this
// never coming back.
[[noreturn]] void Refuse(const std::string& path, std::string problem, std::string allowed) {
    throw BadInput{{"IN", path, std::move(problem), std::move(allowed)}};
}

// The order of the sweep: by the sea's settings, then chance, then seed.
auto KeyOf(const SavedRun& run) {
    // Tuples compare from the left, so with equal settings chance 5 with seed 9 comes before
    // chance 6 with seed 1. The files' rows must follow this same order, or EachRunInOrder refuses
    // them.
    return std::make_tuple(run.setting, run.chance, run.seed);
}

// Each call gives a new reader at the start of the file. The layout carries the settings that the
// columns name, beside a default RunSetting, since no record tells the others.
std::unique_ptr<SavedRunReader> OpenWhole(const UnrecordedInput& input) {
    std::string problem;
    std::unique_ptr<SavedRunReader> reader =
        SavedRunReader::Open(input.path, input.kind, -1, problem, BlockBytesFor(1),
                             SavedLayout{input.swept, RunSetting{}});
    if (!reader) {
        Refuse(input.path, problem, "give the files as quorrin-batch wrote them");
    }
    return reader;
}

} // namespace

// Only ENOENT counts as no record: a dangling link, or a name that may not be looked up, makes the
// answer false, as does an empty list.
bool NoneRecorded(const std::vector<std::string>& paths) {
    return !paths.empty() && std::all_of(paths.begin(), paths.end(), [](const std::string& path) {
        struct stat status {};
        return lstat(RecordPathOf(path).c_str(), &status) != 0 && errno == ENOENT;
    });
}

std::vector<UnrecordedInput> ReadUnrecordedInputs(const std::vector<std::string>& paths,
                                                  const std::string& command) {
    std::vector<UnrecordedInput> inputs;
    for (const std::string& path : paths) {
        std::string problem;
        const std::optional<SavedKind> kind = ReadKindOfFile(path, problem);
        if (!problem.empty()) {
            Refuse(path, problem, SavedInputsAllowed);
        }
        // With no problem told, a missing kind means an empty file; it is tested first, so *kind
        // is read only when there is one.
        if (!kind || *kind == SavedKind::Statistics || *kind == SavedKind::Survival ||
            *kind == SavedKind::Outcomes) {
            Refuse(path,
                   kind ? std::string(*kind == SavedKind::Statistics ? "statistics"
                                                                     : SavedKindName(*kind)) +
                              " without their record"
                        : std::string("an empty file without a record"),
                   "without records, " + command +
                       " takes the tables, summaries or final seas of one sweep from their rows; "
                       "statistics need their records");
        }
        // The first line is read again for the settings and outcome columns, which the kind alone
        // does not tell.
        std::ifstream in(path);
        std::string first;
        std::getline(in, first);
        UnrecordedInput input{path, *kind, {}};
        KindOfFirstLine(first, &input.swept, &input.outcomeColumns);
        // The earlier files already agree with one another, so a mismatch shows at the first of
        // them, and the message names that one. The kind is told before the columns, as those of
        // two kinds would differ anyway.
        for (const UnrecordedInput& other : inputs) {
            if (other.kind != input.kind || other.swept != input.swept ||
                other.outcomeColumns != input.outcomeColumns) {
                Refuse(path,
                       other.kind != input.kind
                           ? std::string("a ") + SavedKindName(input.kind) + ", and " +
                                 ShortenedForMessage(other.path) + " a " + SavedKindName(other.kind)
                       : other.swept != input.swept
                           ? "its columns name other settings than " +
                                 ShortenedForMessage(other.path) + "'s"
                           : "its columns and " + ShortenedForMessage(other.path) +
                                 "'s differ in the outcome columns",
                       "give the files of one kind of one sweep");
            }
            if (input.kind == SavedKind::FinalSeas &&
                FinalSeasInRuns(path) != FinalSeasInRuns(other.path)) {
                Refuse(path,
                       "final seas in another form than " + ShortenedForMessage(other.path) + "'s",
                       "give final seas of one form, all text or all run-length patterns");
            }
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

// A merge that holds one run of each file at a time, so its memory does not grow with the number
// of runs. A fault found late is thrown after earlier runs have gone to `take`, so the caller must
// be ready to drop what it made of them.
void EachRunInOrder(const std::vector<UnrecordedInput>& inputs,
                    const std::function<void(const SavedRun&)>& take) {
    struct Head {
        std::unique_ptr<SavedRunReader> reader;
        SavedRun run{};
        bool present = false;
    };
    std::vector<Head> heads(inputs.size());
    const auto advance = [&](std::size_t i) {
        Head& head = heads[i];
        // Copied because Next writes over head.run, and the old key is needed for the test of
        // order.
        const SavedRun before = head.run;
        const bool had = head.present;
        head.present = head.reader->Next(head.run);
        // Next returns false at the end of the file as well as on a fault; Problem tells the two
        // apart.
        if (!head.present && !head.reader->Problem().empty()) {
            Refuse(inputs[i].path, head.reader->Problem(),
                   "give the files as quorrin-batch wrote them");
        }
        // The key must rise strictly, so a run repeated within one file is refused here too. The
        // first run of a file has nothing before it to be compared with.
        if (head.present && had && !(KeyOf(before) < KeyOf(head.run))) {
            Refuse(inputs[i].path,
                   "line " + std::to_string(head.run.line) +
                       ": a run out of the sweep's order (by size, thresholds, chance, seed)",
                   "give the files as quorrin-batch wrote them");
        }
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        heads[i].reader = OpenWhole(inputs[i]);
        advance(i);
    }
    for (;;) {
        // heads.size() stands for none found yet; if it is still so after the search, every file
        // is at its end.
        std::size_t first = heads.size();
        for (std::size_t i = 0; i < heads.size(); ++i) {
            if (heads[i].present &&
                (first == heads.size() || KeyOf(heads[i].run) < KeyOf(heads[first].run))) {
                first = i;
            }
        }
        if (first == heads.size()) {
            return;
        }
        // As each file rises strictly, a run held by two files is at the head of both at once.
        // With keys 1, 3 in one and 2, 3 in another, 1 and 2 are taken, then both heads are 3 and
        // the later file is refused.
        for (std::size_t i = 0; i < heads.size(); ++i) {
            if (i != first && heads[i].present && KeyOf(heads[i].run) == KeyOf(heads[first].run)) {
                Refuse(inputs[i].path,
                       "line " + std::to_string(heads[i].run.line) + " is a run that " +
                           ShortenedForMessage(inputs[first].path) + " holds too",
                       "give each run once");
            }
        }
        // `take` gets the head's own run, which advance overwrites on the next line; what it wants
        // to keep it must copy.
        take(heads[first].run);
        advance(first);
    }
}

RowsSweep SweepOfRows(const std::vector<UnrecordedInput>& inputs) {
    const std::span<const SettingRow> rows = SettingRows();
    // One set for each row of the settings table: it drops repeats and hands GroupNumbers the
    // values in rising order.
    std::vector<std::set<std::int64_t>> seen(rows.size());
    RowsSweep found;
    for (const UnrecordedInput& input : inputs) {
        std::unique_ptr<SavedRunReader> reader = OpenWhole(input);
        SavedRun run{};
        while (reader->Next(run)) {
            const RunSpec spec{run.chance, run.seed, run.setting};
            for (std::size_t row = 0; row < rows.size(); ++row) {
                seen[row].insert(rows[row].get(spec));
            }
            // The last row holds the run's final generation. Runs that come without rows leave the
            // number as it is, so it stays 0 when none has them.
            if (run.rows != nullptr && !run.rows->empty()) {
                found.generations = std::max(found.generations, run.rows->back().generation);
            }
            // Counts runs as they are read; one held by two files counts twice here, where
            // EachRunInOrder would refuse it.
            ++found.runs;
        }
        if (!reader->Problem().empty()) {
            Refuse(input.path, reader->Problem(), "give the files as quorrin-batch wrote them");
        }
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (seen[row].empty()) {
            continue; // no run: the row's defaults
        }
        // Values are gathered setting by setting, not in their combinations: a run of size 50 with
        // seed 1 and one of size 100 with seed 2 give two sizes and two seeds, a sweep of four
        // runs, while `runs` says 2.
        found.sweep.values[row] = GroupNumbers(
            std::vector<std::int64_t>(seen[row].begin(), seen[row].end()), rows[row].unit);
    }
    return found;
}
