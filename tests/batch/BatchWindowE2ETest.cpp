// The window and the tool agree: the real program, its clock frozen at one
// second, makes Random Fish and some Steps at a birth chance set on the
// slider; the sea read back from the X server is the final sea the tool
// reports for that second and chance, and its --picture pixel for pixel.
#include "FrozenWindow.h"
#include "ToolRunner.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace e2e;

namespace {

// The first sea of a --final-sea file: '.', 'S' and 'M' by rows.
SeaGrid SeaFromText(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    EXPECT_GE(lines.size(), 1u + kSeaCells);
    SeaGrid sea = EmptySea();
    for (int y = 0; y < kSeaCells && 1 + y < static_cast<int>(lines.size()); ++y) {
        const std::string& line = lines[static_cast<std::size_t>(1 + y)];
        EXPECT_EQ(line.size(), static_cast<std::size_t>(kSeaCells));
        for (int x = 0; x < kSeaCells && x < static_cast<int>(line.size()); ++x) {
            const char c = line[static_cast<std::size_t>(x)];
            sea[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = c == 'S' ? Kind::Shark
                                                                            : c == 'M'
                                                                                ? Kind::Minnow
                                                                                : Kind::Empty;
        }
    }
    return sea;
}

xsession::Image PictureFile(const std::string& path) {
    QImage image;
    if (!image.load(QString::fromStdString(path), "PNG")) {
        return {};
    }
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
        }
    }
    return xsession::Image(image.width(), image.height(), std::move(pixels));
}

TEST(BatchWindowE2ETest, StepsOnScreenEndInTheSeaAndThePictureTheToolMakes) {
    const struct {
        const char* clock; // the frozen clock, UTC
        std::int64_t second;
        int chance;
        int steps;
    } cases[] = {
        {"2021-01-01 00:00:00", 1609459200, 4, 3},
        {"2022-03-04 05:06:07", 1646370367, 7, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        TempFolder folder;
        const ToolResult tool =
            RunTool({"--seed", std::to_string(c.second), "--chance", std::to_string(c.chance),
                     "--generations", std::to_string(c.steps), "--out", folder / "t.csv",
                     "--final-sea", folder / "sea.txt", "--picture", folder / "sea.png"});
        ASSERT_EQ(tool.status, 0) << tool.err;
        const std::string text = ReadFile(folder / "sea.txt");
        ASSERT_EQ(Lines(text).at(0), "# chance " + std::to_string(c.chance) + " seed " +
                                         std::to_string(c.second) + " generation " +
                                         std::to_string(c.steps));
        const xsession::Image expected = PictureOf(SeaFromText(text));
        const xsession::Image picture = PictureFile(folder / "sea.png");
        ASSERT_EQ(picture.Width(), kSeaArea.width);
        ASSERT_EQ(picture.Height(), kSeaArea.height);

        xsession::Xvfb server;
        xsession::XClient client{server};
        Program program(server, client, QUORRIN_EXE, kLong, FrozenClock(c.clock));
        ASSERT_NO_FATAL_FAILURE(ScatterAndStep(program, client, c.chance, c.steps));
        EXPECT_EQ(program.WaitForSea(expected), "");
        EXPECT_EQ(program.WaitForSea(picture), "");

        program.Close();
        EXPECT_EQ(program.Process().WaitExit(kLong), 0);
    }
}

} // namespace
