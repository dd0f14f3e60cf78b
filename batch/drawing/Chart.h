#pragma once
// Draws the chart of a sweep, as a PNG or SVG file's bytes, through the
// drawing plugin (Drawing.h), which loads the first time a chart is drawn.
// Each kind of chart's data is drawn by its own function.
//
// Over generations, the mean count of sharks and of minnows, with a band from
// the lowest to the highest across the runs when there are several. Over
// birth chances, the mean over the last half of the runs with its band, and
// on a second axis the share of runs in which each species died out. A sweep
// over several sea sizes or rules has these lines for each, in shades of the
// species' colours and without bands, and over several sizes the counts are
// shares of the sea.

#include "batch/drawing/ChartData.h"
#include "batch/drawing/ChartFormat.h"
#include "batch/drawing/ChartKinds.h"

#include <string>

// Call them from the thread that renders, before any Qt object exists; they
// throw std::runtime_error when the drawing fails or the plugin cannot load.
// `swept`: the settings the sweep runs over, which name each one's lines.
std::string RenderChart(const ChartOverGenerations& data, SweptSettings swept,
                        const std::string& title, ChartSize size, ChartFormat format);
std::string RenderChart(const ChartOverChances& data, SweptSettings swept, const std::string& title,
                        ChartSize size, ChartFormat format);

// The kinds drawn from the outcomes' rows (phase, sizes) and the survival's
// (survival), titled by KindTitle. The outcomes must fit the kind
// (ChartKindMisfit).
// A phase diagram's cells are coloured by `measure`.
std::string RenderOutcomesChart(ChartKind kind, const std::vector<OutcomeRow>& rows,
                                PhaseMeasure measure, ChartSize size, ChartFormat format);
std::string RenderSurvivalChart(const std::vector<SurvivalRow>& rows, ChartSize size,
                                ChartFormat format);
