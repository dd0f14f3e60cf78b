/*
 * Prints each kept sea as a comment line naming its run, then one text line per row of cells; a
 * run without a final sea prints nothing.
 */
#include "batch/FinalSeaWriter.h"

#include "batch/SeaText.h"
#include "sea/SeaState.h"

#include <cinttypes>

void FinalSeaWriter::RunFinished(const RunEnd& end) {
    if (!end.hasFinalSea) {
        return;
    }
    std::fprintf(out_, "# chance %d seed ", end.chance);
    if (end.seed >= 0) {
        std::fprintf(out_, "%" PRId64, end.seed);
    }
    std::fprintf(out_, " generation %" PRId32 "\n", end.generationsRun);
    for (int y = 0; y < SeaSize; ++y) {
        char line[SeaSize + 1];
        for (int x = 0; x < SeaSize; ++x) {
            // Cells are stored column by column: x 2, y 5 is at 2 * 100 + 5 = 205.
            const std::uint8_t kind = end.finalSea[static_cast<std::size_t>(x * SeaSize + y)];
            line[x] = kind < 3 ? CellSymbols[kind] : '?';
        }
        line[SeaSize] = '\n';
        std::fwrite(line, 1, sizeof line, out_);
    }
}
