/*
 * Decides, for one message or timer expiry at a time, whether it is used up here or goes on to the
 * waiting script or the root stage. lk1_1rout_fsm sets the running screen aside in a Frame, clears
 * the live screen state so that handler scripts can start from state 0, and hands the event to
 * RouteTimer or RouteMessage. Afterwards it either puts the old screen back or cleans it up, if a
 * handler took over. The handlers share that frame, the current message p_mes, the flags in
 * gs_look, and the unlock and call-alert state in gs_lk_Rout, which lasts from one event to the
 * next.
 */
#include "handset_app/MMI/look/srce/lk1disp_route.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk8_mcc_display.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/lk_menu_icon.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk_call_front_end.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/layouts/call_layouts.h"
#include "handset_app/layouts/edp_layouts.h"
#include "handset_app/trace/trace.h"

// Lives across routing passes, unlike a Frame: a half-entered unlock sequence or a running call
// alert is picked up here by the next key or timer.
LkRoutState gs_lk_Rout;

namespace {

constexpr uint8_t kUiTrace = 27;
// Operations of the MMS process's messages.
constexpr unsigned kLkMmsInformation = 45;
constexpr unsigned kLkMmsNotification = 47;
constexpr unsigned kLkMmsNotificationOn = 52;
constexpr uint32_t kPapHeadset = 1u << 1;  // bit 1 of the peripheral connection word

// ---- Handler history ----------------------------------------------------------

const char* g_history[kLkHandlerHistory];
// Number of valid entries in g_history, oldest first. It stays at or below kLkHandlerHistory.
unsigned g_history_count = 0;

// When the list is full, the entries move down one place, the oldest falls out and the new name
// takes the last place. Only the pointer is stored, so the name must outlive the history, as a
// string literal does.
void Remember(const char* name) {
  if (g_history_count == kLkHandlerHistory) {
    // Source and destination overlap, hence memmove and not memcpy.
    std::memmove(g_history, g_history + 1, sizeof g_history - sizeof g_history[0]);
    --g_history_count;
  }
  g_history[g_history_count++] = name;
}

// ---- Routing frame ---------------------------------------------------------------

struct Frame {
  LkMeState saved;          // the suspended screen
  uint8_t saved_state = 0;  // its interpreter state
  bool keep = true;         // put it back at the end
  // RouteTimer starts from MCC_TAKEN and RouteMessage from MCC_TO_ROOT, so each replaces this
  // value before it looks at the event.
  uint8_t result = MCC_TO_ROOT;
};

bool InCall() { return (gs_look.v_flag.load() & (FL_INCALL | FL_AT_CALL)) != 0; }
// With several bits given, one set bit is enough; it does not test that all of them are set.
bool Flag(uint32_t bits) { return (gs_look.v_flag.load() & bits) != 0; }
bool InitOrWait() { return gs_look.v_state == MMI_STATE_INIT || gs_look.v_state == MMI_STATE_WAIT; }
void CallAlertStep(Frame& f);

// A handler script that keeps running (it waits) has taken over the screen.
void Start(Frame& f, const char* name) {
  // State 0 afterwards means that the script ran to its end and keep is left as it was. This only
  // ever clears keep, so a second script that finishes cannot bring back a screen that an earlier
  // one replaced.
  lk1_StartHandler(name);
  if (gs_look.s_me.state != MCC_ZERO_S) f.keep = false;
}
// The suspended screen is dropped: it is not put back.
void DropSaved(Frame& f) { f.keep = false; }

// lk1_1rout_fsm raises the redraw request before routing; this lowers it when the interrupted
// screen was in state 0. The request is still raised again at the end in the init and wait states
// or during a call.
void IfIdle(const Frame& f) {
  if (f.saved_state == MCC_ZERO_S) gs_look.v_UpdateIdleScreen = 0;
}

void StartSlotScript(uint32_t timer_id) {
  // The low byte of the timer id is the slot: an id ending in 0x12 selects slot 18. A slot beyond
  // the table, or one without a script, does nothing.
  const unsigned slot = timer_id & 0xFF;
  if (slot < kLkTimerScriptCount && gs_look.timer_scripts[slot] != nullptr) {
    lk2_12start_menu_edit_fsm(gs_look.timer_scripts[slot], nullptr);
  }
}

// Back to idle after two minutes without a key.
void NoActionTimeout(Frame& f) {
  // The disabling mark and the state come from the saved copy, because gs_look.s_me has been reset
  // and the prologue script has run in it since.
  if (f.saved.noaction_disabled != 0 || InitOrWait() || Flag(FL_INTERNAL_MENU | FL_INCALL | FL_AT_CALL) ||
      (gs_look.v_flag2.load() & FL_DEBUG_MODE) != 0 || f.saved_state == MCC_ZERO_S || lk_Sms().engine_softkey_mode()) {
    return;
  }
  // The contexts are cleared only after the idle script has been started, and the saved screen is
  // dropped so that lk1_1rout_fsm does not put it back over the idle screen.
  lk_StopMmiTimer(MMI_DISP_TIMER);
  lk1_StartHandler(kLkBackToIdleScript);
  gs_lk_ContextServices.lk6_2ClearContext(0);
  gs_lk_ContextServices.lk6_2ClearContext(1);
  gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
  lk_StopMmiTimer(MMI_MBOX_ANIM_TIMER);
  DropSaved(f);
}

// Timers the routing stage leaves to the waiting script or the root stage.
constexpr uint32_t kPassedTimers[] = {
    MMI_DISPLAY_TIMEOUT,   MMI_AUTO_ANSWER_TIMEOUT, MMI_STOPWATCH_TIMER,     MMI_TEXT_SHIFT,
    MMI_LIST_INDEX_ACTIVE, MMI_LIST_TEXT_SLIDING,   MMI_LIST_VALUE_SLIDING,  MMI_ALARM_OUT_ANIMATION,
    MMI_ALARM_OUT_NOINPUT, MMI_USER_DELAY,          MMI_DISPLAY_CURSOR,      MMI_GAME_TIMER1,
    MMI_GAME_TIMER2,       MMI_GAME_TIMER3,         MMI_ME_FREEZE_TIMER,     MMI_TGETKEY_TIMEOUT_TIMER,
    MMI_USER_WAIT_TIMER,   kLkAutoLockTimer,        MMI_MMS_ALERT_TIMER,     MMI_VIB_TIMER,
};
// Timers after which the idle screen is redrawn.
constexpr uint32_t kIdleRedrawTimers[] = {
    MMI_TGETKEY_TIMEOUT_TIMER, MMI_DISPLAY_TIMEOUT,  MMI_NO_ACTION_TIMEOUT,       MMI_DISPLAY_SPN_PLMN_TIMER,
    MMI_SMS_ALERT_TIMER,       MMI_MMS_ALERT_TIMER,  MMI_IDLE_IN_TIMER,           MMI_IDLE_SEARCH_TIMER,
    MMI_INIT_DELAY_TIMER,      MMI_CALL_RETRY_TIMER, MMI_SMS_CB_REDISPLAY_TIMER,
};

// The array is taken by reference so that its length is deduced, and an id added to a table is
// searched without further change.
template <size_t N>
bool In(const uint32_t (&ids)[N], uint32_t id) {
  for (uint32_t v : ids) {
    if (v == id) return true;
  }
  return false;
}

// Used both to start the tick and to keep it going, so the two places agree on when a call still
// needs it.
bool CallTickDue() {
  return gs_lk_CallFrontEnd.CallMgr_HasOwnCall() != 0 && gv_net_NetworkState.load() == kNetStateRegistered;
}

// An expiry is used up unless its case says otherwise. An id without a case goes on only if it is
// listed in kPassedTimers; an unknown one is swallowed here.
void RouteTimer(Frame& f, uint32_t id) {
  f.result = MCC_TAKEN;
  switch (id) {
    case MMI_AOC_TIMEOUT:
      // The tick goes out before the test, so an expiry that then stops the timer has still sent
      // its own.
      gs_lk_CallFrontEnd.CallMgr_SendTick();
      if (CallTickDue()) lk_StartMmiTimerTicks(id, kLkCallTickTicks, 1, 1000);
      else lk_StopMmiTimer(id);
      return;
    case MMI_SWITCHOFF_TIMEOUT:
    case MMI_IDLE_SCREEN_TIMEOUT:
    case MMI_STK_HELP_TIMEOUT:
    case MMI_SMS_LED_TIMEOUT:
    case MMI_MINUTE_TIMER: StartSlotScript(id); return;
    case MMI_CALL_TEXT_SHIFT:
      if (InCall()) StartSlotScript(id);
      else lk_StopMmiTimer(id);
      return;
    case MMI_NO_ACTION_TIMEOUT: NoActionTimeout(f); return;
    // Flips the bit at each expiry, so successive expiries alternate between its two settings.
    case MMI_DISPLAY_SPN_PLMN_TIMER: gs_look.v_flag2.fetch_xor(FL_FIRST_SPN_DISPLAY); return;
    case MMI_IDLE_IN_TIMER:
      lk_StopMmiTimer(id);
      gs_lk_Rout.idle_entry_done = 1;
      return;
    case MMI_REDIALMODE_TIMER:
      lk_StopMmiTimer(id);
      // lk1_StartHandler, unlike Start, never touches keep, so the old screen has to be dropped
      // explicitly below.
      gs_lk_DriverServices.generate_key_tone(81);
      lk1_StartHandler(kLkSettingsCleanUpScript);
      lk1_StartHandler("mcc_call_mo_setup");
      DropSaved(f);
      return;
    // Reached one second after a switch-off indication that found a screen open; the steps are
    // those APPI_PAP_SWITCH_OFF_IND takes at once when the state was 0.
    case MMI_POWER_OFF_DELAY_TIMER:
      lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
      DropSaved(f);
      gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
      lk2_11init_menu_edit_fsm();
      lk1_StartHandler(kLkSwitchOffScript);
      return;
    case MMI_TITLE_SLIDING_TIMER: lk_TitleScrollStep(false); return;
    case MMI_DISP_TIMER:
      // The call front end has the first claim on this timer; the menu text scrolls only when it
      // returns 0.
      if (gs_lk_CallFrontEnd.CallMgr_ScrollStep() == 0) lk_MenuTextScrollStep(id);
      return;
    case MMI_DEFAULT_TIMER: lk_MenuTextScrollStep(id); return;
    case MMI_DMENU_TIMER: lk_IconMenuHighlightStep(); return;
    case MMI_ICON_TIMER: lk_AnimatedIconStep(); return;
    case MMI_ANIMATION_TIMER:
      // The animation belongs to the suspended screen, so the saved copy is passed and not the
      // live state. A return of 0 lets the expiry go on.
      f.result = ani_timer_display(&f.saved) != 0 ? MCC_TAKEN : MCC_TO_ROOT;
      return;
    case MMI_IDLE_SEARCH_TIMER: lk_idle_StopSearchingText(nullptr); return;
    case MMI_INDICATOR_FLASH_TIMER: gs_lk_IndicatorServices.lk_FlashIndicators(); return;
    case MMI_WATCHDOG_TIMER: lk_WatchdogTimerExpired(); return;
    case MMI_SMS_CB_REDISPLAY_TIMER: gs_look.v_CbDisplayRequest = 1; return;
    case MMI_SMS_VIB_TIMER: lk_Sms().alert_step(); return;
    case MMI_MMS_VIB_TIMER: lk_Mms().alert_step(1); return;
    case MMI_VIB_TIMER:
      // Other users of the timer (previews, alarms, games) take it on.
      f.result = MCC_TO_ROOT;
      CallAlertStep(f);
      return;
    case MMI_MMS_GIF_FRAME_TIMER: lk_Mms().gif_frame_step(); return;
    case MMI_MMS_ALERT_TIMER:
      lk_Mms().alert_repeat();
      f.result = MCC_TO_ROOT;
      return;
    case MMI_SMS_ALERT_TIMER: lk_Sms().reminder_expired(); return;
    case MMI_TESSAN_TIMER: lk_Sms().engine_timer_expired(); return;
    case MMI_TESSAN_ANIM_TIMER: lk_Sms().chooser_timer_expired(); return;
    case MMI_MBOX_ANIM_TIMER: lk_Sms().mbox_animation_step(); return;
    case MMI_RTC_INIT_REQ_TIMER: lk1_StartHandler("mcc_org_bs_3"); return;
    case MMI_AUTOPOWER_OFF_TIMER:
      lk1_StartHandler("mcc_lk_auto_power_off");
      DropSaved(f);
      return;
    case MMI_INIT_DELAY_TIMER:
      gs_lk_Rout.spn_display_done = 1;  // the network module tells which name it supports
      return;
    case MMI_UNLOCK_HINT_TIMER: gs_lk_Rout.unlock_pending = 0; return;
    case MMI_UNLOCK_SEQUENCE_TIMER:
      // With this request set, the expiry is passed on and the sequence is left alone. Otherwise
      // the time for the digits has run out and those collected are forgotten, so 1, 1, a long
      // pause and 2 does not unlock.
      if (gs_look.v_RelockRequest[0] != 0) {
        f.result = MCC_TO_ROOT;
        return;
      }
      gs_lk_Rout.unlock_count = 0;
      std::memset(gs_lk_Rout.unlock_sequence, 0, sizeof gs_lk_Rout.unlock_sequence);
      return;
    default:
      if (In(kPassedTimers, id)) f.result = MCC_TO_ROOT;
      return;
  }
}

// ---- Keys ---------------------------------------------------------------------------

// A locked keypad: 1, 1, 2 within the unlock-sequence time unlocks it for
// an emergency call.
void EmergencySequence() {
  // unlock_count holds the number of leading 1s and stops at 2, so 1, 1, 1, 2 unlocks as well.
  // With 1, 2 the count is only 1 when the 2 arrives, and the sequence starts over, as it does
  // after any other key.
  LkRoutState& r = gs_lk_Rout;
  // key_char is compared as the number 1 or 2, not as a character code. A key that is not a digit
  // counts as 0 and so breaks the sequence.
  const uint8_t digit = p_mes.key_code == kLkKeyDigit ? p_mes.key_char : 0;
  if (digit == 1) {
    if (r.unlock_count < 2) r.unlock_sequence[r.unlock_count++] = 1;
    lk_StartMmiTimer(MMI_UNLOCK_SEQUENCE_TIMER, kLkUnlockSequenceMs);
    return;
  }
  // Worked out before the count is cleared; in the other order the 2 would never find a count of
  // 2.
  const bool emergency = digit == 2 && r.unlock_count == 2;
  r.unlock_count = 0;
  std::memset(r.unlock_sequence, 0, sizeof r.unlock_sequence);
  if (!emergency) return;
  r.emergency_unlock = 1;
  gs_lk_DriverServices.lk4_KeylockInd(0);
  lk_StartMmiTimer(MMI_UNLOCK_SEQUENCE_TIMER, kLkUnlockSequenceMs);
}

// A start of a running timer leaves it as it runs: stopped first, so the
// two minutes count from this key.
void RestartNoAction(const char* trace) {
  // Nothing is counted in the init and wait states, where NoActionTimeout would do nothing either.
  if (InitOrWait()) return;
  lk_StopMmiTimer(MMI_NO_ACTION_TIMEOUT);
  lk_StartMmiTimer(MMI_NO_ACTION_TIMEOUT, kLkNoActionMs);
  tra1_3trace(kUiTrace, "%s", trace);
}

// Handles the decoded key. A locked keypad feeds the unlock sequence and passes the key on, an
// unlocked one restarts the no-action time and runs the editor's key script, and a matching
// shortcut replaces the screen and uses the key up.
void KeyInfo(Frame& f) {
  gs_look.v_KeyHeld = 1;
  // Tested before the backlight call, so a key ignored here does not light the display.
  if (Flag(FL_SWITCH_OFF | FL_IGNORE_KEY_PRESS)) {
    f.result = MCC_TAKEN;
    return;
  }
  // Each key lights the display for the lighting time again.
  lk4_BackLight(0, 0, 1);
  if (Flag(FL_KEYPAD_LOCKED)) {
    // While locked, only these key codes run the settings clean-up; EmergencySequence sees every
    // key, since a wrong one must break the sequence.
    switch (p_mes.key_code) {
      case 8: case 9: case 14: case 16: case 18: case 19: lk1_StartHandler(kLkSettingsCleanUpScript); break;
      default: break;
    }
    EmergencySequence();
    f.result = MCC_TO_ROOT;
    return;
  }
  lk1_StartHandler(kLkSettingsCleanUpScript);
  RestartNoAction("RESTART NOACTION TIMER<INIT>");
  lk1_StartHandler(kLkEditorKeyScript);
  const LkMeState& s = f.saved;
  if (s.shortcut_script != nullptr &&
      lk2_33key_in_filter(p_mes.key_code, p_mes.key_char, static_cast<uint16_t>(s.shortcut_keys), 0, p_mes.key_type)) {
    // The screen goes on the context stack; the shortcut takes over.
    const MccRecord* shortcut = s.shortcut_script;
    // The suspended screen becomes the live one again, edit buffer included, so that the context
    // store below works on the screen as it was before routing began.
    gs_look.s_me = f.saved;
    lk3_RestoreEditBufferFromContext();
    // DropSaved below makes lk1_1rout_fsm hand f.saved to lk6_CleanUpContext. Its edit copy and
    // restore slots are emptied first, or the clean-up would work on things that the live buffer
    // and the stored context now hold.
    f.saved.edit_copy = LookEditBuffer{};  // the live buffer now holds it
    for (LkRestoreSlot& slot : f.saved.restore) slot = LkRestoreSlot{};  // the stored copy owns them
    lk3_SnapshotEditBuffer();              // the texts outlive the store
    gs_lk_ContextServices.lk6_0StoreContext(2, 0);
    lk3_RestoreEditBufferSnapshot();
    lk2_12start_menu_edit_fsm(shortcut, nullptr);
    DropSaved(f);
    f.saved_state = MCC_ZERO_S;
    f.result = MCC_TAKEN;
    return;
  }
  f.result = MCC_TO_ROOT;
}

// Comes with the raw press and is always used up. It deals with the pending relock requests, the
// auto-lock and the no-action time, while KeyInfo handles what the key means.
void KeyPressed(Frame& f) {
  tra1_3trace(kUiTrace, "APPI_EDP_KEY_PRESSED_IND");
  f.result = MCC_TAKEN;
  // The entries are counted from 0 here and from 1 in UnlockForAlert: relock[2] is request 3, set
  // by an alarm, and relock[3] is request 4, set by an incoming call.
  uint8_t* relock = gs_look.v_RelockRequest;
  if (relock[2] != 0) {
    // After an alarm: kept while a headset is plugged.
    if ((gs_lk_Services.pap_GetConnectionWord() & kPapHeadset) != 0) {
      tra1_3trace(kUiTrace, "gv_KeyLock_pap_peripherals%d", 1);
      tra1_3trace(kUiTrace, "headset plugIN");
    } else {
      relock[2] = 0;
      tra1_3trace(kUiTrace, "No__headset plugIN");
    }
  }
  // The first press after the call's unlock moves the request on to the next entry, so this step
  // happens once per unlock.
  if (relock[3] != 0) {
    relock[3] = 0;
    relock[4] = 1;
  }
  // A press on an unlocked keypad ends the auto-lock countdown; on a locked one there is nothing
  // left to count down to.
  if (gs_look.v_AutoLockRunning != 0 && !Flag(FL_KEYPAD_LOCKED)) {
    lk_StopMmiTimer(kLkAutoLockTimer);
    gs_look.v_AutoLockRunning = 0;
  }
  if (Flag(FL_KEYPAD_LOCKED)) {
    gs_look.v_UpdateIdleScreen = 0;
    return;
  }
  if (!Flag(FL_SWITCH_OFF)) {
    RestartNoAction("RESTART NOACTION TIMER");
    lk1_StartHandler(kLkEditorKeyPressScript);
    if (f.saved_state == MCC_EDIT_S || gs_look.v_state == MMI_STATE_WAP) lk1_StartHandler(kLkSettingsCleanUpScript);
  }
  gs_look.v_UpdateIdleScreen = 0;
}

void KeyReleased(Frame& f) {
  gs_look.v_KeyHeld = 0;
  lk1_StartHandler(kLkEditorReleaseScript);
  const RtkMessage* m = p_mes.message;
  // The message must reach beyond the start of press before it is read as an EdpKeyInd. A shorter
  // one still runs the release script, but the call front end is not told of the release.
  if (m != nullptr && m->length > offsetof(EdpKeyInd, press)) {
    const auto* key = reinterpret_cast<const EdpKeyInd*>(m);
    gs_lk_CallFrontEnd.CallMgr_Key(kLkKeyRelease, key->type, key->press);
  }
  if (Flag(FL_SWITCH_OFF)) {
    f.result = MCC_TAKEN;
    return;
  }
  // The folder state the editor-interface module keeps: open until it is built.
  tra1_3trace(kUiTrace, "FOLDER OPEN/CLOSE CONSUMED");
  gs_look.v_UpdateIdleScreen = 0;
  f.result = MCC_TO_ROOT;
}

// ---- Messages ----------------------------------------------------------------------

// Indications of no case of their own, accepted by MMI state.
void AcceptByState(Frame& f, uint16_t id) {
  // An id in the state's first table goes on with the idle redraw request untouched. One found
  // only in the second table goes on with the request lowered, and one in neither is used up.
  if (lk1_FindEvent(lk1_IndTableOfState(gs_look.v_state), id) != nullptr) {
    f.result = MCC_TO_ROOT;
    return;
  }
  const LkIndTable* no_disp = lk1_NoDispTableOfState(gs_look.v_state);
  gs_look.v_UpdateIdleScreen = 0;
  // A state without a second table counts as one in which the id is not listed.
  f.result = no_disp != nullptr && lk1_FindEvent(*no_disp, id) != nullptr ? MCC_TO_ROOT : MCC_TAKEN;
}

// relock_request counts from 1 and is used as an index less one, so 0 must not be passed. The
// request is recorded only if the keypad really was locked; otherwise just the auto-lock is
// stopped, so that it does not lock the keypad during the alert.
void UnlockForAlert(uint8_t relock_request) {
  if (Flag(FL_KEYPAD_LOCKED)) {
    gs_look.v_flag.fetch_and(~FL_KEYPAD_LOCKED);
    gs_lk_DriverServices.lk4_KeylockInd(0);
    gs_look.v_RelockRequest[relock_request - 1] = 1;
    gs_lk_Rout.unlock_pending = 0;
    gs_look.v_UnlockHint = 0;
    gs_look.v_LockShown = 0;
  } else {
    lk_StopMmiTimer(kLkAutoLockTimer);
    gs_look.v_AutoLockRunning = 0;
  }
}

// A parameter byte of the current message (offset from byte 8), 0 when
// the message is shorter.
uint8_t ParamByte(size_t offset) {
  // The size comes from the memory block and not from the message's length field. For offset 0 the
  // block must be at least one byte larger than the header. Callers cannot tell a missing byte
  // from one that holds 0.
  size_t size = 0;
  if (p_mes.message == nullptr || !RtkIsLiveBlock(p_mes.message, &size) || size <= sizeof(RtkMessage) + offset) {
    return 0;
  }
  return RtkParams(p_mes.message)[offset];
}

// The auto-answer setting 1 to 7 (bits 0 to 2 of byte 3 of settings block
// 0x0F0B), 0 when off.
uint8_t AutoAnswerSetting() {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkAutoAnswerBlock);
  // The mask drops the other settings in the byte: 0x0D gives 5 and 0x08 gives 0. A block that
  // cannot be read counts as off.
  return block != nullptr ? static_cast<uint8_t>(block[kLkAutoAnswerByte] & 7) : 0;
}

// ---- Call alert ---------------------------------------------------------------------

void Vibrator(uint8_t on) {
  // The flag follows the motor. StopCallAlert and CallAlertStep read it to learn whether the
  // vibrator is on, so the call alert switches it through here.
  mmi_vib_on_flag = on;
  hmel1_SetMultiPolyMelodyVibrator(on);
}

// Quiet mode vibrates unless setting 25 (bit 7 of byte 3 of the sound
// settings) forbids it.
bool QuietVibration() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
  // The bit forbids, so 0x80 in the byte means no vibration and 0x7F allows it. Without a settings
  // block vibration is allowed.
  return b == nullptr || (b[3] & 0x80) == 0;
}

void StopCallAlert() {
  // MMI_VIB_TIMER has other users. Without this test, a ringer update with no call alert running
  // would stop a timer that belongs to one of them.
  if (gs_lk_Rout.call_alert == 0) return;
  gs_lk_Rout.call_alert = 0;
  lk_StopMmiTimer(MMI_VIB_TIMER);
  if (mmi_vib_on_flag != 0) Vibrator(0);
  hen7_72MelodyLedOff();
}

// The ringer on: the alert type's vibration or light (the ringing script
// rings the other types itself).
void StartCallAlert() {
  mmi_call_vib_counter = 0;
  uint32_t ms = 0;
  // Quiet mode comes before the alert type, so a call set to light or ring only vibrates too. If
  // quiet vibration is forbidden, nothing starts and call_alert stays 0.
  if (mmi_quiet_mode_onoff.load() != 0) {
    if (!QuietVibration()) return;
    Vibrator(1);
    ms = kLkCallVibQuietMs;
  } else if (cal_VibrationMode == kLkAlertVibrate || cal_VibrationMode == kLkAlertVibrateThenRing) {
    Vibrator(1);
    ms = kLkCallVibOnMs;
  } else if (cal_VibrationMode != kLkAlertLight) {
    return;
  } else {
    gs_lk_Rout.call_led = 1;
    hen7_71MelodyLedOn();
    ms = kLkCallLedMs;
  }
  // Set only once a vibration or light has begun; CallAlertStep ignores expiries of the shared
  // timer while it is 0.
  gs_lk_Rout.call_alert = 1;
  lk_StartMmiTimer(MMI_VIB_TIMER, ms);
}

// A step of the call alert's cadence; "vibrate then ring" rings after its
// vibrations.
void CallAlertStep(Frame& f) {
  // An expiry kept by a screen and given again later finds the timer
  // running: only the expiry itself steps.
  if (gs_lk_Rout.call_alert == 0 || RtkTimerExtractValue(MMI_VIB_TIMER) != 0) return;
  // Looked up again at each step, so switching quiet mode during the ringing changes the cadence
  // at the next expiry. In quiet mode the on and off times are equal.
  if (mmi_quiet_mode_onoff.load() != 0) {
    Vibrator(mmi_vib_on_flag != 0 ? 0 : 1);
    lk_StartMmiTimer(MMI_VIB_TIMER, kLkCallVibQuietMs);
    return;
  }
  // What is left here is the light: it changes between on and off at equal intervals.
  if (cal_VibrationMode != kLkAlertVibrate && cal_VibrationMode != kLkAlertVibrateThenRing) {
    gs_lk_Rout.call_led = gs_lk_Rout.call_led != 0 ? 0 : 1;
    if (gs_lk_Rout.call_led != 0) hen7_71MelodyLedOn();
    else hen7_72MelodyLedOff();
    lk_StartMmiTimer(MMI_VIB_TIMER, kLkCallLedMs);
    return;
  }
  // The vibration had paused, so it goes on again for kLkCallVibOnMs; the pauses last
  // kLkCallVibOffMs.
  if (mmi_vib_on_flag == 0) {
    Vibrator(1);
    lk_StartMmiTimer(MMI_VIB_TIMER, kLkCallVibOnMs);
    return;
  }
  Vibrator(0);
  // Counted when a vibration ends, not when it begins. If kLkCallVibBeforeRing were 3, the melody
  // would start at the end of the third vibration, with no pause before it.
  ++mmi_call_vib_counter;
  if (cal_VibrationMode == kLkAlertVibrateThenRing && mmi_call_vib_counter >= kLkCallVibBeforeRing) {
    // The alert is closed before the melody script starts, so a later expiry of this timer no
    // longer steps the cadence. The vibrator is already off at this point.
    gs_lk_Rout.call_alert = 0;
    lk_StopMmiTimer(MMI_VIB_TIMER);
    Start(f, kLkRingMelodyScript);
    return;
  }
  lk_StartMmiTimer(MMI_VIB_TIMER, kLkCallVibOffMs);
}

void RingerUpdate(Frame& f) {
  // The constant counts from the start of the message while ParamByte counts from the end of the
  // header, hence the subtraction: with a header of 8 bytes, position 10 becomes offset 2. A
  // message that is too short reads as state 0.
  const uint8_t state = ParamByte(kCallRingerStateAt - sizeof(RtkMessage));
  gs_lk_Rout.ringer_state = state;
  f.result = MCC_TAKEN;
  // The old alert ends before the new state is looked at, so a repeated update restarts the
  // cadence and does not run two at once.
  StopCallAlert();
  // Either script may show the call screen: a script left waiting keeps it.
  Start(f, "mcc_call_stop_melody");
  // State 0 leaves the handset silent. kLkRingerOnce also starts neither the default melody nor
  // the vibration here, and no automatic answer is timed.
  if (state == 0 || state == kLkRingerOnce) return;
  Start(f, "mcc_call_default_melody_on");
  StartCallAlert();
  // The handset rings the setting times 3 seconds before it answers.
  const uint8_t setting = AutoAnswerSetting();
  // A setting of 4 answers after 12 seconds. With 0 the timer is not started.
  if (setting != 0) lk_StartMmiTimer(MMI_AUTO_ANSWER_TIMEOUT, setting * kLkAutoAnswerStepMs);
}

// Messages of the MMS process: the MMS module sees each first (one that
// is not an answer a script waits for moves its own chains on); then by
// their operation (bits 3 to 8 of the id), the answer a waiting module
// call expects going on to it.
void RouteMmsMessage(Frame& f, uint16_t id) {
  // A waited-for answer is the script's: a build-and-send wait or a
  // user-event wait takes it.
  const bool answer = lk_Mms().check_reply_message(id) != 0;
  // An awaited answer skips this step, so it does not also move the module's own chains on.
  if (!answer) lk_Mms().process_message(id, p_mes.message);
  if (answer || (f.saved_state == MCC_BSRP_S && gs_lk_Services.lk_IsModuleReply(&p_mes, f.saved.p_mcc) != 0)) {
    f.result = MCC_TO_ROOT;
    return;
  }
  // The low three bits and those above bit 8 are ignored: an id whose bits 3 to 8 amount to 0x178
  // gives operation 47, the notification.
  const unsigned operation = (id >> 3) & 0x3F;
  f.result = MCC_TAKEN;
  if (operation == kLkMmsNotification) {
    Start(f, "mcc_mms_notification");
  } else if (operation < kLkMmsNotification) {
    if (operation == kLkMmsInformation) f.result = MCC_TO_ROOT;
  } else if (operation == kLkMmsNotificationOn) {
    Start(f, "mcc_mms_notification_on");
    if (f.saved_state == MCC_GETKEY_MSGBOX_IN_MMS_S) f.result = MCC_TO_ROOT;
  }
}

// Ids with a case here are settled first, whoever sent them. The rest are judged by sender and
// class: MMS messages go to RouteMmsMessage, indications not from PID_EDP to AcceptByState, and
// what remains goes on to the root stage.
void RouteMessage(Frame& f, RtkMessageId id) {
  f.result = MCC_TO_ROOT;
  switch (id) {
    case MOBI_HAU_CHANGE_ORGAN_IND:
      Start(f, "mcc_call_change_organ_ind");
      f.result = MCC_TAKEN;
      return;
    case MOBI_CYC_MAINLIGHT_FULL_OFF_IND:
      // The clock appears only over an undisturbed idle screen: operational, state 0, and with no
      // call, endless melody, new message or missed call showing. The indication is used up either
      // way.
      if (gs_look.v_state == MMI_STATE_OPERATIONAL && !Flag(FL_SWITCH_OFF) && f.saved_state == MCC_ZERO_S &&
          !Flag(FL_INCALL | FL_AT_CALL | FL_PLAYING_INFINITE_MELODY | FL_NEWSMS_SCREEN | FL_MISSEDCALL_SCREEN |
                FL_DATA_CALL)) {
        tra1_3trace(kUiTrace, "WHITE CLOCK");
        lk1_StartHandler("mcc_lk_power_save_clock");
      }
      f.result = MCC_TAKEN;
      return;
    case MOBI_HKBD_NO_MEANING_KEY_IND:
      // A key pressed while the display was off only lights it.
      if (!Flag(FL_SWITCH_OFF)) lk4_BackLight(0, 0, 1);
      gs_look.v_UpdateIdleScreen = 1;
      f.result = MCC_TAKEN;
      return;
    case APPI_PAP_BAT_FIELD_STATUS_IND:
      if (Flag(FL_SWITCH_OFF)) {
        f.result = MCC_TAKEN;
        return;
      }
      Start(f, "mcc_pap_ip_0");
      // The flag is read after the script has run, so a change that the script makes to it counts
      // for this same message.
      f.result = Flag(FL_DISPLAY_BATTERY_INFO) ? MCC_TO_ROOT : MCC_TAKEN;
      IfIdle(f);
      return;
    case APPI_PAP_CONNECTION_STATUS_IND:
      Start(f, "mcc_pap_ip_5");
      f.result = MCC_TAKEN;
      return;
    case APPI_PAP_HFK_CONNECTION_STATUS_IND:
      tra1_3trace(kUiTrace, "[LOOK] APPI_PAP_HFK_CONNECTION_STATUS_IND");
      gs_look.v_flag2.fetch_and(~FL_HFK_CONNECTED_DURING_POWERON);
      lk1_StartHandler("mcc_pap_hfk_connection");
      if (!Flag(FL_KEYPAD_LOCKED)) {
        lk_StopMmiTimer(kLkAutoLockTimer);
        gs_look.v_AutoLockRunning = 0;
      }
      return;
    case APPI_PAP_READ_CSP_CNF:
    case APPI_PAP_READ_CSP_ERR:
      Start(f, "mcc_pap_headset");
      f.result = MCC_TAKEN;
      return;
    case APPI_NET_ORVEX_STARTUP_UPDATE_IND:
      gs_lk_DriverServices.generate_key_tone(81);
      lk1_StartHandler(kLkSettingsCleanUpScript);
      lk1_StartHandler("mcc_lk_rcv_startup_update_ind");
      if (ParamByte(0) == kLkNetRegistered) gs_look.v_flag.fetch_and(~FL_SWITCH_ON);
      return;
    case APPI_CALL_RINGER_UPDATE_IND: RingerUpdate(f); return;
    case MOBI_SAP_SERVICE_TABLE_IND: {
      size_t size = 0;
      // One length test covers both copies, as the static_assert holds kDirServiceTableSize to the
      // 13 bytes tested here. The terminator goes in at index 13, so status_text needs room for
      // 14.
      if (p_mes.message != nullptr && RtkIsLiveBlock(p_mes.message, &size) && size >= sizeof(RtkMessage) + 13) {
        std::memcpy(gs_lk_Rout.status_text, RtkParams(p_mes.message), 13);
        gs_lk_Rout.status_text[13] = 0;
        static_assert(kDirServiceTableSize <= 13);
        // The directory module's copy of the card's service table (two bits a service).
        std::memcpy(DirSharedText.service_table, RtkParams(p_mes.message), sizeof DirSharedText.service_table);
      }
      f.result = MCC_TAKEN;
      return;
    }
    case MOBI_CLK_TIME_DATE_SETUP_CNF:
      tra1_3trace(kUiTrace, "MOBI_CLK_TIME_DATE_SETUP_CNF");
      f.result = MCC_TAKEN;
      return;
    case MOBI_CLK_EVENT_IND:
      if (Flag(FL_SWITCH_OFF)) f.result = MCC_TAKEN;
      return;
    case MOBI_CLK_ALARM_EVENT_IND:
      // Done even when the handset is switched off, before the flag is tested. Request 3 is the
      // one that KeyPressed drops at the next press without a headset.
      UnlockForAlert(3);
      if (Flag(FL_SWITCH_OFF)) f.result = MCC_TAKEN;
      return;
    case APPI_ACC_SIM_CONFIG_IND:
      Start(f, "mcc_acc_ip_3");
      f.result = MCC_TAKEN;
      return;
    case APPI_ACC_SAT_PRESENCE_IND:
      tra1_3trace(kUiTrace, "lk1disp : APPI_ACC_SAT_PRESENCE_IND");
      f.result = MCC_TAKEN;
      return;
    case APPI_SMS_SERVICES_IND:
      Start(f, "mcc_sms_services_ind_ip");
      IfIdle(f);
      f.result = MCC_TAKEN;
      return;
    case APPI_SMS_RECEIVE_MSG_IND:
      Start(f, "mcc_sms_receive_msg_ind");
      f.result = f.saved_state == MCC_LONG_LIST_SMS_INBOX_S ? MCC_TO_ROOT : MCC_TAKEN;
      return;
    case APPI_SMS_STATUS_MSG_LIST_IND:
      Start(f, "mcc_sms_status_msg_list_ind");
      IfIdle(f);
      f.result = MCC_TAKEN;
      return;
    case APPI_DIR_LIST_STATUS_IND:
      Start(f, "mcc_dir_ip_1");
      IfIdle(f);
      f.result = MCC_TAKEN;
      return;
    case APPI_PAP_SERVICES_IND:
      Start(f, "mcc_pap_ip_2");
      IfIdle(f);
      f.result = MCC_TAKEN;
      return;
    case APPI_PAP_SWITCH_OFF_IND:
      // With a screen open, the switch-off waits 1000 ms and is then finished by
      // MMI_POWER_OFF_DELAY_TIMER in RouteTimer. From state 0 it runs at once.
      if (f.saved_state != MCC_ZERO_S) {
        lk_StartMmiTimer(MMI_POWER_OFF_DELAY_TIMER, 1000);
      } else {
        lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
        DropSaved(f);
        gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
        lk2_11init_menu_edit_fsm();
        lk1_StartHandler(kLkSwitchOffScript);
      }
      f.result = MCC_TAKEN;
      return;
    case APPI_NET_REGISTRATION_IND:
      if (!Flag(FL_SWITCH_OFF)) Start(f, "mcc_net_registration_icon");
      f.result = MCC_TAKEN;
      return;
    case APPI_NET_NO_REGISTRATION_IND:
      if (!Flag(FL_SWITCH_OFF)) {
        Start(f, "mcc_net_ip_1");
        // The network script runs first; the message views are then cleared and their screen
        // dropped, so that it is not put back over the script's result.
        if (Flag(FL_SMS_CB_VIEW | FL_SMS_NOT_STORED)) {
          gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
          lk2_11init_menu_edit_fsm();
          DropSaved(f);
        }
      }
      return;
    case APPI_NET_REGISTRATION_START_IND:
      if (!Flag(FL_SWITCH_OFF)) Start(f, "mcc_net_ip_3");
      f.result = MCC_TAKEN;
      return;
    case APPI_NET_GPRS_AVAILABILITY_IND:
      if (!Flag(FL_SWITCH_OFF)) Start(f, "mcc_net_ip_4");
      f.result = MCC_TAKEN;
      return;
    case APPI_CALL_USER_ALERT_IND:
    case APPI_CALL_COM_START_IND:
      // An incoming call unlocks the keypad for the answer key.
      if (id == APPI_CALL_USER_ALERT_IND && gs_look.v_state == MMI_STATE_OPERATIONAL) UnlockForAlert(4);
      lk1_StartHandler(kLkSettingsCleanUpScript);
      f.result = Flag(FL_CALL_ALERT_KEPT) ? MCC_TAKEN : MCC_TO_ROOT;
      return;
    case APPI_STK_NOTIFICATION_IND:
    case APPI_STK_PLAY_TONE_IND:
      if (Flag(FL_SMS_CB_VIEW | FL_SMS_NOT_STORED)) {
        gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
        lk2_11init_menu_edit_fsm();
        DropSaved(f);
      }
      return;
    case APPI_EDP_EDITOR_ECHO_IND:
      // While an editor is closing, its late echoes are used up. An echo for an open editor runs
      // the echo script and goes on. One that arrives with no editor on the screen clears the
      // contexts and drops the screen.
      if (Flag(FL_LK_EDITOR_END_IN_PROCESS | FL_IGNORE_KEY_PRESS)) {
        f.result = MCC_TAKEN;
      } else if (f.saved_state == MCC_EDIT_S) {
        lk1_StartHandler("mcc_ed_editor_echo");
      } else {
        gs_lk_ContextServices.lk6_2ClearContext(0);
        gs_lk_ContextServices.lk6_2ClearContext(1);
        gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
        DropSaved(f);
        f.result = MCC_TAKEN;
      }
      return;
    case APPI_EDP_END_EDITOR_CNF:
      // Ends the span in which editor echoes are swallowed above; if the flag stayed set, the next
      // editor would get none of its echoes.
      gs_look.v_flag.fetch_and(~FL_LK_EDITOR_END_IN_PROCESS);
      IfIdle(f);
      f.result = MCC_TAKEN;
      return;
    case APPI_EDP_KEY_INFO_IND: KeyInfo(f); return;
    case APPI_EDP_KEY_PRESSED_IND: KeyPressed(f); return;
    case APPI_EDP_KEY_RELEASED_IND: KeyReleased(f); return;
    case MAT_ACTION_OVR_CNF:
    case MAT_ACTION_OK_IND:
      // MAT's result screens, whatever their id's kind says; a result
      // without text (its 16-bit length at 8 is 0) is a personalisation
      // result, whose text id MAT holds.
      Start(f, id == MAT_ACTION_OVR_CNF && ParamByte(0) == 0 && ParamByte(1) == 0 ? "mcc_ed_perso_result"
                                                                                  : "mcc_ed_mat_result");
      f.result = MCC_TAKEN;
      return;
    case MOBI_AMR_RAM_PROGRESS_IND:
      Start(f, "mcc_mms_amr_record_progress_ind");
      f.result = MCC_TAKEN;
      return;
    case APPI_STREAMING_SERVICE_STOP_CNF:
    case APPI_STREAMING_SERVICE_STOP_ERR:
      // During a call the message is put aside with lk5_0StoreMsg and used up; outside a call it
      // goes straight on.
      if (InCall()) {
        lk5_0StoreMsg();
        f.result = MCC_TAKEN;
      }
      return;
    case APPI_STREAMING_SERVICE_STOP_IND:
      Start(f, "mcc_mbox_streaming_rcv_stop_ind");
      DropSaved(f);
      f.result = MCC_TAKEN;
      return;
    case APPI_CB_RECEIVE_MSG_IND:
      gs_look.v_CbDisplayRequest = 1;
      f.result = MCC_TAKEN;
      return;
    case APPI_CB_SERVICES_IND:
    case APPI_CB_STATUS_IND:
      IfIdle(f);
      f.result = MCC_TAKEN;
      return;
    case MAPI_IRMC_INBOX_CONNECT_IND: f.result = MCC_TAKEN; return;
    case MMI_DEBUG_START_SCRIPT_IND: f.result = MCC_TO_ROOT; return;
    case MOBI_CLK_TIME_DATE_CNF:
    case APPI_SS_UNSTRUCTURED_IND:
    case APPI_EDP_INIT_EDITOR_ERR: return;
    default: break;
  }
  // The process id is the low byte of the sender, so the upper bits must be masked off before
  // comparing.
  if ((p_mes.sender & 0xFF) == PID_MMS) return RouteMmsMessage(f, id);
  if (p_mes.msg_class == LK_CLASS_IND && (p_mes.sender & 0xFF) != PID_EDP) {
    // An indication that answers the waiting module request (the sound
    // recorder's begin of a run) is the script's.
    if (f.saved_state == MCC_BSRP_S && gs_lk_Services.lk_IsModuleReply(&p_mes, f.saved.p_mcc) != 0) return;
    AcceptByState(f, id);
  }
}

}  // namespace

void lk1_ResetRout() { gs_lk_Rout = LkRoutState{}; }

void lk1_StartCallTick() {
  // A tick timer that is already running is left alone, so repeated calls do not shift its rhythm.
  // RouteTimer restarts it at each expiry and stops it once CallTickDue no longer holds.
  if (CallTickDue() && RtkTimerExtractValue(MMI_AOC_TIMEOUT) == 0) {
    lk_StartMmiTimerTicks(MMI_AOC_TIMEOUT, kLkCallTickTicks, 1, 1000);
  }
}

bool lk1_StartHandler(const char* name) { return lk1_StartHandlerWithText(name, ""); }

// True means that the script was found and started, not that it is still waiting; Start looks at
// the screen state to learn that.
bool lk1_StartHandlerWithText(const char* name, const char* text) {
  if (name == nullptr) return false;
  // Noted before the lookup, so the history also shows names for which no script exists.
  Remember(name);
  const MccRecord* script = lk_FindScript(name);
  if (script == nullptr) return false;
  // A new screen: the state the last one kept for itself goes.
  lk2_ResetScreenState();
  lk2_12start_menu_edit_fsm(script, text);
  return true;
}

// The caller's array must have room for kLkHandlerHistory pointers. Only the first entries, as
// many as the return value says, are written; the rest keep their old content.
unsigned lk1_HandlerHistory(const char* out[kLkHandlerHistory]) {
  for (unsigned i = 0; i < g_history_count; ++i) out[i] = g_history[i];
  return g_history_count;
}
void lk1_ClearHandlerHistory() { g_history_count = 0; }

uint8_t lk1_1rout_fsm() {
  if (gv_mcc_print_flag != 0) std::printf("\t[MMI-dispatch] -----> lk1_1rout_fsm\r\n");
  // Raised before any routing, so a handler only has to act when it wants no idle redraw.
  gs_look.v_UpdateIdleScreen = 1;
  gs_look.v_InRout = 1;
  Frame f;
  // Read before me.state is cleared below; the handlers decide by this value which screen they
  // interrupted.
  f.saved_state = gs_look.s_me.state;
  gv_lk_InterruptedState = f.saved_state;
  // The running screen is held aside; routing scripts start from state 0.
  lk3_SaveEditBufferToContext();
  // Copied after the live edit buffer has been saved into the context, so the frame holds the text
  // as well.
  f.saved = gs_look.s_me;
  LkMeState& me = gs_look.s_me;
  // The frame now holds these. They are emptied in the live state so that a handler script does
  // not work on the suspended screen's buffers, slots and call depth.
  me.edit_copy = LookEditBuffer{};
  me.menu_word = 0;
  me.present_state[0] = me.present_state[1] = nullptr;
  for (LkRestoreSlot& slot : me.restore) slot = LkRestoreSlot{};
  me.state = MCC_ZERO_S;
  me.call_depth = 0;
  lk1_StartHandler(kLkRoutPrologueScript);

  if (p_mes.kind == 1) {
    RouteTimer(f, p_mes.timer_id);
    // Overwrites whatever the timer's handler did to the request: after an expiry, the table alone
    // decides, apart from the last test below.
    gs_look.v_UpdateIdleScreen = In(kIdleRedrawTimers, p_mes.timer_id) ? 1 : 0;
  } else {
    RouteMessage(f, p_mes.v_OpType);
  }

  // Putting the screen back overwrites what the handler scripts left in gs_look.s_me. If the
  // screen was dropped, the handler's own state stays live and only the old copy is cleaned up.
  if (f.keep) {
    gs_look.s_me = f.saved;
    lk3_RestoreEditBufferFromContext();
  } else {
    lk6_CleanUpContext(&f.saved);
  }
  gs_look.v_InRout = 0;
  gv_lk_InterruptedState = 0;
  // Comes last so that it overrides handlers that lowered the request: in the init and wait states
  // and during a call it is always raised.
  if (InitOrWait() || InCall()) gs_look.v_UpdateIdleScreen = 1;
  return f.result;
}
