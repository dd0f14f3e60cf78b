/*
 * Polls a condition against a deadline on the steady clock, which changes to the system time
 * cannot move.
 */
#include "WaitUntil.h"

#include <algorithm>
#include <thread>

namespace xsession {

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pollInterval) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (cond()) {
            return true;
        }
        auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        // The last sleep is cut to the time left: 25 ms polled every 10 sleeps 10, 10, then 5.
        std::this_thread::sleep_for(std::min<Clock::duration>(pollInterval, deadline - now));
    }
}

} // namespace xsession
