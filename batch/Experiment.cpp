#include "batch/Experiment.h"

#include "batch/BatchClock.h"
#include "sea/PlaneSea.h"
#include "sea/RandomSource.h"
#include "sea/SeaState.h"

#include <algorithm>
#include <new>

namespace {

// The sea of a run: the window's, 100 x 100 under the window's thresholds,
// made once a process.
void MakeRunSea() {
    if (PlaneSeaWidth() != SeaSize || PlaneSeaHeight() != SeaSize || PlaneSeaRule() != SeaRule{}) {
        if (!MakePlaneSea(SeaSize, SeaSize, SeaRule{})) {
            throw std::bad_alloc();
        }
    }
}

// Random Fish: reseeded from the clock, which reads the run's seed.
void ScatterFish(const RunSpec& run) {
    batch::clockSeed = run.seed;
    Randomize();
    ScatterPlaneFish();
}

// Fills the sea as the window's fill operations do, drawing what they draw.
void FillSea(const RunSpec& run, const RunLimits& limits) {
    switch (limits.fill) {
    case Fill::Random:
        ScatterFish(run);
        break;
    case Fill::Sharks:
        FillPlaneSea(Shark);
        break;
    case Fill::Minnows:
        FillPlaneSea(Minnow);
        break;
    case Fill::Empty:
        FillPlaneSea(Empty);
        break;
    case Fill::Given:
        // With a seed, the window in which Random Fish was pressed at that
        // second and the sea then drawn by hand; without, a fresh window.
        if (run.seed >= 0) {
            ScatterFish(run);
        }
        PlacePlaneSea(limits.initialSea.data());
        break;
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
    MakeRunSea();
    FillSea(run, limits);
    // The fills set the tallies to the sea's census; births and deaths move them.
    const PlaneCensus census = CountPlaneSea();
    auto sharkTally = static_cast<std::int32_t>(census.sharks);
    auto minnowTally = static_cast<std::int32_t>(census.minnows);
    std::vector<std::uint8_t> frame(animation != nullptr ? SeaCellCount : 0);

    RunEnd end{};
    end.chance = run.chance;
    end.seed = run.seed;
    end.reason = StopReason::Limit;
    end.firstNoSharks = -1;
    end.firstNoMinnows = -1;
    Tally sharks;
    Tally minnows;
    // Generation 0 is the filled sea.
    std::int32_t changed = 0;
    std::int32_t generation = 0;
    while (true) {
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
            ReadPlaneSea(frame.data());
            animation->AddFrame(frame.data());
        }
        if (last) {
            break;
        }
        // One generation, as the window's run loop makes it.
        const GenerationChange change = ComputePlaneGeneration(run.chance);
        AdvancePlaneGeneration();
        sharkTally += static_cast<std::int32_t>(change.sharks);
        minnowTally += static_cast<std::int32_t>(change.minnows);
        changed = static_cast<std::int32_t>(change.changedCells);
        ++generation;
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
        ReadPlaneSea(end.finalSea.data());
    }
    return end;
}
