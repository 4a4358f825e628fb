// The call-manager main task h323Main: waits for the system-initialisation
// message, opens the H.323 stack (retrying every 4 seconds, restarting the
// phone after ten failures), then runs the select loop and dispatches one
// HCM queue message per cycle.
#pragma once

#include <cstdint>

#include "libmerrow/h323/config/hcm_cfg.h"
#include "libmerrow/main/hcm_state.h"

extern "C" {

extern int h323_run_count;
extern int vHCM_bSysInitFlag;
// Console trace level of the HCM module (-1 off).
extern int vHCM_FuncDebug;

// Trace level -1 and the SYSINIT flag cleared.
void mHCM_h323Main_Init(void);
void mHCM_Init(void);
// The thread body; returns only after mHCM_h323Main_Stop.
void* mHCM_h323Main(void* arg);
// Blocking receive of one HCM message: 1 for mtSYSINIT, -1 otherwise.
int mHCM_CallMainInit(void);
// One non-blocking receive and dispatch: the message type, or -1 (also
// while the RAS side waits for the user, when nothing is taken).
int mHCM_CallMain(int n);

// Asks h323Main to end its loop and wakes its waits (the program's end and
// tests; the handset's task never ends).
void mHCM_h323Main_Stop(void);

// "mHCM_CallMain: ..." style line of the HCM module: system log under
// "Voip", and "<HCM> ERROR[%d] - " or "<HCM> DEBUG[%d] - " on standard
// output while vHCM_FuncDebug reaches the level.
void mHCM_Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // extern "C"
