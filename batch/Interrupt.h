#pragma once
// Ctrl+C, SIGTERM and SIGHUP ask the sweep to stop: the runs that finished
// are kept and the workers end.

#include <csignal>

extern volatile std::sig_atomic_t interruptRequested;

// Catches the three signals into interruptRequested. Without SA_RESTART, so
// that a wait in progress returns early.
void CatchInterrupts();
