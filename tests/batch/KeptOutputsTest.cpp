// The tool's outputs held byte for byte against files it wrote before its
// runs were moved onto the planes, kept in kept/: tables, summaries, final
// seas, charts, pictures and animations over every fill, every chance, seeds
// at both ends of their range and the stop conditions. The certain-* files
// were written before the rule at chance 10 went along whole rows of words
// on every thread: runs that die out or stand still, and seas measured,
// drawn and written out as they go.
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string Kept = QUORRIN_KEPT_OUTPUTS;

struct Case {
    const char* name; // the folder of kept/ that holds its files
    std::vector<std::string> args;
    std::vector<std::string> outputs; // each written by an option in args under this name
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case Cases[] = {
    {"random",
     {"--chance", "1-10", "--seed", "0,1,12345,2147483647", "--generations", "60", "--every", "6",
      "--stop-when", "extinct", "--out", "table.csv", "--summary", "summary.csv", "--chart",
      "chart.png", "--chart-size", "320x200"},
     {"table.csv", "summary.csv", "chart.png"}},
    {"one-chance",
     {"--chance", "1", "--seed", "1,12345", "--generations", "400", "--every", "20", "--stop-when",
      "extinct,still", "--out", "table.csv", "--summary", "summary.csv", "--chart", "chart.svg",
      "--chart-size", "320x200"},
     {"table.csv", "summary.csv", "chart.svg"}},
    {"sharks",
     {"--fill", "sharks", "--chance", "1-10", "--generations", "5", "--stop-when", "still", "--out",
      "table.csv", "--summary", "summary.csv"},
     {"table.csv", "summary.csv"}},
    {"minnows",
     {"--fill", "minnows", "--chance", "1-10", "--generations", "5", "--out", "table.csv",
      "--summary", "summary.csv"},
     {"table.csv", "summary.csv"}},
    {"empty",
     {"--fill", "empty", "--chance", "4", "--generations", "3", "--stop-when", "extinct", "--out",
      "table.csv", "--summary", "summary.csv"},
     {"table.csv", "summary.csv"}},
    {"one-run",
     {"--seed",      "12345",         "--chance",  "3",           "--generations",
      "25",          "--out",         "table.csv", "--summary",   "summary.csv",
      "--final-sea", "sea.txt",       "--picture", "sea.png",     "--animation",
      "sea.gif",     "--frame-every", "5",         "--cell-size", "2"},
     {"table.csv", "summary.csv", "sea.txt", "sea.png", "sea.gif"}},
    {"two-seas",
     {"--chance", "2,10", "--seed", "2147483647", "--generations", "15", "--every", "5", "--out",
      "table.csv", "--final-sea", "sea.txt"},
     {"table.csv", "sea.txt"}},
    {"initial",
     {"--initial", Kept + "/pattern.txt", "--chance", "6", "--generations", "10", "--out",
      "table.csv", "--final-sea", "sea.txt"},
     {"table.csv", "sea.txt"}},
    {"initial-seeded",
     {"--initial", Kept + "/pattern.txt", "--seed", "1", "--chance", "9", "--generations", "10",
      "--out", "table.csv", "--final-sea", "sea.txt", "--animation", "sea.webp", "--cell-size",
      "1"},
     {"table.csv", "sea.txt", "sea.webp"}},
    // Runs dying out or standing still on small seas under many thresholds,
    // at chance 10 and beside runs at a chance that draws.
    {"certain-extinct",
     {"--chance",
      "9.5,10",
      "--seed",
      "1-2",
      "--size",
      "6x6,9x7,20x20",
      "--minnows-to-live",
      "2-3",
      "--sharks-to-eat",
      "2-4",
      "--generations",
      "80",
      "--stop-when",
      "extinct",
      "--out",
      "table.csv",
      "--summary",
      "summary.csv",
      "--final-sea",
      "sea.txt"},
     {"table.csv", "summary.csv", "sea.txt"}},
    {"certain-still",
     {"--seed", "10-14", "--size", "13x11,20x20", "--minnows-to-live", "0,4", "--sharks-to-eat",
      "2,4,5", "--generations", "60", "--stop-when", "still", "--out", "table.csv", "--summary",
      "summary.csv", "--final-sea", "sea.txt"},
     {"table.csv", "summary.csv", "sea.txt"}},
    // A sea on several threads measured every 100th generation and at the last.
    {"certain-measured",
     {"--seed", "5", "--size", "1100x1000", "--threads", "3", "--generations", "250", "--every",
      "100", "--out", "table.csv", "--summary", "summary.csv", "--spatial", "spatial.csv"},
     {"table.csv", "summary.csv", "spatial.csv"}},
    // Measured every generation until the minnows die out.
    {"certain-spatial",
     {"--seed", "3-4", "--size", "30x40", "--minnows-to-live", "2", "--generations", "50",
      "--stop-when", "extinct", "--spatial", "spatial.csv", "--clusters", "clusters.csv", "--out",
      "table.csv"},
     {"table.csv", "spatial.csv", "clusters.csv"}},
    {"certain-animation",
     {"--seed", "7", "--generations", "90", "--every", "10", "--frame-every", "7", "--cell-size",
      "1", "--animation", "sea.gif", "--out", "table.csv", "--final-sea", "sea.txt"},
     {"table.csv", "sea.gif", "sea.txt"}},
};

class KeptOutputsTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeptOutputsTest, EveryOutputIsTheKeptFileByteForByte) {
    const Case& c = GetParam();
    TempFolder folder;
    std::vector<std::string> args{"--quiet", "--jobs", "2"};
    for (const std::string& arg : c.args) {
        const bool output = std::find(c.outputs.begin(), c.outputs.end(), arg) != c.outputs.end();
        args.push_back(output ? folder / arg : arg);
    }
    const ToolResult result = RunTool(args);
    ASSERT_EQ(result.status, 0) << result.err;
    for (const std::string& output : c.outputs) {
        const std::string kept = ReadFile(Kept + "/" + c.name + "/" + output);
        ASSERT_FALSE(kept.empty()) << output;
        // A mismatch shows no bytes: a picture's would say nothing.
        EXPECT_TRUE(ReadFile(folder / output) == kept) << output << " differs from the kept file";
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& c) {
    std::string name = c.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, KeptOutputsTest, ::testing::ValuesIn(Cases), CaseName);

} // namespace
