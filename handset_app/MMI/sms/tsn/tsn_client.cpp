#include "handset_app/MMI/sms/tsn/tsn_client.h"

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"

namespace {

TsnEngineEntry g_engine = nullptr;

}  // namespace

uint8_t TsnLayoutIndex = TSN_LAYOUT_FULL;

void tsn_InstallEngine(TsnEngineEntry entry) { g_engine = entry; }

uint32_t tsn_ClientEvent(uint32_t event, uint32_t param, uintptr_t data) {
  if (g_engine == nullptr) return 0;
  lk_StopWatchdogTimer();
  const uint32_t result = g_engine(event, param, data);
  lk_StartWatchdogTimer();
  return result;
}

uint32_t tsn_EngineMessage(uint32_t event, uint32_t param, uintptr_t data) {
  return g_engine != nullptr ? g_engine(event, param, data) : 0;
}

bool tsn_IsEngineInstalled() { return g_engine != nullptr; }
bool tsn_IsClientActive() { return tsn_GetDisplayMode() != kTsnModeNone; }
bool tsn_IsClientSoftkeyMode() { return tsn_GetDisplayMode() == kTsnModeSoftkeys; }

uint32_t tsn_GetDisplayMode() {
  uint32_t mode = kTsnModeNone;
  if (g_engine == nullptr) return kTsnModeNone;
  tsn_ClientEvent(kClientDisplayMode, 0, reinterpret_cast<uintptr_t>(&mode));
  return mode;
}
