#pragma once
// The kinds of chart a sweep can be drawn as, the default for a sweep's
// shape, and the data of the kinds drawn from the survival and the outcomes
// files (SettingFiles.h):
//
// - lines: the counts over the generations, or over the birth chances when
//   there are several, a panel for each setting where there are more than two;
// - phase: over two settings that each take several values, a grid of cells,
//   each filled by the shares of the runs' outcomes there;
// - survival: the share of runs in which each species is still there against
//   the generation, for each setting, with its 95 % interval;
// - sizes: against the sea's side, on log-log axes, the median generation
//   each species died out at, the share of runs it died out in and the spread
//   of its density across the runs.

#include "batch/formats/SettingFiles.h"
#include "batch/run/Sweep.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ChartKind { Lines, Phase, Survival, Sizes };

// "lines", "phase", "survival" or "sizes"; nothing for any other name.
std::optional<ChartKind> ChartKindOf(std::string_view name);
const char* ChartKindName(ChartKind kind);
// What --chart-kind allows, for a bad name's message.
extern const char* const ChartKindsAllowed;

// How many values a sweep gives each of the settings a chart can run over:
// the sea's settings of the settings table and the birth chance, by row.
struct SweepShape {
    std::array<std::int64_t, MostSettingRows> values{};

    // The rows with more than one value, in the table's order.
    std::vector<std::size_t> Varied() const;
};
SweepShape ShapeOf(const Sweep& sweep);
// The shape of the keys of a file's rows.
SweepShape ShapeOf(const std::vector<SettingKey>& keys);

// Where a chart's data is to be had: the tables' runs, the outcomes, the
// survival.
struct ChartSources {
    bool tables = false;
    bool outcomes = false;
    bool survival = false;
};

// The kind a sweep of `shape` is drawn as when none is asked for, from what
// `sources` has: a phase diagram over two settings that each take several
// values, from the outcomes; else the lines, from the tables; else the
// survival; else the sizes, from the outcomes.
ChartKind DefaultChartKind(const SweepShape& shape, ChartSources sources);

// What a sweep has that the kind it is asked to be drawn as does not fit,
// and what the kind needs: "the sweep runs over chance alone" and "a phase
// diagram is over two settings" (of size, minnows-to-live, sharks-to-eat and
// chance, each with several values).
struct KindMisfit {
    std::string has;
    std::string needs;
};
// Nothing when a sweep of `shape` can be drawn as `kind`.
std::optional<KindMisfit> ChartKindMisfit(ChartKind kind, const SweepShape& shape);

// The title of a chart of `kind` drawn from the survival or the outcomes of
// a sweep of `shape`: "What the runs came to over chance and size".
std::string KindTitle(ChartKind kind, const SweepShape& shape);

// The values of a setting a chart runs over, as its axis names them.
struct AxisValues {
    std::string title;                // "Birth chance (tenths)"
    std::vector<std::int64_t> values; // ascending, as the settings table holds them
    std::vector<std::string> labels;  // each value as the tool writes it: "6.5", "50x50"
};

// What a phase diagram's cells are coloured by: the shares of the outcomes,
// or one measure of the outcomes file on a colour scale.
enum class PhaseMeasure {
    Outcomes,
    SharksDensity,     // sharks_density_mean
    MinnowsDensity,    // minnows_density_mean
    SharksExtinction,  // sharks_extinction_median
    MinnowsExtinction, // minnows_extinction_median
    Period,            // period_median
};

// "outcomes", "sharks-density", ...: the measures as --chart-measure names
// them; nothing for any other name.
std::optional<PhaseMeasure> PhaseMeasureOf(std::string_view name);
const char* PhaseMeasureName(PhaseMeasure measure);
extern const char* const PhaseMeasuresAllowed;
// The measure of a row; none where the row has none (no run died out, no
// period stood out).
std::optional<double> MeasureOf(const OutcomeRow& row, PhaseMeasure measure);

// A cell of a phase diagram: the outcomes' shares of the runs at column x
// and row y, as the outcomes file has them, and the measure's value there.
struct PhaseCell {
    std::size_t x = 0;
    std::size_t y = 0;
    std::int64_t runs = 0;
    std::array<ShareRange, OutcomeColumns> outcomes;
    std::optional<double> value;
};

struct PhaseData {
    AxisValues across; // the columns
    AxisValues up;     // the rows
    std::vector<PhaseCell> cells;
    // The measure the cells are coloured by, named for its key ("Sharks'
    // density, mean over the runs"); empty for the outcomes' shares.
    std::string measure;
};

// The phase diagram of the outcomes' rows over the two settings that vary
// among them (the first in the table's order across, the chance always
// across), its cells coloured by `measure`; ChartKindMisfit says when there
// are not two.
PhaseData PhaseOf(const std::vector<OutcomeRow>& rows,
                  PhaseMeasure measure = PhaseMeasure::Outcomes);

// The survival of one setting: its rows in the order of the file.
struct SurvivalCurve {
    std::string name; // "size 50x50, chance 6.5": the varied settings; empty for one setting
    std::vector<SurvivalRow> rows;
};
std::vector<SurvivalCurve> SurvivalOf(const std::vector<SurvivalRow>& rows);

// One point of the sizes chart: a sea's side, and for each species the
// median generation it died out at with its quartiles, the share of runs it
// died out in with its 95 % interval, and the spread of its density.
struct SizePoint {
    double side = 0; // the square root of the cells
    std::int64_t runs = 0;
    struct Species {
        std::optional<double> q1, median, q3;
        ShareRange diedOut;
        double densitySd = 0;
    } sharks, minnows;
};
// The points of each setting other than the size, named as SurvivalCurve's.
struct SizeLine {
    std::string name;
    std::vector<SizePoint> points;
};
std::vector<SizeLine> SizesOf(const std::vector<OutcomeRow>& rows);

// The share k of n with its 95 % Wilson score interval.
ShareRange WilsonInterval(std::int64_t k, std::int64_t n);
