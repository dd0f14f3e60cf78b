/*
 * Turns a stop signal into a flag for the sweep to look at or, while endAtOnce is set, into an end
 * from within the handler itself. CatchInterrupts records which signals came ignored, and
 * SetWorkerSignals relies on that record, so CatchInterrupts must have run first.
 * EndAtOnceOnInterrupt fills the buffers before it raises the flag, since a signal may come
 * between two steps.
 */
#include "batch/base/Interrupt.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

volatile std::sig_atomic_t interruptRequested = 0;

namespace {

constexpr std::array<int, 3> Interrupts{SIGINT, SIGTERM, SIGHUP};

// Which signals were ignored when the tool started; filled by CatchInterrupts.
std::array<bool, NSIG> ignoredAtStart{};

// What an interruption in the end-at-once mode removes and says; only read
// by the handler once endAtOnce is set.
volatile std::sig_atomic_t endAtOnce = 0;
// Fixed arrays, so that the handler needs no allocation; an empty path marks a slot not in use.
std::array<std::array<char, PATH_MAX>, 2> unfinishedFiles{};
std::array<char, 1024> endMessage{};
std::size_t endMessageLength = 0;

void OnInterrupt(int) {
    if (endAtOnce != 0) {
        for (const auto& file : unfinishedFiles) {
            if (file[0] != '\0') {
                unlink(file.data());
            }
        }
        [[maybe_unused]] const ssize_t ignored =
            write(STDERR_FILENO, endMessage.data(), endMessageLength);
        // The status is 128 + 2, as a shell reports SIGINT, whichever signal came. _exit skips
        // destructors and atexit functions, which must not run inside a handler.
        _exit(130);
    }
    interruptRequested = 1;
}

bool IgnoredNow(int signal) {
    struct sigaction current {};
    // With no new action given, sigaction only reports the current one.
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        ignoredAtStart[static_cast<std::size_t>(signal)] = IgnoredNow(signal);
    }
    for (int signal : Interrupts) {
        if (!ignoredAtStart[static_cast<std::size_t>(signal)]) {
            sigaction(signal, &action, nullptr);
        }
    }
}

void SetWorkerSignals() {
    signal(SIGINT, SIG_IGN);
    for (int number : {SIGTERM, SIGHUP, SIGPIPE}) {
        signal(number, ignoredAtStart[static_cast<std::size_t>(number)] ? SIG_IGN : SIG_DFL);
    }
}

void EndAtOnceOnInterrupt(const std::vector<std::string>& unfinished, const std::string& message) {
    for (std::size_t i = 0; i < unfinishedFiles.size(); ++i) {
        const std::string file = i < unfinished.size() ? unfinished[i] : std::string();
        const std::size_t length = std::min(file.size(), unfinishedFiles[i].size() - 1);
        std::memcpy(unfinishedFiles[i].data(), file.data(), length);
        unfinishedFiles[i][length] = '\0';
    }
    endMessageLength = std::min(message.size(), endMessage.size());
    std::memcpy(endMessage.data(), message.data(), endMessageLength);
    // Keeps the compiler from moving the buffer writes below the flag, where the handler could
    // read them half filled.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    endAtOnce = 1;
}

void LeaveEndAtOnce() {
    endAtOnce = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

sigset_t StopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, stop);
    }
    return stops;
}
