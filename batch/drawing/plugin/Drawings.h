#pragma once
// The drawings of the plugin, with Qt: what its table (batch/Drawing.h)
// points at. The charts with Qt Charts and Qt SVG on Qt's offscreen platform,
// no window opening; the picture of the sea with Qt GUI.

#include "batch/drawing/ChartData.h"
#include "batch/drawing/ChartFormat.h"
#include "batch/drawing/ChartKinds.h"

#include <cstdint>
#include <string>
#include <vector>

// Each makes the application Qt Charts needs when there is none; call them
// from the thread that renders, before any other Qt object exists.
std::string DrawChartOverGenerations(const std::vector<GenerationPoint>& points, bool severalRuns,
                                     const ChartLines& lines, const std::string& title,
                                     ChartSize size, ChartFormat format);
std::string DrawChartOverChances(const std::vector<ChancePoint>& points, const ChartLines& lines,
                                 const std::string& title, ChartSize size, ChartFormat format);
std::string DrawPhaseChart(const PhaseData& data, const std::string& title, ChartSize size,
                           ChartFormat format);
std::string DrawSurvivalChart(const std::vector<SurvivalCurve>& curves, const std::string& title,
                              ChartSize size, ChartFormat format);
std::string DrawSizesChart(const std::vector<SizeLine>& lines, const std::string& title,
                           ChartSize size, ChartFormat format);

// A sea, one CellKind value a cell, [x * height + y], as a PNG: each cell a
// square of SeaCellPixels a side in its SeaPalette.h colour.
std::string DrawSeaPicture(const std::vector<std::uint8_t>& sea, int width, int height);
