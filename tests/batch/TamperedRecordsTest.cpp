// Records that say more than their files hold: a run cut short at a line
// end that the record's length still counts whole, a record finished with
// runs missing. Resume, merge --check, merge and chart each refuse them in
// one line, touching nothing.
#include "ToolRunner.h"

#include "batch/outputs/SweepRecord.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::vector<std::string> Sweep{"--chance", "3-4",     "--seed",        "1-2", "--every",
                                     "4",        "--quiet", "--generations", "60"};

SweepRecord RecordOf(const std::string& path) {
    std::string problem;
    const std::optional<SweepRecord> record = ReadRecord(RecordPathOf(path), problem);
    EXPECT_TRUE(record) << problem;
    return record.value_or(SweepRecord{});
}

void Rewrite(const std::string& path, const SweepRecord& record) {
    std::string problem;
    ASSERT_TRUE(WriteRecord(RecordPathOf(path), record, problem)) << problem;
}

// Drops the last `rows` lines of the table and moves its record's length
// back with them, as if the last run had been cut at a line end.
void CutLastRows(const std::string& path, std::size_t rows) {
    std::string text = ReadFile(path);
    for (std::size_t i = 0; i < rows; ++i) {
        text.erase(text.rfind('\n', text.size() - 2) + 1);
    }
    WriteFile(path, text);
    SweepRecord record = RecordOf(path);
    record.bytes = static_cast<std::int64_t>(text.size());
    Rewrite(path, record);
}

TEST(TamperedRecordsTest, ARunCutShortAtALineEndIsNotTakenForWhole) {
    TempFolder folder;
    const std::string shard1 = folder / "t1.csv";
    const std::string shard2 = folder / "t2.csv";
    ASSERT_EQ(RunTool(With(Sweep, {"--shard", "1/2", "--out", shard1})).status, 0);
    ASSERT_EQ(RunTool(With(Sweep, {"--shard", "2/2", "--out", shard2})).status, 0);
    CutLastRows(shard2, 3);
    const std::string cut = ReadFile(shard2);
    const struct {
        std::vector<std::string> args;
        const char* command;
    } refused[] = {
        {{"merge", "--check", shard1, shard2}, "merge --check"},
        {{"merge", "--out", folder / "m.csv", shard1, shard2}, "merge"},
        {{"chart", "--chart", folder / "c.svg", shard1, shard2}, "chart"},
    };
    const std::vector<std::string> before = folder.Names();
    for (const auto& c : refused) {
        const ToolResult result = RunTool(c.args);
        EXPECT_EQ(result.status, 2) << c.command << ": " << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_TRUE(result.err.starts_with(std::string("quorrin-batch: ") + c.command + " IN " +
                                           shard2 + ": line "))
            << result.err;
        EXPECT_NE(result.err.find("is not whole: it ends at generation 48 of 60"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(folder.Names(), before) << c.command;
    }

    // Resume of the cut shard, its record saying it is not finished.
    SweepRecord record = RecordOf(shard2);
    record.finished = false;
    Rewrite(shard2, record);
    const ToolResult resumed =
        RunTool(With(Sweep, {"--shard", "2/2", "--out", shard2, "--resume"}));
    EXPECT_EQ(resumed.status, 2) << resumed.err;
    EXPECT_EQ(Lines(resumed.err).size(), 1u) << resumed.err;
    EXPECT_NE(resumed.err.find("the run there is not whole (it ends at generation 48 of 60"),
              std::string::npos)
        << resumed.err;
    EXPECT_EQ(ReadFile(shard2), cut);
}

TEST(TamperedRecordsTest, ARecordFinishedWithRunsMissingIsRefused) {
    TempFolder folder;
    const std::string table = folder / "t.csv";
    ASSERT_EQ(RunTool(With(Sweep, {"--out", table})).status, 0);
    SweepRecord record = RecordOf(table);
    record.runsComplete = 3;
    Rewrite(table, record);
    const std::string kept = ReadFile(table);
    const ToolResult resumed = RunTool(With(Sweep, {"--out", table, "--resume"}));
    EXPECT_EQ(resumed.status, 2) << resumed.err;
    EXPECT_NE(resumed.err.find("\"finished\" with 3 of its 4 runs complete"), std::string::npos)
        << resumed.err;
    EXPECT_EQ(ReadFile(table), kept);
    const ToolResult merged = RunTool({"merge", "--out", folder / "m.csv", table});
    EXPECT_EQ(merged.status, 2) << merged.err;
    EXPECT_NE(merged.err.find("\"finished\" with 3 of its 4 runs complete"), std::string::npos)
        << merged.err;
}

} // namespace
