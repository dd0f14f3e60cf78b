#pragma once
// The runs of an experiment: every sea size with every pair of thresholds,
// every birth chance and every seed, ordered by size, then by
// minnows-to-live, then by sharks-to-eat, then by chance and then by seed,
// of which a shard takes every N-th.

#include "batch/base/NumberList.h"
#include "batch/run/RunSetting.h"

#include <cstdint>
#include <vector>

struct RunSpec {
    int chance;
    std::int64_t seed; // -1: the fill draws no seed
    RunSetting setting{};
};

// A sea's size as a sweep lists it.
struct SeaSide {
    std::int32_t width;
    std::int32_t height;
    auto operator<=>(const SeaSide&) const = default;
};

struct Sweep {
    // Sorted by width, then height, without repeats.
    std::vector<SeaSide> sizes{{SeaSize, SeaSize}};
    std::vector<NumberRange> minnowsToLive{{SeaRule{}.minnowsToLive, SeaRule{}.minnowsToLive}};
    std::vector<NumberRange> sharksToEat{{SeaRule{}.sharksToEat, SeaRule{}.sharksToEat}};
    std::vector<NumberRange> chances;
    std::vector<NumberRange> seeds; // {-1, -1} alone for the fills that draw no seed
    std::int64_t shardIndex = 1;    // this shard, 1..shardCount
    std::int64_t shardCount = 1;

    // Runs of the whole, unsplit sweep.
    std::int64_t WholeSize() const;
    // Runs of this shard: the shardIndex-th, (shardIndex + shardCount)-th...
    std::int64_t Size() const;
    // The i-th run of this shard, 0 <= i < Size().
    RunSpec At(std::int64_t i) const;

    // The settings it runs over more than one value of.
    SweptSettings Swept() const;
    // The first setting it runs: the one of every run where nothing is swept.
    RunSetting FirstSetting() const;
    // The setting of each group of runs that differ only in chance and seed,
    // in the sweep's order.
    std::vector<RunSetting> Settings() const;
};

// What a sweep did so far.
struct SweepProgress {
    std::int64_t runsDone;
    std::int64_t runsTotal;
    std::int64_t generationsDone; // by finished runs and by those under way
};
