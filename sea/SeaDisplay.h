#pragma once
// How the simulation reaches the screen. The simulation only calls these and
// never reads anything back, so they are defined outside sea/: by the window
// in the program, by a recording fake in the tests.

#include "sea/SeaState.h"

#include <cstdint>

// Shows cell (x, y) in the colour of `kind`. Delivers no window events.
void PaintCell(std::int32_t x, std::int32_t y, CellKind kind);

// Shows the two population sizes (either may be negative). Delivers no events.
void ShowPopulation(std::int32_t sharks, std::int32_t minnows);

// Shows n as the generation number. Delivers no events.
void ShowIterations(std::int32_t n);

// Delivers every waiting window event and returns without waiting; the
// handlers run inside this call and may change any of the sea state.
void PumpMessages();
