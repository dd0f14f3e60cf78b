/*
 * Holds a process at a named moment and watches it from outside through /proc. HeldAt puts the
 * moment into the environment before the tool starts; the two waits then poll process states every
 * 5 ms, and Release ends the stop.
 */
#include "HeldSweep.h"

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// The state letter of /proc/PID/stat: 'T' stopped, 'Z' ended and not yet
// reaped; 0 for a process that is gone.
char StateOf(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // pid (comm) state ...: the command may hold spaces and parentheses.
    const std::size_t close = stat.rfind(')');
    char state = 0;
    if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c", &state) != 1) {
        return 0;
    }
    return state;
}

} // namespace

ToolSetup HeldAt(const std::string& moment, ToolSetup setup) {
    // "run-given:2" becomes QUORRIN_TEST_STOP_AT=run-given:2:HOLD. env stands before the caller's
    // own wrapper, so that wrapper and what it starts inherit the variable.
    std::vector<std::string> wrapper{"env", "QUORRIN_TEST_STOP_AT=" + moment + ":HOLD"};
    wrapper.insert(wrapper.end(), setup.wrapper.begin(), setup.wrapper.end());
    setup.wrapper = wrapper;
    setup.program = QUORRIN_BATCH_MOMENTS_EXE;
    return setup;
}

bool WaitUntilHeld(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const char state = StateOf(pid);
        if (state == 'T') {
            return true;
        }
        if (state == 0 || state == 'Z' || std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<pid_t> WaitForHeldChildren(pid_t parent, std::size_t count,
                                       std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Gathered afresh at each look, so a child that has ended or gone on is not counted. After
        // the timeout the list may be shorter than `count`.
        std::vector<pid_t> held;
        for (const pid_t child : ChildrenOf(parent)) {
            if (StateOf(child) == 'T') {
                held.push_back(child);
            }
        }
        if (held.size() >= count || std::chrono::steady_clock::now() > end) {
            return held;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Release(pid_t pid) {
    // SIGCONT does not cancel a later stop, so wait until the process is held before calling this.
    kill(pid, SIGCONT);
}
