#include "batch/drawing/ChartPalette.h"
#include "batch/drawing/ChartTicks.h"
#include "batch/drawing/plugin/Drawings.h"
#include "batch/run/SeaPalette.h"

#include <QApplication>
#include <QBuffer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

const QColor SharkColour = QColor::fromRgb(SharkChartRgb);
const QColor MinnowColour = QColor::fromRgb(MinnowChartRgb);
const QColor RunsColour = QColor::fromRgb(RunsChartRgb);
constexpr int BandAlpha = 56;
constexpr int LineWidth = 3;
constexpr int RunsLineWidth = 2;

QPen LinePen(const QColor& colour, Qt::PenStyle style = Qt::SolidLine, int width = LineWidth) {
    return QPen(colour, width, style, Qt::RoundCap, Qt::RoundJoin);
}

QColor BandFill(const QColor& colour) {
    QColor fill = colour;
    fill.setAlpha(BandAlpha);
    return fill;
}

// One entry of the legend: a short stretch of a line in its pen, or a
// swatch of a band's fill.
struct LegendEntry {
    QString name;
    QPen pen;
    bool band = false;
    QColor fill;
};

// The legend of a drawing, every entry once, in the order they are drawn.
class Legend {
public:
    void AddLine(const QString& name, const QPen& pen) { Add({name, pen, false, {}}); }
    void AddBand(const QString& name, const QColor& fill) { Add({name, {}, true, fill}); }
    const std::vector<LegendEntry>& Entries() const { return entries_; }

private:
    void Add(LegendEntry entry) {
        for (const LegendEntry& known : entries_) {
            if (known.name == entry.name) {
                return;
            }
        }
        entries_.push_back(std::move(entry));
    }
    std::vector<LegendEntry> entries_;
};

QLineSeries* Line(QChart& chart, Legend& legend, const QString& name, const QPen& pen) {
    auto* series = new QLineSeries(&chart);
    series->setName(name);
    series->setPen(pen);
    legend.AddLine(name, pen);
    return series;
}

// A shaded area between `lower` and `upper`, which it takes over.
QAreaSeries* Band(QChart& chart, Legend& legend, const QString& name, const QColor& colour,
                  QLineSeries* upper, QLineSeries* lower) {
    auto* band = new QAreaSeries(upper, lower);
    band->setParent(&chart);
    band->setName(name);
    band->setBrush(BandFill(colour));
    band->setPen(Qt::NoPen);
    legend.AddBand(name, BandFill(colour));
    return band;
}

// At most one tick for every `pixels` along an axis `length` pixels long.
int MostTicks(double length, double pixels) {
    return std::clamp(static_cast<int>(length / pixels), 2, 11);
}

// An axis from `lowest` to `highest` ticked at `ticks`.
QValueAxis* Axis(QChart& chart, const QString& title, Qt::Alignment side, double lowest,
                 double highest, const AxisTicks& ticks, bool whole) {
    auto* axis = new QValueAxis(&chart);
    axis->setTitleText(title);
    axis->setRange(lowest, highest);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(ticks.first);
    axis->setTickInterval(ticks.step);
    axis->setLabelFormat(whole ? "%d" : "%g");
    chart.addAxis(axis, side);
    return axis;
}

// An axis stretched from 0 to the round tick at or above `highest`.
QValueAxis* AxisFromZero(QChart& chart, const QString& title, Qt::Alignment side, double highest,
                         int most, bool whole) {
    const AxisTicks ticks = RoundTicks(0, highest, most, whole, true);
    return Axis(chart, title, side, 0, ticks.Last(), ticks, whole);
}

void Attach(QChart& chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart.addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// The points of each setting, which come ordered by setting, from each one's
// first to its last.
template <typename Point>
std::vector<std::pair<std::size_t, std::size_t>> BySetting(const std::vector<Point>& points) {
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0 || points[i].setting != points[i - 1].setting) {
            groups.emplace_back(i, i);
        }
        groups.back().second = i + 1;
    }
    return groups;
}

// The shade of a species' colour for the i-th of n settings: the colour
// itself for one, else from dark to light at the colour's hue.
QColor Shade(const QColor& colour, std::size_t i, std::size_t n) {
    if (n <= 1) {
        return colour;
    }
    const double lightness = 0.18 + 0.52 * static_cast<double>(i) / static_cast<double>(n - 1);
    return QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(),
                            static_cast<float>(lightness));
}

// How the settings of a chart are laid out: more than MostSettingsInOnePanel
// get a panel each, on shared axes; fewer share one panel, each setting's
// lines in its own shade of the species' colours and named by it.
constexpr std::size_t MostSettingsInOnePanel = 2;

struct Panel {
    std::size_t firstGroup;
    std::size_t groups;
    QString title; // empty for the one panel of a chart
};

std::vector<Panel> PanelsOf(std::size_t groups, const ChartLines& lines) {
    if (groups <= MostSettingsInOnePanel) {
        return {{0, groups, {}}};
    }
    std::vector<Panel> panels;
    for (std::size_t group = 0; group < groups; ++group) {
        panels.push_back({group, 1,
                          group < lines.settingNames.size()
                              ? QString::fromStdString(lines.settingNames[group])
                              : QString()});
    }
    return panels;
}

// "Sharks", "Sharks, size 50x50" or "Sharks died out, size 50x50": a line's
// name in the legend. A panel of its own names its setting in its title.
QString Name(const QString& species, const ChartLines& lines, const Panel& panel,
             std::size_t group) {
    if (!panel.title.isEmpty() || group >= lines.settingNames.size() || panel.groups == 1) {
        return species;
    }
    return species + ", " + QString::fromStdString(lines.settingNames[group]);
}

// A count as the chart shows it: in fish, or as a share of the sea's cells.
double Shown(double count, const RunSetting& setting, const ChartLines& lines) {
    return lines.shareOfSea ? 100.0 * count / static_cast<double>(setting.Cells()) : count;
}

// The highest count a point shows, for the count axis.
template <typename Point>
double HighestCount(const std::vector<Point>& points, const ChartLines& lines) {
    double highest = lines.shareOfSea ? 0.0 : 1.0;
    for (const Point& point : points) {
        highest = std::max({highest, Shown(point.sharks.highest, point.setting, lines),
                            Shown(point.minnows.highest, point.setting, lines)});
    }
    return lines.shareOfSea && highest == 0 ? 1.0 : highest;
}

// The count axis, in fish or in shares of the sea.
QValueAxis* CountAxis(QChart& chart, const QString& what, double highest, const ChartLines& lines,
                      int most) {
    return AxisFromZero(chart, what + (lines.shareOfSea ? " (% of the sea)" : " (fish)"),
                        Qt::AlignLeft, highest, most, !lines.shareOfSea);
}

// The pen of the line of the runs behind each point of the i-th setting of
// a panel.
QPen RunsPen(std::size_t i) {
    return LinePen(RunsColour, i == 0 ? Qt::SolidLine : Qt::DashDotLine, RunsLineWidth);
}

// What every panel of a chart over generations shares.
struct GenerationScales {
    std::int32_t last = 1;
    double highestCount = 1;
    // The runs behind a point, where they differ from point to point: runs
    // ended before the last generation.
    std::int64_t mostRuns = 0;
    bool runsEnded = false;
};

GenerationScales ScalesOf(const std::vector<GenerationPoint>& points, const ChartLines& lines) {
    GenerationScales scales;
    scales.highestCount = HighestCount(points, lines);
    for (const GenerationPoint& point : points) {
        scales.last = std::max(scales.last, point.generation);
        scales.runsEnded =
            scales.runsEnded || (scales.mostRuns != 0 && point.sharks.count != scales.mostRuns);
        scales.mostRuns = std::max(scales.mostRuns, point.sharks.count);
    }
    return scales;
}

void DrawGenerations(QChart& chart, Legend& legend, const std::vector<GenerationPoint>& points,
                     const std::vector<std::pair<std::size_t, std::size_t>>& groups,
                     const Panel& panel, const GenerationScales& scales, bool severalRuns,
                     const ChartLines& lines, QSizeF plot) {
    const AxisTicks xTicks = RoundTicks(0, scales.last, MostTicks(plot.width(), 90), true, false);
    // A panel among others, smaller, has shorter words on its axes.
    const bool small = !panel.title.isEmpty();
    QValueAxis* x = Axis(chart, small ? "Generation" : "Generation (steps of the rule)",
                         Qt::AlignBottom, 0, static_cast<double>(scales.last), xTicks, true);
    const int mostY = MostTicks(plot.height(), 45);
    QValueAxis* y =
        CountAxis(chart, small ? "Count" : "Population", scales.highestCount, lines, mostY);
    QValueAxis* runsAxis =
        scales.runsEnded
            ? AxisFromZero(chart, small ? "Runs" : "Runs behind each point", Qt::AlignRight,
                           static_cast<double>(scales.mostRuns), mostY, true)
            : nullptr;
    if (runsAxis != nullptr) {
        runsAxis->setGridLineVisible(false); // the grid is the counts'
    }

    // A band from the lowest to the highest for a panel of one setting
    // only: those of several would hide each other.
    const bool bands = severalRuns && panel.groups == 1;
    const auto draw = [&](const QString& species, const QColor& colour, auto member,
                          std::size_t group) {
        const QString name = Name(species, lines, panel, group);
        const QColor shade = Shade(colour, group - panel.firstGroup, panel.groups);
        QLineSeries* mean =
            Line(chart, legend, severalRuns ? name + ", mean" : name, LinePen(shade));
        const auto [from, to] = groups[group];
        if (bands) {
            auto* upper = new QLineSeries;
            auto* lower = new QLineSeries;
            for (std::size_t i = from; i < to; ++i) {
                upper->append(points[i].generation,
                              Shown((points[i].*member).highest, points[i].setting, lines));
                lower->append(points[i].generation,
                              Shown((points[i].*member).lowest, points[i].setting, lines));
            }
            Attach(chart, Band(chart, legend, name + ", lowest to highest", shade, upper, lower), x,
                   y);
        }
        for (std::size_t i = from; i < to; ++i) {
            mean->append(points[i].generation,
                         Shown((points[i].*member).Mean(), points[i].setting, lines));
        }
        return mean;
    };
    // Bands first, then the runs, and the means above them all.
    std::vector<QLineSeries*> means;
    std::vector<QLineSeries*> runs;
    for (std::size_t group = panel.firstGroup; group < panel.firstGroup + panel.groups; ++group) {
        means.push_back(draw("Sharks", SharkColour, &GenerationPoint::sharks, group));
        means.push_back(draw("Minnows", MinnowColour, &GenerationPoint::minnows, group));
        if (runsAxis != nullptr) {
            QLineSeries* line =
                Line(chart, legend, Name("Runs behind each point", lines, panel, group),
                     RunsPen(group - panel.firstGroup));
            for (std::size_t i = groups[group].first; i < groups[group].second; ++i) {
                line->append(points[i].generation, static_cast<double>(points[i].sharks.count));
            }
            runs.push_back(line);
        }
    }
    for (QLineSeries* line : runs) {
        Attach(chart, line, x, runsAxis);
    }
    for (QLineSeries* mean : means) {
        Attach(chart, mean, x, y);
    }
}

// What every panel of a chart over chances shares.
// The chances are held in parts of ten thousand and drawn in tenths.
constexpr int Tenth = 1000;

double Tenths(int chance) {
    return static_cast<double>(chance) / Tenth;
}

struct ChanceScales {
    int lowest = Tenth;
    int highest = 10 * Tenth;
    bool wholeTenths = true; // ticks at whole tenths only
    double highestCount = 1;
    bool severalRuns = false;
};

ChanceScales ScalesOf(const std::vector<ChancePoint>& points, const ChartLines& lines) {
    ChanceScales scales;
    scales.severalRuns =
        std::any_of(points.begin(), points.end(), [](const ChancePoint& p) { return p.runs > 1; });
    scales.lowest = points.empty() ? Tenth : points.front().chance;
    scales.highest = scales.lowest;
    for (const ChancePoint& point : points) {
        scales.lowest = std::min(scales.lowest, point.chance);
        scales.highest = std::max(scales.highest, point.chance);
        scales.wholeTenths = scales.wholeTenths && point.chance % Tenth == 0;
    }
    scales.highest = points.empty() ? 10 * Tenth : std::max(scales.highest, scales.lowest + Tenth);
    scales.highestCount = HighestCount(points, lines);
    return scales;
}

void DrawChances(QChart& chart, Legend& legend, const std::vector<ChancePoint>& points,
                 const std::vector<std::pair<std::size_t, std::size_t>>& groups, const Panel& panel,
                 const ChanceScales& scales, const ChartLines& lines, QSizeF plot) {
    const bool small = !panel.title.isEmpty(); // shorter words on a panel's axes
    const AxisTicks xTicks = RoundTicks(Tenths(scales.lowest), Tenths(scales.highest),
                                        MostTicks(plot.width(), 45), scales.wholeTenths, false);
    QValueAxis* x = Axis(chart, "Birth chance (tenths)", Qt::AlignBottom, Tenths(scales.lowest),
                         Tenths(scales.highest), xTicks, scales.wholeTenths);
    const int mostY = MostTicks(plot.height(), 45);
    QValueAxis* y =
        CountAxis(chart, small ? "Last half's mean" : "Mean over the last half of a run",
                  scales.highestCount, lines, mostY);
    QValueAxis* share =
        AxisFromZero(chart, small ? "Runs died out (%)" : "Runs in which the species died out (%)",
                     Qt::AlignRight, 100, std::min(mostY, 6), true);
    share->setGridLineVisible(false); // the grid is the counts'

    const bool bands = scales.severalRuns && panel.groups == 1;
    const auto draw = [&](const QString& species, const QColor& colour, auto member, auto diedOut,
                          std::size_t group) {
        const QString name = Name(species, lines, panel, group);
        const QColor shade = Shade(colour, group - panel.firstGroup, panel.groups);
        QLineSeries* mean =
            Line(chart, legend, scales.severalRuns ? name + ", mean" : name, LinePen(shade));
        mean->setPointsVisible(true);
        QLineSeries* died = Line(chart, legend, Name(species + " died out", lines, panel, group),
                                 LinePen(shade, Qt::DashLine));
        died->setPointsVisible(true);
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        const auto [from, to] = groups[group];
        for (std::size_t i = from; i < to; ++i) {
            const ChancePoint& point = points[i];
            mean->append(Tenths(point.chance), Shown((point.*member).Mean(), point.setting, lines));
            upper->append(Tenths(point.chance),
                          Shown((point.*member).highest, point.setting, lines));
            lower->append(Tenths(point.chance),
                          Shown((point.*member).lowest, point.setting, lines));
            died->append(Tenths(point.chance),
                         100.0 * static_cast<double>(point.*diedOut) /
                             static_cast<double>(std::max<std::int64_t>(1, point.runs)));
        }
        if (bands) {
            Attach(chart, Band(chart, legend, name + ", lowest to highest", shade, upper, lower), x,
                   y);
        } else {
            delete upper;
            delete lower;
        }
        return std::pair{mean, died};
    };
    // Bands first, then the shares, and the means above them all.
    std::vector<QLineSeries*> means;
    std::vector<QLineSeries*> died;
    for (std::size_t group = panel.firstGroup; group < panel.firstGroup + panel.groups; ++group) {
        for (const auto& [mean, diedOut] :
             {draw("Sharks", SharkColour, &ChancePoint::sharks, &ChancePoint::sharksDiedOut, group),
              draw("Minnows", MinnowColour, &ChancePoint::minnows, &ChancePoint::minnowsDiedOut,
                   group)}) {
            means.push_back(mean);
            died.push_back(diedOut);
        }
    }
    for (QLineSeries* series : died) {
        Attach(chart, series, x, share);
    }
    for (QLineSeries* series : means) {
        Attach(chart, series, x, y);
    }
}

// Qt's notes about the platform it runs on (no runtime folder, no session)
// say nothing about the chart and would break the tool's quiet stderr; its
// critical and fatal messages still go out.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "quorrin-batch: Qt: %s\n", message.toLocal8Bit().constData());
    }
}

std::string Bytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The family of the font the charts are drawn in: the one the platform
// gives for its default, named as it is so that an SVG names it too.
QFont ChartFont(double scale = 1.0, bool bold = false) {
    QFont font = QApplication::font();
    font.setFamily(QFontInfo(font).family());
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    return font;
}

void UseChartFonts(QChart& chart) {
    for (QAbstractAxis* axis : chart.axes()) {
        axis->setLabelsFont(ChartFont());
        axis->setTitleFont(ChartFont());
    }
    chart.setTitleFont(ChartFont(1.0, true));
}

// The words of `text` in lines no wider than `width`, broken between words;
// a word wider than that has a line of its own.
QStringList Wrapped(const QString& text, const QFont& font, double width) {
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty()) {
        lines << line;
    }
    return lines;
}

constexpr double Margin = 12;

// The title, centred, on as many lines as it needs; returns its height.
double PlaceTitle(QGraphicsScene& scene, const std::string& title, double width) {
    const QFont font = ChartFont(1.3, true);
    const QFontMetricsF metrics(font);
    double y = Margin;
    for (const QString& line : Wrapped(QString::fromStdString(title), font, width - 2 * Margin)) {
        auto* item = scene.addSimpleText(line, font);
        item->setPos((width - metrics.horizontalAdvance(line)) / 2, y);
        y += metrics.lineSpacing();
    }
    return y;
}

// The legend along the bottom, its entries in rows as wide as the drawing:
// each a stretch of its line, or a swatch of its band, then its name.
// Returns its height.
double PlaceLegend(QGraphicsScene& scene, const Legend& legend, QSizeF size) {
    constexpr double Swatch = 36;
    constexpr double Gap = 6;
    constexpr double Between = 20;
    const QFont font = ChartFont();
    const QFontMetricsF metrics(font);
    const double rowHeight = std::max(metrics.lineSpacing(), 14.0) + 4;
    // Rows of entries, each row's entries and its width.
    std::vector<std::pair<std::vector<const LegendEntry*>, double>> rows(1);
    for (const LegendEntry& entry : legend.Entries()) {
        const double wide = Swatch + Gap + metrics.horizontalAdvance(entry.name);
        auto& [entries, rowWidth] = rows.back();
        if (!entries.empty() && rowWidth + Between + wide > size.width() - 2 * Margin) {
            rows.push_back({{&entry}, wide});
        } else {
            rowWidth += (entries.empty() ? 0 : Between) + wide;
            entries.push_back(&entry);
        }
    }
    if (rows.front().first.empty()) {
        return 0;
    }
    const double height = rowHeight * static_cast<double>(rows.size()) + Margin;
    double y = size.height() - height;
    for (const auto& [entries, rowWidth] : rows) {
        double x = (size.width() - rowWidth) / 2;
        const double middle = y + rowHeight / 2;
        for (const LegendEntry* entry : entries) {
            if (entry->band) {
                scene.addRect(x, middle - 6, Swatch, 12, Qt::NoPen, entry->fill);
            } else {
                scene.addLine(x, middle, x + Swatch, middle, entry->pen);
            }
            auto* name = scene.addSimpleText(entry->name, font);
            name->setPos(x + Swatch + Gap, middle - metrics.height() / 2);
            x += Swatch + Gap + metrics.horizontalAdvance(entry->name) + Between;
        }
        y += rowHeight;
    }
    return height;
}

// An SVG's fonts named as a browser finds them: the family the PNG is drawn
// in first, then the generic sans-serif, where Qt names the family alone.
std::string WithGenericFamily(std::string svg) {
    static const std::string Attribute = "font-family=\"";
    for (std::size_t at = svg.find(Attribute); at != std::string::npos;
         at = svg.find(Attribute, at)) {
        at += Attribute.size();
        const std::size_t end = svg.find('"', at);
        if (end == std::string::npos) {
            break;
        }
        const std::string family = svg.substr(at, end - at);
        const std::string named = "'" + family + "', sans-serif";
        svg.replace(at, end - at, named);
        at += named.size() + 1;
    }
    return svg;
}

// What a drawing draws into a panel: its series and axes into `chart`,
// whose plot is about `plot` in size, their entries into `legend`.
using DrawPanel =
    std::function<void(QChart& chart, Legend& legend, const Panel& panel, QSizeF plot)>;
// What a drawing draws into a panel once it is laid out, on the scene over
// its plot (the cells of a phase diagram).
using DrawOverPanel = std::function<void(QGraphicsScene& scene, QChart& chart, const Panel& panel)>;

// The drawing of `panels` with its title, each panel drawn by `draw`, as a
// file's bytes: one panel fills the drawing, several lie in a grid of rows
// about as many as its columns.
std::string Render(const DrawPanel& draw, const std::vector<Panel>& panels,
                   const std::string& title, ChartSize size, ChartFormat format,
                   const DrawOverPanel& over = {}) {
    // Qt Charts draws through the widgets module, which needs an application;
    // on the offscreen platform it needs no display and opens no window.
    std::unique_ptr<QApplication> application;
    int argc = 1;
    char name[] = "quorrin-batch";
    char* argv[] = {name, nullptr};
    qInstallMessageHandler(QuietQtNotes);
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    }
    // Every text in the family the platform resolves its default to, which
    // an SVG then names rather than the default's alias.
    QApplication::setFont(ChartFont());

    QGraphicsScene scene;
    const QSizeF whole(size.width, size.height);
    const double top = PlaceTitle(scene, title, whole.width());
    // The panels are drawn before the legend is placed, which is made of
    // their entries; it takes its height from the bottom once placed.
    Legend legend;
    const std::size_t count = std::max<std::size_t>(1, panels.size());
    const auto columns = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    const std::size_t rows = (count + columns - 1) / columns;
    std::vector<QChart*> charts;
    for (const Panel& panel : panels) {
        auto* chart = new QChart;
        scene.addItem(chart);
        chart->setBackgroundBrush(Qt::white);
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->legend()->hide();
        chart->setTitle(panel.title);
        const QSizeF cell(whole.width() / static_cast<double>(columns),
                          (whole.height() - top) / static_cast<double>(rows));
        draw(*chart, legend, panel, QSizeF(cell.width() - 140, cell.height() - 110));
        UseChartFonts(*chart);
        charts.push_back(chart);
    }
    const double bottom = PlaceLegend(scene, legend, whole);
    const double height = std::max(1.0, whole.height() - top - bottom);
    const QSizeF cell(whole.width() / static_cast<double>(columns),
                      height / static_cast<double>(rows));
    for (std::size_t i = 0; i < charts.size(); ++i) {
        charts[i]->setGeometry(QRectF(cell.width() * static_cast<double>(i % columns),
                                      top + cell.height() * static_cast<double>(i / columns),
                                      cell.width(), cell.height()));
    }
    const QRectF area(QPointF(0, 0), whole);
    scene.setSceneRect(area);
    QCoreApplication::processEvents(); // lets the charts lay themselves out
    if (over) {
        for (std::size_t i = 0; i < charts.size(); ++i) {
            over(scene, *charts[i], panels[i]);
        }
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == ChartFormat::Png) {
        QImage image(size.width, size.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        scene.render(&painter, area, area);
        painter.end();
        if (!image.save(&buffer, "PNG")) {
            throw std::runtime_error("cannot encode the chart as PNG");
        }
        return Bytes(bytes);
    }
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(size.width, size.height));
    svg.setResolution(96); // a CSS pixel: the drawing's size in pixels is its size on screen
    svg.setViewBox(area);
    svg.setTitle(QString::fromStdString(title));
    svg.setDescription("Made by quorrin-batch");
    QPainter painter(&svg);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, area, area);
    painter.end();
    return WithGenericFamily(Bytes(bytes));
}

} // namespace

std::string DrawChartOverGenerations(const std::vector<GenerationPoint>& points, bool severalRuns,
                                     const ChartLines& lines, const std::string& title,
                                     ChartSize size, ChartFormat format) {
    const auto groups = BySetting(points);
    const GenerationScales scales = ScalesOf(points, lines);
    return Render(
        [&](QChart& chart, Legend& legend, const Panel& panel, QSizeF plot) {
            DrawGenerations(chart, legend, points, groups, panel, scales, severalRuns, lines, plot);
        },
        PanelsOf(groups.size(), lines), title, size, format);
}

std::string DrawChartOverChances(const std::vector<ChancePoint>& points, const ChartLines& lines,
                                 const std::string& title, ChartSize size, ChartFormat format) {
    const auto groups = BySetting(points);
    const ChanceScales scales = ScalesOf(points, lines);
    return Render(
        [&](QChart& chart, Legend& legend, const Panel& panel, QSizeF plot) {
            DrawChances(chart, legend, points, groups, panel, scales, lines, plot);
        },
        PanelsOf(groups.size(), lines), title, size, format);
}

namespace {

const char* const OutcomeNames[OutcomeColumns] = {"Sharks gone", "Minnows gone", "Both gone",
                                                  "Still", "Coexisting"};

// A category axis over `values`, a label at each cell's middle, as many as
// fit in `length` pixels: every one, or every second, fifth... where the
// cells are fine.
QCategoryAxis* CellAxis(QChart& chart, const AxisValues& values, Qt::Alignment side, double length,
                        double pixels) {
    auto* axis = new QCategoryAxis(&chart);
    axis->setTitleText(QString::fromStdString(values.title));
    const auto count = static_cast<double>(values.labels.size());
    axis->setRange(-0.5, count - 0.5);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const AxisTicks every =
        RoundTicks(0, std::max(1.0, count - 1), MostTicks(length, pixels), true, false);
    const auto step = static_cast<std::size_t>(std::max(1.0, every.step));
    for (std::size_t i = 0; i < values.labels.size(); i += step) {
        axis->append(QString::fromStdString(values.labels[i]), static_cast<double>(i));
    }
    axis->setGridLineVisible(false);
    chart.addAxis(axis, side);
    return axis;
}

// "30 runs in each cell", or "10 to 30 runs a cell, each cell's written in it".
QString RunsOfCells(const PhaseData& data, bool written) {
    std::int64_t fewest = 0;
    std::int64_t most = 0;
    for (const PhaseCell& cell : data.cells) {
        fewest = fewest == 0 ? cell.runs : std::min(fewest, cell.runs);
        most = std::max(most, cell.runs);
    }
    if (fewest == most) {
        return QString("%1 runs in each cell").arg(most);
    }
    return QString("%1 to %2 runs a cell").arg(fewest).arg(most) +
           (written ? ", each cell's written in it" : "");
}

// The colour of `at` (0 to 1) along the measures' scale.
QColor ScaleColour(double at) {
    constexpr auto Steps = static_cast<double>(std::size(MeasureScaleRgb) - 1);
    const double place = std::clamp(at, 0.0, 1.0) * Steps;
    const auto low = static_cast<std::size_t>(std::min(std::floor(place), Steps - 1));
    const double part = place - static_cast<double>(low);
    const QColor from = QColor::fromRgb(MeasureScaleRgb[low]);
    const QColor to = QColor::fromRgb(MeasureScaleRgb[low + 1]);
    const auto mix = [part](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * part));
    };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

// The lowest and highest value of the cells' measure; none when no cell has one.
std::optional<std::pair<double, double>> MeasureRange(const PhaseData& data) {
    std::optional<std::pair<double, double>> range;
    for (const PhaseCell& cell : data.cells) {
        if (cell.value) {
            range = range ? std::pair{std::min(range->first, *cell.value),
                                      std::max(range->second, *cell.value)}
                          : std::pair{*cell.value, *cell.value};
        }
    }
    return range;
}

// Room on a phase diagram's right for the key of its measure's scale.
constexpr int KeyRoom = 110;
constexpr double KeyWidth = 18;

// The key of the measure's scale right of the plot `plot` (in the scene):
// a bar from the lowest value at its foot to the highest at its head, ticked
// at round values.
void PlaceScaleKey(QGraphicsScene& scene, const QRectF& plot, std::pair<double, double> range) {
    const auto [lowest, highest] = range;
    const double left = plot.right() + 24;
    constexpr int Bands = 64;
    const double band = plot.height() / Bands;
    for (int i = 0; i < Bands; ++i) {
        scene.addRect(QRectF(left, plot.bottom() - band * (i + 1), KeyWidth, band + 0.5), Qt::NoPen,
                      ScaleColour((i + 0.5) / Bands));
    }
    scene.addRect(QRectF(left, plot.top(), KeyWidth, plot.height()), QPen(Qt::darkGray, 1),
                  Qt::NoBrush);
    const QFont font = ChartFont();
    const QFontMetricsF metrics(font);
    const double span = highest > lowest ? highest - lowest : 1;
    const AxisTicks ticks = RoundTicks(lowest, highest > lowest ? highest : lowest + 1,
                                       MostTicks(plot.height(), 45), false, false);
    for (int i = 0; i < ticks.count; ++i) {
        const double value = ticks.first + ticks.step * i;
        const double y = plot.bottom() - plot.height() * (value - lowest) / span;
        scene.addLine(left + KeyWidth, y, left + KeyWidth + 5, y, QPen(Qt::darkGray, 1));
        auto* label = scene.addSimpleText(QString::number(value, 'g', 6), font);
        label->setPos(left + KeyWidth + 8, y - metrics.height() / 2);
    }
}

// Where a cell's count of runs can be written: a cell this wide and high.
constexpr double WrittenCellWidth = 30;
constexpr double WrittenCellHeight = 18;

// A species' step curve: its share held from one row's generation to the
// next, then dropping to the next row's. Rows less than `finest` generations
// after the last drop drawn (within a pixel of it) drop there instead, so
// that a curve of thousands of rows has at most one drop a pixel.
template <typename Member>
void AppendSteps(QLineSeries& series, const std::vector<SurvivalRow>& rows, Member member,
                 double (*value)(const ShareRange&), std::int32_t last, double finest) {
    double dropAt = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double share = 100.0 * value(rows[i].*member);
        const auto generation = static_cast<double>(rows[i].generation);
        if (i > 0 && generation - dropAt < finest) {
            series.replace(series.count() - 1, QPointF(dropAt, share));
            continue;
        }
        if (i > 0) {
            series.append(generation, 100.0 * value(rows[i - 1].*member));
        }
        series.append(generation, share);
        dropAt = generation;
    }
    if (!rows.empty() && rows.back().generation < last) {
        series.append(last, 100.0 * value(rows.back().*member));
    }
}

double ShareOf(const ShareRange& range) {
    return range.share;
}
double LowOf(const ShareRange& range) {
    return range.low;
}
double HighOf(const ShareRange& range) {
    return range.high;
}

// The panels of `names` drawings: one shared by up to MostSettingsInOnePanel,
// else one each, titled by its name.
std::vector<Panel> PanelsOfNames(const std::vector<std::string>& names) {
    ChartLines lines;
    lines.settingNames = names;
    if (names.size() == 1 && names.front().empty()) {
        lines.settingNames.clear();
    }
    return PanelsOf(names.size(), lines);
}

QString NameIn(const QString& what, const std::vector<std::string>& names, const Panel& panel,
               std::size_t group) {
    ChartLines lines;
    lines.settingNames = names;
    return Name(what, lines, panel, group);
}

// A log axis over the positive values from `lowest` to `highest`, stretched
// to the powers of ten around them.
QLogValueAxis* LogAxis(QChart& chart, const QString& title, Qt::Alignment side, double lowest,
                       double highest) {
    auto* axis = new QLogValueAxis(&chart);
    axis->setTitleText(title);
    axis->setBase(10);
    const double from = std::pow(10.0, std::floor(std::log10(lowest)));
    double to = std::pow(10.0, std::ceil(std::log10(highest)));
    to = to <= from ? from * 10 : to;
    axis->setRange(from, to);
    axis->setLabelFormat("%g");
    axis->setMinorTickCount(8);
    chart.addAxis(axis, side);
    return axis;
}

// One of the measures of the sizes chart: its panel's title and axis, and
// each point's value and interval for a species.
struct SizeMeasure {
    QString title;
    QString axis;
    std::function<std::optional<double>(const SizePoint::Species&)> value;
    std::function<std::optional<double>(const SizePoint::Species&)> low;
    std::function<std::optional<double>(const SizePoint::Species&)> high;
};

std::vector<SizeMeasure> SizeMeasures() {
    using Species = SizePoint::Species;
    return {
        {"Median generation it died out at, with its quartiles", "Generation",
         [](const Species& s) { return s.median; }, [](const Species& s) { return s.q1; },
         [](const Species& s) { return s.q3; }},
        {"Runs it died out in, with the 95 % interval", "Runs (%)",
         [](const Species& s) { return std::optional(100 * s.diedOut.share); },
         [](const Species& s) { return std::optional(100 * s.diedOut.low); },
         [](const Species& s) { return std::optional(100 * s.diedOut.high); }},
        {"Spread of its density across the runs", "Standard deviation",
         [](const Species& s) { return std::optional(s.densitySd); },
         [](const Species&) { return std::optional<double>(); },
         [](const Species&) { return std::optional<double>(); }},
    };
}

} // namespace

std::string DrawPhaseChart(const PhaseData& data, const std::string& title, ChartSize size,
                           ChartFormat format) {
    const bool byMeasure = !data.measure.empty();
    const auto range = MeasureRange(data);
    QCategoryAxis* across = nullptr;
    QCategoryAxis* up = nullptr;
    QLineSeries* corners = nullptr;
    bool written = false;
    const DrawPanel draw = [&](QChart& chart, Legend& legend, const Panel&, QSizeF plot) {
        across = CellAxis(chart, data.across, Qt::AlignBottom, plot.width(), 60);
        up = CellAxis(chart, data.up, Qt::AlignLeft, plot.height(), 30);
        // The cells are drawn over the plot once it is laid out; the corners,
        // unseen, tie the plot to its axes for that.
        corners = new QLineSeries(&chart);
        corners->setPen(Qt::NoPen);
        corners->append(-0.5, -0.5);
        corners->append(static_cast<double>(data.across.labels.size()) - 0.5,
                        static_cast<double>(data.up.labels.size()) - 0.5);
        Attach(chart, corners, across, up);
        if (byMeasure) {
            // The key of the scale goes right of the plot.
            chart.setMargins(QMargins(10, 10, KeyRoom, 10));
            if (std::any_of(data.cells.begin(), data.cells.end(),
                            [](const PhaseCell& cell) { return !cell.value; })) {
                legend.AddBand("No value", QColor::fromRgb(NoValueRgb));
            }
        } else {
            for (std::size_t outcome = 0; outcome < OutcomeColumns; ++outcome) {
                legend.AddBand(OutcomeNames[outcome], QColor::fromRgb(OutcomeChartRgb[outcome]));
            }
        }
        const double cellWidth = plot.width() / std::max<double>(1, data.across.labels.size());
        const double cellHeight = plot.height() / std::max<double>(1, data.up.labels.size());
        written = cellWidth >= WrittenCellWidth && cellHeight >= WrittenCellHeight;
        chart.setTitle((byMeasure ? QString::fromStdString(data.measure)
                                  : QString("Outcome shares of the runs, from the bottom of each "
                                            "cell")) +
                       " (" + RunsOfCells(data, written) + ")");
    };
    const DrawOverPanel over = [&](QGraphicsScene& scene, QChart& chart, const Panel&) {
        const auto place = [&](double x, double y) {
            return chart.mapToScene(chart.mapToPosition(QPointF(x, y), corners));
        };
        bool sameRuns = true;
        for (const PhaseCell& cell : data.cells) {
            sameRuns = sameRuns && cell.runs == data.cells.front().runs;
        }
        const QFont font = ChartFont(0.85);
        for (const PhaseCell& cell : data.cells) {
            const QPointF low =
                place(static_cast<double>(cell.x) - 0.5, static_cast<double>(cell.y) - 0.5);
            const QPointF high =
                place(static_cast<double>(cell.x) + 0.5, static_cast<double>(cell.y) + 0.5);
            // A hair of white between cells that have room for it.
            const double gap = high.x() - low.x() >= 6 && low.y() - high.y() >= 6 ? 0.5 : 0;
            const double left = low.x() + gap;
            const double width = high.x() - low.x() - 2 * gap;
            double bottom = low.y() - gap;
            const double height = low.y() - high.y() - 2 * gap;
            if (byMeasure) {
                const double span =
                    range && range->second > range->first ? range->second - range->first : 1.0;
                scene.addRect(QRectF(left, bottom - height, width, height), Qt::NoPen,
                              cell.value && range ? ScaleColour((*cell.value - range->first) / span)
                                                  : QColor::fromRgb(NoValueRgb));
            }
            for (std::size_t outcome = 0; outcome < OutcomeColumns && !byMeasure; ++outcome) {
                const double part = height * std::clamp(cell.outcomes[outcome].share, 0.0, 1.0);
                if (part > 0) {
                    scene.addRect(QRectF(left, bottom - part, width, part), Qt::NoPen,
                                  QColor::fromRgb(OutcomeChartRgb[outcome]));
                }
                bottom -= part;
            }
            // The runs behind a cell where they differ from cell to cell.
            if (!sameRuns && written) {
                // On a white label, to read over any outcome's colour.
                const QString runs = QString::number(cell.runs);
                const QFontMetricsF metrics(font);
                const QSizeF box(metrics.horizontalAdvance(runs) + 6, metrics.height() + 2);
                const QPointF at(left + (width - box.width()) / 2,
                                 high.y() + gap + (height - box.height()) / 2);
                scene.addRect(QRectF(at, box), Qt::NoPen, QColor(255, 255, 255, 210));
                auto* text = scene.addSimpleText(runs, font);
                text->setPos(at.x() + 3, at.y() + 1);
            }
        }
    };
    const DrawOverPanel withKey = [&](QGraphicsScene& scene, QChart& chart, const Panel& panel) {
        over(scene, chart, panel);
        if (byMeasure && range) {
            PlaceScaleKey(scene, chart.mapToScene(chart.plotArea()).boundingRect(), *range);
        }
    };
    return Render(draw, {{0, 1, {}}}, title, size, format, withKey);
}

std::string DrawSurvivalChart(const std::vector<SurvivalCurve>& curves, const std::string& title,
                              ChartSize size, ChartFormat format) {
    std::vector<std::string> names;
    std::int32_t last = 1;
    for (const SurvivalCurve& curve : curves) {
        names.push_back(curve.name);
        for (const SurvivalRow& row : curve.rows) {
            last = std::max(last, row.generation);
        }
    }
    const DrawPanel draw = [&](QChart& chart, Legend& legend, const Panel& panel, QSizeF plot) {
        const bool small = !panel.title.isEmpty();
        const double finest = static_cast<double>(last) / std::max(1.0, plot.width());
        const AxisTicks xTicks = RoundTicks(0, last, MostTicks(plot.width(), 90), true, false);
        QValueAxis* x = Axis(chart, small ? "Generation" : "Generation (steps of the rule)",
                             Qt::AlignBottom, 0, last, xTicks, true);
        QValueAxis* y =
            AxisFromZero(chart, small ? "Runs alive (%)" : "Runs in which the species is alive (%)",
                         Qt::AlignLeft, 100, MostTicks(plot.height(), 45), true);
        const bool bands = panel.groups == 1;
        std::vector<QLineSeries*> lines;
        for (std::size_t group = panel.firstGroup; group < panel.firstGroup + panel.groups;
             ++group) {
            const std::vector<SurvivalRow>& rows = curves[group].rows;
            const auto curve = [&](const QString& species, const QColor& colour, auto member) {
                const QString name = NameIn(species, names, panel, group);
                const QColor shade = Shade(colour, group - panel.firstGroup, panel.groups);
                if (bands) {
                    auto* upper = new QLineSeries;
                    auto* lower = new QLineSeries;
                    AppendSteps(*upper, rows, member, HighOf, last, finest);
                    AppendSteps(*lower, rows, member, LowOf, last, finest);
                    Attach(chart,
                           Band(chart, legend, name + ", 95 % interval", shade, upper, lower), x,
                           y);
                }
                QLineSeries* line = Line(chart, legend, name, LinePen(shade));
                AppendSteps(*line, rows, member, ShareOf, last, finest);
                lines.push_back(line);
            };
            curve("Sharks", SharkColour, &SurvivalRow::sharks);
            curve("Minnows", MinnowColour, &SurvivalRow::minnows);
        }
        for (QLineSeries* line : lines) {
            Attach(chart, line, x, y);
        }
    };
    return Render(draw, PanelsOfNames(names), title, size, format);
}

std::string DrawSizesChart(const std::vector<SizeLine>& lines, const std::string& title,
                           ChartSize size, ChartFormat format) {
    const std::vector<SizeMeasure> measures = SizeMeasures();
    std::vector<Panel> panels;
    for (std::size_t i = 0; i < measures.size(); ++i) {
        panels.push_back({i, 1, measures[i].title});
    }
    std::vector<std::string> names;
    for (const SizeLine& line : lines) {
        names.push_back(line.name);
    }
    const Panel together{0, lines.size(), {}}; // names the lines of every setting
    const DrawPanel draw = [&](QChart& chart, Legend& legend, const Panel& panel, QSizeF) {
        const SizeMeasure& measure = measures[panel.firstGroup];
        double lowest = 0;
        double highest = 0;
        double smallest = 0;
        double largest = 0;
        const auto widen = [](double& low, double& high, std::optional<double> value) {
            if (value && *value > 0) {
                low = low == 0 ? *value : std::min(low, *value);
                high = std::max(high, *value);
            }
        };
        for (const SizeLine& line : lines) {
            for (const SizePoint& point : line.points) {
                widen(smallest, largest, point.side);
                for (const SizePoint::Species* species : {&point.sharks, &point.minnows}) {
                    widen(lowest, highest, measure.value(*species));
                    widen(lowest, highest, measure.low(*species));
                    widen(lowest, highest, measure.high(*species));
                }
            }
        }
        QLogValueAxis* x =
            LogAxis(chart, "Sea's side (the square root of its cells)", Qt::AlignBottom,
                    smallest > 0 ? smallest : 1, largest > 0 ? largest : 10);
        QLogValueAxis* y = LogAxis(chart, measure.axis, Qt::AlignLeft, lowest > 0 ? lowest : 1,
                                   highest > 0 ? highest : 10);
        const double floor = y->min();
        std::vector<QLineSeries*> means;
        for (std::size_t group = 0; group < lines.size(); ++group) {
            const auto drawSpecies = [&](const QString& species, const QColor& colour,
                                         auto member) {
                const QString name = NameIn(species, names, together, group);
                const QColor shade = Shade(colour, group, lines.size());
                QLineSeries* mean = Line(chart, legend, name, LinePen(shade));
                mean->setPointsVisible(true);
                auto* upper = new QLineSeries;
                auto* lower = new QLineSeries;
                for (const SizePoint& point : lines[group].points) {
                    const std::optional<double> value = measure.value(point.*member);
                    if (value && *value > 0) {
                        mean->append(point.side, *value);
                    }
                    const std::optional<double> low = measure.low(point.*member);
                    const std::optional<double> high = measure.high(point.*member);
                    // An interval where the value itself can be drawn.
                    if (value && *value > 0 && low && high) {
                        upper->append(point.side, *high);
                        lower->append(point.side, std::max(*low, floor));
                    }
                }
                if (upper->count() > 1 && lines.size() == 1) {
                    Attach(chart, Band(chart, legend, species + ", interval", shade, upper, lower),
                           x, y);
                } else {
                    delete upper;
                    delete lower;
                }
                means.push_back(mean);
            };
            drawSpecies("Sharks", SharkColour, &SizePoint::sharks);
            drawSpecies("Minnows", MinnowColour, &SizePoint::minnows);
        }
        for (QLineSeries* mean : means) {
            Attach(chart, mean, x, y);
        }
    };
    return Render(draw, panels, title, size, format);
}
