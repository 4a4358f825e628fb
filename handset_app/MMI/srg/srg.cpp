/*
 * Runs the MMI side of voice memos: it holds the clip in memory, asks the recorder process SR to
 * fill or play it, and follows the answers. Requests leave through srg0_1bs and carry the address
 * of the clip buffer, not its data; srg0_2rp then takes the clip size and the voice state from the
 * reply. Because the console's save reads the same clip, changes to the buffer and its size are
 * made under g_clip_mu and the state is atomic. g_port_mu guards the callbacks and may be taken
 * while g_clip_mu is held, not the other way round.
 */
#include "handset_app/MMI/srg/srg.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "handset_app/BB/sr/sr.h"
#include "handset_app/console/console.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "platform/fs/root_fs.h"

// Allocated with malloc by RecordReq or srg_NewBuffer and released in srg_FreeBuffer, which also
// sets the sizes to 0 so that they never outlive the buffer.
uint8_t* srg_buffer = nullptr;
uint32_t v_srg_size = 0;
uint8_t gv_Amr_Play_Volume = 0;
uint8_t gv_sms_record_from_mbox = 0;
// The bytes srg_buffer holds.
static uint32_t g_srg_buffer_bytes = 0;


namespace {

constexpr uint32_t kDefaultRecMaxSize = 48000;

uint32_t DefaultRecMaxSize() { return kDefaultRecMaxSize; }
int NoVolume(uint8_t) { return 0; }

std::mutex g_port_mu;
SrgPort g_port{DefaultRecMaxSize, NoVolume};
// The clip (srg_buffer, v_srg_size) as the console's save reads it.
std::mutex g_clip_mu;

// Returns a copy, so a callback runs without g_port_mu held.
SrgPort Port() {
  std::lock_guard<std::mutex> lk(g_port_mu);
  return g_port;
}

// Module variables.
struct SrgData {
  uint32_t record_time = 0;
};
SrgData g;
// Read by the console's save as well.
std::atomic<uint8_t> g_voice_state{kSrgVoiceNone};

constexpr RtkProcessAddress kMmi = RtkAddress(0, PID_MMI);
constexpr RtkProcessAddress kSr = RtkAddress(0, PID_SR);

template <class T>
void SendToSr(RtkMessageId id, const T& m) {
  void* block = RtkGetMemory(sizeof(T));
  if (block == nullptr) return;
  // Only the part behind the header is copied; the block keeps the header RtkGetMemory gave it. T
  // therefore has to start with an RtkMessage.
  std::memcpy(static_cast<uint8_t*>(block) + sizeof(RtkMessage), reinterpret_cast<const uint8_t*>(&m) + sizeof(RtkMessage),
              sizeof(T) - sizeof(RtkMessage));
  Rtk05_2SendMsgToProcess(kMmi, kSr, id, block);
}

void SendEmpty(RtkProcessAddress to, RtkMessageId id) {
  void* block = RtkGetMemory(sizeof(RtkMessage));
  if (block == nullptr) return;
  Rtk05_2SendMsgToProcess(kMmi, to, id, block);
}

// The first 32-bit parameter of a reply, or 0 when the reply is null, not a live block or too
// short. The smaller of the message's length and the block's real size counts, so a wrong length
// cannot lead past the block. A 0 ends up as a clip size of 6, the magic alone, which playing and
// saving treat as no clip.
uint32_t ReplyWord(const RtkMessage* reply) {
  uint32_t v = 0;
  size_t held = 0;
  if (reply == nullptr || !RtkIsLiveBlock(reply, &held)) return 0;
  const size_t size = reply->length < held ? reply->length : held;
  if (size >= sizeof(RtkMessage) + sizeof v) std::memcpy(&v, RtkParams(reply), sizeof v);
  return v;
}

// Drops the old clip, takes room for the longest recording plus the magic, and gives SR the
// address behind the magic. With the default of 48000 the block has 48006 bytes and SR may fill
// 48000. Without memory the request still goes out, with a null buffer and 0 bytes.
void RecordReq() {
  upv2_0SpvTrace("srg1_11VoiceMemoRecordReq");
  srg_FreeBuffer();
  const uint32_t max = Port().rec_max_size();
  std::unique_lock<std::mutex> clip(g_clip_mu);
  srg_buffer = static_cast<uint8_t*>(std::malloc(max + kSrgMagicSize));
  SrRecordReq m{};
  if (srg_buffer != nullptr) {
    g_srg_buffer_bytes = max + kSrgMagicSize;
    std::memcpy(srg_buffer, kSrgAmrMagic, kSrgMagicSize);
    m.buffer = srg_buffer + kSrgMagicSize;
    m.max_bytes = max;
  }
  clip.unlock();
  m.mode = kSrgRecordMode;
  upv2_0SpvTrace("p_MsgSendReq->v_sr_BufferRamSize : %u", static_cast<unsigned>(m.max_bytes));
  upv2_0SpvTrace("p_MsgSendReq->v_sr_AMRSpeechCodec : %u", static_cast<unsigned>(m.mode));
  SendToSr(MOBI_AMR_RAM_RECORD_REQ, m);
}

// Without a clip the script takes the operation's error link at once.
void PlaybackReq(uint16_t operation) {
  if (srg_buffer == nullptr || v_srg_size <= kSrgMagicSize) {
    upv2_0SpvTrace("\tSRG - no clip to play");
    if (operation < kSrgReplyCount && kSrgReplies[operation].err != 0)
      SendEmpty(kMmi, kSrgReplies[operation].err);
    return;
  }
  SrPlaybackReq m{};
  m.buffer = srg_buffer + kSrgMagicSize;
  // SR is given the frames without the magic: a clip size of 1006 is sent as 1000 bytes starting
  // at offset 6.
  m.length = v_srg_size - kSrgMagicSize;
  upv2_0SpvTrace("p_MsgSendReq->p_BufferRam:%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m.buffer)));
  upv2_0SpvTrace("p_MsgSendReq->v_sr_BufferRamSize:%u", static_cast<unsigned>(m.length));
  SendToSr(MOBI_AMR_RAM_PLAYBACK_REQ, m);
}

// Stops SR first, then stores the play volume, but only when it differs from the stored byte,
// which spares a needless save.
void StopPlayback() {
  srg_SendStopPlaybackReq();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kAmrPlayVolumeBlock);
  if (block == nullptr || block[0] == gv_Amr_Play_Volume) return;
  uint8_t data[1] = {gv_Amr_Play_Volume};
  hfd2_31SaveBlockNameInRamImage(kAmrPlayVolumeBlock, data);
}

}  // namespace

void srg_InstallPort(const SrgPort& port) {
  std::lock_guard<std::mutex> lk(g_port_mu);
  if (port.rec_max_size != nullptr) g_port.rec_max_size = port.rec_max_size;
  if (port.set_amr_volume != nullptr) g_port.set_amr_volume = port.set_amr_volume;
}

uint8_t srg_VoiceState() { return g_voice_state.load(); }

void srg_SendStopRecordReq() { SendEmpty(kSr, MOBI_AMR_RAM_STOP_RECORD_REQ); }
void srg_SendStopPlaybackReq() { SendEmpty(kSr, MOBI_AMR_RAM_STOP_PLAYBACK_REQ); }

void srg_FreeBuffer() {
  std::lock_guard<std::mutex> clip(g_clip_mu);
  std::free(srg_buffer);
  srg_buffer = nullptr;
  v_srg_size = 0;
  g_srg_buffer_bytes = 0;
}

uint8_t* srg_NewBuffer(uint32_t bytes) {
  // The lock is taken only after this call, because srg_FreeBuffer takes the same mutex and it is
  // not recursive. The old clip is gone even when bytes is 0 or the allocation fails.
  srg_FreeBuffer();
  if (bytes == 0) return nullptr;
  std::lock_guard<std::mutex> clip(g_clip_mu);
  srg_buffer = static_cast<uint8_t*>(std::malloc(bytes));
  if (srg_buffer != nullptr) {
    // The whole buffer counts as the clip at once although its bytes are not set yet; filling them
    // is left to the caller.
    v_srg_size = bytes;
    g_srg_buffer_bytes = bytes;
  }
  return srg_buffer;
}

uint32_t srg_BufferBytes() {
  std::lock_guard<std::mutex> clip(g_clip_mu);
  return srg_buffer != nullptr ? g_srg_buffer_bytes : 0;
}

void srg_FormatRecordTime(uint32_t seconds, char out[9]) {
  // The hours wrap at 99 so that the text stays within 8 characters: 3661 gives "01:01:01", and
  // 356400 (99 hours) gives "00:00:00".
  const unsigned h = seconds / 3600 % 99, m = seconds / 60 % 60, s = seconds % 60;
  std::snprintf(out, 9, "%02u:%02u:%02u", h, m, s);
}

// Resets the voice state; the clip, its size and the play volume stay as they are.
void srg0_0init() {
  upv2_0SpvTrace("\tNET - Execute srg0_0init");
  g = SrgData{};
  g_voice_state = kSrgVoiceNone;
}

void srg0_1bs(uint16_t operation, uint16_t) {
  upv2_0SpvTrace("\tSRG - Execute srg0_1bs");
  switch (operation) {
    case 1:
      RecordReq();
      break;
    case 2:
      upv2_0SpvTrace("Sending BSRP_VM_RECORD_REQ1 BS !!!");
      {
        std::lock_guard<std::mutex> clip(g_clip_mu);
        v_srg_size = 0;
      }
      RecordReq();
      break;
    // No request goes to SR for this operation; the size arrives with the reply that srg0_2rp
    // handles under the same number.
    case 3:
      upv2_0SpvTrace("Sending BSRP_VM_RECORD_REQ2 BS !!!");
      break;
    case 4:
      srg_SendStopRecordReq();
      break;
    case 7:
    case 8:
      PlaybackReq(operation);
      break;
    case 10:
      StopPlayback();
      break;
    default:
      break;
  }
}

void srg0_2rp(uint16_t operation, uint8_t type, const RtkMessage* reply) {
  upv2_0SpvTrace("\tSRG - Execute srg0_2rp");
  const bool answer = type == 1 || type == 2;
  // Held through the whole switch, the volume callback included. That callback must not call a
  // function that takes g_clip_mu, such as srg_BufferBytes, or it would block on itself.
  std::lock_guard<std::mutex> clip(g_clip_mu);
  switch (operation) {
    case 1:
      // Errors are read like confirms, and other types leave the size alone. A reply of 1000 gives
      // 1006 with the magic.
      if (answer) v_srg_size = ReplyWord(reply) + kSrgMagicSize;
      break;
    case 2:
      g_voice_state = kSrgVoiceRecording;
      if (type == 1) v_srg_size = ReplyWord(reply) + kSrgMagicSize;
      upv2_0SpvTrace("Receive BSRP_VM_RECORD_REQ1 RP !!!");
      break;
    case 3:
      upv2_0SpvTrace("Receive BSRP_VM_RECORD_REQ2 RP !!!");
      if (answer) v_srg_size = ReplyWord(reply) + kSrgMagicSize;
      // The recording's own end: nothing runs any more.
      if (type == 1) g_voice_state = kSrgVoiceNone;
      break;
    case 4:
      // The size before the state: a save that sees no run also sees it.
      v_srg_size = ReplyWord(reply) + kSrgMagicSize;
      g_voice_state = kSrgVoiceNone;
      break;
    case 8:
      g_voice_state = kSrgVoicePlaying;
      Port().set_amr_volume(gv_Amr_Play_Volume);
      break;
    case 9:
      // The clip played to its end.
      if (answer) g_voice_state = kSrgVoiceNone;
      break;
    case 10:
      g_voice_state = kSrgVoiceNone;
      break;
    default:
      break;
  }
}

uint8_t srg0_4if(uint16_t operation, uint16_t operand, const char* text) {
  upv2_0SpvTrace("\tSRG - Execute srg0_4if");
  if (operation == 8) return 1;
  if (operation == kSrgIfRunning) return srg_VoiceState() != kSrgVoiceNone ? 1 : 0;
  if (operation != 1) return 0;
  // A null name counts as one without a separator. For "a/b" the test is true with operand 1 and
  // false with operand 0.
  const bool separator = text != nullptr && (std::strchr(text, '\\') != nullptr || std::strchr(text, '/') != nullptr);
  return static_cast<uint8_t>(separator) == operand ? 1 : 0;
}

void srg0_5task(uint16_t operation, uint16_t) {
  upv2_0SpvTrace("\tNET - Execute srg0_5task");
  if (operation != 22) return;
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kAmrPlayVolumeBlock);
  // Without a stored block the present volume stays.
  if (block != nullptr) gv_Amr_Play_Volume = block[0];
  upv2_0SpvTrace("AMR VOLUME READ(%d)", gv_Amr_Play_Volume);
}

int srg_SaveClip(const char* path, uint32_t* size) {
  std::lock_guard<std::mutex> clip(g_clip_mu);
  // Tested with the lock held, and the lock is kept until the file is written, so srg_FreeBuffer
  // cannot release the bytes in between.
  if (path == nullptr || srg_VoiceState() != kSrgVoiceNone || srg_buffer == nullptr || v_srg_size <= kSrgMagicSize) return -1;
  // Written again because a buffer from srg_NewBuffer need not start with the magic.
  std::memcpy(srg_buffer, kSrgAmrMagic, kSrgMagicSize);
  const std::string_view bytes(reinterpret_cast<const char*>(srg_buffer), v_srg_size);
  if (size != nullptr) *size = v_srg_size;
  return plat::fs::ReplaceFile(path, bytes, 0644) == 0 ? 0 : -1;
}

namespace {

void CmdSave(const std::vector<std::string>& args) {
  const char* path = args.empty() ? kSrgClipPath : args[0].c_str();
  uint32_t size = 0;
  if (srg_SaveClip(path, &size) == 0) {
    console::Say("vmsave: " + std::string(path) + " written (" + std::to_string(size) + " bytes)\n");
  } else {
    console::Say("vmsave: no clip to save (record one first, and let it end)\n");
  }
}

}  // namespace

void srg_AddConsoleCommands() {
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("vmsave", CmdSave, -1)};
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}
