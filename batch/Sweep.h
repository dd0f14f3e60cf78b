#pragma once
// The runs of an experiment: every birth chance with every seed, ordered by
// chance and then by seed, of which a shard takes every N-th.

#include "batch/NumberList.h"

#include <cstdint>
#include <vector>

struct RunSpec {
    int chance;
    std::int64_t seed; // -1: the fill draws no seed
};

struct Sweep {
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
};

// What a sweep did so far.
struct SweepProgress {
    std::int64_t runsDone;
    std::int64_t runsTotal;
    std::int64_t generationsDone; // by finished runs and by those under way
};
