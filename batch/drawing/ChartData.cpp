#include "batch/drawing/ChartData.h"

#include "batch/base/NumberList.h"

#include <algorithm>

void Spread::Add(double value) {
    if (count == 0) {
        lowest = highest = value;
    } else {
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    sum += value;
    ++count;
}

ChartOverGenerations::ChartOverGenerations(std::int32_t generationLimit)
    // In 64 bits: the largest limit plus the rounding does not fit in 32.
    : stride_(static_cast<std::int32_t>(std::max<std::int64_t>(
          1, (std::int64_t{generationLimit} + MostPoints - 1) / MostPoints))) {}

void ChartOverGenerations::Add(const TableRow& row) {
    auto [point, added] = points_.try_emplace({row.setting, row.generation});
    if (added) {
        point->second.setting = row.setting;
        point->second.generation = row.generation;
    }
    point->second.sharks.Add(row.sharks);
    point->second.minnows.Add(row.minnows);
}

void ChartOverGenerations::Row(const TableRow& row) {
    // Rows off the sampling stride wait: the run's last one is kept too.
    if (row.generation % stride_ == 0) {
        Add(row);
        haveLastRow_ = false;
    } else {
        lastRow_ = row;
        haveLastRow_ = true;
    }
}

void ChartOverGenerations::RunFinished(const RunEnd&) {
    ++runs_;
    if (haveLastRow_) {
        Add(lastRow_);
        haveLastRow_ = false;
    }
}

std::vector<GenerationPoint> ChartOverGenerations::Points() const {
    std::vector<GenerationPoint> points;
    points.reserve(points_.size());
    for (const auto& [key, point] : points_) {
        points.push_back(point);
    }
    return points;
}

ChartOverChances::ChartOverChances() {
    checkpoints_.reserve(MostCheckpoints);
}

void ChartOverChances::Row(const TableRow& row) {
    if (rows_ % checkpointSpacing_ == 0) {
        if (checkpoints_.size() == MostCheckpoints) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < checkpoints_.size(); i += 2) {
                checkpoints_[kept++] = checkpoints_[i];
            }
            checkpoints_.resize(kept);
            checkpointSpacing_ *= 2;
        }
        if (rows_ % checkpointSpacing_ == 0) {
            checkpoints_.push_back({row.generation, rows_, sharksSum_, minnowsSum_});
        }
    }
    ++rows_;
    setting_ = row.setting;
    chance_ = row.chance;
    lastGeneration_ = row.generation;
    sharksDied_ = sharksDied_ || row.sharks <= 0;
    minnowsDied_ = minnowsDied_ || row.minnows <= 0;
    sharksSum_ += row.sharks;
    minnowsSum_ += row.minnows;
}

void ChartOverChances::RunFinished(const RunEnd&) {
    if (rows_ == 0) {
        return; // a run has a row at generation 0 at least: nothing to count
    }
    ++runs_;
    // The last half: the rows from half the run's length (rounded up) on,
    // which always include the last row.
    const auto from =
        std::find_if(checkpoints_.begin(), checkpoints_.end(), [&](const Checkpoint& checkpoint) {
            return 2 * static_cast<std::int64_t>(checkpoint.generation) >= lastGeneration_;
        });
    auto [found, added] = points_.try_emplace({setting_, chance_});
    ChancePoint& point = found->second;
    if (added) {
        point.setting = setting_;
        point.chance = chance_;
    }
    const Checkpoint start = from != checkpoints_.end() ? *from : checkpoints_.back();
    const double rows = static_cast<double>(rows_ - start.rowsBefore);
    point.sharks.Add((sharksSum_ - start.sharksBefore) / rows);
    point.minnows.Add((minnowsSum_ - start.minnowsBefore) / rows);
    ++point.runs;
    point.sharksDiedOut += sharksDied_ ? 1 : 0;
    point.minnowsDiedOut += minnowsDied_ ? 1 : 0;

    sharksDied_ = minnowsDied_ = false;
    rows_ = 0;
    sharksSum_ = minnowsSum_ = 0;
    checkpointSpacing_ = 1;
    checkpoints_.clear();
}

std::vector<ChancePoint> ChartOverChances::Points() const {
    std::vector<ChancePoint> points;
    points.reserve(points_.size());
    for (const auto& [key, point] : points_) {
        points.push_back(point);
    }
    return points;
}

namespace {

// How many values of a list a title shows before it is cut short.
constexpr std::size_t MostShown = 4;

// "1–100, 205": ranges with an en dash, cut short after a few.
std::string DescribeRanges(const std::vector<NumberRange>& ranges) {
    std::string text;
    for (std::size_t i = 0; i < ranges.size() && i < MostShown; ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(ranges[i].first);
        if (ranges[i].last != ranges[i].first) {
            text += "\u2013" + std::to_string(ranges[i].last);
        }
    }
    if (ranges.size() > MostShown) {
        text += ", \u2026";
    }
    return text;
}

// "50 × 50, 100 × 80": sizes, cut short after a few.
std::string DescribeSizes(const std::vector<SeaSide>& sizes) {
    std::string text;
    for (std::size_t i = 0; i < sizes.size() && i < MostShown; ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(sizes[i].width) + " \u00d7 " +
                std::to_string(sizes[i].height);
    }
    if (sizes.size() > MostShown) {
        text += ", \u2026";
    }
    return text;
}

} // namespace

std::string DescribeSweep(Fill fill, const Sweep& sweep, std::int32_t generations) {
    static const char* const fillNames[] = {"random fill", "all sharks fill", "all minnows fill",
                                            "empty fill", "own sea"};
    std::string text = fillNames[static_cast<int>(fill)];
    // The seas and rules, where they are not the window's.
    const RunSetting setting = sweep.FirstSetting();
    if (sweep.sizes.size() > 1) {
        text += ", sea sizes " + DescribeSizes(sweep.sizes);
    } else if (setting.width != SeaSize || setting.height != SeaSize) {
        text += ", " + DescribeSizes(sweep.sizes) + " sea";
    }
    if (sweep.Swept().minnowsToLive || sweep.Swept().sharksToEat || setting.Rule() != SeaRule{}) {
        text += ", sharks live on " + DescribeRanges(sweep.minnowsToLive) +
                " minnows, minnows eaten by " + DescribeRanges(sweep.sharksToEat) + " sharks";
    }
    text += ", birth chance";
    text += CountNumbers(sweep.chances) == 1 ? " " : "s ";
    text += DescribeRanges(sweep.chances) + " in 10";
    if (!sweep.seeds.empty() && sweep.seeds.front().first >= 0) {
        const std::int64_t seeds = CountNumbers(sweep.seeds);
        text += seeds == 1 ? ", seed " : ", " + std::to_string(seeds) + " seeds ";
        text += DescribeRanges(sweep.seeds);
    }
    if (sweep.shardCount > 1) {
        text +=
            ", shard " + std::to_string(sweep.shardIndex) + "/" + std::to_string(sweep.shardCount);
    }
    text += ", up to " + std::to_string(generations) +
            (generations == 1 ? " generation" : " generations");
    return text;
}
