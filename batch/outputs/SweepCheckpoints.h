#pragma once
// The outputs of a sweep made durable as its runs finish. The table, the
// summary and the final seas grow run by run (the table in a regular file
// takes the rows of the run next in order as they are made, and the end of
// a sweep stopped before that run finished cuts them off again); every
// CheckpointPeriod, at the end of a run, they are flushed to the disk and
// their records (SweepRecord) rewritten with the length that holds their
// whole runs. The first such checkpoint after a run has finished puts each
// of them in place under its own name, having removed the record of any
// older file there first; before that an older file of that name stays as
// it was. So after a crash or a SIGKILL a file holds at least the length its
// record gives, and that much of it is exactly the record's whole runs; what
// lies beyond is a torn tail that a resumed sweep cuts off.
// The outputs written whole at the end (the statistics) get their record as
// they are put in place. Streams, pipes and devices get no record.

#include "batch/base/SweepMoment.h"
#include "batch/outputs/OutputFile.h"
#include "batch/outputs/SweepRecord.h"
#include "batch/run/RunSink.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SweepCheckpoints : public RunSink {
public:
    struct Output {
        OutputFile* file;
        const char* kind; // the record's "output" kind: "table", "summary" or "final-sea"
        // The runs it already holds beyond those the sweep goes on from (a
        // file taken up by --resume that holds more runs than another).
        std::int64_t runsAhead = 0;
    };

    // What a growing output holds under its own name once the sweep ended.
    struct Kept {
        std::string given;                // its name as given
        std::optional<std::int64_t> runs; // none: no file of the sweep is in place
        std::string failure;              // why its writing failed, if it did
    };

    // `record` says what each record holds of the sweep, its last part being
    // this process's, running from `record.runsComplete` runs already made.
    SweepCheckpoints(SweepRecord record, std::vector<Output> growing);

    void Row(const TableRow&) override {}
    bool TakesRowsAsMade() const override { return true; } // it keeps no rows
    bool TakesRows() const override { return false; }
    void RunFinished(const RunEnd&) override;

    // The runs of the shard whole in the outputs: those made before and
    // those handed on since.
    std::int64_t RunsComplete() const { return record_.runsComplete; }
    // After Finish: what each growing regular file holds under its name.
    const std::vector<Kept>& KeptFiles() const { return kept_; }

    // Makes the growing outputs durable now, as at a checkpoint.
    void Checkpoint();
    // At the sweep's end, however it ended ("finished", "interrupted" or
    // "failed"): each growing output is cut back to the last run it holds
    // whole, committed and put in place, and its record written; one not yet
    // in place is left unmade when the sweep ended before any run finished.
    // An output whose writing failed is left as its last checkpoint left it.
    // Throws the first OutputError after trying them all; KeptFiles() tells
    // what each holds, and why each that failed did.
    void Finish(const std::string& endedBy);
    // Commits an output written whole (kind "stats") and writes its record,
    // with what it gathered where it tells it (the survival, the outcomes).
    void CommitWhole(OutputFile& file, const char* kind, const nlohmann::json& gathered = nullptr);
    // Once every output is in place: a sweep that made all its runs is
    // marked finished in each record written, so that a sweep stopped while
    // its last outputs were made is not taken for a finished one.
    void Seal();

private:
    // Puts `file` in place, the older file's record removed first.
    void Place(OutputFile& file);
    // Writes the record of the growing output i.
    void Record(std::size_t i);
    void Record(const std::string& path, const char* kind, std::int64_t bytes, std::int64_t runs,
                const nlohmann::json& gathered = nullptr);
    // The runs the growing output i holds whole.
    std::int64_t RunsOf(std::size_t i) const;

    SweepRecord record_;
    std::vector<Output> growing_;
    std::int64_t firstRun_; // the runs of the shard made before this sweep went on
    // Each growing output's length after the last run it holds whole: what
    // its record gives, even when a failed sweep wrote part of a run after.
    std::vector<std::int64_t> lengths_;
    std::chrono::steady_clock::time_point due_;
    // The runs each growing output's record on the disk gives; none while
    // it has no record of this sweep under its name.
    std::vector<std::optional<std::int64_t>> recordedRuns_;
    std::vector<Kept> kept_;
    struct Recorded {
        std::string path;
        const char* kind;
        std::int64_t bytes;
        std::int64_t runs;
        nlohmann::json gathered;
    };
    std::vector<Recorded> recorded_; // since Finish
};
