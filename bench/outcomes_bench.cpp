// quorrin-batch's outcomes: a sweep with its summary, survival and outcomes
// against the same sweep with the summary alone (processor time of the tool
// and its workers); a generation at a chance between the tenths against one
// at a whole tenth, on the plane sea in this process; and the merge of the
// survival files of 8 shards, and of their summaries with each run's
// outcome. Rounds interleaved, medians printed. Takes the tool's path as its
// argument (by default the one built here).
#include "Process.h"
#include "Timing.h"
#include "sea/Clock.h"
#include "sea/PlaneSea.h"
#include "sea/RandomSourceInternal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 7;

double RunTool(const std::string& tool, const std::vector<std::string>& args) {
    xsession::Process process(tool, args);
    const std::optional<int> status = process.WaitExit(std::chrono::hours(1));
    const double seconds = process.CpuSeconds();
    if (status != 0) {
        std::fprintf(stderr, "the tool failed (status %d)\n", status.value_or(-1));
        std::exit(1);
    }
    return seconds;
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Processor seconds a generation takes at `chance` on a 512 x 512 sea, from
// the same scatter every time.
double GenerationSeconds(BirthChance chance) {
    constexpr int Generations = 2000;
    RandomSeed(12345);
    ScatterPlaneFish();
    const double start = ThreadSeconds();
    std::int64_t sum = 0;
    for (int g = 0; g < Generations; ++g) {
        sum += ComputePlaneGeneration(chance).changedCells;
        AdvancePlaneGeneration();
    }
    const double seconds = ThreadSeconds() - start;
    if (sum == 42) {
        std::puts(""); // keeps the counts alive
    }
    return seconds / Generations;
}

} // namespace

// The random source is seeded here by hand; the clock it would read is none.
std::int64_t ClockSeconds() {
    return 0;
}

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : QUORRIN_BATCH_EXE;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("outcomes-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto in = [&](const std::string& name) { return (folder / name).string(); };

    // 1. The same sweep with and without the outcomes' files.
    const std::vector<std::string> sweep{"--chance",      "6-8:0.5",   "--repetitions", "8",
                                         "--generations", "30000",     "--size",        "100x100",
                                         "--jobs",        "1",         "--quiet",       "--out",
                                         "/dev/null",     "--summary", in("s.csv")};
    std::vector<std::string> withOutcomes = sweep;
    withOutcomes.insert(withOutcomes.end(), {"--outcome-columns", "--survival", in("sv.csv"),
                                             "--outcomes", in("oc.csv")});
    std::vector<double> plain;
    std::vector<double> gathered;
    for (int round = 0; round < Rounds; ++round) {
        plain.push_back(RunTool(tool, sweep));
        gathered.push_back(RunTool(tool, withOutcomes));
    }
    std::printf("sweep of 40 runs x 30000 generations, 100 x 100, one worker (processor s):\n");
    std::printf("  the summary alone                               %8.3f\n", Median(plain));
    std::printf("  with the outcome columns, survival and outcomes %8.3f  (%+.1f %%)\n",
                Median(gathered), 100 * (Median(gathered) / Median(plain) - 1));

    // 2. A generation at 6.5 tenths against one at 6.
    if (!MakePlaneSea(512, 512, SeaRule{})) {
        std::fprintf(stderr, "no memory for the sea\n");
        return 1;
    }
    std::vector<double> tenths;
    std::vector<double> between;
    for (int round = 0; round < Rounds; ++round) {
        tenths.push_back(GenerationSeconds(BirthChance::Tenths(6)));
        between.push_back(GenerationSeconds(BirthChance{6500}));
    }
    std::printf("a generation of a 512 x 512 sea (us):\n");
    std::printf("  chance 6                             %8.1f\n", Median(tenths) * 1e6);
    std::printf("  chance 6.5                           %8.1f  (%+.1f %%)\n", Median(between) * 1e6,
                100 * (Median(between) / Median(tenths) - 1));

    // 3. The merge of 8 shards' survival files, and of their summaries with
    // each run's outcome.
    std::vector<std::string> survivals{"merge", "--out", in("survival.csv")};
    std::vector<std::string> summaries{"merge", "--out", in("summary.csv")};
    for (int shard = 1; shard <= 8; ++shard) {
        const std::string number = std::to_string(shard);
        RunTool(tool, {"--chance",
                       "6-8:0.05",
                       "--minnows-to-live",
                       "2",
                       "--repetitions",
                       "100",
                       "--generations",
                       "300",
                       "--size",
                       "20x20",
                       "--quiet",
                       "--out",
                       "/dev/null",
                       "--summary",
                       in("s-" + number + ".csv"),
                       "--outcome-columns",
                       "--survival",
                       in("sv-" + number + ".csv"),
                       "--shard",
                       number + "/8"});
        survivals.push_back(in("sv-" + number + ".csv"));
        summaries.push_back(in("s-" + number + ".csv"));
    }
    std::vector<double> survivalMerges;
    std::vector<double> summaryMerges;
    for (int round = 0; round < Rounds; ++round) {
        survivalMerges.push_back(RunTool(tool, survivals));
        summaryMerges.push_back(RunTool(tool, summaries));
    }
    std::printf("merge of 8 shards, 41 chances x 100 seeds (processor s):\n");
    std::printf("  survival                             %8.3f\n", Median(survivalMerges));
    std::printf("  summaries with the outcome columns   %8.3f\n", Median(summaryMerges));
    std::filesystem::remove_all(folder);
    return 0;
}
