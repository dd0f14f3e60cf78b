#pragma once
// An animation of one run's sea, made a frame at a time as the run goes: each
// frame is the sea as the window paints it, a square of cellSize x cellSize
// pixels a cell in the colour of its kind, cell (x, y) at pixel columns
// x * cellSize onwards and rows y * cellSize onwards. Frames follow each other
// after frameDelayMs, and the animation loops forever.

#include "batch/run/SeaPalette.h"
#include "sea/SeaState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

enum class AnimationFormat { Gif, Webp };

// The format a file's extension names (.gif or .webp, in any case); nothing
// for any other.
std::optional<AnimationFormat> AnimationFormatOf(const std::string& path);

constexpr int LeastCellSize = 1;
constexpr int MostCellSize = 10;
constexpr int LeastFrameDelayMs = 10;
constexpr int MostFrameDelayMs = 10000;

// The largest picture a frame can be, in pixels a side: GIF counts them in
// 16 bits, WebP in 14.
constexpr int MostGifPixels = 65535;
constexpr int MostWebpPixels = 16383;

// By default the window's look, from the palette, of the window's sea.
struct AnimationLook {
    AnimationFormat format = AnimationFormat::Gif;
    int cellSize = SeaCellPixels; // LeastCellSize..MostCellSize
    int frameDelayMs = 40;        // LeastFrameDelayMs..MostFrameDelayMs
    // 0xRRGGBB of an Empty, a Shark and a Minnow cell, by CellKind.
    std::array<std::uint32_t, 3> colours{SeaCellRgb[Empty], SeaCellRgb[Shark], SeaCellRgb[Minnow]};
    // The sea's cells across and down.
    int width = SeaSize;
    int height = SeaSize;
};

// Takes the animation's bytes in the order they go into the file. May throw
// to stop the animation.
using AnimationBytes = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

class SeaAnimation {
public:
    virtual ~SeaAnimation() = default;
    // Adds the next frame: the sea, one CellKind value a cell, indexed
    // [x * height + y].
    virtual void AddFrame(const std::uint8_t* sea) = 0;
    // Ends the animation after its last frame and hands on the rest of its
    // bytes. Nothing may be added after.
    virtual void Finish() = 0;
};

// An animation in `look`'s format whose bytes go to `out`. Throws
// std::runtime_error when the encoder cannot start, add a frame or finish.
std::unique_ptr<SeaAnimation> MakeSeaAnimation(const AnimationLook& look, AnimationBytes out);
