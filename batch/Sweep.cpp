/*
 * Numbers the runs of a sweep without listing them: an index is split into a chance and a seed by
 * division, and a shard steps through the indices by shardCount.
 */
#include "batch/Sweep.h"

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

} // namespace

std::int64_t Sweep::WholeSize() const {
    return CountNumbers(chances) * CountNumbers(seeds);
}

std::int64_t Sweep::Size() const {
    const std::int64_t whole = WholeSize();
    // Without this, a shard beyond a short sweep would count one run: (1 - 2) / 3 truncates to 0,
    // plus 1.
    if (whole < shardIndex) {
        return 0;
    }
    return (whole - shardIndex) / shardCount + 1;
}

RunSpec Sweep::At(std::int64_t i) const {
    // For shard 2 of 3, i = 1 gives index 4; with 4 seeds that is the second chance and the first
    // seed.
    const std::int64_t index = shardIndex - 1 + i * shardCount;
    const std::int64_t seedCount = CountNumbers(seeds);
    return {static_cast<int>(NumberAt(chances, index / seedCount)),
            NumberAt(seeds, index % seedCount)};
}
