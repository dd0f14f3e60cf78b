/*
 * Turns the gathered data of a sweep into the bytes of a chart file. The generation and chance
 * charts take their points from a sink and a name for each swept setting from LinesOf; the outcome
 * and survival charts first reduce table rows and take their title from KindTitle. Each function
 * ends by handing its result to the matching call of Drawing().
 */
#include "batch/drawing/Chart.h"

#include "batch/drawing/Drawing.h"
#include "batch/run/SweptColumns.h"

namespace {

// The names of the settings of `points`, which come ordered by setting, and
// whether their sizes differ.
template <typename Point>
ChartLines LinesOf(const std::vector<Point>& points, SweptSettings swept) {
    ChartLines lines;
    if (!swept.Any()) {
        return lines;
    }
    // A name is added only where the setting differs from that of the point before, so 3 sizes
    // with 10 chances each, 30 points in all, give 3 names. Points out of order would repeat
    // names.
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0 || points[i].setting != points[i - 1].setting) {
            lines.settingNames.push_back(SweptSettingName(swept, points[i].setting));
        }
    }
    lines.shareOfSea = swept.Has(SizeRow);
    return lines;
}

} // namespace

std::string RenderChart(const ChartOverGenerations& data, SweptSettings swept,
                        const std::string& title, ChartSize size, ChartFormat format) {
    const std::vector<GenerationPoint> points = data.Points();
    return Drawing().chartOverGenerations(points, data.Runs() > 1, LinesOf(points, swept), title,
                                          size, format);
}

std::string RenderChart(const ChartOverChances& data, SweptSettings swept, const std::string& title,
                        ChartSize size, ChartFormat format) {
    const std::vector<ChancePoint> points = data.Points();
    return Drawing().chartOverChances(points, LinesOf(points, swept), title, size, format);
}

std::string RenderOutcomesChart(ChartKind kind, const std::vector<OutcomeRow>& rows,
                                PhaseMeasure measure, ChartSize size, ChartFormat format) {
    std::vector<SettingKey> keys;
    for (const OutcomeRow& row : rows) {
        keys.push_back(row.key);
    }
    const std::string title = KindTitle(kind, ShapeOf(keys));
    // Only the phase diagram uses `measure`; any other kind passed here is drawn as the sizes
    // chart.
    if (kind == ChartKind::Phase) {
        return Drawing().phaseChart(PhaseOf(rows, measure), title, size, format);
    }
    return Drawing().sizesChart(SizesOf(rows), title, size, format);
}

std::string RenderSurvivalChart(const std::vector<SurvivalRow>& rows, ChartSize size,
                                ChartFormat format) {
    return Drawing().survivalChart(SurvivalOf(rows), KindTitle(ChartKind::Survival, {}), size,
                                   format);
}
