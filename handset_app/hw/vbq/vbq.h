// The sound recorder's voice recording and playback requests into and
// from a multimedia-message buffer: four senders that post the audio
// handler's operations 10 to 13 from its address to process 6.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

#pragma pack(push, 1)
// MOBI_HAU_VBQ_START_RECORD_REQ; the destination widened to a pointer.
struct VbqStartRecordReq {
  RtkMessage head;
  void* destination;
  uint16_t format;
  uint16_t settings;
  uint32_t recorder;
};
// MOBI_HAU_VBQ_START_PLAYBACK_REQ.
struct VbqStartPlaybackReq {
  RtkMessage head;
  void* destination;
  uint16_t settings;
  uint16_t format;
};
// MOBI_HAU_VBQ_STOP_RECORD_REQ and MOBI_HAU_VBQ_STOP_PLAYBACK_REQ.
struct VbqStopReq {
  RtkMessage head;
  std::atomic<uint8_t>* stop_pending;
};
#pragma pack(pop)
static_assert(offsetof(VbqStartRecordReq, format) == 8 + sizeof(void*));
static_assert(sizeof(VbqStartRecordReq) == 16 + sizeof(void*));
static_assert(sizeof(VbqStartPlaybackReq) == 12 + sizeof(void*));
static_assert(sizeof(VbqStopReq) == 8 + sizeof(void*));

// What the sound recorder asks for.
struct VbqRequest {
  uint16_t format;
  uint16_t settings;
  uint32_t recorder;
};

// The recorder's data the start of a recording prepares.
struct VbqRecorderData {
  uint16_t mode;     // 0xA002 once a recording starts
  uint8_t recording;
  uint32_t work[5];
};
constexpr uint16_t kVbqRecordMode = 0xA002;

// Event codes of the sound recorder's history.
enum : uint8_t {
  kVbqEventStartRecord = 1,
  kVbqEventStartPlayback = 3,
  kVbqEventStopPlayback = 4,
  kVbqEventBusy = 12,
  kVbqEventStopPending = 14,
};

extern "C" {
// The buffer descriptor recorded into and played from.
extern void* p_dsp_CopyMmsDestination;

void VBQ_DSP12_12StartMmsRecord(const VbqRequest* request);
void VBQ_DSP12_13StopMmsRecord(void);
void VBQ_DSP12_14StartMmsPlayback(const VbqRequest* request);
void VBQ_DSP12_15StopMmsPlayback(void);
// Only sets the stop-pending flag.
void VBQ_DSP12_16SetStopPending(void);
}

// State for the sound recorder and tests.
struct VbqStatistics {
  uint32_t starts;
  uint32_t record_count;
  uint32_t record_max;
  int32_t playback_count;
  int32_t playback_max;
};
VbqStatistics vbq_Statistics();
VbqRecorderData vbq_RecorderData();
uint8_t vbq_StopPending();
// Counts one unit of the running recording (the recorder's per-recording
// count, folded into the maximum at the next start).
void vbq_CountRecorded();
void vbq_Reset();
