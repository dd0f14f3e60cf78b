#pragma once
// The generation rule: every cell looks at its eight neighbours on the
// wrapping sea. A shark starves unless three or more minnows surround it, a
// minnow is eaten when three or more sharks do, and an empty cell may breed
// the species that outnumbers the other around it, with a chance of
// birthChance in ten.

#include "sea/SeaState.h"

#include <cstdint>

struct NeighbourCensus {
    std::int32_t sharkNeighbours;
    std::int32_t minnowNeighbours;
};

// The sharks and minnows among the eight neighbours of (x, y) in currentSea,
// wrapping at the edges. Cell by cell, in the plainest form.
NeighbourCensus CountNeighbours(std::int32_t x, std::int32_t y);

// Decides every cell of currentSea into nextSea, in the order x outer, y
// inner, drawing one number for each empty cell whose neighbours hold more of
// one species than the other, and moves sharkCount and minnowCount by the
// births and deaths.
void ComputeNextGeneration();

// Shows the counts, copies and paints the cells whose kind changed (in the
// same order), then lets waiting window events through once.
void CommitGeneration();
