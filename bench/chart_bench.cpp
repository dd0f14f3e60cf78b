// The cost of quorrin-batch's charts: gathering the rows of a sweep of 10
// birth chances x 100 seeds x 10,000 generations (a row every generation) as
// the runs hand them on, and drawing the chart once the runs are done, in PNG
// and SVG. Counts that swing like a sea's stand in for real runs. The peak
// resident memory of the process is reported as maxRSS_MB. Then the panels
// of a sweep of 10,000 runs over 9 rules, and the phase, survival and sizes
// charts of sweeps of 10,000 runs, read from their outcomes and survival
// files and drawn.
#include "batch/drawing/ChartData.h"
#include "batch/drawing/ChartKinds.h"
#include "batch/drawing/Drawing.h"
#include "batch/formats/SettingFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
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

// The outcomes' columns after a file's key.
constexpr char OutcomesColumns[] =
    "runs,sharks_gone,sharks_gone_low,sharks_gone_high,minnows_gone,minnows_gone_low,"
    "minnows_gone_high,both_gone,both_gone_low,both_gone_high,still,still_low,still_high,"
    "coexisting,coexisting_low,coexisting_high,sharks_died,sharks_censored,sharks_extinction_q1,"
    "sharks_extinction_median,sharks_extinction_q3,minnows_died,minnows_censored,"
    "minnows_extinction_q1,minnows_extinction_median,minnows_extinction_q3,sharks_density_mean,"
    "sharks_density_sd,minnows_density_mean,minnows_density_sd,period_median\n";

// One row of outcomes of `runs` runs after its key, its shares moving with `at`.
std::string OutcomesRow(const std::string& key, int runs, double at) {
    const double gone = 0.5 + 0.5 * std::sin(at);
    char row[512];
    std::snprintf(row, sizeof row,
                  "%s,%d,%.6g,%.6g,%.6g,0,0,0.1,0,0,0.1,0,0,0.1,%.6g,%.6g,%.6g,%d,%d,40,%.6g,"
                  "400,0,%d,,,,0.1,%.6g,0.5,0.02,12\n",
                  key.c_str(), runs, gone, gone * 0.8, std::min(1.0, gone * 1.2 + 0.01), 1 - gone,
                  (1 - gone) * 0.8, std::min(1.0, (1 - gone) * 1.2 + 0.01),
                  static_cast<int>(gone * runs), runs - static_cast<int>(gone * runs),
                  100 + 50 * at, runs, 0.01 / (1 + at));
    return row;
}

// The kinds' files of sweeps of 10,080 runs: the phase diagram's over 4
// values of minnows-to-live x 90 chances (5.55-10 in steps of 0.05, 28
// seeds each), the
// sizes chart's over 10 sizes of 1,008 seeds, the survival of 10 chances of
// 1,008 seeds, a row at each generation where a run lost a species.
std::string PhaseOutcomes() {
    std::string text = std::string("minnows_to_live,chance,") + OutcomesColumns;
    for (int minnows = 1; minnows <= 4; ++minnows) {
        for (int parts = 5550; parts <= 10000; parts += 50) {
            char key[32];
            std::snprintf(key, sizeof key, "%d,%g", minnows, parts / 1000.0);
            text += OutcomesRow(key, 28, parts / 1000.0 + minnows);
        }
    }
    return text;
}

std::string SizesOutcomes() {
    std::string text = std::string("width,height,chance,") + OutcomesColumns;
    for (int side = 20; side <= 200; side += 20) {
        text += OutcomesRow(std::to_string(side) + "," + std::to_string(side) + ",7", 1008,
                            side / 100.0);
    }
    return text;
}

std::string Survival() {
    std::string text = "chance,generation,runs,sharks_alive,sharks_low,sharks_high,minnows_alive,"
                       "minnows_low,minnows_high,both_alive,both_low,both_high\n";
    constexpr int Runs = 1008;
    for (int chance = 1; chance <= 10; ++chance) {
        for (int lost = 0; lost <= Runs; ++lost) {
            const ShareRange alive = WilsonInterval(Runs - lost, Runs);
            char row[256];
            std::snprintf(row, sizeof row, "%d,%d,%d,%.6g,%.6g,%.6g,1,0.99,1,%.6g,%.6g,%.6g\n",
                          chance, lost * (3 + chance), Runs, alive.share, alive.low, alive.high,
                          alive.share, alive.low, alive.high);
            text += row;
        }
    }
    return text;
}

// Reading a kind's file and drawing it: what chart does once it has started.
void BM_DrawKind(benchmark::State& state) {
    const auto kind = static_cast<ChartKind>(state.range(0));
    const auto format = static_cast<ChartFormat>(state.range(1));
    const std::string text = kind == ChartKind::Phase   ? PhaseOutcomes()
                             : kind == ChartKind::Sizes ? SizesOutcomes()
                                                        : Survival();
    const DrawingPlugin& drawing = *QuorrinBatchDrawing();
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (kind == ChartKind::Survival) {
            bytes = drawing
                        .survivalChart(SurvivalOf(ReadSurvival(text).rows), "a sweep", ChartSize{},
                                       format)
                        .size();
        } else {
            const std::vector<OutcomeRow> rows = ReadOutcomes(text).rows;
            bytes = (kind == ChartKind::Phase
                         ? drawing.phaseChart(PhaseOf(rows), "a sweep", ChartSize{}, format)
                         : drawing.sizesChart(SizesOf(rows), "a sweep", ChartSize{}, format))
                        .size();
        }
    }
    state.SetLabel(ChartKindName(kind));
    state.counters["runs"] = 10080;
    state.counters["KB"] = static_cast<double>(bytes) / 1024.0;
    ReportMemory(state);
}
BENCHMARK(BM_DrawKind)
    ->ArgsProduct({{static_cast<int>(ChartKind::Phase), static_cast<int>(ChartKind::Survival),
                    static_cast<int>(ChartKind::Sizes)},
                   {static_cast<int>(ChartFormat::Png), static_cast<int>(ChartFormat::Svg)}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
