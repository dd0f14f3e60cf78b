// The phase, survival and sizes charts as a user asks chart for them, from
// the outcomes and the survival files: every cell of a phase diagram and
// every point of a survival curve read back from the SVG against the file it
// is drawn from, the kind chosen by default, and the kinds that do not fit.
#include "ToolRunner.h"

#include "batch/drawing/ChartPalette.h"
#include "batch/run/SeaPalette.h"

#include <QImage>
#include <QRectF>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace {

// Checks the charts end to end: writes outcomes or survival rows as CSV into a temporary folder,
// runs the batch tool on them, and reads the SVG or PNG it leaves to compare shapes, colours and
// labels with values worked out from the same rows. Cells are read back through FilledRects,
// curves through LinePoints and wording through Texts and Has. The column order of this header
// ties the helpers together: PhaseOutcomes writes by it, and the readers pick fields by fixed
// position. The cases further down compare whole charts byte for byte, or match a refusal's exit
// status, its line of error and the folder's contents.
const std::string OutcomesHeader =
    "minnows_to_live,chance,runs,sharks_gone,sharks_gone_low,sharks_gone_high,minnows_gone,"
    "minnows_gone_low,minnows_gone_high,both_gone,both_gone_low,both_gone_high,still,still_low,"
    "still_high,coexisting,coexisting_low,coexisting_high,sharks_died,sharks_censored,"
    "sharks_extinction_q1,sharks_extinction_median,sharks_extinction_q3,minnows_died,"
    "minnows_censored,minnows_extinction_q1,minnows_extinction_median,minnows_extinction_q3,"
    "sharks_density_mean,sharks_density_sd,minnows_density_mean,minnows_density_sd,"
    "period_median\n";

// The outcomes of a sweep over three values of minnows-to-live and four
// chances, each cell's shares and measures its own, and the runs behind the
// cells differing.
std::string PhaseOutcomes() {
    // Twelve rows come out, in the column order of OutcomesHeader. A column put in or moved there
    // must be changed here too, and in the fixed field numbers that SharesOf and the measures'
    // check read by.
    std::ostringstream text;
    text << OutcomesHeader;
    // Kept as text so that the same spelling goes into the file, serves as a key in SharesOf and
    // is looked for as a label. The steps between them are uneven, while the check of the drawing
    // expects columns of equal width.
    const char* chances[] = {"5", "5.5", "6.25", "8"};
    for (int minnows = 2; minnows <= 4; ++minnows) {
        for (int c = 0; c < 4; ++c) {
            // From 22 at threshold 2 and the first chance to 27 at threshold 4 and the last, the
            // range the labels are looked up in. If the runs were equal, the cells could not be
            // expected to carry them.
            const int runs = 20 + minnows + c;
            // Sharks gone, minnows gone, both gone, still, coexisting.
            const double shares[5] = {0.05 * (c + 1), 0.1 * (minnows - 2), 0.05, 0.025 * (4 - c),
                                      0};
            // What is left of the whole after the outcomes written so far; the last outcome takes
            // it.
            double rest = 1;
            text << minnows << "," << chances[c] << "," << runs;
            for (int outcome = 0; outcome < 5; ++outcome) {
                // Coexisting is the remainder, so the fifth entry of the array is not read and
                // each row adds up to 1. At threshold 2 and chance 5 that is 1 - 0.05 - 0 - 0.05 -
                // 0.1 = 0.8. It stays above 0 in all twelve rows, so every cell is filled to its
                // top.
                const double share = outcome == 4 ? rest : shares[outcome];
                rest -= share;
                // Each share is followed by its low and high bounds, here simply 0 and 1; this is
                // why the shares are read back three fields apart.
                text << "," << share << ",0,1";
            }
            // The sharks' median extinction, none at the last chance; the
            // minnows' density rising with the chance and the threshold.
            text << ",1,0,1," << (c == 3 ? std::string() : std::to_string(10 * c + minnows))
                 << ",3,0,1,,,,0.1,0.01," << 0.1 * c + 0.25 * (minnows - 2) << ",0.02,\n";
        }
    }
    return text.str();
}

// The shares of each outcome of each row of an outcomes file, by its
// minnows-to-live and chance as written.
std::map<std::pair<std::string, std::string>, std::vector<double>>
SharesOf(const std::string& outcomes) {
    std::map<std::pair<std::string, std::string>, std::vector<double>> shares;
    for (const std::string& line : Lines(outcomes)) {
        // The header is known by its first column's name and skipped, since its fields are not
        // numbers and std::stod would throw on them.
        if (line.rfind("minnows_to_live", 0) == 0) {
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream in(line);
        // getline gives no field for the nothing after a final comma, so the empty period at the
        // end of a row is dropped. That does no harm here, where the last field read is number 15.
        for (std::string field; std::getline(in, field, ',');) {
            fields.push_back(field);
        }
        std::vector<double> cell;
        for (int outcome = 0; outcome < 5; ++outcome) {
            // The shares stand in fields 3, 6, 9, 12 and 15, in the order of the outcomes'
            // colours, so the place in this vector is also the index into OutcomeChartRgb.
            cell.push_back(std::stod(fields[static_cast<std::size_t>(3 + 3 * outcome)]));
        }
        shares[{fields[0], fields[1]}] = cell;
    }
    return shares;
}

// The rectangles an SVG fills in a colour, by colour, in the drawing's
// own coordinates.
std::map<unsigned, std::vector<QRectF>> FilledRects(const std::string& svg) {
    std::map<unsigned, std::vector<QRectF>> rects;
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    // A stack that follows the nesting of the g elements. A rectangle is judged by its innermost
    // group alone; nothing is inherited from the groups around it.
    std::vector<std::pair<unsigned, bool>> groups; // fill, whether it is the drawing's own
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Popped before the test for start elements below, which would skip the end tag and leave
        // the fill of a closed group in force for the shapes after it.
        if (token == QXmlStreamReader::EndElement && reader.name() == u"g") {
            groups.pop_back();
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == u"g") {
            const QString fill = attributes.value("fill").toString();
            // A fill that is not written as # and hex digits becomes all ones, which no 24-bit
            // colour equals, so a lookup by colour cannot find its rectangles.
            groups.emplace_back(fill.startsWith('#') ? fill.mid(1).toUInt(nullptr, 16) : ~0u,
                                attributes.value("transform") == u"matrix(1,0,0,1,0,0)");
        } else if (reader.name() == u"rect" && !groups.empty() && groups.back().second) {
            // Positions are taken as written, with no transform applied. This holds because only
            // groups with the identity matrix get here, and it lets rectangles from different
            // groups be compared directly.
            rects[groups.back().first].push_back(QRectF(
                attributes.value("x").toDouble(), attributes.value("y").toDouble(),
                attributes.value("width").toDouble(), attributes.value("height").toDouble()));
        }
    }
    // The reader counts as at its end once it meets malformed XML, so without this check a broken
    // file would look like a drawing with fewer rectangles.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return rects;
}

// The texts of an SVG.
std::vector<std::string> Texts(const std::string& svg) {
    std::vector<std::string> texts;
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"text") {
            // Text in nested elements is joined in, and the reader moves on to the closing tag, so
            // one text element gives one string. Trimming lets labels be compared exactly.
            texts.push_back(reader.readElementText(QXmlStreamReader::IncludeChildElements)
                                .trimmed()
                                .toStdString());
        }
    }
    return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
    // The whole text has to match, so a label 5 is not taken as found because 5.5 is there.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(PhaseChartToolTest, EachCellShowsItsRowsSharesOfTheOutcomes) {
    TempFolder folder;
    const std::string outcomes = PhaseOutcomes();
    WriteFile(folder / "outcomes.csv", outcomes);
    // The kind is the default for outcomes over two settings.
    const ToolResult result =
        RunTool({"chart", "--outcomes", folder / "outcomes.csv", "--chart", folder / "phase.svg"});
    // Stops here on failure, since all that follows reads the file the tool should have written;
    // the tool's own message is shown as the reason.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The exact list of names also shows that no temporary or extra file was left beside the
    // chart.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"outcomes.csv", "phase.svg"}));
    const std::string svg = ReadFile(folder / "phase.svg");
    const std::vector<std::string> texts = Texts(svg);
    EXPECT_TRUE(Has(texts, "What the runs came to over minnows-to-live and chance"));
    EXPECT_TRUE(Has(texts, "Birth chance (tenths)"));
    EXPECT_TRUE(Has(texts, "Minnows-to-live"));
    // The four chances label the columns and the three thresholds the rows, spelled as in the
    // outcomes file.
    for (const char* label : {"5", "5.5", "6.25", "8", "2", "3", "4"}) {
        EXPECT_TRUE(Has(texts, label)) << label;
    }
    for (const char* outcome :
         {"Sharks gone", "Minnows gone", "Both gone", "Still", "Coexisting"}) {
        EXPECT_TRUE(Has(texts, outcome)) << outcome;
    }
    // The cells' runs differ: each is written in its cell.
    for (int runs = 22; runs <= 27; ++runs) {
        EXPECT_TRUE(Has(texts, std::to_string(runs))) << runs;
    }

    // The cells' parts, each outcome's colour stacked from the bottom of its
    // cell; the legend's swatches lie below the plot.
    const std::map<unsigned, std::vector<QRectF>> rects = FilledRects(svg);
    std::vector<std::pair<std::size_t, QRectF>> parts;
    double top = 1e9, bottom = 0, left = 1e9, right = 0;
    // The index runs through the colours in the order of the share columns, so it can be compared
    // later with the shares SharesOf returns.
    for (std::size_t outcome = 0; outcome < 5; ++outcome) {
        const auto found = rects.find(OutcomeChartRgb[outcome]);
        ASSERT_NE(found, rects.end()) << outcome;
        // The lowest of each colour is its swatch in the legend, below the plot.
        ASSERT_GE(found->second.size(), 2u);
        // y grows downwards in an SVG, so the lowest rectangle is the one with the greatest top.
        const auto swatch =
            std::max_element(found->second.begin(), found->second.end(),
                             [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
        for (auto it = found->second.begin(); it != found->second.end(); ++it) {
            if (it == swatch) {
                continue;
            }
            const QRectF& rect = *it;
            parts.emplace_back(outcome, rect);
            // The parts' outer bounds can stand for the plot's bounds because in each cell sharks
            // gone, at the bottom, and coexisting, at the top, have shares above 0. If a row of
            // the data had 0 there, the grid worked out below would be off.
            top = std::min(top, rect.top());
            bottom = std::max(bottom, rect.bottom());
            left = std::min(left, rect.left());
            right = std::max(right, rect.right());
        }
    }
    // Four columns of chances, three rows of minnows-to-live, a hair between.
    const double cellWidth = (right - left + 1) / 4;
    // This is the step from one cell to the next, gap included, and a part's full extent is one
    // less. For three cells of 99 with two gaps of 1 between them, the bounds lie 299 apart, and
    // (299 + 1) / 3 = 100.
    const double cellHeight = (bottom - top + 1) / 3;
    std::map<std::pair<int, int>, std::vector<double>> drawn;
    std::map<std::pair<int, int>, double> stacked;  // the bottom of each cell's next part
    std::map<std::pair<int, int>, int> lastOutcome; // the outcome of its part below
    // Going from the lowest bottom edge upwards means that, within each cell, a part is met after
    // the one it stands on, which the running edge below relies on.
    std::sort(parts.begin(), parts.end(),
              [](const auto& a, const auto& b) { return a.second.bottom() > b.second.bottom(); });
    for (const auto& [outcome, rect] : parts) {
        // The centre is used rather than an edge, so that rounding in the drawn coordinates cannot
        // push a part into the neighbouring column.
        const int column = static_cast<int>((rect.center().x() - left) / cellWidth);
        // Turned round because y grows downwards: row 0 is the bottom row and stands for threshold
        // 2, row 2 the top one for threshold 4.
        const int row = 2 - static_cast<int>((rect.center().y() - top) / cellHeight);
        auto& shares = drawn[{column, row}];
        // Fills up with zeros, so an outcome that has no rectangle in a cell, such as minnows gone
        // at threshold 2, is compared as a share of 0.
        shares.resize(5, 0);
        // Divided by the cell's own height, without the gap: a part 20 high in a cell 100 high,
        // where the step is 101, is a share of 0.2.
        shares[outcome] += rect.height() / (cellHeight - 1);
        // Stacked in the outcomes' order from the bottom, without overlap.
        const double cellBottom = top + (3 - row) * cellHeight - 1;
        // try_emplace sets the edge only for the first part seen in a cell and otherwise finds the
        // one already stored. The iterator lets the same entry be compared and then moved up to
        // this part's top.
        const auto at = stacked.try_emplace({column, row}, cellBottom).first;
        lastOutcome.try_emplace({column, row}, -1);
        EXPECT_NEAR(rect.bottom(), at->second, 0.01) << column << "," << row << " " << outcome;
        at->second = rect.top();
        auto& below = lastOutcome[{column, row}];
        // Strictly rising, from a start of -1 so that outcome 0 may come first. A colour drawn
        // twice in one cell would fail here as well as one out of order.
        EXPECT_LT(below, static_cast<int>(outcome)) << column << "," << row;
        below = static_cast<int>(outcome);
        EXPECT_NEAR(rect.width(), cellWidth - 1, 0.01);
    }
    const auto expected = SharesOf(outcomes);
    // As many cells as rows. Since each drawn cell must also find its row below, no row can be
    // left undrawn.
    ASSERT_EQ(drawn.size(), expected.size());
    const char* chances[] = {"5", "5.5", "6.25", "8"};
    for (const auto& [cell, shares] : drawn) {
        // Turns the place in the grid back into the file's own spelling: column 1 and row 2 look
        // up threshold 4 and chance 5.5. A cell outside the grid has no such row, and at() would
        // throw.
        const auto& file = expected.at({std::to_string(cell.second + 2), chances[cell.first]});
        for (std::size_t outcome = 0; outcome < 5; ++outcome) {
            EXPECT_NEAR(shares[outcome], file[outcome], 1e-4)
                << "cell " << cell.first << "," << cell.second << " outcome " << outcome;
        }
    }
}

TEST(PhaseChartToolTest, APngOfThePhaseDiagramIsDrawnInTheOutcomesColours) {
    TempFolder folder;
    WriteFile(folder / "outcomes.csv", PhaseOutcomes());
    const ToolResult result =
        RunTool({"chart", "--chart-kind", "phase", "--outcomes", folder / "outcomes.csv", "--chart",
                 folder / "phase.png", "--chart-size", "800x500"});
    ASSERT_EQ(result.status, 0) << result.err;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(folder / "phase.png"), "PNG"));
    EXPECT_EQ(image.size(), QSize(800, 500));
    std::map<unsigned, int> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The alpha byte is masked off, because the colours compared with are plain 24-bit
            // values. Blended pixels at the edges of shapes count under colours of their own.
            ++pixels[image.pixel(x, y) & 0xFFFFFFu];
        }
    }
    // Every outcome fills more than its legend's swatch.
    for (const unsigned rgb : OutcomeChartRgb) {
        // A colour that does not occur gets an entry of 0 from the map and so fails, rather than
        // being passed over.
        EXPECT_GT(pixels[rgb], 500) << std::hex << rgb;
    }
}

// Where along the measures' scale a colour lies, from 0 to 1: the nearest of
// its colours sampled finely.
double AlongScale(unsigned rgb) {
    const auto channel = [](unsigned colour, int shift) {
        return static_cast<double>((colour >> shift) & 0xFF);
    };
    // The anchors lie evenly along the scale, with straight blends of red, green and blue between
    // neighbours. With 5 anchors, place 0.375 of the scale would be 1.5, halfway between the
    // second and the third.
    constexpr std::size_t Anchors = std::size(MeasureScaleRgb);
    double best = 1e9, at = -1;
    for (int i = 0; i <= 4000; ++i) {
        const double place = i / 4000.0 * (Anchors - 1);
        // Held to the last anchor but one, since the next is read too. At i = 4000 the place is
        // the last anchor itself, which comes out as the final pair with a part of 1 instead of a
        // read past the end.
        const auto low = std::min(static_cast<std::size_t>(place), Anchors - 2);
        const double part = place - static_cast<double>(low);
        double distance = 0;
        for (const int shift : {16, 8, 0}) {
            const double a = channel(MeasureScaleRgb[low], shift);
            const double b = channel(MeasureScaleRgb[low + 1], shift);
            // Squared differences summed over the three channels. No root is taken, as only the
            // order matters here, and the limit at the end is a squared one as well.
            distance += std::pow(a + (b - a) * part - channel(rgb, shift), 2);
        }
        if (distance < best) {
            best = distance, at = i / 4000.0;
        }
    }
    // Leaves room for the rounding of channels to whole numbers: one off in all three gives 3 and
    // passes, two off in all three gives 12 and does not. A colour off the scale gives -1, which
    // lies outside the 0 to 1 a caller expects and so fails its comparison.
    return best < 12 ? at : -1;
}

TEST(PhaseChartToolTest, CellsColouredByAMeasureStandAlongItsScaleAsTheirRowsValues) {
    TempFolder folder;
    const std::string outcomes = PhaseOutcomes();
    WriteFile(folder / "outcomes.csv", outcomes);
    // One measure has a value in every row and the other has none at the last chance, so both ways
    // of colouring a cell come up. The second pass draws over the first one's phase.svg.
    for (const char* measure : {"minnows-density", "sharks-extinction"}) {
        const ToolResult result =
            RunTool({"chart", "--chart-measure", measure, "--outcomes", folder / "outcomes.csv",
                     "--chart", folder / "phase.svg"});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string svg = ReadFile(folder / "phase.svg");
        const std::map<unsigned, std::vector<QRectF>> rects = FilledRects(svg);
        // The cells: the twelve largest rectangles.
        std::vector<std::pair<QRectF, unsigned>> cells;
        for (const auto& [rgb, list] : rects) {
            for (const QRectF& rect : list) {
                cells.emplace_back(rect, rgb);
            }
        }
        // Coloured by a measure, a cell is one rectangle rather than a stack of parts, so size
        // tells the cells from the smaller swatches of the legend. Their colours need not be known
        // beforehand.
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
            return a.first.width() * a.first.height() > b.first.width() * b.first.height();
        });
        ASSERT_GE(cells.size(), 12u);
        cells.resize(12);
        double left = 1e9, top = 1e9;
        for (const auto& cell : cells) {
            left = std::min(left, cell.first.left());
            top = std::min(top, cell.first.top());
        }
        // The step between cells again: a cell's own width plus the gap of 1.
        const double width = cells.front().first.width() + 1;
        const double height = cells.front().first.height() + 1;
        // The file's values, by cell, and their range.
        std::map<std::pair<int, int>, std::optional<double>> values;
        double lowest = 1e9, highest = -1e9;
        // The positions of minnows_density_mean and sharks_extinction_median in OutcomesHeader,
        // counted from 0.
        const std::size_t column = std::string(measure) == "minnows-density" ? 30 : 21;
        for (const std::string& line : Lines(outcomes)) {
            if (line.rfind("minnows_to_live", 0) == 0) {
                continue;
            }
            std::vector<std::string> fields;
            // The added comma keeps the empty last field, which getline would otherwise drop, so
            // the fields match the header's columns one for one.
            std::stringstream in(line + ",");
            for (std::string field; std::getline(in, field, ',');) {
                fields.push_back(field);
            }
            const int chance = fields[1] == "5"      ? 0
                               : fields[1] == "5.5"  ? 1
                               : fields[1] == "6.25" ? 2
                                                     : 3;
            std::optional<double> value;
            // An empty field stays without a value and out of the range. Were it taken as 0, it
            // would stretch the scale and shift the place expected of every other cell.
            if (!fields[column].empty()) {
                value = std::stod(fields[column]);
                lowest = std::min(lowest, *value);
                highest = std::max(highest, *value);
            }
            values[{chance, std::stoi(fields[0]) - 2}] = value;
        }
        for (const auto& [rect, rgb] : cells) {
            const int x = static_cast<int>((rect.center().x() - left) / width);
            // Rows count from the bottom, as they do in the keys of the values, where threshold 2
            // is row 0.
            const int y = 2 - static_cast<int>((rect.center().y() - top) / height);
            const std::optional<double> value = values.at({x, y});
            if (!value) {
                // A cell without a value has a colour of its own, so it cannot be mistaken for the
                // low end of the scale.
                EXPECT_EQ(rgb, NoValueRgb) << measure << " " << x << "," << y;
                continue;
            }
            // The scale runs from the file's lowest value to its highest. Extinction medians go
            // from 2 to 24, so the 13 at threshold 3 and chance 5.5 belongs at (13 - 2) / 22 =
            // 0.5.
            EXPECT_NEAR(AlongScale(rgb), (*value - lowest) / (highest - lowest), 0.01)
                << measure << " " << x << "," << y << " " << std::hex << rgb;
        }
        const std::vector<std::string> texts = Texts(svg);
        // The legend names the colour for missing values just when some cell needs it, and the
        // outcomes' names give way once a measure colours the cells.
        EXPECT_EQ(Has(texts, "No value"), std::string(measure) == "sharks-extinction") << measure;
        EXPECT_FALSE(Has(texts, "Coexisting")) << measure;
    }
}

// The points of the lines an SVG draws 3 pixels wide in `rgb` within a plot,
// consecutive repeats dropped.
std::vector<QPointF> LinePoints(const std::string& svg, unsigned rgb) {
    std::vector<QPointF> points;
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    // One entry for each open g element: whether lines directly in it count. It is kept in step
    // with the nesting as in FilledRects.
    std::vector<bool> drawn;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement && reader.name() == u"g") {
            drawn.pop_back();
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == u"g") {
            const QString stroke = attributes.value("stroke").toString();
            // Colour, width and transform must all match. Groups with the identity matrix are left
            // out here, the reverse of FilledRects, so lines outside a plot's own coordinates do
            // not count.
            drawn.push_back(stroke.startsWith('#') && stroke.mid(1).toUInt(nullptr, 16) == rgb &&
                            attributes.value("stroke-width") == u"3" &&
                            attributes.value("transform") != u"matrix(1,0,0,1,0,0)");
        } else if (reader.name() == u"polyline" && !drawn.empty() && drawn.back()) {
            // Pairs written as "x,y x,y" become a flat list of numbers, x at the even places and y
            // at the odd ones.
            const QStringList values =
                attributes.value("points").toString().replace(',', ' ').split(' ',
                                                                              Qt::SkipEmptyParts);
            for (qsizetype i = 0; i + 1 < values.size(); i += 2) {
                const QPointF point(values[i].toDouble(), values[i + 1].toDouble());
                // Points of successive polylines go into one list, so a curve drawn in pieces that
                // share an end reads as one unbroken curve.
                if (points.empty() || points.back() != point) {
                    points.push_back(point);
                }
            }
        }
    }
    return points;
}

TEST(SurvivalChartToolTest, EachCurveStepsThroughItsRowsOfTheSurvival) {
    // One setting, a row at generation 0 and at each generation where a run
    // lost a species.
    const std::string survival =
        "chance,generation,runs,sharks_alive,sharks_low,sharks_high,minnows_alive,minnows_low,"
        "minnows_high,both_alive,both_low,both_high\n"
        "6,0,10,1,0.7,1,1,0.7,1,1,0.7,1\n"
        "6,35,10,0.9,0.6,0.98,1,0.7,1,0.9,0.6,0.98\n"
        "6,80,10,0.6,0.3,0.85,0.9,0.6,0.98,0.5,0.2,0.8\n"
        "6,210,9,0.5,0.2,0.8,0.9,0.6,0.98,0.4,0.15,0.7\n";
    TempFolder folder;
    WriteFile(folder / "survival.csv", survival);
    const ToolResult result = RunTool(
        {"chart", "--survival", folder / "survival.csv", "--chart", folder / "survival.svg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = ReadFile(folder / "survival.svg");
    const std::vector<std::string> texts = Texts(svg);
    EXPECT_TRUE(Has(texts, "Runs in which each species is still alive, generation by generation"));
    EXPECT_TRUE(Has(texts, "Runs in which the species is alive (%)"));
    EXPECT_TRUE(Has(texts, "Sharks, 95 % interval"));

    // Each share held from its row's generation to the next row's.
    const auto steps = [](std::vector<std::pair<double, double>> rows) {
        // A change takes two points, one at the old share and one at the new, both at the later
        // generation. For the sharks this gives (0,100), (35,100), (35,90), (80,90), (80,60),
        // (210,60), (210,50).
        std::vector<std::pair<double, double>> points;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) {
                points.emplace_back(rows[i].first, rows[i - 1].second);
            }
            points.push_back(rows[i]);
        }
        // Where a share does not change the two points are the same, and LinePoints drops such
        // repeats, so they must go here too. The minnows keep five points: (0,100), (35,100),
        // (80,100), (80,90), (210,90).
        points.erase(std::unique(points.begin(), points.end()), points.end());
        return points;
    };
    // Shares are in percent, as on the chart's axis, while the file has them from 0 to 1.
    const std::map<unsigned, std::vector<std::pair<double, double>>> expected{
        {SharkChartRgb, steps({{0, 100}, {35, 90}, {80, 60}, {210, 50}})},
        {MinnowChartRgb, steps({{0, 100}, {35, 100}, {80, 90}, {210, 90}})},
    };
    // One scale from generations and shares to the plot for both curves, by
    // least squares; every point on it.
    std::vector<std::pair<QPointF, std::pair<double, double>>> pairs;
    for (const auto& [rgb, points] : expected) {
        const std::vector<QPointF> drawn = LinePoints(svg, rgb);
        // Has to hold before the points are paired by index; otherwise the loop could read past
        // the end of the drawn ones.
        ASSERT_EQ(drawn.size(), points.size()) << std::hex << rgb;
        for (std::size_t i = 0; i < points.size(); ++i) {
            pairs.emplace_back(drawn[i], points[i]);
        }
    }
    // Returns the offset and slope of the straight line from data to drawing, taken over the
    // points of both curves at once. The plot's margins and size need not be known, and a curve
    // drawn to a scale of its own would miss the common line.
    const auto fit = [&](auto along, auto drawnAt) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& pair : pairs) {
            const double x = along(pair.second), y = drawnAt(pair.first);
            n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        // The divisor is 0 only if all the values along an axis are equal; here generations run
        // from 0 to 210 and shares from 50 to 100.
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        return std::pair{(sy - slope * sx) / n, slope};
    };
    const auto [x0, xScale] = fit([](auto p) { return p.first; }, [](QPointF q) { return q.x(); });
    const auto [y0, yScale] = fit([](auto p) { return p.second; }, [](QPointF q) { return q.y(); });
    EXPECT_GT(xScale, 1);  // pixels a generation, rightwards
    // Negative because y grows downwards while the share grows upwards.
    EXPECT_LT(yScale, -1); // upwards
    for (const auto& [at, point] : pairs) {
        // The fit alone would succeed on any points; it is the small distance of each from the
        // line that shows the axis to be linear and the steps to be in place.
        EXPECT_NEAR(at.x(), x0 + xScale * point.first, 0.05) << point.first;
        EXPECT_NEAR(at.y(), y0 + yScale * point.second, 0.05) << point.first << " " << point.second;
    }
}

TEST(SurvivalChartToolTest, ACurveOfThousandsOfRowsDropsAtMostOnceAPixel) {
    // 3000 runs each losing its sharks at a generation of its own.
    std::string survival =
        "chance,generation,runs,sharks_alive,sharks_low,sharks_high,minnows_alive,minnows_low,"
        "minnows_high,both_alive,both_low,both_high\n";
    constexpr int Runs = 3000;
    // Gives 3001 rows, at generations 0, 2, 4 and so on to 6000, with the share falling by 1/3000
    // each time from 1 to 0. Drawn in full, the steps would take 1 + 2 * 3000 = 6001 points.
    for (int lost = 0; lost <= Runs; ++lost) {
        const double alive = static_cast<double>(Runs - lost) / Runs;
        survival += "6," + std::to_string(lost * 2) + ",3000," + std::to_string(alive) +
                    ",0,1,1,0.99,1," + std::to_string(alive) + ",0,1\n";
    }
    TempFolder folder;
    WriteFile(folder / "survival.csv", survival);
    const ToolResult result = RunTool({"chart", "--survival", folder / "survival.csv", "--chart",
                                       folder / "s.svg", "--chart-size", "800x500"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<QPointF> drawn = LinePoints(ReadFile(folder / "s.svg"), SharkChartRgb);
    ASSERT_GE(drawn.size(), 2u);
    // Two points at most for each pixel across the plot, from 100 % at the
    // first down to 0 % at the last.
    const double width = drawn.back().x() - drawn.front().x();
    EXPECT_GT(width, 300);
    // The chart is 800 wide, so the limit is at most 1604, well below the 6001 points of the full
    // curve; only a thinned curve can pass.
    EXPECT_LE(static_cast<double>(drawn.size()), 2 * width + 4);
    double lowest = drawn.front().y(), highest = drawn.front().y();
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        EXPECT_GE(drawn[i].x(), drawn[i - 1].x() - 1e-9) << i;
        // y grows downwards, so a falling share means a y that does not shrink. Thinning that
        // mixed up the order within a pixel would show here as a rise.
        EXPECT_GE(drawn[i].y(), drawn[i - 1].y() - 1e-9) << i; // never up again
        lowest = std::min(lowest, drawn[i].y());
        highest = std::max(highest, drawn[i].y());
    }
    // The ends have to survive the thinning exactly: the first point is the highest on the chart,
    // at 100 %, and the last the lowest, at 0 %.
    EXPECT_EQ(drawn.front().y(), lowest);
    EXPECT_EQ(drawn.back().y(), highest);
    EXPECT_GT(highest - lowest, 200);
}

TEST(SizesChartToolTest, ThePanelsOfTheMeasuresAreDrawnOnLogAxes) {
    // The two leading columns for the threshold and chance are cut off and width, height and
    // chance put in their place; the measures keep their order after them.
    const std::string header = "width,height,chance," +
                               OutcomesHeader.substr(std::string("minnows_to_live,chance,").size());
    std::string outcomes = header;
    // Each side doubles the one before, and the extinction quartiles grow in step: side 40 gives
    // 40, 80 and 120. Sharks died out in 15 of 30 runs at each size and minnows in none, so the
    // minnows' quartiles are left empty.
    for (const int side : {20, 40, 80, 160}) {
        outcomes += std::to_string(side) + "," + std::to_string(side) +
                    ",6,30,0.5,0.3,0.7,0,0,0.1,0,0,0.1,0,0,0.1,0.5,0.3,0.7,15,15," +
                    std::to_string(side) + "," + std::to_string(2 * side) + "," +
                    std::to_string(3 * side) + ",0,30,,,,0.1,0.01,0.5,0.02,\n";
    }
    TempFolder folder;
    WriteFile(folder / "outcomes.csv", outcomes);
    // Outcomes over the size alone: the sizes chart is their default.
    const ToolResult result =
        RunTool({"chart", "--outcomes", folder / "outcomes.csv", "--chart", folder / "sizes.svg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> texts = Texts(ReadFile(folder / "sizes.svg"));
    // The titles of the chart and its three panels, the name of the shared axis, and labels at
    // powers of ten around the data, whose sides and quartiles run from 20 to 480.
    for (const char* title :
         {"How the runs' ends change with the sea's size",
          "Median generation it died out at, with its quartiles",
          "Runs it died out in, with the 95 % interval", "Spread of its density across the runs",
          "Sea's side (the square root of its cells)", "10", "100", "1000"}) {
        EXPECT_TRUE(Has(texts, title)) << title;
    }
    // Four sizes of the sharks in each panel.
    EXPECT_GE(LinePoints(ReadFile(folder / "sizes.svg"), SharkChartRgb).size(), 12u);
}

TEST(ChartKindToolTest, AKindThatDoesNotFitIsRefusedInOneLineWithNothingWritten) {
    TempFolder folder;
    // Outcomes over the chance alone, and over the minnows-to-live and chance.
    std::string overChance = OutcomesHeader.substr(std::string("minnows_to_live,").size());
    for (const char* chance : {"5", "6"}) {
        overChance += std::string(chance) +
                      ",10,0,0,1,0,0,1,0,0,1,0,0,1,1,0,1,0,10,,,,0,10,,,,0.1,0.01,0.5,0.02,\n";
    }
    WriteFile(folder / "chance.csv", overChance);
    WriteFile(folder / "phase.csv", PhaseOutcomes());
    // The row breaks off at its third field, which is not a number, so the message can be checked
    // to name both the line, counted with the header as 1, and the column.
    WriteFile(folder / "bad.csv", OutcomesHeader + "2,5,many\n");
    // The same row under two sizes, which makes these outcomes fit for a sizes chart. The measure
    // is then the one thing left to refuse in the case that uses them.
    WriteFile(folder / "sizes.csv", "width,height," + Lines(overChance)[0] + "\n50,50," +
                                        Lines(overChance)[1] + "\n100,100," + Lines(overChance)[1] +
                                        "\n");
    const std::string chart = folder / "c.png";
    const std::string phaseNeeds = "a phase diagram is over two settings";
    // The files t.csv and none.csv are not written anywhere here. The first is named in a case
    // refused for its missing --outcomes, so that is reported before the table is missed; the
    // second checks the message for a file that cannot be read.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--chart-kind", "phase", "--outcomes", folder / "chance.csv"},
         "quorrin-batch: chart --chart-kind phase: the sweep runs over chance alone; " +
             phaseNeeds},
        {{"--chart-kind", "sizes", "--outcomes", folder / "phase.csv"},
         "quorrin-batch: chart --chart-kind sizes: the sweep runs over minnows-to-live and "
         "chance; a sizes chart needs several sea sizes (--size)"},
        {{"--outcomes", folder / "chance.csv"},
         "quorrin-batch: chart --chart-kind sizes: the sweep runs over chance alone; a sizes "
         "chart needs several sea sizes (--size)"},
        {{"--chart-kind", "survival", "--outcomes", folder / "phase.csv"},
         "quorrin-batch: chart --chart-kind survival: no --survival file is given; a survival "
         "chart is drawn from the sweep's survival: give --survival FILE"},
        {{"--chart-kind", "phase", folder / "t.csv"},
         "quorrin-batch: chart --chart-kind phase: no --outcomes file is given; a phase diagram "
         "is drawn from the sweep's outcomes: give --outcomes FILE"},
        {{"--chart-kind", "lines", "--outcomes", folder / "phase.csv"},
         "quorrin-batch: chart --chart-kind lines: no table is given; the lines are drawn from "
         "the sweep's tables: give them as IN"},
        {{"--outcomes", folder / "bad.csv"},
         "quorrin-batch: chart --outcomes " + folder / "bad.csv" +
             ": line 2 of the outcomes file: runs is not a number; give the file the sweep "
             "wrote with --outcomes FILE"},
        {{"--outcomes", folder / "none.csv"},
         "quorrin-batch: chart --outcomes " + folder / "none.csv" +
             ": it cannot be read; give a file the sweep wrote"},
        {{"--chart-measure", "period", "--outcomes", folder / "phase.csv"},
         "quorrin-batch: chart --chart-measure period: the outcomes have no value of it at any "
         "setting; give a measure the sweep recorded, or leave the cells to the outcomes"},
        {{"--chart-kind", "sizes", "--chart-measure", "minnows-density", "--outcomes",
          folder / "sizes.csv"},
         "quorrin-batch: chart --chart-measure minnows-density: the chart is of kind sizes; a "
         "measure colours the cells of a phase diagram: give --chart-kind phase"},
        {{"--chart-measure", "speed", "--outcomes", folder / "phase.csv"},
         "quorrin-batch: --chart-measure speed: one of outcomes, sharks-density, "
         "minnows-density, sharks-extinction, minnows-extinction, period (see --help)"},
        {{"--chart-kind", "heat", "--outcomes", folder / "phase.csv"},
         "quorrin-batch: --chart-kind heat: the chart's kind is lines, phase, survival or sizes "
         "(see --help)"},
    };
    // Taken once the inputs are in place, so an unchanged list after each case means that neither
    // the chart nor a leftover was written.
    const std::vector<std::string> before = folder.Names();
    for (const auto& c : cases) {
        const ToolResult result = RunTool(With({"chart", "--chart", chart}, c.args));
        EXPECT_EQ(result.status, 2) << c.line;
        // The whole of the error output is compared, so a second line, or a usage text after the
        // first, would fail.
        EXPECT_EQ(result.err, c.line + "\n");
        EXPECT_EQ(folder.Names(), before) << c.line;
    }
}

TEST(ChartKindToolTest, TheSweepRefusesAKindThatDoesNotFitBeforeAnyRun) {
    TempFolder folder;
    // A sweep that could run as it stands; each case adds the settings that clash with the kind or
    // measure asked for.
    const std::vector<std::string> sweep{"--seed", "1-2",   "--generations",
                                         "5",      "--out", folder / "t.csv"};
    // Settings given a single value do not count as run over, nor do the seeds: the second case
    // has one chance and two seeds, and its message names the size and the two rules alone.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--chance", "5-8", "--chart-kind", "phase"},
         "quorrin-batch: --chart-kind phase: the sweep runs over chance alone; a phase diagram "
         "is over two settings (see --help)"},
        {{"--chance", "5", "--size", "20x20,40x40", "--minnows-to-live", "2,3", "--sharks-to-eat",
          "2,3", "--chart-kind", "phase"},
         "quorrin-batch: --chart-kind phase: the sweep runs over size, minnows-to-live and "
         "sharks-to-eat; a phase diagram is over two settings (see --help)"},
        {{"--chance", "5-8", "--chart-kind", "sizes"},
         "quorrin-batch: --chart-kind sizes: the sweep runs over chance alone; a sizes chart "
         "needs several sea sizes (--size) (see --help)"},
        {{"--chance", "5-8", "--chart-measure", "period"},
         "quorrin-batch: --chart-measure period: a measure colours the cells of a phase diagram: "
         "give --chart and --chart-kind phase (see --help)"},
    };
    for (const auto& c : cases) {
        const ToolResult result =
            RunTool(With(With(sweep, c.args), {"--chart", folder / "chart.png"}));
        EXPECT_EQ(result.status, 2) << c.line;
        EXPECT_EQ(result.err, c.line + "\n");
        // The folder starts empty and must stay so. Even the table given with --out is not begun,
        // which shows that the refusal comes ahead of the runs.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{}) << c.line;
    }
    // Here even the kind that fits a plain sweep is refused, because there is no chart for it to
    // apply to.
    const ToolResult alone = RunTool(With(sweep, {"--chart-kind", "lines"}));
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err, "quorrin-batch: --chart-kind lines: a kind needs a --chart to draw (see "
                         "--help)\n");
}

// The sweep's chart of each kind drawn from the outcomes or the survival is
// the one chart draws from the files the sweep wrote, byte for byte, with
// any number of jobs; the finished sweep taken up again leaves it as it is.
TEST(ChartKindToolTest, TheSweepsChartOfEachKindIsChartsFromItsFiles) {
    const struct {
        const char* kind; // empty: the default
        std::vector<std::string> sweep;
        const char* file; // the option of the file it is drawn from
        std::string title;
        // The empty initialiser lets a case leave this member out when it has no further options.
        std::vector<std::string> more{}; // for both the sweep and chart
    } cases[] = {
        {"",
         {"--size", "16x16", "--chance", "3-9:1.5", "--minnows-to-live", "2,3"},
         "--outcomes",
         "What the runs came to over minnows-to-live and chance"},
        {"phase",
         {"--size", "16x16,24x24", "--chance", "3-9:1.5"},
         "--outcomes",
         "What the runs came to over size and chance",
         {"--chart-measure", "minnows-density"}},
        {"survival",
         {"--size", "16x16", "--chance", "7,8"},
         "--survival",
         "Runs in which each species is still alive, generation by generation"},
        {"sizes",
         {"--size", "10x10,16x16,24x24", "--chance", "8"},
         "--outcomes",
         "How the runs' ends change with the sea's size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        // One sweep writes its table, the file the chart is drawn from and the chart itself, with
        // three jobs. Agreement with a chart drawn later from the file then also shows that the
        // order in which jobs finish leaves no trace.
        std::vector<std::string> sweep =
            With(c.sweep, {"--seed", "1-5", "--generations", "120", "--stop-when", "extinct",
                           "--out", folder / "t.csv", c.file, folder / "rows.csv", "--chart",
                           folder / "sweep.svg", "--jobs", "3"});
        // With no kind given the sweep has to choose. It writes outcomes over two settings here,
        // so the phase diagram is expected, though a sweep with a table alone draws lines by
        // default.
        if (*c.kind != '\0') {
            sweep = With(sweep, {"--chart-kind", c.kind});
        }
        sweep = With(sweep, c.more);
        const ToolResult ran = RunTool(sweep);
        ASSERT_EQ(ran.status, 0) << ran.err;
        const std::string svg = ReadFile(folder / "sweep.svg");
        EXPECT_TRUE(Has(Texts(svg), c.title));
        // The kind is not passed on to chart, which has to reach the same one from the file's
        // contents. The measure is passed, as the file does not say which one was asked for.
        const ToolResult drawn = RunTool(
            With({"chart", c.file, folder / "rows.csv", "--chart", folder / "chart.svg"}, c.more));
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        // Compared inside EXPECT_TRUE so that a mismatch reports a failure without printing two
        // whole SVG files.
        EXPECT_TRUE(ReadFile(folder / "chart.svg") == svg);
        // Given as IN, the file is known by its first line.
        const ToolResult given =
            RunTool(With({"chart", "--chart", folder / "in.svg", folder / "rows.csv"}, c.more));
        ASSERT_EQ(given.status, 0) << given.err;
        EXPECT_TRUE(ReadFile(folder / "in.svg") == svg);
        // The same command with --resume added, over the files it has already finished; it has to
        // succeed and leave the chart's bytes as they were.
        const ToolResult resumed = RunTool(With(sweep, {"--resume"}));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_TRUE(ReadFile(folder / "sweep.svg") == svg);
    }
}

TEST(ChartKindToolTest, TheOutcomesOfAShardOrTwiceAreRefused) {
    TempFolder folder;
    // The sweep itself must succeed: outcomes of one shard may be written, and it is drawing from
    // them that is refused.
    const ToolResult shard =
        RunTool({"--size", "12x12", "--chance", "5,8", "--minnows-to-live", "2,3", "--seed", "1-4",
                 "--generations", "30", "--quiet", "--out", folder / "t.csv", "--outcomes",
                 folder / "o.csv", "--shard", "1/2"});
    ASSERT_EQ(shard.status, 0) << shard.err;
    // Listed after the sweep, so its own files are allowed for and only something added by the
    // refused charts would show.
    const std::vector<std::string> before = folder.Names();
    // The second case names the same file twice, with --outcomes and as IN. It is refused for
    // being a second outcomes and not for being a shard's, so the count of files is judged first.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{folder / "o.csv"},
         "quorrin-batch: chart IN " + folder / "o.csv" +
             ": the outcomes of shard 1/2 alone; a chart is drawn from a whole, finished "
             "sweep's outcomes"},
        {{"--outcomes", folder / "o.csv", folder / "o.csv"},
         "quorrin-batch: chart IN " + folder / "o.csv" +
             ": a second outcomes; a chart is drawn from one sweep's outcomes"},
    };
    for (const auto& c : cases) {
        const ToolResult result = RunTool(With({"chart", "--chart", folder / "c.svg"}, c.args));
        EXPECT_EQ(result.status, 2) << c.line;
        EXPECT_EQ(result.err, c.line + "\n");
        EXPECT_EQ(folder.Names(), before);
    }
}

TEST(ChartKindToolTest, TheLinesAskedForAreTheSweepsDefaultChart) {
    TempFolder folder;
    // No outcomes or survival file is asked for, which leaves the lines as the default although
    // two chances are run.
    const std::vector<std::string> sweep{"--seed",        "1-3", "--chance", "4,7",
                                         "--generations", "20",  "--out",    folder / "t.csv"};
    const ToolResult byDefault = RunTool(With(sweep, {"--chart", folder / "default.svg"}));
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    const ToolResult asked =
        RunTool(With(sweep, {"--chart-kind", "lines", "--chart", folder / "lines.svg"}));
    // This sweep wrote t.csv afresh over the first one's, and it is this table that chart reads
    // below.
    ASSERT_EQ(asked.status, 0) << asked.err;
    // Equal byte for byte, so asking for the kind by name adds nothing to the drawing, and two
    // runs of one sweep give the same counts.
    EXPECT_EQ(ReadFile(folder / "default.svg"), ReadFile(folder / "lines.svg"));
    // And chart's own lines of the sweep's table are the same too.
    const ToolResult drawn = RunTool(
        {"chart", "--chart-kind", "lines", "--chart", folder / "chart.svg", folder / "t.csv"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(ReadFile(folder / "chart.svg"), ReadFile(folder / "lines.svg"));
}

} // namespace
