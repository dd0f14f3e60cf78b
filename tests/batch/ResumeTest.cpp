// A sweep stopped at a chosen moment (by the tool's build for the tests:
// SIGKILL of the whole process group, as a crash or a scheduler's KILL, or
// TERM) and taken up again with --resume ends with every output byte for
// byte the same as a sweep never stopped, for any --jobs; and what --resume
// refuses, touching nothing.
#include "ToolRunner.h"

#include "batch/outputs/SweepRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <functional>
#include <map>

namespace {

// Six short runs over two chances, a row every 7th generation.
const std::vector<std::string> ShortSweep{
    "--chance", "2-3", "--seed", "1-3", "--generations", "120", "--every", "7", "--quiet"};
// Two runs of 5001 rows each, longer than the tool's write buffer; one
// chance, so charted over the generations.
const std::vector<std::string> LongSweep{"--chance",      "2",    "--seed", "1-2",
                                         "--generations", "5000", "--quiet"};

const std::vector<std::string> Files{"t.csv", "s.csv", "f.txt", "st.csv", "c.png"};

std::vector<std::string> Outputs(const TempFolder& folder) {
    return {"--out",       folder / "t.csv", "--summary",    folder / "s.csv",
            "--final-sea", folder / "f.txt", "--stats",      folder / "st.csv",
            "--chart",     folder / "c.png", "--chart-size", "300x200"};
}

std::map<std::string, std::string> Contents(const TempFolder& folder) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : folder.Names()) {
        contents[name] = ReadFile(folder / name);
    }
    return contents;
}

ToolSetup StoppedAt(const std::string& stopAt) {
    ToolSetup setup;
    setup.wrapper = {"env", "QUORRIN_TEST_STOP_AT=" + stopAt};
    setup.program = QUORRIN_BATCH_MOMENTS_EXE;
    return setup;
}

// The short sweep with one of its values changed.
std::vector<std::string> Other(const std::string& option, const std::string& value) {
    std::vector<std::string> args = ShortSweep;
    *(std::find(args.begin(), args.end(), option) + 1) = value;
    return args;
}

void ExpectTheSameFiles(const TempFolder& folder, const TempFolder& whole) {
    for (const std::string& name : Files) {
        EXPECT_EQ(ReadFile(folder / name), ReadFile(whole / name)) << name;
    }
}

// Where the sweep is stopped, and how.
struct Stop {
    const char* moment;
    bool longRuns;
    const char* signal; // "" for SIGKILL of the whole process group, ":TERM"
};

class ResumeAfterStop : public testing::TestWithParam<Stop> {};

TEST_P(ResumeAfterStop, TakenUpItEndsAsASweepNeverStopped) {
    const Stop& stop = GetParam();
    const std::vector<std::string>& sweep = stop.longRuns ? LongSweep : ShortSweep;
    TempFolder whole;
    const ToolResult made = RunTool(With(sweep, Outputs(whole)));
    ASSERT_EQ(made.status, 0) << made.err;
    const bool killed = *stop.signal == '\0';
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        TempFolder folder;
        const std::vector<std::string> args = With(sweep, With(Outputs(folder), {"--jobs", jobs}));
        StartedTool stopped(args, folder, StoppedAt(std::string(stop.moment) + stop.signal));
        ASSERT_EQ(stopped.Wait(), killed ? 128 + SIGKILL : 130) << stopped.Err();

        const ToolResult resumed = RunTool(With(args, {"--resume"}));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        ExpectTheSameFiles(folder, whole);
        // The record tells of both parts, the second going on from the first.
        std::string problem;
        const std::optional<SweepRecord> record =
            ReadRecord(RecordPathOf(folder / "t.csv"), problem);
        ASSERT_TRUE(record) << problem;
        EXPECT_TRUE(record->finished);
        ASSERT_FALSE(record->parts.empty());
        EXPECT_EQ(record->parts.back().endedBy, "finished");
        EXPECT_EQ(record->parts.back().runsTo, record->runsInShard);
        if (record->parts.size() == 2) {
            // A TERM as the last run is handed on still lets it finish.
            if (record->parts[0].runsTo < record->runsInShard) {
                EXPECT_EQ(record->parts[0].endedBy, killed ? "running" : "interrupted");
            }
            EXPECT_EQ(record->parts[1].runsFrom, record->parts[0].runsTo);
            EXPECT_GT(record->parts[1].runsFrom, 0);
        } else {
            // Taken up from no run: a sweep made afresh.
            EXPECT_EQ(record->parts[0].runsFrom, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, ResumeAfterStop,
                         testing::Values(
                             // Before the first run ends.
                             Stop{"run-given:1", false, ""}, Stop{"run-given:1", false, ":TERM"},
                             // Between runs.
                             Stop{"run-handed-on:2", false, ""},
                             Stop{"run-handed-on:2", false, ":TERM"},
                             // While a run's rows are written: the 9216th row is the second run's
                             // 4216th, after the tool's 64 KiB write buffer went out once.
                             Stop{"rows:9", true, ""}, Stop{"rows:9", true, ":TERM"},
                             // After the last run, before the outputs are done.
                             Stop{"swept", false, ""}, Stop{"swept", false, ":TERM"}),
                         [](const testing::TestParamInfo<Stop>& stopInfo) {
                             std::string name = std::string(stopInfo.param.moment) +
                                                (*stopInfo.param.signal ? "Term" : "Kill");
                             std::erase_if(name, [](char c) {
                                 return !std::isalnum(static_cast<unsigned char>(c));
                             });
                             return name;
                         });

TEST(ResumeTest, ResumingAFinishedSweepOrNoneAtAll) {
    TempFolder whole;
    ASSERT_EQ(RunTool(With(ShortSweep, Outputs(whole))).status, 0);

    // Nothing begun yet, as a requeued scheduler task finds it: a fresh sweep.
    TempFolder folder;
    const std::vector<std::string> args = With(ShortSweep, With(Outputs(folder), {"--resume"}));
    const ToolResult fresh = RunTool(args);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    // (The sanitizers may add their summary after it.)
    EXPECT_EQ(fresh.err.substr(0, fresh.err.find('\n') + 1),
              "quorrin-batch: --resume: no sweep begun in " + folder / "t.csv" +
                  "; starting it afresh\n");
    ExpectTheSameFiles(folder, whole);

    // Finished: nothing to do, nothing touched.
    const std::map<std::string, std::string> before = Contents(folder);
    const ToolResult again = RunTool(args);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "quorrin-batch: --resume: the sweep had finished, all its 6 runs; "
                         "nothing to do\n");
    EXPECT_EQ(Contents(folder), before);
}

// The picture is of the run's last sea, which no saved file holds: a
// one-run sweep with a picture is made again, to the same picture.
TEST(ResumeTest, AOneRunSweepWithAPictureIsMadeAgainToTheSamePicture) {
    const std::vector<std::string> run{"--seed",        "7",  "--chance", "4",
                                       "--generations", "30", "--quiet"};
    TempFolder whole;
    const std::vector<std::string> wholeArgs =
        With(run, {"--out", whole / "t.csv", "--picture", whole / "p.png"});
    ASSERT_EQ(RunTool(wholeArgs).status, 0);
    TempFolder folder;
    const std::vector<std::string> args =
        With(run, {"--out", folder / "t.csv", "--picture", folder / "p.png"});
    StartedTool stopped(args, folder, StoppedAt("swept"));
    ASSERT_EQ(stopped.Wait(), 128 + SIGKILL) << stopped.Err();
    const ToolResult resumed = RunTool(With(args, {"--resume"}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(ReadFile(folder / "t.csv"), ReadFile(whole / "t.csv"));
    EXPECT_EQ(ReadFile(folder / "p.png"), ReadFile(whole / "p.png"));
}

TEST(ResumeTest, WhatCannotBeTakenUpIsRefusedInOneLineTouchingNothing) {
    TempFolder made;
    // A sweep stopped after its second run.
    const std::vector<std::string> args = With(ShortSweep, Outputs(made));
    StartedTool stopped(args, made, StoppedAt("run-handed-on:2:TERM"));
    ASSERT_EQ(stopped.Wait(), 130) << stopped.Err();
    const std::map<std::string, std::string> files = Contents(made);

    const struct {
        std::vector<std::string> args;
        std::function<void(const TempFolder&)> change; // to the files, before --resume
        std::string error;
    } cases[] = {
        {With(ShortSweep, {"--summary", made / "s.csv"}),
         {},
         "--resume: the sweep is taken up from its table in a file, and the table goes to "
         "stdout; give --out FILE"},
        {With(Other("--generations", "121"), Outputs(made)),
         {},
         "--out " + made / "t.csv" + ": --resume: its record " + made / "t.csv.json" +
             " is of another sweep; run without --resume to replace it"},
        {With(ShortSweep, With(Outputs(made), {"--shard", "1/2"})),
         {},
         "--out " + made / "t.csv" + ": --resume: its record " + made / "t.csv.json" +
             " is of another sweep; run without --resume to replace it"},
        {args, [](const TempFolder& folder) { WriteFile(folder / "s.csv.json", "chance,seed\n"); },
         "--summary " + made / "s.csv" + ": --resume needs its record, and " + made / "s.csv.json" +
             ": not JSON (at byte 1)"},
        {args,
         [](const TempFolder& folder) {
             std::filesystem::copy_file(folder / "t.csv.json", folder / "s.csv.json",
                                        std::filesystem::copy_options::overwrite_existing);
         },
         "--summary " + made / "s.csv" + ": --resume: its record " + made / "s.csv.json" +
             " is of a file of another kind (table)"},
        {args, [](const TempFolder& folder) { WriteFile(folder / "t.csv", "chance\n"); },
         "--out " + made / "t.csv" + ": --resume: the file is shorter than its record " +
             made / "t.csv.json" + " says"},
        {With(ShortSweep, {"--out", made / "t.csv", "--final-sea", "/dev/stdout"}),
         {},
         "--final-sea /dev/stdout: --resume takes up files, and this is a stream, a pipe or a "
         "device; give a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        for (const auto& [name, text] : files) {
            WriteFile(made / name, text);
        }
        if (c.change) {
            c.change(made);
        }
        const std::map<std::string, std::string> before = Contents(made);
        const ToolResult result = RunTool(With(c.args, {"--resume"}));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "quorrin-batch: " + c.error + "\n");
        EXPECT_EQ(Contents(made), before);
    }
}

} // namespace

// The summary with each run's outcome is taken up from the runs it holds;
// the survival and the outcomes, gathered from what every run came to, are
// made again from the first run. Either way the files are those of a sweep
// never stopped.
TEST(ResumeTest, TheOutcomesOfASweepTakenUpAreThoseOfASweepNeverStopped) {
    const std::vector<std::string> sweep{"--chance", "7,8.5",         "--seed",
                                         "1-4",      "--generations", "80",
                                         "--size",   "14x14",         "--minnows-to-live",
                                         "2",        "--quiet",       "--outcome-columns"};
    const std::vector<std::vector<std::string>> cases{
        {"--out", "t.csv", "--summary", "s.csv"},
        {"--out", "t.csv", "--summary", "s.csv", "--survival", "sv.csv", "--outcomes", "oc.csv"},
    };
    for (const std::vector<std::string>& files : cases) {
        SCOPED_TRACE(files.size() > 4 ? "with the survival and outcomes" : "the summary alone");
        const auto outputs = [&](const TempFolder& folder) {
            std::vector<std::string> args = files;
            for (std::size_t i = 1; i < args.size(); i += 2) {
                args[i] = folder / args[i];
            }
            return With(sweep, args);
        };
        TempFolder whole;
        const ToolResult made = RunTool(outputs(whole));
        ASSERT_EQ(made.status, 0) << made.err;
        TempFolder folder;
        StartedTool stopped(outputs(folder), folder, StoppedAt("run-handed-on:3"));
        ASSERT_EQ(stopped.Wait(), 128 + SIGKILL) << stopped.Err();
        const ToolResult resumed = RunTool(With(outputs(folder), {"--resume"}));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        for (std::size_t i = 1; i < files.size(); i += 2) {
            EXPECT_EQ(ReadFile(folder / files[i]), ReadFile(whole / files[i])) << files[i];
        }
        std::string problem;
        const std::optional<SweepRecord> record =
            ReadRecord(RecordPathOf(folder / "s.csv"), problem);
        ASSERT_TRUE(record) << problem;
        // The summary alone goes on from the runs it holds.
        EXPECT_EQ(record->parts.size(), files.size() > 4 ? 1u : 2u);
    }
}
