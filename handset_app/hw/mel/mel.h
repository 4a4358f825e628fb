// The melody process MEL: ringtones, alert melodies, user and MMS sound
// files through the ringtone player, and the vibrator. Other modules call
// the hmel1_ functions, which prepare the melody in the caller's thread
// and post MOBI_MEL_MULTIPOLY_MELODY_REQ to MEL; MEL plays it in kernel
// task 2.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

// ---- Requests ---------------------------------------------------------------

// Commands of MOBI_MEL_MULTIPOLY_MELODY_REQ.
enum : uint8_t {
  kMelStart = 0,
  kMelStop = 1,
  kMelSetVolume = 2,
  kMelVibratorOn = 3,
  kMelVibratorOff = 4,
};

#pragma pack(push, 1)
// MOBI_MEL_MULTIPOLY_MELODY_REQ. The data pointer is widened to the host's
// pointer; it names a block MEL owns (a copy of the prepared melody) and
// MEL releases it once the ringtone was written to the device.
struct MelMultiPolyReq {
  RtkMessage head;
  uint8_t command;
  uint8_t melody_id;
  uint8_t level;
  uint8_t repeat;
  uint8_t kind;
  uint8_t pad[3];
  uint32_t length;
  const uint8_t* data;
};
// MOBI_MEL_TAT_MELODY_REQ.
struct MelTatMelodyReq {
  RtkMessage head;
  uint8_t command;  // 0 start, 1 stop
  uint8_t melody_id;
  uint8_t volume;
  uint8_t kind;
};
// ENV_MEL_CALL_STATE_IND.
struct MelCallStateInd {
  RtkMessage head;
  uint8_t call_state;
};
#pragma pack(pop)
static_assert(offsetof(MelMultiPolyReq, command) == 8 && offsetof(MelMultiPolyReq, kind) == 12);
static_assert(offsetof(MelMultiPolyReq, length) == 16 && offsetof(MelMultiPolyReq, data) == 20);
static_assert(sizeof(MelMultiPolyReq) == 20 + sizeof(void*));
static_assert(offsetof(MelTatMelodyReq, kind) == 11);

// Kind byte: low 4 bits the priority, bit 7 forces the handset path.
constexpr uint8_t kMelPriorityMask = 0x0F;
constexpr uint8_t kMelForceHandset = 0x80;
constexpr uint8_t kMelIdlePriority = 4;
constexpr uint8_t kMelHighestKind = 134;

// ---- Melody sources ---------------------------------------------------------

constexpr size_t kMelBufferSize = 32 * 1024;
constexpr uint8_t kMelUserRing = 0;
constexpr uint8_t kMelFirstFile = 1, kMelLastFile = 16;
constexpr unsigned kMelFileRowOffset = 2;  // melody 1: row 3 of the file-name table
constexpr uint8_t kMelFirstWap = 31, kMelLastWap = 40;
constexpr unsigned kMelWapFirstRow = 103;
constexpr uint32_t kMelWapSkip = 40;  // playback starts 40 bytes into the file
constexpr uint8_t kMelAnyMelody = 0xFF;
constexpr uint8_t kMelAnyMelodyTakes = 139;
constexpr unsigned kMelMmsSoundDir = 19;  // TFS3FsDirs row of the MMS sounds
constexpr size_t kMelRingNameOffset = 4;

// Melodies built into the image: the source of the ids the files do not
// serve. Null (and 0) for an id with no built-in melody.
const uint8_t* mel_BuiltInMelody(uint8_t melody_id, uint32_t* length);
// The repeat flag that goes with a melody id's source.
bool mel_SourceRepeats(uint8_t melody_id);

// ---- Vibrator ---------------------------------------------------------------

constexpr uint32_t kMelVibratorSleepVoter = 0x8000000;
constexpr uintptr_t kMelVibratorArg = 10;
constexpr uint32_t kMelDefVibratorOn = 0x11FF0090;
constexpr uint32_t kMelDefVibratorOff = 0x11FF0191;

// ---- Other defences ---------------------------------------------------------

constexpr uint32_t kMelDefUnexpected = 0x11000203;

// ---- Timers -----------------------------------------------------------------

constexpr uint32_t kMelRingStartTicks = 13;  // about 0.1 s after a start
constexpr uint32_t kMelRingCheckTicks = 128;  // one second while a ringtone plays

// ---- Exported state ---------------------------------------------------------

// User melody entries: byte 1 the type (1 built in, 2 a user file), byte
// 10 the row of its file, counted from row 103. The MMI's melody lists
// index it by list position.
constexpr size_t kUserMelodyEntrySize = 40;
constexpr size_t kUserMelodyCount = 32;
constexpr uint8_t kUserMelodyBuiltIn = 1;
constexpr uint8_t kUserMelodyFile = 2;
constexpr size_t kUserMelodyTypeByte = 1;
constexpr size_t kUserMelodyRowByte = 10;
constexpr size_t kMmsSoundFileNameSize = 37;

extern "C" {
extern uint8_t UserMelodyList[kUserMelodyCount][kUserMelodyEntrySize];
// Melody numbers by list position.
extern uint16_t gv_DspMelodyList[kUserMelodyCount];
// The name of the MMS sound file to play (Play_MMSSound's file).
extern char gv_MMSSoundFileName[kMmsSoundFileNameSize];
// Set by the MMS layer when the next ringtone is iMelody text.
extern std::atomic<uint8_t> mms_imy_ring_tone;
// Quiet mode on (1) or off (0), set by the MMI.
extern std::atomic<uint8_t> mmi_quiet_mode_onoff;
}

// ---- Exported functions -----------------------------------------------------

extern "C" {
void hmel1_20SendStartMessageExt(uint8_t melody_id, uint8_t volume_index, uint8_t kind, uint8_t unused1,
                                 uint8_t unused2, uint8_t repeat, const uint8_t* data);
// A melody of the caller's data started as above (repeat 0) with its
// length as Sizeof_MIDI, both under the handler's preparation lock, so
// that starts from two tasks never take each other's length.
void hmel1_StartDataMelody(uint8_t melody_id, uint8_t volume_index, uint8_t kind, uint8_t mode, const uint8_t* data,
                           uint32_t length);
// 24 and nothing sent for a kind other than 2 and 3.
int hmel1_21SendStopMessage(uint8_t unused, uint8_t kind);
void hmel1_SetMultiPolyMelodyVolume(uint8_t level);
void hmel1_SetMultiPolyMelodyVibrator(uint8_t on);
// 0 when a ringtone played, 1 otherwise.
int hmel1_51Yamaha_PlayEnd(void);
void Play_MMSSound(const char* file_name);
void hmel_PlayUserMelody(uint16_t entry);
void hmel_VibratorOn(void);
void hmel_VibratorOff(void);
void hmel_PlayGameSound(const uint8_t* data, uint8_t unused, uint8_t level);
// The games' melody start: melody 0 at MelodyLevel[volume mod 6], kind 5,
// the data's length taken from Sizeof_MIDI; returns 0.
int hmel1_50Yamaha_PlayStartGame(const uint8_t* data, uint8_t unused, uint8_t volume);
// The vibration output on (sleep vote bit 27, then the device control) and
// off (the control, then the vote withdrawn), as hmel_VibratorOn/Off.
void hmel_BeginPlaybackForbidSleep(void);
void hmel_EndPlaybackAndAllowSleep(void);
}

// ---- Neighbours -------------------------------------------------------------

// What MEL asks of the audio handler and the audio device control. Entries
// left null keep theirs; the defaults report the handset path and route
// nowhere.
struct MelAudioPort {
  uint8_t (*current_audio_path)() = nullptr;  // the audio handler's path
  void (*chimora_handset_on)() = nullptr;
  void (*chimora_headset_on)() = nullptr;
  void (*dsp_power_off)(int voter) = nullptr;
};
void mel_InstallAudioPort(const MelAudioPort& port);
// Audio handler paths that are headset paths.
constexpr uint8_t kMelHeadsetPathA = 5, kMelHeadsetPathB = 13;

// The messaging layer's melody players (owner: the process asking), which
// the MMS media process installs at its start. Before it, SMAF and MIDI
// data go to the ringtone player as they are and EMS (iMelody) melodies to
// the iMelody player the MMI installs (-1 without one).
struct MelMediaPlayers {
  int (*play_ems)(const uint8_t* text, uint32_t length, uint8_t owner) = nullptr;
  int (*play_smaf)(const uint8_t* data, uint32_t length, uint8_t owner, uint8_t midi) = nullptr;
};
void mel_InstallMediaPlayers(const MelMediaPlayers& players);
int mel_PlayEmsMelody(const uint8_t* text, uint32_t length, uint8_t owner);
// midi: 1 for MIDI data, 0 for SMAF.
int mel_PlaySmafMelody(const uint8_t* data, uint32_t length, uint8_t owner, uint8_t midi);

using MelEmsMelodyPlayer = void (*)(const uint8_t* data, uint32_t length);
void mel_InstallEmsMelodyPlayer(MelEmsMelodyPlayer player);

// ---- Process ----------------------------------------------------------------

constexpr uint8_t kMelTask = kRtkProcessTask[PID_MEL];
extern const RtkTransition s_mel_Idle[];
extern const RtkTransition s_mel_Playing[];
// Task start: the two instances, the ringtone player's hooks.
void mel_CreateProcess(void);
// The neighbour table's melody entries, MEL's functions (the start).
void mel_InstallMelodyServices();

// State for tests.
uint8_t mel_CurrentPriority();
uint8_t mel_HeadsetLevel();
uint8_t mel_CurrentLevel();
bool mel_VibratorRunning();
// Back to the start state (tests).
void mel_Reset();
