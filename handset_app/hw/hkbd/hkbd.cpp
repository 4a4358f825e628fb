#include "handset_app/hw/hkbd/hkbd.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kTraceDisplayState = 79;
constexpr uint8_t kTraceNoMeaning = 10;

// Kinds of the logical keys 10 to 29.
constexpr uint8_t kFunctionKinds[20] = {4, 5, 6, 7, 13, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

uint8_t NoClock() { return 0; }
uint8_t LcdOn() { return 1; }
constexpr HkbdLinks kDefaultLinks = {NoClock, LcdOn};
std::mutex g_links_mu;
HkbdLinks g_links = kDefaultLinks;

HkbdLinks Links() {
  std::lock_guard<std::mutex> lk(g_links_mu);
  return g_links;
}

// HKBD's state, used in task 7 only.
struct CurrentKey {
  uint8_t code;
  uint8_t logical;  // kDkbNoKey: none
  HkbdDescriptor key;
  uint8_t class_at_press;
  uint8_t passed;
};
CurrentKey g_key{0, kDkbNoKey, {0, 0}, 0, 0};
uint8_t g_class[kHkbdKinds];
uint8_t g_watched[3];  // the tasks of HSC, EDP and HBAT
constexpr uint16_t kLimits[3] = {kHkbdLimitHsc, kHkbdLimitEdp, kHkbdLimitHbat};

const RtkTimerId kTimer = HKBD_TIMEOUT_IND;
// The key timer runs (started, its expiry not yet received), and the
// expiries already posted when a stop came too late for them.
bool g_timer_armed = false;
uint8_t g_stale_expiries = 0;

void StartKeyTimer(uint32_t ticks) {
  RtkStartTimer(kTimer, RtkCurrentTask(), ticks, 1);
  g_timer_armed = true;
}

// A stop the driver refuses while the timer was armed means its expiry is
// already on its way in HKBD's queue: that one is dropped when it comes.
void StopKeyTimer() {
  if (RtkStopTimer(kTimer) != RtkOk && g_timer_armed && g_stale_expiries < 255) ++g_stale_expiries;
  g_timer_armed = false;
}

// True for the expiry of a timer stopped after it ran out.
bool StaleExpiry() {
  if (g_stale_expiries > 0) {
    --g_stale_expiries;
    return true;
  }
  g_timer_armed = false;
  return false;
}

uint8_t ClassOf(uint8_t kind) { return kind < kHkbdKinds ? g_class[kind] : 0; }

bool Congested() {
  for (int i = 0; i < 3; ++i) {
    if (RtkGetQueueLoad(g_watched[i], 3) >= kLimits[i]) return true;
  }
  return false;
}

void SendToEdp(RtkMessageId id, std::initializer_list<uint8_t> params) {
  void* block = RtkGetMemory(12);
  uint8_t* p = RtkParams(static_cast<RtkMessage*>(block));
  int i = 0;
  for (uint8_t b : params) p[i++] = b;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_HKBD), RtkAddress(0, PID_EDP), id, block);
}

void SendInfo(uint8_t type) { SendToEdp(MOBI_HKBD_KEY_INFO_IND, {g_key.key.kind, type, g_key.key.digit}); }

uint32_t LongPressTicks(uint8_t kind) {
  if (ClassOf(kind) == 2) return kHkbdLongTicksClass2;
  if (kind == kHkbdKindHeadset) return kHkbdLongTicksHeadset;
  return kHkbdLongTicks;
}

bool HasKey() { return g_key.logical != kDkbNoKey; }

// The class-1 release report, in both key-down states.
void ReportRelease() {
  if (HasKey() && ClassOf(g_key.key.kind) == 1) {
    SendToEdp(MOBI_HKBD_KEY_RELEASED_IND, {g_key.key.kind, g_key.key.digit});
  }
}

const RtkTransition* OnPress(RtkReceived* r) {
  StopKeyTimer();
  ReportRelease();
  hkbd1_0StartKeyFrame(r->message);
  return s_hkbd_PressedState;
}

const RtkTransition* OnReleaseFromPressed(RtkReceived*) {
  StopKeyTimer();
  if (HasKey() && g_key.passed && g_key.class_at_press == 3) SendInfo(kHkbdInfoPress);
  ReportRelease();
  g_key.logical = kDkbNoKey;
  return s_hkbd_IdleState;
}

const RtkTransition* OnReleaseFromRepeating(RtkReceived*) {
  StopKeyTimer();
  ReportRelease();
  g_key.logical = kDkbNoKey;
  return s_hkbd_IdleState;
}

const RtkTransition* OnLongPress(RtkReceived*) {
  if (StaleExpiry()) return s_hkbd_PressedState;
  if (HasKey()) {
    uint8_t type = kHkbdInfoRepeat;
    if (ClassOf(g_key.key.kind) != 2) {
      g_key.key = hkbd_Descriptor(g_key.logical, true);
      type = kHkbdInfoLong;
    }
    if (g_key.class_at_press != 4 && g_key.passed && !(type == kHkbdInfoLong && g_key.key.kind == kHkbdKindPower)) {
      SendInfo(type);
    }
  }
  StartKeyTimer(kHkbdRepeatTicks);
  return s_hkbd_RepeatingState;
}

const RtkTransition* OnRepeat(RtkReceived*) {
  if (StaleExpiry()) return nullptr;
  if (HasKey() && ClassOf(g_key.key.kind) == 2 && !Congested()) SendInfo(kHkbdInfoRepeat);
  StartKeyTimer(kHkbdRepeatTicks);
  return nullptr;
}

const RtkTransition* OnIdleTimeout(RtkReceived*) {
  if (StaleExpiry()) return nullptr;
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kHkbdDefIdleTimeout);
  return nullptr;
}

const RtkTransition* OnConfig(RtkReceived* r) {
  size_t size = 0;
  if (!RtkIsLiveBlock(r->message, &size) || size < sizeof(RtkMessage) + kHkbdConfigKinds) return nullptr;
  const uint8_t* p = RtkParams(r->message);
  uint8_t cls = p[kHkbdConfigClass];
  if (cls > kHkbdMaxClass) {
    din3_0GeneralDefense(DIN3_BLOCKING, kHkbdDefBadClass);
    return nullptr;
  }
  // The count never reaches past the block.
  size_t count = p[kHkbdConfigCount];
  size_t room = size - sizeof(RtkMessage) - kHkbdConfigKinds;
  if (count > room) count = room;
  for (size_t i = 0; i < count; ++i) {
    uint8_t kind = p[kHkbdConfigKinds + i];
    if (kind == kHkbdKindDualHeld || kind == kHkbdKindDual) {
      g_class[kHkbdKindDualHeld] = g_class[kHkbdKindDual] = cls;
    } else if (kind >= kHkbdKindDigit && kind <= kHkbdMaxKind) {
      g_class[kind] = cls;
    } else {
      din3_0GeneralDefense(DIN3_BLOCKING, kHkbdDefBadKind);
    }
  }
  return nullptr;
}

const RtkTransition* Ignore(RtkReceived*) { return nullptr; }

// ---- HSC ----------------------------------------------------------------------

template <typename T>
bool Params(RtkReceived* r, T* out) {
  size_t size = 0;
  if (!RtkIsLiveBlock(r->message, &size) || size < sizeof(RtkMessage) + sizeof(T)) return false;
  std::memcpy(out, RtkParams(r->message), sizeof(T));
  return true;
}

const RtkTransition* OnInvalid(RtkReceived* r) {
  HscInvalidReq q;
  if (!Params(r, &q)) return nullptr;
  hs_Services<HsDisplayServices>().lcd_RefreshArea(q.x, q.y, q.x + q.width, q.y + q.height, q.keep_page, q.page);
  return nullptr;
}

const RtkTransition* OnFmtWrite(RtkReceived* r) {
  HscFmtWriteReq q;
  if (!Params(r, &q)) return nullptr;
  q.text[kHscFmtText - 1] = '\0';
  hs_Services<HsDisplayServices>().lcd_WriteFormattedText(q.text, q.x, q.y, q.font, q.page, q.flags);
  return nullptr;
}

const RtkTransition* OnCtrl(RtkReceived* r) {
  HscCtrlReq q;
  if (!Params(r, &q)) return nullptr;
  hs_Services<HsDisplayServices>().lcd_Control(q.control, q.argument);
  return nullptr;
}

const RtkTransition* OnHscOther(RtkReceived* r) {
  RtkMessageId id = r->kind == kRtkReceivedTimer ? static_cast<RtkMessageId>(r->timer_id())
                    : r->kind == kRtkReceivedMessage ? r->message->op
                                                       : 0;
  din3_0GeneralDefense(DIN3_BLOCKING, kHscDefUnexpected | id);
  return nullptr;
}

}  // namespace

const RtkTransition s_hkbd_IdleState[] = {
    RtkRow(HARI_DKBD_PH_KEY_PRESSED_IND, OnPress, kRtkFromHandler),
    RtkRow(MOBI_HKBD_CONFIG_REQ, OnConfig, nullptr),
    RtkRow(static_cast<RtkMessageId>(HKBD_TIMEOUT_IND), OnIdleTimeout, nullptr),
    RtkDefaultRow(Ignore, nullptr),
};
const RtkTransition s_hkbd_PressedState[] = {
    RtkRow(HARI_DKBD_PH_KEY_PRESSED_IND, OnPress, kRtkFromHandler),
    RtkRow(HARI_DKBD_PH_KEY_RELEASED_IND, OnReleaseFromPressed, kRtkFromHandler),
    RtkRow(static_cast<RtkMessageId>(HKBD_TIMEOUT_IND), OnLongPress, kRtkFromHandler),
    RtkRow(MOBI_HKBD_CONFIG_REQ, OnConfig, nullptr),
    RtkDefaultRow(Ignore, nullptr),
};
const RtkTransition s_hkbd_RepeatingState[] = {
    RtkRow(HARI_DKBD_PH_KEY_PRESSED_IND, OnPress, kRtkFromHandler),
    RtkRow(HARI_DKBD_PH_KEY_RELEASED_IND, OnReleaseFromRepeating, kRtkFromHandler),
    RtkRow(static_cast<RtkMessageId>(HKBD_TIMEOUT_IND), OnRepeat, nullptr),
    RtkRow(MOBI_HKBD_CONFIG_REQ, OnConfig, nullptr),
    RtkDefaultRow(Ignore, nullptr),
};
const RtkTransition s_hsc_State[] = {
    RtkRow(MOBI_LCD_INVALID_REQ, OnInvalid, nullptr),
    RtkRow(MOBI_LCD_FMTWRITE_REQ, OnFmtWrite, nullptr),
    RtkRow(MOBI_LCD_CTRL_REQ, OnCtrl, nullptr),
    RtkRow(MOBI_LCD_INIT_REQ, Ignore, nullptr),
    RtkDefaultRow(OnHscOther, nullptr),
};

HkbdDescriptor hkbd_Descriptor(uint8_t logical, bool held) {
  if (logical <= 9) return {kHkbdKindDigit, static_cast<uint8_t>(logical + 1)};
  if (logical <= 29) return {kFunctionKinds[logical - 10], 0};
  if (logical == 30) return {held ? kHkbdKindDualHeld : kHkbdKindDual, 0};
  return {0, 0};
}

void hkbd_InstallLinks(const HkbdLinks& links) {
  std::lock_guard<std::mutex> lk(g_links_mu);
  if (links.clock_display) g_links.clock_display = links.clock_display;
  if (links.lcd_state) g_links.lcd_state = links.lcd_state;
}

void hkbd_ResetLinks() {
  std::lock_guard<std::mutex> lk(g_links_mu);
  g_links = kDefaultLinks;
}

uint8_t hkbd_Class(uint8_t kind) { return ClassOf(kind); }

extern "C" {

void hkbd_Init(void) {
  uint8_t instance;
  Rtk05_3CreateProcessInstance(PID_HKBD, &instance);
  std::memset(g_class, 0, sizeof g_class);
  g_key = {0, kDkbNoKey, {0, 0}, 0, 0};
  g_timer_armed = false;
  g_stale_expiries = 0;
  g_watched[0] = Rtk06_3DetermineTaskNumber(PID_HSC);
  g_watched[1] = Rtk06_3DetermineTaskNumber(PID_EDP);
  g_watched[2] = Rtk06_3DetermineTaskNumber(PID_HBAT);
}

void hkbd1_0StartKeyFrame(const RtkMessage* press) {
  StopKeyTimer();
  uint8_t code = RtkParams(press)[0];
  g_key.code = code;
  g_key.logical = code > kDkbMaxCode ? kDkbNoKey : kDkbDefaultKeyboardMap[code];
  g_key.key = hkbd_Descriptor(g_key.logical, false);
  g_key.class_at_press = ClassOf(g_key.key.kind);
  g_key.passed = 0;
  const uint8_t kind = g_key.key.kind;
  if (g_key.logical > 30) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHkbdDefNoKey);
  } else if (Congested() && kind != kHkbdKindPower) {
    g_key.logical = kDkbNoKey;  // dropped
  } else {
    HkbdLinks links = Links();
    uint8_t clock = links.clock_display();
    uint8_t lcd = links.lcd_state();
    if (gv_ui_print_flag.load()) tra1_3trace(kTraceDisplayState, "v_din_Clock==%d,v_din_LcdState=%d", clock, lcd);
    bool pass = kind == kHkbdKindAlwaysA || kind == kHkbdKindAlwaysB || g_key.key.digit != 0 ||
                kind == kHkbdKindHeadset || clock == 0 || (clock == 1 && lcd == 1) ||
                hs_Services<HsMmiServices>().lk_IsInAlertDisplayState() != 0 ||
                (hs_Services<HsMmiServices>().lk_IsInCall() != 0 && kind == kHkbdKindPower);
    if (pass) {
      SendToEdp(MOBI_HKBD_KEY_PRESSED_IND, {kind, g_key.key.digit});
      if (g_key.class_at_press != 3 && g_key.class_at_press != 4) SendInfo(kHkbdInfoPress);
      g_key.passed = 1;
    } else {
      if (gv_ui_print_flag.load()) {
        tra1_3trace(kTraceNoMeaning, "hkbd1_0StartKeyFrame : Send MOBI_HKBD_NO_MEANING_KEY_IND");
      }
      Rtk05_2SendMsgToProcess(RtkAddress(0, PID_HKBD), RtkAddress(0, PID_MMI), MOBI_HKBD_NO_MEANING_KEY_IND,
                              RtkGetMemory(8));
    }
  }
  StartKeyTimer(LongPressTicks(kind));
}

void hsc1_32DisplayStaticIcon(void) {
  std::printf("Warning: %s called\n", "hsc1_32DisplayStaticIcon");
  std::fflush(stdout);
}

}  // extern "C"
