/*
 * Prints one comma-separated line per finished run straight to the stream and holds nothing
 * between runs. A value that a run lacks leaves its column empty but keeps its comma, so the
 * columns stay aligned with the header chosen in the constructor.
 */
#include "batch/formats/SummaryWriter.h"

#include "batch/base/ChanceText.h"
#include "batch/formats/FileHeaders.h"
#include "batch/run/SweptColumns.h"

#include <cinttypes>

namespace {

// A generation, or nothing where it never came.
void PutGeneration(std::FILE* out, std::int32_t generation) {
    if (generation >= 0) {
        std::fprintf(out, "%" PRId32, generation);
    }
}

} // namespace

SummaryWriter::SummaryWriter(std::FILE* out, bool header, SweptSettings swept, bool outcomes)
    : out_(out), swept_(swept), outcomes_(outcomes) {
    if (!header) {
        return;
    }
    const std::string line = HeaderWith(swept_, outcomes_ ? SummaryOutcomesHeader : SummaryHeader);
    std::fwrite(line.data(), 1, line.size(), out_);
}

void SummaryWriter::RunFinished(const RunEnd& end) {
    char settings[MostSweptValueChars];
    // PutSweptValues returns the end of what it wrote; the text is not taken to be
    // null-terminated, so its length comes from the pointers.
    std::fwrite(settings, 1,
                static_cast<std::size_t>(PutSweptValues(settings, swept_, end.setting) - settings),
                out_);
    std::fprintf(out_, "%s,", ChanceText(end.chance).c_str());
    // A negative seed leaves the column empty.
    if (end.seed >= 0) {
        std::fprintf(out_, "%" PRId64, end.seed);
    }
    std::fprintf(out_, ",%" PRId32 ",%s,", end.generationsRun, StopReasonName(end.reason));
    PutGeneration(out_, end.firstNoSharks);
    std::fputc(',', out_);
    PutGeneration(out_, end.firstNoMinnows);
    std::fprintf(out_, ",%" PRId64 ",%.3f,%" PRId64 ",%" PRId64 ",%.3f,%" PRId64, end.sharksMin,
                 end.sharksMean, end.sharksMax, end.minnowsMin, end.minnowsMean, end.minnowsMax);
    if (outcomes_) {
        std::fprintf(out_, ",%s,", RunFateName(end.fate));
        if (end.period >= 0) {
            std::fprintf(out_, "%.3f,%.3f", end.period, end.amplitude);
        } else {
            // This one comma separates two empty columns, period and amplitude; the comma before
            // them was written with the fate.
            std::fputc(',', out_);
        }
    }
    std::fputc('\n', out_);
}
