// A sweep whose files fill their disk: the message says what each file
// holds under its name, and --resume, once there is room, goes on from what
// every file holds whole without making any file afresh that holds runs,
// ending with the files of a sweep never stopped. The disks are small
// tmpfs mounts of the test's own, which needs root.
#include "ToolRunner.h"

#include "batch/outputs/SweepRecord.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A tmpfs of `bytes` mounted on a folder of the test's own, unmounted
// whatever ends the test.
class SmallDisk {
public:
    SmallDisk(const TempFolder& folder, long bytes) : path_(folder / "small") {
        if (mkdir(path_.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot make " + path_);
        }
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0,
                         ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            umount2(path_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Gives it room.
    bool Grow(long bytes) {
        return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT,
                     ("size=" + std::to_string(bytes)).c_str()) == 0;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

// Checkpoints at every run (the tool's build for the tests), so that what is
// in place does not hang on the clock.
ToolSetup EveryRunDurable() {
    ToolSetup setup;
    setup.program = QUORRIN_BATCH_MOMENTS_EXE;
    return setup;
}

const std::vector<std::string> Sweep{"--chance",      "3", "--repetitions", "600",
                                     "--generations", "4", "--quiet"};

std::int64_t RunsInRecord(const std::string& path) {
    std::string problem;
    const std::optional<SweepRecord> record = ReadRecord(RecordPathOf(path), problem);
    return record ? record->runsComplete : -1;
}

TEST(FullDiskTest, EachFileSaysWhatItHoldsAndResumeGoesOnFromEach) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small disk";
    }
    TempFolder reference;
    ASSERT_EQ(RunTool(With(Sweep, {"--out", reference / "t.csv", "--summary", reference / "s.csv",
                                   "--final-sea", reference / "f.txt"}))
                  .status,
              0);

    TempFolder folder;
    SmallDisk disk(folder, 16 * 1024);
    ASSERT_TRUE(disk.Mounted());
    // The summary's disk fills part of the way: the table and the final
    // seas hold more runs than it.
    const std::vector<std::string> args =
        With(Sweep, {"--out", folder / "t.csv", "--summary", disk / "s.csv", "--final-sea",
                     folder / "f.txt"});
    const ToolResult full = RunTool(args, EveryRunDurable());
    EXPECT_EQ(full.status, 1) << full.err;
    ASSERT_EQ(Lines(full.err).size(), 1u) << full.err;
    const std::int64_t tableRuns = RunsInRecord(folder / "t.csv");
    const std::int64_t summaryRuns = RunsInRecord(disk / "s.csv");
    ASSERT_GT(summaryRuns, 0) << full.err;
    ASSERT_GT(tableRuns, summaryRuns) << full.err;
    EXPECT_LT(tableRuns, 600);
    EXPECT_TRUE(full.err.starts_with("quorrin-batch: cannot write " + disk / "s.csv")) << full.err;
    EXPECT_NE(full.err.find("kept, of the 600 runs, each whole: " + std::to_string(tableRuns) +
                            " in --out " + folder / "t.csv" + "; " + std::to_string(summaryRuns) +
                            " in --summary " + disk / "s.csv" + ", whose writing failed: "),
              std::string::npos)
        << full.err;

    // With room again it goes on, each file from what it holds.
    const std::int64_t seasRuns = RunsInRecord(folder / "f.txt");
    ASSERT_TRUE(disk.Grow(8 * 1024 * 1024));
    const ToolResult resumed = RunTool(With(args, {"--resume"}), EveryRunDurable());
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err,
              "quorrin-batch: --resume: going on after the " + std::to_string(summaryRuns) +
                  " finished runs of 600 that every file holds whole; kept whole: --out " +
                  folder / "t.csv" + " " + std::to_string(tableRuns) + ", --summary " +
                  disk / "s.csv" + " " + std::to_string(summaryRuns) + ", --final-sea " +
                  folder / "f.txt" + " " + std::to_string(seasRuns) +
                  ", each given only the runs it lacks\n");
    EXPECT_EQ(ReadFile(folder / "t.csv"), ReadFile(reference / "t.csv"));
    EXPECT_EQ(ReadFile(disk / "s.csv"), ReadFile(reference / "s.csv"));
    EXPECT_EQ(ReadFile(folder / "f.txt"), ReadFile(reference / "f.txt"));
    EXPECT_EQ(RunsInRecord(folder / "t.csv"), 600);
    EXPECT_EQ(RunsInRecord(disk / "s.csv"), 600);
}

// Full before the first checkpoint, after every run finished (their rows fit
// the tool's buffer, not the disk): no file of the sweep is there, and the
// message says so rather than counting the runs made.
TEST(FullDiskTest, FullBeforeAnyRunIsInPlaceKeepsNoneAndSaysSo) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small disk";
    }
    TempFolder folder;
    SmallDisk disk(folder, 8192);
    ASSERT_TRUE(disk.Mounted());
    ToolSetup durableAtTheEnd = EveryRunDurable();
    durableAtTheEnd.wrapper = {"env", "QUORRIN_TEST_CHECKPOINTS=end"};
    const ToolResult full = RunTool({"--chance", "3", "--seed", "1-6", "--generations", "100",
                                     "--quiet", "--out", disk / "t.csv"},
                                    durableAtTheEnd);
    EXPECT_EQ(full.status, 1) << full.err;
    ASSERT_EQ(Lines(full.err).size(), 1u) << full.err;
    EXPECT_NE(full.err.find("kept, of the 6 runs, each whole: none in --out " + disk / "t.csv" +
                            " (no file of this sweep there), whose writing failed: "),
              std::string::npos)
        << full.err;
    EXPECT_FALSE(std::filesystem::exists(disk / "t.csv"));
    EXPECT_FALSE(std::filesystem::exists(disk / "t.csv.json"));
}

// A disk too full for a lock file: the sweep or merge is refused in one
// line that says so, rather than telling of another copy, and leaves the
// files as they were.
TEST(FullDiskTest, ALockFileThatCannotBeWrittenIsToldAsSuch) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small disk";
    }
    TempFolder folder;
    const std::string table = folder / "t.csv";
    ASSERT_EQ(
        RunTool({"--chance", "3", "--seed", "1-2", "--generations", "5", "--quiet", "--out", table})
            .status,
        0);
    SmallDisk disk(folder, 16 * 1024);
    ASSERT_TRUE(disk.Mounted());
    WriteFile(disk / "filler", std::string(12 * 1024, 'x'));
    WriteFile(disk / "t.csv", "an older table\n");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--chance", "3", "--seed", "1-2", "--generations", "5", "--quiet", "--out",
          disk / "t.csv"},
         "quorrin-batch: --out " + disk / "t.csv" + ": cannot write its lock file " +
             disk / ".t.csv.lock" +
             " (No space left on device); a sweep locks each file it writes by a lock file "
             "beside it, which its folder must take\n"},
        {{"merge", "--out", disk / "t.csv", table},
         "quorrin-batch: merge --out " + disk / "t.csv" + ": cannot write its lock file " +
             disk / ".t.csv.lock" +
             " (No space left on device); a merge locks the file it writes by a lock file "
             "beside it, which its folder must take\n"},
    };
    for (const auto& c : cases) {
        const ToolResult refused = RunTool(c.args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, c.line);
        EXPECT_EQ(ReadFile(disk / "t.csv"), "an older table\n");
        EXPECT_FALSE(std::filesystem::exists(disk / ".t.csv.lock"));
    }
}

} // namespace
