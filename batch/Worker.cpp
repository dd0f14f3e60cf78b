#include "batch/Worker.h"

#include "batch/Interrupt.h"
#include "batch/WorkerRecords.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Buffered writes to the socket; a worker whose parent is gone just ends.
class RecordWriter {
public:
    explicit RecordWriter(int fd) : fd_(fd) {}
    void Put(const void* data, std::size_t size) {
        if (used_ + size > sizeof buffer_) {
            Flush();
        }
        if (size > sizeof buffer_) {
            WriteAll(data, size);
            return;
        }
        std::memcpy(buffer_ + used_, data, size);
        used_ += size;
    }
    void Flush() {
        WriteAll(buffer_, used_);
        used_ = 0;
    }

private:
    void WriteAll(const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t written = write(fd_, bytes, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                _exit(3);
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    int fd_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// Sends one run's records: its rows as they come, then its end.
void RunAndSend(RecordWriter& writer, const RunSpec& run, const RunLimits& limits) {
    const RunEnd end = RunExperiment(run, limits, [&writer](const TableRow& row) {
        const RowRecord record{row.generation, row.sharks, row.minnows, row.changed};
        writer.Put(&RowTag, 1);
        writer.Put(&record, sizeof record);
    });
    const EndRecord record{end.generationsRun,
                           end.reason,
                           end.firstNoSharks,
                           end.firstNoMinnows,
                           end.sharksMin,
                           end.sharksMax,
                           end.minnowsMin,
                           end.minnowsMax,
                           end.sharksMean,
                           end.minnowsMean,
                           end.finalSea.empty() ? 0 : 1};
    writer.Put(&EndTag, 1);
    writer.Put(&record, sizeof record);
    if (!end.finalSea.empty()) {
        writer.Put(end.finalSea.data(), end.finalSea.size());
    }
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
