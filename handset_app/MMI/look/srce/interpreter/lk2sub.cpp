// The lk2 layer's timers, event intake and script services.
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/layouts/edp_layouts.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/message_names.h"
#include "handset_app/trace/trace.h"

uint8_t gv_lk_EditorKind = 0;
uint8_t gv_lk_WatchdogOn = 0;

namespace {

constexpr uint8_t kTraceId = 27;
uint8_t lk2_TimerList[kLkTimerSlotCount + 1];  // entries 1..7 used
uint8_t g_keyboard_config = 0;

bool SpvOn() { return gv_spv_print_flag.load(std::memory_order_relaxed) != 0; }
bool UiOn() { return gv_ui_print_flag.load(std::memory_order_relaxed) != 0; }

RtkMessage* NewMessage(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}

void SendFromMmi(uint8_t receiver, RtkMessageId id, RtkMessage* m) {
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, receiver), id, m);
}

}  // namespace

void lk_StartMmiTimerTicks(uint32_t timer_id, uint32_t ticks, uint8_t flag, uint32_t ms) {
  if (SpvOn()) {
    upv2_0SpvTraceAt(kTraceId, "lk2sub", __LINE__, "\tMMI - MC_LK_START_TIMER(%ld,%ld)",
                     static_cast<long>(timer_id), static_cast<long>(ms));
  }
  RtkStartTimer(timer_id, Rtk06_3DetermineTaskNumber(PID_MMI), ticks, flag);
}

void lk_StartMmiTimer(uint32_t timer_id, uint32_t ms) { lk_StartMmiTimerTicks(timer_id, RtkMsToTicks(ms), 0, ms); }

void lk_StopMmiTimer(uint32_t timer_id) {
  if (SpvOn()) {
    upv2_0SpvTraceAt(kTraceId, "lk2sub", __LINE__, "\tMMI - MC_LK_STOP_TIMER(%ld)", static_cast<long>(timer_id));
  }
  RtkStopTimer(timer_id);
}

// ---- Watchdog ------------------------------------------------------------------

static_assert(kLkWatchdogTicks == RtkSecondsToTicks(2));

void lk_StartWatchdogTimer() {
  gv_lk_WatchdogOn = 1;
  din2_29StartWDTTimer();
}

void lk_StopWatchdogTimer() {
  gv_lk_WatchdogOn = 0;
  lk_StopMmiTimer(MMI_WATCHDOG_TIMER);
}

void lk_StartWatchdogCycle() {
  gv_lk_WatchdogOn = 1;
  lk_StartMmiTimerTicks(MMI_WATCHDOG_TIMER, kLkWatchdogTicks, 0, kLkWatchdogMs);
}

void lk_WatchdogTimerExpired() {
  if (gv_lk_WatchdogOn == 0) return;
  lk_StartWatchdogTimer();
  lk_StartMmiTimerTicks(MMI_WATCHDOG_TIMER, kLkWatchdogTicks, 0, kLkWatchdogMs);
}

// ---- Display-timer slots ------------------------------------------------------

void lk2_InitTimerList() { std::memset(lk2_TimerList, 0, sizeof lk2_TimerList); }

uint8_t lk2_GetTimer() {
  for (uint8_t n = 1; n <= kLkTimerSlotCount; ++n) {
    if (lk2_TimerList[n] == 0) {
      lk2_TimerList[n] = n;
      if (UiOn()) tra1_3trace(kTraceId, "lk2_GetTimer:[%d]0x%x", n, static_cast<unsigned>(lk2_GetTimerIdOfSlot(n)));
      return n;
    }
  }
  return 0;  // no slot; every caller takes 0 as "no slot"
}

void lk2_EndTimer(uint8_t slot) {
  if (slot == 0 || slot > kLkTimerSlotCount) return;
  if (UiOn()) tra1_3trace(kTraceId, "lk2_EndTimer:lk2_TimerList[%d] = 0x%x", slot, lk2_TimerList[slot]);
  lk2_TimerList[slot] = 0;
}

void lk2_StartTimer(uint8_t slot, uint32_t ms) {
  if (UiOn()) {
    tra1_3trace(kTraceId, "lk2_StartTimer:[%d]=0x%x v_dur:%d", slot, static_cast<unsigned>(lk2_GetTimerIdOfSlot(slot)),
                static_cast<int>(ms));
  }
  if (!lk2_IsTimerTaken(slot)) return;
  lk_StartMmiTimer(lk2_GetTimerIdOfSlot(slot), ms);
}

void lk2_StopTimer(uint8_t slot) {
  if (!lk2_IsTimerTaken(slot)) return;
  if (UiOn()) tra1_3trace(kTraceId, "lk2_StopTimer:lk2_TimerList[i] = 0x%x", lk2_TimerList[slot]);
  lk_StopMmiTimer(lk2_GetTimerIdOfSlot(slot));
}

uint32_t lk2_GetTimerIdOfSlot(uint8_t slot) {
  if (slot == 0 || slot > kLkTimerSlotCount) return 0;
  return MMI_LOOK_SLOT_1_TIMER + (slot - 1u);
}

uint8_t lk2_GetSlotOfTimerId(uint32_t timer_id) {
  for (uint8_t n = 1; n <= kLkTimerSlotCount; ++n) {
    if (lk2_GetTimerIdOfSlot(n) == timer_id) return n;
  }
  return 0;
}

bool lk2_IsTimerTaken(uint8_t slot) { return slot != 0 && slot <= kLkTimerSlotCount && lk2_TimerList[slot] != 0; }

// ---- Event intake -------------------------------------------------------------

void lk2_30SaveMessage(LkEvent* event, const RtkReceived* received) {
  if (SpvOn()) upv2_0SpvTraceAt(kTraceId, "lk2sub", __LINE__, "\tMMI - Execute lk2_30SaveMessage ()");
  if (received->kind == kRtkReceivedTimer) {
    // Only the timer fields change; the message fields stay as they were.
    event->timer_id = received->timer_id();
    event->kind = 1;
    event->message = nullptr;
    event->p_DebugString = RtkGetTimerName(event->timer_id);
    if (gv_mcc_print_flag != 0) {
      std::printf(" \n >>>>> Dispatch - Timer(%s, 0x%x)-----------------\n", event->p_DebugString,
                  static_cast<unsigned>(event->timer_id));
    }
    return;
  }
  RtkMessage* m = received->kind == kRtkReceivedMessage ? received->message : nullptr;
  event->kind = 0;
  event->message = m;
  if (m == nullptr) return;
  event->v_OpType = m->op;
  event->sender = m->tx;
  event->msg_class = lk2_34GetMsgType(event);
  event->p_DebugString = RtkGetMessageName(m->op);
  // Key bytes only as far as the message holds them.
  const auto* key = reinterpret_cast<const EdpKeyInd*>(m);
  const auto held = [m](size_t at) { return m->length > at; };
  if (m->op == APPI_EDP_KEY_INFO_IND) {
    event->key_code = held(offsetof(EdpKeyInd, type)) ? key->type : 0;
    event->key_type = held(offsetof(EdpKeyInd, press)) ? key->press : 0;
    event->key_char = held(offsetof(EdpKeyInd, digit)) ? key->digit : 0;
  } else if (m->op == APPI_EDP_KEY_PRESSED_IND) {
    event->key_code = held(offsetof(EdpKeyInd, type)) ? key->type : 0;
  }
  if (gv_mcc_print_flag != 0) {
    std::printf(" \n >>>>> Dispatch -msg(%s, 0x%x)-----------------\n", event->p_DebugString,
                static_cast<unsigned>(m->op));
  }
}

uint8_t lk2_34GetMsgType(const LkEvent* event) {
  if (SpvOn()) upv2_0SpvTraceAt(kTraceId, "lk2sub", __LINE__, "\tMMI - Execute lk2_34GetMsgType ()");
  switch (event->v_OpType) {
    case MOBI_ENV_REMOTE_HEADSET_INFO_IND: return LK_CLASS_IND;
    case MOBI_CLK_TIME_DATE_SETUP_CNF:
    case MOBI_CLK_TIME_DATE_CNF: return LK_CLASS_CNF;
    case MOBI_CLK_TIME_DATE_SETUP_ERR: return LK_CLASS_ERR;
    default: break;
  }
  static constexpr uint8_t kByKind[8] = {LK_CLASS_REQ, LK_CLASS_CNF, LK_CLASS_ERR, LK_CLASS_IND,
                                         LK_CLASS_RSP, LK_CLASS_RJT, LK_CLASS_CNF, LK_CLASS_CNF};
  return kByKind[event->v_OpType & 7];
}

uint8_t lk_IsStkInterruptInd(const LkEvent* event) {
  if (event->kind != 0) return 0;
  switch (event->v_OpType) {
    case APPI_STK_NOTIFICATION_IND:
    case APPI_STK_SETUP_CALL_IND:
    case APPI_STK_CONTROL_BY_SIM_IND:
    case APPI_STK_DISPLAY_TEXT_IND:
    case APPI_STK_GET_INKEY_IND:
    case APPI_STK_PROCESSING_IND:
    case APPI_STK_GET_INPUT_IND:
    case APPI_STK_PLAY_TONE_IND:
    case APPI_STK_SELECT_ITEM_IND:
    case APPI_STK_END_CALL_IND:
    case APPI_STK_REFRESH_IND:
    case APPI_STK_END_SESSION_IND:
    case APPI_STK_SET_UP_IDLE_MODE_TEXT_IND:
    case APPI_STK_SEND_RESULT_IND: return 1;
    default: return 0;
  }
}

const char* lk2_40DigitToString(uint8_t index) {
  static constexpr char kRow[] = " 1234567890*#pw+?";
  static char text[2];
  if (SpvOn()) upv2_0SpvTraceAt(kTraceId, "lk2sub", __LINE__, "\tMMI - Execute lk2_40DigitToString ()");
  text[0] = index < sizeof kRow - 1 ? kRow[index] : ' ';
  text[1] = '\0';
  return text;
}

// ---- Keyboard configurations ---------------------------------------------------

namespace {

struct KeyGroup {
  uint8_t group;
  uint8_t count;
  uint8_t keys[9];
};

void SendGroup(const KeyGroup& g) {
  auto* m = NewMessage(static_cast<uint16_t>(sizeof(RtkMessage) + 2 + g.count));
  if (m == nullptr) return;
  uint8_t* p = RtkParams(m);
  p[0] = g.group;
  p[1] = g.count;
  std::memcpy(p + 2, g.keys, g.count);
  SendFromMmi(PID_EDP, APPI_EDP_CHANGE_KBD_CONFIG_REQ, m);
}

constexpr KeyGroup kNav1[] = {{0, 9, {14, 15, 6, 7, 4, 5, 3, 11, 12}}, {3, 1, {8}}, {1, 3, {3, 11, 12}}};
constexpr KeyGroup kNav2[] = {{0, 7, {14, 15, 6, 7, 3, 11, 12}}, {2, 2, {4, 5}}, {3, 1, {2}}, {3, 1, {8}},
                              {1, 3, {3, 11, 12}}};
constexpr KeyGroup kNav3[] = {{0, 5, {14, 15, 3, 11, 12}}, {2, 4, {4, 5, 6, 7}}, {3, 1, {2}}};
constexpr KeyGroup kNav4[] = {{1, 3, {3, 11, 12}}};
constexpr KeyGroup kNav6[] = {{2, 2, {4, 5}}};
constexpr KeyGroup kNav8[] = {{0, 7, {14, 15, 6, 7, 3, 11, 12}}, {2, 2, {4, 5}}, {3, 1, {2}}};
constexpr KeyGroup kNav9[] = {{0, 7, {14, 15, 4, 5, 3, 11, 12}}, {2, 2, {6, 7}}, {3, 1, {2}}};
constexpr KeyGroup kNav10[] = {{0, 5, {14, 15, 3, 11, 12}}, {3, 5, {4, 5, 6, 7, 2}}};

template <size_t N>
void SendAll(const KeyGroup (&groups)[N]) {
  for (const KeyGroup& g : groups) SendGroup(g);
}

}  // namespace

void lk_SetKeyboardConfig(uint8_t configuration) {
  const uint32_t flags = gs_look.v_flag.load();
  const bool listed = (configuration >= 2 && configuration <= 6) || (configuration >= 8 && configuration <= 10);
  if (!listed) configuration = 1;  // an unlisted value is configuration 1
  if (configuration == g_keyboard_config) return;
  if (configuration == 1 && g_keyboard_config == 4 && (flags & FL_INCALL) != 0) return;
  // The messaging engine's client is not part of this program: never active.
  switch (configuration) {
    case 2: g_keyboard_config = 2; SendAll(kNav2); break;
    case 3: g_keyboard_config = 3; SendAll(kNav3); break;
    case 4: g_keyboard_config = 4; SendAll(kNav4); break;
    case 5:
      if (gv_lk_EditorKind == 13 || gv_lk_EditorKind == 14) {
        g_keyboard_config = 4;
        SendAll(kNav4);
      }
      break;
    case 6: g_keyboard_config = 6; SendAll(kNav6); break;
    case 8: g_keyboard_config = 8; SendAll(kNav8); break;
    case 9: g_keyboard_config = 9; SendAll(kNav9); break;
    case 10: g_keyboard_config = 10; SendAll(kNav10); break;
    default:
      g_keyboard_config = 1;
      SendAll(kNav1);
      break;
  }
}

uint8_t lk_GetKeyboardConfig() { return g_keyboard_config; }

void lk_SendDigitReleaseConfig() { SendAll(kNav4); }

// ---- Editor requests ------------------------------------------------------------

void lk2_SendEndEditorReq(uint8_t editor_id) {
  RtkMessage* m = NewMessage(16);
  if (m != nullptr) reinterpret_cast<uint8_t*>(m)[12] = editor_id;
  SendFromMmi(PID_EDP, APPI_EDP_END_EDITOR_REQ, m);
  gs_look.v_flag.fetch_or(FL_LK_EDITOR_END_IN_PROCESS);
}

void lk2_SendChangeEditorStateReq(uint8_t editor_id, uint8_t state) {
  if (UiOn()) tra1_3trace(kTraceId, "CHANGE INPUT STATE(EditID:%d, Sate:%d)", editor_id, state);
  RtkMessage* m = NewMessage(16);
  if (m != nullptr) {
    reinterpret_cast<uint8_t*>(m)[12] = editor_id;
    reinterpret_cast<uint8_t*>(m)[13] = state;
  }
  SendFromMmi(PID_EDP, APPI_EDP_CHANGE_EDITOR_STATE_REQ, m);
}

// ---- Script services --------------------------------------------------------------

uint8_t lk2_RunNestedScript(const MccRecord* script, const char* text) {
  const LkMeState saved = gs_look.s_me;
  const uint8_t result = lk2_12start_menu_edit_fsm(script, text);
  gs_look.s_me = saved;
  return result;
}

void lk2_PostMmiSelfMsg(uint16_t value) {
  RtkMessage* m = NewMessage(12);
  if (m == nullptr) return;
  reinterpret_cast<uint8_t*>(m)[8] = static_cast<uint8_t>(value >> 8);
  reinterpret_cast<uint8_t*>(m)[9] = static_cast<uint8_t>(value);
  RtkSendMsgToProcessExt(RtkAddress(0, PID_MMI), RtkAddress(0, PID_MMI), MMI_TEST_TIMER_IND, m);
}

size_t lk2_41ConvertToWordBuffer(const char* text, char* out, size_t size) {
  if (SpvOn()) upv2_0SpvTraceAt(kTraceId, "lk2sub", __LINE__, "\tLOOK - lk2_41ConvertToWordBuffer");
  if (out == nullptr || size == 0) return 0;
  std::memset(out, 0, size < 4 ? size : 4);
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  const size_t max_lines = (size - 1) / kLkWrapLineChars;
  size_t pos = 0;
  size_t lines = 0;
  auto emit = [&](size_t from, size_t len) {
    char* line = out + lines * kLkWrapLineChars;
    std::memset(line, ' ', kLkWrapLineChars);
    std::memcpy(line, text + from, len);
    ++lines;
  };
  while (pos < n && lines < max_lines) {
    const size_t window = n - pos < kLkWrapLineChars + 1 ? n - pos : kLkWrapLineChars + 1;
    size_t brk = window;
    for (size_t i = 0; i < window; ++i) {
      if (text[pos + i] == '\r' || text[pos + i] == '\n') {
        brk = i;
        break;
      }
    }
    if (brk < window) {
      emit(pos, brk < kLkWrapLineChars ? brk : kLkWrapLineChars);
      pos += brk;
      while (pos < n && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
      continue;
    }
    if (n - pos > kLkWrapLineChars) {
      size_t space = SIZE_MAX;
      for (size_t i = kLkWrapLineChars + 1; i-- > 0;) {
        if (text[pos + i] == ' ') {
          space = i;
          break;
        }
      }
      if (space == SIZE_MAX) {
        emit(pos, kLkWrapLineChars);
        pos += kLkWrapLineChars;
      } else {
        emit(pos, space);
        pos += space;
        while (pos < n && text[pos] == ' ') ++pos;
      }
      continue;
    }
    emit(pos, n - pos);
    pos = n;
  }
  out[lines * kLkWrapLineChars] = '\0';
  return lines;
}

uint16_t lk2_DecimalToNumber(const char* digits) {
  uint32_t value = 0;
  for (const char* p = digits; p != nullptr && *p != '\0'; ++p) {
    value = (value * 10 + static_cast<uint32_t>(*p - '0')) & 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}
