#pragma once
// A display for the simulation's tests: it records every call in order, and
// can run a test's own code when events are pumped.

#include "sea/SeaState.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

struct DisplayCall {
    enum What { Paint, Population, Iterations, Pump };
    What what;
    std::int32_t a = 0; // x, sharks or n
    std::int32_t b = 0; // y or minnows
    std::int32_t c = 0; // kind
    bool operator==(const DisplayCall&) const = default;
};
DisplayCall PaintCall(std::int32_t x, std::int32_t y, CellKind kind);
DisplayCall PopulationCall(std::int32_t sharks, std::int32_t minnows);
DisplayCall IterationsCall(std::int32_t n);
DisplayCall PumpCall();
std::ostream& operator<<(std::ostream& out, const DisplayCall& call);

namespace recording {
extern std::vector<DisplayCall> calls; // every call since the last Reset
extern bool enabled;                   // false: the display does nothing at all
extern std::function<void()> onPump;   // run inside PumpMessages when set
extern std::int64_t clockSeconds;      // what the clock reads (ClockSeconds)
} // namespace recording

// Puts the sea state (ResetSeaState), the recording and the clock back to
// their start values, so each test begins from a fresh program.
void ResetSeaForTest();

// Every cell of currentSea as one kind, with both counts set to match.
void SetWholeSea(CellKind kind);
