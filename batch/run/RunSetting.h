#pragma once
// The sea a run is made on and the rule it follows: its width and height and
// the rule's two thresholds. A sweep may run over several of each; the
// default is the window's sea, 100 x 100 under thresholds 3 and 3.

#include "sea/PlaneSea.h"
#include "sea/SeaState.h"

#include <compare>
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

// Which of a run's settings a sweep runs over (more than one value): each
// has a column in the table, the summary and the statistics, and a word in
// the line before a final sea.
struct SweptSettings {
    bool size = false;
    bool minnowsToLive = false;
    bool sharksToEat = false;

    bool Any() const { return size || minnowsToLive || sharksToEat; }
    bool operator==(const SweptSettings&) const = default;
};
