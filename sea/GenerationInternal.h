#pragma once
// The rule's whole-sea census, as ComputeNextGeneration takes it. Internal to
// the simulation; the tests hold it against CountNeighbours.

#include "sea/SeaState.h"

#include <cstdint>

// Each entry packs one cell's census into a byte: sharks + 16 * minnows
// among its eight neighbours.
using SeaCensus = std::uint8_t[SeaSize][SeaSize];
constexpr int MostNeighbours = 8;
static_assert(MostNeighbours < 16, "a neighbour count must fit in the four bits of its half");
static_assert(SeaSize < 256, "a column's tally of cells is kept in a byte");

void TakeCensus(SeaCensus& census);

constexpr std::int32_t CensusSharks(std::uint8_t entry) {
    return entry & 15;
}
constexpr std::int32_t CensusMinnows(std::uint8_t entry) {
    return entry >> 4;
}
