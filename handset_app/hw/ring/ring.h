// The ringtone player's device side: a SMAF or MIDI file in memory is
// loaded into the ringtone driver (/dev/chimora), started once or
// repeatedly, cancelled and watched for its end; the ringer gain of the
// handset and headset paths follows the ring level.
#pragma once

#include <atomic>
#include <cstdint>

extern "C" {

// 1 while a ringtone has been started and has not ended.
extern std::atomic<uint8_t> smafplaying2;
// Length of the file last read into the melody buffer, taken when a play
// request gives length 0; cleared by each start.
extern std::atomic<uint32_t> Sizeof_MIDI;

// Power-on: opens the device, resets the driver's five event counters and
// the saved gains.
void ring_Init(void);
// Starts a ringtone; 0, or -1 when refused (melody 0xA9 during a call).
int ring_Play(const uint8_t* file, int repeat, int level, uint32_t length, int melody_id);
// Ends the ringtone: 0 when one was playing, else 1.
int ring_PlayEnd(void);
// The ring timer's check while a ringtone is marked playing.
void ring_CheckPlayback(void);
// The ringer gain of the current path for the level, under the DSP mutex.
void ring_SetRingerGain(int level, int melody_id);
// Puts the saved gains back unless the current ones equal them; 1 when
// it restored.
int ring_RestoreGains(void);
// A new ring level asked for while a ringtone plays, applied at the next
// check.
void ring_SetPendingLevel(uint8_t level);
// Gives back the ringtone's DSP vote (the melody process, once nothing
// plays).
void ring_ReleaseDsp(void);
// The audio handler's ring-level conversion: the identity.
uint8_t ring_ConvertLevel(uint8_t level);

}  // extern "C"

// The ringer path last selected, as the audio device control reports it.
enum class RingPath { kOther, kHandset, kHeadset };

// The audio device control's ringer services, the DSP power votes and the
// melody process's hooks the player uses. Entries left null keep theirs.
// The defaults keep the gains and votes here (handset path, no call).
struct RingAudioPort {
  RingPath (*current_path)() = nullptr;
  int (*handset_get_gain)() = nullptr;
  void (*handset_set_gain)(int db) = nullptr;
  int (*headset_get_gain)() = nullptr;
  void (*headset_set_gain)(int db) = nullptr;
  void (*mute)() = nullptr;
  // Voters are bits: the ringtone is voter 2 (bit 1).
  uint32_t (*dsp_power_state)() = nullptr;  // the voters holding the DSP
  void (*dsp_power_on)(int voter) = nullptr;
  void (*dsp_power_off)(int voter) = nullptr;
  int (*in_call)() = nullptr;
  void (*set_melody_priority)(int priority) = nullptr;
  void (*start_ring_timer)(uint32_t ticks) = nullptr;
};
void ring_InstallAudioPort(const RingAudioPort& port);
// The defaults again, the device closed and the state cleared (tests).
void ring_Reset();

// The gains the defaults hold, and whether the ringer was muted (tests).
int ring_DefaultGain(RingPath path);
bool ring_DefaultMuted();

inline constexpr int kRingHandsetFloorDb = -21;
inline constexpr int kRingHeadsetFloorDb = -15;
inline constexpr int kRingDspVoter = 2;
inline constexpr uint32_t kRingSleepVoter = 0x8000000;
inline constexpr uint32_t kRingLoadDefence = 0x11FE0900;
inline constexpr uint32_t kRingCheckTicks = 128;
