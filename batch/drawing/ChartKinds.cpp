/*
 * Works out which kind of chart suits a sweep and turns the rows of the outcomes and survival
 * files into the data that is drawn. The choices rest on a SweepShape, the number of values each
 * setting takes, which is counted from a sweep or from the keys of a file's rows. DefaultChartKind
 * and ChartKindMisfit read a shape they are given, while PhaseOf, SurvivalOf and SizesOf count
 * their own from the rows, so the settings they name are those that vary in the file.
 */
#include "batch/drawing/ChartKinds.h"

#include "batch/base/NumberList.h"
#include "batch/run/SettingTable.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// The rows a chart can run over: the sea's settings and the chance.
std::vector<std::size_t> ChartRows() {
    // The chance goes in last, and Varied keeps this order, so among several varied settings the
    // chance is the last one.
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < SeaSettingRows; ++row) {
        rows.push_back(row);
    }
    rows.push_back(ChanceRow);
    return rows;
}

// "size", "minnows-to-live", "chance": a row as its option names it.
std::string RowName(std::size_t row) {
    // Drops the two dashes in front of the option: "--size" becomes "size".
    return std::string(SettingRows()[row].option).substr(2);
}

std::int64_t ValueOf(std::size_t row, const SettingKey& key) {
    // The table's getters read a run, so the key is put into one first.
    RunSpec run{key.chance, -1, key.setting};
    return SettingRows()[row].get(run);
}

std::string ValueLabel(std::size_t row, std::int64_t value) {
    return ValueText(row, value, "x");
}

std::string AxisTitle(std::size_t row) {
    if (row == ChanceRow) {
        return "Birth chance (tenths)";
    }
    if (row == SizeRow) {
        return "Sea size";
    }
    std::string name = RowName(row);
    // Holds only for a name that starts with a small ASCII letter: "minnows-to-live" becomes
    // "Minnows-to-live".
    name.front() = static_cast<char>(name.front() - 'a' + 'A');
    return name;
}

AxisValues AxisOf(std::size_t row, const std::vector<OutcomeRow>& rows) {
    // The set sorts the values and drops repeats, so rows with 65, 60 and 65 give an axis of 60
    // and 65. IndexOf needs that ascending order, and each label shares its value's index.
    std::set<std::int64_t> values;
    for (const OutcomeRow& outcome : rows) {
        values.insert(ValueOf(row, outcome.key));
    }
    AxisValues axis{AxisTitle(row), {values.begin(), values.end()}, {}};
    for (const std::int64_t value : axis.values) {
        axis.labels.push_back(ValueLabel(row, value));
    }
    return axis;
}

// A binary search that does not check for a match: a value missing from the axis would give the
// place it would be inserted at, which can be one past the end. PhaseOf builds its axes from the
// same rows it looks up, so its values are found.
std::size_t IndexOf(const AxisValues& axis, std::int64_t value) {
    return static_cast<std::size_t>(
        std::lower_bound(axis.values.begin(), axis.values.end(), value) - axis.values.begin());
}

template <typename Row> std::vector<SettingKey> KeysOf(const std::vector<Row>& rows) {
    std::vector<SettingKey> keys;
    for (const Row& row : rows) {
        keys.push_back(row.key);
    }
    return keys;
}

// "size 50x50, chance 6.5": the values of `rows` at `key`, in the table's order.
std::string NameOf(const std::vector<std::size_t>& rows, const SettingKey& key) {
    // With no rows the name stays empty, which is how the curve or line of a lone setting ends up
    // unnamed.
    std::string name;
    for (const std::size_t row : rows) {
        name +=
            (name.empty() ? "" : ", ") + RowName(row) + " " + ValueLabel(row, ValueOf(row, key));
    }
    return name;
}

} // namespace

const char* const ChartKindsAllowed = "the chart's kind is lines, phase, survival or sizes";

std::optional<ChartKind> ChartKindOf(std::string_view name) {
    // Compares with ChartKindName so that each spelling stands in one place. A new kind has to be
    // added to this list, to that switch and to ChartKindsAllowed.
    for (const ChartKind kind :
         {ChartKind::Lines, ChartKind::Phase, ChartKind::Survival, ChartKind::Sizes}) {
        if (name == ChartKindName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

const char* ChartKindName(ChartKind kind) {
    switch (kind) {
    case ChartKind::Lines:
        return "lines";
    case ChartKind::Phase:
        return "phase";
    case ChartKind::Survival:
        return "survival";
    case ChartKind::Sizes:
        return "sizes";
    }
    return "lines";
}

std::vector<std::size_t> SweepShape::Varied() const {
    std::vector<std::size_t> varied;
    for (const std::size_t row : ChartRows()) {
        if (values[row] > 1) {
            varied.push_back(row);
        }
    }
    return varied;
}

SweepShape ShapeOf(const Sweep& sweep) {
    SweepShape shape;
    // Rows that ChartRows leaves out keep a count of zero.
    for (const std::size_t row : ChartRows()) {
        shape.values[row] = CountNumbers(sweep.values[row]);
    }
    return shape;
}

SweepShape ShapeOf(const std::vector<SettingKey>& keys) {
    SweepShape shape;
    for (const std::size_t row : ChartRows()) {
        // Counts distinct values, so a size that ten keys share counts once. Without keys the
        // counts are zero and nothing varies.
        std::set<std::int64_t> values;
        for (const SettingKey& key : keys) {
            values.insert(ValueOf(row, key));
        }
        shape.values[row] = static_cast<std::int64_t>(values.size());
    }
    return shape;
}

ChartKind DefaultChartKind(const SweepShape& shape, ChartSources sources) {
    // Tested before the tables: a sweep over size and chance with both sources is drawn as a phase
    // diagram, one over chance alone as lines.
    if (sources.outcomes && shape.Varied().size() == 2) {
        return ChartKind::Phase;
    }
    if (sources.tables) {
        return ChartKind::Lines;
    }
    if (sources.survival) {
        return ChartKind::Survival;
    }
    return sources.outcomes ? ChartKind::Sizes : ChartKind::Lines;
}

namespace {

// "size, minnows-to-live and chance".
std::string Listed(const std::vector<std::size_t>& rows) {
    std::string listed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The first name takes no separator, even when it is also the last, so one row gives
        // "size" and two give "size and chance".
        listed += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + RowName(rows[i]);
    }
    return listed;
}

} // namespace

std::optional<KindMisfit> ChartKindMisfit(ChartKind kind, const SweepShape& shape) {
    const std::vector<std::size_t> varied = shape.Varied();
    const std::string has = varied.empty() ? "the sweep runs over one value of each setting"
                                           : "the sweep runs over " + Listed(varied) +
                                                 (varied.size() == 1 ? " alone" : "");
    switch (kind) {
    case ChartKind::Phase:
        // Three varied settings are turned down as well as one, since a grid has just two axes.
        if (varied.size() != 2) {
            return KindMisfit{has, "a phase diagram is over two settings"};
        }
        break;
    case ChartKind::Sizes:
        // Only the size has to vary. Other settings may vary too, as SizesOf gives each
        // combination of them its own line.
        if (shape.values[SizeRow] < 2) {
            return KindMisfit{has, "a sizes chart needs several sea sizes (--size)"};
        }
        break;
    case ChartKind::Lines:
    case ChartKind::Survival:
        break;
    }
    return std::nullopt;
}

std::string KindTitle(ChartKind kind, const SweepShape& shape) {
    switch (kind) {
    case ChartKind::Phase:
        return "What the runs came to over " + Listed(shape.Varied());
    case ChartKind::Survival:
        return "Runs in which each species is still alive, generation by generation";
    case ChartKind::Sizes:
        return "How the runs' ends change with the sea's size";
    case ChartKind::Lines:
        break;
    }
    return {};
}

namespace {

struct MeasureRow {
    PhaseMeasure measure;
    const char* name;
    const char* title;
};

// The rows must stay in the order of PhaseMeasure's enumerators: PhaseMeasureName and PhaseOf
// index this table by the enumerator's value, and a swapped pair would give wrong names and titles
// without an error.
constexpr MeasureRow Measures[] = {
    {PhaseMeasure::Outcomes, "outcomes", ""},
    {PhaseMeasure::SharksDensity, "sharks-density",
     "Sharks' density over a run's second half, mean over the runs"},
    {PhaseMeasure::MinnowsDensity, "minnows-density",
     "Minnows' density over a run's second half, mean over the runs"},
    {PhaseMeasure::SharksExtinction, "sharks-extinction",
     "Median generation the sharks died out at"},
    {PhaseMeasure::MinnowsExtinction, "minnows-extinction",
     "Median generation the minnows died out at"},
    {PhaseMeasure::Period, "period", "Median period of the coexisting runs (generations)"},
};

} // namespace

const char* const PhaseMeasuresAllowed =
    "one of outcomes, sharks-density, minnows-density, sharks-extinction, minnows-extinction, "
    "period";

std::optional<PhaseMeasure> PhaseMeasureOf(std::string_view name) {
    for (const MeasureRow& row : Measures) {
        if (name == row.name) {
            return row.measure;
        }
    }
    return std::nullopt;
}

const char* PhaseMeasureName(PhaseMeasure measure) {
    return Measures[static_cast<std::size_t>(measure)].name;
}

std::optional<double> MeasureOf(const OutcomeRow& row, PhaseMeasure measure) {
    switch (measure) {
    case PhaseMeasure::Outcomes:
        // The outcomes are several shares and not one number, so the cell gets no value.
        break;
    case PhaseMeasure::SharksDensity:
        return row.sharks.densityMean;
    case PhaseMeasure::MinnowsDensity:
        return row.minnows.densityMean;
    case PhaseMeasure::SharksExtinction:
        return row.sharks.median;
    case PhaseMeasure::MinnowsExtinction:
        return row.minnows.median;
    case PhaseMeasure::Period:
        return row.periodMedian;
    }
    return std::nullopt;
}

PhaseData PhaseOf(const std::vector<OutcomeRow>& rows, PhaseMeasure measure) {
    const std::vector<std::size_t> varied = ShapeOf(KeysOf(rows)).Varied();
    PhaseData data;
    if (varied.size() != 2) {
        // Empty axes and no cells, not an exception, when the rows do not vary in exactly two
        // settings.
        return data;
    }
    // The chance, the finest of the settings, runs across.
    const std::size_t across = varied[1] == ChanceRow ? varied[1] : varied[0];
    // Whichever of the two was not taken for across: for size and chance, the chance runs across
    // and the size goes up.
    const std::size_t up = across == varied[0] ? varied[1] : varied[0];
    data.across = AxisOf(across, rows);
    data.up = AxisOf(up, rows);
    data.measure = Measures[static_cast<std::size_t>(measure)].title;
    for (const OutcomeRow& row : rows) {
        // One cell for each row of the file. A combination the file lacks gets no cell, and two
        // rows with the same pair of values would give two cells in one place.
        data.cells.push_back({IndexOf(data.across, ValueOf(across, row.key)),
                              IndexOf(data.up, ValueOf(up, row.key)), row.runs, row.outcomes,
                              MeasureOf(row, measure)});
    }
    return data;
}

std::vector<SurvivalCurve> SurvivalOf(const std::vector<SurvivalRow>& rows) {
    const std::vector<std::size_t> varied = ShapeOf(KeysOf(rows)).Varied();
    std::vector<SurvivalCurve> curves;
    for (const SurvivalRow& row : rows) {
        // Compares with the row just before only, so a setting's rows must stand together in the
        // file; a key that came back later would start a second curve of the same name. The last
        // curve is never without rows here, as one is added right after it is made.
        if (curves.empty() || row.key != curves.back().rows.back().key) {
            curves.push_back({NameOf(varied, row.key), {}});
        }
        curves.back().rows.push_back(row);
    }
    return curves;
}

ShareRange WilsonInterval(std::int64_t k, std::int64_t n) {
    if (n <= 0) {
        // Without runs nothing is known: the share is put at 0 and the interval covers everything
        // from 0 to 1.
        return {0, 0, 1};
    }
    // The normal distribution's two-sided 95 % point.
    constexpr double Z = 1.959963984540054;
    const double total = static_cast<double>(n);
    const double p = static_cast<double>(k) / total;
    const double z2 = Z * Z;
    // For k = 0 of n = 10 the centre and the half width both come to about 0.139, so the interval
    // runs from 0 to about 0.278 and keeps a width even though p is 0.
    const double centre = (p + z2 / (2 * total)) / (1 + z2 / total);
    const double half =
        Z * std::sqrt(p * (1 - p) / total + z2 / (4 * total * total)) / (1 + z2 / total);
    // The clamps keep rounding from pushing an end slightly outside 0 to 1.
    return {p, std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::vector<SizeLine> SizesOf(const std::vector<OutcomeRow>& rows) {
    std::vector<std::size_t> others = ShapeOf(KeysOf(rows)).Varied();
    // With the size taken out, rows that differ only in size get the same name and so fall on one
    // line.
    others.erase(std::remove(others.begin(), others.end(), SizeRow), others.end());
    // Each line holds the sizes of one setting of the others, in the order
    // the rows first name them.
    std::vector<SizeLine> lines;
    std::map<std::string, std::size_t> lineOf;
    for (const OutcomeRow& row : rows) {
        const std::string name = NameOf(others, row.key);
        // Stores the index the new line is about to have; for a known name the earlier index
        // stays. Unlike in SurvivalOf, a setting's rows may therefore be scattered through the
        // file.
        const auto [at, added] = lineOf.try_emplace(name, lines.size());
        if (added) {
            lines.push_back({name, {}});
        }
        const auto species = [&](const SpeciesOutcome& outcome) {
            return SizePoint::Species{outcome.q1, outcome.median, outcome.q3,
                                      WilsonInterval(outcome.died, row.runs), outcome.densitySd};
        };
        // The root gives an oblong sea the side of a square of equal area: 40x90 has 3600 cells
        // and a side of 60.
        lines[at->second].points.push_back({std::sqrt(static_cast<double>(row.key.setting.Cells())),
                                            row.runs, species(row.sharks), species(row.minnows)});
    }
    for (SizeLine& line : lines) {
        // Stable, so seas of equal side, such as 40x90 and 60x60, keep the file's order.
        std::stable_sort(line.points.begin(), line.points.end(),
                         [](const SizePoint& a, const SizePoint& b) { return a.side < b.side; });
    }
    return lines;
}
