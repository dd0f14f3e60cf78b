// The program measured from outside, on a private Xvfb display, as a user
// meets it: how soon its window shows, how much memory it holds, how many
// generations a second it shows while running, and how much processor time
// it takes while paused.
//
// Usage: gui_bench [path of the program]   (default: the one built with it)
#include "ProgramDriver.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

using namespace e2e;
using Clock = std::chrono::steady_clock;
using xsession::WaitUntil;

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string List(const std::vector<double>& values, const char* format) {
    std::string text;
    for (double value : values) {
        char item[32];
        std::snprintf(item, sizeof item, format, value);
        text += (text.empty() ? "" : ", ") + std::string(item);
    }
    return text;
}

void Require(bool condition, const std::string& what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

struct Reading {
    long count = 0;
    Clock::time_point at;
};

// The count shown while running, copied from EditIterations. A copy that
// finds its selection dropped by a new count leaves the clipboard as it was,
// so a reading equal to `previous` is stale and is taken again. The moment
// is when the keys were sent, which errs the same way at both ends of an
// interval.
Reading ReadRunningCount(Program& program, long previous) {
    Reading reading;
    bool fresh = WaitUntil(
        [&] {
            reading.at = Clock::now();
            std::optional<long> count = Number(program.CopyText(kEditIterations));
            reading.count = count.value_or(previous);
            return count && *count != previous;
        },
        kLong, 0ms);
    Require(fresh, "the count did not move while running");
    return reading;
}

void Fill(Program& program, Point button) {
    program.Click(button);
    // The fill shows 0 once it is done.
    Require(program.WaitForText(kEditIterations, "0") == "0", "the fill did not show 0");
}

// Generations per second over about `interval` of running from a fresh fill.
double GenerationsPerSecond(Program& program, Point fill, std::chrono::milliseconds interval) {
    Fill(program, fill);
    program.Click(kButtonRun);
    Reading first = ReadRunningCount(program, 0);
    std::this_thread::sleep_for(interval);
    Reading second = ReadRunningCount(program, first.count);
    program.Click(kButtonStop);
    // Answered once the program has handled the Stop.
    program.CopyText(kEditIterations);
    return static_cast<double>(second.count - first.count) /
           std::chrono::duration<double>(second.at - first.at).count();
}

int Bench(const std::string& path) {
    xsession::Xvfb server;
    xsession::XClient client(server);

    std::vector<double> startUpMs;
    for (int i = 0; i < 5; ++i) {
        Program program(server, client, path);
        startUpMs.push_back(
            std::chrono::duration<double, std::milli>(program.StartUpTime()).count());
        program.Close();
        Require(program.Process().WaitExit(kLong) == 0, "the program did not end with status 0");
    }

    Program program(server, client, path);
    Fill(program, kButtonRandomFish);
    long residentKiB = program.Process().ResidentKiB();
    long peakKiB = program.Process().PeakResidentKiB();

    std::vector<double> randomRates;
    std::vector<double> emptyRates;
    for (int i = 0; i < 3; ++i) {
        randomRates.push_back(GenerationsPerSecond(program, kButtonRandomFish, 4s));
    }
    for (int i = 0; i < 3; ++i) {
        emptyRates.push_back(GenerationsPerSecond(program, kButtonEmptyTheSea, 4s));
    }

    Fill(program, kButtonRandomFish);
    program.Click(kButtonStep);
    Require(program.WaitForText(kEditIterations, "1") == "1", "Step did not show 1");
    double cpuBefore = program.Process().CpuSeconds();
    std::this_thread::sleep_for(5s);
    double pausedCpu = program.Process().CpuSeconds() - cpuBefore;

    program.Close();
    Require(program.Process().WaitExit(kLong) == 0, "the program did not end with status 0");

    std::printf("%s on a private Xvfb display\n\n", path.c_str());
    std::printf("%-52s %10s\n", "measure", "figure");
    std::printf("%-52s %7.1f ms   (%s)\n", "start-up to a viewable window, median of 5",
                Median(startUpMs), List(startUpMs, "%.1f").c_str());
    std::printf("%-52s %7ld KiB\n", "resident memory after Random Fish (VmRSS)", residentKiB);
    std::printf("%-52s %7ld KiB\n", "peak resident memory so far (VmHWM)", peakKiB);
    std::printf("%-52s %7.0f /s   (%s)\n", "generations running, Random Fish sea, median of 3",
                Median(randomRates), List(randomRates, "%.0f").c_str());
    std::printf("%-52s %7.0f /s   (%s)\n", "generations running, empty sea, median of 3",
                Median(emptyRates), List(emptyRates, "%.0f").c_str());
    std::printf("%-52s %7.3f s\n", "processor time over 5 s paused after a Step", pausedCpu);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    std::string path = argc > 1 ? argv[1] : QUORRIN_EXE;
    try {
        return Bench(path);
    } catch (const std::exception& error) {
        std::cerr << "gui_bench: " << error.what() << '\n';
        return 1;
    }
}
