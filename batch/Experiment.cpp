#include "batch/Experiment.h"

#include "batch/BatchDisplay.h"
#include "sea/Generation.h"
#include "sea/SeaDisplay.h"
#include "sea/SeaState.h"
#include "sea/Seeding.h"

#include <algorithm>

namespace {

void FillSea(const RunSpec& run, const RunLimits& limits) {
    switch (limits.fill) {
    case Fill::Random:
        ScatterRandomFish();
        break;
    case Fill::Sharks:
        FillAllSharks();
        break;
    case Fill::Minnows:
        FillAllMinnows();
        break;
    case Fill::Empty:
        EmptyTheSea();
        break;
    case Fill::Given:
        // With a seed, the window in which Random Fish was pressed at that
        // second and the sea then drawn by hand; without, a fresh window.
        if (run.seed >= 0) {
            ScatterRandomFish();
        }
        PlaceSea(limits.initialSea.data());
        break;
    }
}

// The sea now, one CellKind value a cell, [x * SeaSize + y].
void CopySea(std::uint8_t* cells) {
    for (int x = 0; x < SeaSize; ++x) {
        for (int y = 0; y < SeaSize; ++y) {
            cells[static_cast<std::size_t>(x * SeaSize + y)] =
                static_cast<std::uint8_t>(currentSea[x][y].kind);
        }
    }
}

// The counts over the generations of a run.
struct Tally {
    std::int32_t min = INT32_MAX;
    std::int32_t max = INT32_MIN;
    std::int64_t sum = 0;
    void Add(std::int32_t count) {
        min = std::min(min, count);
        max = std::max(max, count);
        sum += count;
    }
};

} // namespace

RunEnd RunExperiment(const RunSpec& run, const RunLimits& limits,
                     const std::function<void(const TableRow&)>& row, SeaAnimation* animation) {
    birthChance = run.chance;
    batch::clockSeed = run.seed;
    FillSea(run, limits);
    std::vector<std::uint8_t> frame(animation != nullptr ? SeaCellCount : 0);

    RunEnd end{};
    end.chance = run.chance;
    end.seed = run.seed;
    end.reason = StopReason::Limit;
    end.firstNoSharks = -1;
    end.firstNoMinnows = -1;
    Tally sharks;
    Tally minnows;
    // Generation 0 is the filled sea, which the fill has shown.
    std::int32_t changed = 0;
    std::int32_t generation = 0;
    while (true) {
        const std::int32_t sharkTally = batch::shownSharks;
        const std::int32_t minnowTally = batch::shownMinnows;
        sharks.Add(sharkTally);
        minnows.Add(minnowTally);
        if (sharkTally <= 0 && end.firstNoSharks < 0) {
            end.firstNoSharks = generation;
        }
        if (minnowTally <= 0 && end.firstNoMinnows < 0) {
            end.firstNoMinnows = generation;
        }
        // The conditions hold after a generation, never on the filled sea.
        bool last = generation == limits.generations;
        if (generation > 0 && limits.stopExtinct && (sharkTally <= 0 || minnowTally <= 0)) {
            end.reason = StopReason::Extinct;
            last = true;
        } else if (generation > 0 && limits.stopStill && changed == 0) {
            end.reason = StopReason::Still;
            last = true;
        }
        if (last || generation % limits.every == 0) {
            row({run.chance, run.seed, generation, sharkTally, minnowTally, changed});
        }
        if (animation != nullptr && (last || generation % limits.frameEvery == 0)) {
            CopySea(frame.data());
            animation->AddFrame(frame.data());
        }
        if (last) {
            break;
        }
        // One generation, as the window's run loop makes it.
        ComputeNextGeneration();
        batch::paintedCells = 0;
        CommitGeneration();
        changed = batch::paintedCells;
        iterationCount = iterationCount + 1;
        ShowIterations(iterationCount);
        generation = iterationCount;
    }

    const double count = static_cast<double>(generation) + 1.0;
    end.generationsRun = generation;
    end.sharksMin = sharks.min;
    end.sharksMax = sharks.max;
    end.sharksMean = static_cast<double>(sharks.sum) / count;
    end.minnowsMin = minnows.min;
    end.minnowsMax = minnows.max;
    end.minnowsMean = static_cast<double>(minnows.sum) / count;
    end.hasFinalSea = limits.keepFinalSea;
    if (end.hasFinalSea) {
        CopySea(end.finalSea.data());
    }
    return end;
}
