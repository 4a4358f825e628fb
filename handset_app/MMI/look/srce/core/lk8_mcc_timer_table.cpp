// The MCC_TIMER selector table.
#include "handset_app/MMI/look/srce/core/lk8_mcc_timer_table.h"

#include "handset_app/ids/message_ids.h"

namespace {

struct Row {
  uint8_t selector;
  uint32_t timer_id;
  bool has_script;
};

constexpr Row kRows[] = {
    {0, MMI_AOC_TIMEOUT, true},
    {1, MMI_SWITCHOFF_TIMEOUT, true},
    {2, MMI_DISP_TIMER, false},
    {4, MMI_AUTO_ANSWER_TIMEOUT, true},
    {5, MMI_IDLE_SCREEN_TIMEOUT, true},
    {6, MMI_STK_HELP_TIMEOUT, false},
    {7, MMI_SMS_LED_TIMEOUT, true},
    {8, MMI_MINUTE_TIMER, true},
    {9, MMI_ANIMATION_TIMER, false},
    {14, MMI_VM_TIMER, false},
    {25, MMI_TESSAN_TIMER, false},
    {28, MMI_SMS_ALERT_TIMER, false},
    {29, MMI_MMS_ALERT_TIMER, false},
    {33, MMI_TESSAN_ANIM_TIMER, false},
    {40, MMI_MBOX_ANIM_TIMER, false},
    {41, MMI_SET_ANIM_TIMER, false},
    {42, MMI_ME_FREEZE_TIMER, false},
    {43, MMI_CALL_TEXT_SHIFT, true},
    {60, MMI_CALL_DTMF_STRING_TIMER, true},
    {70, MMI_CALL_RETRY_TIMER, true},
    {72, MMI_SMS_CB_REDISPLAY_TIMER, false},
    {73, MMI_ORVEX_STARTUP_TIMER, false},
    {74, MMI_ORVEX_AUD_PARAM_TIMER, false},
};

}  // namespace

LkTimerSelection lk_SelectMccTimer(uint8_t selector) {
  for (const Row& r : kRows) {
    if (r.selector == selector) return LkTimerSelection{r.timer_id, r.has_script};
  }
  return LkTimerSelection{MMI_NO_ACTION_TIMEOUT, false};
}
