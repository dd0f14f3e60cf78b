// A sweep held at one of the tool's named moments, in the tool's build for
// the tests: the process that comes to the moment stops itself there and
// stands stopped until the test lets it go on. Whatever the test does in
// between (a signal, a folder in an output's place) happens with the sweep
// certainly at that moment, however fast or slow the machine and the build.
#pragma once

#include "ToolRunner.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// The tool's build for the tests, held at `moment` ("run-given:2": the
// tool, the second time it gives a run; "run-begun:1": each worker, as it
// takes its first run).
ToolSetup HeldAt(const std::string& moment, ToolSetup setup = {});

// Waits until `pid` stands stopped; false if it ended first or the timeout
// passed.
bool WaitUntilHeld(pid_t pid, std::chrono::milliseconds timeout = std::chrono::minutes(1));

// Waits until `count` children of `parent` stand stopped (the workers, at a
// worker's moment); the stopped children found by then.
std::vector<pid_t> WaitForHeldChildren(pid_t parent, std::size_t count,
                                       std::chrono::milliseconds timeout = std::chrono::minutes(1));

// Lets a held process go on (SIGCONT). A signal sent to it while it was
// held is taken as it goes on, before it does anything else.
void Release(pid_t pid);
