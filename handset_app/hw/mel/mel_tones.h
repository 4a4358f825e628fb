// The tone-melody engine of the melody process: scores of tone steps and
// silent timed patterns, walked step by step, their tone slots handed to
// the audio handler. Driven by MOBI_MEL_MELODY_REQ.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/rtk/rtk.h"

// The alert melody, and the ticks after which it is played again.
constexpr uint8_t kMelAlertMelody = 94;
constexpr uint32_t kMelAlertRepeatTicks = 525;

#pragma pack(push, 1)
// MOBI_MEL_MELODY_REQ. The score pointer is widened to the host's pointer.
struct MelMelodyReq {
  RtkMessage head;
  uint8_t command;  // 0 start, 1 stop
  uint8_t melody_id;
  uint8_t volume;  // a stop: the stop mode
  uint8_t mode;    // interruption mode, 2 or 3
  uint32_t duration_ms;  // 0: until the score ends
  uint8_t urgent_repeat;
  uint8_t score_urgent;  // melody 61: the caller's score's urgent byte
  uint8_t pad[2];
  const uint8_t* score;  // melody 61
};
#pragma pack(pop)
static_assert(offsetof(MelMelodyReq, duration_ms) == 12 && offsetof(MelMelodyReq, urgent_repeat) == 16);
static_assert(offsetof(MelMelodyReq, score) == 20);

// ---- Data --------------------------------------------------------------------------

constexpr size_t kMelMelodyCount = 176;
enum : uint8_t { kMelTypeNone = 0, kMelTypeTone = 1, kMelTypePattern = 3 };
struct MelMelodyEntry {
  const uint8_t* score;
  uint8_t urgent;
  uint8_t type;
};
// The entry of a melody id; null at or beyond the table's end.
const MelMelodyEntry* mel_MelodyEntry(uint8_t id);

// One tone of the built-in tone table: three components, each a frequency
// (0: none) and a share of the level in percent.
struct MelTone {
  uint16_t hz[3];
  uint8_t percent[3];
};
// The tone of a number (1 to 43, and melody 133's tone codes 110 to 181,
// mel_ems_list.h); null for a rest or a number outside both.
const MelTone* mel_Tone(uint16_t number);

// Score steps: four bytes. 0xFF ends; 0xFE repeats (passes, two bytes of
// distance back, 0: to the start); else a big-endian tone number (bits 0
// to 14, 0 a rest) and a big-endian duration in ms. Pattern steps are two
// big-endian words, the second the duration in ms.
constexpr uint8_t kMelStepEnd = 0xFF, kMelStepRepeat = 0xFE, kMelForEver = 0xFF;

constexpr uint8_t kMelCallerScore = 61;
constexpr uint8_t kMelSettingsScore = 66;
constexpr uint16_t kMelScoreSelectBlock = eep::block::HEE_MELODY_WITOPERATOR;
constexpr uint16_t kMelScoreBlock = eep::block::HEE_MELODY_ADDROPERATOR;
constexpr uint8_t kMelAscending = 4, kMelRingVolume = 5;
constexpr uint8_t kMelQuietVolume2 = 34, kMelQuietVolume3 = 19;
constexpr uint8_t kMelMmsMelody = 133;
constexpr uint8_t kMelMmsMediaPid = 44;

// ---- Tone slots -----------------------------------------------------------------------

// The audio handler's tone slot (duration at least 1).
using MelToneSlot = HauToneSlot;
constexpr size_t kMelSlotBatch = kHauToneSlots;
// The level of a volume: the scale for volumes 0 to 5, the volume itself
// above (the quiet volumes 19 and 34).
uint8_t mel_VolumeScale(uint8_t volume);

// ---- Timers and defences ----------------------------------------------------------------

constexpr uint32_t kMelEndingTicks = 384;
constexpr uint32_t kMelVolumeStepTicks = 256;
constexpr uint32_t kMelDefToneId = 0x11011C00;

// ---- Engine ---------------------------------------------------------------------------

// A MOBI_MEL_MELODY_REQ taken by MEL; each timer of the engine.
void mel_TonesRequest(const MelMelodyReq* q);
void mel_TonesDurationTimer(uint8_t instance);
void mel_TonesStepTimer(uint8_t instance);
void mel_TonesVolumeTimer(uint8_t instance);
void mel_TonesEndingTimer();

// What the engine did, for tests: each tone-slot batch handed to the
// audio handler, and each end.
struct MelToneEvent {
  uint8_t melody_id;
  uint8_t count;             // slots in the batch; 0 for an end
  MelToneSlot slots[kMelSlotBatch];
};
using MelToneObserver = void (*)(const MelToneEvent& event);
void mel_SetToneObserver(MelToneObserver observer);
bool mel_TonePlaying(uint8_t instance);
void mel_TonesReset();
