/*
 * Writes the last sea of each run that has one, as a describing line followed by the cells. That
 * line carries the swept settings, chance, seed and generation, and opens with the comment mark of
 * the chosen form. The cells then go out either as a run-length pattern or as plain rows of
 * symbols.
 */
#include "batch/formats/FinalSeaWriter.h"

#include "batch/base/ChanceText.h"
#include "batch/base/FileExtension.h"
#include "batch/run/SeaRunLength.h"
#include "batch/run/SeaText.h"
#include "batch/run/SweptColumns.h"

#include <cinttypes>
#include <vector>

bool FinalSeasAsRuns(const std::string& path) {
    return LowerCaseExtension(path) == "rle";
}

void FinalSeaWriter::RunFinished(const RunEnd& end) {
    if (!end.hasFinalSea) {
        return;
    }
    std::fprintf(out_, "%s %schance %s seed ", runs_ ? "#C" : "#",
                 SweptWords(swept_, end.setting).c_str(), ChanceText(end.chance).c_str());
    if (end.seed >= 0) {
        std::fprintf(out_, "%" PRId64, end.seed);
    }
    std::fprintf(out_, " generation %" PRId32 "\n", end.generationsRun);
    if (runs_) {
        // The rule on a torus of the sea's size, as an explorer names it.
        WriteRunLength(out_, end.finalSea.data(), end.setting.width, end.setting.height,
                       ExplorerRuleName(end.setting.Rule()) + ":T" +
                           std::to_string(end.setting.width) + "," +
                           std::to_string(end.setting.height));
        return;
    }
    const auto width = static_cast<std::size_t>(end.setting.width);
    const auto height = static_cast<std::size_t>(end.setting.height);
    // The extra place holds the line end, so each row goes out in a single write.
    std::vector<char> line(width + 1);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // The sea is stored column by column but written row by row: with a height of 3, the
            // cell at x 2, y 1 is byte 2 * 3 + 1 = 7.
            const std::uint8_t kind = end.finalSea[x * height + y];
            line[x] = kind < 3 ? CellSymbols[kind] : '?';
        }
        line[width] = '\n';
        std::fwrite(line.data(), 1, line.size(), out_);
    }
}
