// The flow-control opcodes: calls, transfers, returns and the ends of a
// script, the look flags and the MMI state, the script timers, pause and
// delay, the script name record and the user-event block.
#include <cinttypes>
#include <cstdio>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/core/lk8_mcc_timer_table.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kUiTraceId = 27;

uint8_t Next(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

// ---- Call, return and end ---------------------------------------------------------

uint8_t McCall(LkMeState* me) {
  const MccRecord* target = lk_LinkRecord(me->p_mcc);
  if (target == nullptr) return Next(me);
  if (!lk_PushCall(me, me->p_mcc)) return MCC_TO_ROOT;
  me->p_mcc = target;
  return MCC_CONTINUE;
}

uint8_t McTransf(LkMeState* me) {
  const MccRecord* target = lk_LinkRecord(me->p_mcc);
  if (target == nullptr) return Next(me);
  me->p_mcc = target;
  return MCC_CONTINUE;
}

uint8_t McReturn(LkMeState* me) {
  const MccRecord* caller = nullptr;
  if (lk_PopCall(me, &caller)) {
    me->p_mcc = caller + 1;
    return MCC_CONTINUE;
  }
  lk_EndScript(me);
  return MCC_TAKEN;
}

uint8_t McExit(LkMeState* me) {
  lk_EndScript(me);
  gs_look.v_UpdateIdleScreen = 1;
  return MCC_TAKEN;
}

uint8_t McExitToRoot(LkMeState* me) {
  lk_EndScript(me);
  gs_look.v_UpdateIdleScreen = 1;
  return MCC_TO_ROOT;
}

// ---- Flags and state ------------------------------------------------------------

constexpr uint32_t kFlagSet = 1;

void ChangeFlags(std::atomic<uint32_t>& word, const MccRecord* r) {
  const uint32_t mask = static_cast<uint32_t>(r->v_attrib3) << 16 | r->v_attrib4;
  if (r->v_attrib2 == kFlagSet) {
    word.fetch_or(mask);
  } else {
    word.fetch_and(~mask);
  }
}

uint8_t McFlag(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  ChangeFlags(gs_look.v_flag, r);
  const uint32_t mask = static_cast<uint32_t>(r->v_attrib3) << 16 | r->v_attrib4;
  if (r->v_attrib2 != kFlagSet && mask == FL_INCALL) gs_lk_ContextServices.lk6_2ClearContext(0);
  return Next(me);
}

uint8_t McSecondFlag(LkMeState* me) {
  ChangeFlags(gs_look.v_flag2, me->p_mcc);
  return Next(me);
}

uint8_t McLockFlag(LkMeState* me) {
  ChangeFlags(gs_look.v_lockflag, me->p_mcc);
  return Next(me);
}

const char* StateName(uint8_t state) {
  switch (state) {
    case MMI_STATE_INIT:
      return "MMI_STATE_INIT";
    case MMI_STATE_WAIT:
      return "MMI_STATE_WAIT";
    case MMI_STATE_OPERATIONAL:
      return "MMI_STATE_OPERATIONAL";
    case MMI_STATE_FAILURE:
      return "MMI_STATE_FAILURE";
    case MMI_STATE_WAP:
      return "MMI_STATE_WAP";
    default:
      return "MMI_STATE_UNKNOWN";
  }
}

uint8_t McState(LkMeState* me) {
  const uint8_t old_state = gs_look.v_state;
  const uint8_t new_state = me->p_mcc->v_attrib1;
  gs_look.v_state = new_state;
  tra1_3trace(kUiTraceId, "MCC_STATE: %s", StateName(old_state));
  tra1_3trace(kUiTraceId, "MCC_STATE: %s", StateName(new_state));
  return Next(me);
}

const char* CheckState(const MccRecord* r) {
  return r->v_attrib1 >= MMI_STATE_INIT && r->v_attrib1 <= MMI_STATE_WAP ? nullptr : "att1 is no MMI state (1 to 5)";
}

uint8_t McChangeOrgan(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const uint8_t organ = r->v_attrib1;
  const uint8_t selection = static_cast<uint8_t>(r->v_attrib2);
  upv2_0SpvTrace("\tMMI - Execute lk4_9ChangeOrgan(%x, %x)", organ, selection);
  auto* block = static_cast<RtkMessage*>(RtkGetMemory(12));
  if (block != nullptr) {
    RtkParams(block)[0] = organ;
    RtkParams(block)[1] = selection;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_HAU), MOBI_HAU_CHANGE_ORGAN_REQ, block);
  }
  return Next(me);
}

uint8_t McTrackingMcc(LkMeState* me) {
  const char* name = lk_LinkText(me->p_mcc);
  if (name == nullptr) name = "";
  if (gv_mcc_print_flag != 0) std::printf("\nMCC_SEQ : [%s]\r\n", name);
  lk8_TrackMcc(name);
  return Next(me);
}

uint8_t McDisableNoactionTimer(LkMeState* me) {
  me->noaction_disabled = 1;
  return Next(me);
}

// ---- Timers ----------------------------------------------------------------------

constexpr uint16_t kTimerStop = 1;
constexpr uint16_t kUnitSeconds = 0;
constexpr uint16_t kUnitMinutes = 1;

uint8_t McTimer(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const LkTimerSelection t = lk_SelectMccTimer(r->v_attrib1);
  if (r->v_attrib2 == kTimerStop) {
    lk_StopMmiTimer(t.timer_id);
    return Next(me);
  }
  uint32_t ticks = 0;
  uint32_t ms = 0;
  if (r->v_attrib3 == kUnitSeconds) {
    ticks = RtkSecondsToTicks(r->v_attrib4);
    ms = r->v_attrib4 * 1000u;
  } else if (r->v_attrib3 == kUnitMinutes) {
    ticks = RtkSecondsToTicks(r->v_attrib4 * 60u);
    ms = r->v_attrib4 * 60000u;
  } else {
    ticks = RtkMsToTicks(r->v_attrib4);
    ms = r->v_attrib4;
  }
  lk_StartMmiTimerTicks(t.timer_id, ticks, 1, ms);
  if (t.has_script) gs_look.timer_scripts[t.timer_id & 0xFF] = lk_LinkRecord(r);
  return Next(me);
}

uint8_t McStopTimer(LkMeState* me) {
  // att2 is the timer's message id; MMI timers run under 27 << 16 | id.
  lk_StopMmiTimer(RtkMakeTimerId(0, PID_MMI, me->p_mcc->v_attrib2));
  return Next(me);
}

uint8_t McWatchdog(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  if (r->v_attrib1 == 1) {
    lk_StartWatchdogTimer();
    if (r->v_attrib2 == 1) {
      lk_StartMmiTimerTicks(MMI_WATCHDOG_TIMER, kLkWatchdogTicks, 0, kLkWatchdogMs);
    } else {
      lk_StopMmiTimer(MMI_WATCHDOG_TIMER);
    }
  } else {
    lk_StopWatchdogTimer();
  }
  return Next(me);
}

// ---- Pause and delay --------------------------------------------------------------

uint8_t McPause(LkMeState* me) {
  if ((gv_lk_PowerOnAnimationDone != 0)) return Next(me);
  me->state = MCC_PAUSE_S;
  me->event_mask = 0;
  return MCC_TAKEN;
}

uint8_t McPauseS(LkMeState* me) {
  if ((gv_lk_PowerOnAnimationDone != 0)) return Next(me);
  lk5_0StoreMsg();
  return MCC_TAKEN;
}

uint8_t McDelay(LkMeState* me) {
  lk_StartMmiTimer(MMI_USER_DELAY, me->p_mcc->v_attrib2);
  me->state = MCC_DELAY_S;
  me->event_mask = 0;
  return MCC_TAKEN;
}

uint8_t McDelayS(LkMeState* me) {
  if (p_mes.kind != 1) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (p_mes.timer_id != MMI_USER_DELAY) return MCC_TAKEN;
  return Next(me);
}

// ---- User-event block ----------------------------------------------------------------

constexpr uint16_t kUserWaitClasses = 0x400;

uint8_t McUserEventStart(LkMeState* me) {
  lk_UiTrace("MCC_USER_EVENT_START");
  const LkScript* script = lk_ScriptOf(me->p_mcc);
  const MccRecord* end = script != nullptr ? script->first + script->count : me->p_mcc + 1;
  const MccRecord* r = me->p_mcc + 1;
  while (r < end && r->v_ctrl_code != MCC_USER_EVENT_WAIT) ++r;
  me->p_mcc = r < end ? r : me->p_mcc + 1;
  return MCC_CONTINUE;
}

uint8_t McUserHandler(LkMeState* me, const char* trace) {
  lk_UiTrace(trace);
  return Next(me);
}
uint8_t McUserEvent(LkMeState* me) { return McUserHandler(me, "MCC_USER_EVENT"); }
uint8_t McUserTimer(LkMeState* me) { return McUserHandler(me, "MCC_USER_TIMER"); }
uint8_t McUserKey(LkMeState* me) { return McUserHandler(me, "MCC_USER_KEY"); }

uint8_t McUserEventWait(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  lk_UiTrace("MCC_USER_EVENT_WAIT");
  me->key_mask = r->v_attrib2;
  me->state = MCC_USER_EVENT_WAIT_S;
  me->event_mask = kUserWaitClasses;
  uint32_t ms = r->v_attrib3 != 0 ? r->v_attrib3 * 1000u : static_cast<uint32_t>(lk3_ReadVariable());
  if (ms != 0) lk6_StartRestorableTimer(MMI_USER_WAIT_TIMER, ms);
  return MCC_TAKEN;
}

// The nearest handler record of that opcode before the wait record whose
// key (matches) fits, searching back to the block's start (and never past
// the script's first record).
template <typename Match>
const MccRecord* FindHandler(const MccRecord* wait, uint8_t opcode, Match matches) {
  const LkScript* script = lk_ScriptOf(wait);
  const MccRecord* first = script != nullptr ? script->first : wait;
  for (const MccRecord* r = wait; r > first;) {
    --r;
    if (r->v_ctrl_code == MCC_USER_EVENT_START) break;
    if (r->v_ctrl_code == opcode && matches(r)) return r;
  }
  return nullptr;
}

uint8_t RunHandler(LkMeState* me, const MccRecord* handler) {
  const uint8_t status = lk6_RunUserOperation(me, handler->v_attrib1);
  const MccRecord* link = lk_LinkRecord(handler);
  if (status == MCC_CONTINUE) {
    if (link != nullptr) me->p_mcc = link;
    return MCC_CONTINUE;
  }
  if (link != nullptr) lk2_12start_menu_edit_fsm(link, nullptr);
  return status;
}

uint8_t McUserEventWaitS(LkMeState* me) {
  lk_UiTrace("MCC_USER_EVENT_WAIT_S");
  const MccRecord* wait = me->p_mcc;
  if (p_mes.kind == 1) {
    const uint32_t id = p_mes.timer_id;
    const MccRecord* h = FindHandler(wait, MCC_USER_TIMER, [id](const MccRecord* r) {
      return (static_cast<uint32_t>(r->v_attrib2) << 16 | r->v_attrib3) == id;
    });
    if (h == nullptr) return MCC_TAKEN;
    return RunHandler(me, h);
  }
  if (p_mes.v_OpType == APPI_EDP_KEY_INFO_IND) {
    const uint8_t code = p_mes.key_code;
    const MccRecord* h =
        FindHandler(wait, MCC_USER_KEY, [code](const MccRecord* r) { return r->v_attrib2 == code; });
    if (h != nullptr) {
      gs_lk_DriverServices.generate_key_tone(0x51);
      return RunHandler(me, h);
    }
    if (lk2_33key_in_filter(code, p_mes.key_char, me->key_mask, 0, p_mes.key_type) == 1) {
      lk_NextRecord(me);
      gs_lk_DriverServices.generate_key_tone(0x51);
      return MCC_CONTINUE;
    }
    gs_lk_DriverServices.generate_key_tone(0x6E);
    return MCC_TAKEN;
  }
  const uint16_t id = p_mes.v_OpType;
  const MccRecord* h =
      FindHandler(wait, MCC_USER_EVENT, [id](const MccRecord* r) { return r->v_attrib2 == id; });
  if (h != nullptr) return RunHandler(me, h);
  return lk6_RunUserOperation(me, wait->v_attrib1);
}

const LkMccRegistration kFlowOpcodes{
    {MCC_CALL, McCall},
    {MCC_TRANSF, McTransf},
    {MCC_RETURN, McReturn},
    {MCC_EXIT, McExit},
    {MCC_EXIT_TO_ROOT, McExitToRoot},
    {MCC_FLAG, McFlag},
    {MCC_2ND_FLAG, McSecondFlag},
    {MCC_LOCK_FLAG, McLockFlag},
    {MCC_STATE, McState, CheckState},
    {MCC_CHANGE_ORGAN, McChangeOrgan},
    {MCC_TRACKING_MCC, McTrackingMcc},
    {MCC_DISABLE_NOACTION_TIMER, McDisableNoactionTimer},
    {MCC_TIMER, McTimer},
    {MCC_STOP_TIMER, McStopTimer},
    {MCC_WATCHDOG, McWatchdog},
    {MCC_PAUSE, McPause},
    {MCC_PAUSE_S, McPauseS},
    {MCC_DELAY, McDelay},
    {MCC_DELAY_S, McDelayS},
    {MCC_USER_EVENT_START, McUserEventStart},
    {MCC_USER_EVENT, McUserEvent},
    {MCC_USER_TIMER, McUserTimer},
    {MCC_USER_KEY, McUserKey},
    {MCC_USER_EVENT_WAIT, McUserEventWait},
    {MCC_USER_EVENT_WAIT_S, McUserEventWaitS},
};

}  // namespace
