#pragma once
// Statistics across the seeds of a sweep: for every setting the sweep runs
// over (SweptColumns.h), birth chance and recorded generation (header:
// StatisticsHeader of FileHeaders.h after the settings' columns), how many
// runs had a row there and the mean, standard
// deviation, lowest and highest count of sharks and of minnows among them. A
// run that ended before a generation has no say in its row. Gathered from the
// rows as the runs are handed on; as the runs come chance by chance, only the
// generations of the chance under way are held, whatever the number of
// runs, and each chance's rows are written once the next chance (or
// setting) begins. The sums are kept exactly, in 128 bits (a large sea's
// squares outgrow 64), and written too, so that the statistics of shards
// join into those of the whole sweep without a rounding.

#include "batch/run/RunSink.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

__extension__ typedef __int128 StatsSum;

// One count's exact sums across runs, with its lowest and highest.
struct CountSums {
    StatsSum sum = 0;
    StatsSum sumSquares = 0;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;

    // Throws std::overflow_error when a sum outgrows 128 bits.
    void Add(std::int64_t value, bool first);
    // Joins sums of other runs, of `runs` > 0 of them, into these of
    // `before` runs; false, and these as they were, when a sum would outgrow
    // 128 bits.
    [[nodiscard]] bool Join(const CountSums& other, std::int64_t before);
    // Whether these are the sums of `runs` > 0 counts from lowest to
    // highest, as far as they tell, and the sample variance's numerator,
    // runs * sumSquares - sum * sum, can be had from them in 128 bits.
    bool Fit(std::int64_t runs) const;
};

// The spatial measures the statistics hold when the sweep measures the
// patterns of its seas (--spatial), in the order of the spatial file's
// columns: the six of each species, then the fronts.
constexpr std::size_t PatternMeasures = 13;

// One measure's exact sums over the runs that gave it a value (Moran's I
// of a sea all of one kind has none). The whole measures are summed as
// they are, the others (the mean cluster, Moran's I, the correlation
// length) in millionths, each run's rounded to the nearest.
struct MeasureSums {
    std::int64_t runs = 0;
    StatsSum sum = 0;
    StatsSum sumSquares = 0;

    // Throws std::overflow_error when a sum outgrows 128 bits.
    void Add(std::int64_t value);
    [[nodiscard]] bool Join(const MeasureSums& other);
    // Whether these can be the sums of `runs` values, and the variance's
    // numerator had from them in 128 bits.
    bool Fit() const;
};

// One row of the statistics: the runs of a setting and chance at one
// generation.
struct StatsRow {
    RunSetting setting{};
    int chance = 0;
    std::int32_t generation = 0;
    std::int64_t runs = 0;
    CountSums sharks;
    CountSums minnows;
    // The spatial measures' sums, held when the sweep measures them.
    bool patterns = false;
    std::array<MeasureSums, PatternMeasures> measures{};

    // Adds one run's counts at this generation. Throws std::overflow_error
    // when a sum outgrows 128 bits.
    void Add(std::int64_t sharksThere, std::int64_t minnowsThere);
    // Adds one run's spatial measures at this generation.
    void AddPatterns(const PatternRow& row);
    // Adds the runs of another row of the same setting, chance and
    // generation; false, and this row as it was, when the row they make
    // would not Fit().
    [[nodiscard]] bool Join(const StatsRow& other);
    // Whether the row is one the statistics can hold: runs > 0, and the
    // sums of each count Fit() them. Every row the tool writes does; one read
    // back that does not is none of its rows.
    bool Fits() const;
    // Before `other` in the order of the statistics: by setting, chance and
    // generation.
    bool Before(const StatsRow& other) const;
};

// The statistics' first line (FileHeaders.h) after the settings' columns,
// with the spatial measures' columns when `patterns`: for each measure X of
// the spatial file, X_mean,X_sd,X_runs,X_sum,X_sum_squares.
std::string StatisticsHeaderOf(bool patterns);

// A row as a line of the statistics, with its line end: the mean as the sum
// over the runs, the sample standard deviation from the exact sums (empty
// for fewer than two runs), both in the shortest form that reads back as the
// same double; the swept settings' columns first; the spatial measures'
// after the counts' sums when the row holds them. Throws
// std::overflow_error for a row that does not Fit().
std::string StatsLine(const StatsRow& row, SweptSettings swept = {});

// A sum as the statistics write it, in decimal.
void PutSum(std::string& line, StatsSum value);

class StatsWriter : public RunSink {
public:
    // Writes the header at once. `patterns`: the runs' spatial measures
    // are gathered too.
    explicit StatsWriter(std::FILE* out, SweptSettings swept = {}, bool patterns = false);
    void Row(const TableRow& row) override;
    void RunFinished(const RunEnd& end) override;
    // Writes the rows of the chance under way: once the runs have all been
    // handed on.
    void Finish();

private:
    void WriteChance();

    std::FILE* out_;
    SweptSettings swept_;
    bool patterns_;
    RunSetting setting_{};
    int chance_ = 0;
    std::map<std::int32_t, StatsRow> rows_; // of setting_ and chance_, by generation
};
