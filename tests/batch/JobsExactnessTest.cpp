// The workers write the table's and the summary's lines themselves and the
// tool only puts them in order: every output is byte for byte the same for
// any number of jobs, with the rows sent along or not, into a file or a
// stream, and after a sweep stopped at a held moment and taken up again.
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

const char* const Jobs[] = {"1", "2", "3", "7", "16"};

struct SweepCase {
    const char* name;
    std::vector<std::string> args;
};

const SweepCase Sweeps[] = {
    {"short runs over sizes and rules",
     {"--size", "3x3,7x13", "--chance", "3,10", "--seed", "1-4", "--minnows-to-live", "2-3",
      "--generations", "40"}},
    {"uneven runs that stop early",
     {"--size", "20x20", "--chance", "1-10", "--seed", "1-3", "--generations", "300", "--stop-when",
      "extinct,still"}},
    {"a row every 7th generation, one shard",
     {"--size", "31x17", "--chance", "6", "--seed", "1-12", "--generations", "200", "--every", "7",
      "--shard", "2/3"}},
    {"long runs of a row every generation",
     {"--size", "16x16", "--chance", "2,9", "--seed", "1-3", "--generations", "3000"}},
    {"chances between the tenths, each run's outcome and rhythm in the summary",
     {"--size", "12x12", "--chance", "6.5,7.125", "--seed", "1-5", "--generations", "400",
      "--outcome-columns"}},
};

// What a sweep wrote: the table (from its file or stdout), the summary and
// the final seas.
struct Written {
    std::string table, summary, seas, stats;
};

enum class Into { Files, Stdout, FilesWithStats };

Written Sweep(const std::vector<std::string>& sweep, const char* jobs, Into into) {
    TempFolder folder;
    std::vector<std::string> args =
        With(sweep, {"--quiet", "--jobs", jobs, "--summary", folder / "s.csv"});
    if (into != Into::Stdout) {
        args = With(args, {"--out", folder / "t.csv", "--final-sea", folder / "f.txt"});
    }
    if (into == Into::FilesWithStats) {
        // A sink that takes the rows: they are sent beside the texts.
        args = With(args, {"--stats", folder / "st.csv"});
    }
    const ToolResult result = RunTool(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    if (into == Into::Stdout) {
        return {result.out, ReadFile(folder / "s.csv"), "", ""};
    }
    return {ReadFile(folder / "t.csv"), ReadFile(folder / "s.csv"), ReadFile(folder / "f.txt"),
            into == Into::FilesWithStats ? ReadFile(folder / "st.csv") : ""};
}

TEST(JobsExactnessTest, EveryOutputIsTheSameForAnyNumberOfJobs) {
    for (const SweepCase& sweep : Sweeps) {
        SCOPED_TRACE(sweep.name);
        const Written alone = Sweep(sweep.args, "1", Into::FilesWithStats);
        ASSERT_GT(Lines(alone.table).size(), 10u);
        ASSERT_GT(Lines(alone.summary).size(), 2u);
        for (const Into into : {Into::Files, Into::Stdout, Into::FilesWithStats}) {
            for (const char* jobs : Jobs) {
                SCOPED_TRACE(std::string("--jobs ") + jobs + " into " +
                             (into == Into::Stdout  ? "stdout"
                              : into == Into::Files ? "files"
                                                    : "files with statistics"));
                const Written written = Sweep(sweep.args, jobs, into);
                EXPECT_TRUE(written.table == alone.table) << "the table";
                EXPECT_TRUE(written.summary == alone.summary) << "the summary";
                if (into != Into::Stdout) {
                    EXPECT_TRUE(written.seas == alone.seas) << "the final seas";
                }
                if (into == Into::FilesWithStats) {
                    EXPECT_TRUE(written.stats == alone.stats) << "the statistics";
                }
            }
        }
    }
}

// The survival and the outcomes are gathered in the tool from what each run
// came to, however many workers made the runs.
TEST(JobsExactnessTest, TheSurvivalAndTheOutcomesAreTheSameForAnyNumberOfJobs) {
    const std::vector<std::string> sweep{"--quiet", "--size",      "10x10,14x9", "--chance",
                                         "5.5,8",   "--seed",      "1-6",        "--generations",
                                         "300",     "--stop-when", "extinct"};
    const auto written = [&](const char* jobs) {
        TempFolder folder;
        const ToolResult result =
            RunTool(With(sweep, {"--jobs", jobs, "--out", folder / "t.csv", "--survival",
                                 folder / "sv.csv", "--outcomes", folder / "oc.csv"}));
        EXPECT_EQ(result.status, 0) << result.err;
        return ReadFile(folder / "sv.csv") + "\n--\n" + ReadFile(folder / "oc.csv");
    };
    const std::string alone = written("1");
    ASSERT_GT(Lines(alone).size(), 6u);
    for (const char* jobs : {"2", "7", "16"}) {
        EXPECT_TRUE(written(jobs) == alone) << "--jobs " << jobs;
    }
}

TEST(JobsExactnessTest, ASweepStoppedAtAHeldMomentAndTakenUpIsTheSameForAnyNumberOfJobs) {
    // Runs of uneven length, so that later ones finish while an earlier one
    // is under way, their lines held back; no output that takes the rows.
    const std::vector<std::string> sweep{"--size",  "24x24",       "--chance",      "1,4,10",
                                         "--seed",  "1-4",         "--generations", "2500",
                                         "--quiet", "--stop-when", "extinct"};
    const auto outputs = [](const TempFolder& folder) {
        return std::vector<std::string>{"--out",          folder / "t.csv", "--summary",
                                        folder / "s.csv", "--final-sea",    folder / "f.txt"};
    };
    TempFolder whole;
    const ToolResult made = RunTool(With(sweep, With(outputs(whole), {"--jobs", "1"})));
    ASSERT_EQ(made.status, 0) << made.err;
    const struct {
        const char* stopAt;
        bool killed;
    } stops[] = {
        {"rows:3", true},          // while the lines of a run go out
        {"rows:3:TERM", false},    //
        {"run-handed-on:5", true}, // between runs, later ones held back
        {"run-handed-on:5:TERM", false},
    };
    for (const auto& stop : stops) {
        for (const char* jobs : {"2", "3", "7", "16"}) {
            SCOPED_TRACE(std::string(stop.stopAt) + " --jobs " + jobs);
            TempFolder folder;
            const std::vector<std::string> args =
                With(sweep, With(outputs(folder), {"--jobs", jobs}));
            ToolSetup setup;
            setup.wrapper = {"env", std::string("QUORRIN_TEST_STOP_AT=") + stop.stopAt};
            setup.program = QUORRIN_BATCH_MOMENTS_EXE;
            StartedTool stopped(args, folder, setup);
            ASSERT_EQ(stopped.Wait(), stop.killed ? 128 + SIGKILL : 130) << stopped.Err();
            const ToolResult resumed = RunTool(With(args, {"--resume"}));
            ASSERT_EQ(resumed.status, 0) << resumed.err;
            for (const char* name : {"t.csv", "s.csv", "f.txt"}) {
                EXPECT_TRUE(ReadFile(folder / name) == ReadFile(whole / name)) << name;
            }
        }
    }
}

} // namespace
