// The state of the call-manager main task h323Main, and what the layers
// it drives may ask of it: a restart of the H.323 stack, or an exit back
// to the wait for the system-initialisation message.
#pragma once

// States of h323Main.
enum {
  eHCM_WaitSysInit = 0,
  eHCM_OpenStack = 1,
  eHCM_Running = 2,
  eHCM_RestartRequested = 3,
  eHCM_ExitRequested = 4,
  // Waiting for the user's new extension and password: nothing is taken
  // from the HCM queue or the sockets until the wait is released.
  eHCM_WaitUser = 5,
};

extern "C" {

extern int h323_main_state;

// The stack is closed and opened again.
void mHCM_H323Main_Restart(void);
// The stack is closed and the task waits for SYSINIT again.
void mHCM_H323Main_Exit(void);

}  // extern "C"
