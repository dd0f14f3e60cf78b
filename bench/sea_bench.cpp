// Timings of whole sea operations with a display that does nothing, beside
// the same generations made by the straightforward rule.
#include "StraightforwardRule.h"
#include "sea/Generation.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"
#include "sea/Seeding.h"

#include <benchmark/benchmark.h>

namespace {

// A random sea settles after some generations; a fresh scatter every this
// many generations keeps the timed sea turbulent.
constexpr int GenerationsPerScatter = 200;

void OneGeneration() {
    ComputeNextGeneration();
    CommitGeneration();
}

template <void (*Generation)()> void BM_RandomSea(benchmark::State& state) {
    birthChance = static_cast<std::int32_t>(state.range(0));
    ScatterRandomFish();
    int sinceScatter = 0;
    const std::uint64_t drawsBefore = RandomDrawCount();
    std::uint64_t scatterDraws = 0;
    for (auto _ : state) {
        if (++sinceScatter == GenerationsPerScatter) {
            state.PauseTiming();
            ScatterRandomFish();
            scatterDraws += SeaSize * SeaSize;
            sinceScatter = 0;
            state.ResumeTiming();
        }
        Generation();
    }
    const double draws = static_cast<double>(RandomDrawCount() - drawsBefore - scatterDraws);
    state.counters["draws/gen"] = draws / static_cast<double>(state.iterations());
    birthChance = 10;
}
BENCHMARK(BM_RandomSea<OneGeneration>)
    ->Name("BM_GenerationRandomSea")
    ->Arg(10)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RandomSea<StraightforwardGeneration>)
    ->Name("BM_StraightforwardRandomSea")
    ->Arg(10)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

template <void (*Generation)()> void BM_AllMinnows(benchmark::State& state) {
    FillAllMinnows();
    for (auto _ : state) {
        Generation();
    }
}
BENCHMARK(BM_AllMinnows<OneGeneration>)
    ->Name("BM_GenerationAllMinnows")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllMinnows<StraightforwardGeneration>)
    ->Name("BM_StraightforwardAllMinnows")
    ->Unit(benchmark::kMicrosecond);

void BM_ScatterRandomFish(benchmark::State& state) {
    for (auto _ : state) {
        ScatterRandomFish();
    }
}
BENCHMARK(BM_ScatterRandomFish)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
