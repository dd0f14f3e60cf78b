// Sweeps over sea sizes and the rule's thresholds: the columns of what is
// swept and the order of the runs, each setting's runs against a sweep of
// that setting alone, the thresholds against the plain rule, resuming,
// merging and statistics over a swept size, and the bad input that is
// refused before anything is written.
#include "ToolRunner.h"

#include "PlainRule.h"
#include "batch/outputs/SweepRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// The comma-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
    // Splits at each comma and keeps empty fields: "a,,b" gives three. An empty line gives no
    // fields.
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    // getline yields nothing after a comma that ends the line, so "a,b," would come out as two
    // fields; the empty third is added here.
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

// The lines of a CSV text with their first `columns` fields taken off.
std::vector<std::string> WithoutColumns(const std::string& text, std::size_t columns) {
    // The header is kept as the first line, so line i here is line i of Lines(text), which the
    // splitting by setting below relies on. A line needs at least as many commas as columns are
    // taken off.
    std::vector<std::string> lines;
    for (const std::string& line : Lines(text)) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < columns; ++i) {
            // One past the comma, where the next field starts; after the last round at is the
            // start of the first field that is kept.
            at = line.find(',', at) + 1;
        }
        lines.push_back(line.substr(at));
    }
    return lines;
}

// A small sweep over two sizes, two minnows-to-live and one sharks-to-eat.
const std::vector<std::string> Swept{
    "--size", "9x6,4x7", "--minnows-to-live", "3,2", "--sharks-to-eat", "4", "--chance", "3,9",
    "--seed", "1-2",     "--generations",     "6",   "--quiet"};

// One sea size and one minnows-to-live of that sweep. Its sharks-to-eat is 4 throughout and so has
// no place here.
struct Setting {
    std::string size;
    int minnowsToLive;
};
// The settings of `Swept`, in its order: by size (width, then height), then
// by minnows-to-live.
const Setting SweptSettingsInOrder[] = {{"4x7", 2}, {"4x7", 3}, {"9x6", 2}, {"9x6", 3}};

// Whether a setting gets a column depends on how many different values it has, not on whether its
// option was given: "5x5,5x5" is one size and adds none.
TEST(SweptSettingsTest, EachSweptSettingHasAColumnBeforeTheChanceAndOrdersTheRuns) {
    // The expected columns end in a comma when there are some, so the table's own header can be
    // joined on without asking whether the text is empty.
    const struct {
        std::vector<std::string> args;
        std::string columns; // before the table's own
    } cases[] = {
        {{"--size", "5x5,3x4"}, "width,height,"},
        {{"--minnows-to-live", "1-2"}, "minnows_to_live,"},
        {{"--sharks-to-eat", "0,8"}, "sharks_to_eat,"},
        {{"--size", "3x3,3x4", "--minnows-to-live", "0,8", "--sharks-to-eat", "1,2"},
         "width,height,minnows_to_live,sharks_to_eat,"},
        // One value each, not the window's: no column.
        {{"--size", "7x5", "--minnows-to-live", "2", "--sharks-to-eat", "5"}, ""},
        {{"--size", "5x5,5x5"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        TempFolder folder;
        // One call writes all three kinds of table, so their headers are checked against the same
        // arguments.
        const ToolResult result = RunTool(With(
            c.args, {"--seed", "4", "--generations", "2", "--quiet", "--summary", folder / "s.csv",
                     "--stats", folder / "st.csv", "--out", folder / "t.csv"}));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Lines(ReadFile(folder / "t.csv")).front(),
                  c.columns + "chance,seed,generation,sharks,minnows,changed");
        EXPECT_EQ(Lines(ReadFile(folder / "s.csv")).front().rfind(c.columns + "chance,seed,", 0),
                  0u);
        // The statistics have no seed column after the chance, unlike the table and the summary.
        EXPECT_EQ(Lines(ReadFile(folder / "st.csv")).front().rfind(c.columns + "chance,gen", 0),
                  0u);
    }

    // The runs in order: size, minnows-to-live, chance, seed.
    TempFolder folder;
    // With three jobs the runs may finish in another order than they were started; the table must
    // still list them in the order of the sweep.
    const ToolResult result = RunTool(With(Swept, {"--jobs", "3", "--out", folder / "t.csv"}));
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> runs;
    for (const std::string& line : Lines(ReadFile(folder / "t.csv"))) {
        const std::vector<std::string> fields = Fields(line);
        // Three columns of settings and the table's six make nine, and the sixth is the
        // generation. Taking the lines of generation 0 gives one line a run, and the header drops
        // out because its sixth field is a word.
        if (fields.size() == 9 && fields[5] == "0") {
            runs.push_back(fields[0] + "x" + fields[1] + " " + fields[2] + " " + fields[3] + " " +
                           fields[4]);
        }
    }
    std::vector<std::string> expected;
    // Four settings, two chances and two seeds: 16 runs, the seed changing fastest.
    for (const Setting& setting : SweptSettingsInOrder) {
        for (const char* chance : {"3", "9"}) {
            for (const char* seed : {"1", "2"}) {
                expected.push_back(setting.size + " " + std::to_string(setting.minnowsToLive) +
                                   " " + chance + " " + seed);
            }
        }
    }
    EXPECT_EQ(runs, expected);
}

TEST(SweptSettingsTest, EachSettingsRunsAreASweepOfThatSettingAlone) {
    TempFolder swept;
    // The sweep over all four settings at once. Its files are taken apart by setting below and
    // held against four sweeps of one setting each.
    const ToolResult whole =
        RunTool(With(Swept, {"--out", swept / "t.csv", "--summary", swept / "s.csv", "--final-sea",
                             swept / "f.txt", "--stats", swept / "st.csv"}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The swept sweep's lines, with their settings' columns (three of them:
    // width, height, minnows_to_live) taken off, by setting.
    std::map<std::string, std::vector<std::string>> table;
    std::map<std::string, std::vector<std::string>> summary;
    std::map<std::string, std::vector<std::string>> stats;
    // Files each line under a key such as "4x7 2" and skips the header. The key must be spelled
    // like the name built in the loop over the settings, or the lookups there find nothing.
    const auto split = [](const std::string& text, auto& bySetting) {
        const std::vector<std::string> lines = Lines(text);
        const std::vector<std::string> rest = WithoutColumns(text, 3);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> fields = Fields(lines[i]);
            bySetting[fields[0] + "x" + fields[1] + " " + fields[2]].push_back(rest[i]);
        }
    };
    split(ReadFile(swept / "t.csv"), table);
    split(ReadFile(swept / "s.csv"), summary);
    split(ReadFile(swept / "st.csv"), stats);
    // The final seas: the words of the settings taken off each one's line.
    std::map<std::string, std::string> seas;
    std::string key;
    for (const std::string& line : Lines(ReadFile(swept / "f.txt"))) {
        // A heading reads like "# size 4x7 minnows-to-live 2 chance 3 ...", and "# size " is 7
        // characters, so the size starts at 7 and ends at the next space. That space,
        // "minnows-to-live" and another space are 17 characters, so the second value starts at
        // size + 17.
        if (line.rfind("# size ", 0) == 0) {
            const std::size_t size = line.find(' ', 7);
            const std::size_t minnows = line.find(' ', size + 17);
            key = line.substr(7, size - 7) + " " + line.substr(size + 17, minnows - size - 17);
            // The heading is put together again without the two settings, as a sweep with one size
            // and one threshold writes it.
            seas[key] += "# " + line.substr(minnows + 1) + "\n";
        } else {
            // The rows of a sea carry no setting of their own; they belong to the heading last
            // read, whose key is still held.
            seas[key] += line + "\n";
        }
    }
    // One text for each setting, holding the seas of its four runs in order.
    ASSERT_EQ(seas.size(), 4u);

    for (const Setting& setting : SweptSettingsInOrder) {
        const std::string name = setting.size + " " + std::to_string(setting.minnowsToLive);
        SCOPED_TRACE(name);
        TempFolder alone;
        // The same options as the large sweep except that size and minnows-to-live have one value,
        // so these files have no columns for settings and compare directly with the stripped
        // lines.
        const ToolResult one = RunTool({"--size",
                                        setting.size,
                                        "--minnows-to-live",
                                        std::to_string(setting.minnowsToLive),
                                        "--sharks-to-eat",
                                        "4",
                                        "--chance",
                                        "3,9",
                                        "--seed",
                                        "1-2",
                                        "--generations",
                                        "6",
                                        "--quiet",
                                        "--out",
                                        alone / "t.csv",
                                        "--summary",
                                        alone / "s.csv",
                                        "--final-sea",
                                        alone / "f.txt",
                                        "--stats",
                                        alone / "st.csv"});
        ASSERT_EQ(one.status, 0) << one.err;
        // Drops the header, which the split above left out too. It needs a text with at least one
        // line.
        const auto body = [](const std::string& text) {
            std::vector<std::string> lines = Lines(text);
            lines.erase(lines.begin());
            return lines;
        };
        EXPECT_EQ(table[name], body(ReadFile(alone / "t.csv")));
        EXPECT_EQ(summary[name], body(ReadFile(alone / "s.csv")));
        EXPECT_EQ(stats[name], body(ReadFile(alone / "st.csv")));
        // Compared as a whole text: the file of final seas has no header, and each line was given
        // its newline back above.
        EXPECT_EQ(seas[name], ReadFile(alone / "f.txt"));
    }
}

// A small sea of one's own, 7 cells across and 5 down.
const std::vector<std::string> OwnSea{"S.M..SM", "MS.S.M.", "..MMS..", "S.M.MS.", ".SS..MM"};

// The sea after `generations` generations at chance 10 under the plain rule.
std::vector<std::string> PlainRun(std::vector<std::string> sea, int minnowsToLive, int sharksToEat,
                                  int generations) {
    // The width is that of the first row, so the sea must have at least one row and its rows must
    // be equally long.
    const int width = static_cast<int>(sea.front().size());
    const int height = static_cast<int>(sea.size());
    for (int generation = 0; generation < generations; ++generation) {
        // The generation reads from sea and writes to next, so a cell that has already changed
        // does not affect its neighbours within the same generation. The copy also gives next its
        // shape.
        std::vector<std::string> next = sea;
        // The last function answers each question of chance with yes, which is what chance 10
        // means: whatever may happen does. That leaves no random numbers, so the result can be
        // compared cell by cell.
        PlainGeneration(
            width, height, minnowsToLive, sharksToEat, '.', 'S', 'M',
            [&sea](int x, int y) {
                return sea[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            },
            [&next](int x, int y, char kind) {
                next[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = kind;
            },
            [] { return true; });
        sea = next;
    }
    return sea;
}

// Chance 10 and a given sea take the randomness out, so the tool's final seas can be held against
// the plain rule for 9 x 4 pairs of thresholds.
TEST(SweptSettingsTest, TheThresholdsAreThoseOfThePlainRule) {
    TempFolder folder;
    // The line with # is a remark in the sea's file and must not count as a row, or the sea would
    // no longer be the 7x5 given as its size.
    std::string text = "# a sea of one's own\n";
    for (const std::string& row : OwnSea) {
        text += row + "\n";
    }
    WriteFile(folder / "own.txt", text);
    const ToolResult result =
        RunTool({"--initial", folder / "own.txt", "--size", "7x5", "--minnows-to-live", "0-8",
                 "--sharks-to-eat", "0,2,3,8", "--chance", "10", "--generations", "3", "--quiet",
                 "--out", "/dev/null", "--final-sea", folder / "f.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = Lines(ReadFile(folder / "f.txt"));
    // Nine values of minnows-to-live, four of sharks-to-eat, and six lines for each sea, its
    // heading and five rows: 216 lines. Checked first, since the loop below indexes up to the last
    // of them.
    ASSERT_EQ(lines.size(), 9u * 4u * 6u);
    std::set<std::vector<std::string>> different;
    std::size_t at = 0;
    for (int minnows = 0; minnows <= 8; ++minnows) {
        for (const int sharks : {0, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(minnows) + " " + std::to_string(sharks));
            // The size is not in the heading because it is not swept. The two spaces after "seed"
            // are meant: a sea read from a file has no seed, and its place stays empty.
            EXPECT_EQ(lines[at], "# minnows-to-live " + std::to_string(minnows) +
                                     " sharks-to-eat " + std::to_string(sharks) +
                                     " chance 10 seed  generation 3");
            // Skips the heading at at and takes the five rows after it, at + 1 up to but not
            // including at + 6.
            const std::vector<std::string> sea(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                               lines.begin() + static_cast<std::ptrdiff_t>(at) + 6);
            EXPECT_EQ(sea, PlainRun(OwnSea, minnows, sharks, 3));
            different.insert(sea);
            at += 6;
        }
    }
    // Without this the comparison could pass while the thresholds hardly mattered; of the 36 final
    // seas more than ten must differ.
    EXPECT_GT(different.size(), 10u) << "the thresholds change what becomes of the sea";
}

// Runs a separate program through env, which sets the variable naming the moment to stop at, such
// as "run-handed-on:5" for the fifth run. The tests then wait for the status of a killed process.
ToolSetup StoppedAt(const std::string& moment) {
    ToolSetup setup;
    setup.wrapper = {"env", "QUORRIN_TEST_STOP_AT=" + moment};
    setup.program = QUORRIN_BATCH_MOMENTS_EXE;
    return setup;
}

// A sweep over two sizes, its files.
const std::vector<std::string> SizeSweep{"--size",        "12x8,6x6", "--chance", "2,7",
                                         "--seed",        "1-3",      "--every",  "2",
                                         "--generations", "20",       "--quiet"};
// The same names that Outputs gives without a suffix, so a loop over them covers the four files of
// a sweep.
const char* const SweepFiles[] = {"t.csv", "s.csv", "f.txt", "st.csv"};

// The suffix comes after the whole name, so shard 1 writes "t.csv-1"; the merges below build their
// inputs in the same way.
std::vector<std::string> Outputs(const TempFolder& folder, const std::string& suffix = "") {
    return {"--out",       folder / ("t.csv" + suffix), "--summary", folder / ("s.csv" + suffix),
            "--final-sea", folder / ("f.txt" + suffix), "--stats",   folder / ("st.csv" + suffix)};
}

TEST(SweptSettingsTest, ASweepOverSizesIsResumedMergedAndCheckedRunByRun) {
    TempFolder whole;
    // The uninterrupted sweep, whose files and chart are the measure for the resumed and the
    // merged ones.
    const ToolResult made = RunTool(With(
        SizeSweep, With(Outputs(whole), {"--chart", whole / "c.svg", "--chart-kind", "lines"})));
    ASSERT_EQ(made.status, 0) << made.err;

    // Killed after its fifth run, taken up again: the same files.
    {
        TempFolder folder;
        StartedTool stopped(With(SizeSweep, Outputs(folder)), folder, StoppedAt("run-handed-on:5"));
        // 128 + SIGKILL shows that the tool was really cut off. Had it run to its end, resuming
        // would have nothing to do and the test would prove nothing.
        ASSERT_EQ(stopped.Wait(), 128 + SIGKILL) << stopped.Err();
        // The chart is first asked for here, not in the stopped call, and must still show the runs
        // made before the stop.
        const ToolResult resumed =
            RunTool(With(SizeSweep, With(Outputs(folder), {"--resume", "--chart", folder / "c.svg",
                                                           "--chart-kind", "lines"})));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        for (const char* name : SweepFiles) {
            EXPECT_EQ(ReadFile(folder / name), ReadFile(whole / name)) << name;
        }
        // Compared with == inside EXPECT_TRUE, so a difference prints the message below and not
        // two whole charts.
        EXPECT_TRUE(ReadFile(folder / "c.svg") == ReadFile(whole / "c.svg"))
            << "the chart of the resumed sweep is not the whole sweep's";
        // Another list of sizes is another sweep.
        std::vector<std::string> other = SizeSweep;
        // Element 1 is the value of --size. One size fewer must make it another sweep, even though
        // its runs are a part of the recorded ones.
        other[1] = "12x8";
        const std::string table = ReadFile(folder / "t.csv");
        const ToolResult refused = RunTool(With(other, With(Outputs(folder), {"--resume"})));
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("is of another sweep"), std::string::npos) << refused.err;
        // The refusal must come before the table is touched.
        EXPECT_EQ(ReadFile(folder / "t.csv"), table);
    }

    // In three shards, merged: the same files; a shard left out is listed
    // run by run, with its size.
    TempFolder shards;
    for (const char* shard : {"1", "2", "3"}) {
        // Each shard writes its own four files, told apart by the suffix "-1", "-2" or "-3".
        const ToolResult part =
            RunTool(With(SizeSweep, With(Outputs(shards, std::string("-") + shard),
                                         {"--shard", std::string(shard) + "/3"})));
        ASSERT_EQ(part.status, 0) << part.err;
    }
    for (const char* name : SweepFiles) {
        SCOPED_TRACE(name);
        const std::string merged = shards / (std::string("merged-") + name);
        // The parts are given as 3, 1, 2, so the merge has to put the runs in order by itself.
        const ToolResult merge =
            RunTool({"merge", "--out", merged, shards / (std::string(name) + "-3"),
                     shards / (std::string(name) + "-1"), shards / (std::string(name) + "-2")});
        ASSERT_EQ(merge.status, 0) << merge.err;
        EXPECT_EQ(ReadFile(merged), ReadFile(whole / name));
    }
    // No kind of chart is given here, and the result must still equal the one the sweep drew as
    // lines.
    const ToolResult chart = RunTool({"chart", "--chart", shards / "c.svg", shards / "t.csv-2",
                                      shards / "t.csv-3", shards / "t.csv-1"});
    ASSERT_EQ(chart.status, 0) << chart.err;
    EXPECT_TRUE(ReadFile(shards / "c.svg") == ReadFile(whole / "c.svg"))
        << "the chart of the shards is not the whole sweep's";
    // Shard 2 is left out, so the check ends with status 1 and lists the runs that are not there.
    const ToolResult check = RunTool({"merge", "--check", shards / "t.csv-1", shards / "t.csv-3"});
    EXPECT_EQ(check.status, 1) << check.err;
    // The sweep's runs 1, 4, 7... (from 0) are shard 2's.
    std::vector<std::string> missing{"width,height,chance,seed,state"};
    int index = 0;
    for (const char* size : {"6,6", "12,8"}) {
        for (const char* chance : {"2", "7"}) {
            for (const char* seed : {"1", "2", "3"}) {
                // The index counts the 12 runs in sweep order, and the remainder 1 picks 1, 4, 7
                // and 10. With three seeds to a chance these are the runs of seed 2, from
                // "6,6,2,2" to "12,8,7,2".
                if (index++ % 3 == 1) {
                    missing.push_back(std::string(size) + "," + chance + "," + seed + ",missing");
                }
            }
        }
    }
    EXPECT_EQ(Lines(check.out), missing);

    // Shards of sweeps over other sizes are not merged.
    TempFolder other;
    std::vector<std::string> otherSizes = SizeSweep;
    // This sweep has as many sizes, and so as many runs, as the first, and its part is the very
    // shard that is lacking. The sizes are all that tells it apart.
    otherSizes[1] = "12x8,6x7";
    const ToolResult otherPart =
        RunTool(With(otherSizes, With(Outputs(other), {"--shard", "2/3"})));
    ASSERT_EQ(otherPart.status, 0) << otherPart.err;
    const ToolResult mixed = RunTool({"merge", "--out", other / "m.csv", shards / "t.csv-1",
                                      other / "t.csv", shards / "t.csv-3"});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("of another sweep"), std::string::npos) << mixed.err;
    // The message must name the field that differs, so the user sees which option to look at.
    EXPECT_NE(mixed.err.find("\"sizes\""), std::string::npos) << mixed.err;
}

// Chances between the tenths go through records, resume, merge, check and
// charts as the whole tenths do, written in their one form.
TEST(SweptSettingsTest, ChancesBetweenTheTenthsAreTakenUpMergedCheckedAndChartedAlike) {
    // This range runs from high to low and is refused; the value is replaced in the copy below.
    const std::vector<std::string> sweep{"--size",  "8x8", "--chance",      "7-6.5:0.25",
                                         "--seed",  "1-2", "--generations", "20",
                                         "--every", "3",   "--quiet"};
    std::vector<std::string> given = sweep;
    // Element 3 is the value of --chance.
    given[3] = "6.50-7:0.25"; // the same chances, written otherwise
    TempFolder whole;
    // The refused call is given the same folder as the good one after it, which must then run as
    // if nothing had happened.
    const ToolResult backwards = RunTool(With(sweep, Outputs(whole)));
    ASSERT_EQ(backwards.status, 2) << "7-6.5 runs from high to low";
    const ToolResult made = RunTool(
        With(given, With(Outputs(whole), {"--chart", whole / "c.svg", "--chart-kind", "lines"})));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> summary = Lines(ReadFile(whole / "s.csv"));
    // A header and 3 chances x 2 seeds.
    ASSERT_EQ(summary.size(), 7u);
    EXPECT_EQ(summary[1].substr(0, 6), "6.5,1,");
    EXPECT_EQ(summary[3].substr(0, 7), "6.75,1,");
    EXPECT_EQ(summary[5].substr(0, 4), "7,1,");
    std::string problem;
    const std::optional<SweepRecord> record = ReadRecord(RecordPathOf(whole / "t.csv"), problem);
    ASSERT_TRUE(record) << problem;
    // The record holds the list in its one form, not as typed, and that is what lets a differently
    // written list be known as the same sweep.
    EXPECT_EQ(record->sweep["chances"], "6.5-7:0.25");

    {
        TempFolder folder;
        StartedTool stopped(With(given, Outputs(folder)), folder, StoppedAt("run-handed-on:3"));
        ASSERT_EQ(stopped.Wait(), 128 + SIGKILL) << stopped.Err();
        // Written in a third way, it is still the same sweep.
        std::vector<std::string> again = given;
        // The three chances are a quarter apart, so listed singly they come to the same
        // "6.5-7:0.25" as the range.
        again[3] = "6.5,6.75,7";
        const ToolResult resumed = RunTool(With(again, With(Outputs(folder), {"--resume"})));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        for (const char* name : SweepFiles) {
            EXPECT_EQ(ReadFile(folder / name), ReadFile(whole / name)) << name;
        }
    }

    TempFolder shards;
    for (const char* shard : {"1", "2"}) {
        const ToolResult part = RunTool(With(given, With(Outputs(shards, std::string("-") + shard),
                                                         {"--shard", shard + std::string("/2")})));
        ASSERT_EQ(part.status, 0) << part.err;
    }
    for (const char* name : SweepFiles) {
        const std::string merged = shards / (std::string("merged-") + name);
        // The second shard goes first here as well, so the order of the arguments cannot be what
        // puts the rows right.
        const ToolResult merge =
            RunTool({"merge", "--out", merged, shards / (std::string(name) + "-2"),
                     shards / (std::string(name) + "-1")});
        ASSERT_EQ(merge.status, 0) << merge.err;
        EXPECT_EQ(ReadFile(merged), ReadFile(whole / name)) << name;
    }
    const ToolResult chart =
        RunTool({"chart", "--chart", shards / "c.svg", shards / "t.csv-2", shards / "t.csv-1"});
    ASSERT_EQ(chart.status, 0) << chart.err;
    EXPECT_TRUE(ReadFile(shards / "c.svg") == ReadFile(whole / "c.svg"))
        << "the chart of the shards is not the whole sweep's";
    // Of two shards the first has runs 0, 2 and 4, the ones with seed 1. The three of seed 2 are
    // missing, one for each chance.
    const ToolResult check = RunTool({"merge", "--check", shards / "t.csv-1"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(Lines(check.out), (std::vector<std::string>{"chance,seed,state", "6.5,2,missing",
                                                          "6.75,2,missing", "7,2,missing"}));

    // Without their records, the tables are joined from their rows alone.
    for (const char* shard : {"1", "2"}) {
        // Done last, so the merges, the chart and the check above still had the records.
        std::filesystem::remove(RecordPathOf(shards / (std::string("t.csv-") + shard)));
    }
    const ToolResult rows =
        RunTool({"merge", "--out", shards / "rows.csv", shards / "t.csv-1", shards / "t.csv-2"});
    ASSERT_EQ(rows.status, 0) << rows.err;
    // With the records gone, the order of the rows has to come from the chances and seeds in them,
    // and 6.75 must be sorted as a number between 6.5 and 7.
    EXPECT_EQ(ReadFile(shards / "rows.csv"), ReadFile(whole / "t.csv"));
}

// No size or threshold is given, so the sweep runs over the defaults, which is what a record
// without those fields has to mean.
TEST(SweptSettingsTest, ARecordFromBeforeSizesReadsAsTheWindowsSea) {
    TempFolder folder;
    const std::vector<std::string> args{"--chance",      "4", "--seed",  "1-2",
                                        "--generations", "5", "--quiet", "--out",
                                        folder / "t.csv"};
    ASSERT_EQ(RunTool(args).status, 0);
    // The record as the tool wrote it before sweeps ran over sizes and rules.
    std::string text = ReadFile(RecordPathOf(folder / "t.csv"));
    for (const char* field : {"sizes", "minnows_to_live", "sharks_to_eat"}) {
        // Looked for with its quotation marks, so the name cannot match inside a longer word.
        const std::size_t at = text.find(std::string("\"") + field + "\"");
        ASSERT_NE(at, std::string::npos) << field;
        // Takes out the field's whole line with its newline. With the newlines around it at 20 and
        // 45, it erases 25 characters from 21 on, up to and including the one at 45.
        text.erase(text.rfind('\n', at) + 1, text.find('\n', at) - text.rfind('\n', at));
    }
    // Makes sure that the edit took effect before the record is used; otherwise the resume would
    // be tried on the new form.
    ASSERT_EQ(text.find("sizes"), std::string::npos);
    WriteFile(RecordPathOf(folder / "t.csv"), text);

    const ToolResult resumed = RunTool(With(args, {"--resume"}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    // The record is accepted and found complete, so this passes by the message and not merely by a
    // good status.
    EXPECT_NE(resumed.err.find("the sweep had finished"), std::string::npos) << resumed.err;
    const ToolResult check = RunTool({"merge", "--check", folder / "t.csv"});
    EXPECT_EQ(check.status, 0) << check.err;
    // A sweep of another size is not the one it records.
    const ToolResult other = RunTool(With(args, {"--resume", "--size", "100x99"}));
    // A missing field stands for the default size and not for any size, so 100x99 must be refused.
    EXPECT_EQ(other.status, 2);
}

TEST(SweptSettingsTest, BadSizesThresholdsAndSeasAreRefusedWithNothingWritten) {
    TempFolder seas;
    std::string small;
    // Fifty rows of fifty empty cells, for the cases in which --size and the given sea have to
    // agree.
    for (int row = 0; row < 50; ++row) {
        small += std::string(50, '.') + "\n";
    }
    WriteFile(seas / "50.txt", small);
    // The cases go from malformed text through values out of range to options that clash. The last
    // one shows how the limit is reached: the frame is drawn at 5 pixels a cell, so 20x3300
    // becomes 100x16500, above 16383.
    const struct {
        std::vector<std::string> args;
        std::string says; // a part of the line on stderr
    } cases[] = {
        {{"--size", "2x100"}, "--size 2x100: a size is WIDTHxHEIGHT, each side"},
        {{"--size", "100x100001"}, "--size 100x100001: a size"},
        {{"--size", "100"}, "--size 100: a size"},
        {{"--size", "10x"}, "--size 10x: a size"},
        {{"--size", "x10"}, "--size x10: a size"},
        {{"--size", "10x10x10"}, "--size 10x10x10: a size"},
        {{"--size", "-5x10"}, "--size -5x10: a size"},
        {{"--size", "10x10,"}, "--size 10x10,: a size"},
        {{"--size", "0x10"}, "--size 0x10: a size"},
        {{"--minnows-to-live", "9"}, "--minnows-to-live 9: 9 is outside 0 to 8"},
        {{"--sharks-to-eat", "3,12"}, "--sharks-to-eat 3,12: 12 is outside 0 to 8"},
        {{"--sharks-to-eat", "-1"}, "--sharks-to-eat -1: -1 is outside 0 to 8"},
        {{"--minnows-to-live", "two"}, "--minnows-to-live two: \"two\" is not a number"},
        {{"--initial", seas / "50.txt", "--size", "100x100"},
         "its sea is 50x50 and --size is 100x100; give them equal"},
        {{"--initial", seas / "50.txt", "--size", "50x50,60x60"},
         "a sea of one's own has one size, and --size gives 2"},
        {{"--initial", seas / "50.txt", "--size", "50x49"}, "its sea is 50x50 and --size is 50x49"},
        {{"--size", "3000x20", "--seed", "1", "--picture", seas / "p.png"},
         "a picture is of seas up to 2000 cells a side; this one is 3000x20"},
        {{"--size", "20x3300", "--seed", "1", "--animation", seas / "a.webp"},
         "a WebP frame is at most 16383 pixels a side; this one is 100x16500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        TempFolder folder;
        // A table is already there under the name of the output, so a tool that opened or emptied
        // it before checking its options would be caught.
        WriteFile(folder / "t.csv", "kept\n");
        const ToolResult result =
            RunTool(With(c.args, {"--out", folder / "t.csv", "--summary", folder / "s.csv"}));
        EXPECT_EQ(result.status, 2);
        // The user gets one line, without usage text or a second message after it.
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // The table is still the one file in the folder: no summary, no record and no partly
        // written file.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.csv"});
        EXPECT_EQ(ReadFile(folder / "t.csv"), "kept\n");
    }
    // The picture and the animation were to go into this folder, so it is checked too: the sea's
    // own file must be all it holds.
    EXPECT_EQ(seas.Names(), std::vector<std::string>{"50.txt"});

    // A sea whose run needs more than the machine's memory: refused before
    // anything starts, where this machine's memory is below what the
    // largest sea with its final sea needs.
    // The final sea alone is a byte a cell in the worker and more in the
    // parent: 4 x 10^10 bytes is less than such a run needs.
    const auto memory = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // 100000 x 100000 is 10^10 cells, and at four bytes a cell that makes the 4 x 10^10 used here.
    // With this much memory or more the run might be let through and really start.
    if (memory >= 40'000'000'000u) {
        // Skipping leaves the test at once, so this part has to stay behind the other checks.
        GTEST_SKIP() << "this machine's memory may hold a run of the largest sea";
    }
    TempFolder folder;
    WriteFile(folder / "t.csv", "kept\n");
    const ToolResult result = RunTool(
        {"--size", "100000x100000", "--final-sea", folder / "f.txt", "--out", folder / "t.csv"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    // The message names the size as it was given and goes on with what the run needs, a figure
    // that is not checked here.
    EXPECT_NE(result.err.find("--size 100000x100000: a run of this sea needs"), std::string::npos)
        << result.err;
    // Neither a final sea nor a record may have been begun, and the old table is still whole.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.csv"});
    EXPECT_EQ(ReadFile(folder / "t.csv"), "kept\n");
}

} // namespace
