// The fatal-signal report: one handler for the signals that mean the
// handset's own fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS,
// SIGTRAP) and the watchdog's SIGUSR1. The handler only counts and hands
// the signal's facts to a reporter thread, which logs the report under
// "SYS" at LOG_CRIT and then asks init to stop the system. The faulting
// thread does not go on into the fault again: it waits for the stop.
#pragma once

#include <signal.h>

// Installs the handler (SA_SIGINFO, empty mask) for the signals above and
// starts the reporter thread. A second call does nothing. 0, or -1.
int InstallFatalSignalHandlers();

void FatalSignalHandler(int sig, siginfo_t* info, void* context);

// Logs both thread tables at LOG_CRIT to the log opened by the caller.
void ThreadTableDump();

// Longest piece of a memory-map line in one log entry.
constexpr size_t kMapPiece = 254;
