#include "batch/workers/Worker.h"

#include "batch/base/Interrupt.h"
#include "batch/base/SweepMoment.h"
#include "batch/workers/WorkerRecords.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Sends one run's records: its rows and the bytes of its animation as they
// come, then its end.
void RunAndSend(RecordWriter& writer, const RunSpec& run, const RunLimits& limits) {
    std::unique_ptr<SeaAnimation> animation;
    if (limits.animation) {
        animation = MakeSeaAnimation(*limits.animation,
                                     [&writer](const std::uint8_t* bytes, std::size_t size) {
                                         writer.PutAnimation(bytes, size);
                                     });
    }
    const RunEnd end = RunExperiment(
        run, limits, [&writer](const TableRow& row) { writer.Put(row); }, animation.get());
    if (animation) {
        animation->Finish();
    }
    writer.Put(end);
    writer.Flush();
}

} // namespace

[[noreturn]] void WorkerMain(int fd, pid_t parent, const Sweep& sweep, const RunLimits& limits) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1);
    }
    SetWorkerSignals();

    static RecordWriter writer(fd);
    while (true) {
        std::int64_t index = 0;
        std::size_t got = 0;
        while (got < sizeof index) {
            const ssize_t n = read(fd, reinterpret_cast<char*>(&index) + got, sizeof index - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                _exit(0); // no more runs
            }
            got += static_cast<std::size_t>(n);
        }
        const RunSpec run = sweep.At(index);
        SweepMoment("run-begun");
        try {
            RunAndSend(writer, run, limits);
        } catch (const std::exception& error) {
            // The parent says which run failed; this says why.
            std::fprintf(stderr, "quorrin-batch: %s\n", error.what());
            _exit(1);
        }
        if (run.seed < 0) {
            break; // the random source is no longer as the program starts
        }
    }
    // No exit handlers: they belong to the parent.
    _exit(0);
}
