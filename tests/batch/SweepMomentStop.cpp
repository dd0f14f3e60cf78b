// The tool's sweep moments in its build for the tests: at the moment that
// QUORRIN_TEST_STOP_AT names, the whole process group gets a signal, as from
// a crash, a scheduler or a terminal. The value is "MOMENT", "MOMENT:N" (the
// N-th time it comes, from 1), "MOMENT:N:TERM" (SIGTERM instead of SIGKILL),
// "MOMENT:N:STOP" (SIGSTOP: the whole group held there until a SIGCONT),
// "MOMENT:N:WORKERS" (the workers alone are killed, by SIGUSR1, as by
// someone else; at a worker's own moment, that worker alone) or
// "MOMENT:N:HOLD" (the process that comes to the moment stops itself, with
// SIGSTOP, until the test continues it with SIGCONT: what the test does
// meanwhile happens with the sweep certainly there). A worker counts its own
// moments from its start. This build also makes the outputs durable at the
// end of every run, so that where the stop comes decides what the disk
// holds, not the clock; or, with QUORRIN_TEST_CHECKPOINTS=end, only when
// the sweep ends, as a sweep whose runs all finish before the first
// checkpoint is due.
#include "batch/base/SweepMoment.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

enum class Action { KillGroup, TermGroup, StopGroup, KillWorkers, Hold };

struct Stop {
    std::string moment;
    long nth = 1;
    Action action = Action::KillGroup;
};

Stop ReadStop() {
    Stop stop;
    const char* value = std::getenv("QUORRIN_TEST_STOP_AT");
    if (value == nullptr) {
        return stop;
    }
    const std::string text = value;
    const std::size_t colon = text.find(':');
    stop.moment = text.substr(0, colon);
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long nth = std::strtol(text.c_str() + colon + 1, &end, 10);
        stop.nth = end != text.c_str() + colon + 1 ? nth : 1; // "MOMENT:TERM": the first time
        if (text.find(":TERM", colon) != std::string::npos) {
            stop.action = Action::TermGroup;
        } else if (text.find(":STOP", colon) != std::string::npos) {
            stop.action = Action::StopGroup;
        } else if (text.find(":WORKERS", colon) != std::string::npos) {
            stop.action = Action::KillWorkers;
        } else if (text.find(":HOLD", colon) != std::string::npos) {
            stop.action = Action::Hold;
        }
    }
    return stop;
}

// The moments that only a worker comes to.
bool WorkersMoment(const std::string& name) {
    return name == "run-begun";
}

} // namespace

void SweepMoment(const char* name) {
    static const Stop stop = ReadStop();
    static long seen = 0;
    if (stop.moment != name || ++seen != stop.nth) {
        return;
    }
    switch (stop.action) {
    case Action::KillGroup:
        kill(0, SIGKILL);
        break;
    case Action::TermGroup:
        kill(0, SIGTERM);
        break;
    case Action::StopGroup:
        kill(0, SIGSTOP);
        break;
    case Action::KillWorkers:
        if (WorkersMoment(name)) {
            raise(SIGUSR1);
        } else {
            std::signal(SIGUSR1, SIG_IGN); // the workers' end, not this process's
            kill(0, SIGUSR1);
        }
        break;
    case Action::Hold:
        raise(SIGSTOP);
        break;
    }
}

std::chrono::milliseconds SweepCheckpointPeriod() {
    const char* value = std::getenv("QUORRIN_TEST_CHECKPOINTS");
    if (value != nullptr && std::string(value) == "end") {
        return std::chrono::hours(24 * 365);
    }
    return std::chrono::milliseconds(0);
}
