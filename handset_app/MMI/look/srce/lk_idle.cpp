// The idle screen's services.
#include "handset_app/MMI/look/srce/lk_idle.h"

#include <cstdio>
#include <cstring>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"

// Keeps the state behind the idle screen's network line, refresh timer and battery notice, and
// raises the missed-call box. A search goes from requested to shown and back to none: showing it
// saves the network line and overwrites it, and stopping it puts the saved line back. Redraw
// requests set a flag that lk_idle_RefreshTimerLogic turns into a run of MMI_IDLE_IN_TIMER. The
// functions share gs_lk_Idle and the look flags without a lock of their own.
LkIdleState gs_lk_Idle;

namespace {

constexpr BlockName kIdleBackgroundBlock = eep::block::HEE_SETTINGS_LCD;

// Both line buffers hold kLkNetworkLineSize bytes, so a longer text is cut to 63 characters and
// its terminator.
void Copy(char* to, const char* from) { std::snprintf(to, kLkNetworkLineSize, "%s", from); }

bool ShowsSearching() { return std::strcmp(gs_lk_Idle.network_line, lk_get_text(kLkTextSearching)) == 0; }

bool Registered() { return gv_net_RegState == 2 || gv_net_RegIndication == 1; }

bool SwitchingOff() { return (gs_look.v_flag.load() & FL_SWITCH_OFF) != 0; }

}  // namespace

void lk_idle_ResetItems() { gs_lk_Idle = LkIdleState{}; }

uint8_t lk_idle_BackgroundKind() {
  // A missing settings block reads as kind 0, which differs from the calendar kind 4.
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kIdleBackgroundBlock);
  return block != nullptr ? block[0] : 0;
}

void lk_idle_ShowMissedCalls() {
  const uint16_t count = gv_call_MissedCount;
  if ((gs_look.v_flag.load() & FL_KEYPAD_LOCKED) != 0 || count == 0) return;
  char noun[kLkMissedNounMax + 1];
  std::snprintf(noun, sizeof noun, "%s", lk_get_text(count == 1 ? kLkTextMissedCall : kLkTextMissedCalls));
  char number[8];
  std::snprintf(number, sizeof number, "%u", count);
  // The longest notice is 5 digits, a space, 45 noun characters and the terminator, 52 bytes in a
  // buffer of 55.
  char notice[sizeof number + sizeof noun + 1];
  std::snprintf(notice, sizeof notice, "%s %s", number, noun);
  lk_StopMmiTimer(MMI_DISP_TIMER);
  lk2_StopTimer(1);
  lk2_EndTimer(1);
  lk_DrawConfirmBox(1, lk_get_text(kLkTitleInformation), lk_get_sofk(kLkSoftkeyView), lk_get_sofk(kLkSoftkeyIgnore),
                    notice, 1);
}

uint8_t lk_idle_RequestSearchIndication(uint8_t value) {
  // A registered phone passes the caller's value through; otherwise the answer is 1, and with
  // gv_net_State at 2 no request is recorded.
  if (Registered()) return value;
  if (gv_net_State == 2) return 1;
  gs_lk_Idle.search_state = kLkSearchRequested;
  if (lk_idle_BackgroundKind() == kLkIdleCalendarBackground) gs_look.v_UpdateIdleScreen = 1;
  if (gs_lk_Idle.idle_screen_tag == kLkIdleScreenTagWorking) gs_lk_Idle.working_screen = 0;
  return 1;
}

void lk_idle_ShowSearchingText() {
  // Leaving early when the text is already up keeps the searching text itself from being saved as
  // the line to restore.
  if (Registered() || ShowsSearching()) {
    gs_lk_Idle.search_state = kLkSearchNone;
    return;
  }
  Copy(gs_lk_Idle.saved_network_line, gs_lk_Idle.network_line);
  Copy(gs_lk_Idle.network_line, lk_get_text(kLkTextSearching));
  lk_StopMmiTimer(MMI_IDLE_SEARCH_TIMER);
  // 256 ticks make 256 * 1000 / 128 = 2000 ms.
  lk_StartMmiTimerTicks(MMI_IDLE_SEARCH_TIMER, kLkSearchTicks, 0, kLkSearchTicks * 1000 / 128);
  gs_lk_Idle.search_state = kLkSearchShown;
}

const char* lk_idle_StopSearchingText(const char* value) {
  // The state is read before it is reset, because only a shown search has a timer to stop and a
  // line to restore.
  const uint8_t state = gs_lk_Idle.search_state;
  gs_lk_Idle.search_state = kLkSearchNone;
  if (state == kLkSearchNone) return value;
  if (state != kLkSearchShown) return value;
  lk_StopMmiTimer(MMI_IDLE_SEARCH_TIMER);
  if (lk_idle_BackgroundKind() == kLkIdleCalendarBackground) gs_look.v_UpdateIdleScreen = 1;
  // The check is on the text, not the state: a line written over the searching text in the
  // meantime is kept.
  if (ShowsSearching()) {
    gs_lk_Idle.network_line[0] = '\0';
    Copy(gs_lk_Idle.network_line, gs_lk_Idle.saved_network_line);
  }
  return gs_lk_Idle.network_line;
}

void lk_idle_RefreshTimerLogic() {
  if (!SwitchingOff() && gs_lk_Idle.off_mode == 0 && gs_lk_Idle.refresh_request != 0) {
    gs_lk_Idle.refresh_tag = kLkRefreshPending;
    gs_look.v_UpdateIdleScreen = 1;
    gs_lk_Idle.refresh_hold = 0;
    // A further request while the timer is pending starts it again with the full 1500 ms.
    lk_StartMmiTimerTicks(MMI_IDLE_IN_TIMER, kLkRefreshTicks, 0, kLkRefreshTicks * 1000 / 128);
  } else if (gs_lk_Idle.off_mode == 1 && gs_lk_Idle.refresh_tag != kLkRefreshHeldByAlert &&
             gs_lk_Idle.refresh_hold == 0 && (gs_look.v_flag.load() & (FL_INCALL | FL_AT_CALL)) == 0) {
    lk_StopMmiTimer(MMI_IDLE_IN_TIMER);
    lk_StartMmiTimerTicks(MMI_IDLE_IN_TIMER, kLkRefreshRestartTicks, 0, kLkRefreshRestartTicks * 1000 / 128);
  }
  // Cleared on every path, so a request that met neither branch, for example during switch-off, is
  // dropped and not kept for later.
  gs_lk_Idle.refresh_request = 0;
}

// Sets the request and uses it up in the same call; 0 tells the caller it was refused.
uint8_t lk_idle_RequestRedraw() {
  if (SwitchingOff() || gs_lk_Idle.off_mode != 0) return 0;
  gs_lk_Idle.refresh_request = 1;
  lk_idle_RefreshTimerLogic();
  return 1;
}

void lk_idle_StartAlertTimeoutTimer() {
  if (gs_lk_Idle.refresh_tag != kLkRefreshHeldByAlert) return;
  // Dropping the alert's tag and the hold lets the off-mode branch of lk_idle_RefreshTimerLogic
  // restart the timer again.
  gs_lk_Idle.refresh_tag = 0;
  gs_lk_Idle.refresh_hold = 0;
  lk_StartMmiTimerTicks(MMI_IDLE_IN_TIMER, kLkAlertRefreshTicks, 0, kLkAlertRefreshTicks * 1000 / 128);
}

// This query also changes state: when the flag is set but the request is gone or the lock is on,
// it withdraws both request and flag.
uint8_t lk_IsBatteryInfoPending() {
  if ((gs_look.v_flag.load() & FL_DISPLAY_BATTERY_INFO) == 0) return 0;
  if (gs_lk_Idle.battery_info_request != 0 && gs_lk_Idle.battery_info_lock == 0) return 1;
  gs_lk_Idle.battery_info_request = 0;
  gs_look.v_flag.fetch_and(~FL_DISPLAY_BATTERY_INFO);
  return 0;
}

uint8_t lk_idle_TextFitsOneLine(const char* text) {
  // A null text counts as fitting.
  if (text == nullptr) return 1;
  return lk_TextWidthCapped(text, static_cast<uint16_t>(std::strlen(text)), kLkIdleLineFont) <= kLkIdleLineWidth ? 1
                                                                                                                  : 0;
}

int lk_idle_ReturnValue(int value) { return value; }
