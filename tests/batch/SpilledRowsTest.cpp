// The rows of finished runs held back until their turn go to TMPDIR beyond
// the memory's budget; a TMPDIR that fills up stops the sweep, naming it and
// the reason, with the runs before kept whole, rather than losing rows. A
// full file system of the test's own making: a small tmpfs, mounted where
// the test runs as root (skipped otherwise).
#include "HeldSweep.h"
#include "ToolRunner.h"

#include "batch/outputs/SweepRecord.h"
#include "batch/workers/HeldRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

// A tmpfs of `bytes` on a folder of the test's own, unmounted when it goes.
class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes) {
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = geteuid() == 0 &&
                   mount("tmpfs", folder_.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) {
            umount2(folder_.Path().c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    std::string Path() const { return folder_.Path().string(); }
    bool Full() const {
        struct statvfs status {};
        return statvfs(Path().c_str(), &status) == 0 && status.f_bavail == 0;
    }

private:
    TempFolder folder_;
    bool mounted_ = false;
};

// TMPDIR set to `folder` while it lives, and as it was after.
class TemporaryFolderSetTo {
public:
    explicit TemporaryFolderSetTo(const std::string& folder) {
        if (const char* before = std::getenv("TMPDIR")) {
            before_ = before;
        }
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSetTo() {
        if (before_) {
            setenv("TMPDIR", before_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    std::optional<std::string> before_;
};

TableRow Row(std::int32_t generation) {
    return TableRow{3, 7, generation, generation * 2, generation * 3, generation % 7};
}

// Rows held beyond a small budget into a file system with room for some of
// them: either every row comes back, in order, or keeping them fails, naming
// TMPDIR and the reason; never fewer rows without a word. The room left ends
// before, at and after the end of the rows' last write, and of a buffer's.
TEST(SpilledRowsTest, ARunsRowsComeBackEveryOneOrKeepingThemFailsNamingTmpdir) {
    constexpr std::size_t FileSystemBytes = 64 << 10;
    const struct {
        std::size_t room; // bytes left for the rows
        std::int32_t rows;
        bool fits;
    } cases[] = {
        {0, 100, false},
        {4096, 4096 / sizeof(TableRow) - 8, true},
        {4096, 4096 / sizeof(TableRow) + 8, false},
        // All but what is left of a last, partly filled buffer.
        {16384, 16384 / sizeof(TableRow) + 8, false},
        {16384, 16384 / sizeof(TableRow) + 100, false},
        {49152, 40000 / sizeof(TableRow), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("room " + std::to_string(c.room) + ", rows " + std::to_string(c.rows));
        SmallFileSystem small(FileSystemBytes);
        if (!small.Mounted()) {
            GTEST_SKIP() << "a tmpfs is mounted only by root";
        }
        WriteFile(small.Path() + "/filler", std::string(FileSystemBytes - c.room, 'x'));
        const TemporaryFolderSetTo temporary(small.Path());
        HeldRowBudget budget;
        budget.most = 8;
        HeldRun run(budget);
        std::string failure;
        std::int32_t added = 0;
        try {
            for (; added < c.rows; ++added) {
                run.Add(Row(added));
            }
            std::int32_t next = 0;
            run.ForEach([&](const TableRow& row) {
                EXPECT_EQ(row.generation, next);
                EXPECT_EQ(row.sharks, next * 2);
                ++next;
            });
            EXPECT_EQ(next, c.rows);
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        if (c.fits) {
            EXPECT_EQ(failure, "");
            continue;
        }
        EXPECT_EQ(failure, "cannot write the rows held back to a temporary file in TMPDIR " +
                               small.Path() +
                               " (No space left on device); set TMPDIR to a folder with room "
                               "for them");
        EXPECT_LT(added, c.rows);
    }
}

// The children of `parent` in the order they were started.
std::vector<pid_t> ChildrenInOrder(pid_t parent) {
    std::vector<pid_t> children = ChildrenOf(parent);
    const auto started = [](pid_t pid) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 22; ++i) {
            fields >> field;
        }
        return std::pair{std::stoull(field), pid};
    };
    std::sort(children.begin(), children.end(),
              [&](pid_t a, pid_t b) { return started(a) < started(b); });
    return children;
}

// A sweep whose second run is held back (its worker stopped) while the
// runs after it finish: their rows, more than the memory's budget, go to a
// TMPDIR that fills up. The sweep stops there with status 1 and a line
// naming TMPDIR and the reason, keeping the first run whole.
TEST(SpilledRowsTest, ATmpdirThatFillsUpStopsTheSweepKeepingTheRunsBeforeWhole) {
    SmallFileSystem small(64 << 10);
    if (!small.Mounted()) {
        GTEST_SKIP() << "a tmpfs is mounted only by root";
    }
    // Seven runs of 60001 rows each: the five that may run ahead of the
    // second hold more rows than the budget.
    const std::vector<std::string> sweep{
        "--size", "20x20",         "--chance", "2",       "--seed", "1-7", "--every",
        "1",      "--generations", "60000",    "--quiet", "--jobs", "2"};
    static_assert(5 * 60001 > HeldRowsInMemory);
    TempFolder wholeFolder;
    const ToolResult whole = RunTool(With(sweep, {"--out", wholeFolder / "t.csv"}));
    ASSERT_EQ(whole.status, 0) << whole.err;

    TempFolder folder;
    WriteFile(folder / "t.csv", "an older table\n");
    ToolSetup setup;
    // Held as the second run is given, to its own worker.
    setup.wrapper = {"env", "TMPDIR=" + small.Path(), "QUORRIN_TEST_STOP_AT=run-given:2:STOP"};
    setup.program = QUORRIN_BATCH_MOMENTS_EXE;
    StartedTool tool(With(sweep, {"--out", folder / "t.csv"}), folder, setup);
    // Stopped, all of them: the tool and the first worker go on.
    ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
    const std::vector<pid_t> workers = ChildrenInOrder(tool.Pid());
    ASSERT_EQ(workers.size(), 2u);
    kill(workers[0], SIGCONT);
    kill(tool.Pid(), SIGCONT);
    // The second run goes on once the rows held back have filled TMPDIR, if
    // the tool has not ended by then.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool ended = false;
    while (!small.Full() && std::chrono::steady_clock::now() < end && !ended) {
        ended = tool.Wait(std::chrono::milliseconds(0)) >= 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended && tool.Wait(std::chrono::milliseconds(0)) < 0) {
        kill(workers[1], SIGCONT);
    }

    ASSERT_EQ(tool.Wait(), 1) << tool.Err();
    EXPECT_EQ(tool.Err(), "quorrin-batch: cannot write the rows held back to a temporary file in "
                          "TMPDIR " +
                              small.Path() +
                              " (No space left on device); set TMPDIR to a folder with room for "
                              "them; kept the 1 finished runs of 7, each whole\n");
    EXPECT_EQ(ReadFile(folder / "t.csv"), FirstRuns(ReadFile(wholeFolder / "t.csv"), 1));
    std::string problem;
    const std::optional<SweepRecord> record = ReadRecord(folder / "t.csv.json", problem);
    ASSERT_TRUE(record) << problem;
    EXPECT_EQ(record->runsComplete, 1);
    EXPECT_EQ(record->parts.back().endedBy, "failed");
}

} // namespace
