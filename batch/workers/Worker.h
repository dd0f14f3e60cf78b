#pragma once
// The worker process's side of a sweep.

#include "batch/run/Experiment.h"
#include "batch/run/Sweep.h"
#include "batch/workers/Workers.h"

#include <sys/types.h>

// Reads the index of a run from `fd`, makes the run, sends its records back
// on `fd`, and so on until the parent shuts the socket; then ends the
// process. A run with a seed reseeds the whole simulation, so such runs can
// follow one another in one process; a run without one needs the random
// source as the program starts, so its worker makes one run only and ends.
// With an animation in `limits`, its bytes go back as they are made. The
// texts of `texts` are made here, with writers of their own, and go back as
// they are made; the rows go back only when `sendRows` is set, and counts of
// them otherwise. A worker
// ends with `parent`: it is killed when the parent dies, and leaves Ctrl+C at
// the terminal to the parent, which kills it.
[[noreturn]] void WorkerMain(int fd, pid_t parent, const Sweep& sweep, const RunLimits& limits,
                             const std::vector<WorkerText>& texts, bool sendRows);
