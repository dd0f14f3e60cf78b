#pragma once
// The sea a run is made on and the rule it follows: its width and height and
// the rule's two thresholds. A sweep may run over several of each; the
// default is the window's sea, 100 x 100 under thresholds 3 and 3. Each is
// set by a row of the settings table (SettingTable.h), and the members lie in
// the order of their rows, which is the order of a sweep.

#include "sea/PlaneSea.h"
#include "sea/SeaState.h"

#include <bitset>
#include <compare>
#include <cstddef>
#include <cstdint>

struct RunSetting {
    std::int32_t width = SeaSize;
    std::int32_t height = SeaSize;
    std::int32_t minnowsToLive = SeaRule{}.minnowsToLive;
    std::int32_t sharksToEat = SeaRule{}.sharksToEat;

    // The order of a sweep: by size (width, then height), then by
    // minnows-to-live, then by sharks-to-eat.
    auto operator<=>(const RunSetting&) const = default;

    SeaRule Rule() const { return {minnowsToLive, sharksToEat}; }
    std::int64_t Cells() const { return std::int64_t{width} * height; }
};

// The most rows the settings table may have.
constexpr std::size_t MostSettingRows = 16;

// Which of the sea's settings a sweep runs over (more than one value), by
// their rows in the settings table: each has its columns in the table, the
// summary and the statistics, and its words in the line before a final sea.
class SweptSettings {
public:
    bool Has(std::size_t row) const { return rows_.test(row); }
    void Add(std::size_t row) { rows_.set(row); }
    bool Any() const { return rows_.any(); }
    bool operator==(const SweptSettings&) const = default;

private:
    std::bitset<MostSettingRows> rows_;
};
