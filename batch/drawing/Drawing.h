#pragma once
// The tool's drawings, the chart of a sweep and the picture of a final sea,
// are made with Qt, whose libraries take tens of milliseconds and many
// megabytes to load. They live in a plugin of their own,
// quorrin-batch-drawing.so, which the tool loads only when a drawing is
// asked for, so that a sweep that draws nothing starts and ends in a few
// milliseconds.
//
// The plugin is looked for beside the tool's own executable only: where the
// package installs it (DrawingFolderFromTool below the tool's folder), then
// in the tool's folder itself (the build tree). Nothing in the environment
// or on the command line changes which file is loaded.

#include "batch/drawing/ChartData.h"
#include "batch/drawing/ChartFormat.h"
#include "batch/drawing/ChartKinds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the plugin offers: one table of functions. Each drawing function
// returns a file's bytes and throws std::runtime_error when it cannot.
struct DrawingPlugin {
    // Where the plugin was built, checked against the tool's: a plugin of
    // another build is refused rather than called.
    const char* version;
    std::size_t size; // sizeof(DrawingPlugin)

    // The chart over the generations (severalRuns: with the band from the
    // lowest to the highest) and the chart over the birth chances, their
    // lines named and scaled as `lines` says.
    std::string (*chartOverGenerations)(const std::vector<GenerationPoint>& points,
                                        bool severalRuns, const ChartLines& lines,
                                        const std::string& title, ChartSize size,
                                        ChartFormat format);
    std::string (*chartOverChances)(const std::vector<ChancePoint>& points, const ChartLines& lines,
                                    const std::string& title, ChartSize size, ChartFormat format);
    // The kinds drawn from the survival and the outcomes (ChartKinds.h).
    std::string (*phaseChart)(const PhaseData& data, const std::string& title, ChartSize size,
                              ChartFormat format);
    std::string (*survivalChart)(const std::vector<SurvivalCurve>& curves, const std::string& title,
                                 ChartSize size, ChartFormat format);
    std::string (*sizesChart)(const std::vector<SizeLine>& lines, const std::string& title,
                              ChartSize size, ChartFormat format);
    // The picture of a sea as a PNG, in SeaPalette.h's colours and cell size:
    // one CellKind value a cell, [x * height + y].
    std::string (*seaPicture)(const std::vector<std::uint8_t>& sea, int width, int height);
};

// The plugin's one exported function, by this name, returns its table.
extern "C" const DrawingPlugin* QuorrinBatchDrawing();
inline constexpr char DrawingEntryName[] = "QuorrinBatchDrawing";
inline constexpr char DrawingPluginFile[] = "quorrin-batch-drawing.so";

// The plugin, loaded the first time. Throws std::runtime_error saying which
// files were looked for and why none could be used.
const DrawingPlugin& Drawing();
