/*
 * Drives the window program by clicks and keys, going on to the next Step only once the counter
 * shows the last one.
 */
#include "FrozenWindow.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

constexpr Point kTrackBarRandomness{552 + 145 / 2, 360 + 25 / 2};

} // namespace

std::vector<std::string> FrozenClock(const std::string& utcDateTime) {
    return {"LD_PRELOAD=" QUORRIN_FAKETIME_LIBRARY, "FAKETIME=" + utcDateTime, "TZ=UTC",
            "FAKETIME_DONT_FAKE_MONOTONIC=1",
            // The sanitized build wants its runtime first of the preloads.
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

void ScatterAndStep(Program& program, xsession::XClient& client, int chance, int steps) {
    program.Click(kButtonRandomFish);
    SetChanceAndStep(program, client, chance, steps);
}

void SetChanceAndStep(Program& program, xsession::XClient& client, int chance, int steps) {
    program.Click(kTrackBarRandomness);
    // Home undoes wherever the click left the slider, so the Rights count from the left end:
    // chance 7 takes three.
    client.Keys({{"Home"}});
    for (int i = 0; i < 10 - chance; ++i) {
        client.Keys({{"Right"}});
    }
    // The expected count starts at 1, so the counter must stand at 0 on entry.
    for (int generation = 1; generation <= steps; ++generation) {
        program.Click(kButtonStep);
        ASSERT_EQ(program.WaitForText(kEditIterations, std::to_string(generation)),
                  std::to_string(generation));
    }
}
