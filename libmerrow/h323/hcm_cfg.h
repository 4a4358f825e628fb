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

extern HCM_Cfg vHCM_Cfg;

// Zeroes vHCM_Cfg and fills it from the file; keys the file lacks stay 0.
void mHCM_CfgInit(void);
void mHCM_cfg_getCallSim(HCM_Cfg* cfg);

}  // extern "C"
