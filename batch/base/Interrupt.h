#pragma once
// Ctrl+C, SIGTERM and SIGHUP ask the sweep to stop: the runs that finished
// are kept and the workers end. A signal that was ignored when the tool
// started (as nohup ignores SIGHUP) stays ignored, here and in the workers.

#include <csignal>
#include <string>
#include <vector>

extern volatile std::sig_atomic_t interruptRequested;

// The stop signals: SIGINT, SIGTERM and SIGHUP, to hold back with
// sigprocmask where one must not come between two steps.
sigset_t StopSignals();

// Catches the three signals into interruptRequested, but for those ignored
// at start. Without SA_RESTART, so that a wait in progress returns early.
void CatchInterrupts();

// In a worker: Ctrl+C is the parent's to handle; SIGTERM, SIGHUP and SIGPIPE
// end the worker, but for those ignored at start.
void SetWorkerSignals();

// For a last step that cannot stop half-way to look at interruptRequested
// (drawing the chart): until LeaveEndAtOnce(), one of the three signals
// removes `unfinished` (temporary files), writes `message` (a line) on
// stderr and ends the tool with status 130 at once.
void EndAtOnceOnInterrupt(const std::vector<std::string>& unfinished, const std::string& message);
void LeaveEndAtOnce();
