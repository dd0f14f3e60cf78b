#include "batch/drawing/plugin/Drawings.h"
#include "batch/run/SeaPalette.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

const QColor SharkColour = QColor::fromRgb(SharkChartRgb);
const QColor MinnowColour = QColor::fromRgb(MinnowChartRgb);
constexpr int BandAlpha = 56;
constexpr int LineWidth = 3;

QLineSeries* Line(QChart& chart, const QString& name, const QColor& colour,
                  Qt::PenStyle style = Qt::SolidLine) {
    auto* series = new QLineSeries(&chart);
    series->setName(name);
    QPen pen(colour, LineWidth, style, Qt::RoundCap, Qt::RoundJoin);
    series->setPen(pen);
    return series;
}

// A shaded area between `lower` and `upper`, which it takes over.
QAreaSeries* Band(QChart& chart, const QString& name, const QColor& colour, QLineSeries* upper,
                  QLineSeries* lower) {
    auto* band = new QAreaSeries(upper, lower);
    band->setParent(&chart);
    band->setName(name);
    QColor fill = colour;
    fill.setAlpha(BandAlpha);
    band->setBrush(fill);
    band->setPen(Qt::NoPen);
    return band;
}

QValueAxis* Axis(QChart& chart, const QString& title, Qt::Alignment side, double lowest,
                 double highest) {
    auto* axis = new QValueAxis(&chart);
    axis->setTitleText(title);
    axis->setRange(lowest, highest);
    chart.addAxis(axis, side);
    return axis;
}

void Attach(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y) {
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

// "Sharks", "Sharks, size 50x50" or "Sharks died out, size 50x50": a line's
// name in the legend.
QString Name(const QString& species, const ChartLines& lines, std::size_t group) {
    if (group >= lines.settingNames.size()) {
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

// The legend of the lines of several settings is a column at the side,
// where their longer names are read whole.
void PlaceLegend(QChart& chart, std::size_t settings) {
    if (settings > 1) {
        chart.legend()->setAlignment(Qt::AlignRight);
    }
}

// The count axis, in fish or in shares of the sea.
QValueAxis* CountAxis(QChart& chart, const QString& what, double highest, const ChartLines& lines) {
    QValueAxis* y = Axis(chart, what + (lines.shareOfSea ? " (% of the sea)" : " (fish)"),
                         Qt::AlignLeft, 0, highest);
    y->setLabelFormat(lines.shareOfSea ? "%g" : "%d");
    y->applyNiceNumbers();
    return y;
}

void Draw(QChart& chart, const std::vector<GenerationPoint>& points, bool severalRuns,
          const ChartLines& lines) {
    std::int32_t last = 1;
    for (const GenerationPoint& point : points) {
        last = std::max(last, point.generation);
    }
    QValueAxis* x = Axis(chart, "Generation (steps of the rule)", Qt::AlignBottom, 0,
                         static_cast<double>(last));
    x->setLabelFormat("%d");
    QValueAxis* y = CountAxis(chart, "Population", HighestCount(points, lines), lines);

    const auto groups = BySetting(points);
    PlaceLegend(chart, groups.size());
    // A band from the lowest to the highest for a sweep of one setting only:
    // those of several would hide each other.
    const bool bands = severalRuns && groups.size() == 1;
    const auto draw = [&](const QString& species, const QColor& colour, auto member,
                          std::size_t group) {
        const QString name = Name(species, lines, group);
        const QColor shade = Shade(colour, group, groups.size());
        QLineSeries* mean = Line(chart, severalRuns ? name + ", mean" : name, shade);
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
            Attach(chart, Band(chart, name + ", min\u2013max", shade, upper, lower), x, y);
        }
        for (std::size_t i = from; i < to; ++i) {
            mean->append(points[i].generation,
                         Shown((points[i].*member).Mean(), points[i].setting, lines));
        }
        return mean;
    };
    // Bands first, so that the means lie above them.
    std::vector<QLineSeries*> means;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        means.push_back(draw("Sharks", SharkColour, &GenerationPoint::sharks, group));
        means.push_back(draw("Minnows", MinnowColour, &GenerationPoint::minnows, group));
    }
    for (QLineSeries* mean : means) {
        Attach(chart, mean, x, y);
    }
}

void Draw(QChart& chart, const std::vector<ChancePoint>& points, const ChartLines& lines) {
    const bool severalRuns =
        std::any_of(points.begin(), points.end(), [](const ChancePoint& p) { return p.runs > 1; });
    // The chances are held in parts of ten thousand and drawn in tenths.
    constexpr int Tenth = 1000;
    const auto tenths = [](int chance) { return static_cast<double>(chance) / Tenth; };
    int lowest = points.empty() ? Tenth : points.front().chance;
    int highest = lowest;
    bool wholeTenths = true;
    for (const ChancePoint& point : points) {
        lowest = std::min(lowest, point.chance);
        highest = std::max(highest, point.chance);
        wholeTenths = wholeTenths && point.chance % Tenth == 0;
    }
    QValueAxis* x = nullptr;
    if (wholeTenths) {
        const int first = lowest / Tenth;
        const int last = points.empty() ? 10 : std::max(highest / Tenth, first + 1);
        x = Axis(chart, "Birth chance (tenths)", Qt::AlignBottom, first, last);
        x->setLabelFormat("%d");
        x->setTickCount(last - first + 1);
    } else {
        x = Axis(chart, "Birth chance (tenths)", Qt::AlignBottom, tenths(lowest),
                 tenths(std::max(highest, lowest + 1)));
        x->setLabelFormat("%.3g");
        x->setTickCount(6);
    }
    QValueAxis* y =
        CountAxis(chart, "Mean over the last half of a run", HighestCount(points, lines), lines);
    QValueAxis* share =
        Axis(chart, "Runs in which the species died out (%)", Qt::AlignRight, 0, 100);
    share->setLabelFormat("%d");
    share->setTickCount(6);

    const auto groups = BySetting(points);
    PlaceLegend(chart, groups.size());
    const bool bands = severalRuns && groups.size() == 1;
    const auto draw = [&](const QString& species, const QColor& colour, auto member, auto diedOut,
                          std::size_t group) {
        const QString name = Name(species, lines, group);
        const QColor shade = Shade(colour, group, groups.size());
        QLineSeries* mean = Line(chart, severalRuns ? name + ", mean" : name, shade);
        mean->setPointsVisible(true);
        QLineSeries* died =
            Line(chart, Name(species + " died out", lines, group), shade, Qt::DashLine);
        died->setPointsVisible(true);
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        const auto [from, to] = groups[group];
        for (std::size_t i = from; i < to; ++i) {
            const ChancePoint& point = points[i];
            mean->append(tenths(point.chance), Shown((point.*member).Mean(), point.setting, lines));
            upper->append(tenths(point.chance),
                          Shown((point.*member).highest, point.setting, lines));
            lower->append(tenths(point.chance),
                          Shown((point.*member).lowest, point.setting, lines));
            died->append(tenths(point.chance),
                         100.0 * static_cast<double>(point.*diedOut) /
                             static_cast<double>(std::max<std::int64_t>(1, point.runs)));
        }
        if (bands) {
            Attach(chart, Band(chart, name + ", min\u2013max", shade, upper, lower), x, y);
        } else {
            delete upper;
            delete lower;
        }
        return std::pair{mean, died};
    };
    // Bands first, then the shares, and the means above them all.
    std::vector<QLineSeries*> means;
    std::vector<QLineSeries*> died;
    for (std::size_t group = 0; group < groups.size(); ++group) {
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

// The chart with its title, drawn by `draw`, as a file's bytes.
std::string Render(const std::function<void(QChart&)>& draw, const std::string& title,
                   ChartSize size, ChartFormat format) {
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

    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setTitle(QString::fromStdString(title));
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setBackgroundBrush(Qt::white);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    draw(*chart);
    const QRectF area(0, 0, size.width, size.height);
    chart->setGeometry(area);
    scene.setSceneRect(area);
    QCoreApplication::processEvents(); // lets the chart lay itself out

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
    } else {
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
    }
    return Bytes(bytes);
}

} // namespace

std::string DrawChartOverGenerations(const std::vector<GenerationPoint>& points, bool severalRuns,
                                     const ChartLines& lines, const std::string& title,
                                     ChartSize size, ChartFormat format) {
    return Render([&](QChart& chart) { Draw(chart, points, severalRuns, lines); }, title, size,
                  format);
}

std::string DrawChartOverChances(const std::vector<ChancePoint>& points, const ChartLines& lines,
                                 const std::string& title, ChartSize size, ChartFormat format) {
    return Render([&](QChart& chart) { Draw(chart, points, lines); }, title, size, format);
}
