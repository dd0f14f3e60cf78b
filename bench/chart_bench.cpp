// The cost of quorrin-batch's charts: gathering the rows of a sweep of 10
// birth chances x 100 seeds x 10,000 generations (a row every generation) as
// the runs hand them on, and drawing the chart once the runs are done, in PNG
// and SVG. Counts that swing like a sea's stand in for real runs. The peak
// resident memory of the process is reported as maxRSS_MB. Then the panels
// of a sweep of 10,000 runs over 9 rules.
#include "batch/drawing/ChartData.h"
#include "batch/drawing/Drawing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <sys/resource.h>
#include <type_traits>

namespace {

constexpr int Seeds = 100;
constexpr std::int32_t Generations = 10000;

// Hands one run's rows and end to the chart's data.
void HandOnRun(RunSink& data, int chance, std::int64_t seed) {
    for (std::int32_t g = 0; g <= Generations; ++g) {
        const double phase = 0.01 * g + 0.1 * static_cast<double>(seed);
        const auto sharks = static_cast<std::int32_t>(1000 + 100 * chance + 300 * std::sin(phase));
        const auto minnows = static_cast<std::int32_t>(8000 - 200 * chance + 500 * std::cos(phase));
        data.Row({chance, seed, g, sharks, minnows, 50});
    }
    RunEnd end{};
    end.chance = chance;
    end.seed = seed;
    end.generationsRun = Generations;
    end.firstNoSharks = seed % 7 == 0 ? 5000 : -1;
    end.firstNoMinnows = -1;
    data.RunFinished(end);
}

// The birth chances of the sweep each chart is made for.
template <typename Chart> constexpr int Chances = std::is_same_v<Chart, ChartOverChances> ? 10 : 1;

// The chart's data of the whole sweep.
template <typename Chart> Chart Sweep() {
    Chart data = [] {
        if constexpr (std::is_same_v<Chart, ChartOverChances>) {
            return ChartOverChances();
        } else {
            return ChartOverGenerations(Generations);
        }
    }();
    for (int chance = 1; chance <= Chances<Chart>; ++chance) {
        for (int seed = 1; seed <= Seeds; ++seed) {
            HandOnRun(data, chance, seed);
        }
    }
    return data;
}

void ReportMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxRSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Rows handed on per second, for the whole sweep.
template <typename Chart> void BM_GatherSweep(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Sweep<Chart>().Runs());
    }
    state.SetItemsProcessed(state.iterations() * Chances<Chart> * Seeds * (Generations + 1));
    ReportMemory(state);
}
BENCHMARK_TEMPLATE(BM_GatherSweep, ChartOverGenerations)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GatherSweep, ChartOverChances)->Unit(benchmark::kMillisecond);

// The drawings linked in rather than loaded as the tool loads them: the
// same code, the same cost once loaded.
std::string DrawnChart(const ChartOverGenerations& data, const std::string& title, ChartSize size,
                       ChartFormat format) {
    return QuorrinBatchDrawing()->chartOverGenerations(data.Points(), data.Runs() > 1, ChartLines{},
                                                       title, size, format);
}

std::string DrawnChart(const ChartOverChances& data, const std::string& title, ChartSize size,
                       ChartFormat format) {
    return QuorrinBatchDrawing()->chartOverChances(data.Points(), ChartLines{}, title, size,
                                                   format);
}

// Drawing the chart after the runs: what the user waits for.
template <typename Chart> void BM_DrawChart(benchmark::State& state) {
    const auto format = static_cast<ChartFormat>(state.range(0));
    const Chart data = Sweep<Chart>();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = DrawnChart(data, "a sweep", ChartSize{}, format).size();
    }
    state.counters["KB"] = static_cast<double>(bytes) / 1024.0;
    ReportMemory(state);
}
BENCHMARK_TEMPLATE(BM_DrawChart, ChartOverGenerations)
    ->Arg(static_cast<int>(ChartFormat::Png))
    ->Arg(static_cast<int>(ChartFormat::Svg))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DrawChart, ChartOverChances)
    ->Arg(static_cast<int>(ChartFormat::Png))
    ->Arg(static_cast<int>(ChartFormat::Svg))
    ->Unit(benchmark::kMillisecond);

// A sweep of 10,000 runs over 9 sea rules x 10 birth chances, of 1,000
// generations each, drawn in a panel for each rule: the chart of many runs
// with the most to draw.
constexpr int PanelRules = 9;
constexpr int PanelSeeds = 112; // 9 x 10 x 112 = 10,080 runs
constexpr std::int32_t PanelGenerations = 1000;

void BM_DrawPanels(benchmark::State& state) {
    const auto format = static_cast<ChartFormat>(state.range(0));
    ChartOverChances data;
    ChartLines lines;
    for (int rule = 0; rule < PanelRules; ++rule) {
        const RunSetting setting{100, 100, 1 + rule / 3, 1 + rule % 3};
        lines.settingNames.push_back("rule " + std::to_string(rule + 1));
        for (int chance = 1; chance <= 10; ++chance) {
            for (int seed = 1; seed <= PanelSeeds; ++seed) {
                for (std::int32_t g = 0; g <= PanelGenerations; ++g) {
                    const double phase = 0.01 * g + 0.1 * seed + rule;
                    data.Row(
                        {chance, seed, g,
                         static_cast<std::int64_t>(1000 + 100 * chance + 300 * std::sin(phase)),
                         static_cast<std::int64_t>(8000 - 200 * chance + 500 * std::cos(phase)), 50,
                         setting});
                }
                data.RunFinished(RunEnd{});
            }
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = QuorrinBatchDrawing()
                    ->chartOverChances(data.Points(), lines, "a sweep", ChartSize{}, format)
                    .size();
    }
    state.counters["runs"] = static_cast<double>(data.Runs());
    state.counters["KB"] = static_cast<double>(bytes) / 1024.0;
    ReportMemory(state);
}
BENCHMARK(BM_DrawPanels)
    ->Arg(static_cast<int>(ChartFormat::Png))
    ->Arg(static_cast<int>(ChartFormat::Svg))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
