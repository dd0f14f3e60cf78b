// The patterns of the sea measured: the labelling of one species' clusters
// per cell at 100, 1000 and 10000 cells a side against scipy.ndimage.label
// with the torus joined by hand (pattern_reference.py, Debian's
// python3-scipy), the whole set of measures against numpy.fft's
// autocorrelation alone, round by round in turn, medians; the memory of
// measuring a 10000 x 10000 sea, whose autocorrelation from the transform's
// strips is held to the pairs counted on the planes; the transform in one
// strip and in six; and quorrin-batch's sweep with the measures at every
// 100th generation against the same sweep without them, in turn, medians of
// processor seconds. Takes the tool's path as its argument; by default the
// one built here.
#include "Process.h"
#include "Timing.h"
#include "sea/SeaPatterns.h"
#include "sea/SeaTransformInternal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// A sea as Random Fish scatters it: each cell a shark, a minnow or water
// with a third's chance each, from the benchmark's own generator.
struct Planes {
    std::vector<std::uint64_t> sharks;
    std::vector<std::uint64_t> minnows;
    SeaPlanes view;
};

Planes RandomPlanes(std::int32_t side, std::vector<std::uint8_t>* sharkCells,
                    std::uint32_t seed = 7) {
    const std::int32_t rows = (side + 63) / 64;
    Planes planes;
    const auto words = static_cast<std::size_t>(rows) * static_cast<std::size_t>(side);
    planes.sharks.assign(words, 0);
    planes.minnows.assign(words, 0);
    if (sharkCells != nullptr) {
        sharkCells->assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    }
    std::mt19937 generator(seed);
    for (std::int32_t x = 0; x < side; ++x) {
        for (std::int32_t y = 0; y < side; ++y) {
            const std::uint32_t kind = generator() % 3;
            const std::size_t word = static_cast<std::size_t>(y / 64) * side + x;
            const std::uint64_t bit = std::uint64_t{1} << (y % 64);
            if (kind == 1) {
                planes.sharks[word] |= bit;
                if (sharkCells != nullptr) {
                    (*sharkCells)[static_cast<std::size_t>(x) * side + y] = 1;
                }
            } else if (kind == 2) {
                planes.minnows[word] |= bit;
            }
        }
    }
    planes.view = {side, side, rows, planes.sharks.data(), planes.minnows.data()};
    return planes;
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The script's seconds of labelling and of the autocorrelation, and its clusters.
struct Reference {
    double label = 0;
    double correlation = 0;
    long clusters = 0;
};

Reference RunReference(const std::string& script, const std::string& cells, std::int32_t side) {
    xsession::ProcessOptions options;
    options.captureOutput = true;
    xsession::Process python("/usr/bin/python3",
                             {script, cells, std::to_string(side), std::to_string(side)}, options);
    if (python.WaitExit(std::chrono::minutes(10)) != 0) {
        std::fprintf(stderr, "pattern_reference.py failed: %s\n", python.Output().c_str());
        std::exit(1);
    }
    Reference reference;
    std::istringstream(python.Output()) >> reference.label >> reference.correlation >>
        reference.clusters;
    return reference;
}

double SweepSeconds(const std::string& tool, const std::filesystem::path& folder, bool measured) {
    // Thresholds under which both species live on in a busy sea.
    std::vector<std::string> args{"--size",
                                  "1000x1000",
                                  "--minnows-to-live",
                                  "2",
                                  "--sharks-to-eat",
                                  "4",
                                  "--chance",
                                  "5",
                                  "--seed",
                                  "1",
                                  "--generations",
                                  "1000",
                                  "--every",
                                  "100",
                                  "--jobs",
                                  "1",
                                  "--quiet",
                                  "--out",
                                  (folder / "t.csv").string()};
    if (measured) {
        args.insert(args.end(), {"--spatial", (folder / "sp.csv").string(), "--clusters",
                                 (folder / "cl.csv").string()});
    }
    xsession::Process process(tool, args);
    if (process.WaitExit(std::chrono::minutes(10)) != 0) {
        std::fprintf(stderr, "the tool failed\n");
        std::exit(1);
    }
    return process.CpuSeconds();
}

} // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : QUORRIN_BATCH_EXE;
    const std::string script = QUORRIN_PATTERN_REFERENCE;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pattern_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    // The memory first, while the process's peak is still its own.
    {
        Planes planes = RandomPlanes(10000, nullptr);
        const long before = PeakKiB();
        PatternMeter meter;
        const SeaPatterns patterns = meter.Measure(planes.view);
        const long after = PeakKiB();
        std::printf("memory of measuring 10000 x 10000: %.0f MiB over the sea's planes (%.0f "
                    "MiB), at most %.0f MiB by PatternMeter::Bytes; %lld shark clusters\n",
                    static_cast<double>(after - before) / 1024.0,
                    static_cast<double>(before) / 1024.0,
                    static_cast<double>(PatternMeter::Bytes(10000, 10000)) / 1048576.0,
                    static_cast<long long>(patterns.sharks.clusters.clusters));
        // Bands 5000 wide: a correlation length beyond the near reach, from
        // the transform.
        const std::size_t lastRow = planes.sharks.size() - 10000;
        for (std::size_t word = 0; word < planes.sharks.size(); ++word) {
            // The rows past the last are clear.
            const std::uint64_t cells = word < lastRow ? ~std::uint64_t{0} : 0xffff;
            const bool left = word % 10000 < 5000;
            planes.sharks[word] = left ? cells : 0;
            planes.minnows[word] = left ? 0 : cells;
        }
        const auto start = std::chrono::steady_clock::now();
        const double length = meter.CorrelationLength(planes.view, planes.sharks.data());
        std::printf("and of its correlation length from the transform (bands; %.1f): %.0f MiB "
                    "over the planes, %.1f s\n",
                    length, static_cast<double>(PeakKiB() - before) / 1024.0, Seconds(start));
        // The transform's six strips against the pairs counted on the
        // planes, out to the near reach, on the sea of bands and on the
        // random one.
        bool agree = true;
        Planes random = RandomPlanes(10000, nullptr);
        for (const Planes* sea : {&planes, &random}) {
            const std::vector<double> transformed =
                meter.RadialAutocorrelation(sea->view, sea->sharks.data());
            const std::vector<double> counted = meter.NearRadialAutocorrelation(
                sea->view, sea->sharks.data(), PatternMeter::NearReach);
            agree = agree && std::equal(counted.begin(), counted.end(), transformed.begin());
        }
        std::printf("its autocorrelation to distance %d %s the pairs counted on the planes, in "
                    "bands and at random\n",
                    PatternMeter::NearReach, agree ? "is that of" : "DIFFERS from");
    }

    // The autocorrelation's transform with all its frequencies down the
    // columns in one strip, as seas of up to some 4000 x 4000 take them,
    // against the same in six strips, as a 10000 x 10000 sea takes them.
    std::printf("\n%-7s %14s %14s %8s\n", "side", "one strip s", "six strips s", "slower");
    for (const std::int32_t side : {1000, 2000, 4000}) {
        Planes planes = RandomPlanes(side, nullptr);
        PatternMeter meter;
        const std::int32_t all = side / 2 + 1;
        const std::int32_t ways[] = {all, (all + 5) / 6};
        std::vector<double> seconds[2];
        for (int round = 0; round < 5; ++round) {
            for (int way = 0; way < 2; ++way) {
                UseStripFrequencies(ways[way]);
                meter.RadialAutocorrelation(planes.view, planes.sharks.data()); // its plans
                const auto start = std::chrono::steady_clock::now();
                meter.RadialAutocorrelation(planes.view, planes.sharks.data());
                seconds[way].push_back(Seconds(start));
            }
        }
        UseStripFrequencies(0);
        std::printf("%-7d %14.3f %14.3f %7.1fx\n", side, Median(seconds[0]), Median(seconds[1]),
                    Median(seconds[1]) / Median(seconds[0]));
        std::fflush(stdout);
    }

    std::printf("\n%-7s %14s %14s %8s %16s %16s %8s\n", "side", "label ns/cell", "scipy ns/cell",
                "faster", "measures ns/cell", "numpy.fft ns/cell", "clusters");
    for (const std::int32_t side : {100, 1000, 10000}) {
        std::vector<std::uint8_t> cells;
        Planes planes = RandomPlanes(side, &cells);
        const std::string cellsPath = (folder / "cells.bin").string();
        std::ofstream(cellsPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(cells.data()),
                   static_cast<std::streamsize>(cells.size()));
        const double perCell = 1e9 / (static_cast<double>(side) * side);
        // Small seas are labelled many times a round, so that a round is long
        // enough to time: seas of their own in turn, as the same one again and
        // again would teach the processor's branch prediction its runs.
        const int times = side == 100 ? 2000 : side == 1000 ? 20 : 1;
        std::vector<Planes> others;
        for (std::uint32_t seed = 8; side == 100 && seed < 8 + 100; ++seed) {
            others.push_back(RandomPlanes(side, nullptr, seed));
        }
        const int rounds = side == 10000 ? 3 : 7;
        PatternMeter meter;
        std::vector<double> ours, measures, scipy, fft;
        std::int64_t clusters = 0;
        long theirs = 0;
        for (int round = 0; round < rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < times; ++i) {
                const Planes& sea =
                    others.empty() ? planes : others[static_cast<std::size_t>(i) % others.size()];
                meter.Clusters(sea.view, sea.sharks.data());
            }
            ours.push_back(Seconds(start) / times);
            clusters = meter.Clusters(planes.view, planes.sharks.data()).clusters;
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < std::max(1, times / 10); ++i) {
                meter.Measure(
                    (others.empty() ? planes : others[static_cast<std::size_t>(i) % others.size()])
                        .view);
            }
            measures.push_back(Seconds(start) / std::max(1, times / 10));
            const Reference reference = RunReference(script, cellsPath, side);
            scipy.push_back(reference.label);
            fft.push_back(reference.correlation);
            theirs = reference.clusters;
        }
        std::printf("%-7d %14.2f %14.2f %7.1fx %16.2f %16.2f %8s\n", side, Median(ours) * perCell,
                    Median(scipy) * perCell, Median(scipy) / Median(ours),
                    Median(measures) * perCell, Median(fft) * perCell,
                    clusters == theirs ? "agree" : "DIFFER");
        std::fflush(stdout);
    }

    std::vector<double> without, with;
    for (int round = 0; round < 5; ++round) {
        without.push_back(SweepSeconds(tool, folder, false));
        with.push_back(SweepSeconds(tool, folder, true));
    }
    std::printf("\n1000 x 1000 (thresholds 2 and 4, chance 5), 1000 generations, measures "
                "every 100th: %.2f s without, %.2f s "
                "with (+%.1f %%), processor seconds, medians of 5\n",
                Median(without), Median(with), 100.0 * (Median(with) / Median(without) - 1.0));
    std::filesystem::remove_all(folder);
    return 0;
}
