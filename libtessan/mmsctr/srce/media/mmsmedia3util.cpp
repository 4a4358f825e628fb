#include "libtessan/mmsctr/srce/media/mmsmedia3util.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "handset_app/BB/sr/sr.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

namespace {

constexpr uint8_t kTraceId = PID_MMSMEDIA;
constexpr uint8_t kStartKind = 5;
constexpr uint8_t kStartMelodyId = 0;
constexpr int kLevelEntries = 6;
constexpr uint8_t kModeRingtone = 5;
constexpr uint32_t kAmrHeaderBytes = 6;
constexpr char kAmrMagic[] = "#!AMR\n";
constexpr char kImelodyMagic[] = "BEGIN:IMELODY";

std::atomic<int> g_format{kMmsSoundNone};
std::atomic<EngineRequest*> melTerminate_evtHandle{nullptr};
std::atomic<uint8_t> g_owner{0};
// Guards the settings module's melody level this process sets.
std::mutex g_level_mu;
std::atomic<uint8_t> gv_CheckAMRPlayCnf{0};

// One conversion at a time: the decoded melody and gv_MidiData are shared
// by every caller's task.
std::mutex g_convert_mu;
MmsMelody g_melody;
uint8_t gv_MidiData[kMidiDataBytes];
std::atomic<uint32_t> g_midi_length{0};

bool Quiet() {
  if (mmi_quiet_mode_onoff.load() == 0) return false;
  tra1_3trace(kTraceId, "Quiet mode is on, just return");
  return true;
}

bool StartsWith(const uint8_t* data, const char* magic, size_t n) { return std::memcmp(data, magic, n) == 0; }

void SendToRecorder(uint8_t owner, RtkMessageId id, void* block) {
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, owner), RtkAddress(0, PID_SR), id, block) != RtkOk)
    RtkReleaseMemory(block);
}

bool Holds(const RtkReceived* r, size_t size) {
  size_t held = 0;
  return r->message != nullptr && RtkIsLiveBlock(r->message, &held) && held >= size && r->message->length >= size;
}

const RtkTransition* mmsmedia3_PlayMMSMelody(RtkReceived* r) {
  if (!Holds(r, sizeof(MmsMediaPlayMelodyReq))) return nullptr;
  const auto* m = reinterpret_cast<const MmsMediaPlayMelodyReq*>(r->message);
  melTerminate_evtHandle = m->evtHandle;
  int format = m->format;
  g_format = format;
  const int found = mmsmedia3_CheckSoundFormat(m->data, m->length);
  if (found != format) {
    if (found == kMmsSoundNone) {
      tra1_3trace(kTraceId, "ERROR: Recognition of sound fomrat is failed. Can't play it");
      return nullptr;
    }
    tra1_3trace(kTraceId, "CAUTION: sound format %d is played as %d", format, found);
    format = found;
    g_format = format;
  }
  switch (format) {
    case kMmsSoundImelody:
      mmsmedia3_PlayEmsMelody(m->data, m->length, kMmsMediaOwnerMedia);
      break;
    case kMmsSoundAmr:
      mmsmedia3_PlayAmrMelody(m->data, m->length, kMmsMediaOwnerMedia);
      break;
    case kMmsSoundMidi:
    case kMmsSoundSpMidi:
      mmsmedia3_PlaySmafMelody(m->data, m->length, kMmsMediaOwnerMedia, 1);
      break;
    case kMmsSoundSmaf:
      mmsmedia3_PlaySmafMelody(m->data, m->length, kMmsMediaOwnerMedia, 0);
      break;
    default:
      break;
  }
  return nullptr;
}

const RtkTransition* mmsmedia3_StopMMSMelody(RtkReceived*) {
  switch (g_format.load()) {
    case kMmsSoundImelody:
      mmsmedia3_StopEmsMelody();
      break;
    case kMmsSoundAmr:
      mmsmedia3_StopAmrMelody(kMmsMediaOwnerMedia);
      break;
    case kMmsSoundMidi:
    case kMmsSoundSpMidi:
    case kMmsSoundSmaf:
      mmsmedia3_StopSmafMelody();
      break;
    default:
      break;
  }
  return nullptr;
}

const RtkTransition* OnMelodyEnd(RtkReceived*) {
  mmsmedia3_ReceiveMMSMelodyInd();
  return nullptr;
}

const RtkTransition* mmsmedia3_ReceiveAmrRamBegin_ind(RtkReceived*) {
  gv_CheckAMRPlayCnf = 0;
  lk4_SetAMRVolume(gv_Amr_Play_Volume);
  return nullptr;
}

const RtkTransition* Drop(RtkReceived*) { return nullptr; }

}  // namespace

int mmsmedia3_CheckSoundFormat(const uint8_t* data, uint32_t length) {
  if (data == nullptr) return kMmsSoundNone;
  if (length > 4 && StartsWith(data, "MMMD", 4)) return kMmsSoundSmaf;
  if (length > 4 && StartsWith(data, "MThd", 4)) return kMmsSoundMidi;
  if (length > kAmrHeaderBytes && StartsWith(data, kAmrMagic, kAmrHeaderBytes)) return kMmsSoundAmr;
  if (length > sizeof kImelodyMagic - 1 && StartsWith(data, kImelodyMagic, sizeof kImelodyMagic - 1))
    return kMmsSoundImelody;
  return kMmsSoundNone;
}

uint8_t mmsmedia3_SmafMode(uint8_t owner, uint8_t midi) {
  if (owner == kMmsMediaOwnerMmi) return midi != 0 ? 5 : 1;
  if (owner == kMmsMediaOwnerMedia) return midi != 0 ? 4 : 0;
  return 0;
}

int mmsmedia3_PlaySmafMelody(const uint8_t* data, uint32_t length, uint8_t owner, uint8_t midi) {
  if (data == nullptr || length == 0) return -1;
  uint8_t mode = mmsmedia3_SmafMode(owner, midi);
  if (Quiet()) return 0;
  g_owner = owner;
  uint8_t volume = mel_vol;
  if (mms_imy_ring_tone.load() == 1) {
    volume = getMelVol();
    mode = kModeRingtone;
  }
  {
    // Two tasks may start melodies at once.
    std::lock_guard<std::mutex> level_lock(g_level_mu);
    mmi_melody_level = volume;
  }
  // The melody handler copies as many bytes as the length it is given.
  const uint8_t level = hen_MelodyLevel(0, volume % kLevelEntries);
  hmel1_StartDataMelody(kStartMelodyId, level, kStartKind, mode, data, length);
  return 0;
}

void mmsmedia3_StopSmafMelody() {
  if (mmi_quiet_mode_onoff.load() == 0) hmel1_51Yamaha_PlayEnd();
  mmsmedia3_ReceiveMMSMelodyInd();
}

int mmsmedia3_PlayEmsMelody(const uint8_t* text, uint32_t length, uint8_t owner) {
  if (text == nullptr || length == 0) return -1;
  if (Quiet()) return 0;
  // The caller's own copy goes to the melody handler, outside the lock:
  // the handler's callers hold its lock while they call here.
  thread_local uint8_t midi[kMidiDataBytes];
  uint32_t n = 0;
  {
    std::lock_guard<std::mutex> lk(g_convert_mu);
    g_owner = owner;
    std::memset(gv_MidiData, 0, sizeof gv_MidiData);
    mmsmedia3_Conv_IMelody(text, length, &g_melody);
    n = mmsmedia3_Copy2Composer(g_melody, gv_MidiData, sizeof gv_MidiData);
    g_midi_length = n;
    std::memcpy(midi, gv_MidiData, n);
  }
  return mmsmedia3_PlaySmafMelody(midi, n, owner, 1);
}

void mmsmedia3_StopEmsMelody() { mmsmedia3_StopSmafMelody(); }

int mmsmedia3_PlayAmrMelody(const uint8_t* data, uint32_t length, uint8_t owner) {
  if (Quiet()) return 0;
  if (data == nullptr || length <= kAmrHeaderBytes) {
    tra1_3trace(kTraceId, "AMR data of %u bytes has no frames, not played", static_cast<unsigned>(length));
    return -1;
  }
  if (gv_CheckAMRPlayCnf.exchange(1) == 1) {
    tra1_3trace(kTraceId, "Cannot send AMR play req while processing the previous MOBI_AMR_RAM_PLAYBACK_REQ!!!");
    return -1;
  }
  g_owner = owner;
  auto* m = static_cast<SrPlaybackReq*>(RtkGetMemory(sizeof(SrPlaybackReq)));
  if (m == nullptr) {
    gv_CheckAMRPlayCnf = 0;
    return -1;
  }
  m->buffer = data + kAmrHeaderBytes;
  m->length = length - kAmrHeaderBytes;
  SendToRecorder(owner, MOBI_AMR_RAM_PLAYBACK_REQ, m);
  return 0;
}

void mmsmedia3_StopAmrMelody(uint8_t owner) {
  gv_CheckAMRPlayCnf = 0;
  if (mmi_quiet_mode_onoff.load() != 0) {
    mmsmedia3_ReceiveMMSMelodyInd();
    return;
  }
  void* m = RtkGetMemory(sizeof(RtkMessage));
  if (m != nullptr) SendToRecorder(owner, MOBI_AMR_RAM_STOP_PLAYBACK_REQ, m);
}

void mmsmedia3_ReceiveMMSMelodyInd() {
  if (g_owner.load() != kMmsMediaOwnerMedia) return;
  EngineRequest* handle = melTerminate_evtHandle.exchange(nullptr);
  if (handle != nullptr) MMS_POST_EVENT(ETSN_MelodyTermination, 0, 0, handle);
}

const uint8_t* mmsmedia3_MidiData() { return gv_MidiData; }
uint32_t mmsmedia3_MidiLength() { return g_midi_length.load(); }
uint8_t mmsmedia3_AmrPlayPending() { return gv_CheckAMRPlayCnf.load(); }
int mmsmedia3_CurrentFormat() { return g_format.load(); }

void mmsmedia0_0Init() {
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_MMSMEDIA, &instance);
  MelMediaPlayers players;
  players.play_ems = mmsmedia3_PlayEmsMelody;
  players.play_smaf = mmsmedia3_PlaySmafMelody;
  mel_InstallMediaPlayers(players);
}

const RtkTransition s_mmsmedia_Idle[] = {
    RtkRow(MMSMEDIA_PLAY_MELODY_REQ, mmsmedia3_PlayMMSMelody, nullptr),
    RtkRow(MMSMEDIA_STOP_MELODY_REQ, mmsmedia3_StopMMSMelody, nullptr),
    RtkRow(MOBI_MEL_MELODY_ENDING_IND, OnMelodyEnd, nullptr),
    RtkRow(MOBI_AMR_RAM_PLAYBACK_CNF, OnMelodyEnd, nullptr),
    RtkRow(MOBI_AMR_RAM_BEGIN_IND, mmsmedia3_ReceiveAmrRamBegin_ind, nullptr),
    RtkDefaultRow(Drop, nullptr),
};

const RtkTransition s_mmsmedia_Reading[] = {
    RtkRow(MMSMEDIA_PLAY_MELODY_REQ, mmsmedia3_PlayMMSMelody, nullptr),
    RtkRow(MOBI_MEL_MELODY_ENDING_IND, OnMelodyEnd, nullptr),
    RtkRow(MOBI_AMR_RAM_PLAYBACK_CNF, OnMelodyEnd, nullptr),
    RtkRow(MOBI_AMR_RAM_BEGIN_IND, mmsmedia3_ReceiveAmrRamBegin_ind, nullptr),
    RtkDefaultRow(Drop, nullptr),
};

const RtkTransition s_mmsmedia_Ready[] = {RtkContinueRow(s_mmsmedia_Idle)};
const RtkTransition s_mmsmedia_Creating[] = {RtkContinueRow(s_mmsmedia_Idle)};
const RtkTransition s_mmsmedia_Modifying[] = {RtkContinueRow(s_mmsmedia_Idle)};
const RtkTransition s_mmsmedia_Deleting[] = {RtkContinueRow(s_mmsmedia_Idle)};
const RtkTransition s_mmsmedia_GetFreeSize[] = {RtkContinueRow(s_mmsmedia_Idle)};
const RtkTransition s_mmsmedia_GetFileSize[] = {RtkContinueRow(s_mmsmedia_Idle)};
const RtkTransition s_mmsmedia_GetFileList[] = {RtkContinueRow(s_mmsmedia_Idle)};
const RtkTransition s_mmsmedia_Rename[] = {RtkContinueRow(s_mmsmedia_Idle)};
