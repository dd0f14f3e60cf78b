#pragma once
// The saved files that merge and chart are given, each read with the record
// beside it (FILE.json) and checked against it and against the others: a
// file of ours, of the kind and at least the length its record gives, all of
// one sweep split one way, no shard of a kind given twice. The records also
// tell the whole sweep the files are parts of: its runs in order, and what a
// chart's title says of it.

#include "batch/formats/SavedFiles.h"
#include "batch/outputs/OutputFile.h"
#include "batch/outputs/OutputTarget.h"
#include "batch/outputs/SweepRecord.h"
#include "batch/run/Experiment.h"
#include "batch/run/Sweep.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SavedInput {
    std::string path; // as given
    SweepRecord record;
    SavedKind kind;
    // What rows a whole run of its sweep records (its generations, every,
    // stop conditions), from its record.
    RunLimits limits{};
};

// A fault in what a command was given, told in one line: the argument, its
// value, what is wrong with it and what is allowed.
struct InputFault {
    std::string argument;
    std::string value;
    std::string problem;
    std::string allowed;

    // "quorrin-batch: merge IN t.csv: no such file; give ...".
    std::string Line(const std::string& command) const;
};

// Thrown by what follows at a bad input: the command ends with its line and
// status 2, having created, truncated and renamed nothing.
struct BadInput {
    InputFault fault;
};

// What every input of merge and chart must be, for a fault's message.
extern const char* const SavedInputsAllowed;

// The whole sweep, shard 1 of 1, that a record's file is a part of, with its
// fill and generations; nothing, and why in `problem`, when the record's
// "sweep" does not describe one.
struct SavedSweep {
    Sweep whole;
    Fill fill = Fill::Random;
    std::int32_t generations = 1;
    // The rows its runs record: its generations, every and stop conditions.
    RunLimits limits{};
};
std::optional<SavedSweep> SweepOfRecord(const SweepRecord& record, std::string& problem);

// Reads the record of each of `paths` and checks the files as above; throws
// BadInput at the first fault.
std::vector<SavedInput> ReadSavedInputs(const std::vector<std::string>& paths);

// "shard 2/4" of a record.
std::string ShardName(const SweepRecord& record);

// "shard 2/4 not given, shard 3/4 holds 5 of its 10 runs (t-3.csv)": the
// shards of `given` (of one kind, split `count` ways) whose runs are not all
// there; empty when every one is finished.
std::string ShardsNotFinished(const std::vector<const SavedInput*>& given, std::int64_t count);

// How much each of `shards` readers side by side reads at once: large
// blocks, within a bound on them all.
std::size_t BlockBytesFor(std::size_t shards);

// The runs of `input` up to the length its record gives; throws BadInput
// when they cannot be read.
std::unique_ptr<SavedRunReader> OpenRuns(const SavedInput& input, std::size_t blockBytes);

// The next run of `input`'s shard into `run`; throws BadInput when it is not
// `want`, the run the sweep has there, or the file holds no more runs
// (`read` so far) within its record's length, or has a fault.
void NextRun(SavedRunReader& reader, const SavedInput& input, const RunSpec& want,
             std::int64_t read, SavedRun& run);

// After a shard's last run: throws BadInput when the file holds more within
// its record's length.
void ExpectEnd(SavedRunReader& reader, const SavedInput& input);

// Opens the output `path` of `option`, which must be none of `inputs`;
// throws BadInput when it cannot be written or is one of them.
std::unique_ptr<OutputFile> OpenOutputApart(const std::string& option, const std::string& path,
                                            const std::vector<SavedInput>& inputs,
                                            const ClosedAtStart& closed, OutputTarget& target);
