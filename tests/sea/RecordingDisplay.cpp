/*
 * Implements the display functions and the clock that the sea code calls, writing each display
 * call to one list in the order it happens. Tests build the calls they expect with the same
 * PaintCall, PopulationCall, IterationsCall and PumpCall and compare them whole. The list, the
 * switch, the pump hook and the clock are globals shared by all tests, so a test has to start with
 * ResetSeaForTest.
 */
#include "RecordingDisplay.h"

#include "SeaReset.h"
#include "sea/Clock.h"
#include "sea/SeaDisplay.h"

namespace {
// 2021-01-01 00:00:00 UTC, a second like any other.
constexpr std::int64_t StartClockSeconds = 1609459200;
} // namespace

namespace recording {
std::vector<DisplayCall> calls;
bool enabled = true;
std::function<void()> onPump;
std::int64_t clockSeconds = StartClockSeconds;
} // namespace recording

DisplayCall PaintCall(std::int32_t x, std::int32_t y, CellKind kind) {
    return {DisplayCall::Paint, x, y, kind};
}
DisplayCall PopulationCall(std::int32_t sharks, std::int32_t minnows) {
    return {DisplayCall::Population, sharks, minnows, 0};
}
DisplayCall IterationsCall(std::int32_t n) {
    return {DisplayCall::Iterations, n, 0, 0};
}
DisplayCall PumpCall() {
    return {DisplayCall::Pump, 0, 0, 0};
}

std::ostream& operator<<(std::ostream& out, const DisplayCall& call) {
    switch (call.what) {
    case DisplayCall::Paint:
        return out << "PaintCell(" << call.a << ", " << call.b << ", " << call.c << ")";
    case DisplayCall::Population:
        return out << "ShowPopulation(" << call.a << ", " << call.b << ")";
    case DisplayCall::Iterations:
        return out << "ShowIterations(" << call.a << ")";
    case DisplayCall::Pump:
        return out << "PumpMessages()";
    }
    // Reached only by a value outside the enum, which prints nothing.
    return out;
}

void PaintCell(std::int32_t x, std::int32_t y, CellKind kind) {
    if (recording::enabled) {
        recording::calls.push_back(PaintCall(x, y, kind));
    }
}

void ShowPopulation(std::int32_t sharks, std::int32_t minnows) {
    if (recording::enabled) {
        recording::calls.push_back(PopulationCall(sharks, minnows));
    }
}

void ShowIterations(std::int32_t n) {
    if (recording::enabled) {
        recording::calls.push_back(IterationsCall(n));
    }
}

void PumpMessages() {
    if (recording::enabled) {
        // Recorded before the hook runs, so whatever the hook makes the display do comes after the
        // pump in the list. A display switched off does not run the hook either.
        recording::calls.push_back(PumpCall());
        if (recording::onPump) {
            recording::onPump();
        }
    }
}

// The sea's tests set the clock, so that what Randomize reads is known and no
// second ends between two readings.
std::int64_t ClockSeconds() {
    return recording::clockSeconds;
}

void ResetSeaForTest() {
    ResetSeaState();
    // Cleared after the state reset, so the list starts empty even if that reset reached the
    // display.
    recording::calls.clear();
    recording::enabled = true;
    // A hook may hold references to the locals of a test that has ended.
    recording::onPump = nullptr;
    recording::clockSeconds = StartClockSeconds;
}

// Writes the kinds directly: nothing is recorded, and aux1, aux2, nextSea and iterationCount keep
// their values.
void SetWholeSea(CellKind kind) {
    for (auto& column : currentSea) {
        for (Cell& cell : column) {
            cell.kind = kind;
        }
    }
    sharkCount = kind == Shark ? SeaSize * SeaSize : 0;
    minnowCount = kind == Minnow ? SeaSize * SeaSize : 0;
}
