#pragma once
// The seams of a sweep that the tests' build of the tool defines its own way
// (tests/batch/SweepMomentStop.cpp); the tool's own definitions are in
// SweepMomentNone.cpp.

#include <chrono>

// Named moments of a sweep at which the tool's state on the disk is of
// interest: a run just given to a worker ("run-given"), a run just
// handed on to the outputs ("run-handed-on"), every 1024 rows handed on
// ("rows"), the runs all made and the outputs not yet put in place
// ("swept"), a merge's file written and not yet put in place ("merged"),
// the chart or picture about to be drawn ("drawing"); and in a worker, a run
// just taken, before it is made ("run-begun"). The tool defines this as
// doing nothing; a build for the tests defines it to stop the tool at a
// chosen moment, as a crash or a scheduler would, or to hold it there while
// a test acts.
void SweepMoment(const char* name);

constexpr std::chrono::seconds CheckpointPeriod{2};
// How often the outputs are made durable: CheckpointPeriod in the tool, at
// every run in its build for the tests, so that what the disk holds at a
// moment does not hang on the clock.
std::chrono::milliseconds SweepCheckpointPeriod();
