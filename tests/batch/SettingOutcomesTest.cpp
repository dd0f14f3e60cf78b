// The survival and outcomes of each setting: Wilson intervals, quartiles and
// shares against values worked out by hand, censored runs, and the files
// the tool writes against its own summary.
#include "batch/formats/SettingOutcomes.h"
#include "ToolRunner.h"
#include "batch/formats/FileHeaders.h"
#include "batch/outputs/SweepRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the statistics gathered over the runs of one setting: shares with their Wilson intervals,
// quantiles, survival by generation and the outcomes line. The first tests feed hand-made RunFacts
// to a SettingRuns and compare the lines it prints with numbers worked out by hand. The later ones
// run the tool itself, hold its files against its summary, and join shards into the file of the
// whole sweep. Fields splits a line at its commas and keeps empty fields, since columns are found
// by position; Numbers and ExpectNumbers build on it.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) {
        fields.push_back(field);
    }
    // getline yields nothing after a final comma, so the empty last field is added here: "4,"
    // gives "4" and "". Without it a line whose last value is missing would come out one field
    // short. An empty line has no fields at all.
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

// The fields of a line as numbers; empty fields as NAN.
std::vector<double> Numbers(const std::string& line) {
    std::vector<double> numbers;
    for (const std::string& field : Fields(line)) {
        numbers.push_back(field.empty() ? NAN : std::stod(field));
    }
    return numbers;
}

void ExpectNumbers(const std::string& line, const std::vector<double>& expected,
                   const std::string& what) {
    const std::vector<double> got = Numbers(line);
    // The counts must agree before the loop indexes both lists. A failure here leaves this helper,
    // not the test that called it.
    ASSERT_EQ(got.size(), expected.size()) << what << ": " << line;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // NAN marks a field that must be empty. It needs its own branch because NAN is near
        // nothing, not even itself.
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " field " << i << ": " << line;
        } else {
            EXPECT_NEAR(got[i], expected[i], 1e-4) << what << " field " << i << ": " << line;
        }
    }
}

// The values are passed on by position, so their order has to follow RunFacts' own. -1 stands for
// a species that never died out or for a run with no period.
RunFacts Facts(std::int32_t last, bool observedOn, std::int32_t sharksGoneAt,
               std::int32_t minnowsGoneAt, RunFate fate, double period = -1,
               double sharksDensity = 0, double minnowsDensity = 0) {
    return {last, observedOn, sharksGoneAt,  minnowsGoneAt,
            fate, period,     sharksDensity, minnowsDensity};
}

} // namespace

// For 1 of 4, z^2 is 3.8416, the centre 0.7302 / 1.9604 = 0.3725 and the half-width 0.3269, hence
// 0.0456 to 0.6994. The cases 0 of 20 and 20 of 20 mirror each other, and their outer ends stay at
// 0 and 1.
TEST(SettingOutcomesTest, WilsonIntervalsAndQuartilesWorkedOutByHand) {
    // p = 1/4, z = 1.96: centre (p + z^2/8) / (1 + z^2/4), half-width
    // z sqrt(p (1 - p) / 4 + z^2 / 64) / (1 + z^2/4).
    struct Case {
        std::int64_t k;
        std::int64_t n;
        double share;
        double low;
        double high;
    } cases[] = {
        {1, 4, 0.25, 0.04559, 0.69936}, {0, 20, 0, 0, 0.16113}, {20, 20, 1, 0.83887, 1},
        {5, 10, 0.5, 0.23659, 0.76341}, {1, 1, 1, 0.20654, 1},
    };
    for (const Case& c : cases) {
        const Share share = WilsonShare(c.k, c.n);
        EXPECT_DOUBLE_EQ(share.share, c.share) << c.k << "/" << c.n;
        EXPECT_NEAR(share.low, c.low, 1e-5) << c.k << "/" << c.n;
        EXPECT_NEAR(share.high, c.high, 1e-5) << c.k << "/" << c.n;
    }
    // Linear between the order statistics at (n - 1) q.
    const std::map<double, std::int64_t> four{{10, 1}, {20, 1}, {30, 1}, {40, 1}};
    // The map holds value and number of occurrences. For q = 0.25 the position is 3 * 0.25 = 0.75,
    // three quarters of the way from 10 to 20.
    EXPECT_DOUBLE_EQ(Quantile(four, 0.25), 17.5);
    EXPECT_DOUBLE_EQ(Quantile(four, 0.5), 25);
    EXPECT_DOUBLE_EQ(Quantile(four, 0.75), 32.5);
    const std::map<double, std::int64_t> repeated{{3, 3}, {9, 1}}; // 3, 3, 3, 9
    EXPECT_DOUBLE_EQ(Quantile(repeated, 0.5), 3);
    // Position 2.25 lies a quarter of the way from the third 3 to the 9: 3 + 0.25 * 6 = 4.5.
    // Repeats must count as separate values for this to hold.
    EXPECT_DOUBLE_EQ(Quantile(repeated, 0.75), 4.5);
    EXPECT_DOUBLE_EQ(Quantile({{7, 1}}, 0.25), 7);
}

TEST(SettingOutcomesTest, ASettingsSurvivalAndOutcomesFromHandMadeRuns) {
    // Five runs to the limit of 100: sharks gone at 10; minnows gone at 30;
    // both gone, sharks at 40 and minnows at 50; one coexisting with a
    // period of 7; one still.
    SettingRuns runs;
    runs.Add(Facts(100, false, 10, -1, RunFate::SharksGone, -1, 0.0, 0.5));
    runs.Add(Facts(100, false, -1, 30, RunFate::MinnowsGone, -1, 0.2, 0.0));
    runs.Add(Facts(100, false, 40, 50, RunFate::BothGone, -1, 0.3, 0.1));
    runs.Add(Facts(100, false, -1, -1, RunFate::Coexisting, 7, 0.4, 0.2));
    runs.Add(Facts(100, false, -1, -1, RunFate::Still, -1, 0.6, 0.2));
    // The setting's own columns are handed over as ready text, final comma included, and stand in
    // front of each line.
    const std::vector<std::string> survival = Lines(runs.SurvivalLines("50,3,6.5,"));
    const auto share = [](std::int64_t k, std::int64_t n) {
        const Share s = WilsonShare(k, n);
        return std::vector<double>{s.share, s.low, s.high};
    };
    // A survival row is the prefix, the generation, the number of runs observed there, and share,
    // low and high for sharks, minnows and both together: 14 fields with this prefix.
    const auto row = [&](double generation, std::int64_t n, std::int64_t sharks,
                         std::int64_t minnows, std::int64_t both) {
        std::vector<double> fields{50, 3, 6.5, generation, static_cast<double>(n)};
        for (const std::int64_t k : {sharks, minnows, both}) {
            for (const double value : share(k, n)) {
                fields.push_back(value);
            }
        }
        return fields;
    };
    // One line for generation 0 and one for each generation in which a species died out, here 10,
    // 30, 40 and 50.
    ASSERT_EQ(survival.size(), 5u);
    ExpectNumbers(survival[0], row(0, 5, 5, 5, 5), "generation 0");
    ExpectNumbers(survival[1], row(10, 5, 4, 5, 4), "generation 10");
    ExpectNumbers(survival[2], row(30, 5, 4, 4, 3), "generation 30");
    // A species counts as gone from the very generation it died in. At 40 the sharks are missing
    // from the first and third runs, leaving 3 of 5, the minnows from the second, leaving 4, and
    // both are present in the last two runs.
    ExpectNumbers(survival[3], row(40, 5, 3, 4, 2), "generation 40");
    ExpectNumbers(survival[4], row(50, 5, 3, 3, 2), "generation 50");
    // Compared as text too, since the numeric check would also accept a generation written as
    // 10.0.
    EXPECT_EQ(survival[1].substr(0, 12), "50,3,6.5,10,");

    std::vector<double> outcomes{50, 3, 6.5, 5};
    // Each of the five fates befell one run, so all five triples are 1 of 5. Which column belongs
    // to which fate is checked against the summary in TheToolsFilesAgreeWithItsSummary.
    for (int fate = 0; fate < 5; ++fate) {
        for (const double value : share(1, 5)) {
            outcomes.push_back(value);
        }
    }
    // Sharks died at 10 and 40, minnows at 30 and 50; three runs censored.
    for (const double value : {2.0, 3.0, 17.5, 25.0, 32.5, 2.0, 3.0, 35.0, 40.0, 45.0}) {
        outcomes.push_back(value);
    }
    // Densities 0, 0.2, 0.3, 0.4, 0.6: mean 0.3, sample sd sqrt(0.2 / 4);
    // 0.5, 0, 0.1, 0.2, 0.2: mean 0.2, sd sqrt(0.14 / 4).
    for (const double value : {0.3, std::sqrt(0.05), 0.2, std::sqrt(0.035), 7.0}) {
        outcomes.push_back(value);
    }
    ExpectNumbers(runs.OutcomesLine("50,3,6.5,"), outcomes, "the outcomes");
}

TEST(SettingOutcomesTest, ARunStoppedByADyingOutIsObservedOnAndOthersAreCensored) {
    // Stopped at 20 by the sharks dying out: observed on, sharks gone.
    // Still at 15: censored there. At the limit of 100 with both there, and
    // one whose minnows died at 60.
    SettingRuns runs;
    // Its last generation is 20, yet it stays among the observed runs at 60, because what it
    // stopped for settles how it counts from there on.
    runs.Add(Facts(20, true, 20, -1, RunFate::SharksGone));
    runs.Add(Facts(15, false, -1, -1, RunFate::Still));
    runs.Add(Facts(100, false, -1, -1, RunFate::Coexisting));
    runs.Add(Facts(100, false, -1, 60, RunFate::MinnowsGone));
    const std::vector<std::string> survival = Lines(runs.SurvivalLines("4,"));
    // Generations 0, 20 and 60. Being censored at 15 makes no line of its own; it lowers the
    // number of runs from 4 to 3 by the next one.
    ASSERT_EQ(survival.size(), 3u);
    const std::vector<std::vector<std::string>> expected{
        {"4", "0", "4", "1", "1", "1"}, // runs, then each share
        {"4", "20", "3", "0.6666666666666666", "1", "0.6666666666666666"},
        {"4", "60", "3", "0.6666666666666666", "0.6666666666666666", "0.3333333333333333"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::vector<std::string> fields = Fields(survival[i]);
        // One prefix column, the generation, the runs and three triples. Fields 3, 6 and 9 are the
        // shares; the interval ends between them are passed over.
        ASSERT_EQ(fields.size(), 12u) << survival[i];
        EXPECT_EQ((std::vector<std::string>{fields[0], fields[1], fields[2], fields[3], fields[6],
                                            fields[9]}),
                  expected[i])
            << survival[i];
    }
    // No period among the coexisting runs, no species gone for good in all.
    const std::vector<std::string> outcomes = Fields(Lines(runs.OutcomesLine("4,")).at(0));
    // One prefix column, the runs, five triples for the fates, five columns for each species'
    // deaths, four for the densities and the median period: 1 + 1 + 15 + 10 + 4 + 1 = 32.
    ASSERT_EQ(outcomes.size(), 32u);
    EXPECT_EQ(outcomes[1], "4");
    EXPECT_EQ(outcomes[17], "1");  // sharks_died
    EXPECT_EQ(outcomes[18], "3");  // sharks_censored
    EXPECT_EQ(outcomes[20], "20"); // its median
    EXPECT_EQ(outcomes[31], "");   // period_median
}

// The tool's files against its own summary: per setting the runs and the
// share of each outcome, and every survival row's runs at generation 0.
TEST(SettingOutcomesTest, TheToolsFilesAgreeWithItsSummary) {
    TempFolder folder;
    // Two sizes and two chances make four settings, with six seeds each.
    const ToolResult result = RunTool({"--size",
                                       "12x12,16x16",
                                       "--chance",
                                       "7,8.5",
                                       "--minnows-to-live",
                                       "2",
                                       "--seed",
                                       "1-6",
                                       "--generations",
                                       "150",
                                       "--stop-when",
                                       "extinct",
                                       "--quiet",
                                       "--out",
                                       folder / "t.csv",
                                       "--summary",
                                       folder / "s.csv",
                                       "--outcome-columns",
                                       "--survival",
                                       folder / "sv.csv",
                                       "--outcomes",
                                       folder / "oc.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> summary = Lines(ReadFile(folder / "s.csv"));
    const std::vector<std::string> survival = Lines(ReadFile(folder / "sv.csv"));
    const std::vector<std::string> outcomes = Lines(ReadFile(folder / "oc.csv"));
    ASSERT_FALSE(summary.empty());
    // Lines drops the line end that the header constant carries, so it is put back before
    // comparing.
    EXPECT_EQ(survival.front() + "\n", "width,height," + std::string(SurvivalHeader));
    EXPECT_EQ(outcomes.front() + "\n", "width,height," + std::string(OutcomesHeader));
    // width,height,chance -> the count of each outcome in the summary.
    const std::vector<std::string> words{"sharks-gone", "minnows-gone", "both-gone", "still",
                                         "coexisting"};
    std::map<std::string, std::vector<std::int64_t>> counted;
    // Settings in the order the summary first names them. The map sorts its keys as text, so it
    // can't serve to check the order of the other files.
    std::vector<std::string> order;
    for (std::size_t i = 1; i < summary.size(); ++i) {
        const std::vector<std::string> fields = Fields(summary[i]);
        ASSERT_EQ(fields.size(), 17u) << summary[i];
        const std::string key = fields[0] + "," + fields[1] + "," + fields[2];
        if (!counted.contains(key)) {
            counted[key].assign(words.size(), 0);
            order.push_back(key);
        }
        const auto word = std::find(words.begin(), words.end(), fields[14]);
        // Checked before the subtraction below, as an unknown word would otherwise index past the
        // end of the counts.
        ASSERT_NE(word, words.end()) << summary[i];
        ++counted[key][static_cast<std::size_t>(word - words.begin())];
    }
    ASSERT_EQ(order.size(), 4u);
    ASSERT_EQ(outcomes.size(), 1 + order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::vector<std::string> fields = Fields(outcomes[i + 1]);
        EXPECT_EQ(fields[0] + "," + fields[1] + "," + fields[2], order[i]);
        EXPECT_EQ(fields[3], "6");
        for (std::size_t w = 0; w < words.size(); ++w) {
            // Each outcome takes three columns after width, height, chance and runs, so its share
            // is in field 4, 7, 10, 13 or 16. Dividing by 6 turns the summary's count over the six
            // seeds into that share.
            EXPECT_DOUBLE_EQ(std::stod(fields[4 + 3 * w]),
                             static_cast<double>(counted[order[i]][w]) / 6)
                << order[i] << " " << words[w];
        }
    }
    std::vector<std::string> starts;
    for (std::size_t i = 1; i < survival.size(); ++i) {
        const std::vector<std::string> fields = Fields(survival[i]);
        if (fields[3] == "0") {
            starts.push_back(fields[0] + "," + fields[1] + "," + fields[2]);
            EXPECT_EQ(fields[4], "6") << survival[i];
        }
    }
    // Every setting has exactly one row at generation 0, in the summary's order; a missing,
    // doubled or misplaced one makes the lists differ.
    EXPECT_EQ(starts, order);
}

// The shards' survival and outcomes, joined from what their records keep,
// are exactly the whole sweep's; a record that keeps none is refused.
TEST(SettingOutcomesTest, TheShardsFilesJoinIntoTheWholeSweeps) {
    // Two sizes, three chances (7, 7.5 and 8) and seven seeds: 42 runs, 14 to a shard.
    const std::vector<std::string> sweep{
        "--size", "12x12,16x16", "--chance",    "7-8:0.5", "--minnows-to-live", "2",
        "--seed", "1-7",         "--stop-when", "extinct", "--generations",     "200",
        "--quiet"};
    // The suffix keeps the files apart: none for the whole sweep, the shard's number for a part,
    // as in sv2.csv.
    const auto outputs = [](const TempFolder& folder, const std::string& suffix) {
        return std::vector<std::string>{"--out",      folder / ("t" + suffix + ".csv"),
                                        "--survival", folder / ("sv" + suffix + ".csv"),
                                        "--outcomes", folder / ("oc" + suffix + ".csv")};
    };
    TempFolder folder;
    const ToolResult whole = RunTool(With(sweep, outputs(folder, "")));
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const char* shard : {"1", "2", "3"}) {
        const ToolResult part = RunTool(
            With(sweep, With(outputs(folder, shard), {"--shard", std::string(shard) + "/3"})));
        ASSERT_EQ(part.status, 0) << part.err;
    }
    for (const std::string name : {"sv", "oc"}) {
        // The parts are given as 3, 1, 2, so the result must not depend on their order on the
        // command line. It has to match the whole sweep's file byte for byte.
        const ToolResult merged =
            RunTool({"merge", "--out", folder / (name + "-m.csv"), folder / (name + "3.csv"),
                     folder / (name + "1.csv"), folder / (name + "2.csv")});
        ASSERT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(ReadFile(folder / (name + "-m.csv")), ReadFile(folder / (name + ".csv"))) << name;
        // The merged file's record keeps what the whole sweep's does: it
        // joins again with others of its kind as the whole one would.
        std::string problem;
        const auto joined = ReadRecord(RecordPathOf(folder / (name + "-m.csv")), problem);
        const auto alone = ReadRecord(RecordPathOf(folder / (name + ".csv")), problem);
        ASSERT_TRUE(joined && alone) << problem;
        EXPECT_EQ(joined->gathered, alone->gathered) << name;
        EXPECT_EQ(joined->kind, alone->kind);
    }
    // With shard 2 left out the check ends with status 1 and prints one line more than there are
    // missing runs.
    const ToolResult check = RunTool({"merge", "--check", folder / "sv1.csv", folder / "sv3.csv"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(Lines(check.out).size(), 1u + 14u) << check.out; // shard 2's 14 runs of 42

    // A record that keeps nothing of the settings' runs.
    std::string problem;
    std::optional<SweepRecord> record = ReadRecord(RecordPathOf(folder / "sv2.csv"), problem);
    ASSERT_TRUE(record) << problem;
    // Shard 2's table stays as it is and its record alone is changed. The record is overwritten in
    // place, so this has to come after the joins and the check above, which need it whole.
    record->gathered = nullptr;
    ASSERT_TRUE(WriteRecord(RecordPathOf(folder / "sv2.csv"), *record, problem)) << problem;
    const ToolResult refused = RunTool({"merge", "--out", folder / "x.csv", folder / "sv1.csv",
                                        folder / "sv2.csv", folder / "sv3.csv"});
    // Status 2 sets a refusal apart from the 1 of an incomplete check. The message is a single
    // line naming the file at fault, and no output file may be left behind.
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
    EXPECT_NE(refused.err.find("sv2.csv"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "x.csv"));
}
