// The HAL shim: the boundary between the audio and video hardware layer and
// the voice framework. Captured sample blocks become framework messages
// offered to the switchboard; blocks the devices send back are played out.
#pragma once

#include <cstdint>

#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/mem/mem.h"

#define HALSHIM_NUM_CONFIGS LDX_NUM_HALSHIM_DEVICES
#define HALSHIM_AUDIO_INDEX 0
#define HALSHIM_VIDEO_INDEX 1

#define HAL_SHIM_CONFIG_AUDIO 1
#define HAL_SHIM_CONFIG_VIDEO 2

// One 10 ms narrowband block, and the most one hardware call gives.
#define HALSHIM_BLOCK_SAMPLES 80
#define HALSHIM_MAX_SAMPLES_PER_CALL 160

// Flush information and the underrun report.
#define HALSHIM_FLUSH_CMD 0x8681
#define HALSHIM_UNDERRUN_INFO 0x8683
#define HALSHIM_EVT_UNDERRUN 0x80C4
#define HALSHIM_SERVICE_ID 0x86

#define HALSHIM_RING_SLOTS 3

typedef struct {
  uint32_t halHandle;  // recorded by the resource manager
  uint16_t halShimConfig;
  uint32_t enabled;
  uint32_t dataMask;
  uint32_t samplesPerCall;
} HALSHIM_CONFIG;

extern HALSHIM_CONFIG HALSHIM_gConfig[HALSHIM_NUM_CONFIGS];

// 1 when entry halIndex takes the hardware layer's frames (enabled).
inline int halShimChannelActive(uint16_t halIndex) {
  return halIndex < HALSHIM_NUM_CONFIGS && HALSHIM_gConfig[halIndex].enabled != 0 ? 1 : 0;
}

typedef struct {
  int16_t* buffer;   // the data block playing (one reference held); null when none
  uint16_t samples;  // samples the block holds
  uint16_t readPos;  // in samples
  uint16_t underrunArmed;
  MEM_QUEUE queue;         // egress messages waiting
} HALSHIM_EGRESS_PORT;

typedef struct {
  int16_t ingressBuf[HALSHIM_MAX_SAMPLES_PER_CALL];
  uint16_t ingressFill;
  uint32_t ingressDropped;  // samples left over when the pool reserve ran out
  HALSHIM_EGRESS_PORT egress;
} HALSHIM_DEVICE;

extern HALSHIM_DEVICE gHalShimDevices[HALSHIM_NUM_CONFIGS];

typedef struct {
  LDX_SOCKET_MSG slots[HALSHIM_RING_SLOTS];
  uint16_t writeIdx;
  uint16_t readIdx;
  uint16_t full;
} HALSHIM_COMMAND_BUFFER;

extern HALSHIM_COMMAND_BUFFER gHalShimCommandBuffer;

// The framework's start: devices and command ring cleared, configuration
// back to its defaults, messages offered to send (the switchboard); the
// router's egress data for HAL devices 0 and 1 comes to halShimEgressQueue.
void halShimInit(LDX_IBD_SEND_FN send);
// Module parameter: the video entry is enabled when video is supported.
void halShimConfigVideo(int videoSupported);
// The resource manager's 0x809A: 0, or -1 for an index the shim has not.
int halShimSetHalHandle(uint16_t halIndex, uint32_t halHandle);
void halShimAudio_Set_Narrowband(uint16_t halShimIndex);

// The router's delivery of egress data to HAL device index, interrupts off.
void halShimEgressQueue(uint16_t index, LDX_SOCKET_MSG* msg);

// Once per 10 ms frame from the audio hardware layer (interrupt path).
void halShimIngress(const int16_t* samples, uint16_t halIndex);
void halShimEgress(int16_t* out, uint16_t halIndex);
void halShimIngressSplit(const int16_t* low, const int16_t* high, uint16_t halIndex);
void halShimEgressSplit(int16_t* lowOut, int16_t* highOut, uint16_t halIndex);
// The frame entry's drain of the command ring, before the frame's audio.
void halShimProcessMessagesInHal();

// The resource manager's entry for service 0x86: 0, or -1 when refused.
int halShimProcessMessageInRm(LDX_SOCKET_MSG* msg, int* freeMsg, int* respond);
void halShimSendFlushInfo(uint16_t halIndex, uint16_t code, uint16_t samples);

// Video buffers for the co-processor hooks.
void* video_halShimAllocBuffer(uint32_t bytes, uint32_t headroom);
void video_halShimFreeBuffer(void* buffer, uint32_t headroom);
void video_halShimIngress(void* buffer, uint32_t length, uint32_t headroom, uint16_t halIndex);
// The distance from base to the next buffer's data, or 0 when none.
uintptr_t video_halShimEgress(const void* base, uint16_t halIndex);
