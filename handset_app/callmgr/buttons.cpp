// The hook state with its indicator, the hook to tAudio, key events to
// tPhone, the fixed buttons and the presses of appearances and of the
// list's highlighted entry.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/callmgr/list_nav.h"
#include "libmerrow/foundation/program_services.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr int kFirstButtonCode = 14;
constexpr int kSecondFunction = 2;

// Pushes go through tPParse, which writes them in the order of the keys.
void Push(int code, int modifier) { CallMgr_PostProtoBtn(kCallMgrStProtoPush, code, modifier); }

}  // namespace

void CallMgr_SetHookState(int offHook) {
  const int state = offHook != 0 ? 1 : 0;
  const int was = CallMgr_HookState();
  CallMgr_StoreHookState(state);
  CallMgr_SetIndicator(kIndicatorOffHook, state);
  std::printf("Hook state change(hookstat=%d)\n", state);
  if (state == 1 && was == 0) wlc_set_PM(0);
  if (state == 0 && was != 0) CallMgr_SupervisorCallEnded();
}

void CallMgr_SendHookToAudio(int value) {
  mMSG_MsgHdr h{};
  h.type = mtSWHOOK;
  h.subType = value != 0 ? stSPEAKERON : stSPEAKEROFF;
  h.data = static_cast<uint32_t>(value);
  if (value == 0) CallMgr_Outlet().closeVoicePath();
  if (CallMgr_Outlet().send(kCallMgrQueueAal, &h, sizeof h) < 0) std::printf("Failed to send message to AAL\n");
  else std::printf("Sent msg to AAL\n");
}

int CallMgr_SendKeyEvent(int action, int key) {
  uint8_t m[36] = {};
  mMSG_MsgHdr h{};
  h.type = kCallMgrMtKeyEvent;
  h.subType = static_cast<uint32_t>(action);
  h.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueuePhone));
  std::memcpy(m, &h, sizeof h);
  const int32_t k = key;
  std::memcpy(m + 24, &k, sizeof k);
  if (CallMgr_Outlet().send(kCallMgrQueuePhone, m, sizeof m) < 0) std::fprintf(stderr, "Send msg fail\n");
  return 1;
}

int CallMgr_SendLampMsg(int subType) {
  mMSG_MsgHdr h{};
  h.type = kCallMgrMtLamp;
  h.subType = static_cast<uint32_t>(subType);
  h.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueuePhone));
  if (CallMgr_Outlet().send(kCallMgrQueuePhone, &h, sizeof h) < 0) std::fprintf(stderr, "Send msg fail\n");
  return 1;
}

void CallMgr_ClearSelectedDigits() {
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.selectedCA >= 0) CaFb_ClearDigits(gv_CallMgr.selectedCA);
}

void CallMgr_SendButton2() {
  Push(4, 0);
  CallMgr_ClearSelectedDigits();
}
void CallMgr_SendButton2Alt() { Push(4, kSecondFunction); }
void CallMgr_SendButton3() { Push(6, 0); }
void CallMgr_SendButton4() { Push(8, 0); }
void CallMgr_SendButton5() { Push(10, 0); }

void CallMgr_PressAppearance(int index) {
  if (index >= 0 && index < kCaFbCallAppearances) Push(2 * index + kFirstButtonCode, 0);
}

void CallMgr_PressHighlightedButton() {
  Guard g(CallMgr_Lock());
  int view = 0, top = 0, line = 0;
  CallMgr_GetScrollPos(&view, &top, &line);
  const int wanted = top + line;
  int n = 0;
  for (int i = 0; i < kCaFbCallAppearances; ++i) {
    const bool in = view != 0 ? CallMgr_IsConfiguredFb(i) != 0 : (pCaFb[i].flags & kCaFbFlagCa) != 0;
    if (!in) continue;
    if (n++ == wanted) {
      CallMgr_PressAppearance(i);
      return;
    }
  }
  CallMgr_PressAppearance(0);
}
