// The window program with its clock frozen at one second, driven through the
// steps that the batch tool makes without a window: Random Fish at that
// second, the slider at 10 - chance, then Steps.
#pragma once

#include "ProgramDriver.h"

#include <string>
#include <vector>

// The environment that freezes the program's clock at `utcDateTime`
// ("2021-01-01 00:00:00"). The monotonic clock, which Qt's timers run on,
// keeps going.
std::vector<std::string> FrozenClock(const std::string& utcDateTime);

// Random Fish, the slider at 10 - chance (from its left end, one step right
// at a time), then `steps` Steps, each waited for on the counter.
void ScatterAndStep(e2e::Program& program, xsession::XClient& client, int chance, int steps);

// The same without Random Fish: the slider, then the Steps.
void SetChanceAndStep(e2e::Program& program, xsession::XClient& client, int chance, int steps);
