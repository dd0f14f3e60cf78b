// The batch tool measured from outside, against the rule alone in this
// process on the same sweep: generations per processor second (per core),
// the tool's cost over the rule alone, the speed-up of two workers over
// one, and the resident memory of a worker. Then the parent alone, which
// takes the workers' rows and writes the table: its processor time per row
// against a worker's time per generation, and its page faults. Prints
// medians of several runs. Takes the tool's path as its argument (by
// default the one built here). Given two, OLD and NEW, it measures NEW, and
// the parent's figures of both, in turn round by round, with NEW's over
// OLD's.
#include "Process.h"
#include "Timing.h"
#include "sea/Clock.h"
#include "sea/Generation.h"
#include "sea/RandomSourceInternal.h"
#include "sea/SeaDisplay.h"
#include "sea/SeaState.h"
#include "sea/Seeding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The rule alone: a display that does nothing and a clock set to each seed.
std::int64_t clockNow = 0;

// The sweep timed both ways: a row every generation. Long enough that the
// tool's start (about 50 ms of loading its libraries) does not pass for a
// cost of every generation.
constexpr int Chances[] = {3, 10};
constexpr int Seeds = 4;
constexpr int Generations = 20000;
constexpr int Repeats = 5;

// Processor seconds of the sweep made here, generation by generation.
double RuleAloneSeconds() {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::int64_t sum = 0;
    for (int chance : Chances) {
        for (int seed = 1; seed <= Seeds; ++seed) {
            RandomSeed(std::mt19937::default_seed);
            birthChance = chance;
            clockNow = seed;
            ScatterRandomFish();
            for (int g = 0; g < Generations; ++g) {
                ComputeNextGeneration();
                CommitGeneration();
                ++iterationCount;
                sum += sharkCount + minnowCount;
            }
        }
    }
    getrusage(RUSAGE_SELF, &after);
    if (sum == 42) {
        std::puts(""); // keeps the counts alive
    }
    return CpuSeconds(after) - CpuSeconds(before);
}

double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                       "/children");
    for (pid_t child; list >> child;) {
        children.push_back(child);
    }
    return children;
}

struct ToolTiming {
    double wallSeconds;
    double cpuSeconds; // the tool and all its workers
    std::vector<long> workerKiB;
    long parentKiB = 0;
};

ToolTiming TimeTool(const std::string& tool, int jobs, int generations) {
    std::string chances;
    for (int chance : Chances) {
        if (!chances.empty()) {
            chances += ',';
        }
        chances += std::to_string(chance);
    }
    const std::vector<std::string> args{"--chance",      chances,
                                        "--repetitions", std::to_string(Seeds),
                                        "--generations", std::to_string(generations),
                                        "--jobs",        std::to_string(jobs),
                                        "--quiet",       "--out",
                                        "/dev/null"};
    const auto start = std::chrono::steady_clock::now();
    xsession::Process process(tool, args);
    ToolTiming timing{};
    while (process.Running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (pid_t worker : ChildrenOf(process.Pid())) {
            if (long kib = ResidentKiB(worker); kib > 0) {
                timing.workerKiB.push_back(kib);
            }
        }
        timing.parentKiB = std::max(timing.parentKiB, ResidentKiB(process.Pid()));
    }
    timing.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Once it has ended: the tool's own time and that of the workers it waited for.
    timing.cpuSeconds = process.CpuSeconds();
    const std::optional<int> status = process.WaitExit(std::chrono::milliseconds(0));
    if (status != 0) {
        std::fprintf(stderr, "the tool failed (status %d)\n", status.value_or(-1));
        std::exit(1);
    }
    return timing;
}

// The parent's own figures, read from /proc once it has ended and before it
// is reaped: its own processor time and page faults, and those of the
// workers it waited for.
struct ParentTiming {
    double parentSeconds = 0;
    double workerSeconds = 0;
    long parentFaults = 0;
};

// Fields of /proc/<pid>/stat by their number (from 1), counted after the
// command name in parentheses.
std::vector<long long> StatFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    std::vector<long long> fields(4, 0); // [0] stands for no field
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    rest >> field; // the state, field 3
    for (long long value; rest >> value;) {
        fields.push_back(value);
    }
    return fields;
}

// The sweep of the parent's figures, with two workers and the table in a
// regular file (the tool's usual case): once with a row every generation,
// once with rows only at the start and the end of each run. What the parent
// spends on a row is the difference over the rows between them, its start
// and its workers' upkeep taken out.
constexpr int ParentSeeds = 8;
constexpr int ParentGenerations = 40000;
constexpr std::int64_t ParentRuns = static_cast<std::int64_t>(std::size(Chances)) * ParentSeeds;

ParentTiming TimeParent(const std::string& tool, const std::string& table, int every) {
    std::string chances;
    for (int chance : Chances) {
        if (!chances.empty()) {
            chances += ',';
        }
        chances += std::to_string(chance);
    }
    const std::vector<std::string> args{"--chance",
                                        chances,
                                        "--repetitions",
                                        std::to_string(ParentSeeds),
                                        "--generations",
                                        std::to_string(ParentGenerations),
                                        "--every",
                                        std::to_string(every),
                                        "--jobs",
                                        "2",
                                        "--quiet",
                                        "--out",
                                        table};
    xsession::Process process(tool, args);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(process.Pid()), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    const std::vector<long long> fields = StatFields(process.Pid());
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    ParentTiming timing;
    if (fields.size() > 17) {
        timing.parentFaults = static_cast<long>(fields[10]);
        timing.parentSeconds = static_cast<double>(fields[14] + fields[15]) / tick;
        timing.workerSeconds = static_cast<double>(fields[16] + fields[17]) / tick;
    }
    if (process.WaitExit(std::chrono::milliseconds(0)) != 0) {
        std::fprintf(stderr, "the tool %s failed\n", tool.c_str());
        std::exit(1);
    }
    return timing;
}

std::string Spread(const std::vector<double>& values, const char* format) {
    char text[128];
    std::snprintf(text, sizeof text, format, Median(values),
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text;
}

void ReportParents(const std::vector<std::string>& tools) {
    char folder[] = "/tmp/batch_bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("batch_bench: a temporary folder");
        std::exit(1);
    }
    const std::string table = std::string(folder) + "/table.csv";
    const double rows = static_cast<double>(ParentRuns * (ParentGenerations + 1 - 2));
    const double generations = static_cast<double>(ParentRuns * ParentGenerations);
    std::vector<std::vector<double>> total(tools.size()), perRow(tools.size()),
        perGeneration(tools.size()), faults(tools.size()), rowFaults(tools.size());
    for (int i = 0; i < Repeats; ++i) {
        for (std::size_t t = 0; t < tools.size(); ++t) {
            const ParentTiming all = TimeParent(tools[t], table, 1);
            const ParentTiming few = TimeParent(tools[t], table, ParentGenerations);
            total[t].push_back(all.parentSeconds);
            perRow[t].push_back((all.parentSeconds - few.parentSeconds) / rows * 1e9);
            perGeneration[t].push_back(all.workerSeconds / generations * 1e9);
            faults[t].push_back(static_cast<double>(all.parentFaults));
            rowFaults[t].push_back(static_cast<double>(all.parentFaults - few.parentFaults));
        }
    }
    std::remove(table.c_str());
    std::remove((table + ".json").c_str());
    rmdir(folder);
    std::printf("parent: %zu chances x %d seeds x %d generations, --jobs 2, the table in a file, "
                "a row every generation against rows at each run's start and end only; medians "
                "(min, max) of %d%s\n",
                std::size(Chances), ParentSeeds, ParentGenerations, Repeats,
                tools.size() > 1 ? ", the tools in turn" : "");
    for (std::size_t t = 0; t < tools.size(); ++t) {
        std::printf("%s\n", tools[t].c_str());
        std::printf("  parent processor time, in all:  %s\n",
                    Spread(total[t], "%.2f s (%.2f, %.2f)").c_str());
        std::printf("  parent processor time per row:  %s\n",
                    Spread(perRow[t], "%.1f ns (%.1f, %.1f)").c_str());
        std::printf("  worker time per generation:     %s\n",
                    Spread(perGeneration[t], "%.1f ns (%.1f, %.1f)").c_str());
        std::printf("  parent per row over a worker's generation: %.3f\n",
                    Median(perRow[t]) / Median(perGeneration[t]));
        std::printf("  parent page faults (minor):     %s\n",
                    Spread(faults[t], "%.0f (%.0f, %.0f)").c_str());
        std::printf("  of those, for the rows:         %s\n",
                    Spread(rowFaults[t], "%.0f (%.0f, %.0f)").c_str());
    }
    for (std::size_t t = 1; t < tools.size(); ++t) {
        std::printf("new over old: parent time per row %.2f x, page faults %.2f x\n",
                    Median(perRow[t]) / Median(perRow[0]), Median(faults[t]) / Median(faults[0]));
    }
}

} // namespace

void PaintCell(std::int32_t, std::int32_t, CellKind) {}
void ShowPopulation(std::int32_t, std::int32_t) {}
void ShowIterations(std::int32_t) {}
void PumpMessages() {}
std::int64_t ClockSeconds() {
    return clockNow;
}

int main(int argc, char** argv) {
    std::vector<std::string> tools{argc > 1 ? argv[1] : QUORRIN_BATCH_EXE};
    if (argc > 2) {
        tools.emplace_back(argv[2]);
    }
    const std::string tool = tools.back();
    const double generations =
        static_cast<double>(std::size(Chances)) * Seeds * static_cast<double>(Generations);
    std::vector<double> rule, toolCpu, pairCpu, one, two;
    std::vector<long> workers;
    long parent = 0;
    for (int i = 0; i < Repeats; ++i) {
        rule.push_back(RuleAloneSeconds());
        const ToolTiming single = TimeTool(tool, 1, Generations);
        const ToolTiming pair = TimeTool(tool, 2, Generations);
        toolCpu.push_back(single.cpuSeconds);
        pairCpu.push_back(pair.cpuSeconds);
        one.push_back(single.wallSeconds);
        two.push_back(pair.wallSeconds);
        workers.insert(workers.end(), single.workerKiB.begin(), single.workerKiB.end());
        workers.insert(workers.end(), pair.workerKiB.begin(), pair.workerKiB.end());
        parent = std::max({parent, single.parentKiB, pair.parentKiB});
    }
    std::sort(workers.begin(), workers.end());
    std::printf("sweep: %zu chances x %d seeds x %d generations, a row every generation; "
                "medians of %d\n",
                std::size(Chances), Seeds, Generations, Repeats);
    std::printf("rule alone, in this process:     %10.0f generations per processor second\n",
                generations / Median(rule));
    std::printf("tool, --jobs 1, all processes:   %10.0f generations per processor second\n",
                generations / Median(toolCpu));
    std::printf("tool cost over the rule alone:   %+9.1f %%\n",
                (Median(toolCpu) / Median(rule) - 1.0) * 100.0);
    std::printf("tool, --jobs 1, wall clock:      %10.0f generations per second\n",
                generations / Median(one));
    std::printf("tool, --jobs 2, wall clock:      %10.0f generations per second\n",
                generations / Median(two));
    std::printf("speed-up of --jobs 2 over 1:     %10.2f x (%u cores, load average %.1f)\n",
                Median(one) / Median(two), std::thread::hardware_concurrency(), LoadAverage());
    // What a busy machine does not change: the work of two workers against
    // that of one, for the same sweep (1.00: nothing is spent on splitting).
    std::printf("processor time, --jobs 2 over 1: %10.2f x\n", Median(pairCpu) / Median(toolCpu));
    if (!workers.empty()) {
        std::printf("worker resident memory:          %10ld KiB median, %ld KiB most\n",
                    workers[workers.size() / 2], workers.back());
    }
    std::printf("parent resident memory:          %10ld KiB most\n", parent);
    ReportParents(tools);
    return 0;
}
