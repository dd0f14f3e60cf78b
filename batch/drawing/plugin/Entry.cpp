// The plugin's one exported symbol: the table of its drawings.
#include "batch/drawing/Drawing.h"
#include "batch/drawing/plugin/Drawings.h"

namespace {

const DrawingPlugin table{
    .version = QUORRIN_VERSION,
    .size = sizeof(DrawingPlugin),
    .chartOverGenerations = DrawChartOverGenerations,
    .chartOverChances = DrawChartOverChances,
    .phaseChart = DrawPhaseChart,
    .survivalChart = DrawSurvivalChart,
    .sizesChart = DrawSizesChart,
    .seaPicture = DrawSeaPicture,
};

} // namespace

// The C linkage keeps the name unmangled, so it can be looked up as written in the loaded library.
// The table has static storage: callers must not free the pointer or use it after unloading.
extern "C" __attribute__((visibility("default"))) const DrawingPlugin* QuorrinBatchDrawing() {
    return &table;
}
