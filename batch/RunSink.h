#pragma once
// What a sweep hands on as its runs finish: every recorded table row and the
// end of every run, in sweep order (by chance, then by seed) whatever the
// number of workers. The writers of the table and of the summary consume
// them; a consumer sees the rows of a run, then its end, and the rows of a
// run that does not finish only if it takes rows as they are made.
// Rows and ends are plain records, which a worker sends to the parent as
// they lie in memory (WorkerRecords.h).

#include "sea/SeaState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Why a run ended.
enum class StopReason : std::int32_t { Limit, Extinct, Still };

const char* StopReasonName(StopReason reason);

// One recorded generation. The counts are the running tallies after the
// generation, as the window shows them; changed is the number of cells the
// generation repainted (0 at generation 0, the filled sea).
struct TableRow {
    int chance;
    std::int64_t seed; // -1 for the fills that draw no seed
    std::int32_t generation;
    std::int32_t sharks;
    std::int32_t minnows;
    std::int32_t changed;
};
static_assert(std::is_trivially_copyable_v<TableRow>);

constexpr std::size_t SeaCellCount = static_cast<std::size_t>(SeaSize) * SeaSize;

// The whole of one run: how long it went, why it stopped, when each species
// first had no fish (-1 where never), and its counts over generations 0 to
// generationsRun.
struct RunEnd {
    int chance;
    std::int64_t seed; // -1 for the fills that draw no seed
    std::int32_t generationsRun;
    StopReason reason;
    std::int32_t firstNoSharks;
    std::int32_t firstNoMinnows;
    std::int32_t sharksMin;
    double sharksMean;
    std::int32_t sharksMax;
    std::int32_t minnowsMin;
    double minnowsMean;
    std::int32_t minnowsMax;
    // The sea after the last generation, one CellKind value a cell, indexed
    // [x * SeaSize + y]; held only when the run was asked to keep it. Last,
    // so that an end without it is the record's first bytes.
    bool hasFinalSea;
    std::array<std::uint8_t, SeaCellCount> finalSea;
};
static_assert(std::is_trivially_copyable_v<RunEnd> && std::is_standard_layout_v<RunEnd>);

class RunSink {
public:
    virtual ~RunSink() = default;
    virtual void Row(const TableRow& row) = 0;
    virtual void RunFinished(const RunEnd& end) = 0;
    // Whether the sink may be given the rows of the run next in sweep order
    // as they are made, before that run has finished, so that they need not
    // be held back for it. Such a sink keeps no rows at all, or its rows of a
    // run that never finishes are cut off again by whoever ends the sweep
    // (the table in a regular file: SweepCheckpoints cuts it back to its last
    // whole run). The others are given a run's rows only once it has
    // finished, right before its end.
    virtual bool TakesRowsAsMade() const { return false; }
};
