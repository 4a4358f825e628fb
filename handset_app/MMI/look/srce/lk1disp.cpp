// The MMI process start and dispatcher, the look flags and the look
// services for the modules.
#include "handset_app/MMI/look/srce/lk1disp.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"

uint8_t gv_lk_MelodyVolume = 0;

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint8_t kTraceIdFlags = 22;
// Auto-lock durations of settings 1..4, in milliseconds.
constexpr uint32_t kAutoLockMs[5] = {0, 5000, 30000, 60000, 120000};
// Peripheral connection word: no keypad lock; relock requests 2 and 5 allowed.
constexpr uint32_t kPapNoKeypadLock = 1u << 4;
constexpr uint32_t kPapRelockAllowed = 1u << 1;
// The mcc print flag's stage trace.
constexpr const char* kStage2Trace = "\t[MMI-dispatch] -----> lk1_2menu_edit_fsm\r\n";

void SpvTrace(const char* text) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kTraceId, "lk1disp", __LINE__, "%s", text);
  }
}

// Clears the look state record, the atomics with their own stores.
void ClearLookState() {
  gs_look.v_state = 0;
  gs_look.v_InRout = 0;
  gs_look.v_ContextStored = 0;
  gs_look.v_UpdateIdleScreen = 0;
  gs_look.v_flag.store(0);
  gs_look.v_flag2.store(0);
  gs_look.v_lockflag.store(0);
  gs_look.s_me = LkMeState{};
  for (const MccRecord*& s : gs_look.timer_scripts) s = nullptr;
  gs_look.idle_redraw_carry = 0;
  gs_look.v_CbDisplayRequest = 0;
  gs_look.v_MsgRestorePermission = 0;
  std::memset(gs_look.v_RelockRequest, 0, sizeof gs_look.v_RelockRequest);
  gs_look.v_LockShown = 0;
  gs_look.v_UnlockHint = 0;
  gs_look.v_AutoLockRunning = 0;
  gs_look.v_KeyHeld = 0;
  gs_look.v_KeyReleaseTaken = 0;
}

// The keypad-lock report and script.
void LockKeypad() {
  gs_lk_DriverServices.lk4_KeylockInd(1);
  lk2_12start_menu_edit_fsm(lk_FindScript(kLkKeypadLockScript), nullptr);
}

void ClearRelockRequests() { std::memset(gs_look.v_RelockRequest, 0, sizeof gs_look.v_RelockRequest); }

void ArmKeypadLock() {
  const uint32_t flags = gs_look.v_flag.load();
  const uint32_t pap = gs_lk_Services.pap_GetConnectionWord();
  if ((flags & (FL_KEYPAD_LOCKED | FL_DATA_CALL | FL_INCALL | FL_AT_CALL)) != 0 || (pap & kPapNoKeypadLock) != 0)
    return;
  const uint8_t* r = gs_look.v_RelockRequest;
  const bool relock_allowed = (pap & kPapRelockAllowed) != 0;
  if (r[0] != 0) {
    LockKeypad();
    gs_look.v_UpdateIdleScreen = 0;
    gs_look.v_LockShown = 1;
    gs_look.v_UnlockHint = 0;
    ClearRelockRequests();
  } else if ((r[1] != 0 && relock_allowed) || r[2] != 0 || r[3] != 0 || (r[4] != 0 && relock_allowed)) {
    LockKeypad();
    gs_look.v_LockShown = 1;
    ClearRelockRequests();
  } else if ((flags & FL_AUTOREDIALMODE) == 0 && gs_look.v_AutoLockRunning == 0 &&
             gs_look.v_state == MMI_STATE_OPERATIONAL && hfd_WaitRamImageLoaded(0)) {
    // The auto-lock setting is read once the flash writer has loaded it.
    uint8_t setting = 0;
    {
      // The flash writer may still be loading a section's defaults.
      std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
      const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkAutoLockBlock);
      if (block != nullptr) setting = block[kLkAutoLockByte];
    }
    if (setting >= 1 && setting <= 4) {
      lk_StartMmiTimer(kLkAutoLockTimer, kAutoLockMs[setting]);
      gs_look.v_AutoLockRunning = 1;
    }
  }
}

}  // namespace

const RtkTransition s_lk_MmiState[] = {
    RtkDefaultRow(lk1_0dispatch, nullptr),
};

// ---- Start ---------------------------------------------------------------------

void lk2_10init_mmi_root_fsm() {
  SpvTrace("\tMMI - Execute lk2_10init_mmi_root_fsm ()");
  lk3_ClearAllEditBuffers();
  ClearLookState();
  gs_look.v_state = MMI_STATE_INIT;
  gs_look.v_flag.store(0);
  for (char* field : gs_look.s_me.text_fields) std::memset(field, ' ', kLkTextFieldSize);
}

void lk0_2ResetLook() {
  gs_look.v_AutoLockRunning = 0;
  ClearRelockRequests();
  gs_look.v_LockShown = 0;
  gs_look.v_UnlockHint = 0;
  gs_lk_ContextServices.lk6_ClearOneContext(3, 0);
  lk_idle_ResetItems();
  gs_look.v_flag.fetch_or(FL_SWITCH_ON);
  lk_StopMmiTimer(MMI_RTC_INIT_REQ_TIMER);
  clk_ClearAlarmScanFlag(0);
}

namespace {
// The stored UI language is taken once the flash writer has loaded the
// settings, before the first message that follows it is handled.
bool g_language_loaded = false;
std::atomic<void (*)()> g_settings_loaded{nullptr};
void LoadStoredLanguage() {
  if (g_language_loaded || !hfd_WaitRamImageLoaded(0)) return;
  g_language_loaded = true;
  lk_ReadTextLanguageSetting();
  if (void (*hook)() = g_settings_loaded.load()) hook();
}
}  // namespace

void lk_SetSettingsLoadedHook(void (*hook)()) { g_settings_loaded = hook; }

void lk0_1InitMmi() {
  gs_lk_DriverServices.lk4_0InitLCD();
  g_language_loaded = false;
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_MMI, &instance);
  lk2_10init_mmi_root_fsm();
  lk2_11init_menu_edit_fsm();
  gs_lk_Services.lk_InitModules();
  lk0_2ResetLook();
  lk2_InitTimerList();
  gs_lk_IndicatorServices.lk_InitIndicatorTable();
  gs_look.s_me.indicator_key = 1;
  gs_look.v_flag.fetch_or(FL_SWITCH_ON);
  gs_lk_DriverServices.lcd_OpenDevice();
  clk_ClearAlarmScanFlag(0);
  lk8_ClearMccHistory();
  lk8_AddConsoleCommands();
}

// ---- Dispatch -----------------------------------------------------------------

const RtkTransition* lk1_0dispatch(RtkReceived* received) {
  const LcdScreenUpdate update;
  LoadStoredLanguage();
  lk2_30SaveMessage(&p_mes, received);
  LkMeState& me = gs_look.s_me;
  // Each stored event is handed back at most once per dispatch, even when
  // a wait stores it again.
  unsigned replays = 0;
  for (;;) {
    const uint8_t routed = gs_lk_Services.lk1_1rout_fsm();
    const uint8_t user = gs_lk_ContextServices.lk6_RunUserHandlers();
    if (routed != 1 && user == 0) {
      if (gv_mcc_print_flag != 0) std::printf("%s", kStage2Trace);
      if (lk_RunInterpreter() != MCC_TAKEN) gs_lk_Services.lk1_3root_fsm();
    }
    if (me.state == MCC_ZERO_S && gs_lk_ContextServices.lk6_HasStoredContext(2) != 0) {
      gs_lk_ContextServices.lk6_1RestoreContext(2, 0);
    }
    uint16_t filter = me.event_mask;
    if (me.state != MCC_ZERO_S) {
      filter |= LK_FILTER_NO_BROWSER;
    } else if ((gs_look.v_flag.load() & (FL_INCALL | FL_AT_CALL)) != 0) {
      filter |= LK_FILTER_NO_BROWSER;
      if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) {
        tra1_3trace(kTraceIdFlags, "lk1_1rout_fsm>>FL_INCALL>>MES_NO_WAP");
      }
    }
    if ((gs_look.v_flag.load() & FL_SWITCH_OFF) != 0 || replays >= kLkStoreSize) break;
    LkEvent stored{};
    if (!lk5_1GetStoredMsg(filter, &stored)) break;
    p_mes = stored;
    ++replays;
  }
  if ((gs_look.v_flag.load() & FL_SWITCH_OFF) != 0 || me.state != MCC_ZERO_S) return nullptr;
  if (gs_look.v_UpdateIdleScreen != 1 && gs_look.idle_redraw_carry != 1 && gs_look.v_CbDisplayRequest != 1) {
    return nullptr;
  }
  ArmKeypadLock();
  if (me.state == MCC_ZERO_S) {
    gs_lk_Services.lk1_4idle_screen();
    gs_look.idle_redraw_carry = 0;
  }
  return nullptr;
}

// ---- Services for the modules ---------------------------------------------------

namespace {

struct CausePair {
  RtkMessageId cause;
  uint16_t text;
};
// Group 0: error message ids.
constexpr CausePair kGroup0[] = {
    {APPI_NET_REGISTRATION_ERR, 2161},
    {APPI_NET_NO_REGISTRATION_IND, 2163},
    {APPI_SEC_PIN_VERIFY_ERR, 2173},
    {APPI_SEC_PIN_UNBLOCK_ERR, 2172},
    {APPI_SEC_PIN_CHANGE_ERR, 2169},
    {APPI_SEC_PIN_ENABLE_ERR, 2171},
    {APPI_SEC_PIN_DISABLE_ERR, 2170},
    {0, 0},
};

struct CauseByte {
  uint8_t cause;
  uint16_t text;
};
constexpr CauseByte kNoCauses[] = {{0, 0}};
struct CauseGroup {
  uint8_t group;
  const CauseByte* list;
};
// Searched in this order; lists end with text 0.
constexpr CauseGroup kGroups[] = {
    {16, kNoCauses},  {24, kNoCauses},  {18, kNoCauses},  {71, kNoCauses},  {73, kNoCauses},  {163, kNoCauses},
    {128, kNoCauses}, {129, kNoCauses}, {130, kNoCauses}, {131, kNoCauses}, {65, kNoCauses},  {67, kNoCauses},
    {69, kNoCauses},  {66, kNoCauses},  {177, kNoCauses}, {176, kNoCauses}, {0, nullptr},
};

uint16_t Explain(uint16_t cause, uint8_t group, uint8_t cause_byte) {
  if (group == 0) {
    for (const CausePair* p = kGroup0; p->text != 0; ++p) {
      if (p->cause == cause) return p->text;
    }
    return kLkUnknownErrorText;
  }
  for (const CauseGroup* g = kGroups; g->list != nullptr; ++g) {
    if (g->group != group) continue;
    for (const CauseByte* c = g->list; c->text != 0; ++c) {
      if (c->cause == cause_byte) return c->text;
    }
  }
  return kLkUnknownErrorText;
}

}  // namespace

uint16_t lk2_13ErrorText(uint16_t cause, uint8_t group, uint8_t cause_byte) {
  SpvTrace("\tMMI - Execute lk2_13ErrorText ()");
  const uint16_t text = Explain(cause, group, cause_byte);
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kTraceId, "lk1disp", __LINE__, "\tMMI - Error-Message: %s", gs_lk_TextServices.lk_get_text(text));
  }
  return text;
}

uint8_t getMelVol() {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
  gv_lk_MelodyVolume = block != nullptr ? static_cast<uint8_t>((block[1] >> 1) & 7) : 0;
  return gv_lk_MelodyVolume;
}

void lk1_SendP9EnterMenuRsp(uint8_t menu_type, uint8_t selection) {
  if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) {
    tra1_3trace(kTraceId, "SEND APPI_EDP_P9_ENTERMENU_RSP Menutype:%d, select:%d", menu_type, selection);
  }
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(16));
  if (m == nullptr) return;
  std::memset(RtkParams(m), 0, 8);
  reinterpret_cast<uint8_t*>(m)[12] = menu_type;
  reinterpret_cast<uint8_t*>(m)[13] = selection;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_EDP), APPI_EDP_P9_ENTERMENU_RSP, m);
}
