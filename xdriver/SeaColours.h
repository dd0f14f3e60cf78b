#pragma once
// The colours of the sea picture on the screen, as 0xRRGGBB: one for each
// kind of cell, and the window's own colour where no cell has been painted.

#include <cstdint>

constexpr std::uint32_t Gray = 0x808080; // the window: an unpainted sea
constexpr std::uint32_t Navy = 0x000080; // Empty
constexpr std::uint32_t Red = 0xFF0000;  // Shark
constexpr std::uint32_t Aqua = 0x00FFFF; // Minnow
