// The organizer opcodes: calendar, world time, alarm, entry view,
// stopwatch, countdown, the alarm-ringing and the countdown-finished
// screens. Each drawing opcode draws, sets its wait state and stops; the
// wait-state opcode takes every event until the screen ends at the next
// record, or an indication interrupts it.
#include "handset_app/MMI/look/srce/lk8_mcc_organizer.h"

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk_organizer.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/neighbour_services.h"

// Draws the organizer's screens and handles the events that reach them. A drawing handler shows
// its picture and leaves a wait-state opcode in me->state; that opcode's handler then gets the
// events, redraws on navigation keys, and on leaving clears the state and advances the script. The
// plain screens test their own timers first, then let Ignored() use up other timers and other
// message classes, then give way to indications and only then read keys. The two alert screens
// instead pick out certain messages and store the rest. Screen data lives in shared globals, so it
// outlasts a single call.
void (*gp_lk_OrgStartAlarmAlert)(uint8_t tone, uint16_t entry) = nullptr;

namespace {

// Key codes of the organizer screens.
enum : uint8_t {
  kKey1 = 1, kKey2 = 2, kKeyUp = 4, kKeyDown = 5, kKeyLeft = 6, kKeyRight = 7,
  kKeySend = 8, kKeySoftkey2 = 9, kKeySoftkey1 = 14, kKeyEnd = 15,
};
constexpr uint8_t kPressHeld = 1;
constexpr uint8_t kCalendarKeyboard = 10;
constexpr uint8_t kOrganizerKeyboard = 3;
constexpr uint16_t kOrganizerEventMask = 4;
constexpr uint16_t kYearLast = 9999;
constexpr uint8_t kRedrawSelection = 1, kRedrawMonth = 2;
constexpr uint8_t kCountdownFrames = 5;
constexpr uint32_t kCountdownZero = 99;  // a preset of 0 is stored as 99
constexpr uint32_t kStopwatchTicks = 7;
constexpr uint32_t kNoInputMs = 60000;
// Stored tone numbers begin here; the player gets the difference, so 115 is played as 3.
constexpr uint8_t kToneBase = 112;
constexpr uint8_t kTimeOutTone = 149;
constexpr uint8_t kAlarmMode = 134;

// The organizer's screen bytes: the countdown shown and its alert, the
// countdown's start reading, the light-off flag of the alerts, the look
// byte that the keypad was disabled again after an alert.
uint8_t g_countdown_shown = 0;
uint8_t g_countdown_alert = 0;
int64_t g_countdown_start = 0;
uint8_t g_light_off = 0;
uint8_t g_keypad_disabled_again = 0;

uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v); }

void WaitTone() {
  // The service may be unbound, in which case no wait tone sounds.
  auto tone = hs_Services<HsAudioManagerServices>().waittone_start;
  if (tone != nullptr) tone();
}

// The alarm volume: bits 1 to 3 of byte 1 of HEE_SOUNDSET_BITFIELDS.
uint8_t AlarmVolume() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
  // The shift binds tighter than the mask: 0x0A gives 5. The range is 0 to 7, and a block that
  // cannot be read gives volume 0.
  return b != nullptr ? static_cast<uint8_t>(b[1] >> 1 & 0x07) : 0;
}


void Tone(uint8_t tone) { gs_lk_DriverServices.generate_key_tone(tone); }

// The shared end of a screen: the tone, no wait state, the next record.
uint8_t End(LkMeState* me) {
  Tone(kLkToneAccepted);
  // The wait state is cleared before advancing, as on every exit in these handlers; otherwise the
  // next record would inherit this screen's wait state.
  me->state = 0;
  return lk_Advance(me);
}

bool IsKey() { return p_mes.kind == 0 && p_mes.v_OpType == APPI_EDP_KEY_INFO_IND; }
bool IsTimer(uint32_t id) { return p_mes.kind == 1 && p_mes.timer_id == id; }

// Rules 1 and 2 of the wait states: another timer is ignored, an event
// of another class is stored. True when the event is used up.
bool Ignored() {
  // This uses up any timer expiry, so a wait state that owns a timer must test it with IsTimer
  // before calling here.
  if (p_mes.kind == 1) return true;
  if (p_mes.msg_class != LK_CLASS_IND) {
    // Stored rather than dropped, so a confirmation that arrives while a screen is open is not
    // lost.
    lk5_0StoreMsg();
    return true;
  }
  return false;
}

// Either state is enough. The alert screens enable the keypad on this condition when they open and
// test it again when they end.
bool Accessory() { return org_IsSimCardStateA() != 0 || org_IsSimCardStateB() != 0; }

// The leave-screen clean-up: the live context slot cleared, a fresh edit
// buffer.
void LeaveScreen() {
  gs_lk_ContextServices.lk6_ClearOneContext(kLkLiveContext, 0);
  lk3_0InitEditBuffer();
}

// ---- Calendar ---------------------------------------------------------------------

uint8_t DaysOf(uint16_t year, uint8_t month) { return static_cast<uint8_t>(GetDaysInMonth(year, month)); }

// Only the sign of the step counts. The years form a ring from 1 to 9999: one up from 9999 gives
// 1, one down from 1 gives 9999.
void StepYear(int step) {
  LkMonthView& v = gs_lk_MonthView;
  if (step > 0) v.year = v.year >= kYearLast ? 1 : static_cast<uint16_t>(v.year + 1);
  else v.year = v.year <= 1 ? kYearLast : static_cast<uint16_t>(v.year - 1);
}

uint8_t McDispCalendar(LkMeState* me) {
  lk_DisplayCalendarMonth();
  lk_SetKeyboardConfig(kCalendarKeyboard);
  return lk_Wait(me, MCC_NAVIG_CALENDAR, kOrganizerEventMask);
}

uint8_t McSetCalendarState(LkMeState* me) {
  // Lets the script preset the field that MoveCalendar sets to 1 or 2; only the low byte of att1
  // is kept.
  gs_lk_MonthView.redraw = Lo(me->p_mcc->v_attrib1);
  return lk_Advance(me);
}

// One move of the month view; false for a key that does not move it.
bool MoveCalendar(uint8_t key, bool held) {
  LkMonthView& v = gs_lk_MonthView;
  // The length of the month shown before the move. A branch that steps back has to ask DaysOf
  // again, since the length it needs is then that of the new month.
  const uint8_t days = DaysOf(v.year, v.month);
  // A full month redraw is assumed; only a move that stays inside the month lowers it to the
  // selection.
  uint8_t level = kRedrawMonth;
  switch (key) {
    case kKeyUp:
      if (held) {
        lk_StepMonth(&v.year, &v.month, -1);
        v.selected = 1;
      } else if (v.selected > 7) {
        v.selected = static_cast<uint8_t>(v.selected - 7);
        level = kRedrawSelection;
      } else {
        lk_StepMonth(&v.year, &v.month, -1);
        // The month has already been stepped back, so DaysOf gives the earlier month's length:
        // from 3 March in a common year, 28 + 3 - 7 selects 24 February.
        v.selected = static_cast<uint8_t>(DaysOf(v.year, v.month) + v.selected - 7);
      }
      break;
    case kKeyDown:
      if (held) {
        lk_StepMonth(&v.year, &v.month, 1);
        v.selected = 1;
      } else if (v.selected + 7 <= days) {
        v.selected = static_cast<uint8_t>(v.selected + 7);
        level = kRedrawSelection;
      } else {
        // Worked out with the length of the month being left: from 28 April, 28 + 7 - 30 selects 5
        // May.
        v.selected = static_cast<uint8_t>(v.selected + 7 - days);
        lk_StepMonth(&v.year, &v.month, 1);
      }
      break;
    case kKeyLeft:
      if (held) {
        StepYear(-1);
        // Day 1 exists in every month, so a year step needs no correction, as 29 February
        // otherwise would.
        v.selected = 1;
      } else if (v.selected > 1) {
        v.selected = static_cast<uint8_t>(v.selected - 1);
        level = kRedrawSelection;
      } else {
        lk_StepMonth(&v.year, &v.month, -1);
        // Read after the step, so going left from 1 May lands on 30 April.
        v.selected = DaysOf(v.year, v.month);
      }
      break;
    case kKeyRight:
      if (held) {
        StepYear(1);
        v.selected = 1;
      } else if (v.selected < days) {
        v.selected = static_cast<uint8_t>(v.selected + 1);
        level = kRedrawSelection;
      } else {
        lk_StepMonth(&v.year, &v.month, 1);
        v.selected = 1;
      }
      break;
    // Returns before the redraw level is written, so a refused key leaves the view as it was.
    default: return false;
  }
  v.redraw = level;
  return true;
}

uint8_t McNavigCalendar(LkMeState* me) {
  if (Ignored()) return MCC_TAKEN;
  if (!IsKey()) return lk_GiveWay(me, kLkStackOfCall);
  const uint8_t key = p_mes.key_code;
  // The leaving keys are tested before the press type, so a held one ends the calendar too; the
  // world time, alarm and entry screens swallow held presses first.
  switch (key) {
    case kKey1: case kKey2: case kKeySoftkey2: case kKeySoftkey1: case kKeyEnd: return End(me);
    default: break;
  }
  // The move has to come before the drawing, because it sets the new date and the redraw level.
  if (MoveCalendar(key, p_mes.key_type == kPressHeld)) {
    Tone(kLkToneAccepted);
    lk_DisplayCalendarMonth();
  } else {
    Tone(kLkToneRefused);
  }
  return MCC_TAKEN;
}

// ---- World time -------------------------------------------------------------------

uint8_t McDispWorldTime(LkMeState* me) {
  // The first display must draw the map itself, whatever an earlier visit left in the flag.
  gs_lk_WorldTime.map_drawn = false;
  lk_DisplayWorldTime();
  lk_SetKeyboardConfig(kOrganizerKeyboard);
  return lk_Wait(me, MCC_NAVIG_WORLDTIME, kOrganizerEventMask);
}

// The map drawn again takes the old pin away.
void RedrawWorldTime() {
  gs_lk_WorldTime.map_drawn = false;
  lk_DisplayWorldTime();
}

uint8_t McNavigWorldTime(LkMeState* me) {
  if (Ignored()) return MCC_TAKEN;
  if (p_mes.v_OpType == MOBI_CLK_EVENT_IND) {
    // A clock event refreshes the picture first and then leaves by the same route as the other
    // indications.
    RedrawWorldTime();
    return lk_GiveWay(me, kLkStackOfCall);
  }
  if (!IsKey()) return lk_GiveWay(me, kLkStackOfCall);
  // Held presses are used up without a tone, the leaving keys included.
  if (p_mes.key_type == kPressHeld) return MCC_TAKEN;
  LkWorldTime& w = gs_lk_WorldTime;
  switch (p_mes.key_code) {
    case kKey1: case kKey2: case kKeySend: case kKeySoftkey2: case kKeySoftkey1: case kKeyEnd: return End(me);
    case kKeyUp: case kKeyRight:
      w.selected = static_cast<uint8_t>(w.selected + 1 >= kLkZoneCount ? 0 : w.selected + 1);
      // The sum is an int, so the comparison sees it before it is narrowed; the zone after
      // kLkZoneCount - 1 is 0, and the branch below wraps the other way.
      break;
    case kKeyDown: case kKeyLeft:
      w.selected = static_cast<uint8_t>(w.selected == 0 ? kLkZoneCount - 1 : w.selected - 1);
      break;
    default:
      Tone(kLkToneRefused);
      return MCC_TAKEN;
  }
  Tone(kLkToneAccepted);
  RedrawWorldTime();
  return MCC_TAKEN;
}

// ---- Alarm and entry view ---------------------------------------------------------

uint8_t McDispAlarm(LkMeState* me) {
  // Which alarm is shown is taken from gv_lk_ViewedAlarm, so it must be set before this opcode
  // runs.
  lk_DisplayAlarm(gv_lk_ViewedAlarm);
  return lk_Wait(me, MCC_NAVIG_ALARM, kOrganizerEventMask);
}

uint8_t McNavigAlarm(LkMeState* me) {
  if (Ignored()) return MCC_TAKEN;
  if (!IsKey()) return lk_GiveWay(me, kLkStackOfCall);
  if (p_mes.key_type == kPressHeld) return MCC_TAKEN;
  // There is nothing to navigate here: a short press either ends the screen or gets the refusal
  // tone.
  switch (p_mes.key_code) {
    case kKey1: case kKey2: case kKeySoftkey2: case kKeySoftkey1: case kKeyEnd: return End(me);
    default: Tone(kLkToneRefused); return MCC_TAKEN;
  }
}

// Removes the stored screens that wait in `state` from both stacks.
void RemoveStored(uint8_t state) {
  for (uint8_t selector : {kLkStackInCall, kLkStackNoCall}) {
    // The position is asked for afresh after every removal instead of being reused, and 0 means
    // that no such screen is left. This also clears several stored copies.
    for (uint8_t p = lk6_IsStateStored(selector, state); p != 0; p = lk6_IsStateStored(selector, state)) {
      lk6_ClearOneContext(selector, p);
    }
  }
}

uint8_t McDispMemo(LkMeState* me) {
  const uint8_t alarm = Lo(me->p_mcc->v_attrib1) != 0 ? 1 : 0;
  if (alarm != 0) {
    OrgRecord kept{};
    // The entry is copied before the stored screens are removed. If it can no longer be read
    // afterwards it is written back, and the current index is put back too, so the alarm shows the
    // same entry whatever the removal did to either.
    const bool had = org_ReadRecord(gv_org_CurrentEntry, &kept);
    const uint8_t current = gv_org_CurrentEntry;
    // Removes earlier alarm views, so that none of them comes back once this one has ended.
    RemoveStored(MCC_NAVIG_MEMO_ALARM);
    if (had && !org_ReadRecord(current, &kept)) org_StoreRecord(current, &kept);
    gv_org_CurrentEntry = current;
    me->state = MCC_NAVIG_MEMO_ALARM;
    // Started on the same condition that McNavigMemoAlarm tests before it lets this timer end the
    // view.
    if (org_IsSimCardStateA() != 0) lk6_StartRestorableTimer(MMI_DISPLAY_TIMEOUT, kNoInputMs);
    if (Accessory()) dkb_InitKeypad();
  } else {
    me->state = MCC_NAVIG_MEMO;
  }
  me->event_mask = kOrganizerEventMask;
  lk_DisplayMemo(alarm);
  lk_SetKeyboardConfig(kOrganizerKeyboard);
  return MCC_TAKEN;
}

// Keys 6 and 7: the previous and the next entry of the list, wrapping.
void StepEntry(uint8_t key, uint8_t mode) {
  // Entries are numbered from 1: with 5 entries, left from 1 goes to 5 and right from 5 goes to 1.
  // An empty list returns without a tone.
  const uint8_t count = gv_org_EntryCount;
  if (count == 0) return;
  uint8_t e = gv_org_CurrentEntry;
  if (key == kKeyLeft) e = static_cast<uint8_t>(e <= 1 ? count : e - 1);
  else e = static_cast<uint8_t>(e >= count ? 1 : e + 1);
  gv_org_CurrentEntry = e;
  Tone(kLkToneAccepted);
  gs_lk_ContextServices.lk6_ClearOneContext(kLkLiveContext, 0);
  lk_DisplayMemo(mode);
}

uint8_t McNavigMemo(LkMeState* me) {
  if (Ignored()) return MCC_TAKEN;
  if (!IsKey()) return lk_GiveWay(me, kLkStackOfCall);
  if (p_mes.key_type == kPressHeld) return MCC_TAKEN;
  switch (p_mes.key_code) {
    case kKey1: case kKey2: case kKeySoftkey2: case kKeySoftkey1: case kKeyEnd: return End(me);
    // Up and down are used up silently, without the refusal tone that unknown keys get.
    case kKeyUp: case kKeyDown: return MCC_TAKEN;
    case kKeyLeft: case kKeyRight: StepEntry(p_mes.key_code, 0); return MCC_TAKEN;
    default: Tone(kLkToneRefused); return MCC_TAKEN;
  }
}

uint8_t EndMemoAlarm(LkMeState* me) {
  // Counterpart of dkb_InitKeypad in McDispMemo: the keypad enabled for the alarm is disabled
  // again when it ends.
  if (Accessory()) {
    dkb_DisableKeypad();
    g_keypad_disabled_again = 1;
  }
  org_ClearIndexTable();
  me->state = 0;
  return lk_Advance(me);
}

// These indications store the alarm view on the no-call stack by name; any other one leaves the
// choice to the call situation.
bool InterruptsOnNoCallStack(uint16_t id) {
  return id == APPI_CALL_MO_SETUP_IND || id == APPI_CALL_USER_ALERT_IND || id == MOBI_CLK_ALARM_EVENT_IND ||
         id == APPI_CALL_DISCONNECT_IND || id == APPI_CALL_ASYNC_DISCONNECT_IND || id == MMI_DISP_TIMER_IND;
}

uint8_t McNavigMemoAlarm(LkMeState* me) {
  // Tested before Ignored(), which would use up the expiry and leave the view open.
  if (IsTimer(MMI_DISPLAY_TIMEOUT) && org_IsSimCardStateA() != 0) {
    me->state = 0;
    return lk_Advance(me);
  }
  if (Ignored()) return MCC_TAKEN;
  if (!IsKey()) {
    return lk_GiveWay(me, InterruptsOnNoCallStack(p_mes.v_OpType) ? kLkStackNoCall : kLkStackOfCall);
  }
  if (p_mes.key_type == kPressHeld) return MCC_TAKEN;
  OrgRecord r{};
  // Read again for each key, because StepEntry may have moved to another entry. An entry that
  // cannot be read counts as no call.
  const bool call = org_ReadRecord(gv_org_CurrentEntry, &r) && r.kind == kOrgKindCall;
  switch (p_mes.key_code) {
    case kKey1: case kKey2: case kKeySoftkey2: case kKeyEnd:
      Tone(kLkToneAccepted);
      return EndMemoAlarm(me);
    case kKeySoftkey1:
      // Softkey 1 ends the view only for a call entry with neither accessory state set; otherwise
      // it is refused and the view stays.
      if (call && !Accessory()) {
        Tone(kLkToneAccepted);
        return EndMemoAlarm(me);
      }
      Tone(kLkToneRefused);
      return MCC_TAKEN;
    case kKeyUp: case kKeyDown: return MCC_TAKEN;
    case kKeyLeft: case kKeyRight: StepEntry(p_mes.key_code, 1); return MCC_TAKEN;
    default: Tone(kLkToneRefused); return MCC_TAKEN;
  }
}

// ---- Stopwatch --------------------------------------------------------------------

uint8_t McStopwatch(LkMeState* me) {
  // Each start begins from a cleared stopwatch, so no time is carried over from an earlier visit.
  gs_lk_Stopwatch = LkStopwatch{};
  lk_DisplayStopwatch(0);
  return lk_Wait(me, MCC_STOPWATCH_S, kOrganizerEventMask);
}

void StopwatchTick() {
  LkStopwatch& w = gs_lk_Stopwatch;
  // Armed again on each expiry, which keeps the ticks coming. Seven ticks at 128 a second are 7000
  // / 128, rounded down to 54 ms.
  lk_StartMmiTimerTicks(MMI_STOPWATCH_TIMER, kStopwatchTicks, 0, kStopwatchTicks * 1000 / 128);
  const int64_t now = lk_GetGlobalTimerValue(2);
  // Time is added from clock readings, not by counting expiries, so a late tick loses nothing:
  // last 1000 and now 1007 add 7. A reading that has not advanced adds nothing, which also keeps
  // the unsigned sum from wrapping.
  if (now > w.last) {
    w.elapsed += static_cast<uint32_t>(now - w.last);
    w.last = now;
  }
  // Outside phases 1 to 4 the time is still added but the screen is not redrawn.
  if (w.phase >= 1 && w.phase <= 4) lk_RedrawStopwatch();
}

uint8_t McStopwatchS(LkMeState* me) {
  if (IsTimer(MMI_STOPWATCH_TIMER)) {
    StopwatchTick();
    return MCC_TAKEN;
  }
  if (Ignored()) return MCC_TAKEN;
  if (!IsKey()) {
    const uint16_t id = p_mes.v_OpType;
    if ((id == MOBI_CLK_EVENT_IND || id == APPI_PAP_BAT_FIELD_STATUS_IND) && lk_IsBatteryInfoPending() == 0) {
      return lk_GiveWay(me, kLkStackOfCall);
    }
    return lk_GiveWay(me, kLkStackOfCall);
  }
  if (p_mes.key_type == kPressHeld) return MCC_TAKEN;
  LkStopwatch& w = gs_lk_Stopwatch;
  switch (p_mes.key_code) {
    case kKey1: case kKey2: case kKeySoftkey2:
      gs_lk_Stopwatch = LkStopwatch{};
      // The global timer is shared with the countdown, so it is stopped only when no countdown is
      // running.
      if (gs_lk_Countdown.running == 0) lk_StopGlobalTimer();
      lk_StopMmiTimer(MMI_ANIMATION_TIMER);
      lk_StopMmiTimer(MMI_STOPWATCH_TIMER);
      Tone(kLkToneAccepted);
      me->state = 0;
      return lk_Advance(me);
    case kKeySend: case kKeySoftkey1:
      Tone(w.phase < 5 ? kLkToneAccepted : kLkToneRefused);
      if (w.phase > 5) return MCC_TAKEN;
      lk_DisplayStopwatch(static_cast<uint8_t>(w.phase + 1));
      return MCC_TAKEN;
    // The end key resets the stopwatch and stays on this screen, whereas on the other organizer
    // screens it leaves.
    case kKeyEnd:
      Tone(kLkToneAccepted);
      gs_lk_Stopwatch = LkStopwatch{};
      lk_DisplayStopwatch(0);
      if (gs_lk_Countdown.running == 0) lk_StopGlobalTimer();
      return MCC_TAKEN;
    default: Tone(kLkToneRefused); return MCC_TAKEN;
  }
}

// ---- Countdown --------------------------------------------------------------------

uint8_t McDispTimer(LkMeState* me) {
  // Stopped first so that an animation still running from elsewhere does not cut the first 500 ms
  // frame short.
  lk_StopMmiTimer(MMI_ALARM_OUT_ANIMATION);
  lk_StartMmiTimerTicks(MMI_ALARM_OUT_ANIMATION, 64, 0, 500);
  LkCountdown& c = gs_lk_Countdown;
  // All three parts are marked, so the first drawing is complete; an animation tick marks only the
  // picture.
  c.redraw_picture = c.redraw_time = c.redraw_softkeys = 1;
  c.frame = 0;
  lk_DisplayCountdownTimer();
  return lk_Wait(me, MCC_DISP_TIMER_S, kOrganizerEventMask);
}

void RedrawCountdown() {
  LkCountdown& c = gs_lk_Countdown;
  c.redraw_picture = c.redraw_time = c.redraw_softkeys = 1;
  lk_DisplayCountdownTimer();
}

uint8_t McDispTimerS(LkMeState* me) {
  LkCountdown& c = gs_lk_Countdown;
  if (IsTimer(MMI_ALARM_OUT_ANIMATION)) {
    c.redraw_picture = 1;
    // Five frames, 0 to 4, after which 0 follows again.
    c.frame = static_cast<uint8_t>((c.frame + 1) % kCountdownFrames);
    lk_DisplayCountdownTimer();
    lk_StartMmiTimerTicks(MMI_ALARM_OUT_ANIMATION, 64, 0, 500);
    return MCC_TAKEN;
  }
  if (Ignored()) return MCC_TAKEN;
  if (!IsKey()) {
    g_countdown_shown = 0;
    // Only the animation ends here. c.running and the timers started with it are left as they are,
    // so giving way does not halt a countdown.
    lk_StopMmiTimer(MMI_ALARM_OUT_ANIMATION);
    return lk_GiveWay(me, kLkStackOfCall);
  }
  if (p_mes.key_type == kPressHeld) return MCC_TAKEN;
  switch (p_mes.key_code) {
    case kKey1: case kKey2: case kKeySoftkey2: case kKeyEnd:
      g_countdown_shown = 0;
      g_countdown_alert = 0;
      lk_StopMmiTimer(MMI_ALARM_OUT_ANIMATION);
      Tone(kLkToneAccepted);
      me->state = 0;
      return lk_Advance(me);
    case kKeySend: case kKeySoftkey1:
      if (c.running == 0) {
        // A preset of 99 or less counts as empty and is refused; 100 is the smallest that starts.
        if (c.preset <= kCountdownZero) {
          Tone(kLkToneRefused);
          return MCC_TAKEN;
        }
        Tone(kLkToneAccepted);
        lk_StartMmiTimerTicks(MMI_ORG_TIMER, 13, 0, 100);
        lk_StartGlobalTimer();
        c.running = 1;
        g_countdown_start = lk_GetGlobalTimerValue(2);
      } else {
        Tone(kLkToneAccepted);
        lk_StopGlobalTimer();
        c.running = 0;
      }
      RedrawCountdown();
      return MCC_TAKEN;
    default: Tone(kLkToneRefused); return MCC_TAKEN;
  }
}

// ---- Alarm ringing and countdown finished ----------------------------------------

void StopAlert() {
  lk_StopMmiTimer(MMI_ALARM_OUT_ANIMATION);
  lk_StopMmiTimer(MMI_ALARM_OUT_NOINPUT);
  lk_StopMmiTimer(MMI_USER_DELAY);
  lk_StopMmiTimer(MMI_VIB_TIMER);
  hmel1_21SendStopMessage(0, 3);
}

void HideIndicatorBar(LkMeState* me) {
  lk_SetIndicatorBarFlags(me, 0, 1);
  lk_DrawIndicatorBar(me->indicator_bar_shown, me->indicator_second);
}

uint8_t McDispAlarmOut(LkMeState* me) {
  const uint8_t p = lk6_IsStateStored(kLkStackNoCall, MCC_DISP_ALARM_OUT_S);
  // An older alarm screen on the no-call stack is dropped, so the new alarm replaces it instead of
  // the old one returning later.
  if (p != 0) lk6_ClearOneContext(kLkStackNoCall, p);
  lk_ClearInitFlag();
  gs_look.v_UpdateIdleScreen = 1;
  // Three timers drive the alert: after 100 ms the tone is tried, every 703 ms the picture moves,
  // and after 60 seconds without input the screen ends by itself.
  lk_StartMmiTimerTicks(MMI_USER_DELAY, 13, 0, 100);
  lk_StartMmiTimerTicks(MMI_ALARM_OUT_ANIMATION, 90, 0, 703);
  lk6_StartRestorableTimer(MMI_ALARM_OUT_NOINPUT, kNoInputMs);
  LkAlertRecord a = gs_lk_Alert;
  a.frame = 0;
  a.counter = 0;
  // An alarm takes its title from its number, so entry 1 gives text 826; other kinds take it from
  // the kind, so kind 2 gives text 729.
  const uint16_t title = a.kind == 0 ? static_cast<uint16_t>(825 + a.entry) : static_cast<uint16_t>(727 + a.kind);
  Reg_Draw_Title(gs_lk_TextServices.lk_get_text(title), 0, 0);
  lk_DisplayAlarmOut(a);
  if (Accessory()) dkb_InitKeypad();
  return lk_Wait(me, MCC_DISP_ALARM_OUT_S, 0);
}

// The tone of the alert once its delay ran out, when it is still due.
void StartAlertTone() {
  LkAlertRecord& a = gs_lk_Alert;
  hmel1_21SendStopMessage(0, 3);
  a.frame = 0;
  a.counter = 0;
  lk_DisplayAlarmOut(a);
  // During a call only the wait tone is given, and the checks of the due time below are not
  // reached.
  if ((gs_look.v_flag.load() & FL_INCALL) != 0) {
    WaitTone();
    return;
  }
  RtcTimeRecord now{};
  RtcDateRecord today{};
  RtcGetTimeAndDate(&now, &today);
  uint8_t tone = 0, hour = 0, minute = 0;
  if (a.kind == 0) {
    OrgAlarm alarm{};
    if (!HEE_ReadAlarm(a.entry, &alarm)) return;
    tone = alarm.tone;
    hour = alarm.hour;
    minute = alarm.minute;
  } else {
    OrgRecord r{};
    if (!org_ReadRecord(a.entry, &r)) return;
    // An organizer entry must also be dated today; an alarm of kind 0 is checked by time alone.
    if (r.year != today.year || r.month != today.month || r.day != today.day) return;
    tone = r.tone;
    // With its alarm on, an entry is due at the alarm time instead of its own: one set for 10:00
    // with an alarm at 9:45 sounds at 9:45.
    hour = r.alarm_on != 0 ? r.alarm_hour : r.hour;
    minute = r.alarm_on != 0 ? r.alarm_minute : r.minute;
  }
  // The tone is given only within the due minute. If the delay for a 7:30 alarm expires at 7:31,
  // the alert stays on screen but silent.
  if (hour != now.hour || minute != now.minute) return;
  if (a.kind != 0) {
    // The alert for organizer entries goes through a hook that starts out null; until it is set
    // they stay silent.
    if (gp_lk_OrgStartAlarmAlert != nullptr) gp_lk_OrgStartAlarmAlert(static_cast<uint8_t>(tone - kToneBase), a.entry);
    return;
  }
  hmel1_20SendStartMessage_chk(static_cast<uint8_t>(tone - kToneBase), AlarmVolume(), kAlarmMode);
}

uint8_t EndAlarmOut(LkMeState* me, bool key) {
  if (Accessory()) {
    if (gs_lk_Alert.kind == 0) dkb_DisableKeypad();
    g_keypad_disabled_again = 1;
  } else if (lk6_IsStateStored(kLkStackNoCall, MCC_DISP_TIME_OUT_S) == 0) {
    HideIndicatorBar(me);
    lk4_BackLight(0, 0, 1);
  }
  if (key) Tone(kLkToneAccepted);
  StopAlert();
  LeaveScreen();
  me->state = 0;
  return lk_Advance(me);
}

uint8_t McDispAlarmOutS(LkMeState* me) {
  LkAlertRecord& a = gs_lk_Alert;
  if (IsTimer(MMI_ALARM_OUT_ANIMATION)) {
    a.frame = static_cast<uint8_t>((a.frame + 1) % 4);
    // The counter alternates 0, 1 for an alarm and runs 0, 1, 2 for other kinds, while the frame
    // runs 0 to 3 for both.
    a.counter = static_cast<uint8_t>(a.kind == 0 ? (a.counter + 1) % 2 : (a.counter + 1) % 3);
    lk_DisplayAlarmOut(a);
    lk_StartMmiTimerTicks(MMI_ALARM_OUT_ANIMATION, 90, 0, 703);
    return MCC_TAKEN;
  }
  if (IsTimer(MMI_USER_DELAY)) {
    StartAlertTone();
    return MCC_TAKEN;
  }
  if (IsTimer(MMI_ALARM_OUT_NOINPUT)) return EndAlarmOut(me, false);
  // Ignored() is not used here: foreign timers are dropped, but every message passes on to the
  // tests below, whatever its class.
  if (p_mes.kind == 1) return MCC_TAKEN;
  if (IsKey()) {
    if (p_mes.key_type == kPressHeld) return MCC_TAKEN;
    return EndAlarmOut(me, true);
  }
  const uint16_t id = p_mes.v_OpType;
  // Another alarm ends this alert without storing it, so the old one does not return after the new
  // one.
  if (id == MOBI_CLK_ALARM_EVENT_IND) {
    StopAlert();
    LeaveScreen();
    return lk_DropOut(me);
  }
  if (id == APPI_CALL_MO_SETUP_IND || id == APPI_CALL_USER_ALERT_IND || id == APPI_CALL_ASYNC_DISCONNECT_IND ||
      id == MMI_DISP_TIMER_IND || id == MAPI_IRMC_INBOX_OBJECT_IND) {
    StopAlert();
    // An incoming call drops the alert for good. The other events in this group store it on the
    // no-call stack, from where it can come back.
    if (id == APPI_CALL_USER_ALERT_IND) return lk_DropOut(me);
    return lk_GiveWay(me, kLkStackNoCall);
  }
  // Any other message is kept for later and the alert goes on undisturbed.
  lk5_0StoreMsg();
  return MCC_TAKEN;
}

uint8_t McDispTimeOut(LkMeState* me) {
  lk_ClearInitFlag();
  gs_lk_Alert.frame = 0;
  lk_DisplayTimeOut(0);
  me->event_mask = 0;
  me->state = MCC_DISP_TIME_OUT_S;
  lk6_StartRestorableTimer(MMI_ALARM_OUT_NOINPUT, kNoInputMs);
  lk_StartMmiTimerTicks(MMI_ALARM_OUT_ANIMATION, 90, 0, 703);
  // The tone waits 200 ms here, twice as long as for an alarm. The alert timers carry the same ids
  // as on the alarm screen, so StopAlert serves both.
  lk_StartMmiTimerTicks(MMI_USER_DELAY, 26, 0, 200);
  return MCC_TAKEN;
}

uint8_t EndTimeOut(LkMeState* me, bool key) {
  if (key) Tone(kLkToneAccepted);
  StopAlert();
  // An alarm screen still stored underneath keeps the indicator bar for its return.
  if (lk6_IsStateStored(kLkStackNoCall, MCC_DISP_ALARM_OUT_S) == 0) HideIndicatorBar(me);
  me->state = 0;
  return lk_Advance(me);
}

uint8_t McDispTimeOutS(LkMeState* me) {
  LkAlertRecord& a = gs_lk_Alert;
  if (IsTimer(MMI_ALARM_OUT_ANIMATION)) {
    a.frame = static_cast<uint8_t>((a.frame + 1) % 4);
    lk_DisplayTimeOut(static_cast<uint8_t>((a.counter + 1) % 9));
    lk_StartMmiTimerTicks(MMI_ALARM_OUT_ANIMATION, 90, 0, 703);
    return MCC_TAKEN;
  }
  if (IsTimer(MMI_USER_DELAY)) {
    // As with the alarm, a call in progress gets only the wait tone; otherwise the tone comes from
    // the hook, and stays silent while that is null.
    if ((gs_look.v_flag.load() & FL_INCALL) != 0) {
      WaitTone();
    } else if (gp_lk_OrgStartAlarmAlert != nullptr) {
      gp_lk_OrgStartAlarmAlert(kTimeOutTone, 0);
    }
    return MCC_TAKEN;
  }
  if (IsTimer(MMI_ALARM_OUT_NOINPUT)) {
    const bool dark = g_light_off != 0;
    const uint8_t r = EndTimeOut(me, false);
    if (dark) lk4_BackLight(0, 0, 1);
    return r;
  }
  if (p_mes.kind == 1) return MCC_TAKEN;
  if (IsKey()) {
    // Held presses are ignored except on key 1, which ends the screen either way.
    if (p_mes.key_type == kPressHeld && p_mes.key_code != kKey1) return MCC_TAKEN;
    return EndTimeOut(me, true);
  }
  const uint16_t id = p_mes.v_OpType;
  if (id == APPI_CALL_MO_SETUP_IND || id == APPI_CALL_USER_ALERT_IND || id == MOBI_CLK_ALARM_EVENT_IND ||
      id == APPI_CALL_ASYNC_DISCONNECT_IND) {
    lk_StopMmiTimer(MMI_ALARM_OUT_ANIMATION);
    lk_StopMmiTimer(MMI_VIB_TIMER);
    hmel1_21SendStopMessage(0, 3);
    // The disconnect follows the call situation, while the other three always use the no-call
    // stack. The alarm screen differs: it stores itself on the no-call stack for this disconnect
    // as well.
    return lk_GiveWay(me, id == APPI_CALL_ASYNC_DISCONNECT_IND ? kLkStackOfCall : kLkStackNoCall);
  }
  lk5_0StoreMsg();
  return MCC_TAKEN;
}

// The wait states need rows like the drawing opcodes, because me->state holds such an opcode while
// a screen waits for events.
const LkMccRegistration kOrganizerOpcodes{
    {MCC_DISP_CALENDAR, McDispCalendar},
    {MCC_SET_CALENDAR_STATE, McSetCalendarState},
    {MCC_NAVIG_CALENDAR, McNavigCalendar},
    {MCC_DISP_WORLDTIME, McDispWorldTime},
    {MCC_NAVIG_WORLDTIME, McNavigWorldTime},
    {MCC_DISP_ALARM, McDispAlarm},
    {MCC_NAVIG_ALARM, McNavigAlarm},
    {MCC_DISP_MEMO, McDispMemo},
    {MCC_NAVIG_MEMO, McNavigMemo},
    {MCC_NAVIG_MEMO_ALARM, McNavigMemoAlarm},
    {MCC_STOPWATCH, McStopwatch},
    {MCC_STOPWATCH_S, McStopwatchS},
    {MCC_DISP_TIMER, McDispTimer},
    {MCC_DISP_TIMER_S, McDispTimerS},
    {MCC_DISP_ALARM_OUT, McDispAlarmOut},
    {MCC_DISP_ALARM_OUT_S, McDispAlarmOutS},
    {MCC_DISP_TIME_OUT, McDispTimeOut},
    {MCC_DISP_TIME_OUT_S, McDispTimeOutS},
};

}  // namespace
