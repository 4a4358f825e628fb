// The bridge to the VR02 video co-processor: a message thread that turns
// video requests into the co-processor's text commands and its answers
// into framework commands and host events; the co-processor's clock; the
// conversions between its frame headers and the framework's packet
// headers; the frame-buffer callbacks of its host driver and the frame
// hooks that feed it.
#pragma once

#include <cstdint>

#include "kvd/framework/lhapi/lhapi.h"
#include "kvd/framework/mem/mem.h"
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "platform/vr02/vc_host.h"

// ---- what the answers become --------------------------------------------------------

// To the video service of the message's line: standard, op1 the message
// type, op2 the value (new stream, deleted stream, task, 0).
#define VR02_EVT_RESULT 0x4581
// Standard: the co-processor timestamp, op1 its low half, op2 its high.
#define VR02_EVT_TIMESTAMP 0x4582
// Extended: the VC_HOST_CLOCK record after the update.
#define VR02_EVT_CLOCK 0x4506
// Extended: the status properties as 32-bit values, in the order asked.
#define VR02_EVT_ENC_STATUS 0x4508
#define VR02_EVT_DEC_STATUS 0x4509
#define VR02_ENC_STATUS_WORDS 9
#define VR02_DEC_STATUS_WORDS 11
// To the host through the resource manager: the eight profiler numbers,
// each as two 16-bit halves, low half first.
#define VR02_EVT_ICP_STATS 0x8341
#define VR02_ICP_STATS_NUMBERS 8
#define VR02_ICP_SRCID 0x83

// ---- the message queue and its thread ------------------------------------------------

#define VR02_MSG_AREA_SIZE 327
#define VR02_MSG_QUEUE_MAX 1000
#define VR02_THREAD_STACK 2048

typedef struct {
  MEM_QUEUE queue;
  BOS_SEM sem;  // counts the queued messages
} VR02_MSG_QUEUE;

extern VR02_MSG_QUEUE VR02MsgQueue;
extern MEM_BUFPOOL VR02_MsgBufPool;
extern uint32_t glowWaterMark;
extern int VR02MsgThreadsActive;

// The resource manager's start of the thread (and dspInit's callbacks):
// installed once, before the framework starts.
void lhapiVR02Install();

// Nothing without video; otherwise queue, pool, semaphore and the thread
// "VR02MSG". Returns 0. A second call while the thread runs is a failed
// assertion and changes nothing.
int lhapiVR02MsgThrdInit();
// Ends the thread (its semaphore wait fails) and waits for it; the queued
// messages are dropped. Nothing when no thread runs.
void lhapiVR02MsgThrdTerm();

// 1 when queued; 0 without video, without the thread or without a free
// buffer. args: 8 words, or null to leave them as the buffer has them.
int lhapiVR02QueueMsg(uint16_t stream, uint16_t type, const uint16_t* args);
VR02_MSG* VR02_MsgAllocBuf();
void VR02_MsgFreeBuf(VR02_MSG* msg);

// ---- video clock and support ----------------------------------------------------------

int lhapi_isVideoSupported();
// Co-processor time in milliseconds; 0 without video.
uint32_t lhapiVR02Timestamp();
uint32_t lhapiGetVideoClk_in_90Khz();

// Co-processor stream -> HAL index of its frames; set when the
// co-processor answers a new stream, cleared when it deletes it.
#define VR02_NO_HAL_HANDLE 0xFFFF
extern uint16_t stream_to_HalHdl_map[VC_MAX_STREAMS];

// ---- header conversions -----------------------------------------------------------------

// The framework's header of an encoded frame (12 bytes, native order).
typedef struct {
  uint16_t header;  // payload type | marker << 7 | LHAPI_VIDEO_PKT_HDR_KIND
  uint16_t seq;
  uint16_t timestamp[2];    // converted timestamp, low half first
  uint16_t frameLength[2];  // low half first
} LHAPI_VIDEO_PKT_HDR;
static_assert(sizeof(LHAPI_VIDEO_PKT_HDR) == 12, "packet header layout");
#define LHAPI_VIDEO_PKT_HDR_KIND 0x0A00

// Frame statistics, one record per direction (frame type 0: encoded, else
// decoded).
typedef struct {
  uint64_t totalBytes;
  uint32_t frames;
  uint32_t last;
  uint32_t maximum;
  uint32_t minimum;
  uint32_t average;
} LHAPI_VIDEO_STATS;
#define LHAPI_VIDEO_DIRECTIONS 2

// packet: the start of a frame buffer's 64-byte preamble, whose last 24
// bytes hold the co-processor's header. The packet header replaces the
// last 12 bytes of the preamble; stats[direction] counts the frame.
// Returns -12, the change of the header's size.
int lhapiVideoHdr_to_HapipktHdr(uint8_t* packet, LHAPI_CLOCK_STATE* clockState, LHAPI_VIDEO_STATS* stats,
                                uint16_t payloadType);
// header: a packet's 12-byte RTP header, rewritten as the co-processor's
// egress header (VC_EGRESS_HDR) with the RTP marker and sequence number,
// offset + lhapiVR02Timestamp() and value. Returns 12.
int lhapiHapiPktHdr_to_VideoHdr(uint8_t* header, uint32_t value, uint32_t offset);

// ---- host driver callbacks and frame hooks ----------------------------------------------

void* VC_AllocFrameBuffer(void* context, uint32_t size);
void VC_ReleaseFrameBuffer(void* buffer);
void VC_EnqueueFrameBuffer(void* buffer, uint32_t length, int stream);
uintptr_t VC_DequeueFrameBuffer(const void* base);
extern const VC_HOST_CALLBACKS gVC_HostCallBack;

int lhapi_sendframe(int stream);
// The frame entry's video steps (with DSP_CONFIG_VIDEO): ingress does
// nothing; egress sends each video channel's streams a frame.
void halVideoProcessIngress();
void halVideoProcessEgress();
