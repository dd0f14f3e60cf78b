#pragma once
// The sea on screen: the picture in PaintBox1, the population ellipse and the
// generation number. These define the simulation's display operations
// (sea/SeaDisplay.h) over the main window's controls.

#include "sea/SeaDisplay.h"

// The side of a cell's square in the sea picture, in pixels.
constexpr int CellPixels = 5;

// One pixel of ellipse for every whole this many fish.
constexpr int FishPerEllipsePixel = 40;
