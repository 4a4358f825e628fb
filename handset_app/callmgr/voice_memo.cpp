// tPhone's voice-memo requests: the audio handler's record and playback
// requests that SIPRX forwards to queue 0 go to the DSP's voice-memo
// service, whose blocks, progress and end go back through the router's
// queue to the sound recorder and its requester.
#include <cstring>

#include "handset_app/BB/sr/sr.h"
#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/hw/vbq/vbq.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "platform/dsp/amr_memo.h"

namespace {

#pragma pack(push, 1)
struct ProgressInd {
  RtkMessage head;
  uint32_t played;
};
struct EndInd {
  RtkMessage head;
};
#pragma pack(pop)

template <class T>
void Post(RtkMessageId id, T m) {
  m.head.length = sizeof(T);
  m.head.tx = RtkAddress(0, PID_HAU);
  m.head.rx = RtkAddress(0, PID_SR);
  m.head.op = id;
  CallMgr_Outlet().send(kCallMgrQueueRouter, &m, static_cast<int>(sizeof m));
}

void OnBlock(void*, unsigned half, uint32_t length, uint32_t counted) {
  SrAudioBlockInd m{};
  m.half = static_cast<uint8_t>(half);
  m.length = length;
  m.counted = counted;
  Post(MOBI_SR_AUDIO_BLOCK_IND, m);
}


void OnProgress(void*, uint32_t played) { Post(MOBI_AMR_RAM_PROGRESS_IND, ProgressInd{{}, played}); }

void OnEnd(void*, bool playback) {
  Post(playback ? MOBI_SR_AUDIO_PLAYBACK_END_IND : MOBI_SR_AUDIO_RECORD_END_IND, EndInd{});
}

constexpr plat::dsp::MemoSink kSink{OnBlock, OnProgress, OnEnd, nullptr};

template <class T>
T As(const uint8_t* msg, int length) {
  T m{};
  std::memcpy(&m, msg, static_cast<size_t>(length) < sizeof m ? static_cast<size_t>(length) : sizeof m);
  return m;
}

}  // namespace

// A kernel message forwarded from the audio handler: its header's
// sender, receiver and id mark it.
bool CallMgr_VoiceMemoRequest(const uint8_t* msg, int length) {
  if (msg == nullptr || length < static_cast<int>(sizeof(RtkMessage))) return false;
  RtkMessage h;
  std::memcpy(&h, msg, sizeof h);
  if (h.tx != RtkAddress(0, PID_HAU) || h.rx != RtkAddress(0, PID_SIPRX) || h.length != length) return false;
  switch (h.op) {
    case MOBI_HAU_VBQ_START_RECORD_REQ: {
      const auto m = As<VbqStartRecordReq>(msg, length);
      plat::dsp::MemoStartRecord(static_cast<uint8_t*>(m.destination), static_cast<uint8_t>(m.format), m.recorder,
                                 kSink);
      return true;
    }
    case MOBI_HAU_VBQ_START_PLAYBACK_REQ: {
      const auto m = As<VbqStartPlaybackReq>(msg, length);
      plat::dsp::MemoStartPlayback(static_cast<const uint8_t*>(m.destination), m.settings, kSink);
      return true;
    }
    case MOBI_HAU_VBQ_STOP_RECORD_REQ:
    case MOBI_HAU_VBQ_STOP_PLAYBACK_REQ:
      plat::dsp::MemoStop();
      return true;
    default:
      return false;
  }
}
