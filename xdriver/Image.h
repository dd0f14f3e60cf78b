// A block of pixels read back from the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xsession {

// A block of pixels, each 0xRRGGBB.
class Image {
public:
    Image() = default;
    Image(int width, int height, std::vector<uint32_t> pixels);

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t at(int x, int y) const; // throws std::out_of_range outside the block
    const std::vector<uint32_t>& Pixels() const { return pixels_; }
    // How many pixels have exactly this colour.
    std::size_t Count(uint32_t rgb) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

} // namespace xsession
