// Charts and pictures as a user asks the tool for them: a chart of each kind
// in each format, read back as an image or as XML, its title, axes and the
// data of its series against the table; the chart of an interrupted sweep;
// the picture of the final sea against the sea the tool reports.
#include "HeldSweep.h"
#include "ToolRunner.h"

#include "batch/drawing/ChartPalette.h"
#include "batch/run/SeaPalette.h"

#include <QImage>
#include <QPointF>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

namespace {

struct ChartCase {
    const char* kind;
    std::vector<std::string> sweep;
    std::string size; // empty: the default
    int width;
    int height;
    std::string title;
    std::vector<std::string> axes; // the axes' titles
};

const std::vector<std::string> AxesOverGenerations{"Generation (steps of the rule)",
                                                   "Population (fish)"};
const std::vector<std::string> AxesOverChances{"Birth chance (tenths)",
                                               "Mean over the last half of a run (fish)",
                                               "Runs in which the species died out (%)"};

void PrintTo(const ChartCase& c, std::ostream* out) {
    *out << c.kind;
}

const ChartCase chartCases[] = {
    {"one chance, one seed",
     {"--seed", "11", "--chance", "6", "--generations", "40"},
     "",
     1200,
     800,
     "random fill, birth chance 6 in 10, seed 11, up to 40 generations",
     AxesOverGenerations},
    {"one chance, several seeds",
     {"--seed", "1-4", "--chance", "3", "--generations", "40", "--every", "2"},
     "900x600",
     900,
     600,
     "random fill, birth chance 3 in 10, 4 seeds 1\u20134, up to 40 generations",
     AxesOverGenerations},
    {"several chances",
     {"--seed", "5,6", "--chance", "2,6,10", "--generations", "30", "--stop-when", "extinct"},
     "640x480",
     640,
     480,
     "random fill, birth chances 2, 6, 10 in 10, 2 seeds 5\u20136, up to 30 generations",
     AxesOverChances},
};

std::vector<std::string> ChartArgs(const ChartCase& c, const std::string& chart,
                                   const TempFolder& folder) {
    std::vector<std::string> args = c.sweep;
    args.insert(args.end(), {"--out", folder / "t.csv", "--chart", chart});
    if (!c.size.empty()) {
        args.insert(args.end(), {"--chart-size", c.size});
    }
    return args;
}

// How many pixels of the image have exactly the colour, above its bottom
// sixth (the legend, whose markers have the series' colours too).
int PixelsAbove(const QImage& image, unsigned rgb) {
    int count = 0;
    for (int y = 0; y < image.height() * 5 / 6; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += (image.pixel(x, y) & 0xFFFFFFu) == rgb ? 1 : 0;
        }
    }
    return count;
}

// A line's colour and whether it is dashed.
using Style = std::pair<unsigned, bool>;
// The points of each line of a plot, by style.
using PlotLines = std::map<Style, std::vector<QPointF>>;

// What a chart's SVG shows: its texts, the font families it names, and the
// points of each line drawn in a species' colour (3 pixels wide) or in the
// runs' grey (2 pixels), by colour and whether the line is dashed, in each
// plot area's own coordinates: the plots by their place on the drawing, in
// the order they are drawn. The legend's entries are the lines drawn in the
// drawing's own coordinates, each with the text drawn after it.
struct SvgChart {
    QStringList texts;
    std::vector<std::pair<QString, PlotLines>> plots;
    std::vector<std::pair<Style, QString>> legend;
    std::set<QString> fontFamilies;
    bool parsed = false;

    // The one plot of a chart of one panel.
    const PlotLines& Lines() const {
        static const PlotLines none;
        return plots.empty() ? none : plots.front().second;
    }
};

SvgChart ReadSvgChart(const std::string& svg) {
    SvgChart chart;
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    // The stroke of each open group: its colour (0 when none of a line of 3
    // pixels, or of the runs), whether it is dashed, and its transform.
    struct Group {
        Style style;
        QString transform;
    };
    std::vector<Group> groups;
    const QString Drawing = "matrix(1,0,0,1,0,0)";
    std::optional<Style> legendLine;
    const auto add = [&](const QString& numbers) {
        if (groups.empty() || groups.back().style.first == 0) {
            return;
        }
        std::vector<QPointF> points;
        const QStringList values = QString(numbers)
                                       .replace(QRegularExpression("[MLml,]"), " ")
                                       .split(' ', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i + 1 < values.size(); i += 2) {
            const QPointF point(values[i].toDouble(), values[i + 1].toDouble());
            if (points.empty() || points.back() != point) {
                points.push_back(point);
            }
        }
        if (groups.back().transform == Drawing) {
            legendLine = groups.back().style;
            return;
        }
        auto plot = std::find_if(chart.plots.begin(), chart.plots.end(),
                                 [&](const auto& p) { return p.first == groups.back().transform; });
        if (plot == chart.plots.end()) {
            chart.plots.emplace_back(groups.back().transform, PlotLines{});
            plot = chart.plots.end() - 1;
        }
        std::vector<QPointF>& line = plot->second[groups.back().style];
        for (const QPointF& point : points) {
            if (line.empty() || line.back() != point) {
                line.push_back(point);
            }
        }
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement && reader.name() == u"g") {
            groups.pop_back();
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.hasAttribute("font-family")) {
            chart.fontFamilies.insert(attributes.value("font-family").toString());
        }
        if (reader.name() == u"g") {
            const QString stroke = attributes.value("stroke").toString();
            const QString width = attributes.value("stroke-width").toString();
            const unsigned rgb = stroke.startsWith('#') ? stroke.mid(1).toUInt(nullptr, 16) : 0;
            const bool drawn = width == u"3" || (width == u"2" && rgb == RunsChartRgb);
            groups.push_back({{drawn ? rgb : 0, attributes.hasAttribute("stroke-dasharray")},
                              attributes.value("transform").toString()});
        } else if (reader.name() == u"polyline") {
            add(attributes.value("points").toString());
        } else if (reader.name() == u"path") {
            add(attributes.value("d").toString());
        } else if (reader.name() == u"text") {
            chart.texts << reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            if (legendLine) {
                chart.legend.emplace_back(*legendLine, chart.texts.back());
                legendLine.reset();
            }
        }
    }
    chart.parsed = !reader.hasError();
    return chart;
}

// A point of a series: where it lies along the x axis and its value.
struct Datum {
    double x;
    double value;
};

// The colours of a chart's lines for each setting of a sweep, in the sweep's
// order: one for a sweep of one setting.
struct Shades {
    std::vector<unsigned> sharks{SharkChartRgb};
    std::vector<unsigned> minnows{MinnowChartRgb};
};

// The points the chart's series should show, from the table the tool wrote
// beside it, by colour and dashing as ReadSvgChart gives them; values over
// `top`, the highest count on the axis, except the dashed shares (over 100).
// A table whose first columns are swept settings has lines for each, in
// `shades`; with the sea's size among them, the counts are shares of it.
std::map<std::pair<unsigned, bool>, std::vector<Datum>>
ExpectedSeries(const std::string& table, bool overChances, const Shades& shades = {}) {
    struct Run {
        int chance = 0;
        std::vector<std::array<double, 3>> rows; // generation, sharks, minnows
    };
    const std::vector<std::string> lines = Lines(table);
    // The swept settings' columns come before the chance.
    const std::size_t settingColumns = static_cast<std::size_t>(
        std::count(lines[0].begin(), lines[0].begin() + lines[0].find("chance,"), ','));
    const bool sized = lines[0].compare(0, 6, "width,") == 0;
    // By setting (the fields before the chance), then by chance and seed.
    std::map<std::string, int> settings;
    std::map<std::tuple<int, int, std::string>, Run> runs;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::size_t at = 0;
        for (std::size_t column = 0; column < settingColumns; ++column) {
            at = lines[i].find(',', at) + 1;
        }
        const std::string setting = lines[i].substr(0, at);
        std::vector<std::string> f;
        std::stringstream in(lines[i].substr(at));
        for (std::string field; std::getline(in, field, ',');) {
            f.push_back(field);
        }
        const int index =
            settings.try_emplace(setting, static_cast<int>(settings.size())).first->second;
        const double cells =
            sized ? std::stod(setting) * std::stod(setting.substr(setting.find(',') + 1)) / 100
                  : 1.0;
        Run& run = runs[{index, std::stoi(f[0]), f[1]}];
        run.chance = std::stoi(f[0]);
        run.rows.push_back({std::stod(f[2]), std::stod(f[3]) / cells, std::stod(f[4]) / cells});
    }
    std::map<std::pair<unsigned, bool>, std::vector<Datum>> series;
    for (int setting = 0; setting < static_cast<int>(settings.size()); ++setting) {
        const unsigned sharkRgb = shades.sharks.at(static_cast<std::size_t>(setting));
        const unsigned minnowRgb = shades.minnows.at(static_cast<std::size_t>(setting));
        auto& sharks = series[{sharkRgb, false}];
        auto& minnows = series[{minnowRgb, false}];
        if (!overChances) {
            // The mean over the runs at each generation recorded.
            std::map<double, std::array<double, 3>> sums; // sharks, minnows, runs
            for (const auto& [key, run] : runs) {
                if (std::get<0>(key) != setting) {
                    continue;
                }
                for (const auto& row : run.rows) {
                    auto& sum = sums[row[0]];
                    sum[0] += row[1];
                    sum[1] += row[2];
                    sum[2] += 1;
                }
            }
            for (const auto& [generation, sum] : sums) {
                sharks.push_back({generation, sum[0] / sum[2]});
                minnows.push_back({generation, sum[1] / sum[2]});
            }
            continue;
        }
        // By chance: the mean over the runs of each run's mean over its last
        // half (the rows from half its last generation, rounded up, on), and
        // the share of runs in which each species' count reached 0 or below.
        std::map<int, std::array<double, 5>> sums; // sharks, minnows, runs, no sharks, no minnows
        for (const auto& [key, run] : runs) {
            if (std::get<0>(key) != setting) {
                continue;
            }
            const double last = run.rows.back()[0];
            double runSharks = 0, runMinnows = 0, rows = 0;
            bool noSharks = false, noMinnows = false;
            for (const auto& row : run.rows) {
                if (2 * row[0] >= last) {
                    runSharks += row[1];
                    runMinnows += row[2];
                    rows += 1;
                }
                noSharks = noSharks || row[1] <= 0;
                noMinnows = noMinnows || row[2] <= 0;
            }
            auto& sum = sums[run.chance];
            sum[0] += runSharks / rows;
            sum[1] += runMinnows / rows;
            sum[2] += 1;
            sum[3] += noSharks ? 1 : 0;
            sum[4] += noMinnows ? 1 : 0;
        }
        for (const auto& [chance, sum] : sums) {
            const double x = static_cast<double>(chance);
            sharks.push_back({x, sum[0] / sum[2]});
            minnows.push_back({x, sum[1] / sum[2]});
            series[{sharkRgb, true}].push_back({x, 100 * sum[3] / sum[2]});
            series[{minnowRgb, true}].push_back({x, 100 * sum[4] / sum[2]});
        }
    }
    return series;
}

// Checks that the chart's lines show the expected series: each point's x in
// proportion along the axis from the first point's x to the last's, and its
// value in proportion up the plot from 0 to the count axis's highest label
// (the shares from 0 to 100), with one width and one height for them all.
void ExpectSeriesShown(const SvgChart& chart,
                       const std::map<std::pair<unsigned, bool>, std::vector<Datum>>& expected,
                       const PlotLines* plot = nullptr) {
    const PlotLines& lines = plot != nullptr ? *plot : chart.Lines();
    double top = 0;
    for (const QString& text : chart.texts) {
        bool number = false;
        const double value = text.toDouble(&number);
        top = number ? std::max(top, value) : top;
    }
    ASSERT_GE(top, 100) << "no count axis";
    double xFirst = expected.begin()->second.front().x, xLast = xFirst + 1;
    for (const auto& [key, data] : expected) {
        ASSERT_FALSE(data.empty());
        xFirst = std::min(xFirst, data.front().x);
        xLast = std::max(xLast, data.back().x);
    }
    // The width and height of the plot by least squares over every point.
    double xy = 0, xx = 0, yu = 0, uu = 0;
    for (const auto& [key, data] : expected) {
        const auto found = lines.find(key);
        ASSERT_NE(found, lines.end())
            << "no line of colour " << std::hex << key.first << (key.second ? ", dashed" : "");
        ASSERT_EQ(found->second.size(), data.size()) << std::hex << key.first;
        for (std::size_t i = 0; i < data.size(); ++i) {
            const double along = (data[i].x - xFirst) / (xLast - xFirst);
            const double up = data[i].value / (key.second ? 100.0 : top);
            xy += found->second[i].x() * along;
            xx += along * along;
            yu += found->second[i].y() * (1 - up);
            uu += (1 - up) * (1 - up);
        }
    }
    const double width = xy / xx;
    const double height = yu / uu;
    EXPECT_GT(width, 100);
    EXPECT_GT(height, 100);
    for (const auto& [key, data] : expected) {
        const std::vector<QPointF>& points = lines.at(key);
        for (std::size_t i = 0; i < data.size(); ++i) {
            const double along = (data[i].x - xFirst) / (xLast - xFirst);
            const double up = data[i].value / (key.second ? 100.0 : top);
            EXPECT_NEAR(points[i].x(), width * along, 0.05)
                << std::hex << key.first << std::dec << " at " << data[i].x;
            EXPECT_NEAR(points[i].y(), height * (1 - up), 0.05)
                << std::hex << key.first << std::dec << " at " << data[i].x << ": "
                << data[i].value;
        }
    }
}

// The chart's title, whole: on one line, or on lines that follow each other,
// never cut short.
bool ShowsTitle(const QStringList& texts, const std::string& title) {
    const QString whole = QString::fromStdString(title);
    for (qsizetype first = 0; first < texts.size(); ++first) {
        QString lines = texts[first];
        for (qsizetype next = first + 1; lines.size() < whole.size() && next < texts.size();
             ++next) {
            lines += ' ' + texts[next];
        }
        if (lines == whole) {
            return true;
        }
    }
    return false;
}

class ChartToolTest : public testing::TestWithParam<ChartCase> {};

TEST_P(ChartToolTest, APngOfTheSizeAskedDrawsBothSpecies) {
    const ChartCase& c = GetParam();
    TempFolder folder;
    const ToolResult result = RunTool(ChartArgs(c, folder / "chart.png", folder));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"chart.png", "t.csv", "t.csv.json"}));

    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(folder / "chart.png"), "PNG"));
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    // Lines of 3 pixels: a plotted series leaves far more than a few pixels
    // of its own colour.
    EXPECT_GT(PixelsAbove(image, SharkChartRgb), 50);
    EXPECT_GT(PixelsAbove(image, MinnowChartRgb), 50);
}

TEST_P(ChartToolTest, AnSvgShowsItsKindAndTheSeriesData) {
    const ChartCase& c = GetParam();
    TempFolder folder;
    const ToolResult result = RunTool(ChartArgs(c, folder / "chart.svg", folder));
    ASSERT_EQ(result.status, 0) << result.err;

    const std::string svg = ReadFile(folder / "chart.svg");
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    QString viewBox;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"svg") {
            viewBox = reader.attributes().value("viewBox").toString();
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(viewBox.toStdString(),
              "0 0 " + std::to_string(c.width) + " " + std::to_string(c.height));

    const SvgChart chart = ReadSvgChart(svg);
    ASSERT_TRUE(chart.parsed);
    const std::string texts = chart.texts.join(" | ").toStdString();
    const auto names = [&](const QString& species) {
        return std::any_of(chart.texts.begin(), chart.texts.end(),
                           [&](const QString& text) { return text.startsWith(species); });
    };
    EXPECT_TRUE(names("Sharks")) << texts;
    EXPECT_TRUE(names("Minnows")) << texts;
    // This kind's title and axes, and no other kind's.
    EXPECT_TRUE(ShowsTitle(chart.texts, c.title)) << texts;
    for (const std::vector<std::string>* axes : {&AxesOverGenerations, &AxesOverChances}) {
        for (const std::string& axis : *axes) {
            const bool own = std::find(c.axes.begin(), c.axes.end(), axis) != c.axes.end();
            EXPECT_EQ(chart.texts.contains(QString::fromStdString(axis)), own) << axis;
        }
    }
    ExpectSeriesShown(chart, ExpectedSeries(ReadFile(folder / "t.csv"), c.axes == AxesOverChances));
}

INSTANTIATE_TEST_SUITE_P(EachKind, ChartToolTest, testing::ValuesIn(chartCases));

// The colours of the solid lines of a chart of several settings: each
// species' shades, from the darkest (the sweep's first setting) to the
// lightest.
Shades ShadesOf(const SvgChart& chart) {
    Shades shades;
    shades.sharks.clear();
    shades.minnows.clear();
    const auto part = [](unsigned rgb, int shift) { return (rgb >> shift) & 0xFFu; };
    for (const auto& [key, points] : chart.Lines()) {
        if (!key.second) {
            (part(key.first, 16) > part(key.first, 8) ? shades.sharks : shades.minnows)
                .push_back(key.first);
        }
    }
    for (std::vector<unsigned>* species : {&shades.sharks, &shades.minnows}) {
        std::sort(species->begin(), species->end(), [&](unsigned a, unsigned b) {
            return part(a, 16) + part(a, 8) + part(a, 0) < part(b, 16) + part(b, 8) + part(b, 0);
        });
    }
    return shades;
}

// A sweep over two sea sizes or rules draws each setting's lines, named in
// the legend, in shades of the species' colours from the first setting to
// the last; over several sizes the counts are shares of each sea.
TEST(ChartToolSettingsTest, EachOfTwoSettingsHasItsOwnLines) {
    struct SettingsCase {
        std::vector<std::string> sweep;
        bool overChances;
        std::string title;
        std::string countAxis;
        std::vector<std::string> legend;
    };
    const SettingsCase cases[] = {
        {{"--size", "40x40,20x30", "--chance", "3,6,9", "--seed", "1-2", "--generations", "30"},
         true,
         "random fill, sea sizes 20 \u00d7 30, 40 \u00d7 40, birth chances 3, 6, 9 in 10, 2 seeds "
         "1\u20132, up to 30 generations",
         "Mean over the last half of a run (% of the sea)",
         {"Sharks, size 20x30, mean", "Minnows, size 20x30, mean", "Sharks died out, size 40x40",
          "Minnows died out, size 20x30"}},
        {{"--minnows-to-live", "2,4", "--sharks-to-eat", "5", "--chance", "5", "--seed", "1-3",
          "--generations", "40"},
         false,
         "random fill, sharks live on 2, 4 minnows, minnows eaten by 5 sharks, birth chance 5 in "
         "10, 3 seeds 1\u20133, up to 40 generations",
         "Population (fish)",
         {"Sharks, minnows-to-live 2, mean", "Minnows, minnows-to-live 4, mean"}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        std::vector<std::string> args = c.sweep;
        // The lines of each setting, which a sweep over two draws when asked.
        args.insert(args.end(), {"--out", folder / "t.csv", "--chart", folder / "c.svg",
                                 "--chart-kind", "lines"});
        const ToolResult result = RunTool(args);
        ASSERT_EQ(result.status, 0) << result.err;

        const SvgChart chart = ReadSvgChart(ReadFile(folder / "c.svg"));
        ASSERT_TRUE(chart.parsed);
        ASSERT_EQ(chart.plots.size(), 1u);
        const std::string texts = chart.texts.join(" | ").toStdString();
        EXPECT_TRUE(ShowsTitle(chart.texts, c.title)) << texts;
        EXPECT_TRUE(chart.texts.contains(QString::fromStdString(c.countAxis))) << texts;
        for (const std::string& name : c.legend) {
            EXPECT_TRUE(chart.texts.contains(QString::fromStdString(name)))
                << name << ": " << texts;
        }
        const Shades shades = ShadesOf(chart);
        ASSERT_EQ(shades.sharks.size(), 2u) << texts;
        ASSERT_EQ(shades.minnows.size(), 2u) << texts;
        ExpectSeriesShown(chart, ExpectedSeries(ReadFile(folder / "t.csv"), c.overChances, shades));
    }
}

// The rows of a table whose first `columns` fields are those of the
// setting of its `index`-th run, in the table's order, with its header.
std::string RowsOfSetting(const std::string& table, std::size_t columns, std::size_t index) {
    const std::vector<std::string> lines = Lines(table);
    std::vector<std::string> settings;
    std::string rows = lines[0] + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::size_t at = 0;
        for (std::size_t column = 0; column < columns; ++column) {
            at = lines[i].find(',', at) + 1;
        }
        const std::string setting = lines[i].substr(0, at);
        if (std::find(settings.begin(), settings.end(), setting) == settings.end()) {
            settings.push_back(setting);
        }
        if (settings.size() == index + 1 && settings.back() == setting) {
            rows += lines[i] + "\n";
        }
    }
    return rows;
}

// More than two settings: a panel for each, titled by its setting, on shared
// axes, each drawn as the chart of that setting alone is, in the species' own
// colours; one legend names the lines by species.
TEST(ChartToolSettingsTest, MoreThanTwoSettingsHaveAPanelEach) {
    struct PanelsCase {
        std::vector<std::string> sweep;
        std::size_t columns; // the setting's in the table
        bool overChances;
        std::vector<std::string> panels;
    };
    const PanelsCase cases[] = {
        {{"--size", "40x40,20x30,20x20", "--chance", "3,6,9", "--seed", "1-2", "--generations",
          "30"},
         2,
         true,
         {"size 20x20", "size 20x30", "size 40x40"}},
        // More than the 8 a chart once told apart.
        {{"--minnows-to-live", "1-3", "--sharks-to-eat", "1-3", "--chance", "5", "--seed", "1-2",
          "--generations", "20"},
         2,
         false,
         {"minnows-to-live 1, sharks-to-eat 1", "minnows-to-live 1, sharks-to-eat 2",
          "minnows-to-live 1, sharks-to-eat 3", "minnows-to-live 2, sharks-to-eat 1",
          "minnows-to-live 2, sharks-to-eat 2", "minnows-to-live 2, sharks-to-eat 3",
          "minnows-to-live 3, sharks-to-eat 1", "minnows-to-live 3, sharks-to-eat 2",
          "minnows-to-live 3, sharks-to-eat 3"}},
    };
    for (const PanelsCase& c : cases) {
        SCOPED_TRACE(c.panels.front());
        TempFolder folder;
        std::vector<std::string> args = c.sweep;
        // The lines of each setting, which a sweep over two draws when asked.
        args.insert(args.end(), {"--out", folder / "t.csv", "--chart", folder / "c.svg",
                                 "--chart-kind", "lines"});
        const ToolResult result = RunTool(args);
        ASSERT_EQ(result.status, 0) << result.err;

        const SvgChart chart = ReadSvgChart(ReadFile(folder / "c.svg"));
        ASSERT_TRUE(chart.parsed);
        const std::string texts = chart.texts.join(" | ").toStdString();
        ASSERT_EQ(chart.plots.size(), c.panels.size()) << texts;
        qsizetype at = 0;
        for (const std::string& panel : c.panels) {
            at = chart.texts.indexOf(QString::fromStdString(panel), at);
            EXPECT_GE(at, 0) << panel << " not in order: " << texts;
        }
        EXPECT_TRUE(chart.texts.contains("Sharks, mean")) << texts;
        EXPECT_EQ(chart.texts.count("Sharks, mean"), 1) << "one legend: " << texts;
        const std::string table = ReadFile(folder / "t.csv");
        for (std::size_t i = 0; i < c.panels.size(); ++i) {
            SCOPED_TRACE(c.panels[i]);
            ExpectSeriesShown(chart,
                              ExpectedSeries(RowsOfSetting(table, c.columns, i), c.overChances),
                              &chart.plots[i].second);
        }
    }
}

// The legend shows each line as it is drawn: its colour and whether it is
// dashed, so that a share died out is not taken for a mean.
TEST(ChartToolLegendTest, EachEntryShowsItsLinesStyle) {
    TempFolder folder;
    const ToolResult result = RunTool({"--chance", "4,8", "--seed", "1-2", "--generations", "20",
                                       "--out", folder / "t.csv", "--chart", folder / "c.svg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const SvgChart chart = ReadSvgChart(ReadFile(folder / "c.svg"));
    ASSERT_TRUE(chart.parsed);
    const std::vector<std::pair<Style, QString>> expected{
        {{SharkChartRgb, false}, "Sharks, mean"},
        {{SharkChartRgb, true}, "Sharks died out"},
        {{MinnowChartRgb, false}, "Minnows, mean"},
        {{MinnowChartRgb, true}, "Minnows died out"},
    };
    EXPECT_EQ(chart.legend, expected);
    // The band is named for what it is.
    EXPECT_TRUE(chart.texts.contains("Sharks, lowest to highest"));
    EXPECT_TRUE(chart.texts.contains("Minnows, lowest to highest"));
}

// Every text of an SVG names the family the PNG is drawn in, then the generic
// family a browser falls back on: not an alias only the platform knows.
TEST(ChartToolFontTest, AnSvgNamesItsFontThenSansSerif) {
    TempFolder folder;
    const ToolResult result = RunTool({"--chance", "4", "--seed", "1", "--generations", "5",
                                       "--out", folder / "t.csv", "--chart", folder / "c.svg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const SvgChart chart = ReadSvgChart(ReadFile(folder / "c.svg"));
    ASSERT_TRUE(chart.parsed);
    ASSERT_EQ(chart.fontFamilies.size(), 1u);
    const QString family = *chart.fontFamilies.begin();
    const QRegularExpressionMatch named =
        QRegularExpression("^'([^',]+)', sans-serif$").match(family);
    ASSERT_TRUE(named.hasMatch()) << family.toStdString();
    EXPECT_NE(named.captured(1).toLower(), "sans serif");
    EXPECT_NE(named.captured(1).toLower(), "sans-serif");
}

// Where runs end before the last generation, a thin grey line on its own
// axis tells how many runs each point of the means stands for.
TEST(ChartToolRunsTest, TheRunsBehindEachPointAreDrawnWhereRunsEnded) {
    TempFolder folder;
    // Of these 20 runs, 14 end when a species dies out, at generations 5 to 30.
    const ToolResult result =
        RunTool({"--size", "10x10", "--minnows-to-live", "5", "--chance", "5", "--seed", "1-20",
                 "--generations", "60", "--stop-when", "extinct", "--out", folder / "t.csv",
                 "--chart", folder / "c.svg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const SvgChart chart = ReadSvgChart(ReadFile(folder / "c.svg"));
    ASSERT_TRUE(chart.parsed);
    ASSERT_TRUE(chart.texts.contains("Runs behind each point"));

    // The runs with a row at each generation, from the table.
    std::map<int, int> runs;
    for (const std::string& line : Lines(ReadFile(folder / "t.csv"))) {
        if (line.compare(0, 6, "chance") != 0) {
            const std::size_t at = line.find(',', line.find(',') + 1) + 1;
            ++runs[std::stoi(line.substr(at))];
        }
    }
    const auto found = chart.Lines().find({RunsChartRgb, false});
    ASSERT_NE(found, chart.Lines().end());
    const std::vector<QPointF>& points = found->second;
    // Equal counts at neighbouring generations make one straight stretch,
    // which the SVG may draw as one: each drawn point is on the counts' line.
    ASSERT_GE(points.size(), 3u);
    const double top = runs.at(0); // the axis ends at 20, a round tick
    ASSERT_EQ(top, 20);
    const double width = points.back().x() / runs.rbegin()->first;
    const auto generationOf = [&](const QPointF& point) {
        return static_cast<int>(std::lround(point.x() / width));
    };
    // The plot's height from its lowest point: the axis runs from 0 at the
    // bottom to `top` at y 0.
    const QPointF lowest =
        *std::max_element(points.begin(), points.end(),
                          [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    ASSERT_LT(runs.at(generationOf(lowest)), top) << "no run ended";
    const double height = lowest.y() / (1 - runs.at(generationOf(lowest)) / top);
    for (const QPointF& point : points) {
        const int generation = generationOf(point);
        ASSERT_NEAR(point.x(), generation * width, 0.05);
        SCOPED_TRACE(generation);
        ASSERT_TRUE(runs.count(generation));
        EXPECT_NEAR(point.y(), height * (1 - runs.at(generation) / top), 0.05);
    }
}

// Stopped, the sweep's chart shows the runs that finished, as the table does.
TEST(ChartToolInterruptTest, AChartOfAnInterruptedSweepShowsTheFinishedRuns) {
    TempFolder folder;
    // Held once the second of its 20 runs is handed on.
    StartedTool tool({"--chance", "5", "--repetitions", "20", "--generations", "5", "--out",
                      folder / "t.csv", "--summary", folder / "s.csv", "--chart", folder / "c.svg"},
                     folder, HeldAt("run-handed-on:2"));
    ASSERT_TRUE(WaitUntilHeld(tool.Pid())) << tool.Err();
    kill(tool.Pid(), SIGINT);
    Release(tool.Pid());
    ASSERT_EQ(tool.Wait(), 130) << tool.Err();
    const std::string table = ReadFile(folder / "t.csv");
    ASSERT_EQ(Lines(table).size(), 1u + 2 * 6) << "not the two whole runs";
    const SvgChart chart = ReadSvgChart(ReadFile(folder / "c.svg"));
    ASSERT_TRUE(chart.parsed);
    ExpectSeriesShown(chart, ExpectedSeries(table, false));
}

// The most generations a run may make still leaves room for the chart's
// arithmetic (the sanitized build stops at any overflow).
TEST(ChartToolLimitTest, TheLargestGenerationLimitIsCharted) {
    for (const char* chances : {"10", "9,10"}) {
        TempFolder folder;
        const ToolResult result = RunTool({"--fill", "sharks", "--chance", chances, "--stop-when",
                                           "extinct", "--generations", "2147483647", "--out",
                                           folder / "t.csv", "--chart", folder / "c.png"});
        ASSERT_EQ(result.status, 0) << chances << ": " << result.err;
        const QImage image(QString::fromStdString(folder / "c.png"));
        EXPECT_EQ(image.size(), QSize(1200, 800)) << chances;
    }
}

TEST(SeaPictureToolTest, ThePictureIsTheFinalSeaInFivePixelSquares) {
    TempFolder folder;
    const ToolResult result =
        RunTool({"--seed", "77", "--chance", "6", "--generations", "12", "--out", folder / "t.csv",
                 "--final-sea", folder / "sea.txt", "--picture", folder / "sea.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = Lines(ReadFile(folder / "sea.txt"));
    ASSERT_EQ(lines.size(), 101u);

    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(folder / "sea.png"), "PNG"));
    ASSERT_EQ(image.width(), 500);
    ASSERT_EQ(image.height(), 500);
    int wrong = 0;
    for (int y = 0; y < 500; ++y) {
        for (int x = 0; x < 500; ++x) {
            const char cell =
                lines[static_cast<std::size_t>(1 + y / 5)][static_cast<std::size_t>(x / 5)];
            const unsigned expected = cell == 'S' ? 0xFF0000 : cell == 'M' ? 0x00FFFF : 0x000080;
            wrong += (image.pixel(x, y) & 0xFFFFFFu) == expected ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
