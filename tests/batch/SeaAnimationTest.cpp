// The GIF and WebP encoders, decoded again with the same libraries: the
// canvas after every frame is the sea painted at the frame's cell size, in
// whole frames and in the changed rectangles after them.
#include "batch/run/SeaAnimation.h"
#include "AnimationDecoder.h"
#include "sea/SeaState.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr std::size_t Cells = static_cast<std::size_t>(SeaSize) * SeaSize;
constexpr std::array<std::uint32_t, 3> Colours{0x000080, 0xFF0000, 0x00FFFF};

using SeaCells = std::vector<std::uint8_t>; // [x * SeaSize + y]

SeaCells RandomSea(unsigned seed) {
    std::mt19937 random(seed);
    SeaCells sea(Cells);
    for (std::uint8_t& cell : sea) {
        cell = static_cast<std::uint8_t>(random() % 3);
    }
    return sea;
}

// A run of seas that moves every way a frame can: a whole new sea, one
// cell, nothing, two far corners, a block in the middle, all of it.
std::vector<SeaCells> Seas() {
    std::vector<SeaCells> seas{RandomSea(1)};
    auto next = [&seas](auto change) {
        SeaCells sea = seas.back();
        change(sea);
        seas.push_back(sea);
    };
    next([](SeaCells& sea) { sea[17 * SeaSize + 42] = (sea[17 * SeaSize + 42] + 1) % 3; });
    next([](SeaCells&) {});
    next([](SeaCells& sea) {
        sea[0] = (sea[0] + 1) % 3;
        sea[Cells - 1] = (sea[Cells - 1] + 2) % 3;
    });
    next([](SeaCells& sea) {
        for (int x = 40; x < 60; ++x) {
            for (int y = 30; y < 35; ++y) {
                sea[static_cast<std::size_t>(x) * SeaSize + y] = Shark;
            }
        }
    });
    next([](SeaCells& sea) { sea = RandomSea(2); });
    return seas;
}

std::vector<std::uint32_t> Painted(const SeaCells& sea, int cellSize) {
    const int side = SeaSize * cellSize;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            pixels[static_cast<std::size_t>(y) * side + x] =
                Colours[sea[static_cast<std::size_t>(x / cellSize) * SeaSize + y / cellSize]];
        }
    }
    return pixels;
}

struct Encoded {
    std::string bytes;
    std::vector<std::size_t> sizeAfterFrame; // bytes handed on once each frame was added
};

Encoded Encode(const AnimationLook& look, const std::vector<SeaCells>& seas) {
    Encoded encoded;
    auto animation = MakeSeaAnimation(look, [&encoded](const std::uint8_t* bytes, std::size_t n) {
        encoded.bytes.append(reinterpret_cast<const char*>(bytes), n);
    });
    for (const SeaCells& sea : seas) {
        animation->AddFrame(sea.data());
        encoded.sizeAfterFrame.push_back(encoded.bytes.size());
    }
    animation->Finish();
    return encoded;
}

struct Case {
    AnimationFormat format;
    int cellSize;
    int delayMs;
    int shownDelayMs; // as the file keeps it
};

class SeaAnimationTest : public testing::TestWithParam<Case> {};

TEST_P(SeaAnimationTest, EveryFrameIsTheSeaPaintedAndTheAnimationLoopsForever) {
    const Case& c = GetParam();
    const std::vector<SeaCells> seas = Seas();
    const Encoded encoded = Encode({c.format, c.cellSize, c.delayMs, Colours}, seas);
    const bool gif = c.format == AnimationFormat::Gif;
    const DecodedAnimation decoded = gif ? DecodeGif(encoded.bytes) : DecodeWebp(encoded.bytes);
    ASSERT_EQ(decoded.problem, "");
    EXPECT_EQ(decoded.width, SeaSize * c.cellSize);
    EXPECT_EQ(decoded.height, SeaSize * c.cellSize);
    EXPECT_EQ(decoded.loopCount, 0);

    // The WebP encoder lengthens the frame before a frame that repeats it
    // (the third sea is the second again).
    std::vector<std::size_t> shown;
    std::vector<int> delays;
    for (std::size_t i = 0; i < seas.size(); ++i) {
        if (!gif && i == 2) {
            delays.back() += c.shownDelayMs;
            continue;
        }
        shown.push_back(i);
        delays.push_back(c.shownDelayMs);
    }
    ASSERT_EQ(decoded.frames.size(), shown.size());
    EXPECT_EQ(decoded.delaysMs, delays);
    for (std::size_t frame = 0; frame < shown.size(); ++frame) {
        EXPECT_TRUE(decoded.frames[frame] == Painted(seas[shown[frame]], c.cellSize))
            << "frame " << frame << " is not sea " << shown[frame];
    }

    if (gif) {
        // One palette for the whole file: the three colours and the
        // transparent entry.
        ASSERT_EQ(decoded.palette.size(), 4u);
        EXPECT_EQ(std::vector<std::uint32_t>(decoded.palette.begin(), decoded.palette.begin() + 3),
                  std::vector<std::uint32_t>(Colours.begin(), Colours.end()));
        EXPECT_EQ(decoded.localPalettes, 0);
        // Each frame goes out as it is made, and the frames after the first
        // are only what changed.
        for (std::size_t i = 1; i < seas.size(); ++i) {
            EXPECT_GT(encoded.sizeAfterFrame[i], encoded.sizeAfterFrame[i - 1]) << "frame " << i;
        }
        const std::size_t first = encoded.sizeAfterFrame[0];
        EXPECT_LT(encoded.sizeAfterFrame[3] - encoded.sizeAfterFrame[0], first / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SeaAnimationTest,
    testing::Values(Case{AnimationFormat::Gif, 5, 40, 40}, Case{AnimationFormat::Gif, 1, 125, 130},
                    Case{AnimationFormat::Gif, 10, 10000, 10000},
                    Case{AnimationFormat::Webp, 5, 40, 40},
                    Case{AnimationFormat::Webp, 1, 125, 125},
                    Case{AnimationFormat::Webp, 10, 10, 10}),
    [](const testing::TestParamInfo<Case>& param) {
        return std::string(param.param.format == AnimationFormat::Gif ? "Gif" : "Webp") + "Cells" +
               std::to_string(param.param.cellSize) + "Delay" + std::to_string(param.param.delayMs);
    });

TEST(AnimationFormatTest, TheExtensionNamesTheFormat) {
    EXPECT_EQ(AnimationFormatOf("run.gif"), AnimationFormat::Gif);
    EXPECT_EQ(AnimationFormatOf("dir.x/RUN.GIF"), AnimationFormat::Gif);
    EXPECT_EQ(AnimationFormatOf("run.WebP"), AnimationFormat::Webp);
    for (const char* path : {"run.png", "run", "gif", "dir.gif/run", "run.gif.txt", ".webpx"}) {
        EXPECT_EQ(AnimationFormatOf(path), std::nullopt) << path;
    }
}

} // namespace
