// The tool's picture of the final sea is the window's, pixel for pixel: the
// real program, its clock frozen at one second, makes Random Fish and five
// Steps at a birth chance set on the slider; the sea read back from the X
// server equals the --picture the tool writes for that second and chance.
#include "FrozenWindow.h"
#include "ToolRunner.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace e2e;

namespace {

constexpr std::int64_t FrozenSecond = 1646370367; // 2022-03-04 05:06:07 UTC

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

TEST(BatchPictureE2ETest, ThePictureIsTheWindowsSeaPixelForPixel) {
    constexpr int Chance = 7;
    constexpr int Steps = 5;
    TempFolder folder;
    const ToolResult tool = RunTool({"--seed", std::to_string(FrozenSecond), "--chance",
                                     std::to_string(Chance), "--generations", std::to_string(Steps),
                                     "--out", folder / "t.csv", "--picture", folder / "sea.png"});
    ASSERT_EQ(tool.status, 0) << tool.err;
    const xsession::Image picture = PictureFile(folder / "sea.png");
    ASSERT_EQ(picture.Width(), kSeaArea.width);
    ASSERT_EQ(picture.Height(), kSeaArea.height);

    xsession::Xvfb server;
    xsession::XClient client{server};
    Program program(server, client, QUORRIN_EXE, kLong, FrozenClock("2022-03-04 05:06:07"));
    ASSERT_NO_FATAL_FAILURE(ScatterAndStep(program, client, Chance, Steps));
    EXPECT_EQ(program.WaitForSea(picture), "");

    program.Close();
    EXPECT_EQ(program.Process().WaitExit(kLong), 0);
}

} // namespace
