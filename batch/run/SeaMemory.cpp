/*
 * Estimates the bytes a run or a picture holds at its largest and compares them with what the
 * system allows a process. The need is summed part by part from the sea's size and the limits
 * asked for; a sweep is judged by the largest need among its sizes. The two checks that word a
 * refusal return an empty string when the need fits, so a caller tests for emptiness. Nothing is
 * kept between calls: the allowance is asked of the system each time.
 */
#include "batch/run/SeaMemory.h"

#include "batch/run/Rhythm.h"
#include "sea/PlaneSea.h"
#include "sea/SeaPatterns.h"

#include <algorithm>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// "6882 MiB, and this machine allows a process 2929 MiB (...)".
std::string Needs(std::uint64_t needed, std::uint64_t allowed) {
    constexpr std::uint64_t MiB = 1 << 20;
    // The need is rounded up and the allowance down, so a refused need always reads as the larger
    // number: one byte over 100 MiB gives 101 MiB against 100.
    return std::to_string((needed + MiB - 1) / MiB) + " MiB, and this machine allows a process " +
           std::to_string(allowed / MiB) + " MiB (its memory, or the limits set on the process)";
}

} // namespace

std::uint64_t RunBytes(const RunSetting& setting, const RunLimits& limits) {
    const auto cells = static_cast<std::uint64_t>(setting.Cells());
    std::uint64_t bytes = PlaneSeaBytes(setting.width, setting.height);
    if (limits.keepFinalSea) {
        bytes += 4 * cells; // read from the planes, sent, received, kept
    }
    if (const std::optional<AnimationLook>& look = limits.animation) {
        bytes += 2 * cells; // the frame and the one before
        const auto cellPixels =
            static_cast<std::uint64_t>(look->cellSize) * static_cast<std::uint64_t>(look->cellSize);
        // For 100 x 100 cells of 5 pixels a side, WebP adds 32 * 10000 * 25 = 8000000 bytes and 16
        // MiB, GIF only 2 * 10000 * 6 = 120000 bytes.
        if (look->format == AnimationFormat::Webp) {
            // Eight pictures' worth, 4 bytes a pixel, of the whole frame, and
            // what the encoder holds whatever the size.
            bytes += 32 * cells * cellPixels + (std::uint64_t{16} << 20);
        } else {
            // The first frame's bytes as they are made, up to a byte for a
            // cell and each of its pixels' rows, in a buffer that may grow
            // to twice that.
            bytes += 2 * cells * (static_cast<std::uint64_t>(look->cellSize) + 1);
        }
    }
    if (limits.fill == Fill::Given) {
        bytes += cells;
    }
    if (limits.measureSpatial || limits.measureClusters) {
        // The measures' working memory, and the rows of their run, each made,
        // sent and received.
        bytes += PatternMeter::Bytes(setting.width, setting.height);
        // The 2 leaves room beyond the whole steps, as for generation 0 and a last generation off
        // the step: 1000 generations by 300 give 3 + 2 = 5 rows. The max keeps a step of 0 from
        // dividing by zero.
        const std::uint64_t rows =
            static_cast<std::uint64_t>(limits.generations / std::max(limits.every, 1)) + 2;
        // Both species have their own bins: 10000 cells make 14 bins, so 28 counts, or 224 bytes,
        // a row.
        const std::uint64_t bins = limits.measureClusters
                                       ? 2 * static_cast<std::uint64_t>(SizeBinsOf(setting.Cells()))
                                       : 0;
        bytes += 3 * rows * (sizeof(PatternRow) + bins * sizeof(std::int64_t));
    }
    if (limits.outcomes) {
        // The run's counts, two of 8 bytes a generation kept, and the
        // periodogram of its second half.
        const std::uint64_t kept = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(limits.generations) + 1, RunCounts::MostSamples);
        // As kept stops at MostSamples, this part no longer grows with the generations of a long
        // run.
        bytes += 16 * kept + 24 * kept;
    }
    return bytes;
}

std::uint64_t MemoryAllowed() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for what it cannot tell; the memory then sets no bound, and only the limits
    // below can lower the allowance.
    std::uint64_t allowed = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) *
                                                            static_cast<std::uint64_t>(pageSize)
                                                      : UINT64_MAX;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        // The soft limit counts, as it is the one the system enforces. A limit that cannot be read
        // or is infinite leaves the allowance as it was.
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            allowed = std::min<std::uint64_t>(allowed, limit.rlim_cur);
        }
    }
    return allowed;
}

std::uint64_t LargestRunBytes(const Sweep& sweep, const RunLimits& limits) {
    std::uint64_t most = 0;
    for (const SeaSide& size : sweep.Sizes()) {
        // Only the sides are given, the thresholds staying at their defaults, because RunBytes
        // reads nothing else that depends on the rule.
        most = std::max(most, RunBytes({size.width, size.height}, limits));
    }
    return most;
}

std::string SeaTooLarge(const Sweep& sweep, const RunLimits& limits) {
    const std::uint64_t needed = LargestRunBytes(sweep, limits);
    const std::uint64_t allowed = MemoryAllowed();
    if (needed <= allowed) {
        return {};
    }
    const std::vector<SeaSide> sizes = sweep.Sizes();
    // There is an element to dereference: a sweep without sizes needs 0 bytes and has returned
    // above.
    const SeaSide largest =
        *std::max_element(sizes.begin(), sizes.end(), [](const SeaSide& a, const SeaSide& b) {
            // Multiplied in 64 bits, since 100000 x 100000 cells would overflow 32.
            return std::int64_t{a.width} * a.height < std::int64_t{b.width} * b.height;
        });
    const std::optional<AnimationLook>& look = limits.animation;
    const std::string animation =
        !look
            ? std::string()
            : std::string(" with its ") + (look->format == AnimationFormat::Webp ? "WebP" : "GIF") +
                  " animation at --cell-size " + std::to_string(look->cellSize);
    const std::string measures = !limits.measureSpatial && !limits.measureClusters
                                     ? std::string()
                                     : std::string(" with the measures of ") +
                                           (limits.measureSpatial ? "--spatial" : "--clusters");
    return "--size " + std::to_string(largest.width) + "x" + std::to_string(largest.height) +
           ": a run of this sea" + animation + measures + " needs " + Needs(needed, allowed) +
           "; give a smaller --size" +
           (!look ? std::string()
                  : std::string(" or --cell-size") +
                        (look->format == AnimationFormat::Webp ? ", or a GIF" : ""));
}

std::uint64_t PictureBytes(std::uint64_t width, std::uint64_t height) {
    // Four bytes a pixel for the image and one for its file: 500 x 500 pixels count as 1250000
    // bytes.
    return 5 * width * height;
}

std::string PictureTooLarge(const std::string& named, std::uint64_t width, std::uint64_t height,
                            const std::string& smaller) {
    const std::uint64_t needed = PictureBytes(width, height);
    const std::uint64_t allowed = MemoryAllowed();
    if (needed <= allowed) {
        return {};
    }
    return named + ": drawing its " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels needs " + Needs(needed, allowed) + "; " + smaller;
}
