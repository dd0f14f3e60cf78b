// The chart's data from rows handed in as a sweep hands them on: spreads
// across runs by generation, last-half means by chance, the sampling that
// bounds memory, and the chart's options as the command line gives them.
#include "batch/drawing/ChartData.h"
#include "batch/drawing/ChartFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Hands on one whole run: a row for each generation of `counts` (sharks,
// minnows pairs, at generations 0, every, 2 * every, ... and the last), and
// its end as a worker tells it, with the first generation (recorded or not)
// at which each count was 0 or below.
void HandOnRun(RunSink& data, int chance, std::int64_t seed,
               const std::vector<std::pair<std::int32_t, std::int32_t>>& counts,
               std::int32_t every = 1) {
    const auto last = static_cast<std::int32_t>(counts.size()) - 1;
    RunEnd end{};
    end.chance = chance;
    end.seed = seed;
    end.generationsRun = last;
    end.reason = StopReason::Limit;
    end.firstNoSharks = end.firstNoMinnows = -1;
    for (std::int32_t g = 0; g <= last; ++g) {
        const auto [sharks, minnows] = counts[static_cast<std::size_t>(g)];
        if (g % every == 0 || g == last) {
            data.Row({chance, seed, g, sharks, minnows, 0});
        }
        if (sharks <= 0 && end.firstNoSharks < 0) {
            end.firstNoSharks = g;
        }
        if (minnows <= 0 && end.firstNoMinnows < 0) {
            end.firstNoMinnows = g;
        }
    }
    data.RunFinished(end);
}

TEST(ChartDataTest, OverGenerationsEachPointSpreadsAcrossTheRunsThatReachedIt) {
    ChartOverGenerations data(100);
    HandOnRun(data, 5, 1, {{10, 100}, {20, 90}, {30, 80}});
    HandOnRun(data, 5, 2, {{40, 100}, {0, 70}}); // stopped early at generation 1
    HandOnRun(data, 5, 3, {{70, 130}, {50, 110}, {60, 50}});

    const std::vector<GenerationPoint> points = data.Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(data.Runs(), 3);
    EXPECT_EQ(points[0].generation, 0);
    EXPECT_DOUBLE_EQ(points[0].sharks.Mean(), 40);
    EXPECT_DOUBLE_EQ(points[0].sharks.lowest, 10);
    EXPECT_DOUBLE_EQ(points[0].sharks.highest, 70);
    EXPECT_DOUBLE_EQ(points[0].minnows.Mean(), 110);
    EXPECT_DOUBLE_EQ(points[1].sharks.Mean(), 70.0 / 3);
    EXPECT_DOUBLE_EQ(points[1].sharks.lowest, 0);
    EXPECT_DOUBLE_EQ(points[1].minnows.highest, 110);
    EXPECT_EQ(points[2].generation, 2);
    EXPECT_EQ(points[2].sharks.count, 2); // the run that stopped has no say
    EXPECT_DOUBLE_EQ(points[2].minnows.lowest, 50);
    EXPECT_DOUBLE_EQ(points[2].minnows.highest, 80);
}

TEST(ChartDataTest, OverGenerationsALongLimitIsSampledEvenlyAndKeepsEachRunsLastGeneration) {
    // 40000 generations at most: every 10th is kept.
    ChartOverGenerations data(40000);
    std::vector<std::pair<std::int32_t, std::int32_t>> counts;
    for (int g = 0; g <= 20003; ++g) {
        counts.emplace_back(g, 2 * g);
    }
    HandOnRun(data, 10, 1, counts);
    const std::vector<GenerationPoint> points = data.Points();
    ASSERT_EQ(points.size(), 2001u + 1u);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        ASSERT_EQ(points[i].generation, static_cast<std::int32_t>(10 * i));
    }
    EXPECT_EQ(points.back().generation, 20003);
    EXPECT_DOUBLE_EQ(points.back().minnows.Mean(), 40006);
}

TEST(ChartDataTest, OverChancesTheMeanOfEachRunsLastHalfAndWhoDiedOut) {
    ChartOverChances data;
    // Generations 0..4: the last half is generations 2, 3 and 4.
    HandOnRun(data, 3, 1, {{100, 1}, {100, 1}, {10, 1}, {20, 2}, {30, 3}});
    HandOnRun(data, 3, 2, {{100, 1}, {0, 1}, {40, 4}, {50, 5}, {60, 6}});
    // A row every 3rd generation of 0..10: rows 0, 3, 6, 9, 10; the last half
    // (generation 5 on) is rows 6, 9 and 10.
    HandOnRun(
        data, 7, 1,
        {{9, 9}, {9, 9}, {9, 9}, {0, 0}, {9, 9}, {9, 9}, {1, 2}, {9, 9}, {9, 9}, {2, 4}, {3, 6}},
        3);
    // One generation: the last half is the last row.
    HandOnRun(data, 9, 5, {{100, 100}, {0, 50}});

    const std::vector<ChancePoint> points = data.Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].chance, 3);
    EXPECT_EQ(points[0].runs, 2);
    EXPECT_DOUBLE_EQ(points[0].sharks.lowest, 20);
    EXPECT_DOUBLE_EQ(points[0].sharks.highest, 50);
    EXPECT_DOUBLE_EQ(points[0].sharks.Mean(), 35);
    EXPECT_DOUBLE_EQ(points[0].minnows.Mean(), 3.5);
    EXPECT_EQ(points[0].sharksDiedOut, 1);
    EXPECT_EQ(points[0].minnowsDiedOut, 0);
    EXPECT_EQ(points[1].chance, 7);
    EXPECT_DOUBLE_EQ(points[1].sharks.Mean(), 2);
    EXPECT_DOUBLE_EQ(points[1].minnows.Mean(), 4);
    EXPECT_EQ(points[1].sharksDiedOut, 1);
    EXPECT_EQ(points[1].minnowsDiedOut, 1);
    EXPECT_EQ(points[2].chance, 9);
    EXPECT_DOUBLE_EQ(points[2].sharks.Mean(), 0);
    EXPECT_DOUBLE_EQ(points[2].minnows.Mean(), 50);
    EXPECT_EQ(points[2].sharksDiedOut, 1);
}

TEST(ChartDataTest, OverChancesIsToldByTheRecordedRowsAlone) {
    // What a saved table holds is what the chart counts: a count at 0 on a
    // generation between two rows is no dying out, and the run's length is
    // its last row's generation whatever its end says.
    const std::vector<std::pair<std::int32_t, std::int32_t>> counts{
        {10, 10}, {0, 10}, {5, 10}, {10, 0}, {10, 6}, {20, 8}, {30, 7}};
    ChartOverChances told;
    HandOnRun(told, 6, 1, counts, 2); // rows 0, 2, 4, 6: neither count at 0
    ChartOverChances fromRows;
    for (const std::int32_t g : {0, 2, 4, 6}) {
        const auto [sharks, minnows] = counts[static_cast<std::size_t>(g)];
        fromRows.Row({6, 1, g, sharks, minnows, 0});
    }
    fromRows.RunFinished(RunEnd{}); // an end that says nothing

    for (const ChartOverChances* data : {&told, &fromRows}) {
        const std::vector<ChancePoint> points = data->Points();
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].chance, 6);
        EXPECT_EQ(points[0].runs, 1);
        EXPECT_EQ(points[0].sharksDiedOut, 0);
        EXPECT_EQ(points[0].minnowsDiedOut, 0);
        // The last half from generation 3 on: rows 4 and 6.
        EXPECT_DOUBLE_EQ(points[0].sharks.Mean(), 20);
        EXPECT_DOUBLE_EQ(points[0].minnows.Mean(), 6.5);
    }
}

TEST(ChartDataTest, OverChancesALongRunKeepsFewCheckpointsAndStillFindsItsLastHalf) {
    // 100001 rows: 1000 sharks in the first half, 3000 in the last. The
    // thinned checkpoints may start the last half a few rows late at most.
    ChartOverChances data;
    std::vector<std::pair<std::int32_t, std::int32_t>> counts;
    for (int g = 0; g <= 100000; ++g) {
        counts.emplace_back(g < 50000 ? 1000 : 3000, 7);
    }
    HandOnRun(data, 4, 1, counts);
    HandOnRun(data, 4, 2, {{5, 5}, {5, 5}, {5, 5}}); // a later run starts afresh
    const std::vector<ChancePoint> points = data.Points();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].sharks.highest, 3000);
    EXPECT_DOUBLE_EQ(points[0].sharks.lowest, 5);
    EXPECT_DOUBLE_EQ(points[0].minnows.highest, 7);
}

TEST(ChartDataTest, ChartOptionsAsTheCommandLineGivesThem) {
    EXPECT_EQ(ChartFormatOf("a.png"), ChartFormat::Png);
    EXPECT_EQ(ChartFormatOf("dir.v2/A.SVG"), ChartFormat::Svg);
    EXPECT_EQ(ChartFormatOf("a.jpg"), std::nullopt);
    EXPECT_EQ(ChartFormatOf("png"), std::nullopt);
    EXPECT_EQ(ChartFormatOf("dir.png/chart"), std::nullopt);

    struct SizeCase {
        const char* text;
        int width; // 0: refused
        int height;
    } sizes[] = {{"1200x800", 1200, 800}, {"1X1", 1, 1},    {"10000x10000", 10000, 10000},
                 {"0x800", 0, 0},         {"800x0", 0, 0},  {"10001x800", 0, 0},
                 {"800x10001", 0, 0},     {"800", 0, 0},    {"800x", 0, 0},
                 {"x800", 0, 0},          {"-8x800", 0, 0}, {"8x8x8", 0, 0},
                 {" 8x8", 0, 0},          {"8.5x8", 0, 0}};
    for (const SizeCase& c : sizes) {
        const std::optional<ChartSize> size = ParseChartSize(c.text);
        if (c.width == 0) {
            EXPECT_FALSE(size) << c.text;
        } else {
            ASSERT_TRUE(size) << c.text;
            EXPECT_EQ(size->width, c.width) << c.text;
            EXPECT_EQ(size->height, c.height) << c.text;
        }
    }
}

TEST(ChartDataTest, TheTitleSaysWhatWasRun) {
    Sweep sweep;
    sweep.values[ChanceRow] = {{1000, 10000, 1000}};
    sweep.values[SeedRow] = {{1, 100}, {205, 205}};
    EXPECT_EQ(DescribeSweep(Fill::Random, sweep, 500),
              "random fill, birth chances 1\u201310 in 10, 101 seeds 1\u2013100, 205, "
              "up to 500 generations");
    sweep.values[ChanceRow] = {{4000, 4000}};
    sweep.values[SeedRow] = {{-1, -1}};
    sweep.shardIndex = 2;
    sweep.shardCount = 3;
    EXPECT_EQ(DescribeSweep(Fill::Sharks, sweep, 1),
              "all sharks fill, birth chance 4 in 10, shard 2/3, up to 1 generation");
    EXPECT_EQ(DescribeSweep(Fill::Given, sweep, 1),
              "own sea, birth chance 4 in 10, shard 2/3, up to 1 generation");
    sweep.values[SeedRow] = {{7, 7}};
    EXPECT_EQ(DescribeSweep(Fill::Given, sweep, 1),
              "own sea, birth chance 4 in 10, seed 7, shard 2/3, up to 1 generation");
    // Seas and rules other than the window's, one or several.
    sweep.shardCount = 1;
    ASSERT_TRUE(sweep.SetValues(SizeRow, "50x80"));
    ASSERT_TRUE(sweep.SetValues(RowOfOption("--sharks-to-eat"), "2"));
    EXPECT_EQ(DescribeSweep(Fill::Random, sweep, 9),
              "random fill, 50 \u00d7 80 sea, sharks live on 3 minnows, minnows eaten by 2 sharks, "
              "birth chance 4 in 10, seed 7, up to 9 generations");
    ASSERT_TRUE(sweep.SetValues(SizeRow, "10x10,20x10,20x20,30x30,40x40"));
    ASSERT_TRUE(sweep.SetValues(RowOfOption("--sharks-to-eat"), "3"));
    ASSERT_TRUE(sweep.SetValues(RowOfOption("--minnows-to-live"), "1-2,5"));
    EXPECT_EQ(DescribeSweep(Fill::Random, sweep, 9),
              "random fill, sea sizes 10 \u00d7 10, 20 \u00d7 10, 20 \u00d7 20, 30 \u00d7 30, "
              "\u2026, sharks live on 1\u20132, 5 minnows, minnows eaten by 3 sharks, birth "
              "chance 4 in 10, seed 7, up to 9 generations");
}

} // namespace
