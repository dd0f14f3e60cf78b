// The record beside a sweep's files: written and read back field for field,
// one sweep told from another by its definition alone, records that are not
// ours refused in a line, a record replaced whole or not at all, and made
// with the mode of the file it tells of.
#include "batch/outputs/SweepRecord.h"
#include "batch/base/NumberList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The numbers have to agree, since ParseRecord refuses a record whose counts do not: shard 2 is
// within 4, and the 7 runs complete are within the shard's 15. Other tests start from this record
// and spoil one thing at a time.
SweepRecord SampleRecord() {
    SweepRecord record;
    record.version = "1.0";
    // The quotes in the file name have to be escaped in the JSON and come back unchanged.
    record.command = {"quorrin-batch", "--chance", "1-3", "--out", "t \"1\".csv"};
    Sweep sweep;
    // The chances 1000, 2000 and 3000 with seeds 1 to 20 make 3 * 20 = 60 runs, of which one shard
    // of four has 15.
    sweep.values[ChanceRow] = {{1000, 3000, 1000}};
    sweep.values[SeedRow] = {{1, 20}};
    record.sweep = SweepDefinition(sweep, RunLimits{.generations = 50, .every = 5});
    record.shardIndex = 2;
    record.shardCount = 4;
    record.runsInSweep = 60;
    record.runsInShard = 15;
    record.runsComplete = 7;
    record.kind = "summary";
    record.bytes = 12345;
    // The second part starts at run 7, where runsComplete stands, and its end time is empty
    // because it is still running.
    record.parts = {
        {"node1", 4242, "2026-12-15T21:00:00Z", "2026-12-15T21:05:00Z", 0, 15, "interrupted"},
        {"node2", 77, "2026-12-15T22:00:00Z", "", 7, 15, "running"}};
    return record;
}

// The result is dereferenced without a check, so `text` must be a list that parses, with numbers
// from 0 to 2147483647.
std::vector<NumberRange> Numbers(const std::string& text) {
    std::string problem;
    return *ParseNumberList(text, 0, 2147483647, problem);
}

// Each object owns its folder and removes it with all it holds, also when a failed ASSERT returns
// early from a test. A copy would remove the same folder, so pass it by reference.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "sweep-record-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's, so it needs the string's own writable
        // buffer.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened gives an empty string, which then fails the comparison with a
// record's text.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SweepRecordTest, WrittenAndReadBackFieldForField) {
    const SweepRecord record = SampleRecord();
    std::string problem;
    const std::optional<SweepRecord> back = ParseRecord(RecordText(record), problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(*back, record);

    // The names the files of several helpers agree on.
    const nlohmann::json document = nlohmann::json::parse(RecordText(record));
    // Reading back what was written would still succeed if a key were renamed in writer and reader
    // alike; these lines hold the names themselves.
    EXPECT_EQ(document["format"], 1);
    EXPECT_EQ(document["shard"]["index"], 2);
    EXPECT_EQ(document["runs"]["complete"], 7);
    EXPECT_EQ(document["output"]["kind"], "summary");
    EXPECT_EQ(document["output"]["bytes"], 12345);
    EXPECT_EQ(document["parts"][0]["ended_by"], "interrupted");
    EXPECT_EQ(document["parts"][1]["runs_from"], 7);
    EXPECT_EQ(document["sweep"]["seeds"], "1-20");
    // With no stop condition set, the key is still there, holding an empty list.
    EXPECT_EQ(document["sweep"]["stop_when"], nlohmann::json::array());
    EXPECT_EQ(RecordPathOf("out/t.csv"), "out/t.csv.json");
}

TEST(SweepRecordTest, OneSweepHoweverItsCommandLineSpelledIt) {
    Sweep a;
    ASSERT_TRUE(a.SetValues(ChanceRow, "1-3"));
    a.values[SeedRow] = Numbers("1-10,12");
    Sweep b = a;
    // Order and repeats do not count: "3,2,1,2" becomes "1-3". Likewise the seeds "12,1-5,6-10"
    // are sorted and the adjoining ranges joined, giving "1-10,12".
    ASSERT_TRUE(b.SetValues(ChanceRow, "3,2,1,2"));
    b.values[SeedRow] = Numbers("12,1-5,6-10");
    b.shardIndex = 3; // the shard is not the sweep
    b.shardCount = 5;
    RunLimits limits{.generations = 100, .every = 10, .stopExtinct = true};
    EXPECT_EQ(SweepDefinition(a, limits), SweepDefinition(b, limits));
    EXPECT_EQ(SweepDefinition(a, limits)["chances"], "1-3");
    EXPECT_EQ(SweepDefinition(a, limits)["seeds"], "1-10,12");

    // Each of these makes another sweep.
    const nlohmann::json base = SweepDefinition(a, limits);
    Sweep otherSeeds = a;
    otherSeeds.values[SeedRow] = Numbers("1-10");
    EXPECT_NE(SweepDefinition(otherSeeds, limits), base);
    Sweep seedless = a;
    seedless.values[SeedRow] = {{-1, -1}};
    RunLimits sharks = limits;
    sharks.fill = Fill::Sharks;
    // A seed range of -1 to -1, here with a sea filled with sharks, is written as JSON null and
    // not as the number.
    EXPECT_EQ(SweepDefinition(seedless, sharks)["seeds"], nullptr);
    // Each of these differs from `limits` in one field, so a field left out of the definition
    // would show here.
    for (RunLimits other :
         {RunLimits{.generations = 101, .every = 10, .stopExtinct = true},
          RunLimits{.generations = 100, .every = 5, .stopExtinct = true},
          RunLimits{.generations = 100, .every = 10},
          RunLimits{.generations = 100, .every = 10, .stopExtinct = true, .stopStill = true}}) {
        EXPECT_NE(SweepDefinition(a, other), base);
    }
    // A sea of one's own by its cells: one changed cell is another sweep.
    RunLimits given = limits;
    given.fill = Fill::Given;
    given.initialSea.assign((std::size_t{SeaSize} * SeaSize), 0);
    const nlohmann::json withSea = SweepDefinition(a, given);
    EXPECT_EQ(withSea["initial"].get<std::string>().rfind("sha256:", 0), 0u);
    // The last cell is the one changed, so a digest that stopped short of the sea's end would be
    // caught.
    given.initialSea[(std::size_t{SeaSize} * SeaSize) - 1] = 1;
    EXPECT_NE(SweepDefinition(a, given), withSea);

    SweepRecord first = SampleRecord();
    SweepRecord second = SampleRecord();
    // Shards 1 and 2 of the same four belong to one sweep; a split into three deals the runs out
    // differently, so the count matters where the index does not.
    second.shardIndex = 1;
    EXPECT_TRUE(first.SameSweep(second));
    second.shardCount = 3;
    EXPECT_FALSE(first.SameSweep(second));
}

TEST(SweepRecordTest, WhatIsNotOurRecordIsToldInAFewWords) {
    const nlohmann::json good = nlohmann::json::parse(RecordText(SampleRecord()));
    // Works only for members of an object: the pointer's last step is used as a key, and erasing
    // by key from an array throws.
    auto without = [&](const nlohmann::json::json_pointer& pointer) {
        nlohmann::json changed = good;
        changed[pointer.parent_pointer()].erase(pointer.back());
        return changed.dump();
    };
    auto with = [&](const nlohmann::json::json_pointer& pointer, const nlohmann::json& value) {
        nlohmann::json changed = good;
        changed[pointer] = value;
        return changed.dump();
    };
    using Pointer = nlohmann::json::json_pointer;
    // `problem` is only the start of the message expected, so a row can leave out a detail such as
    // the byte where a cut-off text fails. The last two rows are well formed but contradict
    // themselves: 16 runs complete of 15, and shard 5 of 4.
    const struct {
        std::string text;
        std::string problem;
    } cases[] = {
        {"", "not JSON (at byte 1)"},
        {RecordText(SampleRecord()).substr(0, 100), "not JSON"},
        {"[1, 2]", "not a record of quorrin-batch (no \"format\")"},
        {R"({"chance": 1})", "not a record of quorrin-batch (no \"format\")"},
        {with(Pointer("/format"), 2), "a record of format 2; this tool reads format 1"},
        {with(Pointer("/format"), "one"), "\"format\" is not of the right kind"},
        // Numbers beyond what the fields hold, told as written rather than
        // as they would wrap.
        {with(Pointer("/format"), 1e40), "a record of format 1e+40; this tool reads format 1"},
        {with(Pointer("/format"), 1.5), "a record of format 1.5; this tool reads format 1"},
        {with(Pointer("/output/bytes"), 1e40), "\"bytes\" is 1e+40, not a whole number"},
        {with(Pointer("/output/bytes"), std::numeric_limits<std::uint64_t>::max()),
         "\"bytes\" is 18446744073709551615, out of range"},
        {with(Pointer("/parts/0/pid"), 0.5), "a part in \"parts\": \"pid\" is 0.5, not a whole"},
        {without(Pointer("/runs/complete")), "no \"complete\""},
        {with(Pointer("/sweep"), "1-3"), "\"sweep\" is not an object"},
        {with(Pointer("/output/bytes"), "many"), "\"bytes\" is not of the right kind"},
        {with(Pointer("/output/kind"), "chart"), "\"output\" of an unknown kind \"chart\""},
        {with(Pointer("/parts/0/pid"), nullptr), "a part in \"parts\": \"pid\" is not"},
        {with(Pointer("/parts/1"), 3), "a part in \"parts\": not an object"},
        {with(Pointer("/runs/complete"), 16), "numbers that do not fit together"},
        {with(Pointer("/shard/index"), 5), "numbers that do not fit together"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(ParseRecord(c.text, problem)) << c.text;
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

TEST(SweepRecordTest, ReplacedWholeOrNotAtAllAndReadBackFromItsFile) {
    TempFolder folder;
    const std::string path = (folder.Path() / "t.csv.json").string();
    SweepRecord record = SampleRecord();
    std::string problem;
    ASSERT_TRUE(WriteRecord(path, record, problem)) << problem;
    // The second write differs from the first, so an old file left in place would be noticed.
    record.runsComplete = 8;
    record.parts.back().endedBy = "finished";
    ASSERT_TRUE(WriteRecord(path, record, problem)) << problem;
    EXPECT_EQ(Slurp(path), RecordText(record));
    std::optional<SweepRecord> back = ReadRecord(path, problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(*back, record);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

    // A record that cannot be put in place leaves nothing.
    const std::string nowhere = (folder.Path() / "gone" / "t.csv.json").string();
    EXPECT_FALSE(WriteRecord(nowhere, record, problem));
    EXPECT_NE(problem.find("gone/t.csv.json"), std::string::npos) << problem;
    // A folder in the way of the name: the old name stays as it was, and the
    // temporary file goes.
    fs::create_directory(folder.Path() / "in-the-way.json");
    // A file cannot be renamed over a folder, so this write fails at its last step, after the new
    // text has been written.
    EXPECT_FALSE(WriteRecord((folder.Path() / "in-the-way.json").string(), record, problem));
    EXPECT_TRUE(fs::is_directory(folder.Path() / "in-the-way.json"));
    // The two entries are the record written earlier and the folder in the way.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);

    // Reading names the file and the fault, in one line.
    EXPECT_FALSE(ReadRecord(nowhere, problem));
    EXPECT_EQ(problem, nowhere + ": cannot be read (No such file or directory)");
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // ReadRecord opens it.
    std::ofstream(folder.Path() / "table.csv.json") << "chance,seed\n1,2\n";
    EXPECT_FALSE(ReadRecord((folder.Path() / "table.csv.json").string(), problem));
    EXPECT_EQ(problem.rfind((folder.Path() / "table.csv.json").string() + ": not JSON", 0), 0u)
        << problem;
}

// A record is read by whoever may read the file it tells of: it takes that
// file's mode (its read and write bits), or where there is no such file yet
// the mode a new file gets.
TEST(SweepRecordTest, ARecordTakesTheModeOfItsFile) {
    // An existing file's mode is taken whatever the umask: 0664 stays 0664 under 077, and 0755
    // loses its execute bits to give 0644. Without a file the umask applies to 0666, so 027 gives
    // 0640.
    const struct {
        int fileMode; // -1: no file
        mode_t mask;
        int recordMode;
    } cases[] = {
        {0640, 022, 0640}, {0600, 022, 0600}, {0664, 077, 0664},
        {0755, 022, 0644}, {-1, 022, 0644},   {-1, 027, 0640},
    };
    for (const auto& c : cases) {
        std::ostringstream trace;
        trace << std::oct << "file " << c.fileMode << ", umask " << c.mask;
        SCOPED_TRACE(trace.str());
        TempFolder folder;
        const fs::path file = folder.Path() / "t.csv";
        if (c.fileMode >= 0) {
            std::ofstream(file) << "chance,seed\n";
            // The mode is set explicitly, as the stream creates the file under the umask of
            // whoever runs the test.
            fs::permissions(file, static_cast<fs::perms>(c.fileMode));
        }
        const mode_t before = umask(c.mask);
        std::string problem;
        const bool written = WriteRecord(file.string() + ".json", SampleRecord(), problem);
        // The umask belongs to the whole process. It is put back before the ASSERT, which may
        // return, so that later cases and tests do not inherit it.
        umask(before);
        ASSERT_TRUE(written) << problem;
        struct stat status {};
        ASSERT_EQ(stat((file.string() + ".json").c_str(), &status), 0);
        // The mask drops the file type bits that stat reports along with the permissions.
        EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(c.recordMode));
    }
}

} // namespace
