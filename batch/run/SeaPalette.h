#pragma once
// The colours and the cell size in which the batch tool draws the sea, as the
// window paints it: a cell is a square of CellPixels a side, navy water, red
// sharks, aqua minnows. Everything the tool draws the sea or its species
// with takes them from here.

#include "sea/SeaState.h"

#include <cstdint>

// The side of a cell's square, in pixels.
constexpr int SeaCellPixels = 5;

// 0xRRGGBB of a cell, indexed by its CellKind.
constexpr std::uint32_t SeaCellRgb[] = {
    0x000080, // Empty: navy
    0xFF0000, // Shark: red
    0x00FFFF, // Minnow: aqua
};

constexpr std::uint32_t CellRgb(CellKind kind) {
    return SeaCellRgb[kind];
}

// The species in a chart on white: the shark red of the sea, and its aqua
// darkened so that it reads there.
constexpr std::uint32_t SharkChartRgb = SeaCellRgb[Shark];
constexpr std::uint32_t MinnowChartRgb = 0x008B8B;
