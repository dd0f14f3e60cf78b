#pragma once
// What the runs of each setting (the sea's size, its rule's thresholds and
// the birth chance) came to, across the seeds, in two files:
//
// The survival: for each setting a row at generation 0 and at each
// generation where some run lost a species, with the runs observed there and
// the share of them in which the sharks, the minnows and both are still
// there, each with its 95 % Wilson interval. A run is observed up to its last
// generation; one that a species' dying out stopped (--stop-when extinct) is
// observed on after it in the state it ended in. A run that ended at the
// generation limit, or still, with a species there is censored there: it
// counts no more at the later rows.
//
// The outcomes: one row per setting with its runs, the share of each outcome
// (RunFateName) with its 95 % Wilson interval, for each species the runs in
// which it died out and those in which it was there at the end (censored),
// with the quartiles of the generation it died out at, the mean and standard
// deviation across runs of each species' density (its mean count over the
// run's second half over the sea's cells), and the median period of the
// coexisting runs whose period stands out.
//
// Both are gathered as runs finish: the runs come setting by setting, and
// only the setting under way is held, by its runs' ends and extinction
// generations, however many runs it has. What each setting gathered goes
// into the file's record, so that the files of a sweep's shards join into
// exactly the whole sweep's: the counts add up, and the densities are summed
// exactly, in whole multiples of 2^-30 of the sea, whatever their order.

#include "batch/formats/SweepStats.h"
#include "batch/run/RunSink.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>

// The share k/n with its 95 % Wilson score interval.
struct Share {
    double share;
    double low;
    double high;
};
Share WilsonShare(std::int64_t k, std::int64_t n);

// The q-quantile (0 <= q <= 1) of the values counted in `counts` (value ->
// how many), interpolated linearly between the order statistics at (n - 1) q.
double Quantile(const std::map<double, std::int64_t>& counts, double q);

// What one run of a setting came to, as the two files need it.
struct RunFacts {
    std::int32_t lastGeneration;
    bool observedOn;           // stopped by a species dying out
    std::int32_t sharksGoneAt; // -1: there at the end
    std::int32_t minnowsGoneAt;
    RunFate fate;
    double period; // below 0: none
    double sharksDensity;
    double minnowsDensity;
};
RunFacts FactsOf(const RunOutcome& end);

// The runs of one setting.
class SettingRuns {
public:
    void Add(const RunFacts& run);
    // Adds the runs of the same setting that another shard made.
    void Join(const SettingRuns& other);
    bool Empty() const { return runs_ == 0; }
    // What it holds, as its record keeps it, and back; nothing for JSON that
    // is not such.
    nlohmann::json Gathered() const;
    static std::optional<SettingRuns> FromGathered(const nlohmann::json& gathered);
    // Its rows of each file, after the columns of the swept settings and the
    // chance that `key` gives.
    std::string SurvivalLines(const std::string& key) const;
    std::string OutcomesLine(const std::string& key) const;

private:
    std::int64_t runs_ = 0;
    // The runs by how long they are observed (INT32_MAX: on to the end) and
    // when each species and the first of them died out (INT32_MAX: never).
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>, std::int64_t>
        ends_;
    std::array<std::int64_t, FateCount> fates_{};
    std::map<double, std::int64_t> sharksGone_;
    std::map<double, std::int64_t> minnowsGone_;
    std::map<double, std::int64_t> periods_;
    // Of the densities across runs, each in whole 2^-30ths: their sums and
    // the sums of their squares, exact.
    using Sum = StatsSum;
    std::array<Sum, 2> densitySums_{};
    std::array<Sum, 2> densitySquares_{};
};

// A file of the settings' rows: the survival or the outcomes.
class SettingOutcomesWriter : public RunSink {
public:
    enum class Kind { Survival, Outcomes };
    // Writes the header at once.
    SettingOutcomesWriter(std::FILE* out, Kind kind, SweptSettings swept = {});
    void Row(const TableRow&) override {}
    bool TakesRowsAsMade() const override { return true; } // it keeps no rows
    void RunFinished(const RunEnd& end) override;
    // Writes the rows of the setting under way: once the runs have all been
    // handed on.
    void Finish();
    // Each setting's runs as the record keeps them, in the file's order:
    // [{"key": its columns as the rows begin, "runs": SettingRuns::Gathered}].
    const nlohmann::json& Gathered() const { return gathered_; }

private:
    void WriteSetting();

    std::FILE* out_;
    Kind kind_;
    SweptSettings swept_;
    RunSetting setting_{};
    int chance_ = 0;
    SettingRuns runs_;
    nlohmann::json gathered_ = nlohmann::json::array();
};

// The rows of one setting of either file, after its key.
std::string SettingLines(SettingOutcomesWriter::Kind kind, const SettingRuns& runs,
                         const std::string& key);
