#pragma once
// What a worker and the parent send each other over their socket. The parent
// sends the index of a run (an int64) in the sweep's shard; the worker sends
// back raw records, a tag byte and then the fields as they lie in memory:
// both ends are the same program.

#include "batch/RunSink.h"
#include "sea/SeaState.h"

#include <cstddef>
#include <cstdint>

constexpr char RowTag = 'R';
constexpr char EndTag = 'E';
constexpr std::size_t SeaCells = static_cast<std::size_t>(SeaSize) * SeaSize;

// A recorded generation of the run under way.
struct RowRecord {
    std::int32_t generation, sharks, minnows, changed;
};

// The end of the run under way.
struct EndRecord {
    std::int32_t generationsRun;
    StopReason reason;
    std::int32_t firstNoSharks, firstNoMinnows;
    std::int32_t sharksMin, sharksMax, minnowsMin, minnowsMax;
    double sharksMean, minnowsMean;
    std::int32_t hasSea; // then SeaCells bytes of the final sea
};
