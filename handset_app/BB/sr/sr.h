// The sound recorder SR (process 32, task 11): AMR recording into and
// playback from a RAM buffer that the requester owns. Around each run it
// has the network supervisor release the radio and restore it, and has
// the audio handler open the path and run the DSP start function; the DSP
// side reports blocks and the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "handset_app/BB/sr/frames/sr_frames.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"

// ---- Messages ------------------------------------------------------------------

#pragma pack(push, 1)
// MOBI_AMR_RAM_RECORD_REQ; the buffer word widened to a pointer.
struct SrRecordReq {
  RtkMessage head;
  uint8_t* buffer;
  uint32_t max_bytes;
  uint8_t mode;
  uint8_t pad[3];
};
// MOBI_AMR_RAM_PLAYBACK_REQ.
struct SrPlaybackReq {
  RtkMessage head;
  const uint8_t* buffer;
  uint32_t length;
};
// MOBI_AMR_RAM_RECORD_CNF.
struct SrRecordCnf {
  RtkMessage head;
  uint32_t size;
};
// APPI_NET_GPRS_SWITCH_CLASS_REQ and _CNF, APPI_NET_SET_RADIO_MODE_REQ:
// the bytes at +12 and +13.
struct SrNetReq {
  RtkMessage head;
  uint8_t pad[4];
  uint8_t a;
  uint8_t b;
  uint8_t tail[2];
};
// MOBI_SR_AUDIO_BLOCK_IND: the half of the block buffer that holds or
// takes the block, its length, and the DSP side's byte count.
struct SrAudioBlockInd {
  RtkMessage head;
  uint8_t half;
  uint8_t pad[3];
  uint32_t length;
  uint32_t counted;
};
// MOBI_SR_ABORT_SPEECH_IND.
struct SrAbortSpeechInd {
  RtkMessage head;
  uint32_t value;
};
// MOBI_HAU_CHANGE_ORGAN_REQ and MOBI_HAU_CLOSE_REQ: one byte at +8.
struct SrHauByteReq {
  RtkMessage head;
  uint8_t value;
  uint8_t pad[3];
};
#pragma pack(pop)
static_assert(offsetof(SrRecordReq, max_bytes) == 8 + sizeof(void*));
static_assert(sizeof(SrRecordReq) == 20 + sizeof(void*) - 4);
static_assert(sizeof(SrPlaybackReq) == 16 + sizeof(void*) - 4);
static_assert(sizeof(SrRecordCnf) == 12);
static_assert(offsetof(SrNetReq, a) == 12 && sizeof(SrNetReq) == 16);
static_assert(sizeof(SrAudioBlockInd) == 20);
static_assert(sizeof(SrAbortSpeechInd) == 12);
static_assert(sizeof(SrHauByteReq) == 12);

// The DSP side's block buffer: two halves of 4096 bytes.
constexpr size_t kSrBlockHalf = 4096;
// The longest playback, in bytes.
constexpr uint32_t kSrMaxPlayback = 65535;
constexpr uint16_t kSrSpeechApplications[2] = {257, 258};

// Timers (ticks of 1/128 s): the run's step timer, the five-second guard of
// the radio release and the end of the speech-forbidden period, over the
// timer ids of process SR.
constexpr RtkMessageId SR_AMR_STEP_TIMER = RtkTimerMessage(SR_AMR_DELAY_TIMER_ID);
constexpr RtkMessageId SR_AMR_GUARD_TIMER = RtkTimerMessage(SR_SWITCH_TIMER_ID);
constexpr RtkMessageId SR_FORBIDDEN_TIMER = RtkTimerMessage(SR_FORBIDDEN_TIMER_ID);
constexpr uint32_t kSrGuardTicks = 640;
constexpr uint32_t kSrFirstStepTicks = 128;
constexpr uint32_t kSrShortStepTicks = 26;
constexpr uint32_t kSrLongStepTicks = 90;
constexpr uint32_t kSrRadioModeStepTicks = 64;
constexpr uint32_t kSrForbiddenTicks = 256;
constexpr uint32_t kSrSleepVote = 0x800;

// Defences.
constexpr uint32_t kSrDefMeaPath = 0x2F070510;
constexpr uint32_t kSrDefRecordMode = 0x2F1E0100;
constexpr uint32_t kSrDefCheck = 0x2F1E0500;
constexpr uint32_t kSrDefFirstFrame = 0x2F1E0600;

// History codes.
enum : uint8_t {
  kSrHistRestore = 5,
  kSrHistRelease = 6,
  kSrHistRadioOn = 7,
  kSrHistRadioOff = 8,
  kSrHistLateRelease = 10,
  kSrHistReleased = 11,
};

// Run flags.
constexpr uint8_t kSrFlagRadioMode = 0x10;
constexpr uint8_t kSrFlagAborted = 0x20;

// ---- The state machine -----------------------------------------------------------

enum class SrState : uint8_t {
  kInit,
  kFmmInit,
  kWaitMeaInit,
  kProcessInit,
  kWaitDetachCnf,
  kSpeechForbidden,
  kPreJob1,
  kPreJob2,
  kPreJobRecord,
  kPreJobPlayback,
  kEndRecord,
  kPlayback,
  kPostJob1,
  kPostJob2,
  kAbort,
};
constexpr size_t kSrStateCount = 15;
// The state's name as the unexpected-message trace prints it ("" for the
// playback start state).
const char* sr_StateName(SrState s);

// The DSP argument block that the audio handler hands the DSP start
// function: recording: the block buffer and the AMR mode; playback: the
// buffer and its length.
struct SrDspArguments {
  const uint8_t* address;
  uint32_t value;
  uint16_t max_frames;
};

// What the recorder does to the outside; the process fills it with the
// kernel's calls, tests with recorders.
struct SrPort {
  // Sends the parameters (the bytes after the header) as message `id`.
  std::function<void(RtkProcessAddress to, RtkMessageId id, const void* params, size_t size)> send;
  std::function<void(RtkMessageId timer, uint32_t ticks)> start_timer;
  std::function<void(RtkMessageId timer)> stop_timer;
  std::function<void()> dsp_stop_record;
  std::function<void()> dsp_stop_playback;
  std::function<void()> dsp_set_stop_pending;
  std::function<void(bool forbid)> sleep_vote;
  std::function<void(uint8_t severity, uint32_t code)> defence;
  std::function<void(const char* text)> trace;
};

// The process context.
struct SrContext {
  uint8_t* buffer = nullptr;         // p_sr_BufferRam
  uint32_t buffer_size = 0;          // v_sr_BufferRamSize
  uint32_t play_length = 0;          // v_sr_SizeOfCurrentAmrFile
  uint8_t mode = 0;                  // v_sr_AMRSpeechCodec
  uint8_t active = 0;                // AMR run active
  RtkProcessAddress requester = 0;
  RtkMessageId request = 0;
  uint32_t position = 0;
  uint8_t radio = 0;
  uint8_t flags = 0;
  uint8_t step_wait_done = 0;
  SrState resume = SrState::kProcessInit;
  uint32_t frame_size = 0;           // v_sr_AmrSpeechFrameSize
  uint16_t max_frames = 0;           // v_sr_MaxNbOfFrames
  const uint8_t* destination = nullptr;  // p_dsp_CopyMmsDestination
  uint32_t dsp_counter = 0;
  uint32_t block_length = 0;
  std::array<uint8_t, kAmrSidSize> sid{};
  uint32_t speech_areas[5]{};
  std::string paths[2];
  uint8_t paths_got = 0;
  SrDspArguments dsp{};
  // The packed copy that a playback plays; the requester's clip stays.
  std::vector<uint8_t> play;
  // The DSP side's block buffer.
  std::array<uint8_t, 2 * kSrBlockHalf> blocks{};
};

class SoundRecorder {
 public:
  explicit SoundRecorder(SrPort port) : port_(std::move(port)) {}
  // One delivery: a message (its header and parameters, `size` bytes) or
  // a timer expiry (id = the timer's message id, no bytes).
  void Handle(RtkMessageId id, RtkProcessAddress tx, const uint8_t* message, size_t size);
  SrState state() const { return state_; }
  const SrContext& context() const { return c_; }
  SrContext& context() { return c_; }
  // The completion functions handed to the audio handler.
  static void RecordPathOpen(int code, const void* data);
  static void PlaybackPathOpen(int code, const void* data);

 private:
  bool IsPlayback() const { return c_.request == MOBI_AMR_RAM_PLAYBACK_REQ; }
  void Send(RtkProcessAddress to, RtkMessageId id, const void* params = nullptr, size_t size = 0);
  template <class T>
  void SendParams(RtkProcessAddress to, RtkMessageId id, const T& m) {
    Send(to, id, reinterpret_cast<const uint8_t*>(&m) + sizeof(RtkMessage), sizeof(T) - sizeof(RtkMessage));
  }
  void Net(RtkMessageId id, uint8_t a, uint8_t b);
  void SendHauByte(RtkMessageId id, uint8_t value);
  void OpenPath(bool playback);
  void Release();
  void Restore();
  void RadioOn();
  void Confirm();
  void StartRun(RtkMessageId id, RtkProcessAddress tx, const uint8_t* message, size_t size);
  void Refuse(RtkMessageId id, RtkProcessAddress tx);
  void StartStep(uint32_t ticks);
  void Forbid(SrState resume);
  void EndAfterStep();
  void RecordStart();
  void PlaybackStart();
  void EndRecording();
  void EndPlayback();
  void TakeBlock(const uint8_t* message, size_t size);
  void Finish();
  void Unexpected();

  SrPort port_;
  SrContext c_;
  SrState state_ = SrState::kInit;
};

// ---- The process -------------------------------------------------------------------

// The kernel states, one a SrState; every row hands the delivery to the
// recorder.
extern const RtkTransition s_sr_INIT[];
extern const RtkTransition* const kSrStates[];
// The process's recorder (tests read it).
SoundRecorder& sr_Recorder();
