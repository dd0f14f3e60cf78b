// Timings of whole sea operations with a display that does nothing.
#include "NullDisplay.h"
#include "sea/Generation.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"
#include "sea/Seeding.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A random sea settles after some generations; a fresh scatter every this
// many generations keeps the timed sea turbulent.
constexpr int GenerationsPerScatter = 200;

// How many numbers the random source has handed out since Random Fish
// seeded it: where its coming numbers stand in a std::mt19937 of the
// benchmarks' seed.
std::int64_t DrawsSinceScatter() {
    constexpr int Window = 16;
    const std::int32_t* coming = RandomPeek(Window);
    std::mt19937 reference(static_cast<std::uint32_t>(BenchSeed));
    std::vector<std::int32_t> stream(SeaSize * SeaSize * (GenerationsPerScatter + 1) + Window);
    for (std::int32_t& number : stream) {
        number = static_cast<std::int32_t>(reference() >> 1);
    }
    const auto found = std::search(stream.begin(), stream.end(), coming, coming + Window);
    return found == stream.end() ? -1 : found - stream.begin();
}

void BM_GenerationRandomSea(benchmark::State& state) {
    birthChance = static_cast<std::int32_t>(state.range(0));
    ScatterRandomFish();
    int sinceScatter = 0; // generations made on the sea of the last scatter
    for (auto _ : state) {
        if (sinceScatter == GenerationsPerScatter) {
            state.PauseTiming();
            ScatterRandomFish();
            sinceScatter = 0;
            state.ResumeTiming();
        }
        ComputeNextGeneration();
        CommitGeneration();
        ++sinceScatter;
    }
    // The scatter drew one number a cell; the generations since, the rest.
    const double draws = static_cast<double>(DrawsSinceScatter() - SeaSize * SeaSize);
    state.counters["draws/gen"] = draws / static_cast<double>(sinceScatter);
    birthChance = 10;
}
BENCHMARK(BM_GenerationRandomSea)->Arg(10)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GenerationAllMinnows(benchmark::State& state) {
    FillAllMinnows();
    for (auto _ : state) {
        ComputeNextGeneration();
        CommitGeneration();
    }
}
BENCHMARK(BM_GenerationAllMinnows)->Unit(benchmark::kMicrosecond);

void BM_ScatterRandomFish(benchmark::State& state) {
    for (auto _ : state) {
        ScatterRandomFish();
    }
}
BENCHMARK(BM_ScatterRandomFish)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
