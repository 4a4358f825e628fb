// The module-call opcodes: MCC_BSRP and its variants with their wait state
// MCC_BSRP_S, MCC_RSP, MCC_BS, MCC_IP, MCC_TASK and the condition chain
// MCC_IF, MCC_ELSEIF, MCC_ELSE.
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kKeyToneAccepted = kLkToneAccepted;
constexpr uint8_t kKeyToneRefused = kLkToneRefused;
constexpr uint8_t kUiTraceId = 27;

void SpvTrace(const char* text) { upv2_0SpvTrace("%s", text); }

// Wait kinds: the opcode that armed the wait.
constexpr uint8_t kWaitBsrp = MCC_BSRP;       // 17
constexpr uint8_t kWaitIbsrp = MCC_IBSRP;     // 18
constexpr uint8_t kWaitCbsrp = MCC_CBSRP;     // 19
constexpr uint8_t kWaitIcbsrp = MCC_ICBSRP;   // 20
constexpr uint8_t kWaitIcfbsrp = MCC_ICFBSRP; // 21

constexpr uint16_t kInterruptibleClasses = 0x80;

bool IsKeyWait(uint8_t kind) { return kind == kWaitCbsrp || kind == kWaitIcbsrp || kind == kWaitIcfbsrp; }

// The record after the current one.
uint8_t Next(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

// Goes on at the record's link when it has one.
bool FollowLink(LkMeState* me) {
  const MccRecord* target = lk_LinkRecord(me->p_mcc);
  if (target == nullptr) return false;
  me->p_mcc = target;
  return true;
}

// Calls rp of the waiting record's module with the current event.
void CallRp(const MmiModuleEntry* m, const MccRecord* r) {
  if (m != nullptr) m->rp(lk_EventMessage(), p_mes.msg_class, r);
}

// Arms a module wait on the current record.
uint8_t Wait(LkMeState* me, uint8_t kind, uint16_t event_mask, bool with_key_mask) {
  me->state = MCC_BSRP_S;
  me->module_wait_kind = kind;
  me->event_mask = event_mask;
  if (with_key_mask) me->key_mask = me->p_mcc->v_attrib4;
  return MCC_TAKEN;
}

// A module call whose answer the script waits for: the record's column and
// operation must name a reply, else the script is given up.
uint8_t CallAndWait(LkMeState* me, uint8_t kind, uint16_t event_mask, bool with_key_mask, bool send) {
  const MccRecord* r = me->p_mcc;
  MmiReplyPair pair{};
  if (!lk_GetMmiReply(r->v_attrib1, r->v_attrib2, &pair)) return lk_ScriptReset(me, false);
  if (send) lk_GetMmiModule(r->v_attrib1)->bs(r);
  return Wait(me, kind, event_mask, with_key_mask);
}

uint8_t McBsrp(LkMeState* me) { return CallAndWait(me, kWaitBsrp, 0, false, true); }
uint8_t McIbsrp(LkMeState* me) { return CallAndWait(me, kWaitIbsrp, kInterruptibleClasses, false, true); }
uint8_t McCbsrp(LkMeState* me) { return CallAndWait(me, kWaitCbsrp, 0, true, true); }
uint8_t McIcbsrp(LkMeState* me) { return CallAndWait(me, kWaitIcbsrp, kInterruptibleClasses, true, true); }
uint8_t McIcfbsrp(LkMeState* me) { return CallAndWait(me, kWaitIcfbsrp, kInterruptibleClasses, true, true); }
uint8_t McRp(LkMeState* me) { return CallAndWait(me, kWaitBsrp, 0, false, false); }
uint8_t McCrp(LkMeState* me) { return CallAndWait(me, kWaitIcbsrp, kInterruptibleClasses, true, false); }

uint8_t McRsp(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  MmiReplyPair pair{};
  if (!lk_GetMmiReply(r->v_attrib1, r->v_attrib2, &pair)) return lk_ScriptReset(me, false);
  const MmiModuleEntry* m = lk_GetMmiModule(r->v_attrib1);
  CallRp(m, r);
  if (lk_EventIsMessage() && p_mes.v_OpType == pair.cnf) return Next(me);
  if (FollowLink(me)) return MCC_CONTINUE;
  return lk_ScriptReset(me, false);
}

uint8_t McBs(LkMeState* me) {
  const MmiModuleEntry* m = lk_GetMmiModule(me->p_mcc->v_attrib1);
  if (m != nullptr) m->bs(me->p_mcc);
  return Next(me);
}

uint8_t McIp(LkMeState* me) {
  const MmiModuleEntry* m = lk_GetMmiModule(me->p_mcc->v_attrib1);
  if (m != nullptr) m->ip(lk_EventMessage(), me->p_mcc);
  return Next(me);
}

uint8_t McTask(LkMeState* me) {
  const MmiModuleEntry* m = lk_GetMmiModule(me->p_mcc->v_attrib1);
  if (m != nullptr) m->task(me->p_mcc);
  return Next(me);
}

// ---- Condition chains ---------------------------------------------------------

// A taken branch: jump (att4 0) or call (att4 not 0) to the link. A call on
// a full stack is refused with the defence and the chain goes on at the
// next record.
uint8_t Branch(LkMeState* me, const char* missing_trace) {
  const MccRecord* r = me->p_mcc;
  const MccRecord* target = lk_LinkRecord(r);
  if (target == nullptr) {
    SpvTrace(missing_trace);
    return Next(me);
  }
  if (r->v_attrib4 == 0) {
    me->p_mcc = target;
    return MCC_CONTINUE;
  }
  if (me->call_depth >= kLkCallStackSize) {
    // A chain's call on a full stack is refused; the chain goes on.
    SpvTrace("\tMMI/LOOK - Call stack overflow");
    din3_0GeneralDefense(DIN3_BLOCKING, kLkDefCallStackFull);
    return Next(me);
  }
  lk_PushCall(me, r);
  me->p_mcc = target;
  return MCC_CONTINUE;
}

uint8_t McElseif(LkMeState* me) {
  if (me->branch_taken != 0) return Next(me);
  const MmiModuleEntry* m = lk_GetMmiModule(me->p_mcc->v_attrib1);
  const uint8_t answer = m != nullptr ? m->cond(lk_EventMessage(), me->p_mcc) : 0;
  if (answer != 1) {
    me->branch_taken = 0;
    return Next(me);
  }
  me->branch_taken = 1;
  return Branch(me, "\tMMI/LOOK - link in MCC_IF or MCC_ELSEIF missing");
}

uint8_t McIf(LkMeState* me) {
  me->branch_taken = 0;
  return McElseif(me);
}

uint8_t McElse(LkMeState* me) {
  if (me->branch_taken != 0) {
    me->branch_taken = 0;
    return Next(me);
  }
  return Branch(me, "\tMMI/LOOK - link in MCC_ELSE missing");
}

// ---- The module wait ------------------------------------------------------------

bool IsVoicePlaybackRecord(const MccRecord* r) {
  return (r->v_attrib1 == LK_MOD_MMS && r->v_attrib2 == 15) || (r->v_attrib1 == LK_MOD_SRG && r->v_attrib2 == 9);
}

// Step 3: a key during the wait.
uint8_t OnKey(LkMeState* me, const MccRecord* r, uint8_t kind) {
  if (IsKeyWait(kind) &&
      lk2_33key_in_filter(p_mes.key_code, p_mes.key_char, me->key_mask, 0, p_mes.key_type) == 1) {
    if (kind == kWaitIcfbsrp && smafplaying2 == 0 && IsVoicePlaybackRecord(r)) {
      if (p_mes.key_code == kLkKeyVolUp || p_mes.key_code == kLkKeyVolDown) {
        lk_StepAmrPlayVolume(p_mes.key_code == kLkKeyVolUp, "AMR VOLUME UP(%d)Ma3_SpeakerOn",
                             "AMR VOLUME DOWN(%d)Ma3_SpeakerOn");
        return MCC_TAKEN;
      }
      lk_SaveAmrPlayVolume();
      gs_lk_DriverServices.generate_key_tone(kKeyToneAccepted);
      lk_NextRecord(me);
      lk_UiTrace("AMR PLAY STOP");
      return MCC_CONTINUE;
    }
    gs_lk_DriverServices.generate_key_tone(kKeyToneAccepted);
    return Next(me);
  }
  gs_lk_DriverServices.generate_key_tone(kKeyToneRefused);
  return MCC_TAKEN;
}

// Step 7: an indication in the voice wait (kind 21).
uint8_t OnVoiceIndication(LkMeState* me, const MccRecord* r, RtkMessageId id) {
  const uint8_t op = static_cast<uint8_t>(r->v_attrib2);
  const bool srg = r->v_attrib1 == LK_MOD_SRG;
  const bool mms = r->v_attrib1 == LK_MOD_MMS;
  if (id == APPI_EDP_KEY_RELEASED_IND && lk_GetKeyHeldFlag() == 1) {
    if (srg && (op == 2 || op == 3)) {
      srg_SendStopRecordReq();
      return lk_ScriptReset(me, false);
    }
    if (srg && (op == 8 || op == 9)) {
      srg_SendStopPlaybackReq();
      return lk_ScriptReset(me, false);
    }
    if (mms && (op == 13 || op == 15)) return lk_ScriptReset(me, false);
    return Next(me);
  }
  switch (id) {
    case APPI_CALL_MO_SETUP_IND:
    case APPI_CALL_USER_ALERT_IND:
    case APPI_CALL_ASYNC_DISCONNECT_IND:
    case APPI_CALL_DISCONNECT_IND:
    case MOBI_CLK_ALARM_EVENT_IND:
    case MMI_DISP_TIMER_IND:
      lk5_0StoreMsg();
      lk_SetKeyReleaseTaken(1);
      return Next(me);
    default:
      break;
  }
  if (lk_IsStkInterruptInd(&p_mes) == 1) {
    if (op == 2 || op == 3) {
      lk5_0StoreMsg();
      lk_SetKeyReleaseTaken(1);
      const MccRecord* stop = lk_FindScript("mcc_mms_record_new_stop");
      // The started script has run to its first wait or its end: its result
      // stands (running on would execute its current record a second time).
      if (stop != nullptr) return lk2_12start_menu_edit_fsm(stop, nullptr);
      return MCC_CONTINUE;
    }
    if (op == 8 || op == 9) {
      srg_SendStopPlaybackReq();
      lk5_0StoreMsg();
      lk_SetKeyReleaseTaken(1);
      return Next(me);
    }
    if (mms && (op == 13 || op == 15)) {
      lk5_0StoreMsg();
      lk_SetKeyReleaseTaken(1);
      return Next(me);
    }
    // Runs the record again: its request is sent again and the wait starts anew.
    return MCC_CONTINUE;
  }
  if (id == MOBI_CLK_EVENT_IND || id == APPI_PAP_BAT_FIELD_STATUS_IND) {
    if (lk_IsBatteryInfoPending() == 1) return lk_ScriptReset(me, true);
    return MCC_TAKEN;
  }
  if (id == APPI_PAP_HFK_CONNECTION_STATUS_IND) return lk_ScriptReset(me, true);
  return MCC_TAKEN;
}

// Step 8: an indication in an interruptible wait (kinds 18 and 20).
uint8_t OnInterruptibleIndication(LkMeState* me, uint16_t id) {
  switch (id) {
    case APPI_PAP_BAT_FIELD_STATUS_IND:
      lk5_0StoreMsg();
      return MCC_TAKEN;
    case APPI_NET_NO_REGISTRATION_IND:
      return MCC_TAKEN;
    case MOBI_CLK_EVENT_IND:
    case APPI_SS_GET_PASSWORD_IND:
    case MAPI_IRMC_INBOX_DISCONNECT_IND:
    case APPI_DIR_LIST_STATUS_IND:
    case APPI_SMS_SERVICES_IND:
    case APPI_NET_SERVICES_IND:
    case APPI_PAP_SERVICES_IND:
    case APPI_STK_END_SESSION_IND:
    case APPI_CALL_SERVICES_IND:
    case APPI_STK_CONTROL_BY_SIM_IND:
      return lk_ScriptReset(me, true);
    default:
      return lk_ScriptReset(me, false);
  }
}

uint8_t McBsrpS(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const uint8_t kind = me->module_wait_kind;
  MmiReplyPair pair{};
  if (!lk_GetMmiReply(r->v_attrib1, r->v_attrib2, &pair)) return lk_ScriptReset(me, false);
  const MmiModuleEntry* m = lk_GetMmiModule(r->v_attrib1);
  const bool message = lk_EventIsMessage();
  // A timer expiry carries the message id that names the timer.
  const uint16_t id = message ? p_mes.v_OpType : static_cast<uint16_t>(p_mes.timer_id);

  if (message && pair.cnf != 0 && id == pair.cnf) {
    CallRp(m, r);
    return Next(me);
  }
  if (message && pair.err != 0 && id == pair.err) {
    CallRp(m, r);
    if (FollowLink(me)) return MCC_CONTINUE;
    return lk_ScriptReset(me, false);
  }
  if (message && id == APPI_EDP_KEY_INFO_IND) return OnKey(me, r, kind);
  if (r->v_attrib1 == LK_MOD_SMS && (r->v_attrib2 == 8 || r->v_attrib2 == 9)) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (message && id == APPI_CALL_ASYNC_DISCONNECT_IND && kind != kWaitIcfbsrp) return lk_ScriptReset(me, true);
  // Timer expiries count as indications only for the voice wait's display
  // timer; every other expiry is kept like a confirmation.
  const bool indication = message ? p_mes.msg_class == LK_CLASS_IND
                                  : (kind == kWaitIcfbsrp && id == MMI_DISP_TIMER_IND);
  if (!indication || kind == kWaitBsrp || kind == kWaitCbsrp) {
    if (message && (id == APPI_EDP_INIT_EDITOR_CNF || id == APPI_EDP_INIT_EDITOR_ERR)) return MCC_TAKEN;
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (kind == kWaitIcfbsrp) return OnVoiceIndication(me, r, id);
  return OnInterruptibleIndication(me, id);
}

// The validator's check of a record that awaits a reply: its operation
// must have a pair in the module's reply table. A module whose table is
// still empty (not built) is checked at run time only.
const char* CheckReply(const MccRecord* r) {
  if (lk_MmiReplyCount(r->v_attrib1) == 0) return nullptr;
  MmiReplyPair pair{};
  return lk_FindMmiReply(r->v_attrib1, r->v_attrib2, &pair) ? nullptr : "operation not in the module's reply table";
}

const LkMccRegistration kModuleCallOpcodes{
    {MCC_BSRP, McBsrp, CheckReply},
    {MCC_IBSRP, McIbsrp, CheckReply},
    {MCC_CBSRP, McCbsrp, CheckReply},
    {MCC_ICBSRP, McIcbsrp, CheckReply},
    {MCC_ICFBSRP, McIcfbsrp, CheckReply},
    {MCC_BSRP_S, McBsrpS},
    {MCC_RP, McRp, CheckReply},
    {MCC_CRP, McCrp, CheckReply},
    {MCC_RSP, McRsp, CheckReply},
    {MCC_BS, McBs},
    {MCC_IP, McIp},
    {MCC_TASK, McTask},
    {MCC_IF, McIf},
    {MCC_ELSEIF, McElseif},
    {MCC_ELSE, McElse},
};

}  // namespace

void lk_UiTrace(const char* text) { tra1_3trace(kUiTraceId, "%s", text); }

uint8_t lk_ScriptReset(LkMeState* me, bool store_context) {
  if (store_context) gs_lk_ContextServices.lk6_0StoreContext(2, 1);
  lk_UiTrace("MC_LK_RESET_M");
  gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
  lk2_11init_menu_edit_fsm();
  lk3_0InitEditBuffer();
  me->wait_sub_state = 0;
  return MCC_TO_ROOT;
}

uint8_t lk_GiveWay(LkMeState* me, uint8_t selector) {
  gs_lk_ContextServices.lk6_0StoreContext(selector, 1);
  gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
  lk2_11init_menu_edit_fsm();
  lk3_0InitEditBuffer();
  me->wait_sub_state = 0;
  return MCC_TO_ROOT;
}

uint8_t lk_DropOut(LkMeState* me) {
  lk2_11init_menu_edit_fsm();
  lk3_0InitEditBuffer();
  me->wait_sub_state = 0;
  return MCC_TO_ROOT;
}

void lk_StepAmrPlayVolume(bool up, const char* trace_up, const char* trace_down) {
  if (up && gv_Amr_Play_Volume < kAmrPlayVolumeMax) ++gv_Amr_Play_Volume;
  if (!up && gv_Amr_Play_Volume > 0) --gv_Amr_Play_Volume;
  lk4_SetAMRVolume(gv_Amr_Play_Volume);
  const char* trace = up ? trace_up : trace_down;
  if (trace != nullptr) upv2_0SpvTrace(trace, hen_MelodyLevel(0, gv_Amr_Play_Volume % 6));
}

void lk_SaveAmrPlayVolume() {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kAmrPlayVolumeBlock);
  if (block == nullptr || block[0] == gv_Amr_Play_Volume) return;
  uint8_t data[1] = {gv_Amr_Play_Volume};
  hfd2_31SaveBlockNameInRamImage(kAmrPlayVolumeBlock, data);
}

uint8_t lk_IsBsrpReply(const LkEvent* event, const MccRecord* waiting) {
  if (waiting == nullptr || event->kind != 0) return 0;
  MmiReplyPair pair{};
  if (!lk_FindMmiReply(waiting->v_attrib1, waiting->v_attrib2, &pair)) return 0;
  return (pair.cnf != 0 && event->v_OpType == pair.cnf) || (pair.err != 0 && event->v_OpType == pair.err) ? 1 : 0;
}

namespace {

const LkServiceRegistration kReplyCheck{[](LkLookServices& s) { s.lk_IsModuleReply = lk_IsBsrpReply; }};

}  // namespace
