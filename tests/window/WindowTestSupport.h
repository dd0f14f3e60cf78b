#pragma once
// The program's main window for tests on the offscreen platform: main()
// creates the application and Form1 from the real form description, shows
// it, and runs the tests. Helpers read the window back as a user sees it.

#include "SeaColours.h"
#include "window/Unit1.h"

#include <QImage>

#include <cstdint>

// The window's client area as the window system shows it now, after pending
// events.
QImage ClientPixels();

// 0xRRGGBB of one client pixel of a picture from ClientPixels().
std::uint32_t Rgb(const QImage& image, int x, int y);

// Where the sea picture lies in the client area.
constexpr int SeaLeft = 32;
constexpr int SeaTop = 32;

// Puts the sea state, the run flags and the picture back as at start-up
// (the picture blank, the counts zero); the ellipse keeps whatever it had.
void ResetProgramState();

// The colour a cell's square shows, checking that all its 25 pixels agree;
// 0xFFFFFFFF when they do not.
std::uint32_t CellColour(const QImage& image, int x, int y);
