// The tool's sweep moments in its build for the tests: at the moment that
// QUORRIN_TEST_STOP_AT names, the whole process group gets a signal, as from
// a crash, a scheduler or a terminal. The value is "MOMENT", "MOMENT:N" (the
// N-th time it comes, from 1), "MOMENT:N:TERM" (SIGTERM instead of SIGKILL),
// "MOMENT:N:STOP" (SIGSTOP: the group held there until a SIGCONT) or
// "MOMENT:N:WORKERS" (the workers alone are killed, by SIGUSR1, as by
// someone else). This build also makes the outputs durable at the end of every
// run, so that where the stop comes decides what the disk holds, not the
// clock; or, with QUORRIN_TEST_CHECKPOINTS=end, only when the sweep ends, as
// a sweep whose runs all finish before the first checkpoint is due.
#include "batch/base/SweepMoment.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

struct Stop {
    std::string moment;
    long nth = 1;
    int signal = SIGKILL;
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
            stop.signal = SIGTERM;
        } else if (text.find(":STOP", colon) != std::string::npos) {
            stop.signal = SIGSTOP;
        } else if (text.find(":WORKERS", colon) != std::string::npos) {
            stop.signal = SIGUSR1;
        }
    }
    return stop;
}

} // namespace

void SweepMoment(const char* name) {
    static const Stop stop = ReadStop();
    static long seen = 0;
    if (stop.moment == name && ++seen == stop.nth) {
        if (stop.signal == SIGUSR1) {
            std::signal(SIGUSR1, SIG_IGN); // the workers' end, not this process's
        }
        kill(0, stop.signal);
    }
}

std::chrono::milliseconds SweepCheckpointPeriod() {
    const char* value = std::getenv("QUORRIN_TEST_CHECKPOINTS");
    if (value != nullptr && std::string(value) == "end") {
        return std::chrono::hours(24 * 365);
    }
    return std::chrono::milliseconds(0);
}
