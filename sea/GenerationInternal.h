#pragma once
// The rule's whole-sea census, which ComputeNextGeneration takes in bit
// slices, unpacked to one entry per cell. Internal to the simulation; the
// tests hold it against CountNeighbours.

#include "sea/SeaState.h"

#include <cstdint>

// Each entry packs one cell's census into a byte: sharks + 16 * minnows
// among its eight neighbours.
using SeaCensus = std::uint8_t[SeaSize][SeaSize];
constexpr int MostNeighbours = 8;
static_assert(MostNeighbours < 16, "a neighbour count must fit in the four bits of its half");

void TakeCensus(SeaCensus& census);

constexpr std::int32_t CensusSharks(std::uint8_t entry) {
    return entry & 15;
}
constexpr std::int32_t CensusMinnows(std::uint8_t entry) {
    return entry >> 4;
}
