#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk1disp_debug.h"
#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/syslog/syslog.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kToneAccepted = 0x51;
constexpr uint8_t kToneRefused = 0x6E;
constexpr uint8_t kNetNotRegistered = kNetStateNotRegistered;
constexpr uint8_t kNetRegistered = kNetStateRegistered;
constexpr unsigned kMmsOperationInfo = 45;
constexpr uint32_t kLkUnlockHintMs = 5000;
constexpr uint32_t kPapNoKeypadLock = 1u << 4;  // bit 4 of the peripheral connection word
constexpr size_t kBackupReqSize = 16;

void SpvTrace(const char* text) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) upv2_0SpvTraceAt(27, "lk1disp", __LINE__, "%s", text);
}

bool Flag(uint32_t bits) { return (gs_look.v_flag.load() & bits) != 0; }
bool NoScript() { return gs_look.s_me.state == MCC_ZERO_S; }
uint8_t Net() { return gv_net_NetworkState.load(); }
void Tone(uint8_t tone) { gs_lk_DriverServices.generate_key_tone(tone); }

void StartFound(const LkIndTable& table, uint16_t id) {
  const LkIndEntry* e = lk1_FindEvent(table, id);
  if (e != nullptr) lk1_StartHandler(e->script);
}

// ---- Timers -----------------------------------------------------------------------

void RootTimer(uint32_t id) {
  if (id == MMI_AUTO_ANSWER_TIMEOUT) {
    dkb0_4StoreKeyInRolledBuffer(1, 6);
    dkb0_4StoreKeyInRolledBuffer(2, 6);
    return;
  }
  if (id != kLkAutoLockTimer) return;
  // The automatic timer ends a running game first.
  if (gs_look.v_state == MMI_STATE_OPERATIONAL && game_running == 1) Game_8End();
  if (gs_look.v_state == MMI_STATE_OPERATIONAL && (gs_lk_Services.pap_GetConnectionWord() & kPapNoKeypadLock) == 0) {
    gs_lk_DriverServices.lk4_KeylockInd(1);
    lk1_StartHandler(kLkKeypadLockScript);
    gs_look.v_LockShown = 1;
    gs_look.v_UnlockHint = 0;
    gs_lk_Rout.unlock_pending = 0;
  }
  gs_look.v_AutoLockRunning = 0;
}

// ---- Idle keys ----------------------------------------------------------------------

void LockedKey() {
  LkRoutState& r = gs_lk_Rout;
  const uint8_t code = p_mes.key_code;
  if (code == kLkKeyLeftSoft) {
    lk_StartMmiTimer(MMI_UNLOCK_HINT_TIMER, kLkUnlockHintMs);
    r.unlock_pending = 1;
    gs_look.v_LockShown = 1;
    lk1_StartHandler("mcc_lk_unlock_hint");  // "Press * key to unlock"
    return;
  }
  if (p_mes.key_char == kLkCharStar && code == kLkKeyDigit && r.unlock_pending != 0) {
    gs_lk_DriverServices.lk4_KeylockInd(0);
    lk_StopMmiTimer(MMI_UNLOCK_HINT_TIMER);
    r.unlock_pending = 0;
    gs_look.v_UnlockHint = 0;
    lk1_StartHandler("mcc_lk_keypad_unlock");  // "Keypad unlocked"
    std::memset(gs_look.v_RelockRequest, 0, sizeof gs_look.v_RelockRequest);
    return;
  }
  if (code == kLkKeyMenu) {
    if (p_mes.key_type != 0) return Tone(kToneRefused);
    Tone(kToneAccepted);
    gs_look.v_flag.fetch_and(~FL_KEYPAD_LOCKED);
    gs_look.v_RelockRequest[1] = 1;
    gs_lk_DriverServices.lk4_KeylockInd(0);
    lk_StopMmiTimer(MMI_ANIMATION_TIMER);
    gs_lk_Rout.menu_type = 3;
    lk1_StartHandler(kLkSettingsCleanUpScript);
    lk1_StartHandler("mcc_lk_main_menu");
    return;
  }
  if (r.emergency_unlock == 0) {
    gs_look.v_UnlockHint = 1;
    lk1_StartHandler("mcc_lk_unlock_and_star");  // "Press Unlock and then *"
  }
}

void ClearKey() {
  auto& f = gs_look.v_flag;
  auto& f2 = gs_look.v_flag2;
  auto clear2 = [&](uint32_t bits) { f2.fetch_and(~bits); };
  if (Flag(FL_MISSEDCALL_SCREEN | FL_NEWSMS_SCREEN)) {
    Tone(kToneAccepted);
    gs_look.v_UpdateIdleScreen = 1;
    const uint32_t v2 = f2.load();
    if (Flag(FL_MISSEDCALL_SCREEN)) {
      f.fetch_and(~FL_MISSEDCALL_SCREEN);
    } else if ((v2 & FL_SMS_VMAIL_WAITING) != 0) {
      clear2(FL_SMS_VMAIL_WAITING);
    } else if ((v2 & FL_NEWMMS_SCREEN) != 0) {
      clear2(FL_NEWMMS_SCREEN | FL_MMS_MEMORY_FULL);
    } else {
      f.fetch_and(~FL_NEWSMS_SCREEN);
      if ((v2 & FL_MMS_MEMORY_FULL) != 0) {
        clear2(FL_MMS_MEMORY_FULL | FL_SMS_MEMORY_FULL | FL_SMS_CARD_MEMORY_FULL);
      } else if ((v2 & FL_SMS_MEMORY_FULL) != 0) {
        clear2(FL_SMS_MEMORY_FULL | FL_SMS_CARD_MEMORY_FULL);
      } else {
        clear2(FL_SMS_CARD_MEMORY_FULL);
      }
    }
    return;
  }
  if (Flag(FL_SMS_CB_VALID)) {
    Tone(kToneAccepted);
    gs_look.v_UpdateIdleScreen = 1;
    const uint32_t v2 = f2.load();
    if ((v2 & FL_SMS_VMAIL_WAITING) != 0) clear2(FL_SMS_VMAIL_WAITING);
    else if ((v2 & FL_SMS_MEMORY_FULL) != 0) clear2(FL_SMS_MEMORY_FULL | FL_SMS_CARD_MEMORY_FULL);
    else clear2(FL_SMS_CARD_MEMORY_FULL);
    return;
  }
  if (Net() == kNetNotRegistered) {
    f2.fetch_xor(FL_FIRST_SPN_DISPLAY);
    lk_StartMmiTimer(MMI_DISPLAY_SPN_PLMN_TIMER, 2000);
  }
}

void IdleKey() {
  const uint8_t code = p_mes.key_code;
  const uint8_t type = p_mes.key_type;
  if (Net() == kNetNotRegistered && code != 2 && code != 4 && code != 5 && code != kLkKeyClear) {
    lk1_StartHandler("mcc_lk_not_registered_notice");
    return;
  }
  if (Flag(FL_INCALL)) return;
  if (Flag(FL_KEYPAD_LOCKED)) return LockedKey();
  const bool registered = Net() >= kNetRegistered;
  switch (code) {
    case 1:
      if (type == kLkPressLong && Net() == kNetRegistered) {
        lk_StopMmiTimer(MMI_ANIMATION_TIMER);
        gs_look.v_UpdateIdleScreen = 1;
        gs_look.s_me.menu_depth = 0;
        lk1_StartHandler("mcc_org_idle_1");
        lk1_StartHandler("mcc_org_idle_2");
        Tone(kToneAccepted);
      }
      return;
    case 2: gs_look.v_UpdateIdleScreen = 0; return Tone(kToneRefused);
    case kLkKeyDigit:
      if (Net() == kNetRegistered && !Flag(FL_AT_CALL)) {
        lk1_StartHandlerWithText("mcc_lk_dial", lk2_40DigitToString(p_mes.key_char));
        Tone(kToneAccepted);
      }
      return;
    case 4: case 5:
      Tone(kToneAccepted);
      lk1_StartHandler("mcc_lk_idle_screen");
      return;
    case 6: case 7:
      Tone(kToneAccepted);
      if (Net() == kNetRegistered || gs_lk_Rout.verbose_idle != 0) {
        gs_lk_Rout.verbose_idle = 0;
        lk1_StartHandler("mcc_lk_idle_screen");
      } else {
        gs_lk_Rout.verbose_idle = 1;
        lk1_StartHandler("mcc_lk_display_verbose_mode");
      }
      return;
    case 8:
      if (registered) {
        gs_lk_Rout.menu_type = 3;
        Tone(kToneAccepted);
        lk1_StartHandler("mcc_dir_open");
      }
      return;
    case kLkKeyClear: return ClearKey();
    case 10: case 11: case 12: case 13: case 20: return Tone(kToneRefused);
    case kLkKeyLeftSoft:
      if (registered) gs_lk_Rout.menu_type = 1;
      // The idle screen holds no menu: a menu opened from it starts on an
      // empty menu stack, whatever the menus left before kept there.
      gs_look.s_me.menu_depth = 0;
      lk1_StartHandler(registered ? "mcc_lk_feature_menu" : "mcc_lk_registration_menu");
      return;
    case kLkKeyRightSoft: {
      const uint32_t v2 = gs_look.v_flag2.load();
      const char* view = Flag(FL_MISSEDCALL_SCREEN)        ? "mcc_call_missed_calls_view"
                         : (v2 & FL_NEWMMS_SCREEN) != 0    ? "mcc_mms_notification_view"
                         : Flag(FL_NEWSMS_SCREEN)          ? "mcc_sms_new_message_view"
                         : Flag(FL_SMS_CB_VALID)           ? "mcc_sms_cb_view"
                                                           : "mcc_lk_registration_menu_2";
      lk1_StartHandler(view);
      return;
    }
    case 16: case 19:
      if (registered) {
        lk_StopMmiTimer(MMI_ANIMATION_TIMER);
        lk1_StartHandler("mcc_lk_volume_screen");
      }
      return;
    case kLkKeyMenu:
      if (type != 0) return Tone(kToneRefused);
      Tone(kToneAccepted);
      lk_StopMmiTimer(MMI_ANIMATION_TIMER);
      gs_lk_Rout.menu_type = 3;
      gs_look.s_me.menu_depth = 0;
      lk1_StartHandler("mcc_lk_main_menu");
      return;
    case 18:
      if (registered && type == kLkPressLong) lk1_StartHandler("mcc_wap_key");
      return;
    case 21:
      if (registered && type == kLkPressLong) lk1_StartHandler("mcc_lk_audio_screen");
      return;
    case 22:
      if (registered) {
        gs_lk_Rout.menu_type = 1;
        lk1_StartHandler("mcc_lk_icon_menu");
      }
      return;
    default: return;
  }
}

// ---- Messages by state -------------------------------------------------------------

void FailureIndication(uint16_t id) {
  if (id != APPI_EDP_KEY_INFO_IND) return StartFound(ga_ind_failure, id);
  if (Flag(FL_INCALL | FL_AT_CALL)) return;
  const uint8_t code = p_mes.key_code;
  if (code == kLkKeyDigit) {
    // Digits 1 to 9 and 0 (index 10) dial; "*" and "#" do not.
    if (p_mes.key_char < 1 || p_mes.key_char > 10) return Tone(kToneRefused);
    Tone(kToneAccepted);
    lk1_StartHandlerWithText("mcc_lk_emergency_dial", lk2_40DigitToString(p_mes.key_char));
    return;
  }
  if (code == 8 || code == kLkKeyLeftSoft) {
    lk1_StartHandler("mcc_lk_emergency_screen");
    return;
  }
  Tone(kToneRefused);
}

void WapIndication(uint16_t id) {
  // The browser's page becomes the screen memory again, so that what the
  // handler draws over (a shaded box, a stored screen) is the page shown.
  if (id != MAPI_WCTR_BROWSER_KEY_IND) {
    lk_CopyScreenPageRect(0, static_cast<uint32_t>(kLcdWidth) << 16 | kLcdHeight, kLcdCursorPage, 0);
  }
  if (id == APPI_EDP_KEY_INFO_IND) {
    if (p_mes.key_code == 18) gs_lk_ContextServices.lk6_0StoreContext(2, 0);
    return;
  }
  const LkIndEntry* e = lk1_FindEvent(ga_ind_wap, id);
  if (e != nullptr) {
    gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
    lk2_11init_menu_edit_fsm();
    lk1_StartHandler("mcc_wap_exit");
    lk1_StartHandler(e->script);
    return;
  }
  e = lk1_FindEvent(ga_ind_wap_no_disp, id);
  if (e != nullptr) {
    if (id == APPI_CALL_USER_ALERT_IND || id == APPI_CALL_MO_PROCEED_IND || id == APPI_CALL_COST_IND ||
        id == APPI_CALL_ECT_IND) {
      gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
      lk2_11init_menu_edit_fsm();
    }
    lk1_StartHandler(e->script);
    return;
  }
  gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
  lk2_11init_menu_edit_fsm();
  lk1_StartHandler("mcc_wap_exit");
}

// The script a debug request names: the name is read within the block.
void StartRequestedScript() {
  size_t size = 0;
  if (p_mes.message == nullptr || !RtkIsLiveBlock(p_mes.message, &size) || size <= sizeof(RtkMessage)) return;
  const char* text = reinterpret_cast<const char*>(RtkParams(p_mes.message));
  const size_t n = strnlen(text, std::min(size - sizeof(RtkMessage), kLkDebugScriptNameMax + 1));
  if (n == 0 || n > kLkDebugScriptNameMax) return;
  const std::string name(text, n);
  if (!lk1_StartHandler(name.c_str())) tra1_3trace(27, "mccstart: no script %s", name.c_str());
}

void OperationalIndication(uint16_t id) {
  if (id == APPI_EDP_KEY_INFO_IND) {
    if (NoScript()) IdleKey();
    return;
  }
  if (id == APPI_EDP_KEY_RELEASED_IND) {
    if (!Flag(FL_INCALL | FL_AT_CALL) && (gs_look.v_flag2.load() & FL_IDLE_NET_SCAN) != 0) {
      lk1_StartHandler("mcc_net_scan_screen");
    }
    return;
  }
  if ((p_mes.sender & 0xFF) == PID_MMS) {
    if (((id >> 3) & 0x3F) == kMmsOperationInfo) lk1_StartHandler("mcc_mms_general_information");
    return;
  }
  if (lk1_FindEvent(ga_ind_operational, id) != nullptr) {
    StartFound(ga_ind_operational, id);
  } else if (lk1_FindEvent(ga_ind_operational_no_disp, id) != nullptr) {
    tra1_3trace(27, "ga_ind_operational_no_disp");
    StartFound(ga_ind_operational_no_disp, id);
  }
  if (id == APPI_SMS_WAITING_IND) gs_look.v_UpdateIdleScreen = 1;
}

// ---- Idle screen ---------------------------------------------------------------------

void SendBackup(uint8_t type) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(kBackupReqSize));
  if (m == nullptr) return;
  std::memset(RtkParams(m), 0, kBackupReqSize - sizeof(RtkMessage));
  RtkParams(m)[0] = type;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_PROV), APPI_SET_ORVEX_BACKUP_DATA_REQ, m);
  orvex_syslog("MMI LOOK", 5, "Sent APPI_SET_ORVEX_BACKUP_DATA_REQ to PROV (Backup type = %d)", type);
}

void OperationalIdle() {
  if (Flag(FL_MAT)) return void(lk1_StartHandler("mcc_lk_test_mode_screen"));
  if (Flag(FL_INCALL)) return void(lk1_StartHandler("mcc_lk_incall_idle"));
  LkRoutState& r = gs_lk_Rout;
  if (Flag(FL_KEYPAD_LOCKED)) {
    if (r.emergency_unlock != 0) {
      r.emergency_unlock = 0;
      lk1_StartHandler("mcc_lk_emergency_screen");
    } else if (r.unlock_pending != 0) {
      lk1_StartHandler("mcc_lk_unlock_hint");
    } else if (gs_look.v_UnlockHint != 0) {
      lk1_StartHandler("mcc_lk_unlock_and_star");
    } else {
      lk1_StartHandler("mcc_lk_locked_idle");
    }
    return;
  }
  if (Flag(FL_SMS_NOT_STORED)) return void(lk1_StartHandler("mcc_sms_not_stored_notice"));
  if ((gs_look.v_flag2.load() & FL_WAP_PUSH) != 0) return void(lk1_StartHandler("mcc_wap_push_idle"));
  if (Net() == kNetNotRegistered) return void(lk1_StartHandler("mcc_lk_not_registered_idle"));
  if (r.spn_display_done != 0) {
    for (uint8_t type : {2, 1}) {
      if (r.backup_pending[type] != 0) {
        r.backup_pending[type] = 0;
        SendBackup(type);
      }
    }
  }
  if (gs_look.v_UpdateIdleScreen != 0) lk1_StartHandler("mcc_lk_idle_screen");
  r.menu_type = 0;
}

}  // namespace

void lk1_RequestSettingsBackup(uint8_t type) {
  if (type == 1 || type == 2) gs_lk_Rout.backup_pending[type] = 1;
}

void lk1_3root_fsm() {
  if (gv_mcc_print_flag != 0) std::printf("\t[MMI-dispatch] -----> lk1_3root_fsm\r\n");
  if (p_mes.kind == 1) return RootTimer(p_mes.timer_id);
  if (p_mes.v_OpType == MMI_DEBUG_START_SCRIPT_IND) return StartRequestedScript();
  const uint8_t state = gs_look.v_state;
  switch (state) {
    case MMI_STATE_INIT: SpvTrace("\tMMI - Execute lk1_3root_fsm MMI_STATE_INIT"); break;
    case MMI_STATE_WAIT: SpvTrace("\tMMI - Execute lk1_3root_fsm MMI_STATE_WAIT"); break;
    case MMI_STATE_OPERATIONAL: SpvTrace("\tMMI - Execute lk1_3root_fsm MMI_STATE_OPERATIONAL"); break;
    case MMI_STATE_WAP: SpvTrace("\tMMI - Execute lk1_3root_fsm MMI_STATE_WAP"); break;
    default: SpvTrace("\tMMI - Execute lk1_3root_fsm MMI_STATE_FAILURE"); break;
  }
  const uint16_t id = p_mes.v_OpType;
  const bool wap = state == MMI_STATE_WAP;
  if (p_mes.msg_class == LK_CLASS_CNF) return StartFound(wap ? ga_cnf_wap : ga_cnf, id);
  if (p_mes.msg_class == LK_CLASS_ERR) {
    size_t size = 0;
    gs_lk_Rout.error_word = 0;
    if (p_mes.message != nullptr && RtkIsLiveBlock(p_mes.message, &size) && size >= sizeof(RtkMessage) + 2) {
      std::memcpy(&gs_lk_Rout.error_word, RtkParams(p_mes.message), 2);
    }
    return StartFound(wap ? ga_err_wap : ga_err, id);
  }
  if (p_mes.msg_class != LK_CLASS_IND) return;
  switch (state) {
    case MMI_STATE_INIT: return StartFound(ga_ind_init, id);
    case MMI_STATE_WAIT: return StartFound(ga_ind_wait, id);
    case MMI_STATE_OPERATIONAL: return OperationalIndication(id);
    case MMI_STATE_WAP: return WapIndication(id);
    default: return FailureIndication(id);
  }
}

void lk1_4idle_screen() {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(27, "lk1disp", __LINE__, "\tMMI - Execute lk1_4idle_screen(%d)", gs_look.v_state);
  }
  switch (gs_look.v_state) {
    case MMI_STATE_INIT:
      lk1_StartHandler(Flag(FL_INCALL) ? "mcc_lk_incall_idle" : "mcc_lk_startup_screen");
      return;
    case MMI_STATE_WAIT:
      lk1_StartHandler(Flag(FL_INCALL) ? "mcc_lk_incall_idle" : "mcc_lk_waiting_screen");
      return;
    case MMI_STATE_OPERATIONAL: return OperationalIdle();
    case MMI_STATE_WAP: return;
    default:
      lk1_StartHandler(Flag(FL_MAT)      ? "mcc_lk_test_mode_screen"
                       : Flag(FL_INCALL) ? "mcc_lk_incall_idle"
                                         : "mcc_lk_failure_screen");
      return;
  }
}

namespace {
const LkServiceRegistration kStages([](LkLookServices& s) {
  s.lk1_1rout_fsm = lk1_1rout_fsm;
  s.lk1_3root_fsm = lk1_3root_fsm;
  s.lk1_4idle_screen = lk1_4idle_screen;
});
}  // namespace
