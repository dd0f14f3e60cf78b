#pragma once
// The runs of an experiment: every value of each row of the settings table
// (SettingTable.h) with every value of the rows after it, in the table's
// order: by size, then by minnows-to-live, then by sharks-to-eat, then by
// chance and then by seed. A shard takes every N-th of them.

#include "batch/base/NumberList.h"
#include "batch/run/RunSetting.h"
#include "batch/run/SettingTable.h"

#include <cstdint>
#include <string_view>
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
    // The values of each row of the settings table, by row: ascending,
    // without repeats. Each starts as its row's defaults (the window's sea
    // and rule, birth chance 10 and no seed); the seeds are {-1, -1} alone
    // for the fills that draw no seed.
    std::vector<std::vector<NumberRange>> values = SettingDefaults();
    std::int64_t shardIndex = 1; // this shard, 1..shardCount
    std::int64_t shardCount = 1;

    // Sets the values of `row` from a list as its option gives it ("1-3,7",
    // "50x50,100x80"); false, leaving them as they were, for a bad list.
    bool SetValues(std::size_t row, std::string_view list);

    // Runs of the whole, unsplit sweep.
    std::int64_t WholeSize() const;
    // Runs of this shard: the shardIndex-th, (shardIndex + shardCount)-th...
    std::int64_t Size() const;
    // The i-th run of this shard, 0 <= i < Size().
    RunSpec At(std::int64_t i) const;

    // The settings of the sea it runs over more than one value of.
    SweptSettings Swept() const;
    // The first setting it runs: the one of every run where nothing is swept.
    RunSetting FirstSetting() const;
    // The setting of each group of runs that differ only in chance and seed,
    // in the sweep's order.
    std::vector<RunSetting> Settings() const;
    // The sizes of its seas, in its order.
    std::vector<SeaSide> Sizes() const;
};

// What a sweep did so far.
struct SweepProgress {
    std::int64_t runsDone;
    std::int64_t runsTotal;
    std::int64_t generationsDone; // by finished runs and by those under way
};
