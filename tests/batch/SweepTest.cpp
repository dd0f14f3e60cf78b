// Lists of numbers as the command line gives them, the runs of a sweep and
// of its shards, and the rows of the settings table, read in-process.
#include "batch/run/Sweep.h"
#include "batch/base/ChanceText.h"
#include "batch/base/NumberList.h"
#include "batch/run/SweptColumns.h"

#include <gtest/gtest.h>

namespace {

// Joins the ranges as "first..last" with a space between, so a whole list compares as one string:
// 1 to 3 and 9 alone give "1..3 9..9", and an empty list gives an empty string. Ranges that touch
// stay separate words here, so a missed merge shows.
std::string Ranges(const std::vector<NumberRange>& ranges) {
    std::string text;
    for (const NumberRange& range : ranges) {
        text += (text.empty() ? "" : " ") + std::to_string(range.first) + ".." +
                std::to_string(range.last);
    }
    return text;
}

// Items may come in any order and may overlap. Whole numbers that touch are joined too: in
// "1-5,6-8,3" the 6 follows the 5 and the 3 lies inside, which leaves 1..8, while 1, 5 and 9 have
// gaps and stay apart.
TEST(NumberListTest, ListsAndRangesAreSortedAndMergedAndFaultsNamed) {
    // A row sets either ranges or problem and leaves the other null. The loop chooses by ranges,
    // so a row with both null would hand a null pointer to the prefix check.
    struct Case {
        const char* text;
        const char* ranges;  // when it parses
        const char* problem; // when it does not: the start of the message
    } cases[] = {
        {"7", "7..7", nullptr},
        {"1,5,9", "1..1 5..5 9..9", nullptr},
        {"9,1-3,2", "1..3 9..9", nullptr},
        {"1-5,6-8,3", "1..8", nullptr},
        {"0-2147483647", "0..2147483647", nullptr},
        {"5-5", "5..5", nullptr},
        {"5-1", nullptr, "5-1 is written backwards"},
        {"2147483648", nullptr, "2147483648 is outside 0 to 2147483647"},
        {"1-99999999999999999999", nullptr, "1-99999999999999999999 is outside"},
        {"-3", nullptr, "-3 is outside"},
        {"", nullptr, "an empty item"},
        {"1,", nullptr, "an empty item"},
        {"1-", nullptr, "\"1-\" is not a number"},
        {"1-2-3", nullptr, "\"1-2-3\" is not a number"},
        {" 1", nullptr, "\" 1\" is not a number"},
        {"+1", nullptr, "\"+1\" is not a number"},
        {"0x10", nullptr, "\"0x10\" is not a number"},
    };
    for (const Case& c : cases) {
        std::string problem;
        // Both bounds belong to the range: 2147483647 is taken and 2147483648 is refused. A number
        // too long even for 64 bits must also be reported as outside, not wrap round into the
        // range.
        const auto ranges = ParseNumberList(c.text, 0, 2147483647, problem);
        if (c.ranges != nullptr) {
            // Stops the test on a refusal, since the next line dereferences the result.
            ASSERT_TRUE(ranges) << c.text << ": " << problem;
            EXPECT_EQ(Ranges(*ranges), c.ranges) << c.text;
        } else {
            EXPECT_FALSE(ranges) << c.text;
            // rfind from position 0 can match just at the start, so this asks whether the message
            // begins with the listed text; it may go on after it.
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.text << ": " << problem;
        }
    }
}

TEST(SweepTest, ChancesAreReadToAThousandthOfATenthAndWrittenInOneForm) {
    // The count is of values, not of items: "6-8:0.05" has 2 / 0.05 + 1 = 41, and "6-7:0.5,7-9"
    // has 6, 6.5, 7, 8 and 9, five because 7 is named twice. Two neighbours are written singly
    // ("9.999,10"), while four evenly spaced chances become a range with its step.
    struct Case {
        const char* list;
        const char* canonical; // as the files and records write the list; null: refused
        std::int64_t count;
        const char* problem; // when refused: the start of the message
    } cases[] = {
        {"10", "10", 1, nullptr},
        {"1-10", "1-10", 10, nullptr},
        {"3,1-2,9", "1-3,9", 4, nullptr},
        {"2,4,6", "2,4,6", 3, nullptr},
        {"6.5", "6.5", 1, nullptr},
        {"6.525,6.500,06.50", "6.5,6.525", 2, nullptr},
        {"0.001", "0.001", 1, nullptr},
        {"6-8:0.05", "6-8:0.05", 41, nullptr},
        {"6-8:0.5", "6-8:0.5", 5, nullptr},
        {"6-8:1", "6-8", 3, nullptr},
        {"6-6:0.3", "6", 1, nullptr},
        {"6,6.05,6.1,6.15", "6-6.15:0.05", 4, nullptr},
        {"6-7:0.5,7-9", "6-7:0.5,8-9", 5, nullptr},
        {"6.5-8.5", "6.5-8.5", 3, nullptr},
        {"9.999-10:0.001", "9.999,10", 2, nullptr},
        {"0", nullptr, 0, "0 is not above 0"},
        {"10.001", nullptr, 0, "10.001 is above 10"},
        {"3,1-11", nullptr, 0, "11 is above 10"},
        {"-1", nullptr, 0, "-1 is below 0"},
        {"6.5255", nullptr, 0, "6.5255 has more than 3 decimals"},
        {"6-8:0", nullptr, 0, "the step of 6-8:0 is not above 0"},
        {"6-8:-0.5", nullptr, 0, "the step of 6-8:-0.5 is not above 0"},
        {"6-8:0.0001", nullptr, 0, "the step of 6-8:0.0001 has more than 3 decimals"},
        {"6-8:x", nullptr, 0, "the step of 6-8:x is not a number"},
        {"6-8:0.3", nullptr, 0, "the step 0.3 does not divide 6-8 (2 tenths)"},
        {"6:0.5", nullptr, 0, "6:0.5 has a step but no range"},
        {"8-6", nullptr, 0, "8-6 is written backwards"},
        {"6.", nullptr, 0, "\"6.\" is not a chance"},
        {".5", nullptr, 0, "\".5\" is not a chance"},
        {"two", nullptr, 0, "\"two\" is not a chance"},
        {"1,,2", nullptr, 0, "an empty item"},
    };
    const SettingRow& row = SettingRows()[ChanceRow];
    for (const Case& c : cases) {
        std::string problem;
        // The parser hangs on the row and is handed that same row, so the test reaches it through
        // the table just as a caller with any other row would.
        const auto ranges = row.parse(row, c.list, problem);
        if (c.canonical == nullptr) {
            EXPECT_FALSE(ranges) << c.list;
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.list << ": " << problem;
            // A refused list has no ranges to write out, so the checks below must be passed over.
            continue;
        }
        ASSERT_TRUE(ranges) << c.list << ": " << problem;
        EXPECT_EQ(ValueList(ChanceRow, *ranges), c.canonical) << c.list;
        // The text alone could look right while the ranges overlap; counting the values shows a
        // chance that is held twice.
        EXPECT_EQ(CountNumbers(*ranges), c.count) << c.list;
        // The canonical form reads back as itself.
        const auto again = row.parse(row, ValueList(ChanceRow, *ranges), problem);
        ASSERT_TRUE(again) << c.list;
        EXPECT_EQ(ValueList(ChanceRow, *again), c.canonical);
    }

    // A run's chance is held in parts of ten thousand.
    Sweep sweep;
    // From 6 to 6.1 by 0.05 is three chances, and with one seed that makes three runs. The size is
    // asserted before At is asked for runs 0 to 2.
    ASSERT_TRUE(sweep.SetValues(ChanceRow, "6-6.1:0.05"));
    ASSERT_TRUE(sweep.SetValues(SeedRow, "1"));
    ASSERT_EQ(sweep.WholeSize(), 3);
    EXPECT_EQ(sweep.At(0).chance, 6000);
    EXPECT_EQ(sweep.At(1).chance, 6050);
    EXPECT_EQ(sweep.At(2).chance, 6100);
    // 6525 / 1000 is 6.525 and 10 / 1000 is 0.01, with no zeros left at the end. The "x" passed in
    // must not turn up in the text of a chance.
    EXPECT_EQ(ValueText(ChanceRow, 6525, "x"), "6.525");
    EXPECT_EQ(ValueText(ChanceRow, 10, "x"), "0.01");
}

TEST(SweepTest, RunsGoByChanceThenSeedAndShardsTakeEveryNth) {
    Sweep sweep;
    // The ranges are put in directly, past the parser, so the numbers are those a run holds: At
    // must give back a plain 2, not 2000.
    sweep.values[ChanceRow] = {{2, 3}, {7, 7}};
    sweep.values[SeedRow] = {{1, 2}, {10, 10}};
    // Three chances (2, 3, 7) times three seeds (1, 2, 10).
    ASSERT_EQ(sweep.WholeSize(), 9);
    std::vector<std::pair<int, std::int64_t>> whole;
    // No shard has been set yet, so Size must cover the whole sweep. The list made here is what
    // the shards are measured against.
    for (std::int64_t i = 0; i < sweep.Size(); ++i) {
        whole.emplace_back(sweep.At(i).chance, sweep.At(i).seed);
    }
    EXPECT_EQ(whole,
              (std::vector<std::pair<int, std::int64_t>>{
                  {2, 1}, {2, 2}, {2, 10}, {3, 1}, {3, 2}, {3, 10}, {7, 1}, {7, 2}, {7, 10}}));

    // Shard I of N: the runs at I-1, I-1+N, ... of the whole sweep.
    for (std::int64_t count : {1, 2, 4, 9, 12}) {
        // The places start as {0, 0}, which is no run of this sweep, so a place that no shard
        // fills makes the comparison fail.
        std::vector<std::pair<int, std::int64_t>> together(whole.size());
        std::int64_t runs = 0;
        for (std::int64_t index = 1; index <= count; ++index) {
            sweep.shardIndex = index;
            sweep.shardCount = count;
            for (std::int64_t i = 0; i < sweep.Size(); ++i) {
                // Of 4 shards, the second has places 1 and 5, since 9 is past the end. Of 12
                // shards, the last three would start at place 9 or later, so their Size must be 0.
                const std::int64_t at = index - 1 + i * count;
                // Checked before the place is used as an index into the nine runs.
                ASSERT_LT(at, 9);
                together[static_cast<std::size_t>(at)] = {sweep.At(i).chance, sweep.At(i).seed};
                ++runs;
            }
        }
        // Two shards taking the same run would write the same pair to the same place and leave the
        // list looking right; the count gives that away.
        EXPECT_EQ(runs, 9) << count << " shards";
        EXPECT_EQ(together, whole) << count << " shards";
    }
}

// A run as "4x7 2 5 3 10": size, thresholds, chance, seed.
std::string RunName(const RunSpec& run) {
    // The chance goes through ChanceText, so a run that holds 7000 is named with "7" and matches
    // the words of the nested loops below.
    return std::to_string(run.setting.width) + "x" + std::to_string(run.setting.height) + " " +
           std::to_string(run.setting.minnowsToLive) + " " +
           std::to_string(run.setting.sharksToEat) + " " + ChanceText(run.chance) + " " +
           std::to_string(run.seed);
}

// The lists are given out of order on purpose: the sweep must sort them, sizes by width and then
// height, so 4x5 comes before 4x7 and 9x6.
TEST(SweepTest, RunsGoThroughEveryRowOfTheTableAsNestedLoopsWouldInThatOrder) {
    Sweep sweep;
    ASSERT_TRUE(sweep.SetValues(SizeRow, "9x6,4x7,4x5"));
    ASSERT_TRUE(sweep.SetValues(RowOfOption("--minnows-to-live"), "3,0"));
    ASSERT_TRUE(sweep.SetValues(RowOfOption("--sharks-to-eat"), "8,2-3"));
    ASSERT_TRUE(sweep.SetValues(ChanceRow, "7,2"));
    ASSERT_TRUE(sweep.SetValues(SeedRow, "5,1-2"));

    std::vector<std::string> nested;
    std::vector<std::string> settings;
    // The outermost loop is the setting that changes slowest and the seed changes fastest: 3 sizes
    // x 2 x 3 thresholds x 2 chances x 3 seeds make 108 runs over 18 settings.
    for (const char* size : {"4x5", "4x7", "9x6"}) {
        for (const char* minnows : {"0", "3"}) {
            for (const char* sharks : {"2", "3", "8"}) {
                const std::string setting = std::string(size) + " " + minnows + " " + sharks;
                settings.push_back(setting);
                for (const char* chance : {"2", "7"}) {
                    for (const char* seed : {"1", "2", "5"}) {
                        nested.push_back(setting + " " + chance + " " + seed);
                    }
                }
            }
        }
    }
    ASSERT_EQ(sweep.WholeSize(), static_cast<std::int64_t>(nested.size()));
    std::vector<std::string> runs;
    for (std::int64_t i = 0; i < sweep.Size(); ++i) {
        runs.push_back(RunName(sweep.At(i)));
    }
    EXPECT_EQ(runs, nested);

    // The settings of the sea alone, in the same order, which is also the
    // order of RunSetting (by which charts and statistics keep them).
    std::vector<std::string> named;
    const std::vector<RunSetting> each = sweep.Settings();
    for (std::size_t i = 0; i < each.size(); ++i) {
        // RunName needs a whole run, so chance and seed are filled with 0 and then cut off by the
        // length of the expected name.
        named.push_back(RunName({0, 0, each[i]}).substr(0, settings[i].size()));
        if (i > 0) {
            // Strictly less, so a setting listed twice fails as well as one out of order.
            EXPECT_LT(each[i - 1], each[i]) << named.back();
        }
    }
    EXPECT_EQ(named, settings);
    EXPECT_EQ(RunName({0, 0, sweep.FirstSetting()}).substr(0, 7), "4x5 0 2");

    // A shard of 4: every 4th run, from its own.
    sweep.shardIndex = 3;
    sweep.shardCount = 4;
    std::vector<std::string> shard;
    for (std::int64_t i = 0; i < sweep.Size(); ++i) {
        shard.push_back(RunName(sweep.At(i)));
    }
    std::vector<std::string> everyFourth;
    for (std::size_t i = 2; i < nested.size(); i += 4) {
        everyFourth.push_back(nested[i]);
    }
    EXPECT_EQ(shard, everyFourth);
}

// Every row of the table reads back what it writes: its values in the
// columns and words of the files (whatever other rows stand beside it), and
// its lists as its option and the record give them.
TEST(SweepTest, EachRowOfTheSettingsTableReadsBackWhatItWrites) {
    const std::span<const SettingRow> rows = SettingRows();
    // The rows of the sea and its rule come first in the table, and code may loop over them up to
    // SeaSettingRows; chance and seed must lie behind them.
    ASSERT_LT(SizeRow, SeaSettingRows);
    ASSERT_GE(ChanceRow, SeaSettingRows);
    ASSERT_GE(SeedRow, SeaSettingRows);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const SettingRow& setting = rows[row];
        SCOPED_TRACE(setting.option);
        EXPECT_EQ(RowOfOption(setting.option), row);
        EXPECT_EQ(setting.of == SettingOf::SeaOrRule, row < SeaSettingRows);
        // The ends of the row's range are the values that need the most and the fewest characters.
        // For a row that may have no value, -1 stands for none and must survive the trip too.
        std::vector<std::int64_t> values{setting.lowest, setting.highest};
        if (setting.mayBeNone) {
            values.push_back(-1);
        }
        for (const std::int64_t value : values) {
            // The comma is the form of the columns and the x that of the words: a size is two
            // fields in the one and a single word in the other.
            for (const char between : {',', 'x'}) {
                char text[MostValueChars + 1];
                // put returns the end of what it wrote, and the buffer has one char more than the
                // longest value for the separator added next.
                char* end = setting.put(setting, text, value, std::string_view(&between, 1));
                *end++ = between == ',' ? ',' : ' ';
                const char* at = text;
                std::int64_t read = 0;
                EXPECT_TRUE(setting.take(setting, at, end, between, read))
                    << std::string(text, end);
                EXPECT_EQ(read, value) << std::string(text, end);
                // take moves at forward and must stop before the separator, so just that one char
                // is left.
                EXPECT_EQ(end - at, 1) << std::string(text, end);
            }
            RunSpec run{};
            setting.set(run, value);
            EXPECT_EQ(setting.get(run), value);
        }
        // Its lists: the defaults, and its lowest and highest values.
        Sweep sweep;
        const std::vector<NumberRange> both{{setting.lowest, setting.lowest},
                                            {setting.highest, setting.highest}};
        for (const std::vector<NumberRange>& list : {SettingDefaults()[row], both}) {
            // A row may have no default list, and then there is nothing to write and read back.
            if (list.empty()) {
                continue;
            }
            ASSERT_TRUE(sweep.SetValues(row, ValueList(row, list))) << ValueList(row, list);
            EXPECT_EQ(ValueList(row, sweep.values[row]), ValueList(row, list));
            EXPECT_EQ(CountNumbers(sweep.values[row]), CountNumbers(list));
        }
        std::string problem;
        // An empty list is refused for every row, and the message must contain the row's own text
        // of what is allowed.
        EXPECT_FALSE(setting.parse(setting, "", problem));
        EXPECT_NE(problem.find(setting.allowed), std::string::npos) << problem;
    }

    // The sea's settings together in the files' columns and words, each
    // swept one of them at its highest.
    Sweep highest;
    SweptSettings all;
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        // With a single value in each of these rows, FirstSetting is the setting that has them all
        // at their highest, the widest text the buffer below is tried with.
        highest.values[row] = {{rows[row].highest, rows[row].highest}};
        all.Add(row);
    }
    const RunSetting setting = highest.FirstSetting();
    char values[MostSweptValueChars];
    const char* end = PutSweptValues(values, all, setting);
    const std::string columns(static_cast<const char*>(values), end);
    const char* at = values;
    RunSetting read;
    EXPECT_TRUE(TakeSweptValues(at, end, all, read)) << columns;
    EXPECT_EQ(at, end) << columns;
    EXPECT_EQ(read, setting) << columns;
    // The names end in a comma, so the chance's column can follow directly; SplitHeader must find
    // the same set of settings again from the names.
    EXPECT_EQ(SplitHeader(SweptColumnNames(all) + "chance,seed").first, all);

    const std::string words = SweptWords(all, setting) + "chance 3";
    at = words.data();
    // Columns are read with the set of settings known from the header, but words carry their
    // names, so here the set starts empty and is filled by the reading.
    SweptSettings found;
    // Cleared so that what the columns gave cannot pass for what the words give.
    read = RunSetting{};
    EXPECT_TRUE(TakeSweptWords(at, words.data() + words.size(), found, read)) << words;
    // Reading stops at the first word that is not one of these settings and leaves it for the
    // caller.
    EXPECT_EQ(std::string(at), "chance 3") << words;
    EXPECT_EQ(found, all) << words;
    EXPECT_EQ(read, setting) << words;
}

} // namespace
