// The kinds of chart and their data: the survival and the outcomes files read
// back by their columns' names, the kind chosen for each shape of sweep, the
// kinds that do not fit one, and each kind's data against the rows read.
#include "batch/drawing/ChartKinds.h"
#include "batch/formats/SettingFiles.h"
#include "batch/run/SettingTable.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The outcomes of a sweep over two values of minnows-to-live and three
// chances, written out of the sweep's order: every share, interval and
// quartile differs from the others, and a species that never died out has
// its quartiles empty.
const std::string OutcomesHeader =
    "minnows_to_live,chance,runs,sharks_gone,sharks_gone_low,sharks_gone_high,minnows_gone,"
    "minnows_gone_low,minnows_gone_high,both_gone,both_gone_low,both_gone_high,still,still_low,"
    "still_high,coexisting,coexisting_low,coexisting_high,sharks_died,sharks_censored,"
    "sharks_extinction_q1,sharks_extinction_median,sharks_extinction_q3,minnows_died,"
    "minnows_censored,minnows_extinction_q1,minnows_extinction_median,minnows_extinction_q3,"
    "sharks_density_mean,sharks_density_sd,minnows_density_mean,minnows_density_sd,"
    "period_median\n";
// A line has 33 fields to match the header, and one that ends in a comma has an empty last field,
// its period_median. The five shares of a row add up to one: in the first, 0.5 + 0.1 + 0 + 0 +
// 0.4.
const std::string Outcomes =
    OutcomesHeader +
    "2,5,10,0.5,0.2,0.8,0.1,0.01,0.4,0,0,0.3,0,0,0.3,0.4,0.15,0.7,5,5,12,20,31.5,1,9,7,7,7,"
    "0.05,0.01,0.6,0.02,\n"
    "2,6.5,8,0.25,0.07,0.6,0,0,0.35,0,0,0.35,0,0,0.35,0.75,0.4,0.93,2,6,40,41,42,0,8,,,,"
    "0.07,0.015,0.5,0.03,13.5\n"
    "2,8,6,0,0,0.4,0,0,0.4,0,0,0.4,0,0,0.4,1,0.6,1,0,6,,,,0,6,,,,0.09,0.02,0.4,0.04,11\n"
    "4,5,10,0.9,0.6,0.98,0,0,0.3,0,0,0.3,0.1,0.02,0.4,0,0,0.3,9,1,3,4,5,0,10,,,,0.01,0.005,"
    "0.9,0.01,\n"
    "4,6.5,10,0.6,0.3,0.85,0,0,0.3,0,0,0.3,0.2,0.05,0.5,0.2,0.06,0.5,6,4,8,9,10,0,10,,,,0.02,"
    "0.006,0.8,0.02,\n"
    "4,8,10,0.3,0.1,0.6,0,0,0.3,0,0,0.3,0,0,0.3,0.7,0.4,0.9,3,7,50,60,70,0,10,,,,0.04,0.007,"
    "0.7,0.03,10\n";

TEST(SettingFilesTest, TheOutcomesAreReadByTheirColumns) {
    const SettingFile<OutcomeRow> file = ReadOutcomes(Outcomes);
    // A setting counts as swept here when the file has its column. The header has minnows_to_live
    // but neither width nor height, so the size does not.
    EXPECT_TRUE(file.swept.Has(RowOfOption("--minnows-to-live")));
    EXPECT_FALSE(file.swept.Has(SizeRow));
    ASSERT_EQ(file.rows.size(), 6u);
    const OutcomeRow& first = file.rows[0];
    EXPECT_EQ(first.key.setting.minnowsToLive, 2);
    // Chances are held as whole thousandths of the number in the file: 5 is read as 5000, 6.5 as
    // 6500.
    EXPECT_EQ(first.key.chance, 5000);
    EXPECT_EQ(first.runs, 10);
    // The outcomes are indexed in the order of their columns: 0 sharks gone, 1 minnows gone, 2
    // both gone, 3 still, 4 coexisting. Checking the first, second and last catches a reader that
    // is a column or a triple off.
    EXPECT_DOUBLE_EQ(first.outcomes[0].share, 0.5);
    EXPECT_DOUBLE_EQ(first.outcomes[0].low, 0.2);
    EXPECT_DOUBLE_EQ(first.outcomes[0].high, 0.8);
    EXPECT_DOUBLE_EQ(first.outcomes[1].low, 0.01);
    EXPECT_DOUBLE_EQ(first.outcomes[4].share, 0.4);
    EXPECT_DOUBLE_EQ(first.outcomes[4].high, 0.7);
    EXPECT_EQ(first.sharks.died, 5);
    EXPECT_EQ(first.sharks.censored, 5);
    // The quartiles are optional, so comparing one with a plain number fails on an empty value as
    // well as on a wrong one. The third, 31.5, shows that they need not be whole.
    EXPECT_EQ(first.sharks.q1, 12);
    EXPECT_EQ(first.sharks.median, 20);
    EXPECT_EQ(first.sharks.q3, 31.5);
    EXPECT_EQ(first.minnows.median, 7);
    EXPECT_DOUBLE_EQ(first.minnows.densitySd, 0.02);
    // The line ends in a comma, and the empty field after it must come out as no value, neither as
    // zero nor as a missing column.
    EXPECT_FALSE(first.periodMedian.has_value());

    const OutcomeRow& second = file.rows[1];
    EXPECT_EQ(second.key.chance, 6500);
    // No minnows died out in this row, so its minnow quartiles are empty fields between commas.
    // They must not shift the columns after them, which the period of 13.5 at the line's end
    // proves.
    EXPECT_FALSE(second.minnows.q1.has_value());
    EXPECT_FALSE(second.minnows.median.has_value());
    EXPECT_EQ(second.periodMedian, 13.5);
}

TEST(SettingFilesTest, TheSurvivalIsReadByItsColumnsWithTheSizesKeys) {
    const std::string survival =
        "width,height,chance,generation,runs,sharks_alive,sharks_low,sharks_high,minnows_alive,"
        "minnows_low,minnows_high,both_alive,both_low,both_high\n"
        "50,40,6,0,20,1,0.83,1,1,0.84,1,1,0.85,1\n"
        "50,40,6,17,19,0.9,0.7,0.97,0.95,0.76,0.99,0.85,0.64,0.95\n"
        "80,80,6.525,0,20,1,0.83,1,1,0.83,1,1,0.83,1\n";
    const SettingFile<SurvivalRow> file = ReadSurvival(survival);
    // Width and height are two columns but one setting, the size.
    EXPECT_TRUE(file.swept.Has(SizeRow));
    ASSERT_EQ(file.rows.size(), 3u);
    // The middle row is the one to check in full: its shares and interval ends differ from one
    // another, while the rows at generation 0 have every share at 1 and would hide a mix-up.
    const SurvivalRow& row = file.rows[1];
    EXPECT_EQ(row.key.setting.width, 50);
    EXPECT_EQ(row.key.setting.height, 40);
    EXPECT_EQ(row.key.chance, 6000);
    EXPECT_EQ(row.generation, 17);
    EXPECT_EQ(row.runs, 19);
    EXPECT_DOUBLE_EQ(row.sharks.share, 0.9);
    EXPECT_DOUBLE_EQ(row.sharks.low, 0.7);
    EXPECT_DOUBLE_EQ(row.sharks.high, 0.97);
    EXPECT_DOUBLE_EQ(row.minnows.share, 0.95);
    EXPECT_DOUBLE_EQ(row.minnows.high, 0.99);
    EXPECT_DOUBLE_EQ(row.both.low, 0.64);
    // Three decimals are the finest a chance held in thousandths can keep: 6.525 becomes 6525 with
    // nothing rounded away.
    EXPECT_EQ(file.rows[2].key.chance, 6525);
    EXPECT_EQ(file.rows[2].key.setting.width, 80);
}

TEST(SettingFilesTest, ABadFileIsToldByItsLineOrColumn) {
    // The cases also fix which complaint comes first. The lines "2,11,10" and "2,5,2.5" are short
    // of columns too, yet the chance and the runs are what is told, so a line's leading fields are
    // judged before a missing later one.
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"empty", "", "the outcomes file is empty"},
        {"no chance", "runs,sharks_gone\n", "the outcomes file's first line has no chance column"},
        {"a column missing", "chance,runs\n6,10\n", "the outcomes file has no column sharks_gone"},
        {"a bad number", OutcomesHeader + "2,5,ten" + std::string(31, ',') + "\n",
         "line 2 of the outcomes file: runs is not a number"},
        {"too few columns", OutcomesHeader + "2,5,10,0.5\n",
         "line 2 of the outcomes file: it has too few columns"},
        {"a bad chance", OutcomesHeader + "2,11,10\n",
         "line 2 of the outcomes file: its settings and chance cannot be read"},
        {"runs not whole", OutcomesHeader + "2,5,2.5\n",
         "line 2 of the outcomes file: runs is not a whole number of runs"},
    };
    for (const auto& c : cases) {
        try {
            // The result is dropped, since the call is expected to throw. If it returns, the next
            // line records a failure and the loop goes on to the other cases.
            ReadOutcomes(c.text);
            ADD_FAILURE() << c.what << ": read";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message) << c.what;
        }
    }
}

// A shape with `values` values of the rows named by their options.
SweepShape Shape(std::initializer_list<std::pair<const char*, std::int64_t>> values) {
    SweepShape shape;
    // One value means that a setting is not swept, so each row starts at 1 and Shape({}) is a
    // sweep over seeds alone. This has to come before the named counts are written, or it would
    // wipe them out.
    for (std::size_t row = 0; row < SettingRows().size(); ++row) {
        shape.values[row] = 1;
    }
    for (const auto& [option, count] : values) {
        // The count lands in the option's own row, so the order in which a case lists its options
        // is lost. An option listed twice would keep its last count.
        shape.values[RowOfOption(option)] = count;
    }
    return shape;
}

TEST(ChartKindsTest, EachShapeOfSweepHasItsDefaultKind) {
    // The three flags say which files there are to draw from, in the order tables, outcomes,
    // survival.
    const ChartSources tables{true, false, false};
    const ChartSources everything{true, true, true};
    const ChartSources outcomes{false, true, false};
    const ChartSources survival{false, false, true};
    // With every source at hand, exactly two swept settings give a phase diagram, and none, one or
    // three give lines. With fewer sources the kind must also be drawable: two settings from the
    // tables alone fall back to lines, and sizes from the outcomes alone become a sizes chart,
    // until a second setting makes it a phase diagram.
    const struct {
        const char* what;
        SweepShape shape;
        ChartSources sources;
        ChartKind kind;
    } cases[] = {
        {"seeds alone", Shape({}), everything, ChartKind::Lines},
        {"chances", Shape({{"--chance", 10}}), everything, ChartKind::Lines},
        {"chance x minnows-to-live", Shape({{"--chance", 10}, {"--minnows-to-live", 3}}),
         everything, ChartKind::Phase},
        {"size x sharks-to-eat", Shape({{"--size", 3}, {"--sharks-to-eat", 2}}), everything,
         ChartKind::Phase},
        {"two settings from the tables alone", Shape({{"--chance", 10}, {"--minnows-to-live", 3}}),
         tables, ChartKind::Lines},
        {"three settings", Shape({{"--chance", 4}, {"--size", 2}, {"--minnows-to-live", 2}}),
         everything, ChartKind::Lines},
        {"the survival alone", Shape({{"--chance", 2}}), survival, ChartKind::Survival},
        {"sizes from the outcomes alone", Shape({{"--size", 4}}), outcomes, ChartKind::Sizes},
        {"two settings from the outcomes alone", Shape({{"--size", 4}, {"--chance", 2}}), outcomes,
         ChartKind::Phase},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultChartKind(c.shape, c.sources), c.kind) << c.what;
    }
}

TEST(ChartKindsTest, AKindThatDoesNotFitTellsWhatTheSweepHasAndWhatItNeeds) {
    const std::string phaseNeeds = "a phase diagram is over two settings";
    const struct {
        ChartKind kind;
        // A phase diagram wants exactly two swept settings, so none, one and three are all
        // refused. A sizes chart only needs the size among them, so size with chance fits both
        // kinds. Survival and lines take even a sweep over nothing.
        SweepShape shape;
        std::string has; // empty: it fits
        std::string needs;
    } cases[] = {
        {ChartKind::Phase, Shape({{"--chance", 10}}), "the sweep runs over chance alone",
         phaseNeeds},
        {ChartKind::Phase, Shape({}), "the sweep runs over one value of each setting", phaseNeeds},
        {ChartKind::Phase, Shape({{"--size", 2}, {"--minnows-to-live", 2}, {"--chance", 3}}),
         "the sweep runs over size, minnows-to-live and chance", phaseNeeds},
        {ChartKind::Phase, Shape({{"--sharks-to-eat", 2}, {"--chance", 3}}), "", ""},
        {ChartKind::Sizes, Shape({{"--chance", 3}}), "the sweep runs over chance alone",
         "a sizes chart needs several sea sizes (--size)"},
        {ChartKind::Sizes, Shape({{"--size", 2}, {"--chance", 3}}), "", ""},
        {ChartKind::Survival, Shape({}), "", ""},
        {ChartKind::Lines, Shape({{"--chance", 3}}), "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<KindMisfit> misfit = ChartKindMisfit(c.kind, c.shape);
        EXPECT_EQ(misfit.has_value(), !c.has.empty()) << ChartKindName(c.kind) << " " << c.has;
        // Both conditions are needed: a misfit that is absent cannot be read, and one that was not
        // expected has already failed the check above and has no texts to compare with.
        if (misfit && !c.has.empty()) {
            EXPECT_EQ(misfit->has, c.has);
            EXPECT_EQ(misfit->needs, c.needs);
        }
    }
}

TEST(ChartKindsTest, KindsAreNamedAsTheOptionTakesThem) {
    for (const ChartKind kind :
         {ChartKind::Lines, ChartKind::Phase, ChartKind::Survival, ChartKind::Sizes}) {
        // Going from kind to name and back catches two kinds that share a name and a name the
        // parser does not know.
        EXPECT_EQ(ChartKindOf(ChartKindName(kind)), kind);
    }
    // Names are matched by exact case, and an empty name is no kind rather than a default one.
    EXPECT_FALSE(ChartKindOf("Phase"));
    EXPECT_FALSE(ChartKindOf(""));
}

TEST(ChartKindsTest, EachPhaseCellIsItsRowOfTheOutcomes) {
    SettingFile<OutcomeRow> file = ReadOutcomes(Outcomes);
    // The cells follow the rows' settings, not their order in the file.
    std::swap(file.rows[0], file.rows[4]);
    // After the swap the first row has chance 6.5 and minnows-to-live 4, so labels taken in order
    // of appearance would start with those. The expected labels are in rising order instead.
    const PhaseData phase = PhaseOf(file.rows);
    EXPECT_EQ(phase.across.title, "Birth chance (tenths)");
    EXPECT_EQ(phase.across.labels, (std::vector<std::string>{"5", "6.5", "8"}));
    EXPECT_EQ(phase.up.title, "Minnows-to-live");
    EXPECT_EQ(phase.up.labels, (std::vector<std::string>{"2", "4"}));
    ASSERT_EQ(phase.cells.size(), file.rows.size());
    for (std::size_t i = 0; i < file.rows.size(); ++i) {
        const OutcomeRow& row = file.rows[i];
        // Cells keep the order of the rows, while x and y are indices into the sorted labels. Cell
        // 0, now the row of 4 and 6.5, has x = 1 and y = 1.
        const PhaseCell& cell = phase.cells[i];
        EXPECT_EQ(phase.across.labels[cell.x], ValueText(ChanceRow, row.key.chance, "x")) << i;
        EXPECT_EQ(phase.up.labels[cell.y], std::to_string(row.key.setting.minnowsToLive)) << i;
        EXPECT_EQ(cell.runs, row.runs);
        for (std::size_t outcome = 0; outcome < OutcomeColumns; ++outcome) {
            EXPECT_EQ(cell.outcomes[outcome].share, row.outcomes[outcome].share);
            EXPECT_EQ(cell.outcomes[outcome].low, row.outcomes[outcome].low);
            EXPECT_EQ(cell.outcomes[outcome].high, row.outcomes[outcome].high);
        }
    }
}

TEST(ChartKindsTest, APhaseDiagramWithoutTheChanceHasItsFirstSettingAcross) {
    // Sizes by sharks-to-eat at one chance: the size across, the threshold up.
    const std::string header = "width,height,sharks_to_eat,chance," +
                               OutcomesHeader.substr(std::string("minnows_to_live,chance,").size());
    const std::string tail =
        ",10,0,0,1,0,0,1,0,0,1,0,0,1,1,0,1,0,10,,,,0,10,,,,0.1,0.01,0.5,0.02,\n";
    // The larger sea is written first, so that the order of the labels cannot come from the file.
    // The one chance, 6.5, is the same in all four rows and gets no axis.
    const std::string text = header + "80,40,2,6.5" + tail + "80,40,4,6.5" + tail + "20,20,2,6.5" +
                             tail + "20,20,4,6.5" + tail;
    const PhaseData phase = PhaseOf(ReadOutcomes(text).rows);
    EXPECT_EQ(phase.across.title, "Sea size");
    EXPECT_EQ(phase.across.labels, (std::vector<std::string>{"20x20", "80x40"}));
    EXPECT_EQ(phase.up.title, "Sharks-to-eat");
    EXPECT_EQ(phase.up.labels, (std::vector<std::string>{"2", "4"}));
    ASSERT_EQ(phase.cells.size(), 4u);
    // The first row is 80x40 with threshold 2: the second label across and the first one up. The
    // last, 20x20 with 4, is the opposite corner.
    EXPECT_EQ(phase.cells[0].x, 1u);
    EXPECT_EQ(phase.cells[0].y, 0u);
    EXPECT_EQ(phase.cells[3].x, 0u);
    EXPECT_EQ(phase.cells[3].y, 1u);
}

TEST(ChartKindsTest, APhaseCellsMeasureIsItsRowsValue) {
    const std::vector<OutcomeRow> rows = ReadOutcomes(Outcomes).rows;
    const struct {
        const char* name;
        PhaseMeasure measure;
        // Densities are the means and extinctions the medians: the first row's 0.05 is not its
        // deviation of 0.01, and its 20 is the middle one of 12, 20 and 31.5. Where a species
        // never died out, or no period was found, the cell has no value.
        std::vector<std::optional<double>> values; // by row
    } cases[] = {
        {"sharks-density", PhaseMeasure::SharksDensity, {0.05, 0.07, 0.09, 0.01, 0.02, 0.04}},
        {"minnows-density", PhaseMeasure::MinnowsDensity, {0.6, 0.5, 0.4, 0.9, 0.8, 0.7}},
        {"sharks-extinction", PhaseMeasure::SharksExtinction, {20, 41, std::nullopt, 4, 9, 60}},
        {"minnows-extinction",
         PhaseMeasure::MinnowsExtinction,
         {7, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"period", PhaseMeasure::Period, {std::nullopt, 13.5, 11, std::nullopt, std::nullopt, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PhaseMeasureOf(c.name), c.measure);
        EXPECT_STREQ(PhaseMeasureName(c.measure), c.name);
        const PhaseData phase = PhaseOf(rows, c.measure);
        EXPECT_FALSE(phase.measure.empty()) << c.name;
        ASSERT_EQ(phase.cells.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(phase.cells[i].value, c.values[i]) << c.name << " row " << i;
        }
    }
    // Without a measure the text stays empty, which tells a plain phase diagram from a measured
    // one.
    EXPECT_TRUE(PhaseOf(rows).measure.empty());
    // Both species have a density, so the bare word names no measure.
    EXPECT_FALSE(PhaseMeasureOf("density"));
}

TEST(ChartKindsTest, TheSizesAreEachSettingsOutcomesAlongTheSide) {
    const std::string header = "width,height,chance," +
                               OutcomesHeader.substr(std::string("minnows_to_live,chance,").size());
    // Two chances, the larger sea first; runs of 40, 10 and 0 sharks died.
    const std::string rows =
        "100,100,6,40,0.25,0,1,0,0,1,0,0,1,0,0,1,0.75,0,1,10,30,100,200,300,0,40,,,,0.1,0.02,0.5,"
        "0.04,\n"
        "25,100,6,40,1,0,1,0,0,1,0,0,1,0,0,1,0,0,1,40,0,10,20,30,0,40,,,,0.1,0.08,0.5,0.16,\n"
        "25,100,7,40,0,0,1,0,0,1,0,0,1,0,0,1,1,0,1,0,40,,,,0,40,,,,0.1,0.05,0.5,0.1,\n";
    const std::vector<SizeLine> lines = SizesOf(ReadOutcomes(header + rows).rows);
    // Rows that differ in size alone share a line: the two at chance 6 make one, and the single
    // row at chance 7 the other.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "chance 6");
    EXPECT_EQ(lines[1].name, "chance 7");
    ASSERT_EQ(lines[0].points.size(), 2u);
    // Points run from the smallest side to the largest, although the file has the 100x100 sea
    // first.
    const SizePoint& small = lines[0].points[0];
    const SizePoint& large = lines[0].points[1];
    // The side is that of a square of the same area, the root of 25 x 100 = 2500. The mean of the
    // two lengths would give 62.5.
    EXPECT_DOUBLE_EQ(small.side, 50); // 25 x 100
    EXPECT_DOUBLE_EQ(large.side, 100);
    EXPECT_EQ(small.sharks.median, 20);
    EXPECT_EQ(small.sharks.q1, 10);
    EXPECT_EQ(large.sharks.q3, 300);
    EXPECT_FALSE(small.minnows.median.has_value());
    EXPECT_DOUBLE_EQ(small.sharks.diedOut.share, 1);
    // 10 of the large sea's 40 runs lost their sharks; in the small one all 40 did.
    EXPECT_DOUBLE_EQ(large.sharks.diedOut.share, 0.25);
    // The means are the same in every row, but the deviations at chance 6 are 0.02, 0.04, 0.08 and
    // 0.16, so a value taken from the wrong species or size shows.
    EXPECT_DOUBLE_EQ(large.sharks.densitySd, 0.02);
    EXPECT_DOUBLE_EQ(small.minnows.densitySd, 0.16);
    EXPECT_DOUBLE_EQ(lines[1].points[0].sharks.diedOut.share, 0);
}

TEST(ChartKindsTest, TheWilsonIntervalOfAShare) {
    // None of 30: the upper end is z^2 / (n + z^2); all of them, its mirror.
    const double z2 = 1.959963984540054 * 1.959963984540054;
    const ShareRange none = WilsonInterval(0, 30);
    EXPECT_DOUBLE_EQ(none.share, 0);
    // So near zero the comparison allows practically no slack: a rounding leftover of 1e-17 would
    // fail, so the lower end has to come out as zero itself.
    EXPECT_DOUBLE_EQ(none.low, 0);
    // With z^2 about 3.84 the upper end is 3.84 / 33.84, about 0.114: even when none of 30 runs
    // did it, the share may be over a tenth.
    EXPECT_NEAR(none.high, z2 / (30 + z2), 1e-12);
    const ShareRange all = WilsonInterval(30, 30);
    EXPECT_NEAR(all.low, 1 - z2 / (30 + z2), 1e-12);
    EXPECT_DOUBLE_EQ(all.high, 1);
    // 10 of 40: the interval of the textbooks, 0.142 to 0.403.
    const ShareRange quarter = WilsonInterval(10, 40);
    EXPECT_DOUBLE_EQ(quarter.share, 0.25);
    // The interval is not centred on the share: its middle is about 0.272, pulled from 0.25
    // towards a half, and it reaches 0.130 to either side.
    EXPECT_NEAR(quarter.low, 0.1419, 1e-4);
    EXPECT_NEAR(quarter.high, 0.4019, 1e-4);
}

TEST(ChartKindsTest, ASurvivalCurveForEachSettingNamedByWhatVaries) {
    const std::string survival =
        "chance,generation,runs,sharks_alive,sharks_low,sharks_high,minnows_alive,minnows_low,"
        "minnows_high,both_alive,both_low,both_high\n"
        "5,0,4,1,0.5,1,1,0.5,1,1,0.5,1\n"
        "5,9,4,0.5,0.2,0.8,1,0.5,1,0.5,0.2,0.8\n"
        "6.5,0,4,1,0.5,1,1,0.5,1,1,0.5,1\n";
    const std::vector<SurvivalCurve> curves = SurvivalOf(ReadSurvival(survival).rows);
    // Three rows make two curves, as rows with the same setting are gathered into one and differ
    // only in generation.
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].name, "chance 5");
    EXPECT_EQ(curves[0].rows.size(), 2u);
    EXPECT_EQ(curves[0].rows[1].generation, 9);
    // The name has the chance as the file writes it, 6.5, and not the 6500 held in the key.
    EXPECT_EQ(curves[1].name, "chance 6.5");
    // A setting with a single generation still gets a curve of its own, of one row.
    EXPECT_EQ(curves[1].rows.size(), 1u);
}

} // namespace
