// Charts and pictures as a user asks the tool for them: a chart of each kind
// in each format, read back as an image or as XML; the picture of the final
// sea against the sea the tool reports.
#include "ToolRunner.h"

#include "batch/SeaPalette.h"

#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct ChartCase {
    const char* kind;
    std::vector<std::string> sweep;
    std::string size; // empty: the default
    int width;
    int height;
};

void PrintTo(const ChartCase& c, std::ostream* out) {
    *out << c.kind;
}

const ChartCase chartCases[] = {
    {"one chance, one seed",
     {"--seed", "11", "--chance", "6", "--generations", "40"},
     "",
     1200,
     800},
    {"one chance, several seeds",
     {"--seed", "1-4", "--chance", "3", "--generations", "40", "--every", "2"},
     "900x600",
     900,
     600},
    {"several chances",
     {"--seed", "5,6", "--chance", "2,6,10", "--generations", "30", "--stop-when", "extinct"},
     "640x480",
     640,
     480},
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

TEST_P(ChartToolTest, AnSvgParsesAndNamesBothSpecies) {
    const ChartCase& c = GetParam();
    TempFolder folder;
    const ToolResult result = RunTool(ChartArgs(c, folder / "chart.svg", folder));
    ASSERT_EQ(result.status, 0) << result.err;

    const std::string svg = ReadFile(folder / "chart.svg");
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    QString viewBox;
    QStringList texts;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (reader.name() == u"svg") {
            viewBox = reader.attributes().value("viewBox").toString();
        } else if (reader.name() == u"text") {
            texts << reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(viewBox.toStdString(),
              "0 0 " + std::to_string(c.width) + " " + std::to_string(c.height));
    const auto names = [&](const QString& species) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const QString& text) { return text.startsWith(species); });
    };
    EXPECT_TRUE(names("Sharks")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(names("Minnows")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Population (fish)") ||
                texts.contains("Mean over the last half of a run (fish)"))
        << texts.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachKind, ChartToolTest, testing::ValuesIn(chartCases));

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
