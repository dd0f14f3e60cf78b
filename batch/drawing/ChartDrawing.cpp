/*
 * Draws the generation and chance charts with Qt Charts and returns them as PNG or SVG bytes. Each
 * exported function wraps a Draw overload in a callback for Render, which sets up the Qt
 * application, makes an empty chart, lets the callback fill it, lays it out and paints it into
 * memory. The Draw overloads make their axes first and their series after, since Attach ties a
 * series to axes already on the chart. The order of the Attach calls decides which series lies on
 * top.
 */
#include "batch/SeaPalette.h"
#include "batch/drawing/Drawings.h"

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

// QColor::fromRgb ignores any alpha in the value, so both colours are opaque; Band makes its own
// see-through copy.
const QColor SharkColour = QColor::fromRgb(SharkChartRgb);
const QColor MinnowColour = QColor::fromRgb(MinnowChartRgb);
constexpr int BandAlpha = 56;
constexpr int LineWidth = 3;

// The chart is the parent, so it frees the series. The line shows only once it has gone through
// Attach.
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
    // The alpha goes on a copy: 56 of 255 is about 22% opaque, so both species can be seen where
    // their bands overlap.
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

// Keep this order: a series can be tied to an axis only when both belong to the chart. Axis has
// already added the axes.
void Attach(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y) {
    chart.addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// The highest count a point shows, for the count axis.
template <typename Point> double HighestCount(const std::vector<Point>& points) {
    // Starting at 1 gives the count axis a length even when there are no points or every count is
    // 0.
    double highest = 1;
    for (const Point& point : points) {
        highest = std::max({highest, point.sharks.highest, point.minnows.highest});
    }
    return highest;
}

void Draw(QChart& chart, const std::vector<GenerationPoint>& points, bool severalRuns) {
    // For the points of one setting, which come in order of generation, the last one ends the
    // axis. If it is at generation 0, the axis runs from 0 to 1 rather than having no length.
    const double lastGeneration = points.empty() ? 1.0 : std::max(1, points.back().generation);

    QValueAxis* x =
        Axis(chart, "Generation (steps of the rule)", Qt::AlignBottom, 0, lastGeneration);
    x->setLabelFormat("%d");
    QValueAxis* y = Axis(chart, "Population (fish)", Qt::AlignLeft, 0, HighestCount(points));
    y->setLabelFormat("%d");
    // Rounds the range set above to even tick values, so it has to follow the range.
    y->applyNiceNumbers();

    // `member` picks the species' Spread out of each point, so one lambda serves both. It attaches
    // the band itself but returns the mean unattached, leaving its place in the stacking to the
    // caller.
    const auto draw = [&](const QString& name, const QColor& colour, auto member) {
        QLineSeries* mean = Line(chart, severalRuns ? name + ", mean" : name, colour);
        if (severalRuns) {
            auto* upper = new QLineSeries;
            auto* lower = new QLineSeries;
            for (const GenerationPoint& point : points) {
                upper->append(point.generation, (point.*member).highest);
                lower->append(point.generation, (point.*member).lowest);
            }
            Attach(chart, Band(chart, name + ", min\u2013max", colour, upper, lower), x, y);
        }
        for (const GenerationPoint& point : points) {
            mean->append(point.generation, (point.*member).Mean());
        }
        return mean;
    };
    // Bands first, so that both means lie above both bands.
    QLineSeries* sharks = draw("Sharks", SharkColour, &GenerationPoint::sharks);
    QLineSeries* minnows = draw("Minnows", MinnowColour, &GenerationPoint::minnows);
    Attach(chart, sharks, x, y);
    Attach(chart, minnows, x, y);
}

void Draw(QChart& chart, const std::vector<ChancePoint>& points) {
    // One chance with several runs is enough to give the whole chart bands. At a chance with a
    // single run the lowest and highest are equal, so the band narrows to nothing there.
    const bool severalRuns =
        std::any_of(points.begin(), points.end(), [](const ChancePoint& p) { return p.runs > 1; });
    const int lowest = points.empty() ? 1 : points.front().chance;
    // A single chance of 4 gives an axis from 4 to 5, as the range needs two different ends.
    const int highest = points.empty() ? 10 : std::max(points.back().chance, lowest + 1);

    QValueAxis* x = Axis(chart, "Birth chance (tenths)", Qt::AlignBottom, lowest, highest);
    x->setLabelFormat("%d");
    // One tick for each whole chance: 1 to 10 gives 10 ticks, so the integer labels match the tick
    // positions.
    x->setTickCount(highest - lowest + 1);
    QValueAxis* y = Axis(chart, "Mean over the last half of a run (fish)", Qt::AlignLeft, 0,
                         HighestCount(points));
    y->setLabelFormat("%d");
    y->applyNiceNumbers();
    QValueAxis* share =
        Axis(chart, "Runs in which the species died out (%)", Qt::AlignRight, 0, 100);
    share->setLabelFormat("%d");
    // Six ticks over 0 to 100 fall on every 20%.
    share->setTickCount(6);

    const auto draw = [&](const QString& name, const QColor& colour, auto member, auto diedOut) {
        QLineSeries* mean = Line(chart, severalRuns ? name + ", mean" : name, colour);
        mean->setPointsVisible(true);
        QLineSeries* died = Line(chart, name + " died out", colour, Qt::DashLine);
        died->setPointsVisible(true);
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        for (const ChancePoint& point : points) {
            mean->append(point.chance, (point.*member).Mean());
            upper->append(point.chance, (point.*member).highest);
            lower->append(point.chance, (point.*member).lowest);
            // Died out in 3 of 20 runs gives 15. The lower bound of 1 keeps a point without runs
            // from dividing by zero.
            died->append(point.chance,
                         100.0 * static_cast<double>(point.*diedOut) /
                             static_cast<double>(std::max<std::int64_t>(1, point.runs)));
        }
        if (severalRuns) {
            Attach(chart, Band(chart, name + ", min\u2013max", colour, upper, lower), x, y);
        } else {
            // These two have no parent and no band was made from them, so they are freed here.
            delete upper;
            delete lower;
        }
        return std::pair{mean, died};
    };
    auto [sharks, sharksDied] =
        draw("Sharks", SharkColour, &ChancePoint::sharks, &ChancePoint::sharksDiedOut);
    auto [minnows, minnowsDied] =
        draw("Minnows", MinnowColour, &ChancePoint::minnows, &ChancePoint::minnowsDiedOut);
    // The dashed lines are percentages and go on the right-hand axis. The means are attached last,
    // so that they lie above the dashed lines and the bands.
    Attach(chart, sharksDied, x, share);
    Attach(chart, minnowsDied, x, share);
    Attach(chart, sharks, x, y);
    Attach(chart, minnows, x, y);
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
    // The size is given because PNG data holds zero bytes, at which a string built from the
    // pointer alone would end.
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
    // Installed before the application is made, so that what Qt says while starting up is filtered
    // too. The handler is process-wide and stays in place after this call.
    qInstallMessageHandler(QuietQtNotes);
    if (QCoreApplication::instance() == nullptr) {
        // Qt picks its platform when the application is constructed, so this must be set before.
        // An application that already exists is used as it is.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    }

    QGraphicsScene scene;
    // The scene takes ownership of the chart. It is declared after `application`, so both are
    // destroyed while the application still exists.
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
    // The chart, the scene and the output share one rectangle, so render() below paints one scene
    // unit as one pixel.
    chart->setGeometry(area);
    scene.setSceneRect(area);
    QCoreApplication::processEvents(); // lets the chart lay itself out

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == ChartFormat::Png) {
        QImage image(size.width, size.height, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels, so it is filled before painting.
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
        // The generator finishes the document when painting ends, so `bytes` must not be read
        // before this.
        painter.end();
    }
    return Bytes(bytes);
}

} // namespace

std::string DrawChartOverGenerations(const std::vector<GenerationPoint>& points, bool severalRuns,
                                     const std::string& title, ChartSize size, ChartFormat format) {
    // Capturing by reference is enough, as Render calls the callback before it returns.
    return Render([&](QChart& chart) { Draw(chart, points, severalRuns); }, title, size, format);
}

// Takes no flag for several runs: each point carries its own run count, from which Draw decides on
// the bands.
std::string DrawChartOverChances(const std::vector<ChancePoint>& points, const std::string& title,
                                 ChartSize size, ChartFormat format) {
    return Render([&](QChart& chart) { Draw(chart, points); }, title, size, format);
}
