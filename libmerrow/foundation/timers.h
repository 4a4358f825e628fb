// The call manager's 32 timers, on the board clock. Timer i reports with
// the signal number SIGRTMIN + i and the value i; its handler runs on the
// board's timer thread, never inside a signal handler.
#pragma once

#include <signal.h>

extern "C" {

enum { eTMR_Count = 32 };

// The handler's arguments: signal number, information (si_value holds the
// index), context (null).
typedef void (*mTMR_Handler)(int signo, siginfo_t* info, void* context);

// Frees all 32 indices; minute tick 0.
int mTMR_Init(void);
// Installs the handler of the index and creates its timer; 0, or -1.
int mTMR_Open(int index, mTMR_Handler handler);
// Arms the index's timer (created when it has none): first expiry after
// `first` seconds, then every `period` seconds (0: once); `first` 0
// disarms it. 0, or -1.
int mTMR_Start1SecTimer(int index, int first, int period);
// Deletes the index's timer and frees the index; 0, or -1.
int mTMR_Stop(int index);
int mTMR_IncreaseMinuteTick(void);
int mTMR_GetOneMinuteTick(void);

}  // extern "C"
