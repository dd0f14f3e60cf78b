/*
 * The worker process's side of a sweep: it reads a run's index from the socket, makes that run,
 * sends its records back and waits for the next index. It leaves when the parent closes its end.
 */
#include "batch/Worker.h"

#include "batch/Interrupt.h"
#include "batch/WorkerRecords.h"

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Sends one run's records: its rows as they come, then its end.
void RunAndSend(RecordWriter& writer, const RunSpec& run, const RunLimits& limits) {
    writer.Put(RunExperiment(run, limits, [&writer](const TableRow& row) { writer.Put(row); }));
    // The worker next blocks reading an index, so records left in the buffer would not reach the
    // parent.
    writer.Flush();
}

} // namespace

[[noreturn]] void WorkerMain(int fd, pid_t parent, const Sweep& sweep, const RunLimits& limits) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl call sends no signal; the changed parent id reveals it.
    if (getppid() != parent) {
        _exit(1);
    }
    SetWorkerSignals();

    static RecordWriter writer(fd);
    const bool oneRun = limits.fill != Fill::Random;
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
        RunAndSend(writer, sweep.At(index), limits);
        if (oneRun) {
            break;
        }
    }
    // No exit handlers: they belong to the parent.
    _exit(0);
}
