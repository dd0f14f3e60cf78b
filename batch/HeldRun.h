#pragma once
// A run that is under way or finished but cannot be handed on yet, because
// an earlier run of the sweep has not finished.

#include "batch/RunSink.h"
#include "batch/Sweep.h"
#include "batch/WorkerRecords.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

// Its rows are held in memory up to HeldRowsInMemory; the rest go to an
// unnamed temporary file, so that a long run with a row every generation does
// not fill the memory.
constexpr std::size_t HeldRowsInMemory = std::size_t{1} << 18;

class HeldRun {
public:
    RunSpec spec{};
    std::optional<RunEnd> end; // once the run has finished

    HeldRun() = default;
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;
    ~HeldRun() { Drop(); }

    // Keeps a row; throws std::runtime_error when the temporary file fails.
    void Add(const RowRecord& row);
    // Every row kept, in order.
    void ForEach(const std::function<void(const TableRow&)>& use);
    // Forgets every row.
    void Drop();

private:
    std::vector<RowRecord> rows_;
    std::FILE* spill_ = nullptr;
};
