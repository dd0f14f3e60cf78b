// A run with a row every generation for longer than the tool holds rows in
// memory, made by the tool as a user makes it. Hundreds of thousands of
// generations: the optimised build runs it (label "soak").
#include "ToolRunner.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The rows beyond what the tool holds in memory wait in a temporary file, and
// every one is written.
TEST(LongRunTest, ALongRunWritesEveryRow) {
    TempFolder folder;
    const ToolResult result = RunTool(
        {"--fill", "minnows", "--generations", "300000", "--quiet", "--out", folder / "t.csv"}, {},
        10min);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> table = Lines(ReadFile(folder / "t.csv"));
    ASSERT_EQ(table.size(), 1u + 300001);
    std::size_t misplaced = 0;
    for (std::size_t generation = 0; generation <= 300000; ++generation) {
        const std::string expected = "10,," + std::to_string(generation) + ",0,10000,0";
        misplaced += table[1 + generation] == expected ? 0 : 1;
    }
    EXPECT_EQ(misplaced, 0u);
    EXPECT_EQ(table.back(), "10,,300000,0,10000,0");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t.csv", "t.csv.json"}));
}

} // namespace
