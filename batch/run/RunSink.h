#pragma once
// What a sweep hands on as its runs finish: every recorded table row and the
// end of every run, in sweep order (Sweep.h) whatever the
// number of workers. The writers of the table and of the summary consume
// them; a consumer sees the rows of a run, then its end, and the rows of a
// run that does not finish only if it takes rows as they are made.
// Rows and ends are plain records, which a worker sends to the parent as
// they lie in memory (WorkerRecords.h).

#include "batch/run/RunSetting.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// Why a run ended.
enum class StopReason : std::int32_t { Limit, Extinct, Still };

const char* StopReasonName(StopReason reason);

// What a run came to at its last generation: a species gone (or both), or
// both there and the sea still (no cell changed in the last generation), or
// both there and the sea still changing.
enum class RunFate : std::int32_t { SharksGone, MinnowsGone, BothGone, Still, Coexisting };
constexpr std::size_t FateCount = 5;

// "sharks-gone", "minnows-gone", "both-gone", "still", "coexisting".
const char* RunFateName(RunFate fate);

// One recorded generation. The counts are the running tallies after the
// generation, as the window shows them; changed is the number of cells the
// generation repainted (0 at generation 0, the filled sea).
// The counts are 64 bits wide: a large sea holds more cells than 32 bits
// count.
struct TableRow {
    int chance;
    std::int64_t seed; // -1 for the fills that draw no seed
    std::int32_t generation;
    std::int64_t sharks;
    std::int64_t minnows;
    std::int64_t changed;
    RunSetting setting{}; // the run's sea and rule
};
static_assert(std::is_trivially_copyable_v<TableRow>);

// The patterns of one species' cells at a recorded generation (the measures
// of sea/SeaPatterns.h): NaN where a measure has no value.
struct SpeciesPatternRow {
    std::int64_t clusters;
    std::int64_t largest;
    double meanCluster;
    std::int32_t spans; // 0 or 1
    double moran;
    double correlationLength;
};

// The patterns of the sea at one recorded generation of a run.
struct PatternRow {
    std::int32_t generation;
    SpeciesPatternRow sharks;
    SpeciesPatternRow minnows;
    std::int64_t fronts;
};
static_assert(std::is_trivially_copyable_v<PatternRow>);

// The bins of cluster sizes a sea of `cells` cells has: 1, 2-3, 4-7, ... up
// to the one that holds a cluster of every cell.
constexpr std::int32_t SizeBinsOf(std::int64_t cells) {
    std::int32_t bins = 0;
    while (cells > 0) {
        ++bins;
        cells >>= 1;
    }
    return bins;
}

// The whole of one run but its final sea: how long it went, why it stopped,
// when each species first had no fish (-1 where never), and its counts over
// generations 0 to generationsRun.
struct RunOutcome {
    int chance;
    std::int64_t seed; // -1 for the fills that draw no seed
    std::int32_t generationsRun;
    StopReason reason;
    std::int32_t firstNoSharks;
    std::int32_t firstNoMinnows;
    std::int64_t sharksMin;
    double sharksMean;
    std::int64_t sharksMax;
    std::int64_t minnowsMin;
    double minnowsMean;
    std::int64_t minnowsMax;
    RunSetting setting; // the run's sea and rule
    bool hasFinalSea;   // finalSea holds the sea after the last generation
    RunFate fate;
    // Over the run's second half, where the run was asked for them
    // (RunLimits::outcomes): the dominant period of the shark count and its
    // amplitude (below 0 where the run does not coexist to its end or no
    // peak stands out, Rhythm.h), and the mean count of each species.
    double period;
    double amplitude;
    double sharksHalfMean;
    double minnowsHalfMean;
    // The rows of `patterns` (RunEnd), when the run was asked to measure
    // them, and the bins a species has in its `clusterBins`, when asked for
    // those; 0 otherwise.
    std::int64_t patternRows;
    std::int32_t sizeBins;
};
static_assert(std::is_trivially_copyable_v<RunOutcome>);

// The whole of one run.
struct RunEnd : RunOutcome {
    // The sea after the last generation, one CellKind value a cell, indexed
    // [x * height + y]; held only when the run was asked to keep it.
    std::vector<std::uint8_t> finalSea;
    // The patterns of the sea at each recorded generation, when the run was
    // asked to measure them (the measures of --spatial only when it is
    // asked); for --clusters, for each of those generations, the sharks'
    // clusters in each of the sizeBins bins of size, then the minnows'.
    std::vector<PatternRow> patterns;
    std::vector<std::int64_t> clusterBins;
};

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
    // Whether it does anything with rows at all: the rows of a sweep whose
    // sinks all leave them are not sent from the workers.
    virtual bool TakesRows() const { return true; }
};

// Hands on to `sink` the runs after the first `skipped`: a file taken up
// again that already holds those runs is not given them a second time.
class FirstRunsSkipped : public RunSink {
public:
    FirstRunsSkipped(RunSink& sink, std::int64_t skipped) : sink_(sink), skipped_(skipped) {}
    void Row(const TableRow& row) override;
    void RunFinished(const RunEnd& end) override;
    bool TakesRowsAsMade() const override { return sink_.TakesRowsAsMade(); }
    bool TakesRows() const override { return sink_.TakesRows(); }

private:
    RunSink& sink_;
    std::int64_t skipped_; // of the runs still to come
};
