// What the program exports to the call-manager library: the button list of
// the registration confirm and the hook state byte.
#include <cstdio>

#include "handset_app/callmgr/callmgr.h"
#include "libmerrow/foundation/program_services.h"

extern "C" void CallMgr_ButtonInfoRes(const CallMgr_Button* buttons, int count) {
  if (buttons == nullptr || count < 0) count = 0;
  if (count > kCallMgrButtonMax) count = kCallMgrButtonMax;
  std::lock_guard<std::recursive_mutex> hold(CallMgr_Lock());
  std::printf("[CallMgr_ButtonInfoRes] count = %d\n", count);
  for (int i = 0; i < count; ++i) {
    const int n = buttons[i].buttonNumber - kCaFbFirstButton;
    if (n < 0 || n >= kCaFbOwnButtons) continue;
    gv_CallMgr.buttonType[n] = buttons[i].featureCode;
    std::printf("[CallMgr_ButtonInfoRes] index = %d, buttontype = %d\n", i, gv_CallMgr.buttonType[n]);
  }
  if (count != 0) gv_CallMgr.buttonInfoReceived = true;
  std::fflush(stdout);
}

extern "C" int OffHook(void) { return CallMgr_HookState(); }
