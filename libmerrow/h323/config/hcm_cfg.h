// The call-simulation options of the media sessions, read from
// "/home/h323ua.conf" before each opening of the stack.
#pragma once

#include <cstdint>

inline constexpr char kHCM_CfgPath[] = "/home/h323ua.conf";

struct HCM_Cfg {
  char txFile[128];
  char rxFile[128];
  int32_t txFlag;
  int32_t rxFlag;
  int32_t wavFlag;
};

extern "C" {

// Zeroes the options in force and fills them from the file; keys the file
// lacks stay 0.
void mHCM_CfgInit(void);
// Fills `cfg` from the file (its fields that the file names).
void mHCM_cfg_getCallSim(HCM_Cfg* cfg);
// A copy of the options in force (the debug shell prints them while
// h323Main may read them again).
HCM_Cfg mHCM_cfg_get(void);

}  // extern "C"
