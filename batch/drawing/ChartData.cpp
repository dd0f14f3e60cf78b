#include "batch/drawing/ChartData.h"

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

// The title's words after `text`: each setting's, of `known` settings of the
// sea (all where none are given), then the generations.
std::string DescribeAfter(std::string text, const Sweep& sweep, std::int32_t generations,
                          std::optional<SweptSettings> known) {
    // What each setting's row tells of it: the seas and rules where they
    // are not the window's, the chances and the seeds.
    for (std::size_t i = 0; i < SettingRows().size(); ++i) {
        const SettingRow& row = SettingRows()[i];
        if (known && row.of == SettingOf::SeaOrRule && !known->Has(i)) {
            continue;
        }
        if (const std::string words = row.title(sweep); !words.empty()) {
            text += ", " + words;
        }
    }
    if (sweep.shardCount > 1) {
        text +=
            ", shard " + std::to_string(sweep.shardIndex) + "/" + std::to_string(sweep.shardCount);
    }
    text += ", up to " + std::to_string(generations) +
            (generations == 1 ? " generation" : " generations");
    return text;
}

} // namespace

std::string DescribeSweep(Fill fill, const Sweep& sweep, std::int32_t generations) {
    static const char* const fillNames[] = {"random fill", "all sharks fill", "all minnows fill",
                                            "empty fill", "own sea"};
    return DescribeAfter(fillNames[static_cast<int>(fill)], sweep, generations, std::nullopt);
}

std::string DescribeRowsSweep(const Sweep& sweep, std::int32_t generations, SweptSettings known) {
    return DescribeAfter("tables without records", sweep, generations, known);
}
