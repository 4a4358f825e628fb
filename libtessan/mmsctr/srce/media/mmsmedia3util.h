// The MMS media process (44, "MMSMEDIA", alone in task 18): plays the
// sounds of MMS slides for the engine (iMelody as MIDI, MIDI and SMAF
// through the melody handler, AMR through the sound recorder) and tells
// the engine when a melody ended; its players also serve the MMI and the
// melody handler directly (owner: the process asking, 27 or 44).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "libtessan/mmsctr/srce/media/imelody_midi.h"

// Sound formats (engine object types).
inline constexpr int kMmsSoundNone = 0;
inline constexpr int kMmsSoundImelody = 6;
inline constexpr int kMmsSoundAmr = 10;
inline constexpr int kMmsSoundMidi = 11;
inline constexpr int kMmsSoundSpMidi = 12;
inline constexpr int kMmsSoundSmaf = 33;

inline constexpr uint8_t kMmsMediaOwnerMmi = 27;
inline constexpr uint8_t kMmsMediaOwnerMedia = 44;

struct EngineRequest;

// MMSMEDIA_PLAY_MELODY_REQ: the data's length, the data, the format
// (engine object type) and the engine's event handle of the melody; the
// pointers widened.
struct MmsMediaPlayMelodyReq {
  RtkMessage header;
  uint32_t length;
  const uint8_t* data;
  uint8_t format;
  EngineRequest* evtHandle;
};
static_assert(offsetof(MmsMediaPlayMelodyReq, length) == 8);
static_assert(offsetof(MmsMediaPlayMelodyReq, data) == 16);
static_assert(offsetof(MmsMediaPlayMelodyReq, format) == 24);
static_assert(offsetof(MmsMediaPlayMelodyReq, evtHandle) == 32);
// MMSMEDIA_STOP_MELODY_REQ.
struct MmsMediaStopMelodyReq {
  RtkMessage header;
  uint32_t handle;
};

// The format the data starts as: 33 SMAF, 11 MIDI, 10 AMR, 6 iMelody, 0 none.
int mmsmedia3_CheckSoundFormat(const uint8_t* data, uint32_t length);

// iMelody text made MIDI (gv_MidiData) and played; -1 without data.
int mmsmedia3_PlayEmsMelody(const uint8_t* text, uint32_t length, uint8_t owner);
void mmsmedia3_StopEmsMelody();
// SMAF (midi 0) or MIDI (midi 1) data through the melody handler; -1
// without data.
int mmsmedia3_PlaySmafMelody(const uint8_t* data, uint32_t length, uint8_t owner, uint8_t midi);
// The mode byte of a start: 1 (5 for MIDI) for the MMI, 0 (4 for MIDI) for
// this process, 0 for others; a ringtone plays in mode 5.
uint8_t mmsmedia3_SmafMode(uint8_t owner, uint8_t midi);
void mmsmedia3_StopSmafMelody();
// AMR data with its "#!AMR\n" header through the sound recorder; -1 when
// refused (6 bytes or less, or a start still awaited).
int mmsmedia3_PlayAmrMelody(const uint8_t* data, uint32_t length, uint8_t owner);
void mmsmedia3_StopAmrMelody(uint8_t owner);
// The end of a melody: ETSN_MelodyTermination to the engine when this
// process owns the player and holds the melody's event handle.
void mmsmedia3_ReceiveMMSMelodyInd();

// The MIDI file of the last iMelody converted and its length.
const uint8_t* mmsmedia3_MidiData();
uint32_t mmsmedia3_MidiLength();
// 1 while an AMR start is awaited.
uint8_t mmsmedia3_AmrPlayPending();
// The format of the last play request.
int mmsmedia3_CurrentFormat();

// Creates the process instance and gives the melody handler the players.
void mmsmedia0_0Init();

extern const RtkTransition s_mmsmedia_Idle[];
extern const RtkTransition s_mmsmedia_Ready[];
extern const RtkTransition s_mmsmedia_Creating[];
extern const RtkTransition s_mmsmedia_Reading[];
extern const RtkTransition s_mmsmedia_Modifying[];
extern const RtkTransition s_mmsmedia_Deleting[];
extern const RtkTransition s_mmsmedia_GetFreeSize[];
extern const RtkTransition s_mmsmedia_GetFileSize[];
extern const RtkTransition s_mmsmedia_GetFileList[];
extern const RtkTransition s_mmsmedia_Rename[];
