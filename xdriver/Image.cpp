/*
 * Checks a pixel block once, when it is built, so that lookups and colour counts can rely on its
 * size matching its dimensions.
 */
#include "Image.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace xsession {

Image::Image(int width, int height, std::vector<uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    // Negative sizes are refused first, because the casts would turn them into huge numbers. The
    // test reads pixels_, since pixels has been moved from.
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("image size does not match its pixels");
    }
}

uint32_t Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") outside a " + std::to_string(width_) + " x " +
                                std::to_string(height_) + " image");
    }
    // Rows lie one after another: in a 10-wide image, (3, 2) is element 23.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

std::size_t Image::Count(uint32_t rgb) const {
    return static_cast<std::size_t>(std::count(pixels_.begin(), pixels_.end(), rgb));
}

} // namespace xsession
