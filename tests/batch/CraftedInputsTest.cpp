// What the tool reads that it did not write as it is: statistics whose sums
// no runs make (refused, in the sanitized build too, before any arithmetic
// overflows), a pipe or a device where a file or its record should be
// (refused at once rather than waited on), a pipe as --initial that a stop
// signal ends, and the files of two versions of the tool, which merge and
// chart refuse to join.
#include "ToolRunner.h"

#include "batch/formats/FileHeaders.h"
#include "batch/formats/SweepStats.h"
#include "batch/outputs/SweepRecord.h"
#include "batch/run/SweptColumns.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Two runs of one chance, split in two shards of one run each.
const std::vector<std::string> Sweep{"--chance", "2",       "--seed",        "1-2", "--every",
                                     "5",        "--quiet", "--generations", "10"};

// Shard i of the sweep into `name`-i.csv in `folder`, with `more` outputs;
// the shard's file names.
std::vector<std::string> MakeShards(const TempFolder& folder, const std::string& name,
                                    const std::string& option = "--out") {
    std::vector<std::string> files;
    for (const char* shard : {"1", "2"}) {
        const std::string file = folder / (name + "-" + shard + ".csv");
        std::vector<std::string> args =
            With(Sweep, {"--shard", std::string(shard) + "/2", option, file});
        if (option != "--out") {
            args.insert(args.end(), {"--out", "/dev/null"});
        }
        const ToolResult made = RunTool(args);
        EXPECT_EQ(made.status, 0) << made.err;
        files.push_back(file);
    }
    return files;
}

// Gives the file at `path` the text `text`, and its record the length of it.
void Rewrite(const std::string& path, const std::string& text) {
    WriteFile(path, text);
    std::string problem;
    std::optional<SweepRecord> record = ReadRecord(RecordPathOf(path), problem);
    ASSERT_TRUE(record) << problem;
    record->bytes = static_cast<std::int64_t>(text.size());
    ASSERT_TRUE(WriteRecord(RecordPathOf(path), *record, problem)) << problem;
}

// A row of statistics at chance 2, generation 0, as the tool writes it.
std::string StatsText(std::int64_t runs, std::int64_t count) {
    StatsRow row;
    row.chance = 2000; // 2 tenths
    for (std::int64_t run = 0; run < runs; ++run) {
        row.Add(count, count);
    }
    return StatsLine(row);
}

constexpr const char* MaxSum = "170141183460469231731687303715884105727"; // 2^127 - 1

TEST(CraftedInputsTest, StatisticsWhoseSumsNoRunsMakeAreRefusedBeforeTheyOverflow) {
    const std::string header = HeaderWith({}, StatisticsHeader);
    // Counts of 9 * 10^18: each shard's sums fit, and their squares, but not
    // the two shards' together.
    const std::string large = StatsText(1, 9'000'000'000'000'000'000);
    const std::string line2 = ": line 2: expected a row of statistics as quorrin-batch writes it "
                              "from its sums; give the files as quorrin-batch wrote them";
    const struct {
        std::string first;  // shard 1's rows
        std::string second; // shard 2's rows
        const char* problem;
    } cases[] = {
        {"2,0,2,1,,1,1,1,,1,1," + std::string(MaxSum) + ",2,2,2\n", StatsText(1, 1), line2.c_str()},
        {"2,0,2,1,0,1,1,1,0,1,1,2," + std::string(MaxSum) + ",2,2\n", StatsText(1, 1),
         line2.c_str()},
        // 39 digits beyond 2^128.
        {"2,0,2,1,0,1,1,1,0,1,1,2,999999999999999999999999999999999999999,2,2\n", StatsText(1, 1),
         line2.c_str()},
        // Sums above what the runs' highest count makes.
        {"2,0,1,5,,3,3,5,,3,3,5,25,5,25\n", StatsText(1, 1), line2.c_str()},
        {large, large,
         ": chance 2 generation 0: its sums and the other shards' outgrow what the statistics "
         "hold (128 bits); give the files as quorrin-batch wrote them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TempFolder folder;
        const std::vector<std::string> shards = MakeShards(folder, "st", "--stats");
        Rewrite(shards[0], header + c.first);
        Rewrite(shards[1], header + c.second);
        const ToolResult merged = RunTool(With({"merge", "--out", folder / "st.csv"}, shards));
        EXPECT_EQ(merged.status, 2) << merged.err;
        EXPECT_EQ(Lines(merged.err).size(), 1u) << merged.err;
        const std::string refused = std::string(c.problem) == line2 ? shards[0] : shards[1];
        EXPECT_EQ(merged.err, "quorrin-batch: merge IN " + refused + c.problem + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "st.csv"));
    }
    // Sums grown past 128 bits (the squares of three counts of 2^63 - 1,
    // from a table made up by hand, replayed on --resume) are refused as
    // they are added.
    StatsRow row;
    row.Add(INT64_MAX, 0);
    row.Add(INT64_MAX, 0);
    EXPECT_THROW(row.Add(INT64_MAX, 0), std::overflow_error);
}

// Makes a FIFO at `path`, in place of a file there.
void MakeFifo(const std::string& path) {
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

TEST(CraftedInputsTest, APipeOrADeviceInPlaceOfAFileIsRefusedRatherThanWaitedOn) {
    const struct {
        const char* name;
        bool recordIsTheFifo; // else the file itself
        const char* command;  // "resume", "merge", "check" or "chart"
        const char* problem;  // after "quorrin-batch: "; '@' for the file
    } cases[] = {
        {"a record to resume", true, "resume",
         "--out @: --resume needs its record, and @.json: a pipe, not a file"},
        {"a shard to merge", false, "merge", "merge IN @: a pipe, not a file; "},
        {"a shard's record to merge", true, "merge",
         "merge IN @: no record of it (@.json: a pipe, not a file); "},
        {"a shard to check", false, "check", "merge --check IN @: a pipe, not a file; "},
        {"a shard's record to check", true, "check",
         "merge --check IN @: no record of it (@.json: a pipe, not a file); "},
        {"a table to chart", false, "chart", "chart IN @: a pipe, not a file; "},
        {"a table's record to chart", true, "chart",
         "chart IN @: no record of it (@.json: a pipe, not a file); "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::vector<std::string> shards = MakeShards(folder, "t");
        const std::string& table = shards[0];
        MakeFifo(c.recordIsTheFifo ? RecordPathOf(table) : table);
        const std::string command = c.command;
        const std::vector<std::string> args =
            command == "resume"  ? With(Sweep, {"--shard", "1/2", "--out", table, "--resume"})
            : command == "merge" ? With({"merge", "--out", folder / "m.csv"}, shards)
            : command == "check"
                ? With({"merge", "--check"}, shards)
                : std::vector<std::string>{"chart", "--chart", folder / "c.png", table};
        // Far longer than a refusal takes; a tool that waits is stopped then.
        const ToolResult result = RunTool(args, {}, std::chrono::seconds(20));
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        std::string expected = "quorrin-batch: " + std::string(c.problem);
        for (std::size_t at; (at = expected.find('@')) != std::string::npos;) {
            expected.replace(at, 1, table);
        }
        EXPECT_EQ(result.err.rfind(expected, 0), 0u) << result.err;
    }

    // A device is no file either.
    TempFolder folder;
    const ToolResult device = RunTool({"merge", "--check", "/dev/null"});
    EXPECT_EQ(device.status, 2);
    EXPECT_EQ(
        device.err.rfind("quorrin-batch: merge --check IN /dev/null: a device, not a file; ", 0),
        0u)
        << device.err;
}

// Waits until the process `pid` holds `path` open.
bool WaitUntilOpen(pid_t pid, const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < end) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::error_code unread;
            if (std::filesystem::read_symlink(entry.path(), unread) == path) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(CraftedInputsTest, APipeAsInitialIsReadAsItComesAndAStopEndsTheWait) {
    const std::string rows = "." + std::string(99, 'S') + "\n";
    std::string sea;
    for (int row = 0; row < 100; ++row) {
        sea += row % 2 == 0 ? rows : std::string(100, 'M') + "\n";
    }
    TempFolder folder;
    WriteFile(folder / "sea.txt", sea);
    const std::vector<std::string> sweep{"--generations", "3", "--chance", "4", "--quiet"};
    const ToolResult fromFile = RunTool(With(sweep, {"--initial", folder / "sea.txt"}));
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;

    const struct {
        const char* name;
        std::size_t written; // bytes of the sea the writer gives
        bool closed;         // the writer closes its end
    } cases[] = {
        {"no writer", 0, false},
        {"a writer that gives part of the sea", 5000, false},
        {"the whole sea", std::string::npos, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder pipes;
        const std::string fifo = pipes / "sea";
        MakeFifo(fifo);
        StartedTool tool(With(sweep, {"--initial", fifo}), pipes);
        ASSERT_TRUE(WaitUntilOpen(tool.Pid(), fifo));
        if (c.written > 0) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            fcntl(writer, F_SETFL, 0);
            const std::string part = sea.substr(0, c.written);
            ASSERT_EQ(write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
            if (c.closed) {
                close(writer);
                EXPECT_EQ(tool.Wait(), 0) << tool.Err();
                EXPECT_EQ(tool.Out(), fromFile.out);
                continue;
            }
            // Held open: the tool waits for the rest.
            kill(tool.Pid(), SIGTERM);
            EXPECT_EQ(tool.Wait(), 130) << tool.Err();
            close(writer);
        } else {
            kill(tool.Pid(), SIGTERM);
            EXPECT_EQ(tool.Wait(), 130) << tool.Err();
        }
        EXPECT_EQ(tool.Err(), "quorrin-batch: interrupted; nothing is written\n");
        EXPECT_EQ(tool.Out(), "");
    }
}

TEST(CraftedInputsTest, TheFilesOfTwoVersionsOfTheToolAreNotJoined) {
    TempFolder folder;
    const std::vector<std::string> shards = MakeShards(folder, "t");
    std::string problem;
    std::optional<SweepRecord> record = ReadRecord(RecordPathOf(shards[1]), problem);
    ASSERT_TRUE(record) << problem;
    record->version = "0.9";
    ASSERT_TRUE(WriteRecord(RecordPathOf(shards[1]), *record, problem)) << problem;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"merge", "--out", folder / "m.csv"},
          std::vector<std::string>{"merge", "--check"},
          std::vector<std::string>{"chart", "--chart", folder / "c.png"}}) {
        const ToolResult result = RunTool(With(command, shards));
        SCOPED_TRACE(command[0] + " " + command[1]);
        EXPECT_EQ(result.status, 2);
        const std::string name = command[1] == "--check" ? "merge --check" : command[0];
        EXPECT_EQ(result.err, "quorrin-batch: " + name + " IN " + shards[1] +
                                  ": made by quorrin-batch 0.9, and " + shards[0] +
                                  " by 1.0; give the files that one version of quorrin-batch "
                                  "made\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "m.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder / "c.png"));
}

} // namespace
