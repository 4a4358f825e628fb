// The H.323 adaptation's debug commands (module HAL).
#pragma once

extern "C" {

// Registers the HAL commands. 0.
int mHAL_CmdAdd(void);
// "hal_show_rasstate": logs the registration state by name (level 8).
long mHAL_ShowRASState(void);
// "hal_nsm_test": the switch-information request type, then
// mtCONTROL/stFEATBTN to the HCM queue. 0, or -1 when the send failed.
long mHAL_NSMTest(long type);

}  // extern "C"
