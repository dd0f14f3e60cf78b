#pragma once
// The files a sweep wrote, read back: the table, the summary and the final
// seas, each told by its first line (FileHeaders.h), handed on one whole run
// at a time, with the run's chance and seed and its lines exactly as they lie
// in the file, so that a run can be copied on unchanged. A table's run comes
// with its rows parsed. The file is read in large blocks; memory holds one
// run, never the file.
//
// A reader stops at a byte limit: the length that a sweep's record says holds
// whole runs. What lies beyond it is a torn tail, left over from a sweep that
// was stopped while writing, and is counted rather than read. Read without a
// limit, a last line without its line end (with the rest of a table's run
// it is of, or a final sea short of its lines) is the torn tail. Final seas
// may be run-length patterns (FinalSeaWriter.h), each a run ending in the
// line that ends in '!'.

#include "batch/formats/SweepStats.h"
#include "batch/run/Experiment.h"
#include "batch/run/RunSink.h"
#include "batch/run/Sweep.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kinds of file whose runs can be read back, and those of rows gathered
// over the runs: the statistics, the survival and the outcomes.
enum class SavedKind {
    Table,
    Summary,
    FinalSeas,
    Statistics,
    Survival,
    Outcomes,
    Spatial,
    Clusters
};

// The kind's name as a sweep's record gives it: "table", "summary",
// "final-sea", "stats", "survival", "outcomes", "spatial", "clusters".
const char* SavedKindName(SavedKind kind);
std::optional<SavedKind> SavedKindNamed(std::string_view name);

// The first line of a saved file of `kind` (FileHeaders.h), after the
// columns of the settings swept; empty for the final seas, which have none.
// `outcomeColumns`: a summary's with each run's outcome.
std::string SavedHeader(SavedKind kind, SweptSettings swept, bool outcomeColumns = false);

// The kind that a file's first line (with or without its line end) tells,
// with the settings whose columns (or words, before a final sea) it names;
// nothing when the line is none of ours.
// A summary's line may name its outcome columns too, which `outcomeColumns` tells.
std::optional<SavedKind> KindOfFirstLine(std::string_view line, SweptSettings* swept = nullptr,
                                         bool* outcomeColumns = nullptr);

// What a sweep's files hold of its settings: the columns (or words) of those
// it runs over, and the setting of its first run, which every run has of
// the settings it does not run over. The default: the window's sea alone.
struct SavedLayout {
    SweptSettings swept;
    RunSetting fixed;
};
SavedLayout LayoutOf(const Sweep& sweep);

// The kind of the file at `path`, told by its first line; nothing for an
// empty file. On a fault (cannot be read, none of ours) returns nothing and
// says why in `problem`.
std::optional<SavedKind> ReadKindOfFile(const std::string& path, std::string& problem);

// Whether the final seas at `path` are run-length patterns (their first
// line begun "#C "); nothing for a file without a first line.
std::optional<bool> FinalSeasInRuns(const std::string& path);

// One run as it lies in a file.
struct SavedRun {
    int chance;
    std::int64_t seed;     // -1 for the fills that draw no seed
    RunSetting setting;    // from its columns, and the layout's for the rest
    std::int64_t line;     // the number of its first line in the file, from 1
    std::string_view text; // its lines, with their line ends
    // A table's rows of the run; empty for the other kinds.
    const std::vector<TableRow>* rows;
    // The spatial measures' rows of the run; none for the other kinds.
    const std::vector<PatternRow>* patterns = nullptr;
};

// Hands a table's run to `sink` as a sweep hands it on: its rows, then its
// end as far as the rows tell it: the last row's generation as its length and
// the first recorded generation at which each count was 0 or below (the rest
// of a run's end is not in a table, and is left empty), with `patterns`, the
// run's spatial measures, where given.
void ReplayRun(const SavedRun& run, RunSink& sink,
               const std::vector<PatternRow>* patterns = nullptr);

// Why the rows of a table's run are not all those that a run of a sweep of
// `limits` records (generation 0, every `every`-th, and the last: the
// limit, or the first where a stop condition held), as when a run was cut
// short at a line end; empty when they are.
std::string RowsNotWhole(const std::vector<TableRow>& rows, const RunLimits& limits);

class SavedRunReader {
public:
    // Opens the table, summary or final seas at `path`. Its kind is told by
    // its first line; `expected`, when given, is the kind it must be (and
    // tells the kind of a final-seas file without runs). `limit`: the bytes
    // from the start that hold whole runs, or -1 for the whole file. On a
    // fault (cannot be read, not one of these kinds, another kind than
    // expected, shorter than the limit) returns nothing and says why in
    // `problem`. `blockBytes`: how much is read at once (a run longer than
    // that is read in more). `layout`: the settings of the sweep the file
    // is of; columns of other settings are a fault.
    static std::unique_ptr<SavedRunReader> Open(const std::string& path,
                                                std::optional<SavedKind> expected,
                                                std::int64_t limit, std::string& problem,
                                                std::size_t blockBytes = DefaultBlockBytes,
                                                const SavedLayout& layout = {});
    static constexpr std::size_t DefaultBlockBytes = std::size_t{1} << 20;
    ~SavedRunReader();
    SavedRunReader(const SavedRunReader&) = delete;
    SavedRunReader& operator=(const SavedRunReader&) = delete;

    SavedKind Kind() const { return kind_; }
    // A summary with each run's outcome, period and amplitude.
    bool OutcomeColumns() const { return outcomeColumns_; }

    // The next whole run, valid until the next call; false after the last
    // one, or on a fault, which Problem() then tells ("line 7: ...").
    bool Next(SavedRun& run);
    const std::string& Problem() const { return problem_; }

    // The bytes read so far as the header and whole runs.
    std::int64_t WholeBytes() const { return whole_; }
    // Once Next() returned false without a fault: the bytes after the whole
    // runs (past the limit, or cut short at the end of the file).
    std::int64_t TornBytes() const { return torn_; }

private:
    SavedRunReader(int fd, std::int64_t size, std::int64_t limit, std::size_t blockBytes,
                   const SavedLayout& layout);
    // Reads more of the file after what is held, keeping the bytes from
    // held_ on; false at the end of what is to be read.
    bool Fill();
    bool Fail(std::int64_t line, const std::string& what);
    // Checks one line of the run under way; false ends the run before it
    // (a table's next run) or on a fault.
    enum class LineIs { Taken, NextRun, Fault };
    LineIs TakeLine(std::string_view line, std::int64_t lineNumber, std::int64_t index,
                    SavedRun& run);
    // The same for a line after a final sea's first in the run-length form:
    // its header, then its runs up to the line ending in '!'.
    LineIs TakePatternLine(std::string_view line, std::int64_t lineNumber, std::int64_t index,
                           SavedRun& run);

    int fd_;
    SavedKind kind_ = SavedKind::Table;
    bool outcomeColumns_ = false;
    std::int64_t size_;       // the file's length when opened
    std::int64_t toRead_;     // what is still to be read of the limit
    std::vector<char> block_; // what is read and not yet handed on, from held_ to filled_
    std::size_t held_ = 0;
    std::size_t filled_ = 0;
    std::int64_t line_ = 1; // the number of the line at held_
    std::int64_t whole_ = 0;
    std::int64_t torn_ = 0;
    bool limited_;
    bool runLength_ = false;    // final seas as run-length patterns
    bool patternEnded_ = false; // the line taken ended a pattern
    SavedLayout layout_;
    std::string problem_;
    std::vector<TableRow> rows_;
    std::vector<PatternRow> patterns_;
    std::int32_t lastGeneration_ = 0; // of the spatial measures' or clusters' run under way
};

// The rows of saved statistics one by one, up to a byte limit (-1: the whole
// file), each checked to be a row exactly as the tool writes it from its
// sums, and the rows in order of setting, chance and then generation.
class SavedStatsReader {
public:
    // On a fault (cannot be read, not statistics, shorter than the limit)
    // returns nothing and says why in `problem`.
    static std::unique_ptr<SavedStatsReader> Open(const std::string& path, std::int64_t limit,
                                                  std::string& problem,
                                                  const SavedLayout& layout = {});
    ~SavedStatsReader();
    SavedStatsReader(const SavedStatsReader&) = delete;
    SavedStatsReader& operator=(const SavedStatsReader&) = delete;

    // The next row; false after the last, or on a fault, which Problem()
    // then tells ("line 7: ...").
    bool Next(StatsRow& row);
    const std::string& Problem() const { return problem_; }
    // Whether its rows hold the spatial measures' sums too.
    bool Patterns() const { return patterns_; }

private:
    SavedStatsReader(std::FILE* in, std::int64_t limit, const SavedLayout& layout)
        : in_(in), left_(limit), layout_(layout) {}

    std::FILE* in_;
    std::int64_t left_; // bytes still to read of the limit
    SavedLayout layout_;
    std::int64_t line_ = 1;
    bool patterns_ = false;
    bool started_ = false;
    StatsRow last_{};
    std::string text_;
    std::string problem_;
};
