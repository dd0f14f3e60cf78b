#pragma once
// The sweep: every run of the experiment the command line describes, made by
// the workers and handed on to each output asked for, which is put in place
// when it is whole.

#include "batch/base/StandardDescriptors.h"
#include "batch/commands/SweepOptions.h"

#include <string>
#include <vector>

// Runs the sweep of `options`, reading its --initial sea first; `command` is
// the command line, kept in the records. Returns the tool's exit status: 0
// when every output is in place, 1 after a failure, 2 after a bad argument
// found before any run, 130 after a stop signal (the runs finished before it
// kept, whole).
int RunSweepCommand(Options options, const std::vector<std::string>& command,
                    const ClosedAtStart& closed);
