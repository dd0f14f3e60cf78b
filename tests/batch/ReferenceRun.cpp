/*
 * Makes a run by standing in for the display and the clock: the functions defined here record
 * populations and paints in file-level variables, and the run reads its rows from them. A fill
 * comes first, then compute and commit by turns. The sea and these variables are global, so two
 * runs must not overlap.
 */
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
                             std::int32_t generations, const std::string& drawn) {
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
    case ReferenceFill::Drawn:
        // With a negative seed the cells are cycled from whatever the sea already holds.
        if (seed >= 0) {
            ScatterRandomFish();
        }
        sharkCount = 0;
        minnowCount = 0;
        for (int y = 0; y < SeaSize; ++y) {
            for (int x = 0; x < SeaSize; ++x) {
                // Each line takes 101 characters with its newline, so cell (3, 2) is at 2 * 101 +
                // 3 = 205; at() throws on a short text.
                const char c = drawn.at(static_cast<std::size_t>(y * (SeaSize + 1) + x));
                const CellKind kind = c == 'S' ? Shark : c == 'M' ? Minnow : Empty;
                while (currentSea[x][y].kind != kind) {
                    CycleCell(x, y);
                }
                sharkCount += kind == Shark ? 1 : 0;
                minnowCount += kind == Minnow ? 1 : 0;
            }
        }
        iterationCount = 0;
        ShowPopulation(sharkCount, minnowCount);
        break;
    }
    ReferenceResult result;
    result.rows.push_back({0, shownSharks, shownMinnows, 0});
    for (std::int32_t generation = 1; generation <= generations; ++generation) {
        ComputeNextGeneration();
        // Zeroed after the compute, so that the row counts only the paints of the commit.
        paintCalls = 0;
        CommitGeneration();
        result.rows.push_back({generation, shownSharks, shownMinnows, paintCalls});
    }
    for (int y = 0; y < SeaSize; ++y) {
        for (int x = 0; x < SeaSize; ++x) {
            // The kind is the index, so Empty, Shark and Minnow must be 0, 1 and 2.
            result.finalSea += ".SM"[currentSea[x][y].kind];
        }
        result.finalSea += '\n';
    }
    return result;
}
