// The tool's tables against runs made in-process through the same fills and
// rule, generation by generation: counts, changed cells, final sea, summary.
#include "ReferenceRun.h"
#include "ToolRunner.h"
#include "sea/SeaState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// One setting of the parameterised test. fill steers the run in this process and fillName the
// tool's --fill option, so the two must mean the same fill.
struct Case {
    ReferenceFill fill;
    const char* fillName;
    int chance;
    std::int64_t seed; // -1: no seed option
};

// GoogleTest finds this by argument-dependent lookup and prints a failing parameter with it, so it
// has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.fillName << " chance " << c.chance << " seed " << c.seed;
}

// Not a multiple of 7, so that the run with --every 7 also shows whether the last generation is
// written off the step.
constexpr std::int32_t Generations = 40;

// A run without a seed has an empty field in the tables, not -1.
std::string SeedText(std::int64_t seed) {
    return seed < 0 ? "" : std::to_string(seed);
}

std::string Table(const Case& c, const std::vector<ReferenceRow>& rows, std::int32_t every) {
    std::string table = "chance,seed,generation,sharks,minnows,changed\n";
    for (const ReferenceRow& row : rows) {
        // Keeps the multiples of every and the last row: with 40 generations and every = 7 these
        // are 0, 7, 14, 21, 28, 35 and 40.
        if (row.generation % every == 0 || row.generation == rows.back().generation) {
            table += std::to_string(c.chance) + "," + SeedText(c.seed) + "," +
                     std::to_string(row.generation) + "," + std::to_string(row.sharks) + "," +
                     std::to_string(row.minnows) + "," + std::to_string(row.changed) + "\n";
        }
    }
    return table;
}

// The summary line that the rows give: min, mean and max of each count over
// all generations, and the first generation at or below 0 of each.
std::string SummaryLine(const Case& c, const std::vector<ReferenceRow>& rows) {
    // Works for either count through a pointer to member. Counts of 10, 0 and 5 in generations 0
    // to 2 give the text "0,5.000,10" and set first to 1; first stays -1 when the count is above 0
    // throughout.
    auto stats = [&](auto member, int& first) {
        std::int32_t low = INT32_MAX, high = INT32_MIN;
        // A double, so that adding up the counts cannot overflow 32 bits. The mean divides by the
        // number of rows, which includes generation 0: 41 rows for 40 generations.
        double sum = 0;
        first = -1;
        for (const ReferenceRow& row : rows) {
            low = std::min(low, row.*member);
            high = std::max(high, row.*member);
            sum += row.*member;
            if (row.*member <= 0 && first < 0) {
                first = row.generation;
            }
        }
        char text[96];
        std::snprintf(text, sizeof text, "%d,%.3f,%d", low, sum / static_cast<double>(rows.size()),
                      high);
        return std::string(text);
    };
    int noSharks = -1, noMinnows = -1;
    const std::string sharks = stats(&ReferenceRow::sharks, noSharks);
    const std::string minnows = stats(&ReferenceRow::minnows, noMinnows);
    // A count that did not run out leaves its field empty.
    auto generation = [](int g) { return g < 0 ? std::string() : std::to_string(g); };
    // Needs at least one row because of rows.back(). The word limit is fixed, so the line fits
    // runs that end at --generations and not those with a stop condition.
    return std::to_string(c.chance) + "," + SeedText(c.seed) + "," +
           std::to_string(rows.back().generation) + ",limit," + generation(noSharks) + "," +
           generation(noMinnows) + "," + sharks + "," + minnows;
}

class BatchExactnessTest : public ::testing::TestWithParam<Case> {};

TEST_P(BatchExactnessTest, TableFinalSeaAndSummaryEqualAnInProcessRun) {
    const Case c = GetParam();
    // Made once and used for both runs of the tool below, the full table and the thinned one.
    const ReferenceResult reference = ReferenceRun(c.fill, c.chance, c.seed, Generations);
    TempFolder folder;
    std::vector<std::string> args{"--fill",        c.fillName,
                                  "--chance",      std::to_string(c.chance),
                                  "--generations", std::to_string(Generations),
                                  "--out",         folder / "table.csv",
                                  "--summary",     folder / "summary.csv",
                                  "--final-sea",   folder / "sea.txt"};
    // Without a seed the option is left out altogether, as -1 is this test's own mark and not a
    // value for the tool.
    if (c.seed >= 0) {
        args.insert(args.end(), {"--seed", std::to_string(c.seed)});
    }
    ToolResult result = RunTool(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(folder / "table.csv"), Table(c, reference.rows, 1));
    // For a run without a seed, SeedText is empty and the heading has two spaces in a row: "#
    // chance 3 seed  generation 40".
    EXPECT_EQ(ReadFile(folder / "sea.txt"),
              "# chance " + std::to_string(c.chance) + " seed " + SeedText(c.seed) +
                  " generation " + std::to_string(Generations) + "\n" + reference.finalSea);
    const std::vector<std::string> summary = Lines(ReadFile(folder / "summary.csv"));
    // The heading and one run; checked before summary[1] is read.
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[1], SummaryLine(c, reference.rows));

    // Every 7th generation, the first and the last, to stdout.
    args = {"--fill",        c.fillName,
            "--chance",      std::to_string(c.chance),
            "--generations", std::to_string(Generations),
            "--every",       "7"};
    if (c.seed >= 0) {
        args.insert(args.end(), {"--seed", std::to_string(c.seed)});
    }
    result = RunTool(args);
    ASSERT_EQ(result.status, 0) << result.err;
    // No --out is given this time, so the table arrives on stdout.
    EXPECT_EQ(result.out, Table(c, reference.rows, 7));
}

// The random fill runs at several chances and with seeds that include 0 and the largest signed
// 32-bit value. The uniform fills draw nothing to set up the sea and go without a seed.
INSTANTIATE_TEST_SUITE_P(FillsChancesSeeds, BatchExactnessTest,
                         ::testing::Values(Case{ReferenceFill::Random, "random", 1, 1},
                                           Case{ReferenceFill::Random, "random", 5, 12345},
                                           Case{ReferenceFill::Random, "random", 10, 2147483647},
                                           Case{ReferenceFill::Random, "random", 3, 0},
                                           Case{ReferenceFill::Sharks, "sharks", 3, -1},
                                           Case{ReferenceFill::Minnows, "minnows", 7, -1},
                                           Case{ReferenceFill::Empty, "empty", 10, -1}));

} // namespace

namespace {

// Many runs in one worker, one after another, each as if alone.
TEST(BatchExactnessSweepTest, RunsFollowingEachOtherInOneWorkerEqualRunsMadeAlone) {
    // In rising order, while the tool below gets "10,3" and "6,1,5": the table is expected sorted
    // by chance and then by seed, whatever the order of the options.
    const int chances[] = {3, 10};
    const std::int64_t seeds[] = {1, 5, 6};
    std::string expected = "chance,seed,generation,sharks,minnows,changed\n";
    for (int chance : chances) {
        for (std::int64_t seed : seeds) {
            const Case c{ReferenceFill::Random, "random", chance, seed};
            const std::string table = Table(c, ReferenceRun(c.fill, chance, seed, 25).rows, 1);
            // Drops the heading of the single table, since the joint one has it once at the top.
            expected += table.substr(table.find('\n') + 1);
        }
    }
    // With --jobs 1 the six runs share a worker, so a count, cell or random state left over from
    // one run would show in the next.
    const ToolResult result =
        RunTool({"--seed", "6,1,5", "--chance", "10,3", "--generations", "25", "--jobs", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
}

} // namespace

namespace {

// A sea of one's own: the pattern clicked in by hand over a fresh window or
// over Random Fish at a second, in one worker or in several.
TEST(BatchExactnessInitialTest, ASeaOfOnesOwnRunsAsDrawnInTheWindow) {
    std::string pattern;
    // A fixed seed, and the standard lays down the numbers mt19937 gives, so the pattern is the
    // same on each platform.
    std::mt19937 random(7);
    for (int y = 0; y < SeaSize; ++y) {
        for (int x = 0; x < SeaSize; ++x) {
            // Fish in the middle, water around, so that both edges matter.
            pattern += x > 30 && x < 70 && y > 20 && y < 90 ? ".SM"[random() % 3] : '.';
        }
        pattern += '\n';
    }
    TempFolder folder;
    // The line starting with '#' is an optional heading that the tool skips; the run in this
    // process gets the bare rows.
    WriteFile(folder / "pattern.txt", "# a pattern\n" + pattern);
    struct Run {
        int chance;
        std::int64_t seed;
    };
    // The runs list what the options should produce, in the order of the output, with seed -1
    // where none is given.
    const struct {
        std::vector<std::string> args;
        std::vector<Run> runs;
    } cases[] = {
        {{"--chance", "6"}, {{6, -1}}},
        {{"--chance", "4,9", "--jobs", "1"}, {{4, -1}, {9, -1}}},
        {{"--chance", "6", "--seed", "5,1609459200", "--jobs", "1"}, {{6, 5}, {6, 1609459200}}},
    };
    for (const auto& c : cases) {
        std::string expected = "chance,seed,generation,sharks,minnows,changed\n";
        std::string seas;
        for (const Run& run : c.runs) {
            // The fill's name may stay empty, because Table does not use it.
            const Case described{ReferenceFill::Drawn, "", run.chance, run.seed};
            const ReferenceResult reference =
                ReferenceRun(ReferenceFill::Drawn, run.chance, run.seed, 30, pattern);
            const std::string table = Table(described, reference.rows, 1);
            expected += table.substr(table.find('\n') + 1);
            // The seas of a sweep follow each other in one file, and the heading above each tells
            // which run it belongs to.
            seas += "# chance " + std::to_string(run.chance) + " seed " + SeedText(run.seed) +
                    " generation 30\n" + reference.finalSea;
        }
        std::vector<std::string> args{"--initial", folder / "pattern.txt", "--generations",
                                      "30",        "--final-sea",          folder / "seas.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolResult result = RunTool(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // args[1] is the value of --chance, printed to tell which case failed.
        EXPECT_EQ(result.out, expected) << c.args[1];
        EXPECT_EQ(ReadFile(folder / "seas.txt"), seas) << c.args[1];
    }
}

} // namespace
