// The rest of the device calls the handset serves to the messaging engine:
// its one timer, melody playback of EMS melodies and predefined sounds,
// the predefined objects and the reference of a concatenated message.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

// The engine's one timer: its handle, and its state (duration and periodic
// flag) for the expiry.
inline constexpr uint8_t kTsnTimerHandle = 25;
struct TsnEngineTimerRecord {
  uint32_t durationMs;
  uint8_t periodic;
  uint8_t handle;
};
extern TsnEngineTimerRecord TsnEngineTimer;
// Kernel ticks of a duration: ceil(ms x 128 / 1000).
uint32_t tsn_TimerTicks(uint32_t ms);

// The melody formats the engine plays.
inline constexpr uint32_t kTsnMelodyEms = 2;         // iMelody
inline constexpr uint32_t kTsnMelodyPredefined = 3;  // a predefined sound
// Predefined sound n is melody id 151 + n.
inline constexpr uint8_t kTsnPredefinedSoundMelody = 151;
inline constexpr uint8_t kTsnPredefinedSounds = 10;
// The format of the melody started last (0 after a cancel).
extern uint32_t TsnMelodyFormat;

// The types of predefined objects the engine asks for.
inline constexpr uint8_t kTsnObjectSound = 1;
inline constexpr uint8_t kTsnObjectAnimation = 2;
// The predefined animations' frames: 48 x 48 at 1 bit, four a buffer.
inline constexpr uint16_t kTsnPlaceholderFrameBytes = 288;
inline constexpr uint16_t kTsnAnimationFrameMs = 500;
// The last predefined object asked for or chosen.
extern uint8_t TsnLastPredefinedObject;

uint8_t DeviceCreateTimer(uint32_t durationMs, uint8_t periodic);
void DeviceKillTimer(uint8_t handle);
int DevicePlayMelody(uint32_t format, const uint8_t* data, uint32_t length);
void DeviceCancelMelody();
int DeviceGetPredefinedObject(uint8_t type, uint8_t index, void* descriptor);
void DeviceReleasePredefinedObject();
uint8_t DeviceGetNextMsgRef16(uint16_t* high);
// The engine's trace lines, among the UI traces.
void DeviceTrace(const char* line);

// MMI_TESSAN_TIMER's expiry: started again when periodic, else stopped;
// then the engine's timer event.
void tsn_EngineTimerExpired();

// Everything back to its start (tests).
void tsn_ResetDevice();
