// The two forms of a sea on disk, the text form and the run-length form:
// writing and reading a 10000 x 10000 sea in each (median seconds of a few
// rounds, bytes on disk), for a sea of Random Fish's scatter (every cell
// drawn at random, the run-length form's hardest case) and for the tool's
// sea 20 generations after Random Fish at chance 10 (the runs a sea grows); and the bytes of each
// form for the final seas of a typical sweep, made by the tool. Takes the tool's path as its
// argument; by default the one built here.
#include "Process.h"
#include "Timing.h"
#include "batch/formats/FinalSeaWriter.h"
#include "batch/run/SeaText.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int32_t Side = 10000;
constexpr int Rounds = 3;

double SecondsOf(const auto& work) {
    std::vector<double> rounds;
    for (int round = 0; round < Rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        rounds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(rounds);
}

void Measure(const char* name, const std::vector<std::uint8_t>& sea,
             const std::filesystem::path& folder) {
    RunEnd end{};
    end.chance = 10;
    end.setting.width = Side;
    end.setting.height = Side;
    end.hasFinalSea = true;
    end.finalSea.assign(sea.begin(), sea.end());
    for (const bool runs : {false, true}) {
        const std::string path = (folder / (runs ? "sea.rle" : "sea.txt")).string();
        const double written = SecondsOf([&] {
            std::FILE* out = std::fopen(path.c_str(), "w");
            FinalSeaWriter(out, {}, runs).RunFinished(end);
            std::fclose(out);
        });
        const double read = SecondsOf([&] {
            std::string problem;
            SeaShape shape{0, 0};
            if (!ReadSeaText(path, problem, shape)) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
                std::exit(1);
            }
        });
        std::printf("%-22s %-10s write %6.2f s   read %6.2f s   %12ju bytes\n", name,
                    runs ? "run-length" : "text", written, read,
                    static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
    }
}

void RunTool(const std::string& tool, const std::vector<std::string>& args) {
    try {
        xsession::Process process(tool, args);
        if (process.WaitExit(std::chrono::hours(1)) != 0) {
            std::fprintf(stderr, "the tool failed\n");
            std::exit(1);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : QUORRIN_BATCH_EXE;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sea_forms_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    std::vector<std::uint8_t> sea(static_cast<std::size_t>(Side) * Side);
    std::mt19937 draws(1);
    for (std::uint8_t& cell : sea) {
        cell = static_cast<std::uint8_t>(draws() % 3);
    }
    Measure("scattered", sea, folder);
    const std::string ranOn = (folder / "ran-on.txt").string();
    RunTool(tool, {"--seed", "1", "--size", std::to_string(Side) + "x" + std::to_string(Side),
                   "--chance", "10", "--generations", "20", "--quiet", "--out",
                   (folder / "t.csv").string(), "--final-sea", ranOn});
    std::string problem;
    SeaShape shape{0, 0};
    sea = ReadSeaText(ranOn, problem, shape).value();
    Measure("20 generations on", sea, folder);

    // A typical sweep: every chance, ten seeds, 500 generations on the
    // window's sea.
    std::uintmax_t bytes[2] = {};
    for (const bool runs : {false, true}) {
        const std::string path = (folder / (runs ? "final.rle" : "final.txt")).string();
        RunTool(tool, {"--chance", "1-10", "--repetitions", "10", "--generations", "500", "--quiet",
                       "--out", (folder / "t.csv").string(), "--final-sea", path});
        bytes[runs] = std::filesystem::file_size(path);
    }
    std::printf("final seas of --chance 1-10 --repetitions 10 --generations 500: text %ju bytes, "
                "run-length %ju bytes (%.1f %%)\n",
                bytes[0], bytes[1], 100.0 * static_cast<double>(bytes[1]) / bytes[0]);
    std::filesystem::remove_all(folder);
    return 0;
}
