// The call manager's button list, kept and traced.
#include <cstdio>
#include <cstring>

#include "handset_app/neighbours/voip_neighbours.h"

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
