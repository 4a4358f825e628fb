#include "libmerrow/h323/config/hcm_cfg.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "libmerrow/foundation/config.h"

namespace {

std::mutex g_cfg_mu;
HCM_Cfg vHCM_Cfg;

// The value of one key, or nothing (out untouched) when the file lacks it.
bool Lookup(const char* key, char (&out)[128]) {
  char value[128] = {};
  if (mCFG_GetConf(kHCM_CfgPath, key, value, sizeof value) != 0) return false;
  memcpy(out, value, sizeof out);
  out[sizeof out - 1] = '\0';
  return true;
}

void Flag(const char* key, int32_t* out) {
  char value[128];
  if (Lookup(key, value)) *out = static_cast<int32_t>(strtol(value, nullptr, 10));
}

}  // namespace

extern "C" {

void mHCM_cfg_getCallSim(HCM_Cfg* cfg) {
  Lookup("TX_FILE", cfg->txFile);
  Lookup("RX_FILE", cfg->rxFile);
  Flag("TX_FLAG", &cfg->txFlag);
  Flag("RX_FLAG", &cfg->rxFlag);
  Flag("WAV_FLAG", &cfg->wavFlag);
}

void mHCM_CfgInit(void) {
  HCM_Cfg cfg{};
  mHCM_cfg_getCallSim(&cfg);
  std::lock_guard<std::mutex> lk(g_cfg_mu);
  vHCM_Cfg = cfg;
}

HCM_Cfg mHCM_cfg_get(void) {
  std::lock_guard<std::mutex> lk(g_cfg_mu);
  return vHCM_Cfg;
}

}  // extern "C"
