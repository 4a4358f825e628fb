// Start-up progress events for the MMI, traced.
#include <cstdio>
#include <cstring>

#include "handset_app/neighbours/voip_neighbours.h"

extern "C" void send_update_ind(const char* text, int event) {
  if (text == nullptr) text = "";
  if (strnlen(text, kUpdateIndTextLimit + 1) > static_cast<size_t>(kUpdateIndTextLimit)) {
    std::printf("send_update_ind: Message too big\n");
    return;
  }
  std::printf("send_update_ind: event %d: %s\n", event, text);
  std::fflush(stdout);
}

extern "C" void Net0_Send_Regi_Ind(void) {
  std::printf("Net0_Send_Regi_Ind: registered\n");
  std::fflush(stdout);
}

extern "C" void Net0_Disp_Unnamed_Regi(void) {
  std::printf("Net0_Disp_Unnamed_Regi: unnamed registration\n");
  std::fflush(stdout);
}

namespace {
// Feature codes of buttons 7 to 30, and whether a list arrived.
constexpr int kFirstFeatureButton = 7;
constexpr int kFeatureButtons = 24;
uint16_t g_feature_table[kFeatureButtons];
bool g_button_info_received = false;
}  // namespace

extern "C" void CallMgr_ButtonInfoRes(const CallMgr_Button* buttons, int count) {
  if (buttons == nullptr || count < 0) count = 0;
  if (count > kCallMgrButtonMax) count = kCallMgrButtonMax;
  std::printf("[CallMgr_ButtonInfoRes] count = %d\n", count);
  for (int i = 0; i < count; ++i) {
    const int n = buttons[i].buttonNumber - kFirstFeatureButton;
    if (n < 0 || n >= kFeatureButtons) continue;
    g_feature_table[n] = buttons[i].featureCode;
    std::printf("[CallMgr_ButtonInfoRes] index = %d, buttontype = %d\n", i, g_feature_table[n]);
  }
  if (count != 0) g_button_info_received = true;
  std::fflush(stdout);
}
