// The sea view with the real main window on Qt's offscreen platform: painting
// every cell, and each fill as the program makes it (the cells drawn, then the
// one repaint that shows them).
#include "sea/Generation.h"
#include "sea/Seeding.h"
#include "vcl/Forms.h"
#include "window/SeaView.h"
#include "window/Unit1.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PaintCellWholeSea(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        const auto kind = static_cast<CellKind>(round++ % 3);
        for (int x = 0; x < SeaSize; ++x) {
            for (int y = 0; y < SeaSize; ++y) {
                PaintCell(x, y, kind);
            }
        }
        Application->ProcessMessages(); // the repaint that shows them
    }
}
BENCHMARK(BM_PaintCellWholeSea)->Unit(benchmark::kMillisecond);

template <void (*Fill)()> void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        Fill();
        Application->ProcessMessages();
    }
}
BENCHMARK(BM_Fill<EmptyTheSea>)->Name("BM_FillEmptyTheSea")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<FillAllSharks>)->Name("BM_FillAllSharks")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<FillAllMinnows>)->Name("BM_FillAllMinnows")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<ScatterRandomFish>)->Name("BM_FillRandomFish")->Unit(benchmark::kMillisecond);

// One generation of a turbulent sea as the run loop makes it on screen:
// computed, committed (changed cells painted, events let through once, which
// repaints them), counted and shown.
void BM_GenerationOnScreen(benchmark::State& state) {
    ScatterRandomFish();
    int sinceScatter = 0;
    for (auto _ : state) {
        if (++sinceScatter == 200) {
            state.PauseTiming();
            ScatterRandomFish();
            Application->ProcessMessages();
            sinceScatter = 0;
            state.ResumeTiming();
        }
        ComputeNextGeneration();
        CommitGeneration();
        ShowIterations(++iterationCount);
    }
}
BENCHMARK(BM_GenerationOnScreen)->Unit(benchmark::kMicrosecond);

// The same on a sea where nothing changes: what a generation costs on screen
// besides its cells (the counts, the generation number, the repaint).
void BM_GenerationOnScreenEmptySea(benchmark::State& state) {
    EmptyTheSea();
    Application->ProcessMessages();
    for (auto _ : state) {
        ComputeNextGeneration();
        CommitGeneration();
        ShowIterations(++iterationCount);
    }
}
BENCHMARK(BM_GenerationOnScreenEmptySea)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    benchmark::Initialize(&argc, argv);
    TApplication application(argc, argv);
    Application->SetTitle("Quorrin");
    Application->CreateForm(Form1);
    Form1->SetVisible(true);
    Application->ProcessMessages();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
