#pragma once
// The record of a sweep that lies beside each file of it (FILE.json beside
// FILE): which sweep and shard the file belongs to, how many of its runs the
// file holds whole, and when and where each part of the sweep ran. A sweep
// that is resumed, the shards that are merged and the charts drawn from saved
// files all start by reading it. It is small JSON (but for the survival's
// and the outcomes', which keep what each setting's runs came to), written
// whole under a temporary name and renamed, so that a reader finds the old
// record or the new one, never a torn one.

#include "batch/run/Experiment.h"
#include "batch/run/Sweep.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One stretch of the sweep made by one process.
struct SweepPart {
    std::string host;
    std::int64_t pid = 0;
    std::string started; // UTC, ISO 8601: 2026-12-15T21:37:02Z
    std::string ended;   // empty while it runs
    // The shard's runs it made whole, [runsFrom, runsTo): from where it
    // began to where it ended (or is so far).
    std::int64_t runsFrom = 0;
    std::int64_t runsTo = 0;
    std::string endedBy = "running"; // "finished", "interrupted", "failed" or "running"

    bool operator==(const SweepPart&) const = default;
};

struct SweepRecord {
    static constexpr int Format = 1;

    std::string version;
    std::vector<std::string> command; // the whole command line, argv[0] first
    // What makes the sweep: two files are of one sweep when these are equal.
    nlohmann::json sweep = nlohmann::json::object();
    std::int64_t shardIndex = 1;
    std::int64_t shardCount = 1;
    std::int64_t runsInSweep = 0;
    std::int64_t runsInShard = 0;
    std::int64_t runsComplete = 0; // the runs whole in the file's first `bytes` bytes
    std::string kind;              // "table", "summary", "final-sea" or "stats"
    std::int64_t bytes = 0;
    bool finished = false; // every run of the shard is in the file
    std::vector<SweepPart> parts;
    // For the survival and the outcomes: what each setting's runs came to,
    // as the file's rows are made from it (SettingOutcomes.h), so that the
    // shards' files join into the whole sweep's; null for the other kinds.
    nlohmann::json gathered = nullptr;

    // Of the same sweep, split the same way (shards of one sweep need not
    // be the same shard).
    bool SameSweep(const SweepRecord& other) const {
        return sweep == other.sweep && shardCount == other.shardCount;
    }
    bool operator==(const SweepRecord&) const = default;
};

// The name of the record of the file `path`: "t.csv" -> "t.csv.json".
std::string RecordPathOf(const std::string& path);

// Why the record of the file `path` cannot be written beside it (its name is
// taken by a folder); empty when it can.
std::string RecordNameProblem(const std::string& path);

// The definition of a sweep as the record holds it: the fill, the values of
// each row of the settings table under the row's name (the sizes
// "50x50,100x100", the thresholds, chances and seeds as canonical range
// lists "1-10,12"; null for seeds of a fill that draws none), the
// generations, every, the stop conditions and, for a sea of one's own, a
// digest of its cells. Equal for equal sweeps however their command lines
// spelled them. A record written before sweeps ran over the sea's settings
// reads as one of the window's sea and rule.
nlohmann::json SweepDefinition(const Sweep& sweep, const RunLimits& limits);

// The record of a sweep that this process is to make from the shard's
// `firstRun`-th run on: this tool's version, the command line, the sweep's
// definition, shard and sizes, and after the `earlier` parts this process's
// part, running.
SweepRecord BeginRecord(const std::vector<std::string>& command, const Sweep& sweep,
                        const RunLimits& limits, std::int64_t firstRun,
                        const std::vector<SweepPart>& earlier = {});

// The record as JSON text, one field a line, ending in a newline.
std::string RecordText(const SweepRecord& record);

// A record from its text; on a fault returns nothing and says in `problem`,
// in a few words, what is wrong ("not JSON: ...", "no \"runs\"...").
std::optional<SweepRecord> ParseRecord(const std::string& text, std::string& problem);

// Reads the record at `path`. On a fault (missing, unreadable, not a record)
// returns nothing and says in `problem`, in one line naming the file, why.
std::optional<SweepRecord> ReadRecord(const std::string& path, std::string& problem);

// Writes `record` to `path` whole: under a temporary name in its folder,
// flushed to the disk, renamed over `path`, and the folder flushed. It gets
// the mode (and, where allowed, the owner) of the file it tells of, the
// name before ".json", or where there is none the mode a new file gets. On
// a fault leaves `path` as it was, removes the temporary file and says why
// in `problem`; returns false.
bool WriteRecord(const std::string& path, const SweepRecord& record, std::string& problem);

// The clock now as UTC ISO 8601, to the second.
std::string UtcTimeNow();

// This machine's name.
std::string HostName();
