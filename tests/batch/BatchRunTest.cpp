// The tool as a user drives it: the same table for any number of workers,
// shards that add up to the whole, stop conditions, Ctrl+C, a killed tool,
// and bad arguments.
#include "FrozenWindow.h"
#include "HeldSweep.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const std::vector<std::string> SmallSweep{"--chance",      "2,9",     "--repetitions", "5",
                                          "--generations", "60",      "--every",       "3",
                                          "--stop-when",   "extinct", "--quiet"};

// The table's lines but the header, sorted.
std::vector<std::string> SortedRows(const std::string& table) {
    std::vector<std::string> lines = Lines(table);
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
        EXPECT_EQ(lines[0], "chance,seed,generation,sharks,minnows,changed");
        lines.erase(lines.begin());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// This test process adopts the orphans of the processes it starts, so that
// a worker left behind by the tool would show up here.
class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }

    // True when every process adopted from the tool has ended within the
    // timeout (and has been reaped).
    static bool NoProcessLeft(std::chrono::milliseconds timeout = 20s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const pid_t got = waitpid(-1, nullptr, WNOHANG);
            if (got < 0 && errno == ECHILD) {
                return true;
            }
            if (got == 0 && std::chrono::steady_clock::now() > end) {
                return false;
            }
            if (got == 0) {
                std::this_thread::sleep_for(10ms);
            }
        }
    }
};

TEST_F(BatchRunTest, AnyNumberOfJobsGivesByteIdenticalFiles) {
    std::string table, summary;
    for (const char* jobs : {"1", "2", "5"}) {
        TempFolder folder;
        const ToolResult result =
            RunTool(With(SmallSweep, {"--jobs", jobs, "--out", folder / "t.csv", "--summary",
                                      folder / "s.csv"}));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        if (table.empty()) {
            table = ReadFile(folder / "t.csv");
            summary = ReadFile(folder / "s.csv");
            // Chance, then seed: 2 x 5 runs in the sweep's order.
            const std::vector<std::string> lines = Lines(summary);
            ASSERT_EQ(lines.size(), 11u);
            for (std::size_t i = 1; i < lines.size(); ++i) {
                EXPECT_EQ(Fields(lines[i])[0], i <= 5 ? "2" : "9");
                EXPECT_EQ(Fields(lines[i])[1], std::to_string((i - 1) % 5 + 1));
            }
        } else {
            EXPECT_EQ(ReadFile(folder / "t.csv"), table) << "--jobs " << jobs;
            EXPECT_EQ(ReadFile(folder / "s.csv"), summary) << "--jobs " << jobs;
        }
        EXPECT_EQ(folder.Names(),
                  (std::vector<std::string>{"s.csv", "s.csv.json", "t.csv", "t.csv.json"}));
    }
}

TEST_F(BatchRunTest, ShardsTogetherHoldExactlyTheRowsOfTheWholeSweep) {
    const ToolResult whole = RunTool(SmallSweep);
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::vector<std::string> together;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const ToolResult part = RunTool(With(SmallSweep, {"--shard", shard}));
        ASSERT_EQ(part.status, 0) << part.err;
        const std::vector<std::string> rows = SortedRows(part.out);
        EXPECT_FALSE(rows.empty()) << shard;
        together.insert(together.end(), rows.begin(), rows.end());
    }
    std::sort(together.begin(), together.end());
    EXPECT_EQ(together, SortedRows(whole.out));

    // A shard past the sweep's runs holds the header alone.
    const ToolResult beyond = RunTool(With(SmallSweep, {"--shard", "11/12"}));
    ASSERT_EQ(beyond.status, 0) << beyond.err;
    EXPECT_EQ(beyond.out, "chance,seed,generation,sharks,minnows,changed\n");
}

TEST_F(BatchRunTest, ARunEndsAtTheFirstGenerationWhereAStopConditionHolds) {
    struct Case {
        std::vector<std::string> args;
        std::string lastRow; // the table's last line
        std::string stopped; // the summary's generations and reason
    } cases[] = {
        // Every shark starves at once; the minnow count was 0 from the start.
        {{"--fill", "sharks", "--stop-when", "extinct"}, "10,,1,0,0,10000", "1,extinct"},
        {{"--fill", "minnows", "--stop-when", "extinct"}, "10,,1,0,10000,0", "1,extinct"},
        {{"--fill", "empty", "--stop-when", "still"}, "10,,1,0,0,0", "1,still"},
        {{"--fill", "minnows", "--stop-when", "extinct,still"}, "10,,1,0,10000,0", "1,extinct"},
        {{"--fill", "minnows", "--stop-when", "still"}, "10,,1,0,10000,0", "1,still"},
        // Without a condition, or with one that never holds, the limit ends it.
        {{"--fill", "empty"}, "10,,50,0,0,0", "50,limit"},
        {{"--fill", "sharks", "--stop-when", "still", "--every", "7"}, "10,,2,0,0,0", "2,still"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const ToolResult result =
            RunTool(With(c.args, {"--generations", "50", "--summary", folder / "s.csv"}));
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> table = Lines(result.out);
        ASSERT_GE(table.size(), 2u);
        EXPECT_EQ(table.back(), c.lastRow) << c.args[1] << " " << c.args.back();
        const std::vector<std::string> summary = Lines(ReadFile(folder / "s.csv"));
        ASSERT_EQ(summary.size(), 2u);
        const std::vector<std::string> fields = Fields(summary[1]);
        EXPECT_EQ(fields[2] + "," + fields[3], c.stopped) << c.args[1] << " " << c.args.back();
    }
}

// Ctrl+C at a terminal (INT to the whole process group), a cancelled batch
// job (TERM, to the group or the tool alone), a hangup (HUP): each stops the
// sweep, keeping the runs that had finished.
const struct StopSignal {
    int signal;
    bool wholeGroup;
} StopSignals[] = {
    {SIGINT, true},   {SIGINT, false}, {SIGTERM, true},
    {SIGTERM, false}, {SIGHUP, true},  {SIGHUP, false},
};

std::string Describe(const StopSignal& stop) {
    return std::string(sigabbrev_np(stop.signal)) +
           (stop.wholeGroup ? " to the group" : " to the tool alone");
}

TEST_F(BatchRunTest, AStopSignalKeepsTheFinishedRunsWholeInValidFiles) {
    for (const StopSignal& stop : StopSignals) {
        SCOPED_TRACE(Describe(stop));
        TempFolder folder;
        // Held once the third run is handed on, with later runs under way.
        StartedTool tool({"--repetitions", "20", "--generations", "5", "--jobs", "2", "--out",
                          folder / "t.csv", "--summary", folder / "s.csv"},
                         folder, HeldAt("run-handed-on:3"));
        ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
        ASSERT_FALSE(ChildrenOf(tool.Pid()).empty());
        kill(stop.wholeGroup ? -tool.Pid() : tool.Pid(), stop.signal);
        Release(tool.Pid());
        ASSERT_EQ(tool.Wait(), 130) << tool.Err();

        // Every run in the files is whole: generations 0 to 5, in seed order.
        const std::vector<std::string> table = Lines(ReadFile(folder / "t.csv"));
        const std::vector<std::string> summary = Lines(ReadFile(folder / "s.csv"));
        ASSERT_EQ(summary.size(), 1u + 3);
        const std::size_t runs = summary.size() - 1;
        ASSERT_EQ(table.size(), 1 + 6 * runs);
        std::int64_t lastSeed = 0;
        for (std::size_t run = 0; run < runs; ++run) {
            const std::int64_t seed = std::stoll(Fields(summary[1 + run])[1]);
            EXPECT_GT(seed, lastSeed);
            lastSeed = seed;
            for (int generation = 0; generation <= 5; ++generation) {
                const std::vector<std::string> row = Fields(table[1 + 6 * run + generation]);
                EXPECT_EQ(row[1], std::to_string(seed));
                EXPECT_EQ(row[2], std::to_string(generation));
            }
        }
        EXPECT_EQ(tool.Err(), "quorrin-batch: interrupted: kept the " + std::to_string(runs) +
                                  " finished runs of 20, each whole\n");
        EXPECT_EQ(folder.Names(),
                  (std::vector<std::string>{"s.csv", "s.csv.json", "t.csv", "t.csv.json"}));
        EXPECT_TRUE(NoProcessLeft(0ms));
    }
}

// Stopped before any run finished, the tool has no run to keep: each file
// holds no row, and no temporary file is left.
TEST_F(BatchRunTest, AStopSignalBeforeAnyRunFinishedLeavesEveryFileAsItWas) {
    for (const StopSignal& stop : StopSignals) {
        SCOPED_TRACE(Describe(stop));
        TempFolder folder;
        WriteFile(folder / "t.csv", "old table\n");
        WriteFile(folder / "s.csv", "old summary\n");
        // Held as it gives the second worker its run: no run is back yet.
        StartedTool tool({"--repetitions", "4", "--generations", "20", "--jobs", "2", "--out",
                          folder / "t.csv", "--summary", folder / "s.csv"},
                         folder, HeldAt("run-given:2"));
        ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
        ASSERT_EQ(ChildrenOf(tool.Pid()).size(), 2u);
        kill(stop.wholeGroup ? -tool.Pid() : tool.Pid(), stop.signal);
        Release(tool.Pid());
        ASSERT_EQ(tool.Wait(), 130) << tool.Err();
        EXPECT_EQ(tool.Err(), "quorrin-batch: interrupted: kept the 0 finished runs of 4, each "
                              "whole\n");
        // Every file as it was, and nothing beside it.
        EXPECT_EQ(ReadFile(folder / "t.csv"), "old table\n");
        EXPECT_EQ(ReadFile(folder / "s.csv"), "old summary\n");
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"s.csv", "t.csv"}));
        EXPECT_TRUE(NoProcessLeft());
    }
}

// Without --seed and --generations: one run of 1000 generations from the
// sea Random Fish makes at this second, which the table names.
TEST_F(BatchRunTest, TheDefaultRunIsSeededFromTheClockAndMakesAThousandGenerations) {
    ToolSetup frozen;
    frozen.wrapper = {"env"};
    for (const std::string& setting : FrozenClock("2021-01-01 00:00:00")) {
        frozen.wrapper.push_back(setting);
    }
    const ToolResult run = RunTool({"--quiet"}, frozen);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> table = Lines(run.out);
    ASSERT_EQ(table.size(), 1u + 1001);
    for (std::size_t generation = 0; generation <= 1000; ++generation) {
        const std::vector<std::string> row = Fields(table[1 + generation]);
        ASSERT_EQ(row[0] + "," + row[1] + "," + row[2],
                  "10,1609459200," + std::to_string(generation));
    }
    const ToolResult seeded = RunTool({"--seed", "1609459200", "--quiet"});
    ASSERT_EQ(seeded.status, 0) << seeded.err;
    EXPECT_EQ(run.out, seeded.out);
}

// nohup starts a command with SIGHUP ignored, so that it outlives the
// terminal: the tool and its workers carry on through a hangup.
TEST_F(BatchRunTest, ASignalIgnoredAtStartStaysIgnoredInTheToolAndItsWorkers) {
    TempFolder folder;
    ToolSetup nohup;
    nohup.ignoredSignals = {SIGHUP};
    // Held with both workers given a run.
    StartedTool tool({"--repetitions", "6", "--generations", "20", "--jobs", "2", "--quiet",
                      "--out", folder / "t.csv", "--summary", folder / "s.csv"},
                     folder, HeldAt("run-given:2", nohup));
    ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
    ASSERT_EQ(ChildrenOf(tool.Pid()).size(), 2u);
    kill(-tool.Pid(), SIGHUP); // the terminal hangs up on the whole job
    Release(tool.Pid());
    ASSERT_EQ(tool.Wait(), 0) << tool.Err();
    EXPECT_EQ(Lines(ReadFile(folder / "s.csv")).size(), 7u);
    EXPECT_EQ(Lines(ReadFile(folder / "t.csv")).size(), 1u + 6 * 21);
    EXPECT_TRUE(NoProcessLeft(0ms));
}

// A worker killed by someone else (the machine's out-of-memory killer, an
// operator) did not finish its run: the sweep has failed, and says which run.
TEST_F(BatchRunTest, AWorkerKilledFromOutsideIsAFailureOfItsRun) {
    // The run is named by its chance and seed, and by the settings the sweep
    // runs over (the first runs are the 100 x 100 sea's).
    const struct {
        std::vector<std::string> setting;
        std::string named;
    } cases[] = {
        {{}, "the worker of the run at chance 10, seed "},
        {{"--size", "100x100,101x101"}, "the worker of the run at size 100x100 chance 10, seed "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        TempFolder folder;
        // Both workers held as they take their first run; the one killed
        // goes on into its death, the other stays held until the tool ends it.
        StartedTool tool(With({"--repetitions", "4", "--generations", "20", "--jobs", "2",
                               "--quiet", "--out", folder / "t.csv"},
                              c.setting),
                         folder, HeldAt("run-begun:1"));
        const std::vector<pid_t> workers = WaitForHeldChildren(tool.Pid(), 2);
        ASSERT_EQ(workers.size(), 2u) << tool.Err();
        kill(workers[0], SIGTERM);
        Release(workers[0]);
        ASSERT_EQ(tool.Wait(), 1) << tool.Err();
        EXPECT_EQ(Lines(tool.Err()).size(), 1u) << tool.Err();
        EXPECT_NE(tool.Err().find(c.named), std::string::npos) << tool.Err();
        EXPECT_NE(tool.Err().find("was killed by signal 15"), std::string::npos) << tool.Err();
        // The runs finished before it are kept, with their record: none here,
        // so no file is made.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{});
        EXPECT_TRUE(NoProcessLeft());
    }
}

// Ctrl+C is the parent's to take: a SIGINT that reaches one worker alone
// (someone's kill -INT of its pid) is ignored there, and the sweep goes on to
// its end with every run, as if nothing had come.
TEST_F(BatchRunTest, ASigintToOneWorkerAloneLeavesTheSweepWhole) {
    const std::vector<std::string> sweep{"--repetitions", "4", "--generations", "20", "--quiet"};
    const ToolResult alone = RunTool(With(sweep, {"--jobs", "1"}));
    ASSERT_EQ(alone.status, 0) << alone.err;
    TempFolder folder;
    // Both workers held as they take their first run: the signal finds the
    // one it is sent to before its run is made.
    StartedTool tool(With(sweep, {"--jobs", "2", "--out", folder / "t.csv"}), folder,
                     HeldAt("run-begun:1"));
    const std::vector<pid_t> workers = WaitForHeldChildren(tool.Pid(), 2);
    ASSERT_EQ(workers.size(), 2u) << tool.Err();
    kill(workers[0], SIGINT);
    for (const pid_t worker : workers) {
        Release(worker);
    }
    ASSERT_EQ(tool.Wait(), 0) << tool.Err();
    EXPECT_EQ(tool.Err(), "");
    EXPECT_EQ(ReadFile(folder / "t.csv"), alone.out);
    EXPECT_TRUE(NoProcessLeft());
}

// Drawing a chart cannot stop half-way, and a large one takes a while after
// the runs: a stop asked while it is drawn ends the tool at once, with the
// table and summary whole and no chart.
TEST_F(BatchRunTest, AStopWhileTheChartIsDrawnEndsAtOnceKeepingTheWholeFiles) {
    TempFolder folder;
    // Held as the chart is about to be drawn; the stop is taken as it goes on.
    StartedTool tool({"--chance", "1-10", "--repetitions", "2", "--generations", "20", "--quiet",
                      "--out", folder / "t.csv", "--summary", folder / "s.csv", "--chart",
                      folder / "c.png"},
                     folder, HeldAt("drawing"));
    ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
    ASSERT_EQ(Lines(ReadFile(folder / "s.csv")).size(), 21u);
    kill(tool.Pid(), SIGTERM);
    Release(tool.Pid());
    ASSERT_EQ(tool.Wait(), 130) << tool.Err();
    EXPECT_EQ(tool.Err(), "quorrin-batch: interrupted: kept the 20 finished runs of 20, each "
                          "whole; the chart is not written\n");
    EXPECT_EQ(Lines(ReadFile(folder / "t.csv")).size(), 1u + 20 * 21);
    EXPECT_EQ(Lines(ReadFile(folder / "s.csv")).size(), 21u);
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"s.csv", "s.csv.json", "t.csv", "t.csv.json"}));
}

// The parent holds a socket for every worker and may hold a spill file for
// each run held back: many more jobs than the open-file limit allows run
// with the limit raised, or with as many workers as it allows, said on
// stderr; the table is the same.
TEST_F(BatchRunTest, MoreJobsThanTheOpenFileLimitAllowsStillMakeTheWholeTable) {
    const std::vector<std::string> sweep{"--repetitions", "60", "--generations", "3", "--quiet"};
    const ToolResult alone = RunTool(With(sweep, {"--jobs", "1"}));
    ASSERT_EQ(alone.status, 0) << alone.err;
    const struct {
        const char* limit;
        bool fewer; // whether the tool runs fewer workers than asked
    } cases[] = {{"--nofile=48:48", true}, {"--nofile=48:4096", false}};
    for (const auto& c : cases) {
        ToolSetup limited;
        limited.wrapper = {"prlimit", c.limit, "--"};
        TempFolder caught;
        // Looked at while the tool's object stands: its end kills whatever
        // is left in the tool's group, which would hide a worker left behind.
        StartedTool tool(With(sweep, {"--jobs", "60"}), caught, limited);
        const ToolResult result{tool.Wait(), tool.Out(), tool.Err()};
        ASSERT_EQ(result.status, 0) << c.limit << ": " << result.err;
        EXPECT_EQ(result.out, alone.out) << c.limit;
        if (c.fewer) {
            EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
            EXPECT_EQ(result.err.rfind("quorrin-batch: --jobs 60: the limit on open files (48) "
                                       "allows ",
                                       0),
                      0u)
                << result.err;
        } else {
            EXPECT_EQ(result.err, "");
        }
        EXPECT_TRUE(NoProcessLeft());
    }
}

TEST_F(BatchRunTest, WorkersEndWhenTheToolIsKilled) {
    TempFolder folder;
    WriteFile(folder / "t.csv", "old table\n");
    // Held with both workers given a run and none back.
    StartedTool tool(
        {"--repetitions", "4", "--generations", "20", "--jobs", "2", "--out", folder / "t.csv"},
        folder, HeldAt("run-given:2"));
    ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
    ASSERT_EQ(ChildrenOf(tool.Pid()).size(), 2u);
    kill(tool.Pid(), SIGKILL);
    EXPECT_EQ(tool.Wait(), 128 + SIGKILL);
    EXPECT_TRUE(NoProcessLeft());
    // Nothing written: the table never completed, and the old one stands,
    // with nothing beside it, not even a temporary file.
    EXPECT_EQ(ReadFile(folder / "t.csv"), "old table\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.csv"});
}

// Every case gets every check: status 2, one line naming the argument and
// its value, nothing on stdout, an existing output untouched and no file made.
TEST_F(BatchRunTest, EveryBadArgumentIsOneLineWithStatus2AndNoOutputTouched) {
    TempFolder folder;
    WriteFile(folder / "kept.csv", "keep me\n");
    WriteFile(folder / "plain-file", "");
    const std::string kept = folder / "kept.csv";
    const std::string chart = folder / "c.png";
    struct Case {
        std::vector<std::string> args;
        std::string named; // the argument and value the message names
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--chance", "0"}, "--chance 0"},
        {{"--chance", "11"}, "--chance 11"},
        {{"--chance", "3,1-11"}, "--chance 3,1-11"},
        {{"--chance", "7-2"}, "--chance 7-2"},
        {{"--chance", "two"}, "--chance two"},
        {{"--chance", "1,,2"}, "--chance 1,,2"},
        {{"--chance", "6.5255"}, "--chance 6.5255"},
        {{"--chance", "10.5"}, "--chance 10.5"},
        {{"--chance", "6-8:0"}, "--chance 6-8:0"},
        {{"--chance", "6-8:-1"}, "--chance 6-8:-1"},
        {{"--chance", "6-8:0.3"}, "--chance 6-8:0.3"},
        {{"--chance", "6:0.5"}, "--chance 6:0.5"},
        {{"--seed", "2147483648"}, "--seed 2147483648"},
        {{"--seed", "99999999999999999999999"}, "--seed 99999999999999999999999"},
        {{"--seed", "-1"}, "--seed -1"},
        {{"--seed", "10-1"}, "--seed 10-1"},
        {{"--seed", "1-"}, "--seed 1-"},
        {{"--repetitions", "0"}, "--repetitions 0"},
        {{"--fill", "sharks", "--seed", "3"}, "--seed 3"},
        {{"--fill", "rocks"}, "--fill rocks"},
        {{"--generations", "0"}, "--generations 0"},
        {{"--generations", "-3"}, "--generations -3"},
        {{"--generations", "2147483648"}, "--generations 2147483648"},
        {{"--every", "0"}, "--every 0"},
        {{"--stop-when", "never"}, "--stop-when never"},
        {{"--shard", "0/0"}, "--shard 0/0"},
        {{"--shard", "3/2"}, "--shard 3/2"},
        {{"--shard", "2"}, "--shard 2"},
        {{"--jobs", "0"}, "--jobs 0"},
        // Charts and pictures.
        {{"--chart", folder / "c.jpg"}, "--chart " + folder / "c.jpg"},
        {{"--chart", folder / "chart"}, "--chart " + folder / "chart"},
        {{"--chart", chart, "--chart-size", "0x800"}, "--chart-size 0x800"},
        {{"--chart", chart, "--chart-size", "800x0"}, "--chart-size 800x0"},
        {{"--chart", chart, "--chart-size", "10001x800"}, "--chart-size 10001x800"},
        {{"--chart", chart, "--chart-size", "800x99999999999"}, "--chart-size 800x99999999999"},
        {{"--chart", chart, "--chart-size", "big"}, "--chart-size big"},
        {{"--chart-size", "800x600"}, "--chart-size 800x600"},
        {{"--seed", "1,2", "--picture", folder / "p.png"}, "--picture " + folder / "p.png"},
        {{"--seed", "1", "--chance", "3-4", "--picture", folder / "p.png"},
         "--picture " + folder / "p.png"},
        {{"--seed", "1", "--picture", folder / "p.svg"}, "--picture " + folder / "p.svg"},
        // Output paths that cannot be written: in a folder that is not there,
        // under a plain file, a folder itself, another output's file.
        {{"--out", folder / "missing/t.csv"}, "--out " + folder / "missing/t.csv"},
        {{"--summary", folder / "plain-file/s.csv"}, "--summary " + folder / "plain-file/s.csv"},
        {{"--final-sea", folder.Path().string()}, "--final-sea " + folder.Path().string()},
        {{"--summary", kept}, "--summary " + kept},
        {{"--survival", kept}, "--survival " + kept},
        {{"--outcomes", folder / "new.csv"}, "--outcomes " + folder / "new.csv"},
        {{"--survival", folder / "o.csv", "--outcomes", folder / "o.csv"},
         "--outcomes " + folder / "o.csv"},
        {{"--chart", folder / "missing/c.png"}, "--chart " + folder / "missing/c.png"},
        {{"--seed", "1", "--picture", folder / "missing/p.png"},
         "--picture " + folder / "missing/p.png"},
    };
    for (const Case& c : cases) {
        // The table into the kept file and a summary still to be made, unless
        // the case names its own.
        std::vector<std::string> args = c.args;
        const auto names = [&](const char* option) {
            return std::find(c.args.begin(), c.args.end(), option) != c.args.end();
        };
        if (!names("--out")) {
            args.insert(args.end(), {"--out", kept});
        }
        if (!names("--summary")) {
            args.insert(args.end(), {"--summary", folder / "new.csv"});
        }
        const ToolResult result = RunTool(args);
        EXPECT_EQ(result.status, 2) << c.named;
        EXPECT_EQ(result.out, "") << c.named;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(ReadFile(kept), "keep me\n") << c.named;
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"kept.csv", "plain-file"})) << c.named;
    }
    // The outcome columns are the summary's.
    const ToolResult alone = RunTool({"--outcome-columns", "--out", kept});
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(Lines(alone.err).size(), 1u) << alone.err;
    EXPECT_NE(alone.err.find("--outcome-columns"), std::string::npos) << alone.err;
    EXPECT_EQ(ReadFile(kept), "keep me\n");
}

// A file is made whole under a temporary name and renamed, but a name that
// is not a plain file must survive the write: renaming onto a pipe or a
// device (as root, onto /dev/null) would replace it with a plain file, and
// renaming onto a link would cut the link.
TEST_F(BatchRunTest, OutputsIntoAPipeOrThroughALinkLeaveThePipeAndTheLink) {
    TempFolder folder;
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    WriteFile(folder / "real.csv", "old\n");
    std::filesystem::create_symlink("real.csv", folder.Path() / "link.csv");

    // The pipe's reader is there before the tool starts (a pipe with none is
    // refused); the few rows wait in the pipe until the tool has ended.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ToolResult result = RunTool({"--seed", "1", "--generations", "2", "--quiet", "--out",
                                       pipe, "--summary", folder / "link.csv"});
    std::string piped;
    char buffer[4096];
    for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) {
        piped.append(buffer, static_cast<std::size_t>(got));
    }
    close(reader);
    EXPECT_EQ(result.status, 0) << result.err;

    struct stat info {};
    ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Lines(piped).size(), 4u) << piped; // the header and generations 0 to 2
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "link.csv"));
    EXPECT_EQ(Lines(ReadFile(folder / "real.csv")).size(), 2u); // the header and one run
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"link.csv", "link.csv.json", "pipe", "real.csv"}));
}

TEST_F(BatchRunTest, HelpShowsEveryOptionWithAnExampleAndVersionTheVersion) {
    const ToolResult help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--fill", "--seed", "--repetitions", "--chance", "--generations", "--every",
          "--stop-when", "--out", "--summary", "--final-sea", "--jobs", "--shard", "--quiet"}) {
        const std::size_t at = help.out.find(std::string("  ") + option + " ");
        ASSERT_NE(at, std::string::npos) << option;
        const std::size_t end = help.out.find('\n', at);
        EXPECT_NE(help.out.substr(at, end - at).find("Example: " + std::string(option)),
                  std::string::npos)
            << option;
    }
    const ToolResult version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quorrin-batch ", 0), 0u) << version.out;
}

// The headings of --help and the options under each, in order: "Options"
// and the names of the options below it.
using HelpGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;

HelpGroups GroupsOf(const std::string& help) {
    HelpGroups groups;
    for (const std::string& line : Lines(help)) {
        if (!line.empty() && line[0] != ' ' && line.back() == ':') {
            groups.push_back({line.substr(0, line.size() - 1), {}});
        } else if (line.rfind("  ", 0) == 0 && !groups.empty()) {
            groups.back().second.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return groups;
}

TEST_F(BatchRunTest, MergeHelpNamesEveryKindOfFileItJoins) {
    const ToolResult help = RunTool({"merge", "--help"});
    ASSERT_EQ(help.status, 0);
    const std::string description = help.out.substr(0, help.out.find('\n'));
    for (const char* kind : {"tables", "summaries", "final seas", "statistics", "survival",
                             "outcomes", "spatial measures", "clusters"}) {
        EXPECT_NE(description.find(kind), std::string::npos) << kind << ": " << description;
    }
}

TEST_F(BatchRunTest, HelpListsEachOptionUnderTheHeadingOfItsConcern) {
    const struct {
        std::vector<std::string> args;
        HelpGroups groups;
    } cases[] = {
        {{"--help"},
         {{"Options", {"-h,--help", "--version"}},
          {"Experiment",
           {"--fill", "--seed", "--repetitions", "--chance", "--size", "--minnows-to-live",
            "--sharks-to-eat", "--initial", "--place", "--generations", "--every", "--stop-when"}},
          {"Outputs",
           {"--out", "--summary", "--outcome-columns", "--final-sea", "--chart", "--picture",
            "--animation", "--stats", "--survival", "--outcomes", "--spatial", "--clusters"}},
          {"Drawing",
           {"--chart-size", "--chart-kind", "--chart-measure", "--frame-every", "--cell-size",
            "--frame-delay"}},
          {"Resuming", {"--resume"}},
          {"Parallelism", {"--jobs", "--threads", "--shard"}},
          {"Progress", {"--quiet"}},
          {"Subcommands", {"merge", "chart", "rule"}}}},
        {{"merge", "--help"},
         {{"Positionals", {"IN"}},
          {"Options", {"-h,--help"}},
          {"Outputs", {"--out"}},
          {"Checking", {"--check"}}}},
        {{"chart", "--help"},
         {{"Positionals", {"IN"}},
          {"Options", {"-h,--help"}},
          {"Outputs", {"--chart"}},
          {"Drawing", {"--chart-size", "--chart-kind", "--chart-measure"}},
          {"Inputs", {"--outcomes", "--survival"}}}},
    };
    for (const auto& c : cases) {
        const ToolResult help = RunTool(c.args);
        EXPECT_EQ(help.status, 0) << c.args[0];
        EXPECT_EQ(GroupsOf(help.out), c.groups) << help.out;
        // One blank line before each heading, never two.
        EXPECT_EQ(help.out.find("\n\n\n"), std::string::npos) << help.out;
    }
}

} // namespace
