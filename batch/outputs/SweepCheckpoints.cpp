#include "batch/outputs/SweepCheckpoints.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

SweepCheckpoints::SweepCheckpoints(SweepRecord record, std::vector<Output> growing)
    : record_(std::move(record)), growing_(std::move(growing)), firstRun_(record_.runsComplete),
      due_(std::chrono::steady_clock::now() + SweepCheckpointPeriod()) {
    for (const Output& output : growing_) {
        lengths_.push_back(output.file->Position());
        // A file taken up again holds its runs under its name already.
        recordedRuns_.push_back(output.file->InPlace()
                                    ? std::optional<std::int64_t>(RunsOf(recordedRuns_.size()))
                                    : std::nullopt);
    }
}

void SweepCheckpoints::RunFinished(const RunEnd&) {
    ++record_.runsComplete;
    record_.parts.back().runsTo = record_.runsComplete;
    for (std::size_t i = 0; i < growing_.size(); ++i) {
        lengths_[i] = growing_[i].file->Position();
    }
    if (std::chrono::steady_clock::now() >= due_) {
        Checkpoint();
    }
}

void SweepCheckpoints::Checkpoint() {
    for (std::size_t i = 0; i < growing_.size(); ++i) {
        OutputFile& file = *growing_[i].file;
        file.Sync();
        // A file is put in place once it holds a run: until then an older
        // file of its name stays.
        if (file.Regular() && RunsOf(i) > 0) {
            Place(file);
            Record(i);
        }
    }
    due_ = std::chrono::steady_clock::now() + SweepCheckpointPeriod();
}

void SweepCheckpoints::Finish(const std::string& endedBy) {
    record_.parts.back().ended = UtcTimeNow();
    record_.parts.back().endedBy = endedBy;
    std::optional<OutputError> failed;
    kept_.clear();
    for (std::size_t i = 0; i < growing_.size(); ++i) {
        OutputFile& file = *growing_[i].file;
        std::string failure;
        // A sweep stopped before any run finished makes no file: an older
        // file of the name stays as it was. (A finished sweep of no run, an
        // empty shard, still writes its headers.)
        const bool unmade =
            endedBy != "finished" && RunsOf(i) == 0 && file.Regular() && !file.InPlace();
        if (!unmade) {
            try {
                // The rows of a run that did not finish, written as they were
                // made, go again: the file ends with its last whole run.
                if (file.Regular() && file.Position() != lengths_[i]) {
                    file.CutTo(lengths_[i]);
                }
                file.Sync();
                if (file.Regular()) {
                    Place(file);
                }
                file.Commit();
                if (file.Regular()) {
                    Record(i);
                    recorded_.push_back(
                        {file.Given(), growing_[i].kind, lengths_[i], RunsOf(i), nullptr});
                }
            } catch (const OutputError& error) {
                failure = error.what();
                if (!failed) {
                    failed = error;
                }
            }
        }
        if (file.Regular()) {
            kept_.push_back({file.Given(), recordedRuns_[i], failure});
        }
    }
    if (failed) {
        throw *failed;
    }
}

void SweepCheckpoints::CommitWhole(OutputFile& file, const char* kind,
                                   const nlohmann::json& gathered) {
    const std::int64_t bytes = file.Sync();
    if (file.Regular()) {
        Place(file);
    }
    file.Commit();
    if (file.Regular()) {
        Record(file.Given(), kind, bytes, record_.runsComplete, gathered);
        recorded_.push_back({file.Given(), kind, bytes, record_.runsComplete, gathered});
    }
}

void SweepCheckpoints::Seal() {
    record_.finished = record_.runsComplete == record_.runsInShard;
    if (record_.finished) {
        for (const Recorded& output : recorded_) {
            Record(output.path, output.kind, output.bytes, output.runs, output.gathered);
        }
    }
}

void SweepCheckpoints::Place(OutputFile& file) {
    if (file.InPlace()) {
        return;
    }
    // The older file's record goes first: a crash between the two leaves a
    // file without a record rather than a record that tells of another file.
    const std::string record = RecordPathOf(file.Given());
    if (unlink(record.c_str()) != 0 && errno != ENOENT) {
        throw OutputError("cannot remove the older record " + record + " (" + std::strerror(errno) +
                          ")");
    }
    file.PutInPlace();
}

void SweepCheckpoints::Record(std::size_t i) {
    Record(growing_[i].file->Given(), growing_[i].kind, lengths_[i], RunsOf(i));
    recordedRuns_[i] = RunsOf(i);
}

void SweepCheckpoints::Record(const std::string& path, const char* kind, std::int64_t bytes,
                              std::int64_t runs, const nlohmann::json& gathered) {
    SweepRecord record = record_;
    record.kind = kind;
    record.gathered = gathered;
    record.bytes = bytes;
    record.runsComplete = runs;
    std::string problem;
    if (!WriteRecord(RecordPathOf(path), record, problem)) {
        throw OutputError(problem);
    }
}

std::int64_t SweepCheckpoints::RunsOf(std::size_t i) const {
    // The first runs handed on that it holds already are not written again.
    return std::max(firstRun_ + growing_[i].runsAhead, record_.runsComplete);
}
