// The audio handler HAU (process 0 in kernel task 1): the audio organ in
// use, the users holding the voice path open with their waiting list, the
// volumes, and the hands-free switching sequence. Routes and volumes reach
// the device through aud_SelectPathAndVolume and aud_SetPathVolume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

// ---- Organs, users, routes ----------------------------------------------------

enum : uint8_t {
  kHauOrganCarKitRtsA = 1,
  kHauOrganHandset = 2,
  kHauOrganCarKitRtsB = 3,
  kHauOrganHeadset = 5,
  kHauOrganHandsFree = 6,
  kHauOrganDefault = 9,  // in a request: the stored default organ
  kHauOrganCarKitHandset = 10,
  kHauOrganCarKit = 12,
  kHauOrganCarKitHeadset = 13,
  kHauOrganLoudspeaker = 14,
};

enum : uint8_t {
  kHauUserCall = 0,
  kHauUserMelody = 1,
  kHauUserPlayback = 2,
  kHauUserNone = 5,
};

enum : uint8_t {
  kAudRouteHandset = 0,
  kAudRouteHeadset = 1,
  kAudRouteCarKitB = 2,
  kAudRouteCarKitA = 4,
  kAudRouteHandsFree = 5,
  kAudRouteLoudspeaker = 11,
};

// Stored volumes run from 1 to 10; a device step is the volume minus one.
constexpr uint8_t kHauVolumeMin = 1, kHauVolumeMax = 10, kHauVolumeMiddle = 5;

// ---- Messages -------------------------------------------------------------------

// The completion callback of melody and voice-playback users: a code and
// the request's data.
using HauCompletion = void (*)(int code, const void* data);
constexpr int kHauCompletionClosed = 10;

// A melody user's tone slot: three components, each a frequency (0: none)
// and a level of 0 to 100, and a duration in units of 20 ms. The melody
// user's data is a batch of up to kHauToneSlots slots; a slot of duration
// 0 ends a shorter batch.
struct HauToneSlot {
  uint16_t hz[3];
  uint8_t level[3];
  uint8_t duration;
};
constexpr size_t kHauToneSlots = 9;
constexpr uint32_t kHauToneSlotMs = 20;

#pragma pack(push, 1)
// MOBI_HAU_OPEN_REQ. The callback word is widened to a pointer; a call's
// microphone byte (2: keep the state in force) stands in a byte of its own
// in front of it.
struct HauOpenParams {
  uint8_t call_micro;
  uint8_t pad[7];
  HauCompletion completion;
  const void* data;
  uint32_t word_a;  // top byte: volume index; bytes 1 and 2: the playback path flags
  uint32_t word_b;  // top byte: the user kind; byte 1, low 2 bits: the path mode
};
struct HauOpenReq {
  RtkMessage head;
  HauOpenParams p;
};
// MOBI_HAU_CHANGE_ORGAN_REQ: the organ at 8.
struct HauChangeOrganReq {
  RtkMessage head;
  uint8_t organ;
  uint8_t pad[3];
};
// MOBI_HAU_OPEN_IND, MOBI_HAU_CLOSE_IND.
struct HauUserInd {
  RtkMessage head;
  uint8_t kind;
  uint8_t organ;
};
#pragma pack(pop)
static_assert(sizeof(HauChangeOrganReq) == 12 && offsetof(HauChangeOrganReq, organ) == 8);
static_assert(offsetof(HauOpenParams, completion) == 8);
static_assert(offsetof(HauOpenParams, word_a) == 8 + 2 * sizeof(void*));
static_assert(sizeof(HauOpenReq) == sizeof(RtkMessage) + 16 + 2 * sizeof(void*));
static_assert(sizeof(HauUserInd) == 10);

constexpr uint32_t HauWordTop(uint32_t w) { return w >> 24; }
constexpr uint8_t kHauVolumeFromCall = 0xFF;

// Message ids HAU sends itself and its timers (its timer ids are its
// message ids: instance 0 of process 0).
constexpr RtkMessageId kHauSettleTimer = HAU_HEADSET_SETTLE_TIMER;
constexpr RtkMessageId kHauPlaybackVolumeTimer = HAU_PLAYBACK_VOLUME_TIMER;
constexpr RtkMessageId kHauSwitchingStep = HAU_SWITCHING_STEP_IND;

// Timer lengths in ticks of 1/128 s.
constexpr uint32_t kHauRtsTicks = 3;
constexpr uint32_t kHauPoweredTicks = 7;
constexpr uint32_t kHauUnpoweredTicks = 7;
constexpr uint32_t kHauSwitchingTicks = 13;
constexpr uint32_t kHauSettleTicks = 103;

// ---- Settings ---------------------------------------------------------------------

// The call volume: byte 3 of HEE_SOUNDSET_BITFIELDS, low 4 bits.
constexpr size_t kHauCallVolumeByte = 3;
constexpr uint16_t kHauHandsFreeVolumeBlock = eep::block::HEE_SETTINGS_BITFIELD2;
constexpr size_t kHauHandsFreeVolumeByte = 2;
constexpr uint16_t kHauQuickBitsBlock = eep::block::HEE_SETTINGS_QUICKBITFIELD;

// ---- Defences ----------------------------------------------------------------------

constexpr uint32_t kHauDefPendingNoUser = 0x4A010200;
constexpr uint32_t kHauDefPendingReason = 0x4A010201;
constexpr uint32_t kHauDefIdleUnexpected = 0x4A010300;
constexpr uint32_t kHauDefOpenOrgan = 0x4A010401;
constexpr uint32_t kHauDefCloseKind = 0x4A010500;
constexpr uint32_t kHauDefCloseOrgan = 0x4A010501;
constexpr uint32_t kHauDefCloseNotOpen = 0x4A010502;
constexpr uint32_t kHauDefCloseNoneWaiting = 0x4A010505;
constexpr uint32_t kHauDefRouteOrgan = 0x4A010602;
constexpr uint32_t kHauDefWaitUnexpected = 0x4A020300;
constexpr uint32_t kHauDefHandsetFrom = 0x4A020400;
constexpr uint32_t kHauDefOrgan = 0x4A020402;
constexpr uint32_t kHauDefVolumeKind = 0x4A030300;
constexpr uint32_t kHauDefPlaybackPaths = 0x4A040000;
constexpr uint32_t kHauDefOpenKind = 0x4A040001;
constexpr uint32_t kHauDefParamKind = 0x4A040100;
constexpr uint32_t kHauDefPathState = 0x4A040300;
constexpr uint32_t kAudDefRoute = 0x36010001;
constexpr uint32_t kAudDefVolumeRoute = 0x36010101;

// ---- The audio device ------------------------------------------------------------------

// What HAU and the path functions ask of the audio device control, and
// the MMI's voice-playback volume. Entries left null keep theirs; the
// defaults do nothing (volume 5).
struct HauDevicePort {
  void (*handset_on)() = nullptr;
  void (*headset_on)() = nullptr;
  void (*spkset_on)() = nullptr;
  void (*handset_set_volume)(int step) = nullptr;
  void (*headset_set_volume)(int step) = nullptr;
  void (*speakerphone_set_volume)(int step) = nullptr;
  void (*chimora_handset_on)() = nullptr;
  void (*chimora_headset_on)() = nullptr;
  uint8_t (*amr_play_volume)() = nullptr;
  // Plays a melody user's batch of tone slots on the path in force (count
  // slots, at most kHauToneSlots); a new batch or the stop ends the one before.
  void (*play_tone_slots)(const HauToneSlot* slots, size_t count) = nullptr;
  void (*stop_tone_slots)() = nullptr;
};
void hau_InstallDevicePort(const HauDevicePort& port);
// The port in use.
HauDevicePort hau_Port();
// The melody process's re-application of the ring volume, called when the
// organ changes while a ringtone plays (the melody process installs it).
void hau_InstallMelodyVolumeHook(void (*reapply)());

// ---- Path functions -------------------------------------------------------------------

extern "C" {
extern uint8_t aud_CurrentRoute;
extern uint8_t aud_CurrentVolume;
void aud_SelectPathAndVolume(uint8_t route, uint8_t unused, uint8_t step);
void aud_SetPathVolume(uint8_t route, uint8_t step);
void aud_ForbidSleepForAudio(uint8_t value);
}

// ---- Exported functions ------------------------------------------------------------------

extern "C" {
// kind 0 raise, 1 set 5, 2 lower, 3 pass `level` to HAU, 4 report. The
// result: new volume << 24 | 10 << 16 | organ << 8 | flag (1 at a limit
// or for kind 3).
uint32_t hau3_3SetVolume(uint8_t kind, uint8_t level);
// Prepares the request words of an open for the user kind.
void hau_InitRequestParam(uint8_t kind, HauOpenParams* params);
// The organ in force.
uint8_t hau_CurrentOrgan(void);
}

// ---- Process ----------------------------------------------------------------------------

constexpr uint8_t kHauTask = kRtkProcessTask[PID_HAU];
extern const RtkTransition s_hau_Idle[];
extern const RtkTransition s_hau_Waiting[];
void hau_Init(void);

// State for tests.
struct HauState {
  uint8_t organ, default_organ, last_requested, user_in_force, open_count, waiting;
  uint8_t call_volume_index, melody_volume_index, playback_volume, mic_state;
  uint8_t pending_reason, path_mode;
  bool settle;
};
HauState hau_State();
// Back to the start values (tests).
void hau_Reset();
