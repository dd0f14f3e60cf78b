// Lists of numbers as the command line gives them, and the runs of a sweep
// and of its shards, read in-process.
#include "batch/run/Sweep.h"
#include "batch/base/NumberList.h"

#include <gtest/gtest.h>

namespace {

std::string Ranges(const std::vector<NumberRange>& ranges) {
    std::string text;
    for (const NumberRange& range : ranges) {
        text += (text.empty() ? "" : " ") + std::to_string(range.first) + ".." +
                std::to_string(range.last);
    }
    return text;
}

TEST(NumberListTest, ListsAndRangesAreSortedAndMergedAndFaultsNamed) {
    struct Case {
        const char* text;
        const char* ranges;  // when it parses
        const char* problem; // when it does not: the start of the message
    } cases[] = {
        {"7", "7..7", nullptr},
        {"1,5,9", "1..1 5..5 9..9", nullptr},
        {"9,1-3,2", "1..3 9..9", nullptr},
        {"1-5,6-8,3", "1..8", nullptr},
        {"0-2147483647", "0..2147483647", nullptr},
        {"5-5", "5..5", nullptr},
        {"5-1", nullptr, "5-1 is written backwards"},
        {"2147483648", nullptr, "2147483648 is outside 0 to 2147483647"},
        {"1-99999999999999999999", nullptr, "1-99999999999999999999 is outside"},
        {"-3", nullptr, "-3 is outside"},
        {"", nullptr, "an empty item"},
        {"1,", nullptr, "an empty item"},
        {"1-", nullptr, "\"1-\" is not a number"},
        {"1-2-3", nullptr, "\"1-2-3\" is not a number"},
        {" 1", nullptr, "\" 1\" is not a number"},
        {"+1", nullptr, "\"+1\" is not a number"},
        {"0x10", nullptr, "\"0x10\" is not a number"},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto ranges = ParseNumberList(c.text, 0, 2147483647, problem);
        if (c.ranges != nullptr) {
            ASSERT_TRUE(ranges) << c.text << ": " << problem;
            EXPECT_EQ(Ranges(*ranges), c.ranges) << c.text;
        } else {
            EXPECT_FALSE(ranges) << c.text;
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.text << ": " << problem;
        }
    }
}

TEST(SweepTest, RunsGoByChanceThenSeedAndShardsTakeEveryNth) {
    Sweep sweep;
    sweep.chances = {{2, 3}, {7, 7}};
    sweep.seeds = {{1, 2}, {10, 10}};
    ASSERT_EQ(sweep.WholeSize(), 9);
    std::vector<std::pair<int, std::int64_t>> whole;
    for (std::int64_t i = 0; i < sweep.Size(); ++i) {
        whole.emplace_back(sweep.At(i).chance, sweep.At(i).seed);
    }
    EXPECT_EQ(whole,
              (std::vector<std::pair<int, std::int64_t>>{
                  {2, 1}, {2, 2}, {2, 10}, {3, 1}, {3, 2}, {3, 10}, {7, 1}, {7, 2}, {7, 10}}));

    // Shard I of N: the runs at I-1, I-1+N, ... of the whole sweep.
    for (std::int64_t count : {1, 2, 4, 9, 12}) {
        std::vector<std::pair<int, std::int64_t>> together(whole.size());
        std::int64_t runs = 0;
        for (std::int64_t index = 1; index <= count; ++index) {
            sweep.shardIndex = index;
            sweep.shardCount = count;
            for (std::int64_t i = 0; i < sweep.Size(); ++i) {
                const std::int64_t at = index - 1 + i * count;
                ASSERT_LT(at, 9);
                together[static_cast<std::size_t>(at)] = {sweep.At(i).chance, sweep.At(i).seed};
                ++runs;
            }
        }
        EXPECT_EQ(runs, 9) << count << " shards";
        EXPECT_EQ(together, whole) << count << " shards";
    }
}

} // namespace
