#include "batch/run/Sweep.h"

#include <algorithm>

namespace {

// The i-th number of the ranges, 0 <= i < CountNumbers(ranges).
std::int64_t NumberAt(const std::vector<NumberRange>& ranges, std::int64_t i) {
    for (const NumberRange& range : ranges) {
        const std::int64_t size = range.last - range.first + 1;
        if (i < size) {
            return range.first + i;
        }
        i -= size;
    }
    return -1;
}

// The settings a sweep runs, one for each size and pair of thresholds.
std::int64_t SettingCount(const Sweep& sweep) {
    return static_cast<std::int64_t>(sweep.sizes.size()) * CountNumbers(sweep.minnowsToLive) *
           CountNumbers(sweep.sharksToEat);
}

// The i-th of them, 0 <= i < SettingCount(sweep); past the last, the last.
RunSetting SettingAt(const Sweep& sweep, std::int64_t i) {
    const std::int64_t sharks = CountNumbers(sweep.sharksToEat);
    const std::int64_t minnows = CountNumbers(sweep.minnowsToLive);
    const std::size_t size =
        std::min(static_cast<std::size_t>(i / (sharks * minnows)), sweep.sizes.size() - 1);
    const SeaSide& side = sweep.sizes[size];
    return {side.width, side.height,
            static_cast<std::int32_t>(NumberAt(sweep.minnowsToLive, i / sharks % minnows)),
            static_cast<std::int32_t>(NumberAt(sweep.sharksToEat, i % sharks))};
}

} // namespace

std::int64_t Sweep::WholeSize() const {
    return SettingCount(*this) * CountNumbers(chances) * CountNumbers(seeds);
}

std::int64_t Sweep::Size() const {
    const std::int64_t whole = WholeSize();
    if (whole < shardIndex) {
        return 0;
    }
    return (whole - shardIndex) / shardCount + 1;
}

RunSpec Sweep::At(std::int64_t i) const {
    const std::int64_t index = shardIndex - 1 + i * shardCount;
    const std::int64_t seedCount = CountNumbers(seeds);
    const std::int64_t chanceCount = CountNumbers(chances);
    const std::int64_t perSetting = chanceCount * seedCount;
    return {static_cast<int>(NumberAt(chances, index % perSetting / seedCount)),
            NumberAt(seeds, index % seedCount), SettingAt(*this, index / perSetting)};
}

SweptSettings Sweep::Swept() const {
    return {sizes.size() > 1, CountNumbers(minnowsToLive) > 1, CountNumbers(sharksToEat) > 1};
}

RunSetting Sweep::FirstSetting() const {
    return SettingAt(*this, 0);
}

std::vector<RunSetting> Sweep::Settings() const {
    std::vector<RunSetting> settings;
    const std::int64_t count = SettingCount(*this);
    for (std::int64_t i = 0; i < count; ++i) {
        settings.push_back(SettingAt(*this, i));
    }
    return settings;
}
