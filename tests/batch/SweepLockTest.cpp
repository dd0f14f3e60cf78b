// One copy of a sweep at a time: a second copy of a sweep (a task a
// scheduler started again while the first still runs), or a merge into its
// files, is refused at once, naming the copy that writes them, and touches
// nothing; the first finishes its files as if alone. A copy that was killed
// leaves no lock behind. The first copy is held at a chosen moment by the
// tool's build for the tests (its whole process group stopped), so that
// what the second meets does not hang on the clock.
#include "HeldSweep.h"
#include "ToolRunner.h"

#include "batch/outputs/SweepRecord.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace {

// Six short runs, a row every 7th generation.
const std::vector<std::string> ShortSweep{
    "--chance", "2-3", "--seed", "1-3", "--generations", "120", "--every", "7", "--quiet"};

std::vector<std::string> Outputs(const TempFolder& folder) {
    return {"--out",   folder / "t.csv",  "--summary", folder / "s.csv",
            "--stats", folder / "st.csv", "--jobs",    "2"};
}

const std::vector<std::string> Files{"t.csv", "s.csv", "st.csv"};

// The tool's build for the tests, stopped (SIGSTOP of its group) or killed
// at `moment`.
ToolSetup At(const std::string& moment) {
    ToolSetup setup;
    setup.wrapper = {"env", "QUORRIN_TEST_STOP_AT=" + moment};
    setup.program = QUORRIN_BATCH_MOMENTS_EXE;
    return setup;
}

// Everything in the folder, hidden files included, but the first copy's
// caught stdout and stderr: each file's inode, mode, length, time of change
// and a digest of its bytes.
std::map<std::string, std::string> Everything(const TempFolder& folder) {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name == ".stdout" || name == ".stderr") {
            continue;
        }
        struct stat status {};
        lstat(entry.path().c_str(), &status);
        all[name] = std::to_string(status.st_ino) + " " + std::to_string(status.st_mode) + " " +
                    std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) +
                    "." + std::to_string(status.st_mtim.tv_nsec) + " " +
                    std::to_string(std::hash<std::string>()(ReadFile(entry.path().string())));
    }
    return all;
}

std::vector<std::string> AllNames(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& [name, what] : Everything(folder)) {
        names.push_back(name);
    }
    return names;
}

// The line that refuses the second copy of a file that the copy `pid` of
// this host writes.
std::string HeldBy(pid_t pid) {
    return ": being written by another quorrin-batch (host " + HostName() + ", process " +
           std::to_string(pid) + ")";
}

TEST(SweepLockTest, ASecondCopyIsRefusedAtOnceTouchingNothingAndTheFirstFinishes) {
    TempFolder wholeFolder;
    const ToolResult whole = RunTool(With(ShortSweep, Outputs(wholeFolder)));
    ASSERT_EQ(whole.status, 0) << whole.err;

    const struct {
        const char* moment; // where the first copy is held
        bool firstResumes;
        // The second copy: the same sweep (resumed or not), or another one
        // that shares only the summary.
        bool secondResumes;
        bool secondShares;
        const char* refused; // the output the second copy names
    } cases[] = {
        // Before any file is in place: only the lock files are there.
        {"run-given:1:STOP", false, true, false, "--out"},
        {"run-given:1:STOP", true, false, false, "--out"},
        // With runs in place under the files' names.
        {"run-handed-on:2:STOP", false, true, false, "--out"},
        {"run-handed-on:2:STOP", true, false, false, "--out"},
        {"run-handed-on:2:STOP", false, false, true, "--summary"},
        // The runs made and the files not yet complete.
        {"swept:1:STOP", true, true, false, "--out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.moment) + (c.firstResumes ? ", first resumed" : "") +
                     (c.secondResumes ? ", second resumed" : "") +
                     (c.secondShares ? ", second shares the summary" : ""));
        TempFolder folder;
        WriteFile(folder / "t.csv", "an older table\n");
        std::vector<std::string> first = With(ShortSweep, Outputs(folder));
        if (c.firstResumes) {
            first.push_back("--resume");
        }
        StartedTool held(first, folder, At(c.moment));
        ASSERT_TRUE(WaitUntilHeld(held.Pid())) << held.Err();
        const std::map<std::string, std::string> before = Everything(folder);

        std::vector<std::string> second =
            c.secondShares
                ? With(ShortSweep, {"--out", folder / "other.csv", "--summary", folder / "s.csv"})
                : With(ShortSweep, Outputs(folder));
        if (c.secondResumes) {
            second.push_back("--resume");
        }
        const ToolResult refused = RunTool(second);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
        const std::string file = c.secondShares ? folder / "s.csv" : folder / "t.csv";
        EXPECT_EQ(refused.err.rfind("quorrin-batch: " + std::string(c.refused) + " " + file +
                                        HeldBy(held.Pid()) + "; ",
                                    0),
                  0u)
            << refused.err;
        EXPECT_EQ(Everything(folder), before);

        kill(-held.Pid(), SIGCONT);
        ASSERT_EQ(held.Wait(), 0) << held.Err();
        for (const std::string& name : Files) {
            EXPECT_EQ(ReadFile(folder / name), ReadFile(wholeFolder / name)) << name;
        }
        // The lock files go with the copy that held them.
        EXPECT_EQ(AllNames(folder),
                  (std::vector<std::string>{"s.csv", "s.csv.json", "st.csv", "st.csv.json", "t.csv",
                                            "t.csv.json"}));
    }
}

TEST(SweepLockTest, ACopyThatWasKilledLeavesNoLockBehind) {
    TempFolder wholeFolder;
    const ToolResult whole = RunTool(With(ShortSweep, Outputs(wholeFolder)));
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const char* moment : {"run-given:1", "run-handed-on:2", "swept"}) {
        SCOPED_TRACE(moment);
        TempFolder folder;
        StartedTool killed(With(ShortSweep, Outputs(folder)), folder, At(moment));
        ASSERT_EQ(killed.Wait(), 128 + SIGKILL) << killed.Err();
        const ToolResult resumed = RunTool(With(With(ShortSweep, Outputs(folder)), {"--resume"}));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        for (const std::string& name : Files) {
            EXPECT_EQ(ReadFile(folder / name), ReadFile(wholeFolder / name)) << name;
        }
    }
}

TEST(SweepLockTest, OneMergeOrSweepAtATimeWritesAMergesFile) {
    TempFolder folder;
    std::vector<std::string> shards;
    for (const char* shard : {"1/2", "2/2"}) {
        const std::string table = folder / ("t-" + std::string(1, shard[0]) + ".csv");
        const ToolResult made = RunTool(With(ShortSweep, {"--shard", shard, "--out", table}));
        ASSERT_EQ(made.status, 0) << made.err;
        shards.push_back(table);
    }
    const std::string merged = folder / "m.csv";
    const std::vector<std::string> merge = With({"merge", "--out", merged}, shards);
    TempFolder wholeFolder;
    const ToolResult whole = RunTool(With(ShortSweep, {"--out", wholeFolder / "t.csv"}));
    ASSERT_EQ(whole.status, 0) << whole.err;

    // The shards' tables copied without their records: merged from their
    // rows alone, into the same file.
    std::vector<std::string> bare;
    for (const std::string& shard : shards) {
        bare.push_back(shard + ".bare.csv");
        WriteFile(bare.back(), ReadFile(shard));
    }
    StartedTool held(merge, folder, At("merged:1:STOP"));
    ASSERT_TRUE(WaitUntilHeld(held.Pid())) << held.Err();
    const std::map<std::string, std::string> before = Everything(folder);
    const struct {
        std::vector<std::string> args;
        const char* line; // the refusal's start
    } seconds[] = {
        {merge, "quorrin-batch: merge --out "},
        {With({"merge", "--out", merged}, bare), "quorrin-batch: merge --out "},
        {With(ShortSweep, {"--out", merged}), "quorrin-batch: --out "},
    };
    for (const auto& second : seconds) {
        const ToolResult refused = RunTool(second.args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
        EXPECT_EQ(refused.err.rfind(second.line + merged + HeldBy(held.Pid()) + "; ", 0), 0u)
            << refused.err;
        EXPECT_EQ(Everything(folder), before);
    }
    kill(-held.Pid(), SIGCONT);
    ASSERT_EQ(held.Wait(), 0) << held.Err();
    EXPECT_EQ(ReadFile(merged), ReadFile(wholeFolder / "t.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".m.csv.lock"));

    // Killed while writing, a merge leaves the next one free to write.
    std::filesystem::remove(merged);
    StartedTool killed(merge, folder, At("merged"));
    ASSERT_EQ(killed.Wait(), 128 + SIGKILL) << killed.Err();
    EXPECT_FALSE(std::filesystem::exists(merged));
    const ToolResult again = RunTool(merge);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(merged), ReadFile(wholeFolder / "t.csv"));
}

} // namespace
