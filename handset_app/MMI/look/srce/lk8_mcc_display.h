// The display opcodes' state: the current softkey record that the key
// waits read and the volume popup's re-run flag.
#pragma once

#include <cstdint>

struct LkSoftkeyRecord {
  uint8_t selector;
  uint16_t left;   // softkey text ids
  uint16_t right;
};
extern LkSoftkeyRecord gs_lk_CurrentSoftkeys;
extern uint8_t gv_lk_VolumePopupFlag;

// Softkey text 15, "Back", which stands for every "Exit" label.
constexpr uint16_t kLkSoftkeyBack = 15;

// The animated icon's step on MMI_ICON_TIMER.
void lk_AnimatedIconStep();
// Stops the animated icon of a kind code: the running icon's script slot
// cleared, MMI_ICON_TIMER stopped, no kind current and nothing running.
void lk_StopAnimatedIcon(uint8_t kind_code);
// Starts the animated icon of a kind code again from its first frame
// (codes 0 and 1 kind 3, 2 kind 4, 3 kind 5, 5 kind 6, others the kind in
// force); a kind without frames ends the animated icon. The text is not read.
void lk_RestartAnimatedIcon(uint8_t kind_code, const char* text);
