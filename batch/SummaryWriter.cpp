#include "batch/SummaryWriter.h"

#include <cinttypes>

namespace {

// A generation, or nothing where it never came.
void PutGeneration(std::FILE* out, std::int32_t generation) {
    if (generation >= 0) {
        std::fprintf(out, "%" PRId32, generation);
    }
}

} // namespace

SummaryWriter::SummaryWriter(std::FILE* out) : out_(out) {
    std::fputs("chance,seed,generations,stopped,first_without_sharks,first_without_minnows,"
               "sharks_min,sharks_mean,sharks_max,minnows_min,minnows_mean,minnows_max\n",
               out_);
}

void SummaryWriter::RunFinished(const RunEnd& end) {
    std::fprintf(out_, "%d,", end.chance);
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
