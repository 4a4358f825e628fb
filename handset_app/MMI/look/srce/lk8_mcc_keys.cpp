// The key-wait opcodes: the arming records, their wait states and the
// key filter settings of a wait.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk8_mcc_keys.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

LkInCallKeyWait gs_lk_InCallKeyWait{};

namespace {

constexpr uint16_t kIndicationClasses = LK_CLASS_IND;
constexpr uint16_t kAcceptRejectClasses = 0x40;
constexpr uint32_t kAcceptRejectLongKeys = 0x8C00;
constexpr uint32_t kTsnSecondMask = 0x8000;
constexpr uint32_t kFl2Streaming = 1u << 8;
constexpr uint8_t kCallSupervisorPid = 22;
constexpr uint8_t kMmsPid = 42;
constexpr uint8_t kKeyboardInCall = 4;
constexpr uint8_t kLkNoCallStack = 1;

// ---- The event ---------------------------------------------------------------

bool IsTimer() { return p_mes.kind == 1; }
bool IsMessage(uint16_t id) { return p_mes.kind == 0 && p_mes.v_OpType == id; }
bool IsKey() { return IsMessage(APPI_EDP_KEY_INFO_IND); }
bool IsIndication() { return p_mes.kind == 0 && p_mes.msg_class == LK_CLASS_IND; }
bool IsCnfOrErr() { return p_mes.kind == 0 && (p_mes.msg_class == LK_CLASS_CNF || p_mes.msg_class == LK_CLASS_ERR); }
uint8_t SenderPid() { return RtkPidOf(p_mes.sender); }
uint8_t Operation() { return static_cast<uint8_t>(p_mes.v_OpType >> 3 & 0x3F); }
bool FromMms() { return p_mes.kind == 0 && SenderPid() == kMmsPid; }

bool PassesFilter(const LkMeState* me, uint32_t second_mask) {
  return lk2_33key_in_filter(p_mes.key_code, p_mes.key_char, me->key_mask, second_mask, p_mes.key_type) == 1;
}

// ---- Reactions -----------------------------------------------------------------

uint8_t Advance(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}
uint8_t Accept(LkMeState* me) {
  gs_lk_DriverServices.generate_key_tone(kLkToneAccepted);
  return Advance(me);
}
uint8_t Refuse() {
  gs_lk_DriverServices.generate_key_tone(kLkToneRefused);
  return MCC_TAKEN;
}
uint8_t Keep() {
  lk5_0StoreMsg();
  return MCC_TAKEN;
}
// The arming record runs again and re-arms the wait.
uint8_t Rearm() { return MCC_CONTINUE; }

// The key's character into the edit buffer (digit keys only).
void DigitText() {
  if (p_mes.key_code != kLkKeyDigit) return;
  gs_lk_DriverServices.generate_key_tone(static_cast<uint8_t>(p_mes.key_char + 114));
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer(lk2_40DigitToString(p_mes.key_char));
}

void StartScriptByName(const char* name) {
  const MccRecord* script = lk_FindScript(name);
  if (script != nullptr) lk2_12start_menu_edit_fsm(script, nullptr);
}

// ---- Arming ----------------------------------------------------------------------

uint8_t Arm(LkMeState* me, uint16_t event_mask) {
  me->key_mask = me->p_mcc->v_attrib3;
  me->state = static_cast<uint8_t>(me->p_mcc->v_ctrl_code + 1);
  me->event_mask = event_mask;
  return MCC_TAKEN;
}

uint8_t McLongFilter(LkMeState* me) {
  me->long_key_mask = static_cast<uint32_t>(me->p_mcc->v_attrib3) << 16 | me->p_mcc->v_attrib4;
  return Advance(me);
}

uint8_t McSetKeyboard(LkMeState* me) {
  lk_SetKeyboardConfig(me->p_mcc->v_attrib1);
  return Advance(me);
}

uint8_t McGetkey(LkMeState* me) { return Arm(me, kIndicationClasses); }

uint8_t McGetkeyIncall(LkMeState* me) {
  Arm(me, kLkAllEventClasses);
  if ((gs_look.v_flag.load() & FL_INCALL) != 0) lk_SetKeyboardConfig(kKeyboardInCall);
  // An alarm or time-out screen waiting on the no-call stack comes back.
  uint8_t position = gs_lk_ContextServices.lk6_IsStateStored(kLkNoCallStack, MCC_DISP_ALARM_OUT_S);
  if (position == 0) position = gs_lk_ContextServices.lk6_IsStateStored(kLkNoCallStack, MCC_DISP_TIME_OUT_S);
  if (position != 0) gs_lk_ContextServices.lk6_1RestoreContext(kLkNoCallStack, position);
  return MCC_TAKEN;
}

uint8_t McGetkeyAcceptReject(LkMeState* me) {
  Arm(me, kAcceptRejectClasses);
  me->long_key_mask = kAcceptRejectLongKeys;
  if ((gs_look.v_flag.load() & FL_INCALL) != 0 && cal_IsAnyCallActive() == 1) {
    lk_SetKeyboardConfig(kKeyboardInCall);
  }
  return MCC_TAKEN;
}

uint8_t McTgetkey(LkMeState* me) {
  Arm(me, kIndicationClasses);
  const uint16_t seconds = me->p_mcc->v_attrib4;
  const uint32_t ms = seconds != 0 ? seconds * 1000u : static_cast<uint32_t>(lk3_ReadVariable());
  lk_StopMmiTimer(MMI_TGETKEY_TIMEOUT_TIMER);
  if (ms != 0) lk6_StartRestorableTimer(MMI_TGETKEY_TIMEOUT_TIMER, ms);
  return MCC_TAKEN;
}

uint8_t McArmIndications(LkMeState* me) { return Arm(me, kIndicationClasses); }

// ---- MCC_GETKEY_S --------------------------------------------------------------------

uint8_t McGetkeyS(LkMeState* me) {
  if (IsTimer()) {
    // Only the delay matters; other expiries are kept for the stages after.
    if (p_mes.timer_id == MMI_USER_DELAY) return Advance(me);
    return Keep();
  }
  if (IsKey()) {
    lk_StopMmiTimer(MMI_USER_DELAY);
    if (PassesFilter(me, me->long_key_mask)) {
      if ((gs_look.v_flag2.load() & kFl2Streaming) == 0) gs_lk_DriverServices.generate_key_tone(kLkToneAccepted);
      lk_StopMmiTimer(MMI_DISP_TIMER);
      return Advance(me);
    }
    if (*lk_Mms().voice_state == 2 && (p_mes.key_code == kLkKeyVolUp || p_mes.key_code == kLkKeyVolDown)) {
      lk_StepAmrPlayVolume(p_mes.key_code == kLkKeyVolUp, nullptr, nullptr);
      return MCC_TAKEN;
    }
    return Refuse();
  }
  if (IsMessage(APPI_CALL_ASYNC_DISCONNECT_IND)) return lk_GiveWay(me, 2);
  if (IsMessage(APPI_NET_NO_REGISTRATION_IND) && net_NoRegistration == 1) {
    hmel1_21SendStopMessage(0, 3);
    return lk_GiveWay(me, 2);
  }
  if (IsMessage(APPI_CALL_USER_ALERT_IND)) {
    if ((gs_look.v_flag2.load() & kFl2Streaming) != 0) {
      std::printf("MMI LOOK> Send APPI_STREAMING_SERVICE_STOP_REQ to RSBS\n");
      StartScriptByName("mcc_mbox_streaming_stop");
    } else if (*lk_Mms().voice_state == 1) {
      StartScriptByName("mcc_MMS_cancel_record_by_incoming_call");
    } else if (*lk_Mms().voice_state == 2) {
      StartScriptByName("mcc_MMS_cancel_play_by_incoming_call");
    }
    return lk_GiveWay(me, 2);
  }
  if (IsIndication()) return lk_GiveWay(me, 2);
  if (FromMms() && Operation() == 0) return MCC_TAKEN;
  if (IsMessage(MOBI_AMR_RAM_RECORD_CNF) && *lk_Mms().voice_state == 1) {
    uint32_t size = 0;
    const RtkMessage* m = p_mes.message;
    if (m != nullptr && m->length >= sizeof(RtkMessage) + sizeof size) {
      std::memcpy(&size, RtkParams(m), sizeof size);
    }
    v_srg_size = size + 6;
    *lk_Mms().voice_state = 0;
    return Advance(me);
  }
  if (IsMessage(MOBI_AMR_RAM_PLAYBACK_CNF) && *lk_Mms().voice_state == 2) {
    lk_SaveAmrPlayVolume();
    *lk_Mms().voice_state = 0;
    return Advance(me);
  }
  return Keep();
}

// ---- MCC_GETKEY_INCALL_S ---------------------------------------------------------------

uint8_t McGetkeyIncallS(LkMeState* me) {
  gs_lk_InCallKeyWait = LkInCallKeyWait{me->state, me->p_mcc};
  if (IsTimer()) {
    if (p_mes.timer_id == MMI_AUTO_ANSWER_TIMEOUT && CallMgr_IsActive() == 1) {
      dkb0_4StoreKeyInRolledBuffer(1, 6);
      dkb0_4StoreKeyInRolledBuffer(2, 6);
    }
    return MCC_TAKEN;
  }
  if (IsKey()) {
    const uint8_t code = p_mes.key_code;
    if (!PassesFilter(me, me->long_key_mask)) {
      if (code != 17) gs_lk_DriverServices.generate_key_tone(kLkToneRefused);
      return MCC_TAKEN;
    }
    const bool held_animation = code == 17 && p_mes.key_type == kLkLongPress && gv_lk_AnimationByte == 1;
    if (code != kLkKeyVolUp && code != kLkKeyVolDown && code != kLkKeyDigit && !held_animation) {
      gs_lk_DriverServices.generate_key_tone(kLkToneAccepted);
    }
    DigitText();
    if (held_animation) return MCC_TAKEN;
    return Advance(me);
  }
  if (IsMessage(APPI_CALL_NOTIFICATION_IND) || IsMessage(APPI_PAP_BAT_FIELD_STATUS_IND)) return lk_DropOut(me);
  if (IsMessage(APPI_EDP_KEY_RELEASED_IND)) {
    if ((gs_look.v_flag.load() & FL_INCALL) != 0) return MCC_TO_ROOT;
    return Rearm();
  }
  if (IsMessage(MAPI_IRMC_INBOX_OBJECT_IND)) {
    cal_IrmcState = 2;
    aoc_IrmcState = 2;
    return lk_DropOut(me);
  }
  if (IsIndication()) return lk_DropOut(me);
  if (IsCnfOrErr()) {
    switch (p_mes.v_OpType) {
      case APPI_CALL_DISCONNECT_CNF:
      case APPI_CALL_DISCONNECT_ERR:
      case APPI_STK_SEND_SMS_CNF:
      case APPI_STK_SEND_SMS_ERR:
      case APPI_SMS_SEND_MSG_CNF:
      case APPI_SMS_SEND_MSG_ERR:
        return lk_DropOut(me);
      default:
        break;
    }
    if (FromMms()) {
      const uint8_t op = Operation();
      if (op == 0 || op == 1 || op == 2 || op == 4) return Keep();
    }
    return lk_DropOut(me);
  }
  return MCC_TAKEN;
}

// ---- MCC_GETKEY_ACCEPT_REJECT_S ------------------------------------------------------------

uint8_t McGetkeyAcceptRejectS(LkMeState* me) {
  if (IsTimer()) {
    if (p_mes.timer_id == MMI_AUTO_ANSWER_TIMEOUT) return lk_GiveWay(me, 2);
    return MCC_TAKEN;
  }
  if (IsKey()) {
    if (PassesFilter(me, me->long_key_mask)) {
      DigitText();
      return Advance(me);
    }
    switch (p_mes.key_code) {
      case kLkKeyVolUp:
      case kLkKeyVolDown:
      case 17:
        return MCC_TAKEN;
      case 18:
        if (acc_AnswerByte == 1) return MCC_TO_ROOT;
        return Refuse();
      default:
        return Refuse();
    }
  }
  if (IsMessage(APPI_EDP_KEY_RELEASED_IND)) {
    if ((gs_look.v_flag.load() & (FL_INCALL | FL_AT_CALL)) != 0) return MCC_TO_ROOT;
    return Rearm();
  }
  if (IsMessage(APPI_CALL_ANSWER_IND) || IsMessage(APPI_CALL_ASYNC_DISCONNECT_IND) ||
      IsMessage(APPI_CALL_DISCONNECT_IND) || (IsIndication() && SenderPid() == kCallSupervisorPid)) {
    return lk_DropOut(me);
  }
  if (IsMessage(APPI_PAP_BAT_FIELD_STATUS_IND)) return MCC_TAKEN;
  if (IsIndication()) return Keep();
  if (IsMessage(APPI_CALL_DISCONNECT_CNF) || IsMessage(APPI_CALL_DISCONNECT_ERR)) return lk_DropOut(me);
  return Keep();
}

// ---- MCC_TGETKEY_S ------------------------------------------------------------------------

uint8_t McTgetkeyS(LkMeState* me) {
  if (IsTimer()) {
    if (p_mes.timer_id == MMI_TGETKEY_TIMEOUT_TIMER) return Advance(me);
    return MCC_TAKEN;
  }
  if (!IsIndication()) return Keep();
  if (!IsKey()) return lk_GiveWay(me, 2);
  if (PassesFilter(me, 0)) {
    lk_StopMmiTimer(MMI_TGETKEY_TIMEOUT_TIMER);
    return Accept(me);
  }
  return Refuse();
}

// ---- MCC_GETKEY_IN_TSN_S --------------------------------------------------------------------

uint8_t McGetkeyInTsnS(LkMeState* me) {
  if (IsKey()) {
    if (!PassesFilter(me, kTsnSecondMask)) return Refuse();
    if (p_mes.key_code != 4 && p_mes.key_code != 5) gs_lk_DriverServices.generate_key_tone(kLkToneAccepted);
    return Advance(me);
  }
  if (IsMessage(APPI_CALL_ASYNC_DISCONNECT_IND)) {
    lk_StopMmiTimer(MMI_TESSAN_ANIM_TIMER);
    lk_StopMmiTimer(MMI_TESSAN_TIMER);
    return lk_ScriptReset(me, false);
  }
  if (!IsIndication()) return Keep();
  if (IsMessage(APPI_CALL_MO_SETUP_IND) || IsMessage(APPI_CALL_USER_ALERT_IND)) return lk_GiveWay(me, 1);
  return lk_GiveWay(me, 2);
}

// ---- MCC_GETKEY_IN_MMS_S --------------------------------------------------------------------

void StepMelodyVolume(bool up) {
  if (up && mel_vol <= 4) ++mel_vol;
  if (!up && mel_vol > 0) --mel_vol;
  hmel1_SetMultiPolyMelodyVolume(hen_MelodyLevel(0, mel_vol % 6));
  upv2_0SpvTrace(up ? "MMS SMAF VOLUME UP(%d)" : "MMS SMAF VOLUME DOWN(%d)", mel_vol);
}

uint8_t McGetkeyInMmsS(LkMeState* me) {
  if (IsTimer()) return MCC_TAKEN;
  upv2_0SpvTrace("MCC_GETKEY_IN_MMS_S : 0x%x", p_mes.v_OpType);
  if (IsKey()) {
    if (!PassesFilter(me, kTsnSecondMask)) return Refuse();
    const uint8_t code = p_mes.key_code;
    if (code == kLkKeyVolUp || code == kLkKeyVolDown) {
      if (smafplaying2 != 0) {
        StepMelodyVolume(code == kLkKeyVolUp);
      } else {
        lk_StepAmrPlayVolume(code == kLkKeyVolUp, "MMS AMR VOLUME UP(%d)", "MMS AMR VOLUME DOWN(%d)");
      }
      return MCC_TAKEN;
    }
    return Accept(me);
  }
  if (IsMessage(APPI_CALL_NOTIFICATION_IND) || IsMessage(APPI_CALL_USER_ALERT_IND) ||
      IsMessage(APPI_CALL_MO_SETUP_IND)) {
    lk_Mms().post_viewer_msg(0);
    return lk_GiveWay(me, 1);
  }
  if (IsMessage(MMI_DISP_TIMER_IND) || IsMessage(MOBI_CLK_ALARM_EVENT_IND) ||
      IsMessage(MAPI_IRMC_INBOX_OBJECT_IND) || IsMessage(APPI_NET_NO_REGISTRATION_IND)) {
    lk_Mms().post_viewer_msg(0);
    return lk_GiveWay(me, 2);
  }
  if (IsMessage(MOBI_CLK_EVENT_IND) || IsMessage(APPI_PAP_BAT_FIELD_STATUS_IND)) {
    if (lk_IsBatteryInfoPending() != 1) return MCC_TAKEN;
    lk_Mms().post_viewer_msg(0);
    return lk_GiveWay(me, 2);
  }
  if (IsIndication()) {
    if (FromMms() && Operation() == 45) lk_Mms().post_viewer_msg(0);
    return lk_GiveWay(me, 2);
  }
  if (FromMms() && Operation() == 1) return MCC_TAKEN;
  return Keep();
}

// ---- MCC_GETKEY_MSGBOX_IN_MMS_S ----------------------------------------------------------------

uint8_t McGetkeyMsgboxInMmsS(LkMeState* me) {
  if (IsTimer()) return Keep();
  if (IsKey()) {
    if (!PassesFilter(me, kTsnSecondMask)) return Refuse();
    gs_lk_DriverServices.generate_key_tone(kLkToneAccepted);
    lk_StopMmiTimer(MMI_DISP_TIMER);
    return Advance(me);
  }
  if (IsIndication() && FromMms() && Operation() == 52) return MCC_TO_ROOT;
  if (IsMessage(APPI_NET_NO_REGISTRATION_IND) && net_NoRegistration == 1) {
    hmel1_21SendStopMessage(0, 3);
    return lk_GiveWay(me, 2);
  }
  if (IsIndication()) return lk_GiveWay(me, 2);
  return Keep();
}

const LkMccRegistration kKeyOpcodes{
    {MCC_LONGFILTER, McLongFilter},
    {MCC_SET_KEYBOARD, McSetKeyboard},
    {MCC_GETKEY, McGetkey},
    {MCC_GETKEY_S, McGetkeyS},
    {MCC_GETKEY_INCALL, McGetkeyIncall},
    {MCC_GETKEY_INCALL_S, McGetkeyIncallS},
    {MCC_GETKEY_ACCEPT_REJECT, McGetkeyAcceptReject},
    {MCC_GETKEY_ACCEPT_REJECT_S, McGetkeyAcceptRejectS},
    {MCC_TGETKEY, McTgetkey},
    {MCC_TGETKEY_S, McTgetkeyS},
    {MCC_GETKEY_IN_TSN, McArmIndications},
    {MCC_GETKEY_IN_TSN_S, McGetkeyInTsnS},
    {MCC_GETKEY_IN_MMS, McArmIndications},
    {MCC_GETKEY_IN_MMS_S, McGetkeyInMmsS},
    {MCC_GETKEY_MSGBOX_IN_MMS, McArmIndications},
    {MCC_GETKEY_MSGBOX_IN_MMS_S, McGetkeyMsgboxInMmsS},
};

}  // namespace
