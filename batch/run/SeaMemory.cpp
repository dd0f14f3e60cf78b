#include "batch/run/SeaMemory.h"

#include "sea/PlaneSea.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

std::uint64_t RunBytes(const RunSetting& setting, const RunLimits& limits) {
    const auto cells = static_cast<std::uint64_t>(setting.Cells());
    std::uint64_t bytes = PlaneSeaBytes(setting.width, setting.height);
    if (limits.keepFinalSea) {
        bytes += 4 * cells; // read from the planes, sent, received, kept
    }
    if (limits.animation) {
        bytes += 2 * cells; // the frame and the one before
    }
    if (limits.fill == Fill::Given) {
        bytes += cells;
    }
    return bytes;
}

std::uint64_t MemoryAllowed() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    std::uint64_t allowed = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) *
                                                            static_cast<std::uint64_t>(pageSize)
                                                      : UINT64_MAX;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            allowed = std::min<std::uint64_t>(allowed, limit.rlim_cur);
        }
    }
    return allowed;
}

std::uint64_t LargestRunBytes(const Sweep& sweep, const RunLimits& limits) {
    std::uint64_t most = 0;
    for (const SeaSide& size : sweep.Sizes()) {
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
    const SeaSide largest =
        *std::max_element(sizes.begin(), sizes.end(), [](const SeaSide& a, const SeaSide& b) {
            return std::int64_t{a.width} * a.height < std::int64_t{b.width} * b.height;
        });
    constexpr std::uint64_t MiB = 1 << 20;
    return "--size " + std::to_string(largest.width) + "x" + std::to_string(largest.height) +
           ": a run of this sea needs " + std::to_string((needed + MiB - 1) / MiB) +
           " MiB, and this machine allows a process " + std::to_string(allowed / MiB) +
           " MiB (its memory, or the limits set on the process); give a smaller --size";
}
