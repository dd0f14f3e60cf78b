#pragma once
// What a chart of a sweep shows, gathered from the runs as they are handed on
// rather than read back from the table, in memory that does not grow with
// the number of runs. A sweep of one birth chance is charted over the
// generations, a sweep of several over the chances: a sink for each. A sweep
// over several sea sizes or rules has a line for each: the points of each
// setting are kept apart, and come out ordered by setting.

#include "batch/run/Experiment.h"
#include "batch/run/RunSetting.h"
#include "batch/run/RunSink.h"
#include "batch/run/Sweep.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The lowest, the mean and the highest of some values.
struct Spread {
    double lowest = 0;
    double highest = 0;
    double sum = 0;
    std::int64_t count = 0;

    void Add(double value);
    double Mean() const { return count == 0 ? 0.0 : sum / static_cast<double>(count); }
};

struct GenerationPoint {
    RunSetting setting;
    std::int32_t generation;
    Spread sharks;
    Spread minnows;
};

// At each recorded generation, the lowest, mean and highest count of each
// species across the runs.
class ChartOverGenerations : public RunSink {
public:
    // generationLimit: the most generations a run makes, which sets how
    // finely the generations are sampled.
    explicit ChartOverGenerations(std::int32_t generationLimit);

    void Row(const TableRow& row) override;
    void RunFinished(const RunEnd& end) override;

    std::int64_t Runs() const { return runs_; }
    // For each setting, at most MostPoints points sampled evenly, plus the
    // last generation of each run that did not end on one of them.
    std::vector<GenerationPoint> Points() const;

    static constexpr std::int32_t MostPoints = 4000;

private:
    void Add(const TableRow& row);

    std::int32_t stride_;
    std::int64_t runs_ = 0;
    std::map<std::pair<RunSetting, std::int32_t>, GenerationPoint> points_;
    // The last row of the run under way, when it is off the sampling stride.
    bool haveLastRow_ = false;
    TableRow lastRow_{};
};

struct ChancePoint {
    RunSetting setting;
    int chance;
    Spread sharks; // of the runs' means over their last half
    Spread minnows;
    std::int64_t runs = 0;
    std::int64_t sharksDiedOut = 0; // runs in which the sharks reached 0 or below
    std::int64_t minnowsDiedOut = 0;
};

// For each birth chance, the lowest, mean and highest of the runs' mean
// counts over the last half of each run, and how many runs saw each species
// die out. Told by the table's rows alone, so that a chart drawn from a saved
// table is the sweep's own: a run's length is its last row's generation, and
// a species died out in a run when one of its rows has that count at 0 or
// below. RunFinished only marks where a run's rows end; what the end holds is
// not read.
class ChartOverChances : public RunSink {
public:
    ChartOverChances();

    void Row(const TableRow& row) override;
    void RunFinished(const RunEnd& end) override;

    std::int64_t Runs() const { return runs_; }
    std::vector<ChancePoint> Points() const;

private:
    // The running sums of one run's rows, with a bounded number of
    // checkpoints from which the mean of the rows from there on can be told.
    // Up to MostCheckpoints rows every row is one, so the last-half mean is
    // exact; beyond, every other checkpoint is dropped whenever they fill up,
    // and the last half starts at the first checkpoint in it.
    struct Checkpoint {
        std::int32_t generation;
        std::int64_t rowsBefore;
        double sharksBefore;
        double minnowsBefore;
    };
    static constexpr std::size_t MostCheckpoints = 4096;

    std::int64_t runs_ = 0;
    std::map<std::pair<RunSetting, int>, ChancePoint> points_;

    // The run under way.
    RunSetting setting_{};
    int chance_ = 0;
    std::int32_t lastGeneration_ = 0;
    bool sharksDied_ = false;
    bool minnowsDied_ = false;
    std::int64_t rows_ = 0;
    double sharksSum_ = 0;
    double minnowsSum_ = 0;
    std::int64_t checkpointSpacing_ = 1;
    std::vector<Checkpoint> checkpoints_;
};

// How a chart names and scales its lines. For a sweep over several sea sizes
// or rules, the name of each setting's lines, in the order of the points
// (empty for a sweep over one: the lines are named by species alone), and
// whether counts are shown as shares of the sea's cells, as they are when
// the sizes differ.
struct ChartLines {
    std::vector<std::string> settingNames;
    bool shareOfSea = false;
};

// "random fill, birth chances 1–10/10, seeds 1–100, up to 500 generations":
// what a sweep runs, for a chart's title.
std::string DescribeSweep(Fill fill, const Sweep& sweep, std::int32_t generations);
// The same of tables without records, which tell neither the fill nor the
// sea's settings they have no columns for: "tables without records, birth
// chances ...". `known`: the sea's settings that have columns.
std::string DescribeRowsSweep(const Sweep& sweep, std::int32_t generations, SweptSettings known);
