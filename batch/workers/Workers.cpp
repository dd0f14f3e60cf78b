#include "batch/workers/Workers.h"

#include "batch/base/ChanceText.h"
#include "batch/base/Interrupt.h"
#include "batch/base/SweepMoment.h"
#include "batch/run/SweptColumns.h"
#include "batch/workers/HeldRun.h"
#include "batch/workers/Worker.h"
#include "batch/workers/WorkerRecords.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A worker as the parent sees it.
struct Worker {
    pid_t pid;
    int fd;                // a socket: runs to the worker, records back
    std::int64_t run = -1; // the run under way (index in the shard); -1: none
    std::int32_t runsLeft; // runs it may still be given
    std::string unread;    // bytes of a record not yet whole
    std::int32_t lastGeneration = 0;
};

class Sweeper {
public:
    Sweeper(const Sweep& sweep, const RunLimits& limits, int jobs,
            const std::vector<RunSink*>& sinks, const std::vector<WorkerText>& texts,
            const std::function<void(const SweepProgress&)>& progress,
            const AnimationBytes& animation, std::int64_t firstRun)
        : sweep_(sweep), limits_(limits), jobs_(jobs), sinks_(sinks), texts_(texts),
          progress_(progress), animation_(animation), total_(sweep.Size()),
          first_(std::min(firstRun, total_)), next_(first_), handed_(first_) {
        for (RunSink* sink : sinks_) {
            (sink->TakesRowsAsMade() ? asMade_ : whole_).push_back(sink);
            sendRows_ = sendRows_ || sink->TakesRows();
        }
        for (const WorkerText& text : texts_) {
            (text.asMade ? textsAsMade_ : textsWhole_) = true;
        }
        // A place for every run that may be under way or held at once; each
        // keeps the memory of its rows for the runs after.
        for (std::int64_t i = 0; i < Ahead(); ++i) {
            held_.emplace_back(budget_);
        }
    }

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
        const std::int64_t ahead = Ahead();
        while (handed_ < total_ && !interruptRequested && failure_.empty()) {
            for (Worker& worker : workers_) {
                if (worker.run < 0 && worker.runsLeft > 0 && next_ < total_ &&
                    next_ < handed_ + ahead) {
                    Give(worker, next_++);
                }
            }
            while (static_cast<int>(workers_.size()) < jobs_ && next_ < total_ &&
                   next_ < handed_ + ahead) {
                Give(Start(), next_++);
            }
            if (next_ == total_) {
                // No run left to give: the idle workers may end.
                for (Worker& worker : workers_) {
                    if (worker.run < 0) {
                        shutdown(worker.fd, SHUT_WR);
                    }
                }
            }
            Wait();
            HandOnFinished();
            Report();
        }
        const bool stopped = handed_ < total_;
        if (stopped) {
            // The runs under way are dropped, and so are those finished beyond
            // them: what is handed on is the sweep up to its first unfinished
            // run, from which it can be taken up again.
            stopping_ = true;
            for (Worker& worker : workers_) {
                kill(worker.pid, SIGKILL);
            }
        }
        // The workers end on their own once their socket is shut; after an
        // interruption they have been killed.
        for (Worker& worker : workers_) {
            shutdown(worker.fd, SHUT_WR);
        }
        while (!workers_.empty()) {
            Wait();
        }
        HandOnFinished();
        for (HeldRun& held : held_) {
            held.Drop();
            held.end.reset();
        }
        return {first_ + done_, total_, stopped && failure_.empty(), failure_};
    }

private:
    // How far ahead of the first unfinished run workers may go: it bounds
    // the finished runs held back to keep the sweep order.
    std::int64_t Ahead() const { return 2 * static_cast<std::int64_t>(jobs_) + 2; }

    // The held run of `index`, one of the runs from handed_ on.
    HeldRun& Held(std::int64_t index) { return held_[static_cast<std::size_t>(index % Ahead())]; }

    // Hands `row` on to `sinks`; a row that reaches the sinks for the first
    // time counts for the moments.
    void HandOn(const std::vector<RunSink*>& sinks, const TableRow& row, bool first) {
        for (RunSink* sink : sinks) {
            sink->Row(row);
        }
        if (first) {
            CountRows(1);
        }
    }

    // Counts rows handed on for the first time, for the moments.
    void CountRows(std::int64_t rows) {
        const std::int64_t before = rowsHanded_ / MomentRows;
        rowsHanded_ += rows;
        for (std::int64_t moment = before; moment < rowsHanded_ / MomentRows; ++moment) {
            SweepMoment("rows");
        }
    }

    // Whether the rows that a worker counts (rather than sends) count for
    // the moments as they come, with the run next in order, or only with
    // its end.
    bool CountedAsMade() const { return !asMade_.empty() || textsAsMade_; }

    // Puts the text of output `output` of the run `run` into its file,
    // unless the file holds that run already.
    void Write(std::int64_t run, std::uint32_t output, const char* bytes, std::size_t size) {
        const WorkerText& text = texts_[output];
        if (run - first_ >= text.skipped) {
            std::fwrite(bytes, 1, size, text.file);
        }
    }

    // The texts of the held run `run` that go as they are made, and the
    // counts of rows that count then, on its turn; or, with `whole`, the
    // others, at its end.
    void HandOnTexts(std::int64_t run, bool whole) {
        if (texts_.empty() && sendRows_) {
            return;
        }
        Held(run).ForEachText(
            [&](std::uint32_t output, const char* bytes, std::size_t size) {
                if (texts_[output].asMade != whole) {
                    Write(run, output, bytes, size);
                }
            },
            [&](std::int32_t rows) {
                if (CountedAsMade() != whole) {
                    CountRows(rows);
                }
            });
    }

    Worker& Start() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            throw std::runtime_error(std::string("cannot connect a worker: ") +
                                     std::strerror(errno));
        }
        const pid_t parent = getpid();
        // The stop signals wait until the worker has its own handling of
        // them: a TERM sent to it just after the fork would otherwise reach
        // the parent's handler in the worker and be lost.
        const sigset_t stops = StopSignals();
        sigset_t before;
        sigprocmask(SIG_BLOCK, &stops, &before);
        const pid_t pid = fork();
        if (pid != 0) {
            sigprocmask(SIG_SETMASK, &before, nullptr);
        }
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
        }
        if (pid == 0) {
            SetWorkerSignals();
            sigprocmask(SIG_SETMASK, &before, nullptr);
            close(fds[0]);
            for (Worker& worker : workers_) {
                close(worker.fd);
            }
            WorkerMain(fds[1], parent, sweep_, limits_, texts_, sendRows_);
        }
        close(fds[1]);
        // A run without a seed needs a fresh process: every run of the sweep
        // has a seed or none does.
        const std::int32_t runs = sweep_.At(next_).seed >= 0 ? INT32_MAX : 1;
        workers_.push_back({pid, fds[0], -1, runs, {}, 0});
        return workers_.back();
    }

    // Sends the worker the index of its next run.
    void Give(Worker& worker, std::int64_t index) {
        worker.run = index;
        --worker.runsLeft;
        Held(index).spec = sweep_.At(index);
        // A worker that is gone shows as the end of its socket, in Wait.
        send(worker.fd, &index, sizeof index, MSG_NOSIGNAL);
        SweepMoment("run-given");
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
            const ssize_t got = read(worker.fd, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got > 0) {
                // Taken from where they were read, but for a record begun
                // before.
                const std::size_t size = static_cast<std::size_t>(got);
                if (worker.unread.empty()) {
                    const std::size_t taken = TakeRecords(worker, buffer_.data(), size);
                    worker.unread.assign(buffer_.data() + taken, size - taken);
                } else {
                    worker.unread.append(buffer_.data(), size);
                    worker.unread.erase(
                        0, TakeRecords(worker, worker.unread.data(), worker.unread.size()));
                }
                continue;
            }
            Reap(i);
        }
    }

    // Takes the whole records at the start of the `length` bytes at `from`;
    // returns the bytes they took.
    std::size_t TakeRecords(Worker& worker, const char* from, std::size_t length) {
        // A worker sends the records of the run it was given, and nothing
        // after that run's end until it is given another.
        const auto result = [this, &worker]() -> HeldRun& {
            if (worker.run < 0) {
                throw std::runtime_error("a worker sent records of no run");
            }
            return Held(worker.run);
        };
        return ::TakeRecords(
            from, length,
            [&](const TableRow& row) {
                // The run next in order goes straight to the sinks that take
                // rows as they are made; it is held only for the others.
                if (worker.run == handed_ && !asMade_.empty()) {
                    HandOn(asMade_, row, true);
                    if (!whole_.empty()) {
                        result().Add(row);
                    }
                } else {
                    result().Add(row);
                }
                worker.lastGeneration = row.generation;
            },
            [&](const RunEnd& end) {
                result().end = end;
                worker.run = -1;
                worker.lastGeneration = 0;
                generationsDone_ += end.generationsRun;
            },
            animation_ ? AnimationBytes([&](const std::uint8_t* bytes, std::size_t size) {
                result();
                animation_(bytes, size);
            })
                       : AnimationBytes(),
            texts_.empty()
                ? TextBytes()
                : TextBytes([&](std::uint32_t output, const char* bytes, std::size_t size) {
                      if (output >= texts_.size()) {
                          throw std::runtime_error("a worker sent a text of no output");
                      }
                      // As the rows: the run next in order writes
                      // the texts that go as they are made at once.
                      if (worker.run == handed_ && texts_[output].asMade) {
                          Write(worker.run, output, bytes, size);
                      } else {
                          result().AddText(output, bytes, size);
                      }
                  }),
            [&](std::int32_t rows, std::int32_t generation) {
                if (worker.run == handed_ && CountedAsMade()) {
                    CountRows(rows);
                } else {
                    result().AddRowsMade(rows);
                }
                worker.lastGeneration = generation;
            });
    }

    void Reap(std::size_t i) {
        Worker worker = std::move(workers_[i]);
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
        close(worker.fd);
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (worker.run < 0 && worker.unread.empty()) {
            return; // ended after its last run, as asked
        }
        if (worker.run < 0) {
            throw std::runtime_error("a worker sent part of a record of no run");
        }
        HeldRun& result = Held(worker.run);
        const RunSpec spec = result.spec;
        result.Drop();
        if (interruptRequested || stopping_) {
            return; // killed on the way out: the run is dropped
        }
        // A worker ended by a signal that this process did not get is not a
        // stop asked of the tool: its run failed.
        std::string how = WIFSIGNALED(status)
                              ? std::string("was killed by signal ") +
                                    std::to_string(WTERMSIG(status)) + " (" +
                                    strsignal(WTERMSIG(status)) + ")"
                              : "ended with status " + std::to_string(WEXITSTATUS(status));
        if (failure_.empty()) {
            failure_ = "the worker of the run at " + SweptWords(sweep_.Swept(), spec.setting) +
                       "chance " + ChanceText(spec.chance) + ", seed " + std::to_string(spec.seed) +
                       " " + how + " before the run was done";
        }
    }

    // Hands on the whole runs that are next in sweep order. The run after
    // them, if under way, becomes the one whose rows go on as they come: the
    // rows it has made so far go first.
    void HandOnFinished() {
        while (handed_ < next_) {
            HeldRun& first = Held(handed_);
            // A stop is taken at once: the runs after it, finished or not,
            // are left for a resumed sweep.
            if (!first.end || interruptRequested) {
                return;
            }
            if (!whole_.empty()) {
                first.ForEach([&](const TableRow& row) { HandOn(whole_, row, asMade_.empty()); });
            }
            HandOnTexts(handed_, true);
            for (const WorkerText& text : texts_) {
                std::fflush(text.file);
            }
            for (RunSink* sink : sinks_) {
                sink->RunFinished(*first.end);
            }
            first.Drop();
            first.end.reset();
            ++done_;
            ++handed_;
            SweepMoment("run-handed-on");
            if (handed_ < next_) {
                HeldRun& streamed = Held(handed_);
                if (!asMade_.empty()) {
                    streamed.ForEach([&](const TableRow& row) { HandOn(asMade_, row, true); });
                }
                HandOnTexts(handed_, false);
                if (whole_.empty() && !textsWhole_ && CountedAsMade()) {
                    streamed.Drop();
                }
            }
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
        progress_({done_, total_ - first_, generations});
    }

    const Sweep& sweep_;
    const RunLimits& limits_;
    int jobs_;
    const std::vector<RunSink*>& sinks_;
    const std::vector<WorkerText>& texts_;
    bool sendRows_ = false;    // some sink takes rows
    bool textsAsMade_ = false; // some text goes as it is made
    bool textsWhole_ = false;  // some text goes only once its run has finished
    std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 18); // for reading
    std::vector<RunSink*> asMade_; // the sinks that take rows as they are made
    std::vector<RunSink*> whole_;  // those given a run's rows once it has finished
    const std::function<void(const SweepProgress&)>& progress_;
    const AnimationBytes& animation_;
    std::int64_t total_;
    std::int64_t first_;  // the first run this call makes
    std::int64_t next_;   // the next run to start
    std::int64_t handed_; // runs before this one have been handed on
    std::int64_t done_ = 0;
    // Rows handed on, for the moment after every MomentRows of them.
    static constexpr std::int64_t MomentRows = 1024;
    std::int64_t rowsHanded_ = 0;
    std::string failure_;   // a worker that died before its run was done
    bool stopping_ = false; // the workers left are being killed
    std::int64_t generationsDone_ = 0;
    std::vector<Worker> workers_;
    HeldRowBudget budget_; // for the rows of every held run together
    // The runs given and not yet handed on, from handed_ to next_, each in
    // the place Held gives it.
    std::deque<HeldRun> held_;
};

} // namespace

SweepOutcome RunSweep(const Sweep& sweep, const RunLimits& limits, int jobs,
                      const std::vector<RunSink*>& sinks, const std::vector<WorkerText>& texts,
                      const std::function<void(const SweepProgress&)>& progress,
                      const AnimationBytes& animation, std::int64_t firstRun) {
    Sweeper sweeper(sweep, limits, jobs, sinks, texts, progress, animation, firstRun);
    return sweeper.Run();
}
