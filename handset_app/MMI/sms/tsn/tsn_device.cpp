#include "handset_app/MMI/sms/tsn/tsn_device.h"

#include <cstdlib>
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "handset_app/MMI/sms/tsn/tsn_trace.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/trace/trace.h"

TsnEngineTimerRecord TsnEngineTimer{0, 0, kTsnTimerHandle};
uint32_t TsnMelodyFormat = 0;
uint8_t TsnLastPredefinedObject = 0;

namespace {

// The melody kind of a predefined sound's start request.
constexpr uint8_t kPredefinedSoundKind = 5;
// The stop request's kind: the melodies started here.
constexpr uint8_t kStopKind = 3;
// The caller the EMS melody player is given.
constexpr uint8_t kEmsMelodyCaller = 44;
constexpr uint8_t kMelodyLevelSetting = 0;

// Predefined sound n is the two bytes {n, 0}.
struct SoundRecord {
  uint8_t bytes[2];
};
constexpr SoundRecord kSounds[kTsnPredefinedSounds] = {{{0, 0}}, {{1, 0}}, {{2, 0}}, {{3, 0}}, {{4, 0}},
                                                      {{5, 0}}, {{6, 0}}, {{7, 0}}, {{8, 0}}, {{9, 0}}};

// Four placeholder frames an animation.
uint8_t g_frames[kTsnPredefinedAnimations][kTsnPredefinedAnimationFrames * kTsnPlaceholderFrameBytes];

uint8_t g_reference = 0;

bool SpvOn() { return gv_spv_print_flag.load(std::memory_order_relaxed) != 0; }

void StartTimer() {
  const uint32_t ticks = tsn_TimerTicks(TsnEngineTimer.durationMs);
  if (SpvOn()) {
    upv2_0SpvTraceAt(PID_MMI, "tsn_device", __LINE__, "\tMMI - MC_LK_START_TIMER(%ld,%ld)",
                     static_cast<long>(MMI_TESSAN_TIMER), static_cast<long>(TsnEngineTimer.durationMs));
  }
  RtkStartTimer(MMI_TESSAN_TIMER, Rtk06_3DetermineTaskNumber(PID_MMI), ticks, 0);
}

}  // namespace

uint32_t tsn_TimerTicks(uint32_t ms) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) * 10000 / 78125) + (ms % 125 != 0 ? 1 : 0);
}

uint8_t DeviceCreateTimer(uint32_t durationMs, uint8_t periodic) {
  TSN_TRACE("**Tessan : DeviceCreateTimer**");
  TsnEngineTimer.durationMs = durationMs;
  TsnEngineTimer.periodic = periodic;
  // The kernel leaves a running timer unchanged: the new duration needs a
  // fresh start.
  RtkStopTimer(MMI_TESSAN_TIMER);
  StartTimer();
  return kTsnTimerHandle;
}

void DeviceKillTimer(uint8_t) {
  TSN_TRACE("**Tessan : DeviceKillTimer**");
  if (SpvOn()) {
    upv2_0SpvTraceAt(PID_MMI, "tsn_device", __LINE__, "\tMMI - MC_LK_STOP_TIMER(%ld)",
                     static_cast<long>(MMI_TESSAN_TIMER));
  }
  RtkStopTimer(MMI_TESSAN_TIMER);
}

void tsn_EngineTimerExpired() {
  if (TsnEngineTimer.periodic == 1) {
    StartTimer();
  } else {
    RtkStopTimer(MMI_TESSAN_TIMER);
  }
  tsn_ClientEvent(kClientTimerExpired, 0, kTsnTimerHandle);
}

int DevicePlayMelody(uint32_t format, const uint8_t* data, uint32_t length) {
  // The melody level: setting 0, read again at every play.
  const uint8_t level = set1_0read_eeprom(kMelodyLevelSetting)[0];
  TSN_TRACE("** DevicePlayMelody **format: %d, length: %d", static_cast<int>(format), static_cast<int>(length));
  if (data != nullptr && length >= 6) {
    TSN_TRACE("** pdata[0~5]:%d, %d, %d, %d, %d, %d", data[0], data[1], data[2], data[3], data[4], data[5]);
  }
  if (TsnDisplayState.melodyEnabled == 0 || lk_IsInCall() != 0) return 1;
  if (data == nullptr || length == 0) return 1;
  if (format == kTsnMelodyEms) {
    TsnMelodyFormat = format;
    mel_vol = level;
    mel_PlayEmsMelody(data, length, kEmsMelodyCaller);
  } else if (format == kTsnMelodyPredefined) {
    // A sound outside the set has no melody.
    if (data[0] >= kTsnPredefinedSounds) return 1;
    TsnMelodyFormat = format;
    hmel1_20SendStartMessage_chk(static_cast<uint8_t>(data[0] + kTsnPredefinedSoundMelody), level,
                                 kPredefinedSoundKind);
  }
  return 1;
}

void DeviceTrace(const char* line) {
  if (line != nullptr) TSN_TRACE("%s", line);
}

void DeviceCancelMelody() {
  TSN_TRACE("**DeviceCancelMelody**");
  if (TsnMelodyFormat == kTsnMelodyEms || TsnMelodyFormat == kTsnMelodyPredefined) {
    hmel1_21SendStopMessage(0, kStopKind);
  }
  TsnMelodyFormat = 0;
}

int DeviceGetPredefinedObject(uint8_t type, uint8_t index, void* descriptor) {
  TSN_TRACE("** Tessan : DeviceGetPredefinedObject **");
  if (descriptor == nullptr) return 0;
  if (type == kTsnObjectSound) {
    // A number outside the set answers none.
    if (index >= kTsnPredefinedSounds) return 0;
    TSN_TRACE(" EMS_BASETYPE_PRESOUND = [%d]", index);
    auto* d = static_cast<DevicePredefinedSound*>(descriptor);
    d->kind = static_cast<uint8_t>(kTsnMelodyPredefined);
    d->length = sizeof kSounds[index].bytes;
    d->data = kSounds[index].bytes;
  } else if (type == kTsnObjectAnimation) {
    if (index >= kTsnPredefinedAnimations) return 0;
    TsnLastPredefinedObject = index;
    uint8_t* buffer = g_frames[index];
    std::memset(buffer, 0, sizeof g_frames[index]);
    for (uint8_t f = 0; f < kTsnPredefinedAnimationFrames; ++f) {
      uint8_t* frame = buffer + f * kTsnPlaceholderFrameBytes;
      std::memcpy(frame, kTsnPlaceholderMark, sizeof kTsnPlaceholderMark);
      frame[3] = index;
      frame[4] = f;
    }
    auto* d = static_cast<DevicePredefinedAnimation*>(descriptor);
    d->frames = kTsnPredefinedAnimationFrames;
    d->bitsPerPixel = 1;
    d->width = kTsnPlaceholderSide;
    d->height = kTsnPlaceholderSide;
    d->frameTimeMs = kTsnAnimationFrameMs;
    d->data = buffer;
  }
  return 1;
}

void DeviceReleasePredefinedObject() { TSN_TRACE("** Tessan : DeviceReleasePredefinedObject **"); }

uint8_t DeviceGetNextMsgRef16(uint16_t* high) {
  if (high != nullptr) *high = 0;
  const uint8_t counter = g_reference;
  g_reference = static_cast<uint8_t>(g_reference + 1);
  return static_cast<uint8_t>((static_cast<unsigned>(std::rand()) + counter) % 256);
}

void tsn_ResetDevice() {
  TsnEngineTimer = TsnEngineTimerRecord{0, 0, kTsnTimerHandle};
  TsnMelodyFormat = 0;
  TsnLastPredefinedObject = 0;
  g_reference = 0;
}
