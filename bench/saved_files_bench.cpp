// merge and chart of saved files, measured from outside on a table of ten
// million rows: merge of the table split into four shards (megabytes written
// per second of wall clock), and chart from the whole table (wall clock,
// processor time and the most resident memory of the process). The table is
// made here, in the form the tool writes, with a record beside each file.
// Prints medians of several rounds. Takes the tool's path as its argument; by
// default the one built here.
#include "Process.h"
#include "Timing.h"
#include "batch/formats/FileHeaders.h"
#include "batch/outputs/SweepRecord.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// 10 chances x 100 seeds x 10000 rows (generations 0 to 9999).
constexpr int Chances = 10;
constexpr int Seeds = 100;
// The last generation's number, itself included, so a run has Generations + 1 = 10000 rows.
constexpr int Generations = 9999;
constexpr int Shards = 4;
constexpr int Rounds = 3;

// What one run of the tool cost, filled only from a run that ended with status 0.
struct Measured {
    double wallSeconds;
    double cpuSeconds;
    long maxResidentKiB;
};

// Times one child process from just before it is started until it has exited. A launch that throws
// or a run that fails ends the whole benchmark, so callers need not check the result.
Measured RunTool(const std::string& tool, const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<int> status;
    Measured measured{};
    try {
        xsession::Process process(tool, args);
        status = process.WaitExit(std::chrono::hours(1));
        // Read straight after the wait, so that asking for the processor time and the memory adds
        // nothing to the wall time.
        measured.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        measured.cpuSeconds = process.CpuSeconds();
        measured.maxResidentKiB = process.PeakResidentKiB();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::exit(1);
    }
    // An empty status also compares unequal to 0, so it counts as a failure just as a nonzero one
    // does.
    if (status != 0) {
        std::fprintf(stderr, "the tool failed (%s)\n", args.front().c_str());
        std::exit(1);
    }
    return measured;
}

// The whole sweep's table as the shards of a --shard I/N split hold it.
void WriteShards(const std::filesystem::path& folder) {
    std::vector<std::FILE*> files;
    std::vector<std::int64_t> runs(Shards, 0);
    for (int shard = 1; shard <= Shards; ++shard) {
        const std::string path = (folder / ("shard-" + std::to_string(shard) + ".csv")).string();
        files.push_back(std::fopen(path.c_str(), "w"));
        std::fwrite(TableHeader.data(), 1, TableHeader.size(), files.back());
    }
    // Counts runs across all chances and is not reset at a new one. Run 0 (chance 1, seed 1) goes
    // to shard 1, run 3 to shard 4 and run 4 (seed 5) to shard 1 again, so that the 1000 runs fall
    // 250 to a shard.
    std::int64_t run = 0;
    for (int chance = 1; chance <= Chances; ++chance) {
        for (int seed = 1; seed <= Seeds; ++seed, ++run) {
            std::FILE* out = files[static_cast<std::size_t>(run % Shards)];
            ++runs[static_cast<std::size_t>(run % Shards)];
            for (int g = 0; g <= Generations; ++g) {
                // The values come from formulas, so every benchmark run writes the same table.
                // Chance 1, seed 1, generation 1 gives 1,1,1,1208,3014,601. The last three columns
                // stay within 1200 to 2099, 3000 to 5499, and 600 to 899 after a 0 at generation
                // 0.
                std::fprintf(out, "%d,%d,%d,%d,%d,%d\n", chance, seed, g,
                             1200 + (g * 7 + seed) % 900, 3000 + (g * 13 + chance) % 2500,
                             g == 0 ? 0 : 600 + g % 300);
            }
        }
    }
    for (int shard = 1; shard <= Shards; ++shard) {
        const std::string path = (folder / ("shard-" + std::to_string(shard) + ".csv")).string();
        // Closed before the record is made: rows still in the stream's buffer would be missing
        // from the file size taken below.
        std::fclose(files[static_cast<std::size_t>(shard - 1)]);
        SweepRecord record;
        record.version = "bench";
        record.command = {"quorrin-batch"};
        // The same for all shards, as it describes the whole sweep; the shard's own share is in
        // the index, the run counts and the bytes.
        record.sweep = {{"fill", "random"},
                        {"chances", "1-" + std::to_string(Chances)},
                        {"seeds", "1-" + std::to_string(Seeds)},
                        {"generations", Generations},
                        {"every", 1},
                        {"stop_when", nlohmann::json::array()},
                        {"initial", nullptr}};
        record.shardIndex = shard;
        record.shardCount = Shards;
        record.runsInSweep = std::int64_t{Chances} * Seeds;
        // Both counts are what the loop above really dealt to this shard, 250 here, which marks it
        // as complete.
        record.runsInShard = record.runsComplete = runs[static_cast<std::size_t>(shard - 1)];
        record.kind = "table";
        record.bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
        record.finished = true;
        std::string problem;
        if (!WriteRecord(RecordPathOf(path), record, problem)) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            std::exit(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : QUORRIN_BATCH_EXE;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/saved-bench.XXXXXX";
    // mkdtemp writes the folder's final name over the X's, so it needs the string's own writable
    // buffer.
    const std::filesystem::path folder = mkdtemp(pattern.data());
    WriteShards(folder);
    std::vector<std::string> mergeArgs{"merge", "--out", (folder / "merged.csv").string()};
    for (int shard = 1; shard <= Shards; ++shard) {
        mergeArgs.push_back((folder / ("shard-" + std::to_string(shard) + ".csv")).string());
    }
    std::vector<double> mergeWall, mergeCpu, chartWall, chartCpu;
    long chartKiB = 0;
    long mergeKiB = 0;
    // Merge goes first in each round because chart reads the merged.csv it writes. Times are
    // gathered for medians, while memory keeps the highest figure of any round.
    for (int round = 0; round < Rounds; ++round) {
        const Measured merge = RunTool(tool, mergeArgs);
        mergeWall.push_back(merge.wallSeconds);
        mergeCpu.push_back(merge.cpuSeconds);
        mergeKiB = std::max(mergeKiB, merge.maxResidentKiB);
        const Measured chart = RunTool(tool, {"chart", "--chart", (folder / "chart.png").string(),
                                              (folder / "merged.csv").string()});
        chartWall.push_back(chart.wallSeconds);
        chartCpu.push_back(chart.cpuSeconds);
        chartKiB = std::max(chartKiB, chart.maxResidentKiB);
    }
    // Millions of bytes, not MiB, of the merged table; both rates below divide this one size by
    // their median wall time.
    const double megabytes =
        static_cast<double>(std::filesystem::file_size(folder / "merged.csv")) / 1e6;
    std::printf("table: %d chances x %d seeds x %d rows = %lld rows, %.0f MB, %d shards; "
                "medians of %d\n",
                Chances, Seeds, Generations + 1,
                static_cast<long long>(Chances) * Seeds * (Generations + 1), megabytes, Shards,
                Rounds);
    std::printf("merge:  %6.2f s wall, %6.2f s processor, %7.0f MB/s written, %ld KiB most "
                "resident\n",
                Median(mergeWall), Median(mergeCpu), megabytes / Median(mergeWall), mergeKiB);
    std::printf("chart:  %6.2f s wall, %6.2f s processor, %7.0f MB/s read, %ld KiB most "
                "resident\n",
                Median(chartWall), Median(chartCpu), megabytes / Median(chartWall), chartKiB);
    std::filesystem::remove_all(folder);
    return 0;
}
