#pragma once
// The sea and its counters: one program-wide instance of each, alive for the
// whole program. Nothing here is allocated while the program runs.

#include <cstdint>

constexpr std::int32_t SeaSize = 100;

enum CellKind : std::int32_t {
    Empty = 0,
    Shark = 1,
    Minnow = 2,
};

// One sea position. Only `kind` is ever read; the fills write all three fields
// (aux2 is 3 in a cell they make a Shark) and everything else touches `kind`.
struct Cell {
    CellKind kind;
    std::int32_t aux1;
    std::int32_t aux2;
};

// Indexed [x][y]: x is the column on screen, y the row.
using Sea = Cell[SeaSize][SeaSize];

extern Sea currentSea;              // the generation on screen
extern Sea nextSea;                 // where the rule writes the coming generation
extern std::int32_t sharkCount;     // running tallies: set by the fills, moved by
extern std::int32_t minnowCount;    //   births and deaths, untouched by cell edits
extern std::int32_t iterationCount; // generations since the last fill
extern std::int32_t birthChance;    // chance of a birth in tenths, 1..10
