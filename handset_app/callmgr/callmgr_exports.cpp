// What the program exports to the call-manager library: the button list of
// the registration confirm and the hook state byte; the feature table's
// lookup and the switch-information request that fills it.
#include <cstdio>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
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

void CallMgr_SendSwitchInfoReq(const char* who) {
  std::printf("[%s] send SwitchInfoReq\n", who);
  CallMgr_Outlet().setSwitchInfoRequestType(kSwitchInfoFeatureButtons);
  mMSG_MsgHdr h{};
  h.type = mtCONTROL;
  h.subType = stFEATBTN;
  h.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueueHcm));
  if (CallMgr_Outlet().send(kCallMgrQueueHcm, &h, sizeof h) < 0) std::printf("Failed to send NSM message to HCM\n");
}

int CallMgr_findFB(int featureCode) {
  std::lock_guard<std::recursive_mutex> hold(CallMgr_Lock());
  if (!gv_CallMgr.buttonInfoReceived) {
    CallMgr_SendSwitchInfoReq("CallMgr_findFB");
    return 0;
  }
  for (int i = 0; i < kCaFbOwnButtons; ++i)
    if (gv_CallMgr.buttonType[i] == featureCode) return i;
  return 0;
}

extern "C" int OffHook(void) { return CallMgr_HookState(); }
