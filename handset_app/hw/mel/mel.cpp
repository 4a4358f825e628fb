/*
 * Turns requests to play a melody into messages for the MEL process and plays them there. A
 * caller's task picks the source, reads a file into one shared buffer if needed, settles level and
 * audio route, and sends a copy of the data; g_prepare_mu covers that whole stretch. The process
 * then hands the copy to the ringtone player and watches the playback with a timer, or passes text
 * melodies to an installed player. Volume, stop and vibrator commands take the same message path.
 * mel_CreateProcess connects the ringtone player and the audio handler's volume hook to this
 * state.
 */
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/mel/mel.h"

#include <fcntl.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/files/ffs.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/hw/mel/mel_tones.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"

uint8_t UserMelodyList[kUserMelodyCount][kUserMelodyEntrySize] = {};
uint16_t gv_DspMelodyList[kUserMelodyCount] = {};
char gv_MMSSoundFileName[kMmsSoundFileNameSize] = {};
// Set by Fetch when the user's ring file ends in .imy and taken by StartMelody, as the request
// itself carries no file type.
std::atomic<uint8_t> mms_imy_ring_tone{0};

namespace {
std::atomic<MelEmsMelodyPlayer> g_ems_player{nullptr};
std::atomic<decltype(MelMediaPlayers::play_ems)> g_media_ems_player{nullptr};
std::atomic<decltype(MelMediaPlayers::play_smaf)> g_smaf_player{nullptr};
}  // namespace
std::atomic<uint8_t> mmi_quiet_mode_onoff{0};

static_assert(kMelVibratorSleepVoter == kRingSleepVoter, "the vibrator and the ringtone share voter bit 27");

namespace {

constexpr uint8_t kTraceId = PID_MEL;
constexpr uint8_t kMmsMediaCaller = 27;
constexpr uint8_t kRingCaller = 44;
constexpr int kStopNotSent = 24;
constexpr size_t kImelodyMaxChars = 401;
constexpr uint32_t kImelodyExtra = 11;
constexpr uint8_t kSoundKind = 5;  // priority 5, as the game sounds

// The levels of the melodies that keep their own tables (162..171 and
// 173..184), and the headset levels by position among MelodyLevel's.
constexpr uint8_t kOwnLevels[6] = {3, 8, 12, 16, 20, 24};
constexpr uint8_t kHeadsetLevels[6] = {3, 6, 10, 14, 18, 22};

// Everything a caller prepares: the melody buffer, Sizeof_MIDI as read
// here, the level variables. Recursive: the messaging layer's players
// start melodies while a sound file is held.
std::recursive_mutex g_prepare_mu;
// Holds one file at a time and is valid only under g_prepare_mu; requests carry a copy of it.
uint8_t g_buffer[kMelBufferSize];

// Priority of the melody being played. It is compared with a new start only while smafplaying2 is
// set.
std::atomic<uint8_t> g_priority{kMelIdlePriority};
std::atomic<uint8_t> g_level{0};
std::atomic<uint8_t> g_headset_level{0};
// 1 when the last start asked for the handset route through kMelForceHandset;
// hmel1_51Yamaha_PlayEnd reads it to decide whether to switch back to the headset.
std::atomic<uint8_t> g_forced_handset{0};
std::atomic<uint8_t> g_call_state{0};

std::mutex g_vib_mu;
// Opened by the first vibrator command and kept open until mel_Reset.
int g_comctl = -1;
bool g_vibrating = false;

// The audio handler's organ and its device's ringer routes.
MelAudioPort DefaultPort() {
  MelAudioPort p;
  p.current_audio_path = hau_CurrentOrgan;
  // Asks hau_Port() at each call, not once here, so the route functions in force at that moment
  // are used.
  p.chimora_handset_on = [] { hau_Port().chimora_handset_on(); };
  p.chimora_headset_on = [] { hau_Port().chimora_headset_on(); };
  return p;
}
std::mutex g_port_mu;
MelAudioPort g_port = DefaultPort();
// Hands out a copy, so the route functions run with g_port_mu free.
MelAudioPort Port() {
  std::lock_guard<std::mutex> lk(g_port_mu);
  return g_port;
}

bool HeadsetPath() {
  const uint8_t path = Port().current_audio_path();
  return path == kMelHeadsetPathA || path == kMelHeadsetPathB;
}

// The index wraps at 6: index 7 is entry 1, which for melody 165 gives level 8. Melody 172 lies
// between the two ranges and takes the environment's level.
uint8_t Level(uint8_t melody_id, uint8_t index) {
  const int entry = index % 6;
  if ((melody_id >= 162 && melody_id <= 171) || (melody_id >= 173 && melody_id <= 184)) return kOwnLevels[entry];
  return hen_MelodyLevel(0, entry);
}

// Records the level and the headset level that goes with it.
void RecordLevel(uint8_t level) {
  g_level = level;
  uint8_t headset = kHeadsetLevels[5];
  for (int n = 0; n < 6; ++n) {
    // The first table entry that reaches the level gives the position: a match at position 2
    // records headset level 10. A level above all six entries keeps 22.
    if (hen_MelodyLevel(0, n) >= level) {
      headset = kHeadsetLevels[n];
      break;
    }
  }
  g_headset_level = headset;
}

// Reads a whole file into the melody buffer (cleared to 0xFF first);
// Sizeof_MIDI gets its size. Under g_prepare_mu.
bool ReadIntoBuffer(const char* path) {
  uint32_t size = 0;
  int rc = ffsGetFileSize(path, &size);
  if (rc != kFfsOk) {
    std::printf("Open File(%s) error code = %d\n", path, rc);
    return false;
  }
  // Checked before the buffer is touched, so a file that is too large leaves the previous contents
  // in place.
  if (size > kMelBufferSize) {
    std::printf("Read File(%s) error code = %d\n", path, kFfsFailed);
    return false;
  }
  std::memset(g_buffer, 0xFF, sizeof g_buffer);
  int handle = -1;
  rc = ffsOpenFile(&handle, path, 0);
  if (rc != kFfsOk) {
    std::printf("Open File(%s) error code = %d\n", path, rc);
    return false;
  }
  uint32_t count = 0;
  rc = ffsReadFile(handle, g_buffer, size, &count);
  // Closed before the result is looked at, so a failed read does not leave the handle open.
  ffsCloseFile(handle);
  if (rc != kFfsOk || count != size) {
    std::printf("Read File(%s) error code = %d\n", path, rc != kFfsOk ? rc : kFfsFailed);
    return false;
  }
  // Set only after a complete read; a failure on the way leaves the old length.
  Sizeof_MIDI = size;
  return true;
}

// Ignores letter case, so "RING.MMF" matches ".mmf". The length test comes first because a shorter
// name would put the comparison before its start.
bool EndsWith(const char* name, const char* ext) {
  const size_t n = std::strlen(name), e = std::strlen(ext);
  return n >= e && strcasecmp(name + n - e, ext) == 0;
}

// The file of the MMS sound folder, as a path; false when it does not fit.
bool SoundPath(const char* name, char* path, size_t size) {
  const int n = std::snprintf(path, size, "%s/%s", TFS3FsDirs[kMelMmsSoundDir], name);
  // A result as long as the buffer means the path was cut. Names with a slash and the name ".."
  // are refused, so the path stays inside the sound folder.
  return n > 0 && static_cast<size_t>(n) < size && std::strchr(name, '/') == nullptr &&
         std::strcmp(name, "..") != 0;
}

// Where a melody lies: the shared buffer, a built-in table or the caller's own data. It owns
// nothing, and null data means there is nothing to play.
struct Source {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  bool repeat = false;
};

// The source of a melody id. Under g_prepare_mu.
Source Fetch(uint8_t melody_id) {
  // Each failure below returns with null data. The start request is still sent then, and
  // StartMelody ignores it, so the old melody stops and none follows.
  Source s;
  s.repeat = mel_SourceRepeats(melody_id);
  if (melody_id == kMelUserRing) {
    const uint8_t* block = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
    if (block == nullptr) return s;
    uint16_t offset = 0, size = 0;
    if (!eep::LocateBlock(eep::block::HEE_SOUNDSET_BITFIELDS, &offset, &size) || size <= kMelRingNameOffset) return s;
    char name[kMmsSoundFileNameSize] = {};
    // The name field may be longer than the local array or lack a terminator, so the copy is cut
    // to leave room for the closing zero.
    const size_t room = std::min<size_t>(size - kMelRingNameOffset, sizeof name - 1);
    std::memcpy(name, block + kMelRingNameOffset, room);
    name[room] = 0;
    char path[128];
    if (name[0] == 0 || !SoundPath(name, path, sizeof path) || !ReadIntoBuffer(path)) return s;
    // The file type replaces the answer of mel_SourceRepeats: these four types repeat, other files
    // play once.
    s.repeat = EndsWith(name, ".mmf") || EndsWith(name, ".mid") || EndsWith(name, ".midi") || EndsWith(name, ".imy");
    if (EndsWith(name, ".imy")) mms_imy_ring_tone = 1;
    s.data = g_buffer;
    s.length = Sizeof_MIDI;
    return s;
  }
  if (melody_id >= kMelFirstFile && melody_id <= kMelLastFile) {
    const char* path = ffsFileNameOfRow(melody_id + kMelFileRowOffset);
    if (path != nullptr && ReadIntoBuffer(path)) {
      s.data = g_buffer;
      s.length = Sizeof_MIDI;
    }
    return s;
  }
  if (melody_id >= kMelFirstWap && melody_id <= kMelLastWap) {
    const char* path = ffsFileNameOfRow(kMelWapFirstRow + melody_id - kMelFirstWap);
    // The file has to be longer than its head; otherwise the subtraction below would give 0 or
    // wrap to a huge length.
    if (path != nullptr && ReadIntoBuffer(path) && Sizeof_MIDI > kMelWapSkip) {
      s.data = g_buffer + kMelWapSkip;
      // Length 0: the length last read, cut to what the file holds past
      // its head.
      s.length = Sizeof_MIDI - kMelWapSkip;
    }
    return s;
  }
  s.data = mel_BuiltInMelody(melody_id, &s.length);
  return s;
}

void Send(MelMultiPolyReq* q) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MEL), RtkAddress(0, PID_MEL), MOBI_MEL_MULTIPOLY_MELODY_REQ, q);
}

// Gives null when no block is available; the callers then drop the request.
MelMultiPolyReq* NewRequest(uint8_t command) {
  auto* q = static_cast<MelMultiPolyReq*>(RtkGetMemory(sizeof(MelMultiPolyReq)));
  if (q == nullptr) return nullptr;
  // Clears everything behind the kernel's header, so a command without a melody has a null data
  // pointer and ReleaseData leaves it alone.
  std::memset(RtkParams(&q->head), 0, sizeof(MelMultiPolyReq) - sizeof(RtkMessage));
  q->command = command;
  return q;
}

// Sends a request without a melody: id, data and length stay 0.
void SendCommand(uint8_t command, uint8_t level = 0) {
  MelMultiPolyReq* q = NewRequest(command);
  if (q == nullptr) return;
  q->level = level;
  Send(q);
}

// A copy of the prepared melody in a block MEL owns; null when there is
// nothing to copy.
uint8_t* CopyMelody(const uint8_t* data, uint32_t length) {
  // Without the copy, the next caller could overwrite the shared buffer before MEL gets to the
  // message. An empty or oversized melody gives null.
  if (data == nullptr || length == 0 || length > kMelBufferSize) return nullptr;
  auto* copy = static_cast<uint8_t*>(RtkGetDynMemory(length));
  if (copy != nullptr) std::memcpy(copy, data, length);
  return copy;
}

void StartRingTimer(uint32_t ticks) { RtkStartTimer(MEL_YAMAHA_INT_TIMER, kMelTask, ticks, 1); }

// Has to pass before a handler casts the message: the block must be live, and both the block and
// the length in its header must cover the whole structure.
bool Holds(const RtkReceived* r, size_t size) {
  size_t held = 0;
  return RtkIsLiveBlock(r->message, &held) && held >= size && r->message->length >= size;
}

const RtkTransition* Unexpected(RtkReceived*) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kMelDefUnexpected);
  return nullptr;
}

void ReleaseData(const MelMultiPolyReq* q) {
  if (q->data != nullptr) RtkReleaseMemory(const_cast<uint8_t*>(q->data));
}

// Counts characters without line ends, up to the first "END" in either letter case or to 401. For
// example "AB", a line end, "C", a line end and "END:IMELODY" give 3. The test on three remaining
// bytes keeps the comparison inside the data.
size_t ImelodyCount(const uint8_t* data, uint32_t length) {
  size_t count = 0;
  for (uint32_t at = 0; at < length && count < kImelodyMaxChars; ++at) {
    if (at + 3 <= length && strncasecmp(reinterpret_cast<const char*>(data + at), "END", 3) == 0) break;
    if (data[at] != '\r' && data[at] != '\n') ++count;
  }
  return count;
}

// Three ways to play: a user melody from its file, a text melody through the installed player, or
// the ringtone player. Only the last one sets g_priority and starts the timer.
void StartMelody(const MelMultiPolyReq* q) {
  tra1_3trace(kTraceId, "MOBI_MEL_MULTIPOLY_MELODY_REQ : START MELODY");
  if (q->data == nullptr) return;
  // The list entry names the file for this melody, which is read afresh; the data in the request
  // only had to be non-null to get here.
  if (q->melody_id >= kMelFirstWap && q->melody_id <= kMelLastWap &&
      UserMelodyList[q->melody_id - kMelFirstWap][kUserMelodyTypeByte] == kUserMelodyFile) {
    hmel_PlayUserMelody(q->melody_id - kMelFirstWap);
    return;
  }
  // The exchange clears the mark, so it applies to one start and the next melody is treated by its
  // own type.
  if (mms_imy_ring_tone.exchange(0) != 0) {
    const size_t count = ImelodyCount(q->data, q->length);
    mel_PlayEmsMelody(q->data, static_cast<uint32_t>(count + kImelodyExtra), kRingCaller);
    return;
  }
  g_priority = q->kind & kMelPriorityMask;
  ring_Play(q->data, q->repeat, q->level, q->length, q->melody_id);
  // First check of the playback; from then on OnRingTimer starts the timer again itself.
  StartRingTimer(kMelRingStartTicks);
}

const RtkTransition* OnMultiPoly(RtkReceived* r) {
  if (!Holds(r, sizeof(MelMultiPolyReq))) return Unexpected(r);
  const auto* q = reinterpret_cast<const MelMultiPolyReq*>(r->message);
  switch (q->command) {
    case kMelStart:
      StartMelody(q);
      break;
    case kMelStop:
      tra1_3trace(kTraceId, "MOBI_MEL_MULTIPOLY_MELODY_REQ : STOP MELODY");
      // Comes before the flag is cleared, because it reads g_forced_handset to restore the headset
      // route.
      hmel1_51Yamaha_PlayEnd();
      g_forced_handset = 0;
      g_headset_level = 0;
      break;
    case kMelSetVolume:
      tra1_3trace(kTraceId, "MOBI_MEL_MULTIPOLY_MELODY_REQ : SET VOLUME");
      ring_SetRingerGain(q->level, q->melody_id);
      break;
    case kMelVibratorOn:
      tra1_3trace(kTraceId, "MOBI_MEL_MULTIPOLY_MELODY_REQ : VIBRATOR ON");
      hmel_VibratorOn();
      break;
    case kMelVibratorOff:
      tra1_3trace(kTraceId, "MOBI_MEL_MULTIPOLY_MELODY_REQ : VIBRATOR OFF");
      hmel_VibratorOff();
      break;
    default:
      break;
  }
  // Reached by every command, known or not, so the copy made for the request is released in one
  // place. StartMelody must not release it.
  ReleaseData(q);
  return nullptr;
}

// While a ringtone is marked playing the check runs every second, so its
// end is seen and the DSP vote given back.
const RtkTransition* OnRingTimer(RtkReceived*) {
  if (smafplaying2) {
    ring_CheckPlayback();
    // Looked at again after the check, so the timer runs on only while the melody is still marked
    // as playing.
    if (smafplaying2) StartRingTimer(kMelRingCheckTicks);
    return nullptr;
  }
  // No ringtone is marked any more: the DSP is given back, the priority returns to idle and the
  // vote against sleep is withdrawn.
  ring_ReleaseDsp();
  g_priority = kMelIdlePriority;
  dpw0_2SleepModeAllowed(kRingSleepVoter);
  return nullptr;
}

const RtkTransition* OnTatMelody(RtkReceived* r) {
  if (!Holds(r, sizeof(MelTatMelodyReq))) return Unexpected(r);
  const auto* q = reinterpret_cast<const MelTatMelodyReq*>(r->message);
  if (q->command == 0) {
    // The switch-off filter is the look engine's; without it the start
    // goes straight on.
    hmel1_20SendStartMessageExt(q->melody_id, q->volume, q->kind, 0, 0, 1, nullptr);
  } else if (q->command == 1) {
    // Of these kinds hmel1_21SendStopMessage accepts only 2, so one stop is queued.
    for (uint8_t kind : {2, 1, 0}) hmel1_21SendStopMessage(0, kind);
  }
  return nullptr;
}

const RtkTransition* OnAlertRepeat(RtkReceived*) {
  hmel1_20SendStartMessageExt(kMelAlertMelody, 2, 2, 0, 0, 1, nullptr);
  return nullptr;
}

const RtkTransition* OnCallState(RtkReceived* r) {
  if (!Holds(r, sizeof(MelCallStateInd))) return Unexpected(r);
  g_call_state = reinterpret_cast<const MelCallStateInd*>(r->message)->call_state;
  return nullptr;
}

const RtkTransition* OnToneMelody(RtkReceived* r) {
  if (!Holds(r, sizeof(MelMelodyReq))) return Unexpected(r);
  mel_TonesRequest(reinterpret_cast<const MelMelodyReq*>(r->message));
  return nullptr;
}

// The tone timers belong to an instance of the process, so their handlers ask the kernel which one
// is running and pass its number on.
uint8_t Instance() {
  uint8_t n = 0;
  RtkGetCurrentInstance(PID_MEL, &n);
  return n;
}
const RtkTransition* OnToneDuration(RtkReceived*) {
  mel_TonesDurationTimer(Instance());
  return nullptr;
}
const RtkTransition* OnToneStep(RtkReceived*) {
  mel_TonesStepTimer(Instance());
  return nullptr;
}
const RtkTransition* OnToneVolume(RtkReceived*) {
  mel_TonesVolumeTimer(Instance());
  return nullptr;
}
const RtkTransition* OnToneEnding(RtkReceived*) {
  mel_TonesEndingTimer();
  return nullptr;
}

bool Vibrate(unsigned long request) {
  std::lock_guard<std::mutex> lk(g_vib_mu);
  // A failed open leaves the handle at -1, so the next command tries again.
  if (g_comctl < 0) g_comctl = plat_open("/dev/comctl", O_RDWR);
  if (g_comctl < 0) return false;
  if (plat_ioctl(g_comctl, request, kMelVibratorArg) < 0) return false;
  // Changed only after the device took the command, so mel_VibratorRunning tells the last state
  // that was accepted.
  g_vibrating = request == plat::devices::kComctlVibratorOn;
  return true;
}

}  // namespace

extern "C" {

void hmel1_20SendStartMessageExt(uint8_t melody_id, uint8_t volume_index, uint8_t kind, uint8_t, uint8_t,
                                 uint8_t repeat, const uint8_t* data) {
  // Without data, volume_index is a position in the level table and Fetch finds the melody. With
  // data, volume_index is the level itself and the length comes from Sizeof_MIDI, which the caller
  // has to set beforehand while holding g_prepare_mu.
  const bool any = melody_id == kMelAnyMelody;
  if (any) {
    melody_id = kMelAnyMelodyTakes;
    repeat = 1;
  }
  if (mmi_quiet_mode_onoff.load() == 1) {
    // In quiet mode these eight ids still play; other starts are dropped without a message.
    const bool quiet_ok = (melody_id >= 94 && melody_id <= 97) || melody_id == 103 || melody_id == 104 ||
                          melody_id == 113 || melody_id == 198;
    if (!quiet_ok) return;
  }
  const HsMmiServices& mmi = hs_Services<HsMmiServices>();
  // Melodies 151 to 160 are not started while the in-call flag is set.
  if (melody_id >= 151 && melody_id <= 160 && mmi.lk_HasInCallFlag() != 0) return;
  // Kinds above 134 are refused; the low priorities 0 to 3 play (the
  // screens' melodies and the alert repeat start with kind 2).
  if (kind > kMelHighestKind) return;
  std::lock_guard<std::recursive_mutex> lk(g_prepare_mu);
  // The start becomes a volume change: the new level is sent, nothing is fetched or stopped, and a
  // melody already playing goes on.
  if (mmi.mmi_TakeMelodyVolumePending() != 0) {
    hmel1_SetMultiPolyMelodyVolume(data == nullptr ? Level(melody_id, volume_index) : volume_index);
    return;
  }
  // Only a lower priority gives way. While a melody of priority 5 plays, a start with 2 is dropped
  // and another with 5 replaces it.
  if (smafplaying2 && (kind & kMelPriorityMask) < g_priority.load()) return;
  // Queued ahead of the start request below, so the old melody ends before the new one begins.
  hmel1_21SendStopMessage(0, 3);
  Source s;
  uint8_t level;
  if (data == nullptr) {
    s = Fetch(melody_id);
    // Fetch has set its own repeat value, so the wish for repetition has to be applied after it.
    if (any) s.repeat = true;
    level = Level(melody_id, volume_index);
  } else {
    s.data = data;
    s.repeat = repeat != 0;
    s.length = Sizeof_MIDI;
    level = volume_index;
  }
  RecordLevel(level);
  const MelAudioPort port = Port();
  // The handset route is taken on request or when no headset path is in use; the flag records only
  // the first case, since only then is there a route to restore.
  if ((kind & kMelForceHandset) != 0 || !HeadsetPath()) {
    g_forced_handset = (kind & kMelForceHandset) != 0 ? 1 : 0;
    port.chimora_handset_on();
  } else {
    g_forced_handset = 0;
    port.chimora_headset_on();
  }
  MelMultiPolyReq* q = NewRequest(kMelStart);
  if (q == nullptr) return;
  q->melody_id = melody_id;
  q->level = level;
  q->repeat = s.repeat ? 1 : 0;
  q->kind = kind;
  q->data = CopyMelody(s.data, s.length);
  // Follows the copy: if none could be made, the length is 0 as well and the two fields agree.
  q->length = q->data != nullptr ? s.length : 0;
  Send(q);
}

// Kinds other than 2 and 3 send nothing and give 24. The first parameter has no effect.
int hmel1_21SendStopMessage(uint8_t, uint8_t kind) {
  if (kind != 2 && kind != 3) return kStopNotSent;
  SendCommand(kMelStop);
  return 0;
}

void hmel1_SetMultiPolyMelodyVolume(uint8_t level) {
  std::lock_guard<std::recursive_mutex> lk(g_prepare_mu);
  RecordLevel(level);
  // The headset level is sent only when the melody really goes to the headset; a forced handset
  // melody keeps the plain level even with a headset path in use.
  const bool headset = g_forced_handset.load() == 0 && HeadsetPath();
  SendCommand(kMelSetVolume, headset ? g_headset_level.load() : level);
}

void hmel1_SetMultiPolyMelodyVibrator(uint8_t on) { SendCommand(on != 0 ? kMelVibratorOn : kMelVibratorOff); }

int hmel1_51Yamaha_PlayEnd(void) {
  const int result = ring_PlayEnd();
  // A melody forced onto the handset while a headset path is in use has moved the route, so it is
  // switched back once the playback has ended.
  if (g_forced_handset.load() != 0 && HeadsetPath()) Port().chimora_headset_on();
  return result;
}

void Play_MMSSound(const char* file_name) {
  if (file_name == nullptr) return;
  char path[128];
  std::lock_guard<std::recursive_mutex> lk(g_prepare_mu);
  if (!SoundPath(file_name, path, sizeof path)) return;
  if (!ReadIntoBuffer(path)) {
    std::printf("Play_MMSSound() Open File(%s) error code = %d\n", path, kFfsFailed);
    return;
  }
  // Kept apart because a player can start a melody, and the start itself works with Sizeof_MIDI.
  // The lock stays held during the call, which is why it must be recursive.
  const uint32_t size = Sizeof_MIDI;
  // The extension alone picks the player; the last argument tells MIDI (1) from SMAF (0). A file
  // with another extension is read but not played.
  if (EndsWith(file_name, ".mmf")) {
    mel_PlaySmafMelody(g_buffer, size, kMmsMediaCaller, 0);
  } else if (EndsWith(file_name, ".mid") || EndsWith(file_name, ".midi")) {
    mel_PlaySmafMelody(g_buffer, size, kMmsMediaCaller, 1);
  } else if (EndsWith(file_name, ".imy") || EndsWith(file_name, ".mel")) {
    mel_PlayEmsMelody(g_buffer, size, kMmsMediaCaller);
  }
}

void hmel_PlayUserMelody(uint16_t entry) {
  if (entry >= kUserMelodyCount) return;
  // The row comes from the list entry, not from the melody id as in Fetch: a row byte of 3 means
  // the fourth row of the WAP files.
  const char* path = ffsFileNameOfRow(kMelWapFirstRow + UserMelodyList[entry][kUserMelodyRowByte]);
  if (path == nullptr) return;
  std::lock_guard<std::recursive_mutex> lk(g_prepare_mu);
  if (!ReadIntoBuffer(path)) return;
  mel_PlayEmsMelody(g_buffer, Sizeof_MIDI, kMmsMediaCaller);
}

void hmel_VibratorOn(void) {
  // The vote against sleep is cast before the motor starts and, in hmel_VibratorOff, withdrawn
  // after it stops, so it covers the whole run. It is withdrawn even if the device refuses the
  // command.
  dpw0_1SleepModeForbiden(kMelVibratorSleepVoter);
  if (!Vibrate(plat::devices::kComctlVibratorOn)) din3_0GeneralDefense(DIN3_NO_BLOCKING, kMelDefVibratorOn);
}

void hmel_VibratorOff(void) {
  if (!Vibrate(plat::devices::kComctlVibratorOff)) din3_0GeneralDefense(DIN3_NO_BLOCKING, kMelDefVibratorOff);
  dpw0_2SleepModeAllowed(kMelVibratorSleepVoter);
}

void hmel_PlayGameSound(const uint8_t* data, uint8_t, uint8_t level) {
  // The level wraps at 6 and is looked up here, because a start with data takes its volume
  // argument as a finished level. Sizeof_MIDI must already hold the length of the data.
  hmel1_20SendStartMessageExt(0, hen_MelodyLevel(0, level % 6), kSoundKind, 0, 0, 0, data);
}

int hmel1_50Yamaha_PlayStartGame(const uint8_t* data, uint8_t unused, uint8_t volume) {
  hmel_PlayGameSound(data, unused, volume);
  return 0;
}

void hmel_BeginPlaybackForbidSleep(void) { hmel_VibratorOn(); }

void hmel_EndPlaybackAndAllowSleep(void) { hmel_VibratorOff(); }

void hmel1_StartDataMelody(uint8_t melody_id, uint8_t volume_index, uint8_t kind, uint8_t mode, const uint8_t* data,
                           uint32_t length) {
  std::lock_guard<std::recursive_mutex> lk(g_prepare_mu);
  // Set under the same lock that the start takes again, so no other caller can change the length
  // before it is read.
  Sizeof_MIDI = length;
  hmel1_20SendStartMessageExt(melody_id, volume_index, kind, mode, 0, 0, data);
}

}  // extern "C"

// The messaging layer's players: the media process's once installed.
int mel_PlaySmafMelody(const uint8_t* data, uint32_t length, uint8_t owner, uint8_t midi) {
  // An installed player takes over entirely, with the arguments unchecked; owner and midi matter
  // only to it.
  if (const auto player = g_smaf_player.load(); player != nullptr) return player(data, length, owner, midi);
  if (data == nullptr || length == 0 || length > kMelBufferSize) return -1;
  std::lock_guard<std::recursive_mutex> lk(g_prepare_mu);
  Sizeof_MIDI = length;
  // Uses the level of the last start, or entry 2 of the table when none is recorded. It goes out
  // as a finished level because data is passed along.
  const uint8_t level = g_level.load() != 0 ? g_level.load() : hen_MelodyLevel(0, 2);
  hmel1_20SendStartMessageExt(kMelUserRing, level, kSoundKind, 0, 0, 0, data);
  return 0;
}

int mel_PlayEmsMelody(const uint8_t* text, uint32_t length, uint8_t owner) {
  // The media process's player comes first, then the simpler one without an owner. With neither,
  // or with empty text in the second case, the result is -1.
  if (const auto player = g_media_ems_player.load(); player != nullptr) return player(text, length, owner);
  const MelEmsMelodyPlayer player = g_ems_player.load();
  if (player == nullptr || text == nullptr || length == 0) return -1;
  player(text, length);
  return 0;
}

void mel_InstallMediaPlayers(const MelMediaPlayers& players) {
  // Unlike mel_InstallAudioPort, a null entry is stored here and brings back the fallback.
  g_media_ems_player.store(players.play_ems);
  g_smaf_player.store(players.play_smaf);
}

void mel_InstallEmsMelodyPlayer(MelEmsMelodyPlayer player) { g_ems_player.store(player); }

void mel_InstallAudioPort(const MelAudioPort& port) {
  std::lock_guard<std::mutex> lk(g_port_mu);
  if (port.current_audio_path != nullptr) g_port.current_audio_path = port.current_audio_path;
  if (port.chimora_handset_on != nullptr) g_port.chimora_handset_on = port.chimora_handset_on;
  if (port.chimora_headset_on != nullptr) g_port.chimora_headset_on = port.chimora_headset_on;
}

// None of these handlers returns another table, so they do not change the state. The default row
// stands last and reports whatever the rows above do not name.
const RtkTransition s_mel_Playing[] = {
    RtkRow(MOBI_MEL_MULTIPOLY_MELODY_REQ, OnMultiPoly, nullptr),
    RtkRow(MOBI_MEL_MELODY_REQ, OnToneMelody, nullptr),
    RtkRow(RtkTimerMessage(MEL_STK_MELODY_TIMER), OnToneDuration, nullptr),
    RtkRow(RtkTimerMessage(MEL_NOTE_TIMER), OnToneStep, nullptr),
    RtkRow(RtkTimerMessage(MEL_VOLUME_STEP_TIMER), OnToneVolume, nullptr),
    RtkRow(MEL_ENDING_TREATMENT_IND, OnToneEnding, nullptr),
    RtkRow(RtkTimerMessage(MEL_YAMAHA_INT_TIMER), OnRingTimer, nullptr),
    RtkRow(MOBI_MEL_TAT_MELODY_REQ, OnTatMelody, nullptr),
    RtkRow(RtkTimerMessage(MEL_WAITINGTONE_TIMER), OnAlertRepeat, nullptr),
    RtkRow(ENV_MEL_CALL_STATE_IND, OnCallState, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

// Continues into the playing table, so both states treat messages alike.
const RtkTransition s_mel_Idle[] = {
    RtkContinueRow(s_mel_Playing),
};

void mel_CreateProcess(void) {
  RingAudioPort port;
  // Lets the ringtone player set the priority that new starts are measured against.
  port.set_melody_priority = [](int priority) { g_priority = static_cast<uint8_t>(priority); };
  port.start_ring_timer = StartRingTimer;
  ring_InstallAudioPort(port);
  // Sends the recorded level again, so that the choice between headset and plain level is made
  // anew for the current route.
  hau_InstallMelodyVolumeHook([] { hmel1_SetMultiPolyMelodyVolume(g_level.load()); });
}

// The look engine's switch-off filter (hmel1_20SendStartMessage_chk) and
// the environment start melodies through the table.
void mel_InstallMelodyServices() {
  hs_InstallServices(HsMelodyServices{
      .ring_Init = ring_Init,
      .hmel_StartMelody =
          [](int melody, int volume, int kind) {
            hmel1_20SendStartMessageExt(static_cast<uint8_t>(melody), static_cast<uint8_t>(volume),
                                        static_cast<uint8_t>(kind), 0, 0, 1, nullptr);
          },
      .hmel_StopMelody = [] { hmel1_21SendStopMessage(0, 3); },
      .hmel_SetVibrator = [](int on) { hmel1_SetMultiPolyMelodyVibrator(on != 0 ? 1 : 0); },
  });
}

uint8_t mel_CurrentPriority() { return g_priority.load(); }
uint8_t mel_HeadsetLevel() { return g_headset_level.load(); }
uint8_t mel_CurrentLevel() { return g_level.load(); }
bool mel_VibratorRunning() {
  std::lock_guard<std::mutex> lk(g_vib_mu);
  return g_vibrating;
}

// Restores the state of this layer and the default audio port; the installed players stay. Closing
// the device makes the next vibrator command open it again.
void mel_Reset() {
  {
    std::lock_guard<std::mutex> lk(g_vib_mu);
    if (g_comctl >= 0) plat_close(g_comctl);
    g_comctl = -1;
    g_vibrating = false;
  }
  {
    std::lock_guard<std::mutex> lk(g_port_mu);
    g_port = DefaultPort();
  }
  g_priority = kMelIdlePriority;
  g_level = 0;
  g_headset_level = 0;
  g_forced_handset = 0;
  g_call_state = 0;
  mms_imy_ring_tone = 0;
  mmi_quiet_mode_onoff = 0;
  std::memset(UserMelodyList, 0, sizeof UserMelodyList);
  mel_TonesReset();
}
