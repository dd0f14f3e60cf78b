#include "batch/Workers.h"

#include "batch/Interrupt.h"
#include "sea/SeaState.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ----------------------------------------------------- what a worker sends
// Raw records between two processes of the same program: a tag byte, then
// the fields as they lie in memory.

constexpr char RowTag = 'R';
constexpr char EndTag = 'E';
constexpr std::size_t SeaCells = static_cast<std::size_t>(SeaSize) * SeaSize;

struct RowRecord {
    std::int32_t generation, sharks, minnows, changed;
};

struct EndRecord {
    std::int32_t generationsRun;
    StopReason reason;
    std::int32_t firstNoSharks, firstNoMinnows;
    std::int32_t sharksMin, sharksMax, minnowsMin, minnowsMax;
    double sharksMean, minnowsMean;
    std::int32_t hasSea; // then SeaCells bytes of the final sea
};

// Buffered writes to the pipe; a worker whose parent is gone just ends.
class PipeWriter {
public:
    explicit PipeWriter(int fd) : fd_(fd) {}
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

// A worker: one run, its records to `fd`, then the process ends. It ends
// with its parent: killed when the parent dies, and Ctrl+C at the terminal
// is left to the parent, which kills it.
[[noreturn]] void WorkerMain(int fd, pid_t parent, const RunSpec& run, const RunLimits& limits) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1);
    }
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);

    static PipeWriter writer(fd);
    const RunEnd end = RunExperiment(run, limits, [](const TableRow& row) {
        const RowRecord record{row.generation, row.sharks, row.minnows, row.changed};
        writer.Put(&RowTag, 1);
        writer.Put(&record, sizeof record);
    });
    const EndRecord record{end.generationsRun, end.reason,    end.firstNoSharks,
                           end.firstNoMinnows, end.sharksMin, end.sharksMax,
                           end.minnowsMin,     end.minnowsMax, end.sharksMean,
                           end.minnowsMean,    end.finalSea.empty() ? 0 : 1};
    writer.Put(&EndTag, 1);
    writer.Put(&record, sizeof record);
    if (!end.finalSea.empty()) {
        writer.Put(end.finalSea.data(), end.finalSea.size());
    }
    writer.Flush();
    // No exit handlers: they belong to the parent.
    _exit(0);
}

// ------------------------------------------------------ the parent's side

struct Worker {
    pid_t pid;
    int fd;
    std::int64_t run;       // index in the shard
    RunSpec spec;
    std::string unread;     // bytes of a record not yet whole
    std::int32_t lastGeneration = 0;
    bool ended = false; // its run's end came
};

struct RunResult {
    std::vector<TableRow> rows;
    std::optional<RunEnd> end;
};

class Sweeper {
public:
    Sweeper(const Sweep& sweep, const RunLimits& limits, int jobs,
            const std::vector<RunSink*>& sinks,
            const std::function<void(const SweepProgress&)>& progress)
        : sweep_(sweep), limits_(limits), jobs_(jobs), sinks_(sinks), progress_(progress),
          total_(sweep.Size()) {}

    // Kills and reaps whatever worker still runs: after an interruption or
    // a failure.
    ~Sweeper() {
        for (Worker& worker : workers_) {
            kill(worker.pid, SIGKILL);
            close(worker.fd);
            waitpid(worker.pid, nullptr, 0);
        }
    }

    SweepOutcome Run() {
        // How far ahead of the first unfinished run workers may go: it bounds
        // the finished runs held back to keep the sweep order.
        const std::int64_t ahead = 2 * static_cast<std::int64_t>(jobs_) + 2;
        while (handed_ < total_ && !interruptRequested) {
            while (static_cast<int>(workers_.size()) < jobs_ && next_ < total_ &&
                   next_ < handed_ + ahead) {
                Start(next_++);
            }
            Wait();
            HandOnFinished(false);
            Report();
        }
        const bool interrupted = handed_ < total_;
        if (interrupted) {
            // The runs under way are dropped; those finished beyond them are
            // still handed on, in order.
            for (Worker& worker : workers_) {
                kill(worker.pid, SIGKILL);
            }
            while (!workers_.empty()) {
                Wait();
            }
            HandOnFinished(true);
        }
        return {done_, total_, interrupted};
    }

private:
    void Start(std::int64_t index) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        }
        const RunSpec spec = sweep_.At(index);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            throw std::runtime_error(std::string("cannot start a worker: ") +
                                     std::strerror(errno));
        }
        if (pid == 0) {
            close(fds[0]);
            for (Worker& worker : workers_) {
                close(worker.fd);
            }
            WorkerMain(fds[1], parent, spec, limits_);
        }
        close(fds[1]);
        workers_.push_back({pid, fds[0], index, spec, {}, 0, false});
        results_[index];
    }

    // Waits a little for the workers' records and takes in what came; reaps
    // the workers that ended.
    void Wait() {
        std::vector<pollfd> fds;
        for (const Worker& worker : workers_) {
            fds.push_back({worker.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 200) <= 0) {
            return; // a timeout, or an interrupt that the caller looks at
        }
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0) {
                continue;
            }
            Worker& worker = workers_[i];
            char buffer[1 << 16];
            const ssize_t got = read(worker.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got > 0) {
                worker.unread.append(buffer, static_cast<std::size_t>(got));
                TakeRecords(worker);
                continue;
            }
            Reap(i);
        }
    }

    void TakeRecords(Worker& worker) {
        RunResult& result = results_[worker.run];
        std::size_t at = 0;
        const std::string& bytes = worker.unread;
        while (at < bytes.size()) {
            const std::size_t left = bytes.size() - at - 1;
            if (bytes[at] == RowTag) {
                RowRecord record;
                if (left < sizeof record) {
                    break;
                }
                std::memcpy(&record, bytes.data() + at + 1, sizeof record);
                result.rows.push_back({worker.spec.chance, worker.spec.seed, record.generation,
                                       record.sharks, record.minnows, record.changed});
                worker.lastGeneration = record.generation;
                at += 1 + sizeof record;
            } else if (bytes[at] == EndTag) {
                EndRecord record;
                if (left < sizeof record) {
                    break;
                }
                std::memcpy(&record, bytes.data() + at + 1, sizeof record);
                const std::size_t seaBytes = record.hasSea != 0 ? SeaCells : 0;
                if (left < sizeof record + seaBytes) {
                    break;
                }
                RunEnd end{worker.spec.chance,  worker.spec.seed,    record.generationsRun,
                           record.reason,       record.firstNoSharks, record.firstNoMinnows,
                           record.sharksMin,    record.sharksMean,    record.sharksMax,
                           record.minnowsMin,   record.minnowsMean,   record.minnowsMax,
                           {}};
                const char* sea = bytes.data() + at + 1 + sizeof record;
                end.finalSea.assign(sea, sea + seaBytes);
                result.end = std::move(end);
                worker.ended = true;
                worker.lastGeneration = 0;
                generationsDone_ += record.generationsRun;
                at += 1 + sizeof record + seaBytes;
            } else {
                throw std::runtime_error("a worker sent something that is not a record");
            }
        }
        worker.unread.erase(0, at);
    }

    void Reap(std::size_t i) {
        Worker worker = std::move(workers_[i]);
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
        close(worker.fd);
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (worker.ended && worker.unread.empty()) {
            return;
        }
        results_[worker.run].rows.clear();
        if (interruptRequested) {
            return; // killed: the run is dropped
        }
        std::string how = WIFSIGNALED(status) ? "was killed by signal " +
                                                    std::to_string(WTERMSIG(status))
                                              : "ended with status " +
                                                    std::to_string(WEXITSTATUS(status));
        throw std::runtime_error("the worker of the run at chance " +
                                 std::to_string(worker.spec.chance) + ", seed " +
                                 std::to_string(worker.spec.seed) + " " + how +
                                 " before the run was done");
    }

    // Hands on the whole runs that are next in sweep order; at the end of an
    // interrupted sweep also those beyond runs that did not finish.
    void HandOnFinished(bool skipUnfinished) {
        while (!results_.empty()) {
            auto first = results_.begin();
            if (!first->second.end) {
                if (!skipUnfinished) {
                    return;
                }
                results_.erase(first);
                continue;
            }
            for (const TableRow& row : first->second.rows) {
                for (RunSink* sink : sinks_) {
                    sink->Row(row);
                }
            }
            for (RunSink* sink : sinks_) {
                sink->RunFinished(*first->second.end);
            }
            ++done_;
            if (!skipUnfinished) {
                handed_ = first->first + 1;
            }
            results_.erase(first);
        }
    }

    void Report() {
        if (!progress_) {
            return;
        }
        std::int64_t generations = generationsDone_;
        for (const Worker& worker : workers_) {
            generations += worker.lastGeneration;
        }
        progress_({done_, total_, generations});
    }

    const Sweep& sweep_;
    const RunLimits& limits_;
    int jobs_;
    const std::vector<RunSink*>& sinks_;
    const std::function<void(const SweepProgress&)>& progress_;
    std::int64_t total_;
    std::int64_t next_ = 0;   // the next run to start
    std::int64_t handed_ = 0; // runs before this one have been handed on
    std::int64_t done_ = 0;
    std::int64_t generationsDone_ = 0;
    std::vector<Worker> workers_;
    std::map<std::int64_t, RunResult> results_; // runs started and not yet handed on
};

} // namespace

SweepOutcome RunSweep(const Sweep& sweep, const RunLimits& limits, int jobs,
                      const std::vector<RunSink*>& sinks,
                      const std::function<void(const SweepProgress&)>& progress) {
    Sweeper sweeper(sweep, limits, jobs, sinks, progress);
    return sweeper.Run();
}
