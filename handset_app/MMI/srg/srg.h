// The MMI voice-memo module srg (column 14 of the MMI module table): the
// clip buffer, the record, play and stop requests to the sound recorder,
// the clip's size from its answers, and the play volume of voice clips.
// The script engine's entries call the operations with their operands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"

// The clip: gv_AmrRecMaxSize + 6 bytes, the AMR file magic first; null
// when there is none. v_srg_size counts the magic.
extern uint8_t* srg_buffer;
extern uint32_t v_srg_size;
constexpr char kSrgAmrMagic[] = "#!AMR\n";
constexpr size_t kSrgMagicSize = sizeof kSrgAmrMagic - 1;
// 1 while a recording serves the media folders (set by the SMS module's
// task 124, read by the MMS recorder for its maximum).
extern uint8_t gv_sms_record_from_mbox;
// The recording's AMR mode (16-byte frames).
constexpr uint8_t kSrgRecordMode = 2;

// The AMR playback volume 0 to 4 (one byte).
extern uint8_t gv_Amr_Play_Volume;
constexpr uint8_t kAmrPlayVolumeMax = 4;
constexpr uint16_t kAmrPlayVolumeBlock = eep::block::HEE_AMR_PLAY_VOLUME;

// Voice state: 0 none, 1 recording, 2 playing.
enum : uint8_t { kSrgVoiceNone = 0, kSrgVoiceRecording = 1, kSrgVoicePlaying = 2 };
uint8_t srg_VoiceState();

// What the module takes from above: the maximum recorded bytes (the
// messaging library's object) and the volume request of voice playback.
// Entries left null keep theirs; the defaults give 48000 and send nothing.
struct SrgPort {
  uint32_t (*rec_max_size)();
  int (*set_amr_volume)(uint8_t volume);
};
void srg_InstallPort(const SrgPort& port);

// The reply table of column 14, by operation: confirm, error (0: none).
struct SrgReply {
  uint16_t cnf;
  uint16_t err;
};
constexpr size_t kSrgReplyCount = 13;
inline constexpr SrgReply kSrgReplies[kSrgReplyCount] = {
    {MOBI_AUDIO_RECORD_SIZE_CNF, MOBI_AUDIO_RECORD_SIZE_ERR},  // 0
    {MOBI_AMR_RAM_RECORD_CNF, 0},                              // 1
    {MOBI_AMR_RAM_BEGIN_IND, MOBI_AMR_RAM_RECORD_CNF},         // 2: refused
    {MOBI_AMR_RAM_RECORD_CNF, 0},                              // 3
    {MOBI_AMR_RAM_RECORD_CNF, 0},                              // 4
    {MOBI_AUDIO_STORE_CNF, MOBI_AUDIO_STORE_ERR},              // 5
    {MOBI_AUDIO_DELETE_CNF, MOBI_AUDIO_DELETE_ERR},            // 6
    {MOBI_AMR_RAM_PLAYBACK_CNF, MOBI_AMR_RAM_PLAYBACK_ERR},    // 7
    {MOBI_AMR_RAM_BEGIN_IND, MOBI_AMR_RAM_PLAYBACK_CNF},       // 8: refused
    {MOBI_AMR_RAM_PLAYBACK_CNF, MOBI_AMR_RAM_PLAYBACK_ERR},    // 9
    {MOBI_AMR_RAM_PLAYBACK_CNF, 0},                            // 10
    {0, 0},                                                    // 11
    {0, 0},                                                    // 12
};

// The module entries on their operands.
void srg0_0init();
void srg0_1bs(uint16_t operation, uint16_t operand);
// `type`: 1 confirm, 2 error, 4 indication, ...
void srg0_2rp(uint16_t operation, uint8_t type, const RtkMessage* reply);
// Operation 1: the name `text` holds a path separator, compared with the
// operand; 2: a recording or a playback runs (ours, for the memo screens);
// 8: 1; else 0.
constexpr uint16_t kSrgIfRunning = 2;
uint8_t srg0_4if(uint16_t operation, uint16_t operand, const char* text);
void srg0_5task(uint16_t operation, uint16_t operand);

// The stop requests to the sound recorder.
void srg_SendStopRecordReq();
void srg_SendStopPlaybackReq();
// Frees the clip: the buffer is cleared and the size is 0.
void srg_FreeBuffer();
// Frees the clip and takes a new buffer of `bytes` as the clip, its size
// `bytes`; null (and no clip) when none is given.
uint8_t* srg_NewBuffer(uint32_t bytes);
// The bytes the clip's buffer holds (0 with none): v_srg_size never
// counts more.
uint32_t srg_BufferBytes();
// "hh:mm:ss" (hours mod 99) and a terminating zero into 9 bytes.
void srg_FormatRecordTime(uint32_t seconds, char out[9]);

// The clip as an AMR file ("#!AMR\n" and its frames) at a handset path;
// refused (-1) with no clip or while a recording or playback runs.
constexpr char kSrgClipPath[] = "/home/memo.amr";
int srg_SaveClip(const char* path, uint32_t* size = nullptr);
// Adds "vmsave [PATH]" (the clip saved, at /home/memo.amr by default) to
// the console and the debug shell.
void srg_AddConsoleCommands();
