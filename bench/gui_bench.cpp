// The program measured from outside, on private Xvfb displays, as a user
// meets it: how soon its window shows, how much memory it holds, how many
// generations a second it shows while running and how much processor time
// each of them costs (in the program and in the X server that shows it), and
// how much processor time it takes while paused.
//
// Usage: gui_bench [program ...]   (default: the one built with it)
//
// Given several programs (say, a build from before a change and one from
// after it), each runs on an X server of its own, and the measurements go
// round by round, each round measuring every program in turn: the machine's
// swings from minute to minute then fall on all of them alike. Each
// program's figures are reported as medians with their spread, and against
// the first program as the median of the ratios taken within each round.
#include "ProgramDriver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace e2e;
using Clock = std::chrono::steady_clock;
using xsession::WaitUntil;

namespace {

constexpr int kRounds = 5;
constexpr auto kRunInterval = 3s;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Require(bool condition, const std::string& what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

// User plus system processor time of any process of ours, such as the X
// server, from /proc/<pid>/stat (fields 14 and 15, counted after the command
// name in parentheses, which may itself hold spaces).
double CpuSecondsOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string::size_type close = stat.rfind(')');
    Require(close != std::string::npos, "cannot read /proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::stoull(field);
        }
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Reading {
    long count = 0;
    Clock::time_point at;
    double programCpu = 0;
    double serverCpu = 0;
};

// The program on its own X server.
struct Subject {
    std::string path;
    std::unique_ptr<xsession::Xvfb> server;
    std::unique_ptr<xsession::XClient> client;
    std::unique_ptr<Program> program;

    explicit Subject(std::string programPath)
        : path(std::move(programPath)), server(std::make_unique<xsession::Xvfb>()),
          client(std::make_unique<xsession::XClient>(*server)) {}

    void Start() { program = std::make_unique<Program>(*server, *client, path); }
    void Stop() {
        program->Close();
        Require(program->Process().WaitExit(kLong) == 0, "the program did not end with status 0");
        program.reset();
    }
};

// The count shown while running, copied from EditIterations, with the
// processor times of the program and of its X server just after it. A copy
// that finds its selection dropped by a new count leaves the clipboard as it
// was, so a reading equal to `previous` is stale and is taken again. The
// moment is when the keys were sent, which errs the same way at both ends of
// an interval.
Reading ReadRunningCount(Subject& subject, long previous) {
    Reading reading;
    bool fresh = WaitUntil(
        [&] {
            reading.at = Clock::now();
            std::optional<long> count = Number(subject.program->CopyText(kEditIterations));
            reading.count = count.value_or(previous);
            return count && *count != previous;
        },
        kLong, 0ms);
    Require(fresh, "the count did not move while running");
    reading.programCpu = subject.program->Process().CpuSeconds();
    reading.serverCpu = CpuSecondsOf(subject.server->Pid());
    return reading;
}

void Fill(Program& program, Point button) {
    program.Click(button);
    // The fill shows 0 once it is done.
    Require(program.WaitForText(kEditIterations, "0") == "0", "the fill did not show 0");
}

struct RunFigures {
    double perSecond = 0;     // generations shown a second, wall clock
    double programMicros = 0; // program's processor time per generation
    double serverMicros = 0;  // X server's processor time per generation
    double Total() const { return programMicros + serverMicros; }
};

// About `interval` of running from a fresh fill.
RunFigures MeasureRun(Subject& subject, Point fill, std::chrono::milliseconds interval) {
    Program& program = *subject.program;
    Fill(program, fill);
    program.Click(kButtonRun);
    const Reading first = ReadRunningCount(subject, 0);
    std::this_thread::sleep_for(interval);
    const Reading second = ReadRunningCount(subject, first.count);
    program.Click(kButtonStop);
    // Answered once the program has handled the Stop.
    program.CopyText(kEditIterations);
    const auto generations = static_cast<double>(second.count - first.count);
    RunFigures figures;
    figures.perSecond = generations / std::chrono::duration<double>(second.at - first.at).count();
    figures.programMicros = (second.programCpu - first.programCpu) * 1e6 / generations;
    figures.serverMicros = (second.serverCpu - first.serverCpu) * 1e6 / generations;
    return figures;
}

struct Figures {
    std::vector<double> startUpMs;
    long residentKiB = 0;
    long peakKiB = 0;
    std::vector<RunFigures> randomRuns;
    std::vector<RunFigures> emptyRuns;
    double pausedCpu = 0;
};

template <class Get> std::vector<double> Column(const std::vector<RunFigures>& runs, Get get) {
    std::vector<double> values;
    for (const RunFigures& run : runs) {
        values.push_back(get(run));
    }
    return values;
}

// Median with its spread: "median (lowest..highest)".
std::string Spread(const std::vector<double>& values, const char* format) {
    char text[96];
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::string pattern = std::string(format) + " (" + format + ".." + format + ")";
    std::snprintf(text, sizeof text, pattern.c_str(), Median(values), *low, *high);
    return text;
}

void PrintRuns(const char* what, const std::vector<RunFigures>& runs) {
    std::printf(
        "  %-44s %s /s\n", (std::string(what) + ": generations shown").c_str(),
        Spread(Column(runs, [](const RunFigures& r) { return r.perSecond; }), "%.0f").c_str());
    std::printf(
        "  %-44s %s us\n", "  processor time per generation, program",
        Spread(Column(runs, [](const RunFigures& r) { return r.programMicros; }), "%.0f").c_str());
    std::printf(
        "  %-44s %s us\n", "  processor time per generation, X server",
        Spread(Column(runs, [](const RunFigures& r) { return r.serverMicros; }), "%.0f").c_str());
    std::printf(
        "  %-44s %s us\n", "  processor time per generation, both",
        Spread(Column(runs, [](const RunFigures& r) { return r.Total(); }), "%.0f").c_str());
}

// Each round's figure of `runs` over the same round's figure of `base`.
template <class Get>
std::vector<double> RoundRatios(const std::vector<RunFigures>& runs,
                                const std::vector<RunFigures>& base, Get get) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < runs.size() && i < base.size(); ++i) {
        ratios.push_back(get(runs[i]) / get(base[i]));
    }
    return ratios;
}

void PrintRatios(const char* what, const std::vector<RunFigures>& runs,
                 const std::vector<RunFigures>& base) {
    auto rate = [](const RunFigures& r) { return r.perSecond; };
    auto program = [](const RunFigures& r) { return r.programMicros; };
    auto both = [](const RunFigures& r) { return r.Total(); };
    std::printf("  %-44s %s\n", (std::string(what) + ": generations a second").c_str(),
                Spread(RoundRatios(runs, base, rate), "%.2fx").c_str());
    std::printf("  %-44s %s\n", "  processor time per generation, program",
                Spread(RoundRatios(runs, base, program), "%.2fx").c_str());
    std::printf("  %-44s %s\n", "  processor time per generation, both",
                Spread(RoundRatios(runs, base, both), "%.2fx").c_str());
}

int Bench(const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<Subject>> subjects;
    for (const std::string& path : paths) {
        subjects.push_back(std::make_unique<Subject>(path));
    }
    std::vector<Figures> figures(subjects.size());

    for (int i = 0; i < 5; ++i) {
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            subjects[s]->Start();
            figures[s].startUpMs.push_back(
                std::chrono::duration<double, std::milli>(subjects[s]->program->StartUpTime())
                    .count());
            subjects[s]->Stop();
        }
    }

    for (std::size_t s = 0; s < subjects.size(); ++s) {
        subjects[s]->Start();
        Program& program = *subjects[s]->program;
        Fill(program, kButtonRandomFish);
        figures[s].residentKiB = program.Process().ResidentKiB();
        figures[s].peakKiB = program.Process().PeakResidentKiB();
    }
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            figures[s].randomRuns.push_back(
                MeasureRun(*subjects[s], kButtonRandomFish, kRunInterval));
        }
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            figures[s].emptyRuns.push_back(
                MeasureRun(*subjects[s], kButtonEmptyTheSea, kRunInterval));
        }
    }
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        Program& program = *subjects[s]->program;
        Fill(program, kButtonRandomFish);
        program.Click(kButtonStep);
        Require(program.WaitForText(kEditIterations, "1") == "1", "Step did not show 1");
    }
    std::vector<double> cpuBefore;
    for (auto& subject : subjects) {
        cpuBefore.push_back(subject->program->Process().CpuSeconds());
    }
    std::this_thread::sleep_for(5s);
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        figures[s].pausedCpu = subjects[s]->program->Process().CpuSeconds() - cpuBefore[s];
        subjects[s]->Stop();
    }

    std::printf("Each program on a private Xvfb display; %d interleaved rounds of %lld s runs.\n",
                kRounds, static_cast<long long>(kRunInterval.count()));
    std::printf("Figures are medians (lowest..highest).\n");
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        const Figures& f = figures[s];
        std::printf("\n[%zu] %s\n", s + 1, subjects[s]->path.c_str());
        std::printf("  %-44s %s ms\n", "start-up to a viewable window",
                    Spread(f.startUpMs, "%.1f").c_str());
        std::printf("  %-44s %ld KiB\n", "resident memory after Random Fish (VmRSS)",
                    f.residentKiB);
        std::printf("  %-44s %ld KiB\n", "peak resident memory so far (VmHWM)", f.peakKiB);
        PrintRuns("Random Fish sea", f.randomRuns);
        PrintRuns("empty sea", f.emptyRuns);
        std::printf("  %-44s %.3f s\n", "processor time over 5 s paused after a Step", f.pausedCpu);
    }
    for (std::size_t s = 1; s < subjects.size(); ++s) {
        std::printf("\n[%zu] against [1], the ratios of each round\n", s + 1);
        PrintRatios("Random Fish sea", figures[s].randomRuns, figures[0].randomRuns);
        PrintRatios("empty sea", figures[s].emptyRuns, figures[0].emptyRuns);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty()) {
        paths.emplace_back(QUORRIN_EXE);
    }
    try {
        return Bench(paths);
    } catch (const std::exception& error) {
        std::cerr << "gui_bench: " << error.what() << '\n';
        return 1;
    }
}
