#pragma once
// The four fills, which rewrite and paint every cell and restart the
// generation count, and the cell edit behind a press on the sea picture.

#include <cstdint>

void EmptyTheSea();       // every cell Empty, in currentSea and in nextSea
void FillAllSharks();     // every cell a Shark
void FillAllMinnows();    // every cell a Minnow
void ScatterRandomFish(); // reseed from the clock; each cell Empty, Shark or Minnow by one draw

// Advances cell (x, y) Empty -> Shark -> Minnow -> Empty and paints it. The
// counts stay as they were. The caller keeps x and y within 0..SeaSize-1.
void CycleCell(std::int32_t x, std::int32_t y);
