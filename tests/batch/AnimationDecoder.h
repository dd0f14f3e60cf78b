// Animated GIF and WebP files decoded with giflib and libwebp's animation
// decoder, frame by frame onto the canvas, as a viewer shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedAnimation {
    std::string problem; // empty when the file was decoded
    int width = 0;
    int height = 0;
    int loopCount = -1; // 0: forever; -1: the file does not say
    // The whole canvas after each frame, 0xRRGGBB row by row.
    std::vector<std::vector<std::uint32_t>> frames;
    std::vector<int> delaysMs; // how long each frame shows
    // GIF only: the entries of the global palette (0xRRGGBB) and how many
    // frames bring a palette of their own.
    std::vector<std::uint32_t> palette;
    int localPalettes = 0;
};

DecodedAnimation DecodeGif(const std::string& bytes);
DecodedAnimation DecodeWebp(const std::string& bytes);
