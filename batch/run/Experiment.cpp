#include "batch/run/Experiment.h"

#include "batch/run/BatchClock.h"
#include "batch/run/Rhythm.h"
#include "sea/PlaneSea.h"
#include "sea/RandomSource.h"
#include "sea/SeaPatterns.h"
#include "sea/SeaState.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

// The sea of a run, of its size and under its rule, made again only when the
// run before had another.
void MakeRunSea(const RunSetting& setting) {
    if (PlaneSeaWidth() != setting.width || PlaneSeaHeight() != setting.height ||
        PlaneSeaRule() != setting.Rule()) {
        if (!MakePlaneSea(setting.width, setting.height, setting.Rule())) {
            throw std::bad_alloc();
        }
    }
}

// The threads of the run's generations.
std::int32_t ThreadsFor(const RunSpec& run, const RunLimits& limits) {
    if (!limits.threadsAsked && run.setting.Cells() < ThreadedSeaCells) {
        return 1;
    }
    return limits.threads;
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
        if (limits.initialSea.size() != static_cast<std::size_t>(run.setting.Cells())) {
            throw std::logic_error("the given sea is not of the run's size");
        }
        if (std::find(limits.initialSea.begin(), limits.initialSea.end(), CellOfRandomFish) ==
            limits.initialSea.end()) {
            PlacePlaneSea(limits.initialSea.data());
            break;
        }
        // Patterns drawn over Random Fish's sea: only their cells.
        if (run.seed < 0) {
            throw std::logic_error("a sea drawn over Random Fish's needs a seed");
        }
        for (std::int32_t x = 0; x < run.setting.width; ++x) {
            for (std::int32_t y = 0; y < run.setting.height; ++y) {
                const std::uint8_t kind =
                    limits.initialSea[static_cast<std::size_t>(x) * run.setting.height + y];
                if (kind != CellOfRandomFish) {
                    SetPlaneCell(x, y, static_cast<CellKind>(kind));
                }
            }
        }
        break;
    }
}

// The counts over the generations of a run.
struct Tally {
    std::int64_t min = INT64_MAX;
    std::int64_t max = INT64_MIN;
    // Of up to 2^31 generations of up to 10^10 fish: exact, beyond 64 bits.
    __extension__ __int128 sum = 0;
    void Add(std::int64_t count) {
        min = std::min(min, count);
        max = std::max(max, count);
        sum += count;
    }
};

SpeciesPatternRow RowOf(const SpeciesPatterns& patterns) {
    const ClusterCensus& clusters = patterns.clusters;
    return {clusters.clusters, clusters.largest, clusters.meanCluster,
            clusters.spans,    patterns.moran,   patterns.correlationLength};
}

// The patterns of the sea as it is now, into the run's end: the measures
// for --spatial, the clusters' bins for --clusters.
void MeasurePatterns(const RunLimits& limits, std::int32_t generation, RunEnd& end) {
    // Kept from run to run: its memory and the transform's plans.
    static PatternMeter meter;
    const SeaPlanes planes = PresentPlanes();
    SeaPatterns patterns;
    if (limits.measureSpatial) {
        patterns = meter.Measure(planes);
    } else {
        patterns.sharks.clusters = meter.Clusters(planes, planes.sharks);
        patterns.minnows.clusters = meter.Clusters(planes, planes.minnows);
    }
    end.patterns.push_back(
        {generation, RowOf(patterns.sharks), RowOf(patterns.minnows), patterns.fronts});
    ++end.patternRows;
    if (limits.measureClusters) {
        for (const ClusterCensus* census :
             {&patterns.sharks.clusters, &patterns.minnows.clusters}) {
            const std::size_t from = end.clusterBins.size();
            end.clusterBins.resize(from + static_cast<std::size_t>(end.sizeBins), 0);
            std::copy(census->sizeBins.begin(), census->sizeBins.end(),
                      end.clusterBins.begin() + static_cast<std::ptrdiff_t>(from));
        }
    }
}

} // namespace

RunEnd RunExperiment(const RunSpec& run, const RunLimits& limits,
                     const std::function<void(const TableRow&)>& row, SeaAnimation* animation) {
    MakeRunSea(run.setting);
    SetPlaneSeaThreads(ThreadsFor(run, limits));
    FillSea(run, limits);
    // The fills set the tallies to the sea's census; births and deaths move them.
    const PlaneCensus census = CountPlaneSea();
    std::int64_t sharkTally = census.sharks;
    std::int64_t minnowTally = census.minnows;
    const auto cells = static_cast<std::size_t>(run.setting.Cells());
    std::vector<std::uint8_t> frame(animation != nullptr ? cells : 0);

    RunEnd end{};
    end.chance = run.chance;
    end.seed = run.seed;
    end.setting = run.setting;
    end.reason = StopReason::Limit;
    end.firstNoSharks = -1;
    end.firstNoMinnows = -1;
    const bool measured = limits.measureSpatial || limits.measureClusters;
    end.sizeBins = limits.measureClusters ? SizeBinsOf(run.setting.Cells()) : 0;
    Tally sharks;
    Tally minnows;
    RunCounts counts;
    if (limits.outcomes) {
        counts.Reserve(limits.generations);
    }
    // Generation 0 is the filled sea.
    std::int64_t changed = 0;
    std::int32_t generation = 0;
    while (true) {
        sharks.Add(sharkTally);
        minnows.Add(minnowTally);
        if (limits.outcomes) {
            counts.Add(sharkTally, minnowTally);
        }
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
            row({run.chance, run.seed, generation, sharkTally, minnowTally, changed, run.setting});
            if (measured) {
                MeasurePatterns(limits, generation, end);
            }
        }
        if (animation != nullptr && (last || generation % limits.frameEvery == 0)) {
            ReadPlaneSea(frame.data());
            animation->AddFrame(frame.data());
        }
        if (last) {
            break;
        }
        // One generation, as the window's run loop makes it.
        const GenerationChange change = ComputePlaneGeneration(BirthChance{run.chance});
        AdvancePlaneGeneration();
        sharkTally += change.sharks;
        minnowTally += change.minnows;
        changed = change.changedCells;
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
    end.fate = sharkTally <= 0 && minnowTally <= 0 ? RunFate::BothGone
               : sharkTally <= 0                   ? RunFate::SharksGone
               : minnowTally <= 0                  ? RunFate::MinnowsGone
               : generation > 0 && changed == 0    ? RunFate::Still
                                                   : RunFate::Coexisting;
    end.period = -1;
    end.amplitude = -1;
    if (limits.outcomes) {
        if (end.fate == RunFate::Coexisting) {
            const Rhythm rhythm = counts.SharksRhythm();
            end.period = rhythm.period;
            end.amplitude = rhythm.amplitude;
        }
        end.sharksHalfMean = counts.SharksHalfMean();
        end.minnowsHalfMean = counts.MinnowsHalfMean();
    }
    if (end.hasFinalSea) {
        end.finalSea.resize(cells);
        ReadPlaneSea(end.finalSea.data());
    }
    return end;
}
