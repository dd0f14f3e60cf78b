// What the disk holds when a sweep is stopped at a chosen moment (by the
// tool's build for the tests): the finished runs under the files' own names,
// each file's record saying how many runs and bytes of it are whole, an
// older file left alone until a run is there to replace it; a dead worker
// named with its run; and the statistics across seeds.
#include "ToolRunner.h"

#include "batch/formats/FileHeaders.h"
#include "batch/formats/SweepStats.h"
#include "batch/outputs/SweepRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// Six short runs, a row every 7th generation.
const std::vector<std::string> ShortSweep{
    "--chance", "2-3", "--seed", "1-3", "--generations", "120", "--every", "7", "--quiet"};
// Two runs of 5001 rows each, longer than the tool's write buffer.
const std::vector<std::string> LongSweep{"--chance",      "2",    "--seed", "1-2",
                                         "--generations", "5000", "--quiet"};

std::vector<std::string> Outputs(const TempFolder& folder) {
    return {"--out",          folder / "t.csv", "--summary",
            folder / "s.csv", "--final-sea",    folder / "f.txt"};
}

// The tool's build that stops where `stopAt` says.
ToolSetup StoppedAt(const std::string& stopAt) {
    ToolSetup setup;
    setup.wrapper = {"env", "QUORRIN_TEST_STOP_AT=" + stopAt};
    setup.program = QUORRIN_BATCH_MOMENTS_EXE;
    return setup;
}

SweepRecord RecordOf(const std::string& path) {
    std::string problem;
    std::optional<SweepRecord> record = ReadRecord(RecordPathOf(path), problem);
    if (!record) {
        ADD_FAILURE() << problem;
        return {};
    }
    return *record;
}

// The reference: the same sweep, never stopped, by the tool itself.
struct Whole {
    std::string table;
    std::string summary;
    std::string finalSeas;
};

Whole MadeWhole(const std::vector<std::string>& sweep) {
    TempFolder folder;
    const ToolResult result = RunTool(With(sweep, Outputs(folder)));
    EXPECT_EQ(result.status, 0) << result.err;
    return {ReadFile(folder / "t.csv"), ReadFile(folder / "s.csv"), ReadFile(folder / "f.txt")};
}

TEST(DurableOutputTest, AKilledSweepLeavesItsFinishedRunsWithRecordsThatSayHowMuchIsWhole) {
    const Whole shortWhole = MadeWhole(ShortSweep);
    const Whole longWhole = MadeWhole(LongSweep);
    const struct {
        const char* stopAt;
        bool longRuns;
        std::int64_t runs; // whole in the files; -1: none put in place
        bool tornTail;     // the table's file goes on past its record's length
    } cases[] = {
        {"run-given:1", false, -1, false},    // before the first run ends
        {"run-handed-on:2", false, 2, false}, // between runs
        // While a run's rows are written: the 9216th row is the second run's
        // 4216th, after the tool's 64 KiB write buffer went out once.
        {"rows:9", true, 1, true},
        {"swept", false, 6, false}, // after the last run, before the outputs are done
    };
    for (const auto& c : cases) {
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(std::string(c.stopAt) + " --jobs " + jobs);
            TempFolder folder;
            WriteFile(folder / "t.csv", "an older table\n");
            WriteFile(folder / "t.csv.json", "an older record\n");
            const std::vector<std::string> sweep = c.longRuns ? LongSweep : ShortSweep;
            const Whole& whole = c.longRuns ? longWhole : shortWhole;
            StartedTool tool(With(sweep, With(Outputs(folder), {"--jobs", jobs})), folder,
                             StoppedAt(c.stopAt));
            ASSERT_EQ(tool.Wait(), 128 + SIGKILL) << tool.Err();

            const std::string table = ReadFile(folder / "t.csv");
            if (c.runs < 0) {
                EXPECT_EQ(table, "an older table\n");
                EXPECT_EQ(ReadFile(folder / "t.csv.json"), "an older record\n");
                EXPECT_FALSE(std::filesystem::exists(folder / "s.csv"));
                continue;
            }
            const SweepRecord record = RecordOf(folder / "t.csv");
            EXPECT_EQ(record.kind, "table");
            EXPECT_EQ(record.runsComplete, c.runs);
            EXPECT_EQ(record.runsInShard, c.longRuns ? 2 : 6);
            EXPECT_FALSE(record.finished);
            ASSERT_EQ(record.parts.size(), 1u);
            EXPECT_EQ(record.parts[0].endedBy, "running");
            EXPECT_EQ(record.parts[0].runsTo, c.runs);
            ASSERT_GE(static_cast<std::int64_t>(table.size()), record.bytes);
            EXPECT_EQ(table.substr(0, static_cast<std::size_t>(record.bytes)),
                      FirstRuns(whole.table, c.runs));
            EXPECT_EQ(static_cast<std::int64_t>(table.size()) > record.bytes, c.tornTail);

            const SweepRecord summaryRecord = RecordOf(folder / "s.csv");
            EXPECT_EQ(summaryRecord.kind, "summary");
            EXPECT_EQ(summaryRecord.runsComplete, c.runs);
            EXPECT_EQ(
                ReadFile(folder / "s.csv").substr(0, static_cast<std::size_t>(summaryRecord.bytes)),
                FirstRuns(whole.summary, c.runs));
            const SweepRecord seasRecord = RecordOf(folder / "f.txt");
            EXPECT_EQ(seasRecord.kind, "final-sea");
            const std::string seas =
                ReadFile(folder / "f.txt").substr(0, static_cast<std::size_t>(seasRecord.bytes));
            EXPECT_EQ(seas, whole.finalSeas.substr(0, seas.size()));
            EXPECT_EQ(static_cast<std::int64_t>(Lines(seas).size()), c.runs * 101);
        }
    }
}

TEST(DurableOutputTest, AFinishedSweepsRecordsTellTheWholeFileAndWhenAndWhereItRan) {
    TempFolder folder;
    const ToolResult result =
        RunTool(With(ShortSweep, With(Outputs(folder), {"--stats", folder / "st.csv"})));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"f.txt", "f.txt.json", "s.csv", "s.csv.json", "st.csv",
                                        "st.csv.json", "t.csv", "t.csv.json"}));
    for (const auto& [name, kind] : std::map<std::string, std::string>{{"t.csv", "table"},
                                                                       {"s.csv", "summary"},
                                                                       {"f.txt", "final-sea"},
                                                                       {"st.csv", "stats"}}) {
        SCOPED_TRACE(name);
        const SweepRecord record = RecordOf(folder / name);
        EXPECT_EQ(record.kind, kind);
        EXPECT_EQ(record.bytes, static_cast<std::int64_t>(ReadFile(folder / name).size()));
        EXPECT_EQ(record.runsComplete, 6);
        EXPECT_EQ(record.runsInSweep, 6);
        EXPECT_TRUE(record.finished);
        EXPECT_EQ(record.sweep["chances"], "2-3");
        EXPECT_EQ(record.sweep["seeds"], "1-3");
        EXPECT_EQ(record.sweep["every"], 7);
        EXPECT_EQ(record.command.back(), folder / "st.csv");
        ASSERT_EQ(record.parts.size(), 1u);
        EXPECT_EQ(record.parts[0].endedBy, "finished");
        EXPECT_EQ(record.parts[0].host, HostName());
        EXPECT_EQ(record.parts[0].runsFrom, 0);
        EXPECT_EQ(record.parts[0].runsTo, 6);
        EXPECT_LE(record.parts[0].started, record.parts[0].ended);
        EXPECT_EQ(record.parts[0].ended.size(), std::string("2026-12-15T21:37:02Z").size());
    }
    // Streams and devices get none.
    const ToolResult streamed = RunTool(With(ShortSweep, {"--summary", "/dev/null"}));
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_FALSE(std::filesystem::exists("/dev/null.json"));
}

TEST(DurableOutputTest, AStopOrADeadWorkerKeepsTheRunsBeforeItAndSaysWhichRunDied) {
    const Whole whole = MadeWhole(ShortSweep);
    const struct {
        const char* stopAt;
        const char* jobs;
        int status;
        const char* endedBy;
        std::int64_t runs; // at least
    } cases[] = {
        {"run-handed-on:2:TERM", "1", 130, "interrupted", 2},
        {"run-handed-on:2:TERM", "2", 130, "interrupted", 2},
        // The one worker is killed as it takes its third run, the sweep's
        // third: that run is certainly the one under way.
        {"run-begun:3:WORKERS", "1", 1, "failed", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stopAt) + " --jobs " + c.jobs);
        TempFolder folder;
        StartedTool tool(With(ShortSweep, With(Outputs(folder), {"--jobs", c.jobs})), folder,
                         StoppedAt(c.stopAt));
        ASSERT_EQ(tool.Wait(), c.status) << tool.Err();
        const SweepRecord record = RecordOf(folder / "t.csv");
        EXPECT_GE(record.runsComplete, c.runs);
        EXPECT_EQ(record.parts.at(0).endedBy, c.endedBy);
        EXPECT_EQ(record.bytes, static_cast<std::int64_t>(ReadFile(folder / "t.csv").size()));
        EXPECT_EQ(ReadFile(folder / "t.csv"), FirstRuns(whole.table, record.runsComplete));
        EXPECT_EQ(ReadFile(folder / "s.csv"), FirstRuns(whole.summary, record.runsComplete));
        const std::string kept =
            "kept the " + std::to_string(record.runsComplete) + " finished runs of 6, each whole\n";
        if (c.status == 1) {
            EXPECT_EQ(record.runsComplete, c.runs);
            // The third run of the sweep: chance 2, seed 3.
            EXPECT_EQ(tool.Err(), "quorrin-batch: the worker of the run at chance 2, seed 3 was "
                                  "killed by signal 10 (User defined signal 1) before the run was "
                                  "done; " +
                                      kept);
        } else {
            EXPECT_EQ(tool.Err(), "quorrin-batch: interrupted: " + kept);
        }
    }
}

// A sweep whose runs finish out of order: at chance 3, seeds 2 and 10 run
// to the limit, 4001 rows each, while the others are still within 110
// generations, so that with several workers the short runs after a long one
// finish while its rows go to the table as they are made, and wait.
const std::vector<std::string> UnevenSweep{"--chance",      "3",
                                           "--seed",        "2,4,6,10,12,18,23,27,33,43,50",
                                           "--generations", "4000",
                                           "--every",       "1",
                                           "--stop-when",   "extinct,still",
                                           "--quiet"};

// The sweep's table and summary made one run after another onto stdout,
// which takes the rows of a run only once it has finished.
Whole MadeOnStreams(const std::vector<std::string>& sweep) {
    const ToolResult summary =
        RunTool(With(sweep, {"--out", "/dev/null", "--summary", "/dev/stdout", "--jobs", "1"}));
    EXPECT_EQ(summary.status, 0) << summary.err;
    const ToolResult table = RunTool(With(sweep, {"--jobs", "1"}));
    EXPECT_EQ(table.status, 0) << table.err;
    return {table.out, summary.out, ""};
}

TEST(DurableOutputTest, TheRowsOfTheRunUnderWayGoOutInOrderWhileLaterRunsFinishFirst) {
    const Whole whole = MadeOnStreams(UnevenSweep);
    // The sweep is as uneven as it is meant to be: long runs with short ones
    // after them.
    const std::vector<std::string> runs = Lines(whole.summary);
    ASSERT_EQ(runs.size(), 12u);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const int generations = std::stoi(runs[i].substr(runs[i].find(',', 2) + 1));
        EXPECT_EQ(generations >= 4000, i == 1 || i == 4) << runs[i];
        EXPECT_TRUE(generations >= 4000 || generations < 110) << runs[i];
    }
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        TempFolder folder;
        const ToolResult result =
            RunTool(With(UnevenSweep, With(Outputs(folder), {"--jobs", jobs})));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFile(folder / "t.csv"), whole.table);
        EXPECT_EQ(ReadFile(folder / "s.csv"), whole.summary);
        EXPECT_EQ(RecordOf(folder / "t.csv").bytes, static_cast<std::int64_t>(whole.table.size()));
    }
}

TEST(DurableOutputTest, AStopWhileARunsRowsGoOutKeepsTheRunsBeforeItWholeAndNoneOfIt) {
    const Whole whole = MadeOnStreams(UnevenSweep);
    // The 5120th row is one of the second long run's, the fourth run, after
    // 4144 rows of the three before it: with one worker it is under way
    // then. With three it may have finished already, held back until the
    // first long run was done, and be handed on whole with the short runs
    // after it before the stop is seen.
    for (const char* stopAt : {"rows:5:TERM", "rows:5"}) {
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string(stopAt) + " --jobs " + jobs);
            TempFolder folder;
            StartedTool tool(With(UnevenSweep, With(Outputs(folder), {"--jobs", jobs})), folder,
                             StoppedAt(stopAt));
            const bool killed = std::string(stopAt) == "rows:5";
            ASSERT_EQ(tool.Wait(), killed ? 128 + SIGKILL : 130) << tool.Err();
            const SweepRecord record = RecordOf(folder / "t.csv");
            const std::int64_t runs = record.runsComplete;
            if (killed || std::string(jobs) == "1") {
                EXPECT_EQ(runs, 3);
            } else {
                EXPECT_GE(runs, 3);
            }
            EXPECT_EQ(record.parts.at(0).endedBy, killed ? "running" : "interrupted");
            const std::string table = ReadFile(folder / "t.csv");
            ASSERT_GE(table.size(), static_cast<std::size_t>(record.bytes));
            EXPECT_EQ(table.substr(0, static_cast<std::size_t>(record.bytes)),
                      FirstRuns(whole.table, runs));
            if (killed) {
                continue; // what lies beyond the record's length is a torn tail
            }
            // No row of the run that was under way.
            EXPECT_EQ(table.size(), static_cast<std::size_t>(record.bytes));
            EXPECT_EQ(ReadFile(folder / "s.csv"), FirstRuns(whole.summary, runs));
            EXPECT_EQ(tool.Err(), "quorrin-batch: interrupted: kept the " + std::to_string(runs) +
                                      " finished runs of 11, each whole\n");
        }
    }
}

// Rows made up by hand: the statistics of each chance and generation, the
// runs that ended early dropping out of the later rows.
TEST(DurableOutputTest, StatisticsAcrossSeedsOfHandMadeRuns) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        StatsWriter stats(out);
        const TableRow rows[] = {
            // chance 2: three runs; the second ends at generation 5
            {2000, 1, 0, 10, 100, 0},
            {2000, 1, 5, 4, 90, 7},
            {2000, 1, 10, 0, 80, 7},
            {2000, 2, 0, 20, 100, 0},
            {2000, 2, 5, 8, 70, 7},
            {2000, 3, 0, 30, 100, 0},
            {2000, 3, 5, 9, 110, 7},
            {2000, 3, 10, 2, 60, 7},
            // chance 7: one run
            {7000, 1, 0, -3, 5, 0},
        };
        for (const TableRow& row : rows) {
            stats.Row(row);
        }
        stats.Finish();
    }
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(out);
    // sharks at generation 0: 10, 20, 30: mean 20, sd 10; at 5: 4, 8, 9: mean
    // 7, sd sqrt(7); at 10: 0 and 2: mean 1, sd sqrt(2). Minnows at 0: all
    // 100, sd 0; at 5: 90, 70, 110: sd 20; at 10: 80, 60: sd sqrt(200).
    EXPECT_EQ(text, std::string(StatisticsHeader) +
                        "2,0,3,20,10,10,30,100,0,100,100,60,1400,300,30000\n"
                        "2,5,3,7,2.6457513110645907,4,9,90,20,70,110,21,161,270,25100\n"
                        "2,10,2,1,1.4142135623730951,0,2,70,14.142135623730951,60,80,2,4,140,"
                        "10000\n"
                        "7,0,1,-3,,-3,-3,5,,5,5,-3,9,5,25\n");
}

// The tool's statistics against its own table: every chance and recorded
// generation, with the runs that reached it and their sums.
TEST(DurableOutputTest, TheToolsStatisticsAgreeWithItsTable) {
    TempFolder folder;
    const std::vector<std::string> sweep{"--chance",      "4-5",     "--seed",  "1-4",
                                         "--generations", "300",     "--every", "20",
                                         "--stop-when",   "extinct", "--quiet"};
    const ToolResult result =
        RunTool(With(sweep, {"--out", folder / "t.csv", "--stats", folder / "st.csv"}));
    ASSERT_EQ(result.status, 0) << result.err;
    std::map<std::pair<int, int>, StatsRow> expected;
    const std::vector<std::string> table = Lines(ReadFile(folder / "t.csv"));
    for (std::size_t i = 1; i < table.size(); ++i) {
        int chance = 0;
        long long seed = 0;
        int generation = 0;
        int sharks = 0;
        int minnows = 0;
        ASSERT_EQ(std::sscanf(table[i].c_str(), "%d,%lld,%d,%d,%d", &chance, &seed, &generation,
                              &sharks, &minnows),
                  5);
        StatsRow& row = expected[{chance, generation}];
        row.chance = chance * 1000; // whole tenths, held in parts of ten thousand
        row.generation = generation;
        row.Add(sharks, minnows);
    }
    std::string lines(StatisticsHeader);
    for (const auto& [key, row] : expected) {
        lines += StatsLine(row);
    }
    const std::string stats = ReadFile(folder / "st.csv");
    EXPECT_EQ(stats, lines);
    // Each line's mean and spread read back as the table's.
    const std::vector<std::string> statsLines = Lines(stats);
    ASSERT_EQ(statsLines.size(), expected.size() + 1);
    auto row = expected.begin();
    for (std::size_t i = 1; i < statsLines.size(); ++i, ++row) {
        double mean = 0;
        int chance = 0;
        int generation = 0;
        long long runs = 0;
        ASSERT_EQ(std::sscanf(statsLines[i].c_str(), "%d,%d,%lld,%lf", &chance, &generation, &runs,
                              &mean),
                  4);
        EXPECT_EQ(runs, row->second.runs);
        EXPECT_NEAR(mean, static_cast<double>(row->second.sharks.sum) / static_cast<double>(runs),
                    1e-9);
    }
}

} // namespace
