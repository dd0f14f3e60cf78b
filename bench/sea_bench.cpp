// Timings of whole sea operations with a display that does nothing, beside
// the same generations made by the straightforward rule.
#include "NullDisplay.h"
#include "StraightforwardRule.h"
#include "sea/Generation.h"
#include "sea/PlaneSea.h"
#include "sea/RandomSource.h"
#include "sea/RandomSourceInternal.h"
#include "sea/Seeding.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// A random sea settles after some generations; a fresh scatter every this
// many generations keeps the timed sea turbulent.
constexpr int GenerationsPerScatter = 200;

// Follows the random source through the stream of a std::mt19937 of the
// benchmarks' seed, which Random Fish starts: how many numbers it has
// handed out since is where its coming numbers stand in that stream.
class DrawCounter {
public:
    // Random Fish has just reseeded the source.
    void Restart() {
        reference_.seed(static_cast<std::uint32_t>(BenchSeed));
        window_.clear();
        for (int i = 0; i < Window; ++i) {
            window_.push_back(Next());
        }
        position_ = 0;
    }

    // The numbers drawn since the last Restart. Looking ahead draws nothing.
    std::int64_t Drawn() {
        const std::int32_t* coming = RandomPeek(Window);
        while (!std::equal(window_.begin(), window_.end(), coming)) {
            window_.pop_front();
            window_.push_back(Next());
            ++position_;
        }
        return position_;
    }

private:
    // Sixteen numbers in a row: a chance match of 31-bit numbers is out of
    // the question.
    static constexpr int Window = 16;

    std::int32_t Next() { return static_cast<std::int32_t>(reference_() >> 1); }

    std::mt19937 reference_;
    std::deque<std::int32_t> window_;
    std::int64_t position_ = 0;
};

void OneGeneration() {
    ComputeNextGeneration();
    CommitGeneration();
}

template <void (*Generation)()> void BM_RandomSea(benchmark::State& state) {
    birthChance = static_cast<std::int32_t>(state.range(0));
    DrawCounter counter;
    // The draws of the generations: all draws but one a cell for each scatter.
    std::int64_t draws = 0;
    auto scatter = [&] {
        ScatterRandomFish();
        counter.Restart();
        draws -= SeaSize * SeaSize;
    };
    scatter();
    int sinceScatter = 0;
    for (auto _ : state) {
        if (++sinceScatter == GenerationsPerScatter) {
            state.PauseTiming();
            draws += counter.Drawn();
            scatter();
            sinceScatter = 0;
            state.ResumeTiming();
        }
        Generation();
    }
    draws += counter.Drawn();
    state.counters["draws/gen"] =
        static_cast<double>(draws) / static_cast<double>(state.iterations());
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

// The batch tool's generation: the plane sea alone, no cell arrays, at
// 100 x 100 under the window's thresholds, from a random sea scattered
// afresh as above, at a chance in parts of ten thousand: 6500 (6.5 tenths)
// beside 6000 shows what a chance finer than tenths costs.
void BM_PlaneRandomSea(benchmark::State& state) {
    const BirthChance chance{static_cast<std::int32_t>(state.range(0))};
    if (!MakePlaneSea(SeaSize, SeaSize, SeaRule{})) {
        state.SkipWithError("no memory for the sea");
        return;
    }
    auto scatter = [] {
        RandomSeed(static_cast<std::uint32_t>(BenchSeed));
        ScatterPlaneFish();
    };
    scatter();
    int sinceScatter = 0;
    for (auto _ : state) {
        if (++sinceScatter == GenerationsPerScatter) {
            state.PauseTiming();
            scatter();
            sinceScatter = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(ComputePlaneGeneration(chance));
        AdvancePlaneGeneration();
    }
}
BENCHMARK(BM_PlaneRandomSea)
    ->Arg(10000)
    ->Arg(1000)
    ->Arg(6000)
    ->Arg(6500)
    ->Unit(benchmark::kMicrosecond);

// The resident memory of the process in bytes.
double ResidentBytes() {
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm != nullptr) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * 4096.0;
}

// The process's peak resident memory in bytes (VmHWM): run one size alone
// (--benchmark_filter) for the figure of that sea.
double PeakResidentBytes() {
    double kilobytes = 0;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            long value = 0;
            if (std::sscanf(line, "VmHWM: %ld kB", &value) == 1) {
                kilobytes = static_cast<double>(value);
            }
        }
        std::fclose(status);
    }
    return kilobytes * 1024.0;
}

// The generations timed at every size after each scatter: a scattered sea
// changes fast at first and settles later, so every size is timed over the
// same generations of its life, or the sizes that run fewer generations in
// the benchmark's time would be timed young.
constexpr int GenerationsPerSizeRound = 20;

// A random sea of side x side cells, a third each of water, sharks and
// minnows, at chance 10 and 1: the cost per cell as the sea grows, its
// generations per second and the memory it takes (the planes' own figure,
// what the process's resident size grew by when it was made and run, and
// the process's peak). One iteration is a fresh scatter, untimed, and the
// GenerationsPerSizeRound generations after it.
void BM_PlaneSeaSize(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const auto chance = BirthChance::Tenths(static_cast<std::int32_t>(state.range(1)));
    MakePlaneSea(SmallestSeaSide, SmallestSeaSide, SeaRule{});
    const double residentBefore = ResidentBytes();
    if (!MakePlaneSea(side, side, SeaRule{})) {
        state.SkipWithError("no memory for the sea");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        RandomSeed(static_cast<std::uint32_t>(BenchSeed));
        ScatterPlaneFish();
        state.ResumeTiming();
        for (int generation = 0; generation < GenerationsPerSizeRound; ++generation) {
            benchmark::DoNotOptimize(ComputePlaneGeneration(chance));
            AdvancePlaneGeneration();
        }
    }
    const double cells = static_cast<double>(side) * static_cast<double>(side);
    state.SetItemsProcessed(state.iterations() * GenerationsPerSizeRound); // generations per second
    state.counters["ns/cell"] = benchmark::Counter(cells * GenerationsPerSizeRound * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.counters["planes MB"] = static_cast<double>(PlaneSeaBytes(side, side)) / 1e6;
    state.counters["resident MB"] = (ResidentBytes() - residentBefore) / 1e6;
    state.counters["peak MB"] = PeakResidentBytes() / 1e6;
    MakePlaneSea(SmallestSeaSide, SmallestSeaSide, SeaRule{});
}
BENCHMARK(BM_PlaneSeaSize)
    ->ArgsProduct({{100, 1000, 4000, 10000}, {10, 1}})
    ->Unit(benchmark::kMillisecond);

// A 100 x 100 sea of its own (PlaneSea) at every birth: the given number of
// generations from a fresh scatter of the benchmarks' seed, timed alone.
// What bench/python_bench.py holds quorrin.Sea.step of as many generations to.
void BM_PlaneSeaObject(benchmark::State& state) {
    const auto generations = static_cast<int>(state.range(0));
    std::unique_ptr<PlaneSea> sea = PlaneSea::Make(SeaSize, SeaSize, SeaRule{});
    if (sea == nullptr) {
        state.SkipWithError("no memory for the sea");
        return;
    }
    const BirthChance chance{ChanceParts};
    for (auto _ : state) {
        sea->Seed(static_cast<std::uint32_t>(BenchSeed));
        sea->ScatterFish();
        const auto start = std::chrono::steady_clock::now();
        for (int generation = 0; generation < generations; ++generation) {
            benchmark::DoNotOptimize(sea->Compute(chance));
            sea->Advance();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
}
// Each round's scatter takes many times one generation, which alone is timed:
// a number of rounds rather than a time.
BENCHMARK(BM_PlaneSeaObject)
    ->Arg(1)
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneSeaObject)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One sea of side x side cells over 1 to all cores' threads, at chance 10
// and 1: a sea object of its own, scattered afresh (untimed) before each
// GenerationsPerSizeRound generations. The result is the same for any
// number of threads; the time is what they change. The 100000 x 100000 sea
// takes about 5 GB: it is timed only with QUORRIN_BENCH_HUGE_SEA set, and
// best alone (--benchmark_filter=BM_PlaneSeaThreads/100000).
void BM_PlaneSeaThreads(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const auto chance = BirthChance::Tenths(static_cast<std::int32_t>(state.range(1)));
    const auto threads = static_cast<std::int32_t>(state.range(2));
    const std::unique_ptr<PlaneSea> sea = PlaneSea::Make(side, side, SeaRule{});
    if (sea == nullptr) {
        state.SkipWithError("no memory for the sea");
        return;
    }
    sea->SetThreads(threads);
    for (auto _ : state) {
        state.PauseTiming();
        sea->Seed(static_cast<std::uint32_t>(BenchSeed));
        sea->ScatterFish();
        state.ResumeTiming();
        for (int generation = 0; generation < GenerationsPerSizeRound; ++generation) {
            benchmark::DoNotOptimize(sea->Compute(chance));
            sea->Advance();
        }
    }
    const double cells = static_cast<double>(side) * static_cast<double>(side);
    state.SetItemsProcessed(state.iterations() * GenerationsPerSizeRound);
    state.counters["ns/cell"] = benchmark::Counter(cells * GenerationsPerSizeRound * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void ThreadCounts(benchmark::internal::Benchmark* bench) {
    const auto cores = static_cast<std::int64_t>(std::max(1U, std::thread::hardware_concurrency()));
    for (std::int64_t chance : {10, 1}) {
        for (std::int64_t threads = 1; threads <= cores; ++threads) {
            bench->Args({10000, chance, threads});
        }
    }
    if (std::getenv("QUORRIN_BENCH_HUGE_SEA") != nullptr) {
        for (std::int64_t chance : {10, 1}) {
            for (std::int64_t threads :
                 {std::int64_t{1}, std::int64_t{2}, std::int64_t{4}, std::int64_t{8}, cores - 1}) {
                bench->Args({100000, chance, threads});
            }
        }
    }
}
BENCHMARK(BM_PlaneSeaThreads)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor's loop with stores that go straight to memory, two words at a
// time (SSE2, every x86-64 has it); `from` and `to` are even and the planes
// aligned.
void StreamingPass(const std::uint64_t* sharks, const std::uint64_t* minnows,
                   std::uint64_t* nextSharks, std::uint64_t* nextMinnows, std::size_t from,
                   std::size_t to) {
#if defined(__x86_64__)
    for (std::size_t i = from; i < to; i += 2) {
        const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(sharks + i));
        const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(minnows + i));
        _mm_stream_si128(reinterpret_cast<__m128i*>(nextSharks + i), _mm_andnot_si128(m, s));
        _mm_stream_si128(reinterpret_cast<__m128i*>(nextMinnows + i), _mm_xor_si128(m, s));
    }
    _mm_sfence();
#else
    for (std::size_t i = from; i < to; ++i) {
        nextSharks[i] = sharks[i] & ~minnows[i];
        nextMinnows[i] = minnows[i] ^ sharks[i];
    }
#endif
}

// The floor under the rule's generation of a 10000 x 10000 sea: a plain
// loop that reads two planes of its size and writes two, split among 1 to
// all cores' threads by rows of words, with ordinary stores (arg 0) and with
// stores that go straight to memory (arg 1), which spare the reading of the
// written lines first. The threads wait at a barrier between rounds, as the
// sea's own do between generations.
void BM_MemoryFloor(benchmark::State& state) {
    const auto threads = static_cast<std::int32_t>(state.range(0));
    const bool streaming = state.range(1) != 0;
    constexpr std::size_t Width = 10000;
    constexpr std::size_t WordRows = (10000 + 63) / 64;
    constexpr std::size_t Words = Width * WordRows;
    // Aligned to a cache line, as the stores that go straight to memory need.
    const auto plane = [] {
        return std::unique_ptr<std::uint64_t[], decltype(&std::free)>(
            static_cast<std::uint64_t*>(std::aligned_alloc(64, Words * 8)), &std::free);
    };
    auto sharks = plane();
    auto minnows = plane();
    auto nextSharks = plane();
    auto nextMinnows = plane();
    for (std::size_t i = 0; i < Words; ++i) {
        sharks[i] = i * 0x9E3779B97F4A7C15U;
        minnows[i] = ~sharks[i] >> 1;
        nextSharks[i] = 0;
        nextMinnows[i] = 0;
    }
    const auto pass = [&](std::int32_t t) {
        const std::size_t from =
            WordRows * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads) * Width;
        const std::size_t to =
            WordRows * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(threads) * Width;
        if (streaming) {
            StreamingPass(sharks.get(), minnows.get(), nextSharks.get(), nextMinnows.get(), from,
                          to);
        } else {
            for (std::size_t i = from; i < to; ++i) {
                const std::uint64_t s = sharks[i];
                const std::uint64_t m = minnows[i];
                nextSharks[i] = s & ~m;
                nextMinnows[i] = m ^ s;
            }
        }
    };
    std::atomic<bool> stop{false};
    std::barrier start(threads);
    std::barrier done(threads);
    std::vector<std::thread> helpers;
    for (std::int32_t t = 1; t < threads; ++t) {
        helpers.emplace_back([&, t] {
            for (;;) {
                start.arrive_and_wait();
                if (stop.load()) {
                    return;
                }
                pass(t);
                done.arrive_and_wait();
            }
        });
    }
    for (auto _ : state) {
        start.arrive_and_wait();
        pass(0);
        done.arrive_and_wait();
        benchmark::DoNotOptimize(nextSharks[Words / 2]);
        benchmark::DoNotOptimize(nextMinnows[Words / 3]);
    }
    stop.store(true);
    start.arrive_and_wait();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(4 * Words * 8));
    state.counters["ns/cell"] = benchmark::Counter(static_cast<double>(Width) * 10000.0 * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void FloorThreadCounts(benchmark::internal::Benchmark* bench) {
    const auto cores = static_cast<std::int64_t>(std::max(1U, std::thread::hardware_concurrency()));
    for (std::int64_t streaming : {0, 1}) {
        for (std::int64_t threads = 1; threads <= cores; ++threads) {
            bench->Args({threads, streaming});
        }
    }
}
BENCHMARK(BM_MemoryFloor)->Apply(FloorThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScatterRandomFish(benchmark::State& state) {
    for (auto _ : state) {
        ScatterRandomFish();
    }
}
BENCHMARK(BM_ScatterRandomFish)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
