// A run's generations over several threads, as a user asks for them: every
// output byte for byte the same for any number, over sizes that are one
// band of columns, a few and many, drawing and certain chances, the
// window's thresholds and others.
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Sweep {
    std::vector<std::string> arguments;
    bool finalSea; // the final sea too, where it is small enough to keep
};

const Sweep Sweeps[] = {
    {{"--size", "3x3,7x130", "--chance", "1,10", "--repetitions", "2", "--generations", "30"},
     true},
    {{"--size", "257x31", "--chance", "1,6,10", "--minnows-to-live", "2,3", "--sharks-to-eat",
      "3,5", "--seed", "4", "--generations", "12", "--stop-when", "extinct"},
     true},
    {{"--size", "1000x1000", "--chance", "1,10", "--minnows-to-live", "3,4", "--seed", "7",
      "--generations", "3"},
     true},
    {{"--size", "4000x4000", "--chance", "1,10", "--seed", "9", "--generations", "2"}, false},
};

TEST(ThreadsTool, EveryNumberOfThreadsWritesTheSameFiles) {
    for (const Sweep& sweep : Sweeps) {
        SCOPED_TRACE(sweep.arguments[1]);
        std::vector<std::string> first;
        for (const char* threads : {"1", "2", "3", "7", "16"}) {
            SCOPED_TRACE(std::string("--threads ") + threads);
            TempFolder folder;
            std::vector<std::string> arguments =
                With(sweep.arguments,
                     {"--threads", threads, "--jobs", "2", "--quiet", "--out", folder / "t.csv",
                      "--summary", folder / "s.csv", "--stats", folder / "st.csv"});
            if (sweep.finalSea) {
                arguments = With(arguments, {"--final-sea", folder / "f.txt"});
            }
            const ToolResult result = RunTool(arguments);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            std::vector<std::string> files;
            for (const char* name : {"t.csv", "s.csv", "st.csv", "f.txt"}) {
                files.push_back(sweep.finalSea || name != std::string("f.txt")
                                    ? ReadFile(folder / name)
                                    : std::string());
            }
            if (first.empty()) {
                first = files;
                ASSERT_GT(Lines(files[0]).size(), 2u);
            } else {
                for (std::size_t i = 0; i < files.size(); ++i) {
                    EXPECT_TRUE(files[i] == first[i]) << "file " << i;
                }
            }
        }
    }
}

TEST(ThreadsTool, ThreadsAreAWholeNumberFromOneTo1024) {
    for (const char* bad : {"0", "1025", "x", "-2", ""}) {
        SCOPED_TRACE(std::string("--threads '") + bad + "'");
        const ToolResult result = RunTool({"--threads", bad, "--generations", "1"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("--threads"), std::string::npos) << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    }
}

} // namespace
