// quorrin-batch's animations measured from outside: one run of a random sea
// of 1000 generations with a frame every generation, as GIF and as WebP at
// cell sizes 5 and 1, against the same run without an animation. Prints the
// medians of several rounds, the configurations taken in turn in each round:
// frames per second (wall clock and per processor second), the cost of the
// animation over the run alone, and the file's size.
// Takes the tool's path as its argument; by default the one built here.
#include "Process.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Generations = 1000;
constexpr int Frames = Generations + 1;
constexpr int Rounds = 5;

struct Config {
    const char* name;
    const char* file; // empty: no animation
    const char* cellSize;
};

constexpr Config Configs[] = {
    {"no animation", "", ""},
    {"GIF, cell size 5", "run.gif", "5"},
    {"GIF, cell size 1", "run.gif", "1"},
    {"WebP, cell size 5", "run.webp", "5"},
    {"WebP, cell size 1", "run.webp", "1"},
};

struct Timing {
    double wall;
    double cpu; // the tool and its worker
    double bytes;
};

Timing TimeTool(const std::string& tool, const Config& config, const std::string& folder) {
    std::vector<std::string> args{
        "--seed", "1609459200", "--chance", "5",     "--generations", std::to_string(Generations),
        "--jobs", "1",          "--quiet",  "--out", "/dev/null"};
    const std::string path = folder + "/" + config.file;
    if (*config.file != '\0') {
        args.insert(args.end(), {"--animation", path, "--cell-size", config.cellSize});
    }
    const auto start = std::chrono::steady_clock::now();
    xsession::Process process(tool, args);
    const std::optional<int> status = process.WaitExit(std::chrono::hours(1));
    Timing timing{};
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Once it has ended: the tool's own time and that of the worker it waited for.
    timing.cpu = process.CpuSeconds();
    if (status != 0) {
        std::fprintf(stderr, "the tool failed (status %d)\n", status.value_or(-1));
        std::exit(1);
    }
    if (*config.file != '\0') {
        timing.bytes = static_cast<double>(std::filesystem::file_size(path));
        std::filesystem::remove(path);
    }
    return timing;
}

} // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : QUORRIN_BATCH_EXE;
    char folderTemplate[] = "/tmp/animation-bench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    constexpr std::size_t Count = std::size(Configs);
    std::vector<double> wall[Count], cpu[Count], bytes[Count];
    try {
        for (int round = 0; round < Rounds; ++round) {
            for (std::size_t i = 0; i < Count; ++i) {
                const Timing timing = TimeTool(tool, Configs[i], folder);
                wall[i].push_back(timing.wall);
                cpu[i].push_back(timing.cpu);
                bytes[i].push_back(timing.bytes);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);

    std::printf("one random sea, %d generations, a frame every generation (%d frames), "
                "--jobs 1; medians of %d rounds, %u cores\n",
                Generations, Frames, Rounds, std::thread::hardware_concurrency());
    std::printf("%-18s %9s %9s %12s %12s %10s %10s\n", "", "wall s", "cpu s", "frames/s",
                "frames/cpu s", "cost", "file KiB");
    const double baseCpu = Median(cpu[0]);
    for (std::size_t i = 0; i < Count; ++i) {
        const double w = Median(wall[i]);
        const double c = Median(cpu[i]);
        if (i == 0) {
            std::printf("%-18s %9.2f %9.2f\n", Configs[i].name, w, c);
            continue;
        }
        std::printf("%-18s %9.2f %9.2f %12.0f %12.0f %9.1fx %10.0f\n", Configs[i].name, w, c,
                    Frames / w, Frames / c, c / baseCpu, Median(bytes[i]) / 1024.0);
    }
    std::printf("cost: processor time of the run with the animation over the run without\n");
    return 0;
}
