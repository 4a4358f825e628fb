#include "handset_app/WAP/wctr/ui_keys.h"

#include <mutex>

#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/ui_resources.h"
#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/WAP/wctr/wui_draw.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

std::atomic<int32_t> v_wui_CurrentContext{0};

namespace {

constexpr uint16_t kNoKey = 0;
constexpr uint16_t kStartEventClass = 0;
constexpr uintptr_t kStartEventCode = 1;
constexpr uint8_t kBackLightFirst = 1;
constexpr uint32_t kBackLightSecond = 0;
constexpr uint8_t kBackLightOn = 1;

std::mutex services_lock;
WuiKeyServices services;
std::atomic<bool> tone_armed{false};
std::atomic<bool> key_pending{false};

WuiKeyServices Services() {
  std::lock_guard<std::mutex> lock(services_lock);
  return services;
}

void Tone(uint8_t tone) {
  const WuiKeyServices s = Services();
  if (s.key_tone != nullptr) s.key_tone(tone);
}

// A tone played at once uses up the key's tone.
void ToneNow(uint8_t tone) {
  tone_armed = false;
  Tone(tone);
}

bool FlipOn() {
  const WuiKeyServices s = Services();
  return s.flip_flag != nullptr && s.flip_flag() != 0;
}

void SetReason(uint8_t reason) {
  gv_terminate_cause = reason;
  wctr_SetTerminateCause(reason);
}

bool Activated() {
  const RtkTransition* state = nullptr;
  return RtkGetInstanceState(PID_WCTR, 0, &state) == RtkOk && state == s_wcr_Activated;
}

void SendMenuKey() {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage)));
  if (m == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, kWuiTraceId), RtkAddress(0, PID_MMI), MAPI_WCTR_BROWSER_KEY_IND, m);
}

uint16_t DigitCode(uint8_t value) {
  return static_cast<uint16_t>(value == kWuiValueZero ? kKitKeyZero : kKitKeyZero + value);
}

uint16_t WhileConnecting(uint8_t type, uint8_t press) {
  switch (type) {
    case 1:
      tone_armed = false;
      return press == kWuiLongPress ? kKitKeyClearLong : kNoKey;
    case 2: return kKitKeyClear;
    case kWuiKeyEnd:
      SetReason(kWuiReasonEndKey);
      ToneNow(kWuiToneLegal);
      return kKitKeyEnd;
    case kWuiKeyFolderClosed:
      SetReason(kWuiReasonFolder);
      return kKitKeyEnd;
    default:
      ToneNow(kWuiToneIllegal);
      return kNoKey;
  }
}

uint16_t DigitKey(uint8_t value, uint8_t press, bool text_entry) {
  if (value >= 1 && value <= kWuiValueZero) {
    if (press == kWuiPress || text_entry) return DigitCode(value);
    key_pending = false;
    return kNoKey;
  }
  if (value == kWuiValueStar) {
    if (press == kWuiPress) return kKitKeyStar;
    key_pending = false;
    return kNoKey;
  }
  if (value == kWuiValueHash) {
    if (press == kWuiPress) return wui4_16KeyHashMngt(press);
    // A held "#" in text entry leaves its key pending.
    if (!text_entry) key_pending = false;
    return kNoKey;
  }
  key_pending = false;
  return kNoKey;
}

// The code for a key of `type` and press kind outside a wait.
uint16_t Translate(uint8_t type, uint8_t value, uint8_t press) {
  const bool text_entry = v_wui_CurrentContext == kWuiContextTextEntry;
  const bool held = press == kWuiLongPress;
  switch (type) {
    case 1: return held ? (text_entry ? kKitKeyDelete : kKitKeyClearLong) : kNoKey;
    case 2: return held ? (text_entry ? kKitKeyDelete : kKitKeyClearLong) : kKitKeyClear;
    case kWuiKeyDigit: return DigitKey(value, press, text_entry);
    case 4: return held ? kNoKey : kKitKeyUp;
    case 5: return held ? kNoKey : kKitKeyDown;
    case 6:
      if (!held) return kKitKeyLeft;
      key_pending = false;
      return kNoKey;
    case 7: return held ? kNoKey : kKitKeyRight;
    case 8: return kKitKeySelect;
    case kWuiKeyEnd: SetReason(kWuiReasonEndKey); return kKitKeyEnd;
    case kWuiKeySoft1: case kWuiKeySoft2: return wui4_23KeySoftkeyMngt(type, press);
    case kWuiKeyVolumeUp: case kWuiKeyVolumeDown:
      if (FlipOn()) return type == kWuiKeyVolumeUp ? kKitKeyVolumeUp : kKitKeyVolumeDown;
      if (held) {
        const WuiKeyServices s = Services();
        if (s.back_light != nullptr) s.back_light(kBackLightFirst, kBackLightSecond, kBackLightOn);
      }
      return kNoKey;
    case kWuiKeyMenu:
      ToneNow(kWuiToneLegal);
      if (!key_pending && Activated()) SendMenuKey();
      return kNoKey;
    case kWuiKeyFolderClosed: SetReason(kWuiReasonFolder); return kKitKeyEnd;
    default: return kNoKey;
  }
}

}  // namespace

void wui_SetKeyServices(const WuiKeyServices& s) {
  std::lock_guard<std::mutex> lock(services_lock);
  services = s;
}

uint16_t wui4_16KeyHashMngt(uint8_t press) { return press == kWuiPress ? kKitKeyShift : kNoKey; }

uint16_t wui4_23KeySoftkeyMngt(uint8_t type, uint8_t press) {
  if (press != kWuiPress) {
    key_pending = false;
    return kNoKey;
  }
  return type == kWuiKeySoft1 ? kKitKeySoft1 : kKitKeySoft2;
}

uint8_t wui4_4KeyInfotreatment(uint8_t type, uint8_t value, uint8_t press) {
  tone_armed = true;
  uint16_t code = kNoKey;
  if (gv_IsNowConnecting != 0) {
    code = WhileConnecting(type, press);
  } else {
    if (type == 2 || type == kWuiKeyDigit || type == kWuiKeySoft1 || type == kWuiKeySoft2) key_pending = true;
    code = Translate(type, value, press);
  }
  upv2_1SpvTrace(kWuiTraceId, "wui4_4KeyInfotreatment type[%u] value[%u] press[%u] -> %u", type, value, press, code);
  if (code == kNoKey) return 0;
  return wcr_PostAndRun(kKitKeyClass, code);
}

void DevKeyLegal(int, int legal) {
  key_pending = false;
  if (tone_armed.exchange(false)) Tone(legal != 0 ? kWuiToneLegal : kWuiToneIllegal);
}

int DevCurrentContext(int flags, void*) {
  v_wui_CurrentContext = flags;
  wui_SetCurrentContext(flags);
  if (flags == 1 || flags == 2) wctr_BlinkStop();
  return 0;
}

void wui_GotoURL(const char* url) {
  std::lock_guard<std::recursive_mutex> lock(KitLock());
  upv2_1SpvTrace(kWuiTraceId, "wui_GotoURL [%s]", url != nullptr ? url : "");
  wcr_Post(kStartEventClass, kStartEventCode);
  wcr_Post(kClassGoUrl, reinterpret_cast<uintptr_t>(url));
  wcr_DriveKit();
}

void wui_ResetKeys() {
  tone_armed = false;
  key_pending = false;
}

bool wui_KeyToneArmed() { return tone_armed; }
bool wui_KeyPending() { return key_pending; }

void wctr_KeysFill(BrowserDevOps* ops) {
  ops->DevKeyLegal = DevKeyLegal;
  ops->DevCurrentContext = DevCurrentContext;
}
