#pragma once
// The sea as bit planes: one bit a cell for "is a shark" and one for "is a
// minnow", for a sea of any width and height whose edges wrap, with the
// rule's thresholds set when the sea is made. One sea per process, made by
// MakePlaneSea and kept until the next one is made. The rule is the window's:
// the same random source, the cells visited column by column and each column
// from the top, one draw for each empty cell that is due one; at 100 x 100
// with thresholds 3 and 3 every generation is the window's generation.

#include "sea/BirthChance.h"
#include "sea/SeaState.h"

#include <cstdint>

constexpr std::int32_t SmallestSeaSide = 3;
constexpr std::int32_t LargestSeaSide = 100000;
// A cell has eight neighbours: a threshold is 0 to 8.
constexpr std::int32_t LargestThreshold = 8;

struct SeaRule {
    std::int32_t minnowsToLive = 3; // a shark with fewer minnows around it starves
    std::int32_t sharksToEat = 3;   // a minnow with this many sharks or more around it is eaten
    bool operator==(const SeaRule&) const = default;
};

// The bytes the planes of a width x height sea take, the generation's working
// rows and the bits of its draws included.
std::uint64_t PlaneSeaBytes(std::int32_t width, std::int32_t height);

// Makes the sea: width x height empty cells (each side SmallestSeaSide to
// LargestSeaSide) under `rule` (each threshold 0 to LargestThreshold). When
// the memory cannot be had it returns false and the sea before stays.
bool MakePlaneSea(std::int32_t width, std::int32_t height, SeaRule rule);

std::int32_t PlaneSeaWidth();
std::int32_t PlaneSeaHeight();
SeaRule PlaneSeaRule();

CellKind PlaneCell(std::int32_t x, std::int32_t y);
void SetPlaneCell(std::int32_t x, std::int32_t y, CellKind kind);

// Every cell `kind`.
void FillPlaneSea(CellKind kind);
// Every cell from kinds[x * height + y], each an Empty, Shark or Minnow value.
void PlacePlaneSea(const std::uint8_t* kinds);
// Every cell into kinds[x * height + y].
void ReadPlaneSea(std::uint8_t* kinds);
// One draw a cell, column by column and each column from the top, RandomBelow(3)
// being the cell's kind: the scatter of Random Fish. Does not reseed.
void ScatterPlaneFish();

struct PlaneCensus {
    std::int64_t sharks;
    std::int64_t minnows;
};
PlaneCensus CountPlaneSea();

// What a generation changes: the sharks and minnows born less those that
// died, and the cells whose kind differs.
struct GenerationChange {
    std::int64_t sharks;
    std::int64_t minnows;
    std::int64_t changedCells;
};

// Decides the coming generation of the sea at `chance` (0 to ChanceParts
// parts), drawing from the random source; the sea stays the present one
// until AdvancePlaneGeneration.
GenerationChange ComputePlaneGeneration(BirthChance chance);
// Makes the generation ComputePlaneGeneration decided the present one.
void AdvancePlaneGeneration();
