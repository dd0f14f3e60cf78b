#include "window/RunControl.h"

#include "sea/Generation.h"
#include "sea/SeaDisplay.h"
#include "sea/SeaState.h"
#include "vcl/Forms.h"

#include <cstdint>
#include <limits>

bool stopRequested = false;
bool stepRequested = false;
bool paused = false;

namespace {

bool loopActive = false;

bool Ending() {
    return Application->Terminated();
}

} // namespace

void RunLoop() {
    stopRequested = false;
    if (loopActive) {
        return;
    }
    loopActive = true;
    // Cleared however the loop ends, an exception from a generation included.
    struct LoopEnd {
        ~LoopEnd() { loopActive = false; }
    } loopEnd;

    while (!stopRequested && !Ending()) {
        // Paused: wait for the next event without using the processor, handle
        // it, and look again.
        while (paused && !Ending()) {
            Application->HandleMessage();
        }
        if (Ending()) {
            break;
        }
        if (stepRequested) {
            paused = true;
            stepRequested = false;
        }
        ComputeNextGeneration();
        CommitGeneration(); // ends with one PumpMessages
        // The count stays at its largest value once it gets there (some 85
        // hours of an unchanging sea) instead of overflowing.
        if (iterationCount < std::numeric_limits<std::int32_t>::max()) {
            iterationCount = iterationCount + 1;
        }
        ShowIterations(iterationCount);
    }
}
