#pragma once
// Draws the chart of a sweep with Qt Charts, as a PNG or SVG file's bytes,
// without a display: Qt runs on its offscreen platform and no window opens.
// Each kind of chart's data is drawn by its own function.
//
// Over generations, the mean count of sharks and of minnows, with a band from
// the lowest to the highest across the runs when there are several. Over
// birth chances, the mean over the last half of the runs with its band, and
// on a second axis the share of runs in which each species died out.

#include "batch/ChartData.h"
#include "batch/Options.h"

#include <string>

// Each makes the application Qt Charts needs when there is none; call them
// from the thread that renders, before any other Qt object exists.
std::string RenderChart(const ChartOverGenerations& data, const std::string& title, ChartSize size,
                        ChartFormat format);
std::string RenderChart(const ChartOverChances& data, const std::string& title, ChartSize size,
                        ChartFormat format);
