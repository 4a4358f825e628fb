/*
 * Holds the main task's state word, which two request functions overwrite by atomic release
 * stores.
 */
#include "libmerrow/main/hcm_state.h"

int h323_main_state = eHCM_WaitSysInit;

extern "C" {

void mHCM_H323Main_Restart(void) { __atomic_store_n(&h323_main_state, eHCM_RestartRequested, __ATOMIC_RELEASE); }
void mHCM_H323Main_Exit(void) { __atomic_store_n(&h323_main_state, eHCM_ExitRequested, __ATOMIC_RELEASE); }

}  // extern "C"
