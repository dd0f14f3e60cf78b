#include "batch/workers/FileLimit.h"

#include <algorithm>
#include <sys/resource.h>

namespace {

// Descriptors for what is not a worker's: the standard streams, the outputs
// and their folders, the fonts and images the chart reads, with room to spare.
constexpr rlim_t OtherFiles = 32;
// Per worker: its socket and two held runs' spill files.
constexpr rlim_t FilesPerWorker = 3;

} // namespace

int WorkersWithinFileLimit(int jobs) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return jobs;
    }
    const rlim_t needed = OtherFiles + FilesPerWorker * static_cast<rlim_t>(jobs);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        const rlim_t raised =
            limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        if (raised > limit.rlim_cur) {
            rlimit wanted{raised, limit.rlim_max};
            if (setrlimit(RLIMIT_NOFILE, &wanted) == 0) {
                limit.rlim_cur = raised;
            }
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) {
        return jobs;
    }
    const rlim_t room = limit.rlim_cur > OtherFiles ? limit.rlim_cur - OtherFiles : 0;
    return static_cast<int>(
        std::clamp<rlim_t>(room / FilesPerWorker, 1, static_cast<rlim_t>(jobs)));
}

long OpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return -1;
    }
    return static_cast<long>(limit.rlim_cur);
}

void AllowOpenFiles(long files) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return;
    }
    const rlim_t needed = OtherFiles + static_cast<rlim_t>(std::max(files, 0L));
    if (limit.rlim_cur < needed) {
        const rlim_t raised =
            limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        rlimit wanted{std::max(raised, limit.rlim_cur), limit.rlim_max};
        setrlimit(RLIMIT_NOFILE, &wanted);
    }
}
