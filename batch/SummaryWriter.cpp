/*
 * Writes the summary as comma-separated text: the header if asked for at construction, then one
 * line for each finished run. Values that do not exist are left blank with their commas kept, so
 * the later columns stay in place.
 */
#include "batch/SummaryWriter.h"

#include "batch/FileHeaders.h"

#include <cinttypes>

namespace {

// A generation, or nothing where it never came.
void PutGeneration(std::FILE* out, std::int32_t generation) {
    if (generation >= 0) {
        std::fprintf(out, "%" PRId32, generation);
    }
}

} // namespace

SummaryWriter::SummaryWriter(std::FILE* out, bool header) : out_(out) {
    if (!header) {
        return;
    }
    std::fwrite(SummaryHeader.data(), 1, SummaryHeader.size(), out_);
}

void SummaryWriter::RunFinished(const RunEnd& end) {
    std::fprintf(out_, "%d,", end.chance);
    // A seed of -1 gives an empty field: chance 30 without a seed begins "30,,".
    if (end.seed >= 0) {
        std::fprintf(out_, "%" PRId64, end.seed);
    }
    std::fprintf(out_, ",%" PRId32 ",%s,", end.generationsRun, StopReasonName(end.reason));
    PutGeneration(out_, end.firstNoSharks);
    std::fputc(',', out_);
    PutGeneration(out_, end.firstNoMinnows);
    std::fprintf(out_, ",%" PRId32 ",%.3f,%" PRId32 ",%" PRId32 ",%.3f,%" PRId32 "\n",
                 end.sharksMin, end.sharksMean, end.sharksMax, end.minnowsMin, end.minnowsMean,
                 end.minnowsMax);
}
