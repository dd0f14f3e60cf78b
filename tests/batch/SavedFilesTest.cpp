// Saved tables, summaries and final seas read back run by run: the kind told
// by the first line, whole runs handed on with their bytes as they lie in the
// file, a torn tail told apart from a fault, and faults named by their line.
#include "batch/formats/SavedFiles.h"
#include "ToolRunner.h"
#include "batch/base/ChanceText.h"
#include "batch/formats/FileHeaders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The headers as strings, so that the cases can join rows to them with +. Each ends with its line
// end, which the cases of a cut header take off again.
const std::string Table(TableHeader);
const std::string Summary(SummaryHeader);
const std::string OutcomesSummary(SummaryOutcomesHeader);

// A sea of one kind of cell, 100 rows of 100 cells. With its line end a row is 101 bytes and the
// sea 10,100, numbers that the limits and block sizes below build on.
std::string Sea(char cell) {
    std::string sea;
    for (int y = 0; y < 100; ++y) {
        sea += std::string(100, cell) + "\n";
    }
    return sea;
}

// Every run of the file: "chance:seed" (seed empty when none), space
// separated, or the problem.
struct ReadBack {
    std::string runs;
    std::string text; // the runs' bytes, joined
    // The bytes up to the end of the last whole run, header included. Together with torn they make
    // up the file.
    std::int64_t whole = 0;
    std::int64_t torn = 0;
    std::string problem;
};

// Reads a file to its end and gathers what the reader tells. A failure to open comes back as a
// problem starting with "open: ", which lets the cases tell it from a fault met while reading
// runs.
ReadBack ReadAll(const std::string& path, std::optional<SavedKind> expected, std::int64_t limit,
                 std::size_t blockBytes = SavedRunReader::DefaultBlockBytes) {
    ReadBack back;
    std::string problem;
    auto reader = SavedRunReader::Open(path, expected, limit, problem, blockBytes);
    if (!reader) {
        back.problem = "open: " + problem;
        return back;
    }
    SavedRun run{};
    while (reader->Next(run)) {
        // A negative seed means the run has none, so it is shown as a chance with nothing after
        // the colon, such as "5:".
        back.runs += (back.runs.empty() ? "" : " ") + ChanceText(run.chance) + ":" +
                     (run.seed >= 0 ? std::to_string(run.seed) : "");
        back.text += run.text;
    }
    // Next returns false both at the end and at a fault, and only the problem tells which. The
    // byte counts are likewise taken after the last call, when they cover the whole file.
    back.problem = reader->Problem();
    back.whole = reader->WholeBytes();
    back.torn = reader->TornBytes();
    return back;
}

TEST(SavedFilesTest, RunsAreHandedOnWholeAndATornTailIsCounted) {
    // Three rows of chance 3 seed 7, then two of seed 8. The rows of seed 8 are 14 bytes each,
    // which the torn counts below rest on.
    const std::string twoRuns = "3,7,0,10,20,0\n3,7,5,11,19,4\n3,7,9,0,25,6\n"
                                "3,8,0,12,18,0\n3,8,5,13,17,2\n";
    const std::string seaRun = "# chance 2 seed 5 generation 9\n" + Sea('S');
    const std::string seedless = "# chance 4 seed  generation 1\n" + Sea('.');
    const std::string summaryRow = "1,4,10,extinct,,7,0,12.500,30,5,8.000,11\n";
    struct Case {
        const char* name;
        std::string content;
        // With no kind given, the first line decides. An empty file has no first line, so the case
        // "none yet" can only be read because it names final seas.
        std::optional<SavedKind> expected;
        // How many bytes of the file count, with -1 for all of them. Whole runs that lie past it
        // are torn tail too: a limit of 0 leaves nothing but tail.
        std::int64_t limit;
        const char* runs;
        // The bytes after the last whole run. When "3,8,9,1" follows the two rows of seed 8, the
        // run is unfinished, so 14 + 14 + 7 = 35 bytes are torn. Without the last line end it is
        // 28 - 1 = 27, and past the limit 12 + 5 = 17.
        std::int64_t torn;
    } cases[] = {
        {"table", Table + twoRuns, std::nullopt, -1, "3:7 3:8", 0},
        {"table, header only", Table, SavedKind::Table, -1, "", 0},
        {"table, seedless", Table + "5,,0,1,2,0\n5,,1,1,2,0\n6,,0,3,4,0\n", {}, -1, "5: 6:", 0},
        {"table, a line cut short", Table + twoRuns + "4,1,0,1", {}, -1, "3:7 3:8", 7},
        // The rows of a run before a line cut short are not all it has: the
        // run is the torn tail.
        {"table, a line of its last run cut short", Table + twoRuns + "3,8,9,1", {}, -1, "3:7", 35},
        {"table, its last line end missing",
         Table + twoRuns.substr(0, twoRuns.size() - 1),
         {},
         -1,
         "3:7",
         27},
        {"table, past its limit",
         Table + twoRuns + "3,9,0,1,1,0\n3,9,1",
         {},
         static_cast<std::int64_t>(Table.size() + twoRuns.size()),
         "3:7 3:8",
         17},
        {"summary", Summary + summaryRow + "1,5,3,still,2,,0,1.000,3,1,1.000,1\n",
         SavedKind::Summary, -1, "1:4 1:5", 0},
        {"summary, a line cut short", Summary + summaryRow + "1,5,3,sti", {}, -1, "1:4", 9},
        {"summary with the outcome columns",
         OutcomesSummary + "1,4,10,extinct,,7,0,12.500,30,5,8.000,11,minnows-gone,,\n" +
             "6.5,5,9,limit,,,4,5.000,6,1,1.500,2,coexisting,4.000,1.000\n",
         SavedKind::Summary, -1, "1:4 6.5:5", 0},
        {"final seas", seaRun + seedless, SavedKind::FinalSeas, -1, "2:5 4:", 0},
        {"final seas, a sea cut short", seaRun + seedless.substr(0, 500), {}, -1, "2:5", 500},
        {"final seas, none yet", "", SavedKind::FinalSeas, -1, "", 0},
        {"final seas, none within the limit", seaRun, SavedKind::FinalSeas, 0, "",
         static_cast<std::int64_t>(seaRun.size())},
    };
    TempFolder folder;
    // A sea is longer than the smaller block: read in several.
    for (const std::size_t blockBytes : {std::size_t{4096}, SavedRunReader::DefaultBlockBytes}) {
        for (const Case& c : cases) {
            const std::string path = folder / "saved";
            WriteFile(path, c.content);
            const ReadBack back = ReadAll(path, c.expected, c.limit, blockBytes);
            EXPECT_EQ(back.problem, "") << c.name;
            EXPECT_EQ(back.runs, c.runs) << c.name;
            EXPECT_EQ(back.torn, c.torn) << c.name;
            // Every byte of the file has to be either whole or torn, so none is lost or counted
            // twice, whatever the block size.
            EXPECT_EQ(back.whole + back.torn, static_cast<std::int64_t>(c.content.size()))
                << c.name;
            // The header and the runs' bytes are the file's whole part, unchanged.
            const bool hasHeader = c.content.starts_with("chance,");
            // Only tables and summaries start with "chance,". In final seas the first line already
            // belongs to a run and comes with its text, so there is no header to add.
            const std::string header =
                hasHeader ? c.content.substr(0, c.content.find('\n') + 1) : "";
            EXPECT_EQ(header + back.text, c.content.substr(0, static_cast<std::size_t>(back.whole)))
                << c.name;
        }
    }
}

TEST(SavedFilesTest, ATableRunComesWithItsRowsAndRunsLongerThanABlockStayWhole) {
    // Two runs, the first far longer than the block read at once.
    std::string content = Table;
    // Generations 0 to 5000 make 5001 rows of at least 18 bytes, over 90,000 bytes in one run,
    // against blocks of 4096.
    const int generations = 5000;
    for (int g = 0; g <= generations; ++g) {
        // The sharks column runs from -3 to 3, so negative numbers are read as well. The last row
        // has 5000 % 7 - 3 = -1.
        content += "10,123456," + std::to_string(g) + "," + std::to_string(g % 7 - 3) + ",4,5\n";
    }
    content += "10,123457,0,1,2,0\n";
    TempFolder folder;
    WriteFile(folder / "t.csv", content);
    std::string problem;
    auto reader = SavedRunReader::Open(folder / "t.csv", std::nullopt, -1, problem, 4096);
    ASSERT_TRUE(reader) << problem;
    EXPECT_EQ(reader->Kind(), SavedKind::Table);
    SavedRun run{};
    ASSERT_TRUE(reader->Next(run)) << reader->Problem();
    // The rows come through a pointer, so it is checked before anything below reads through it.
    ASSERT_NE(run.rows, nullptr);
    ASSERT_EQ(run.rows->size(), static_cast<std::size_t>(generations + 1));
    EXPECT_EQ(run.line, 2);
    const TableRow& last = run.rows->back();
    // The chance is held in parts, and the text "10" is the full number of them, ChanceParts.
    EXPECT_EQ(last.chance, ChanceParts);
    EXPECT_EQ(last.seed, 123456);
    EXPECT_EQ(last.generation, generations);
    EXPECT_EQ(last.sharks, generations % 7 - 3);
    EXPECT_EQ(last.minnows, 4);
    EXPECT_EQ(last.changed, 5);
    // The 18 is the length of the second run's single row, line end included, so the first run's
    // text is everything between the header and that row.
    EXPECT_EQ(run.text.size(), content.size() - Table.size() - 18);
    ASSERT_TRUE(reader->Next(run));
    EXPECT_EQ(run.line, generations + 3);
    EXPECT_EQ(run.rows->size(), 1u);
    EXPECT_EQ(run.text, "10,123457,0,1,2,0\n");
    EXPECT_FALSE(reader->Next(run));
    EXPECT_EQ(reader->Problem(), "");
}

// What a sink is handed.
class Recorder : public RunSink {
public:
    // Only the generation is kept, which is enough to show that each row arrives once and in
    // order.
    void Row(const TableRow& row) override { text += std::to_string(row.generation) + " "; }
    // The end is written into the same text as the rows, so the comparison also shows that it
    // comes after the last of them.
    void RunFinished(const RunEnd& end) override {
        text += "end " + ChanceText(end.chance) + ":" + std::to_string(end.seed) + " ran " +
                std::to_string(end.generationsRun) + ", no sharks " +
                std::to_string(end.firstNoSharks) + ", no minnows " +
                std::to_string(end.firstNoMinnows);
    }
    std::string text;
};

TEST(SavedFilesTest, ARunReplayedHandsOnItsRowsAndAnEndToldByThem) {
    TempFolder folder;
    // Rows may skip generations. In the first run sharks are 0 at generation 10 and minnows at 20,
    // and later rows without them must not replace those numbers. The second run keeps both to its
    // end, for which -1 is expected.
    WriteFile(folder / "t.csv", Table + "2,9,0,5,5,0\n2,9,10,0,9,3\n2,9,20,-1,0,3\n2,9,25,0,0,1\n" +
                                    "2,10,0,5,5,0\n2,10,7,6,6,1\n");
    std::string problem;
    auto reader = SavedRunReader::Open(folder / "t.csv", SavedKind::Table, -1, problem);
    ASSERT_TRUE(reader) << problem;
    SavedRun run{};
    std::string replayed;
    while (reader->Next(run)) {
        // A new recorder for each run, so that nothing of the run before stands in its text.
        Recorder recorder;
        ReplayRun(run, recorder);
        replayed += recorder.text + "; ";
    }
    EXPECT_EQ(replayed, "0 10 20 25 end 2:9 ran 25, no sharks 10, no minnows 20; "
                        "0 7 end 2:10 ran 7, no sharks -1, no minnows -1; ");
}

TEST(SavedFilesTest, FilesThatAreNotOursOrDoNotHoldTogetherAreNamedByTheirFault) {
    // Statistics are recognised by their header but cannot be read run by run, so opening them has
    // to name what they are.
    const std::string statistics(StatisticsHeader);
    struct Case {
        const char* name;
        std::string content;
        std::optional<SavedKind> expected;
        std::int64_t limit;
        // The start of the expected message, with "open: " when the file is refused at once and
        // "line N: " when a run fails. The rest of the message may vary.
        const char* problem;
    } cases[] = {
        {"another file", "hello\n", {}, -1, "open: not a table, summary, final seas or statistics"},
        {"an empty file", "", {}, -1, "open: an empty file"},
        {"statistics", statistics, {}, -1, "open: statistics, not a table"},
        {"the header without its line end",
         Table.substr(0, Table.size() - 1),
         {},
         -1,
         "open: not a table"},
        {"another kind than expected", Summary, SavedKind::Table, -1,
         "open: a file of kind summary, not table"},
        {"shorter than its record",
         Table,
         {},
         100,
         "open: holds 46 bytes, fewer than the 100 its record gives"},
        {"a run starting late",
         Table + "1,1,3,1,1,0\n",
         {},
         -1,
         "line 2: a run's first row is its generation 0, not 3"},
        {"a row of another run",
         Table + "1,1,0,1,1,0\n1,2,1,1,1,0\n",
         {},
         -1,
         "line 3: a row of chance 1 seed 2 within the run of chance 1 seed 1"},
        {"generations out of order",
         Table + "1,1,0,1,1,0\n1,1,4,1,1,0\n1,1,4,1,1,0\n",
         {},
         -1,
         "line 4: generation 4 after 4"},
        {"a row that is not a row",
         Table + "1,1,0,1,x,0\n",
         {},
         -1,
         "line 2: expected a table row"},
        {"a row with a field too many",
         Table + "1,1,0,1,1,0,0\n",
         {},
         -1,
         "line 2: expected a table row"},
        {"a chance with too many decimals",
         Table + "6.5001,1,0,1,1,0\n",
         {},
         -1,
         "line 2: expected a table row"},
        {"an outcome that is none",
         OutcomesSummary + "1,4,10,limit,,,0,1.000,3,1,1.000,1,thriving,,\n",
         {},
         -1,
         "line 2: expected a summary row of fifteen fields"},
        {"a period without its amplitude",
         OutcomesSummary + "1,4,10,limit,,,0,1.000,3,1,1.000,1,coexisting,4.000,\n",
         {},
         -1,
         "line 2: expected a summary row of fifteen fields"},
        {"a summary row without its outcome columns",
         OutcomesSummary + "1,4,10,extinct,,7,0,12.500,30,5,8.000,11\n",
         {},
         -1,
         "line 2: expected a summary row of fifteen fields"},
        {"survival", std::string(SurvivalHeader), {}, -1, "open: survival, not a table"},
        {"a limit within a line",
         Table + "1,1,0,1,1,0\n",
         {},
         50,
         "line 2: the length its record gives ends within a line"},
        {"a summary row that is not one",
         Summary + "1,2,3,bored,,,0,1,2,3,4,5\n",
         {},
         -1,
         "line 2: expected a summary row"},
        {"a sea with a stray cell",
         "# chance 1 seed 1 generation 1\n" + Sea('x'),
         {},
         -1,
         "line 2: expected a row of the sea"},
        {"a sea short of its rows within the limit",
         "# chance 1 seed 1 generation 1\n" + Sea('M'),
         {},
         31 + 101 * 50,
         "line 52: the length its record gives ends within a run"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder / "saved";
        WriteFile(path, c.content);
        const ReadBack back = ReadAll(path, c.expected, c.limit);
        // None of the expected texts is empty, so a file read without any problem fails here too.
        EXPECT_TRUE(back.problem.starts_with(c.problem)) << c.name << ": " << back.problem;
    }
    // Paths that cannot be read as files at all are told apart from files with wrong content, and
    // here the whole message is compared.
    EXPECT_EQ(ReadAll(folder / "missing", {}, -1).problem, "open: no such file");
    EXPECT_EQ(ReadAll(folder.Path().string(), {}, -1).problem, "open: a folder, not a file");
}

TEST(SavedFilesTest, KindsAreToldByTheFirstLineAndNamedAsRecordsName) {
    EXPECT_EQ(KindOfFirstLine(TableHeader), SavedKind::Table);
    EXPECT_EQ(KindOfFirstLine(SummaryHeader), SavedKind::Summary);
    EXPECT_EQ(KindOfFirstLine(StatisticsHeader), SavedKind::Statistics);
    EXPECT_EQ(KindOfFirstLine("# chance 10 seed 2147483647 generation 0"), SavedKind::FinalSeas);
    // A heading cut before its generation, or a header with only its first columns, is not taken
    // for the kind it resembles.
    EXPECT_EQ(KindOfFirstLine("# chance 10 seed 1"), std::nullopt);
    EXPECT_EQ(KindOfFirstLine("chance,seed"), std::nullopt);
    for (SavedKind kind :
         {SavedKind::Table, SavedKind::Summary, SavedKind::FinalSeas, SavedKind::Statistics}) {
        // The name of each kind has to lead back to that kind, since a record keeps only the name.
        EXPECT_EQ(SavedKindNamed(SavedKindName(kind)), kind);
    }
    // A name that belongs to no kind gives nothing, not some default kind.
    EXPECT_EQ(SavedKindNamed("chart"), std::nullopt);

    // Of a file: the statistics too, and an empty file has no kind of its own.
    TempFolder folder;
    struct Case {
        // Only the first line decides, so the statistics case may end in the middle of a row. In
        // the last case the hex escape stops at P, which is no hex digit, so the string starts
        // with the bytes of a PNG file.
        std::string content;
        // Nothing is expected both for an empty file and for a foreign one. For the foreign one
        // the problem has to say what the file is not.
        std::optional<SavedKind> kind;
        const char* problem;
    } cases[] = {
        {std::string(StatisticsHeader) + "1,0,2,3,", SavedKind::Statistics, ""},
        {std::string(SummaryHeader), SavedKind::Summary, ""},
        {"", std::nullopt, ""},
        {"\x89PNG\r\n", std::nullopt, "not a table, summary, final seas or statistics"},
    };
    for (const Case& c : cases) {
        WriteFile(folder / "f", c.content);
        // A new string for each file, so that a message from the file before cannot be taken for
        // this one's.
        std::string problem;
        EXPECT_EQ(ReadKindOfFile(folder / "f", problem), c.kind) << c.content;
        EXPECT_TRUE(problem.starts_with(c.problem)) << problem;
    }
}

} // namespace
