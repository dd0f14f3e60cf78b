#include "ReferenceRun.h"

#include "sea/Clock.h"
#include "sea/Generation.h"
#include "sea/RandomSourceInternal.h"
#include "sea/SeaDisplay.h"
#include "sea/SeaState.h"
#include "sea/Seeding.h"

#include <random>

namespace {
std::int64_t clockNow = 0;
std::int32_t shownSharks = 0;
std::int32_t shownMinnows = 0;
std::int32_t paintCalls = 0;
} // namespace

void PaintCell(std::int32_t, std::int32_t, CellKind) {
    ++paintCalls;
}
void ShowPopulation(std::int32_t sharks, std::int32_t minnows) {
    shownSharks = sharks;
    shownMinnows = minnows;
}
void ShowIterations(std::int32_t) {}
void PumpMessages() {}
std::int64_t ClockSeconds() {
    return clockNow;
}

ReferenceResult ReferenceRun(ReferenceFill fill, int chance, std::int64_t seed,
                             std::int32_t generations) {
    // The random source as a freshly started program has it.
    RandomSeed(std::mt19937::default_seed);
    clockNow = seed;
    birthChance = chance;
    switch (fill) {
    case ReferenceFill::Random:
        ScatterRandomFish();
        break;
    case ReferenceFill::Sharks:
        FillAllSharks();
        break;
    case ReferenceFill::Minnows:
        FillAllMinnows();
        break;
    case ReferenceFill::Empty:
        EmptyTheSea();
        break;
    }
    ReferenceResult result;
    result.rows.push_back({0, shownSharks, shownMinnows, 0});
    for (std::int32_t generation = 1; generation <= generations; ++generation) {
        ComputeNextGeneration();
        paintCalls = 0;
        CommitGeneration();
        result.rows.push_back({generation, shownSharks, shownMinnows, paintCalls});
    }
    for (int y = 0; y < SeaSize; ++y) {
        for (int x = 0; x < SeaSize; ++x) {
            result.finalSea += ".SM"[currentSea[x][y].kind];
        }
        result.finalSea += '\n';
    }
    return result;
}
