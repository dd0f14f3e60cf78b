#pragma once
// Named moments of a sweep at which the tool's state on the disk is of
// interest: a run just given to a worker ("run-given"), a run just
// handed on to the outputs ("run-handed-on"), every 1024 rows handed on
// ("rows"), the runs all made and the outputs not yet put in place
// ("swept"). The tool defines this as doing nothing (SweepMomentNone.cpp); a
// build for the tests defines it to stop the tool at a chosen moment, as a
// crash or a scheduler would.
void SweepMoment(const char* name);
