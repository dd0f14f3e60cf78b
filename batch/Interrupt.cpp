/*
 * Sends three signals to one handler that only sets a flag, which the rest of the program must
 * poll to notice them.
 */
#include "batch/Interrupt.h"

#include <initializer_list>

volatile std::sig_atomic_t interruptRequested = 0;

namespace {

void OnInterrupt(int) {
    interruptRequested = 1;
}

} // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}
