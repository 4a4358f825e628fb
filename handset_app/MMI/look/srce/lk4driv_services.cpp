// Display driver services: requests to the handler processes, the image
// window, key tones and the global timer.
#include "handset_app/MMI/look/srce/lk4driv_services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/hkbd/hkbd.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

std::atomic<uint8_t> keytone_volume{0};
std::atomic<uint8_t> gv_KeyToneSetting{0};
std::atomic<uint8_t> gv_KeyToneSuppress{0};
std::atomic<uint8_t> gv_SilentKeys{0};
std::atomic<uint8_t> gv_PerKeyTone{0};
std::atomic<uint8_t> gv_MmiCarKitState{0};
std::atomic<uint8_t> gv_CarKitKeyToneVolume{0};
std::atomic<uint8_t> gv_EditDisplayType{0};
std::atomic<uint8_t> gv_LightTimerFlag{0};
std::atomic<uint8_t> gv_BacklightSetting{0};
std::atomic<uint8_t> gv_AccessoryState2{0};
std::atomic<uint8_t> gv_GlobalTimerKeepRunning{0};
std::atomic<uint8_t> gv_StopwatchState{0};

namespace {

uint8_t NoOwnCall() { return 0; }
uint8_t NoAccessory(uint8_t) { return 0; }

constexpr uint8_t kTraceId = 27;
constexpr uint8_t kAccessoryKind2 = 2;
constexpr uint8_t kAccessoryKind5 = 5;
constexpr uint8_t kVoicePlayback = 2;
constexpr uint8_t kCarKitToneMode = 2;
constexpr uint8_t kKeyToneMode = 4;
constexpr uint32_t kBacklightMs[] = {15000, 30000, 60000, 180000, 600000};
constexpr uint64_t kUsPerSecond = 1000000;

std::atomic<uint64_t> g_timer_us{0};

void SpvTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SpvTrace(const char* format, ...) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) == 0) return;
  char text[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  upv2_0SpvTraceAt(kTraceId, "lk4driv", __LINE__, "%s", text);
}

// A message from the MMI with `n` parameter bytes.
void Send(uint8_t receiver, RtkMessageId id, const void* params, uint16_t n) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + n)));
  if (m == nullptr) return;
  if (n > 0) std::memcpy(RtkParams(m), params, n);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, receiver), id, m);
}

void SendByte(uint8_t receiver, RtkMessageId id, uint8_t b) { Send(receiver, id, &b, 1); }

void SendMainlight(uint32_t on_ms) {
  CycMainlightReq q{};
  q.on_ms = on_ms;
  q.off_ms = 0;
  q.count = 1;
  Send(PID_CYC, MOBI_CYC_ACTIVE_MAINLIGHT_REQ, reinterpret_cast<const uint8_t*>(&q) + sizeof(RtkMessage),
       sizeof q - sizeof(RtkMessage));
}

}  // namespace

uint8_t (*gp_lk4_HasOwnCall)() = NoOwnCall;
uint8_t (*gp_lk4_AccessoryFlag)(uint8_t kind) = NoAccessory;

void lk4_0InitLCD(void) {
  SpvTrace("\tMMI - Execute lk4_0InitLCD()");
  Send(PID_HSC, MOBI_LCD_INIT_REQ, nullptr, 0);
}

void lk4_7Clear(void) {
  SpvTrace("\tMMI - Execute lk4_7Clear()");
  SendByte(PID_HSC, MOBI_LCD_CLEAR_REQ, 0);
}

void lk4_SendLcdCtrlReq(uint16_t code, uint16_t value) {
  const HscCtrlReq q{code, value};
  Send(PID_HSC, MOBI_LCD_CTRL_REQ, &q, sizeof q);
}

void lk4_3SwitchOff(void) {
  SpvTrace("\tMMI - Execute lk4_3SwitchOff()");
  SendByte(PID_ENV, MOBI_ENV_SWITCHOFF_REQ, 1);
}

void lk4_KeylockInd(uint8_t locked) {
  SpvTrace("\tMMI - Execute lk4_KeylockInd()");
  SendByte(PID_ENV, MOBI_ENV_KEYLOCK_IND, locked != 0 ? 1 : 0);
}

void lk4_4Mute(uint8_t flag) {
  SpvTrace("\tMMI - Execute lk4_4Mute()");
  SendByte(PID_HAU, MOBI_HAU_SET_USER_MICRO_REQ, flag == 1 ? 1 : 0);
}

void lk4_9ChangeOrgan(uint8_t organ, uint8_t option) {
  SpvTrace("\tMMI - Execute lk4_9ChangeOrgan(%x, %x)", organ, option);
  const uint8_t p[2] = {organ, option};
  Send(PID_HAU, MOBI_HAU_CHANGE_ORGAN_REQ, p, sizeof p);
}

int lk4_SetAMRVolume(uint8_t volume) {
  if (gp_lk4_AccessoryFlag(kAccessoryKind2) != 0) {
    if (gv_AccessoryState2.load() != 1) return kLkVolumeNotSent;
    if (volume > 0) --volume;
  } else if (gp_lk4_AccessoryFlag(kAccessoryKind5) != 0) {
    return kLkVolumeNotSent;
  }
  const uint8_t p[2] = {volume, kVoicePlayback};
  Send(PID_HAU, HAU_SET_VOLUME_REQ, p, sizeof p);
  return 0;
}

uint8_t Flip_On_Off_Flag = 0;

void lk4_BackLight(uint8_t mode, uint32_t seconds, uint8_t timed) {
  if (timed != 0) {
    const uint8_t setting = gv_BacklightSetting.load();
    // Settings above 4 do not occur; they send nothing.
    if (gv_LightTimerFlag.load() != 1 || setting >= std::size(kBacklightMs)) return;
    SendMainlight(kBacklightMs[setting]);
    return;
  }
  if (mode != 0) return;
  if (seconds == 0) {
    Send(PID_CYC, MOBI_CYC_DEACTIVE_MAINLIGHT_REQ, nullptr, 0);
    return;
  }
  SendMainlight(seconds > UINT32_MAX / 1000 ? UINT32_MAX : seconds * 1000);
}

void lk4_8GraphicWindow(uint8_t page_selector, int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t size,
                        uint8_t bit_size, uint8_t format, const uint8_t* bitmap, uint8_t raster, uint8_t invalidate) {
  if (bitmap != nullptr) lcd_DrawImage(x, y, width, height, size, bit_size, format, raster, bitmap, page_selector);
  if (invalidate != 0) {
    lk4_9LcdInvalidate(static_cast<uint16_t>(x), static_cast<uint16_t>(y), width, height, 0, 0);
  }
}

uint8_t lk4_GetKeyToneVolume(void) {
  return gv_MmiCarKitState.load() != 0 ? gv_CarKitKeyToneVolume.load() : keytone_volume.load();
}

void hmel1_20SendStartMessage_chk(uint8_t melody, uint8_t volume, uint8_t mode) {
  if ((gs_look.v_flag.load() & FL_SWITCH_OFF) != 0 && melody != kLkSwitchOffMelodyA &&
      melody != kLkSwitchOffMelodyB) {
    return;
  }
  hs_Services<HsMelodyServices>().hmel_StartMelody(melody, volume, mode);
}

void generate_key_tone(uint8_t key) {
  const bool own_call = gp_lk4_HasOwnCall() != 0;
  if (gv_KeyToneSuppress.load() == 1 || own_call || gv_SilentKeys.load() != 0) return;
  const uint8_t volume = lk4_GetKeyToneVolume();
  const uint8_t setting = gv_KeyToneSetting.load();
  if (gv_MmiCarKitState.load() != 0 && setting != 0) {
    hmel1_20SendStartMessage_chk(key, volume, kCarKitToneMode);
    return;
  }
  if (setting != 3 && setting != 4) return;
  auto tone_of = [setting](const LkKeyTone& row) { return setting == 3 ? row.setting3 : row.setting4; };
  uint8_t tone;
  if (key >= 0x73 && key <= 0x7E && gv_PerKeyTone.load() == 1 && gv_EditDisplayType.load() == kLkPerKeyToneEditor) {
    tone = key;
    for (const LkKeyTone& row : kLkKeyTones) {
      if (row.key == key) tone = tone_of(row);
    }
  } else {
    tone = key == kLkKeyToneRefused ? tone_of(kLkKeyTones[0]) : tone_of(kLkKeyTones[std::size(kLkKeyTones) - 1]);
  }
  hmel1_20SendStartMessage_chk(tone, volume, kKeyToneMode);
}

void lk_StartGlobalTimer(void) {
  tra1_3trace(kTraceId, "lk_StartGlobalTimer()");
  g_timer_us.store(0);
  // The CYC period's expiry reaches lk4_13TimerInterrupt.
  hs_InstallServices(HsMmiServices{.lk4_13TimerInterrupt = lk4_13TimerInterrupt,
                                   .lk_HasInCallFlag = [] { return (GetLookFlag() & FL_INCALL) != 0 ? 1 : 0; }});
  Send(PID_CYC, MOBI_CYC_MMI_TIMER_START_REQ, nullptr, 0);
}

void lk_StopGlobalTimer(void) {
  tra1_3trace(kTraceId, "lk_StopGlobalTimer()");
  g_timer_us.store(0);
  Send(PID_CYC, MOBI_CYC_MMI_TIMER_STOP_REQ, nullptr, 0);
}

void lk4_13TimerInterrupt(void) {
  tra1_3trace(kTraceId, "lk4_13TimerInterrupt(Running Timer)");
  const uint64_t before = g_timer_us.fetch_add(kLkGlobalTimerStepUs);
  const uint64_t after = before + kLkGlobalTimerStepUs;
  if (after / kUsPerSecond == before / kUsPerSecond) return;
  const uint8_t state = gv_StopwatchState.load();
  if (gv_GlobalTimerKeepRunning.load() == 0 && (state < 1 || state > 4)) lk_StopGlobalTimer();
}

int64_t lk_GetGlobalTimerValue(uint8_t unit) {
  const uint64_t us = g_timer_us.load();
  const auto seconds = static_cast<int64_t>(us / kUsPerSecond);
  const auto micro = static_cast<int64_t>(us % kUsPerSecond);
  switch (unit) {
    case 0: return seconds;
    case 1: return seconds * 10 + micro / 100000;
    case 2: return seconds * 100 + micro / 10000;
    case 3: return seconds * 1000 + micro / 1000;
    case 4: return seconds * 1000000 + micro;
    default: return 0;
  }
}

void lk_SetGlobalTimerMicroseconds(uint64_t us) { g_timer_us.store(us); }

namespace {

void NoDevice() {}

}  // namespace

constinit LkDriverServices gs_lk_DriverServices = {
    .lk4_0InitLCD = lk4_0InitLCD,
    .lk4_KeylockInd = lk4_KeylockInd,
    .generate_key_tone = generate_key_tone,
    .lcd_OpenDevice = NoDevice,
};
