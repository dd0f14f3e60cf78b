// merge and chart as a user runs them on the files of a sweep split into
// shards: the shards joined into exactly the unsplit sweep's files, merge
// --check's list of what is missing, the chart from the shards equal to the
// sweep's own, and bad inputs refused in one line, touching nothing.
#include "ToolRunner.h"

#include "batch/formats/SavedFiles.h"
#include "batch/outputs/SweepRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Real sweeps are run through the tool, once whole and once split into shards, and the files they
// leave are fed to merge and chart. RunSweepAndShards makes "whole" and "shard-1", "shard-2" and
// so on in one folder, and ShardFiles picks the shards' files of one kind from it. The unsplit
// sweep is the yardstick: merged files and charts must equal its own byte for byte. The other
// tests spoil a file or its record on purpose and check the exit status, the message and that
// nothing in the folder changed. Records lie beside their files, so a copied or altered file needs
// a record of its own to get past the first check.
struct SweepCase {
    const char* name;
    std::vector<std::string> sweep;
    // Run number n goes to shard (n - 1) % shards + 1, so neighbouring runs land in different
    // shards and merging has to interleave them again.
    int shards;
};

// Runs of every kind; the seedless fill's 3 runs in 4 shards leave the last
// one empty.
const SweepCase sweepCases[] = {
    {"seeds over chances",
     {"--chance", "2-4", "--seed", "3-7", "--generations", "40", "--every", "3", "--stop-when",
      "extinct"},
     3},
    {"one chance", {"--chance", "6", "--seed", "1-4", "--generations", "25"}, 2},
    {"a seedless fill, more shards than runs",
     {"--fill", "sharks", "--chance", "1-3", "--generations", "12", "--every", "5"},
     4},
};

// The outputs of a sweep or a shard named `name` in `folder`: a table, a
// summary, final seas and statistics.
std::vector<std::string> Outputs(const TempFolder& folder, const std::string& name) {
    // The order is what the `kind` numbers of ShardFiles index, so the two must change together.
    return {folder / (name + ".csv"), folder / (name + ".sum.csv"), folder / (name + ".sea.txt"),
            folder / (name + ".stats.csv")};
}

// An empty `shard` runs the sweep unsplit. ASSERT_EQ needs a function that returns void, and a
// failure leaves only this helper, not the test that called it.
void RunSweep(const SweepCase& c, const TempFolder& folder, const std::string& name,
              const std::string& shard, std::vector<std::string> more = {}) {
    std::vector<std::string> args = c.sweep;
    const std::vector<std::string> out = Outputs(folder, name);
    args.insert(args.end(), {"--quiet", "--jobs", "2", "--out", out[0], "--summary", out[1],
                             "--final-sea", out[2], "--stats", out[3]});
    if (!shard.empty()) {
        args.insert(args.end(), {"--shard", shard});
    }
    // Extra options come last, after the outputs and the shard.
    args.insert(args.end(), more.begin(), more.end());
    const ToolResult result = RunTool(args);
    ASSERT_EQ(result.status, 0) << c.name << " " << shard << ": " << result.err;
}

// The sweep whole as "whole", and its shards as "shard-I", each by its own
// run of the tool.
void RunSweepAndShards(const SweepCase& c, const TempFolder& folder,
                       std::vector<std::string> more = {}) {
    // Only the unsplit sweep gets `more`; a --chart passed to the shards as well would have each
    // of them draw into the same file.
    RunSweep(c, folder, "whole", "", more);
    for (int i = 1; i <= c.shards; ++i) {
        RunSweep(c, folder, "shard-" + std::to_string(i),
                 std::to_string(i) + "/" + std::to_string(c.shards));
    }
}

// The shards' files of one kind (0 table, 1 summary, 2 final seas, 3
// statistics), last shard first.
std::vector<std::string> ShardFiles(const SweepCase& c, const TempFolder& folder, int kind) {
    std::vector<std::string> files;
    // Counting down hands the files over out of order, so merge and chart have to sort them by
    // their records. With three shards, index 0 is shard 3 and index 2 is shard 1.
    for (int i = c.shards; i >= 1; --i) {
        files.push_back(Outputs(folder, "shard-" + std::to_string(i))[static_cast<size_t>(kind)]);
    }
    return files;
}

SweepRecord RecordOf(const std::string& path) {
    std::string problem;
    std::optional<SweepRecord> record = ReadRecord(RecordPathOf(path), problem);
    // EXPECT rather than ASSERT, as this function returns a value; after a failure the caller goes
    // on with an empty record.
    EXPECT_TRUE(record) << problem;
    return record.value_or(SweepRecord{});
}

TEST(SavedFilesToolTest, MergedShardsAreTheUnsplitSweepsFilesByteForByte) {
    for (const SweepCase& c : sweepCases) {
        TempFolder folder;
        RunSweepAndShards(c, folder);
        // Each kind is merged by itself, as merge refuses a mix of kinds.
        for (int kind = 0; kind < 4; ++kind) {
            const std::string whole = Outputs(folder, "whole")[static_cast<size_t>(kind)];
            // No file ending is given, so the kind can come only from what the inputs hold.
            const std::string merged = folder / ("merged-" + std::to_string(kind));
            std::vector<std::string> args{"merge", "--out", merged};
            const std::vector<std::string> shards = ShardFiles(c, folder, kind);
            args.insert(args.end(), shards.begin(), shards.end());
            const ToolResult result = RunTool(args);
            ASSERT_EQ(result.status, 0) << c.name << ", kind " << kind << ": " << result.err;
            // For the seedless fill this covers an empty shard too: the fourth file holds no run,
            // yet must be given and adds nothing.
            EXPECT_EQ(ReadFile(merged), ReadFile(whole)) << c.name << ", kind " << kind;

            // The merged file's record: the whole sweep, complete, made in
            // the parts of every shard.
            const SweepRecord record = RecordOf(merged);
            // The unsplit sweep's record gives the expected values, so no run count is written out
            // here.
            const SweepRecord wholeRecord = RecordOf(whole);
            EXPECT_EQ(record.sweep, wholeRecord.sweep) << c.name;
            EXPECT_EQ(record.shardIndex, 1);
            EXPECT_EQ(record.shardCount, 1);
            EXPECT_EQ(record.runsComplete, wholeRecord.runsInSweep);
            EXPECT_EQ(record.runsInShard, wholeRecord.runsInSweep);
            EXPECT_EQ(record.kind, wholeRecord.kind);
            EXPECT_EQ(record.bytes, static_cast<std::int64_t>(ReadFile(merged).size()));
            EXPECT_TRUE(record.finished);
            // The empty shard counts as a part like the others: four parts for three runs.
            EXPECT_EQ(record.parts.size(), static_cast<size_t>(c.shards));
        }
    }
}

// Files copied back without their records: merge joins them from their
// rows into the whole sweep's file (without a record, as nothing tells that
// every run is there), and chart draws them; what only a record can tell
// is refused in one line.
TEST(SavedFilesToolTest, FilesWithoutRecordsAreJoinedAndChartedFromTheirRows) {
    for (const SweepCase& c : sweepCases) {
        TempFolder folder;
        RunSweepAndShards(c, folder);
        TempFolder copied;
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<std::string> args{"merge", "--out",
                                          copied / ("merged-" + std::to_string(kind))};
            for (const std::string& shard : ShardFiles(c, folder, kind)) {
                const std::string copy = copied / std::filesystem::path(shard).filename().string();
                WriteFile(copy, ReadFile(shard));
                if (!ReadFile(copy).empty()) { // an empty shard's final seas tell nothing
                    args.push_back(copy);
                }
            }
            const ToolResult result = RunTool(args);
            ASSERT_EQ(result.status, 0) << c.name << ", kind " << kind << ": " << result.err;
            EXPECT_NE(result.err.find("from their rows alone; the merged file has no record"),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(ReadFile(args[2]), ReadFile(Outputs(folder, "whole")[kind]))
                << c.name << ", kind " << kind;
            EXPECT_FALSE(std::filesystem::exists(args[2] + ".json"));
        }
        std::vector<std::string> chart{"chart", "--chart", copied / "c.svg"};
        for (const std::string& shard : ShardFiles(c, folder, 0)) {
            chart.push_back(copied / std::filesystem::path(shard).filename().string());
        }
        const ToolResult drawn = RunTool(chart);
        ASSERT_EQ(drawn.status, 0) << c.name << ": " << drawn.err;
        EXPECT_NE(ReadFile(copied / "c.svg").find("tables without records, birth chance"),
                  std::string::npos)
            << c.name;
    }

    const SweepCase& c = sweepCases[0];
    TempFolder folder;
    RunSweepAndShards(c, folder);
    TempFolder copied;
    const auto copy = [&](int shard, int kind) {
        const std::string from = Outputs(folder, "shard-" + std::to_string(shard))[kind];
        const std::string to = copied / std::filesystem::path(from).filename().string();
        WriteFile(to, ReadFile(from));
        return to;
    };
    const std::string table1 = copy(1, 0);
    const std::string table2 = copy(2, 0);
    const std::string summary1 = copy(1, 1);
    const std::string stats1 = copy(1, 3);

    // A table cut within its last line, as a hard stop leaves one: the run
    // of that line is not whole and is left out, all of its rows.
    std::string problem;
    auto reader = SavedRunReader::Open(table1, SavedKind::Table, -1, problem);
    ASSERT_TRUE(reader) << problem;
    SavedRun run{};
    std::int64_t beforeLast = 0;
    for (std::int64_t whole = reader->WholeBytes(); reader->Next(run);
         whole = reader->WholeBytes()) {
        beforeLast = whole;
    }
    const std::string text = ReadFile(table1);
    for (const std::size_t cut : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE("cut by " + std::to_string(cut));
        const std::string torn = copied / "torn.csv";
        WriteFile(torn, text.substr(0, text.size() - cut));
        const ToolResult merged = RunTool({"merge", "--out", copied / "m.csv", torn});
        ASSERT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(ReadFile(copied / "m.csv"), text.substr(0, static_cast<std::size_t>(beforeLast)));
        std::filesystem::remove(copied / "m.csv");
        std::filesystem::remove(torn);
    }
    const struct {
        std::vector<std::string> args;
        std::string says;
    } refused[] = {
        {{"merge", "--out", copied / "m.csv", table1, table2, table1}, "holds too"},
        {{"merge", "--out", copied / "m.csv", table1, summary1}, "a summary, and"},
        {{"merge", "--out", copied / "m.csv", stats1}, "statistics need their records"},
        {{"merge", "--check", table1, table2}, "no record of it"},
        {{"chart", "--chart", copied / "c.png", summary1}, "a chart is drawn from tables"},
    };
    const std::vector<std::string> before = copied.Names();
    for (const auto& r : refused) {
        const ToolResult result = RunTool(r.args);
        EXPECT_EQ(result.status, 2) << r.says << ": " << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
        EXPECT_EQ(copied.Names(), before) << r.says;
    }

    // A threshold not swept has no column: the title tells the one swept
    // and not the other, which only the record knows.
    const std::string rule = copied / "rule.csv";
    const ToolResult made =
        RunTool({"--chance", "2-3", "--seed", "1-2", "--generations", "10", "--minnows-to-live",
                 "2-3", "--sharks-to-eat", "4", "--quiet", "--out", rule});
    ASSERT_EQ(made.status, 0) << made.err;
    std::filesystem::remove(rule + ".json");
    const ToolResult drawn = RunTool({"chart", "--chart", copied / "rule.svg", rule});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const std::string svg = ReadFile(copied / "rule.svg");
    EXPECT_NE(svg.find("tables without records, sharks live on 2\u2013"
                       "3 minnows, birth chances"),
              std::string::npos);
    EXPECT_EQ(svg.find("minnows eaten by"), std::string::npos);
}

TEST(SavedFilesToolTest, CheckListsTheRunsMissingOrCutShortAndPassesOnceAllAreThere) {
    const SweepCase& c = sweepCases[0]; // 15 runs, 5 a shard
    TempFolder folder;
    RunSweepAndShards(c, folder);
    const std::vector<std::string> tables = ShardFiles(c, folder, 0); // 3, 2, 1

    // Shard 2 not given: its runs, the 2nd, 5th, ... of the sweep, missing.
    ToolResult result = RunTool({"merge", "--check", tables[0], tables[2]});
    // Status 1 means that runs are missing, as against 2 for inputs that are refused. The list
    // goes to standard output and the explanation to standard error, so the list can be piped on
    // by itself.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "chance,seed,state\n"
                          "2,4,missing\n2,7,missing\n3,5,missing\n4,3,missing\n4,6,missing\n");
    EXPECT_NE(result.err.find("shard 2/3 not given"), std::string::npos) << result.err;

    // Shard 3 as a sweep stopped while writing leaves it: its record has two
    // whole runs, and the rows of the third run lie torn past them.
    SweepRecord record = RecordOf(tables[0]);
    std::string problem;
    auto reader = SavedRunReader::Open(tables[0], SavedKind::Table, -1, problem);
    ASSERT_TRUE(reader) << problem;
    SavedRun run{};
    // Shard 3 holds 2:5, 3:3, 3:6, 4:4 and 4:7. After two calls of Next, WholeBytes is the offset
    // at which 3:6 begins.
    ASSERT_TRUE(reader->Next(run) && reader->Next(run));
    const std::int64_t twoRuns = reader->WholeBytes();
    record.runsComplete = 2;
    // Bytes and runs have to agree: the record now ends exactly behind the second run.
    record.bytes = twoRuns;
    record.finished = false;
    ASSERT_TRUE(WriteRecord(RecordPathOf(tables[0]), record, problem)) << problem;
    // The 20 bytes left past the recorded length belong to run 3:6. They make it "incomplete",
    // where 4:4 and 4:7, of which nothing is there, are "missing".
    std::filesystem::resize_file(tables[0], static_cast<std::uintmax_t>(twoRuns + 20));
    result = RunTool({"merge", "--check", tables[0], tables[1], tables[2]});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "chance,seed,state\n3,6,incomplete\n4,4,missing\n4,7,missing\n");
    EXPECT_NE(result.err.find("shard 3/3 holds 2 of its 5 runs"), std::string::npos) << result.err;
    // Such a shard is not merged.
    result = RunTool({"merge", "--out", folder / "m.csv", tables[0], tables[1], tables[2]});
    // What --check merely reports with status 1, merging refuses with 2.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("shard 3/3 is not finished: 2 of its 5 runs"), std::string::npos)
        << result.err;

    // Running the shard again replaces the shortened table and its altered record by finished
    // ones.
    RunSweep(c, folder, "shard-3", "3/3");
    result = RunTool({"merge", "--check", tables[0], tables[1], tables[2]});
    EXPECT_EQ(result.status, 0) << result.err;
    // Nothing is missing, so not even the list's header is printed.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("all 15 runs of the sweep are complete"), std::string::npos);
}

// Charts of panels, and of means with the runs behind them, as well.
const SweepCase chartCases[] = {
    {"a panel for each of three sizes",
     {"--size", "8x8,10x10,12x12", "--chance", "3,7", "--seed", "1-2", "--generations", "20",
      "--stop-when", "extinct"},
     3},
    {"runs that end",
     {"--size", "10x10", "--minnows-to-live", "5", "--chance", "5", "--seed", "1-8",
      "--generations", "30", "--stop-when", "extinct"},
     3},
};

TEST(SavedFilesToolTest, TheChartFromTheShardsIsTheSweepsOwn) {
    for (const SweepCase& c : {sweepCases[0], sweepCases[1], chartCases[0], chartCases[1]}) {
        TempFolder folder;
        // The lines, which chart draws from the tables.
        RunSweepAndShards(
            c, folder,
            {"--chart", folder / "sweep.png", "--chart-size", "500x360", "--chart-kind", "lines"});
        std::vector<std::string> args{"chart", "--chart", folder / "shards.png", "--chart-size",
                                      "500x360"};
        const std::vector<std::string> tables = ShardFiles(c, folder, 0);
        const std::vector<std::string> summaries = ShardFiles(c, folder, 1);
        args.insert(args.end(), tables.begin(), tables.end());
        args.push_back(summaries.front()); // taken, and of no say
        ToolResult result = RunTool(args);
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.err.find("not finished"), std::string::npos) << result.err;
        EXPECT_TRUE(ReadFile(folder / "shards.png") == ReadFile(folder / "sweep.png")) << c.name;

        // From the whole table, and from shards of an unfinished sweep.
        result = RunTool({"chart", "--chart", folder / "whole.png", "--chart-size", "500x360",
                          Outputs(folder, "whole")[0]});
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_TRUE(ReadFile(folder / "whole.png") == ReadFile(folder / "sweep.png")) << c.name;
        result = RunTool({"chart", "--chart", folder / "part.svg", tables.back()});
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find("the sweep is not finished"), std::string::npos) << result.err;
        EXPECT_NE(ReadFile(folder / "part.svg").find("<svg"), std::string::npos);
    }
}

TEST(SavedFilesToolTest, BadInputsAreRefusedInOneLineTouchingNothing) {
    const SweepCase& sweep = sweepCases[0];
    TempFolder folder;
    RunSweepAndShards(sweep, folder);
    const std::vector<std::string> tables = ShardFiles(sweep, folder, 0); // 3, 2, 1
    const std::vector<std::string> summaries = ShardFiles(sweep, folder, 1);
    // Another sweep's shard 2.
    SweepCase other = sweep;
    other.sweep[3] = "3-8";
    RunSweep(other, folder, "other-2", "2/3");
    // Files that are not what they seem: not ours; a table without its
    // record; a table with a summary's record; a table whose record gives
    // more than it holds; a shard with one of its runs changed.
    WriteFile(folder / "notes.txt", "chance of rain\n");
    WriteFile(folder / "bare.csv", ReadFile(tables[2]));
    WriteFile(folder / "mixed.csv", ReadFile(tables[2]));
    WriteFile(folder / "mixed.csv.json", ReadFile(RecordPathOf(summaries[2])));
    WriteFile(folder / "long.csv", ReadFile(tables[2]));
    SweepRecord longer = RecordOf(tables[2]);
    longer.bytes += 100;
    std::string problem;
    ASSERT_TRUE(WriteRecord(folder / "long.csv.json", longer, problem)) << problem;
    std::string changed = ReadFile(tables[1]);
    ASSERT_NE(changed.find("\n2,4,"), std::string::npos);
    for (std::size_t at = changed.find("\n2,4,"); at != std::string::npos;
         at = changed.find("\n2,4,", at)) {
        changed[at + 3] = '5';
    }
    WriteFile(folder / "changed.csv", changed);
    WriteFile(folder / "changed.csv.json", ReadFile(RecordPathOf(tables[1])));
    // Statistics whose sums do not give the means and deviations written.
    std::string stats = ReadFile(ShardFiles(sweep, folder, 3)[1]);
    char& lastDigit = stats[stats.size() - 2];
    lastDigit = lastDigit == '9' ? '8' : static_cast<char>(lastDigit + 1);
    WriteFile(folder / "changed.stats.csv", stats);
    WriteFile(folder / "changed.stats.csv.json",
              ReadFile(RecordPathOf(ShardFiles(sweep, folder, 3)[1])));
    const std::vector<std::string> statistics = ShardFiles(sweep, folder, 3);
    WriteFile(folder / "out.csv", "kept\n");
    WriteFile(folder / "out.png", "kept\n");

    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        const char* problem; // for both commands; "" where merge only
        const char* mergeProblem;
    } cases[] = {
        {"no inputs", {}, "IN: none given", nullptr},
        {"not ours",
         {folder / "notes.txt"},
         "notes.txt: not a table, summary, final seas",
         nullptr},
        {"a missing input", {tables[2], folder / "gone.csv"}, "gone.csv: no such file", nullptr},
        {"no record, beside files with theirs",
         {tables[2], folder / "bare.csv"},
         "bare.csv: no record of it",
         nullptr},
        {"a record of another file",
         {folder / "mixed.csv"},
         "the record does not match its file",
         nullptr},
        {"a record longer than its file",
         {folder / "long.csv"},
         "the record does not match its file",
         nullptr},
        {"different sweeps",
         {tables[2], folder / "other-2.csv", tables[0]},
         "other-2.csv: of another sweep than",
         nullptr},
        {"a shard twice", {tables[2], tables[1], tables[1]}, "shard 2/3 again", nullptr},
        {"a run that is not the sweep's",
         {tables[2], folder / "changed.csv", tables[0]},
         "a run of chance 2 seed 5 where the sweep's shard 2/3 has chance 2 seed 4",
         nullptr},
        {"a shard missing", {tables[2], tables[1]}, nullptr, "shard 3/3 is not given"},
        {"statistics that do not hold together",
         {statistics[2], folder / "changed.stats.csv", statistics[0]},
         nullptr,
         "expected a row of statistics as quorrin-batch writes it"},
        {"files of two kinds", {tables[2], summaries[1], tables[0]}, nullptr, "a summary, and"},
    };
    const std::vector<std::string> before = folder.Names();
    for (const Case& c : cases) {
        for (const bool merge : {true, false}) {
            const char* expected = merge && c.mergeProblem ? c.mergeProblem : c.problem;
            if (expected == nullptr) {
                continue;
            }
            std::vector<std::string> args =
                merge ? std::vector<std::string>{"merge", "--out", folder / "out.csv"}
                      : std::vector<std::string>{"chart", "--chart", folder / "out.png"};
            args.insert(args.end(), c.inputs.begin(), c.inputs.end());
            const ToolResult result = RunTool(args);
            const std::string command = merge ? "merge" : "chart";
            EXPECT_EQ(result.status, 2) << command << ", " << c.name << ": " << result.err;
            EXPECT_EQ(Lines(result.err).size(), 1u)
                << command << ", " << c.name << ": " << result.err;
            EXPECT_TRUE(result.err.starts_with("quorrin-batch: " + command + " ")) << result.err;
            EXPECT_NE(result.err.find(expected), std::string::npos)
                << command << ", " << c.name << ": " << result.err;
            EXPECT_EQ(folder.Names(), before) << command << ", " << c.name;
            EXPECT_EQ(ReadFile(folder / "out.csv"), "kept\n");
            EXPECT_EQ(ReadFile(folder / "out.png"), "kept\n");
        }
    }
    // Nor is an input merged over.
    const std::string shard1 = ReadFile(tables[2]);
    const ToolResult result =
        RunTool({"merge", "--out", tables[2], tables[2], tables[1], tables[0]});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("the same file as IN"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(tables[2]), shard1);
    EXPECT_EQ(folder.Names(), before);

    // Nor an input's record, as the output or as the output's record.
    const std::string record1 = ReadFile(tables[2] + ".json");
    const struct {
        std::string out;
        std::string expected;
    } records[] = {
        {tables[2] + ".json", "the record of IN " + tables[2]},
        {tables[1] + ".json", "the record of IN " + tables[1]},
        // the output's record, TABLE.json.json, a link to the shard's record
        {folder / "linked.csv", "would replace the record of IN " + tables[2]},
    };
    ASSERT_EQ(symlink((tables[2] + ".json").c_str(), (folder / "linked.csv.json").c_str()), 0);
    const std::vector<std::string> withLink = folder.Names();
    for (const auto& c : records) {
        const ToolResult refused =
            RunTool({"merge", "--out", c.out, tables[2], tables[1], tables[0]});
        EXPECT_EQ(refused.status, 2) << c.out << ": " << refused.err;
        EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
        EXPECT_NE(refused.err.find(c.expected), std::string::npos) << refused.err;
        EXPECT_EQ(ReadFile(tables[2] + ".json"), record1);
        EXPECT_EQ(folder.Names(), withLink);
    }
    // A record's name taken by a folder: refused, as by a sweep.
    ASSERT_EQ(mkdir((folder / "dir.csv.json").c_str(), 0755), 0);
    const ToolResult folderRecord =
        RunTool({"merge", "--out", folder / "dir.csv", tables[2], tables[1], tables[0]});
    EXPECT_EQ(folderRecord.status, 2) << folderRecord.err;
    EXPECT_NE(folderRecord.err.find("dir.csv.json, and that is a folder"), std::string::npos)
        << folderRecord.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "dir.csv"));
}

TEST(SavedFilesToolTest, TheCommandsTakeTheirOwnOptionsOnly) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"merge", "a.csv"}, "--out (not given): merge writes the merged file to --out FILE"},
        {{"merge", "--check", "--out", "m.csv", "a.csv"}, "--out m.csv: merge either writes"},
        {{"chart", "a.csv"}, "--chart (not given): chart draws into --chart FILE"},
        {{"chart", "--chart", "c.gif", "a.csv"}, "--chart c.gif: a chart is a .png or .svg file"},
        {{"chart", "--chart", "c.png", "--chart-size", "0x5", "a.csv"}, "--chart-size 0x5:"},
        {{"--chance", "3", "merge", "--check", "a.csv"},
         "--chance 3: merge, chart and rule take only"},
    };
    for (const Case& c : cases) {
        const ToolResult result = RunTool(c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
