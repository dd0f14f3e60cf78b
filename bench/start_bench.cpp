// The batch tool's start as a scheduler or GNU parallel meets it when it
// starts the tool once per run: the whole process, from its start to its
// end, for --version, for one run of one generation that draws nothing, and
// for the same run with a chart (which loads the drawings). Prints the
// median wall-clock time and processor time of many starts and the peak
// resident memory, for each tool given (by default the one built here), the
// tools' starts interleaved so that a busy machine weighs on each alike.
#include "Process.h"
#include "Timing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Starts = 41;

struct Case {
    const char* name;
    std::vector<std::string> args;
};

struct Figures {
    std::vector<double> wall;
    std::vector<double> cpu;
    long peakKiB = 0;
};

void TimeOnce(const std::string& tool, const Case& what, Figures& figures) {
    const auto start = std::chrono::steady_clock::now();
    xsession::Process process(tool, what.args, {.outputFile = "/dev/null"});
    const std::optional<int> status = process.WaitExit(std::chrono::seconds(60));
    figures.wall.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != 0) {
        std::fprintf(stderr, "%s %s failed (status %d)\n", tool.c_str(), what.name,
                     status.value_or(-1));
        std::exit(1);
    }
    figures.cpu.push_back(process.CpuSeconds());
    figures.peakKiB = std::max(figures.peakKiB, process.PeakResidentKiB());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> tools;
    for (int i = 1; i < argc; ++i) {
        tools.emplace_back(argv[i]);
    }
    if (tools.empty()) {
        tools.emplace_back(QUORRIN_BATCH_EXE);
    }
    const std::string chart = "/tmp/quorrin-start-bench-" + std::to_string(getpid()) + ".png";
    const std::vector<Case> cases{
        {"--version", {"--version"}},
        {"one run, no drawing", {"--seed", "1", "--generations", "1", "--out", "/dev/null"}},
        {"one run with a chart",
         {"--seed", "1", "--generations", "1", "--out", "/dev/null", "--chart", chart}},
    };
    std::vector<std::vector<Figures>> figures(tools.size(), std::vector<Figures>(cases.size()));
    for (int round = 0; round < Starts; ++round) {
        for (std::size_t c = 0; c < cases.size(); ++c) {
            for (std::size_t t = 0; t < tools.size(); ++t) {
                TimeOnce(tools[t], cases[c], figures[t][c]);
            }
        }
    }
    unlink(chart.c_str());
    std::printf("whole process, medians of %d starts\n", Starts);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        for (std::size_t t = 0; t < tools.size(); ++t) {
            const Figures& f = figures[t][c];
            std::printf("%-22s %7.1f ms wall %7.1f ms processor %7.1f MB peak  %s\n", cases[c].name,
                        Median(f.wall) * 1e3, Median(f.cpu) * 1e3,
                        static_cast<double>(f.peakKiB) / 1024.0, tools[t].c_str());
        }
    }
    return 0;
}
