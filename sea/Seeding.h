#pragma once
// The four fills, which rewrite and paint every cell and restart the
// generation count, the cell edit behind a press on the sea picture, and a
// whole sea placed as if drawn with it.

#include <cstdint>

void EmptyTheSea();       // every cell Empty, in currentSea and in nextSea
void FillAllSharks();     // every cell a Shark
void FillAllMinnows();    // every cell a Minnow
void ScatterRandomFish(); // reseed from the clock; each cell Empty, Shark or Minnow by one draw

// Advances cell (x, y) Empty -> Shark -> Minnow -> Empty and paints it. The
// counts stay as they were. The caller keeps x and y within 0..SeaSize-1.
void CycleCell(std::int32_t x, std::int32_t y);

// Sets every cell's kind to kinds[x * SeaSize + y] (each Empty, Shark or
// Minnow) and paints it, as CycleCell would leave the cells, then sets the
// counts to the sea's census and restarts the generation count, as a fill
// does. Draws nothing from the random source and leaves nextSea alone.
void PlaceSea(const std::uint8_t* kinds);
