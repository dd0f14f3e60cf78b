// The states the end-to-end tests bring the program into before they end it
// one way or another, and the waits that tell those states have been reached.
#pragma once

#include "ProgramDriver.h"

#include <functional>

namespace e2e {

// Waits until Random Fish has painted the whole sea: only the three cell
// colours, and each of them.
bool WaitForRandomSea(Program& program);

// Waits until the count read from the screen is positive: generations are
// being made. The copy is tried again while a new count drops the selection.
bool WaitForPositiveCount(Program& program);

// Generations following one another, paused after a Step, and no loop active.
struct WindowState {
    const char* name;
    std::function<void(Program&)> reach;
};
extern const WindowState kWindowStates[3];

} // namespace e2e
