// The co-processor's clock in milliseconds, the frame header conversions,
// the host driver's frame-buffer callbacks and the frame hooks.
#include <cstring>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/vr02/lhapi_vr02.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/kapi.h"

uint16_t stream_to_HalHdl_map[VC_MAX_STREAMS] = {
    VR02_NO_HAL_HANDLE, VR02_NO_HAL_HANDLE, VR02_NO_HAL_HANDLE, VR02_NO_HAL_HANDLE, VR02_NO_HAL_HANDLE,
    VR02_NO_HAL_HANDLE, VR02_NO_HAL_HANDLE, VR02_NO_HAL_HANDLE, VR02_NO_HAL_HANDLE, VR02_NO_HAL_HANDLE};

const VC_HOST_CALLBACKS gVC_HostCallBack = {VC_AllocFrameBuffer, VC_EnqueueFrameBuffer, VC_DequeueFrameBuffer,
                                            VC_ReleaseFrameBuffer};

namespace {

constexpr const char* kSource = "lhapi_vr02msg";
// The local timer counts 8,125 per 10 ms.
constexpr uint32_t kTimerPer10Ms = 8125;
// Where the co-processor's header and the packet header sit in a frame
// buffer's preamble.
constexpr size_t kFrameHdrAt = LDX_CFG_PKT_PREAMBLE_SIZE - VC_FRAME_HDR_SIZE;
constexpr size_t kPktHdrAt = LDX_CFG_PKT_PREAMBLE_SIZE - sizeof(LHAPI_VIDEO_PKT_HDR);
constexpr int kPktHdrSize = static_cast<int>(sizeof(LHAPI_VIDEO_PKT_HDR));

}  // namespace

int lhapi_isVideoSupported() { return (systemConfig & DSP_CONFIG_VIDEO) != 0 ? 1 : 0; }

uint32_t lhapiVR02Timestamp() {
  if (!lhapi_isVideoSupported()) return 0;
  VC_HOST_CLOCK clock{};
  vc_host_get_clock(&clock);
  const uint32_t tps = clock.ticksPerSec;
  const uint32_t elapsed = (sv1160_timer_read() - clock.localTimer) * 10U / kTimerPer10Ms;
  if (tps == 0) {
    xchgAssertFailed("ticks_per_sec", kSource, __LINE__);
    return clock.seconds * 1000U + elapsed;
  }
  uint64_t fraction = clock.fraction + ((static_cast<uint64_t>(clock.stc - clock.lastStc) * clock.speed) >> 8);
  clock.lastStc = clock.stc;
  clock.seconds += static_cast<uint32_t>(fraction / tps);
  fraction %= tps;
  clock.fraction = static_cast<uint32_t>(fraction);
  const uint32_t perMs = tps / 1000U;
  const uint32_t ms = perMs != 0 ? clock.fraction / perMs : static_cast<uint32_t>(fraction * 1000U / tps);
  vc_host_set_clock(&clock);
  return clock.seconds * 1000U + ms + elapsed;
}

uint32_t lhapiGetVideoClk_in_90Khz() { return lhapiVR02Timestamp() * 90U; }

int lhapiVideoHdr_to_HapipktHdr(uint8_t* packet, LHAPI_CLOCK_STATE* clockState, LHAPI_VIDEO_STATS* stats,
                                uint16_t payloadType) {
  VC_FRAME_HDR in;
  std::memcpy(&in, packet + kFrameHdrAt, sizeof in);
  LHAPI_VIDEO_PKT_HDR out{};
  out.header = static_cast<uint16_t>((payloadType & 0x7F) | ((in.marker & 1U) << 7) | LHAPI_VIDEO_PKT_HDR_KIND);
  const uint32_t ts = lhapiClockConvert(in.timestamp, clockState);
  out.timestamp[0] = static_cast<uint16_t>(ts & 0xFFFF);
  out.timestamp[1] = static_cast<uint16_t>(ts >> 16);
  out.seq = in.seq;
  out.frameLength[0] = static_cast<uint16_t>(in.frameLength & 0xFFFF);
  out.frameLength[1] = static_cast<uint16_t>(in.frameLength >> 16);
  std::memcpy(packet + kPktHdrAt, &out, sizeof out);
  if (stats != nullptr) {
    LHAPI_VIDEO_STATS& st = stats[in.frameType == 0 ? 0 : 1];
    st.totalBytes += in.frameLength;
    st.frames++;
    st.last = in.frameLength;
    if (in.frameLength > st.maximum) st.maximum = in.frameLength;
    if (st.frames == 1 || in.frameLength < st.minimum) st.minimum = in.frameLength;
    st.average = static_cast<uint32_t>(st.totalBytes / st.frames);
  }
  return -kPktHdrSize;
}

int lhapiHapiPktHdr_to_VideoHdr(uint8_t* header, uint32_t value, uint32_t offset) {
  VC_EGRESS_HDR out{};
  out.marker = static_cast<uint16_t>(header[1] >> 7);
  out.seq = static_cast<uint16_t>((header[2] << 8) | header[3]);
  out.timestamp = offset + lhapiVR02Timestamp();
  out.length = value;
  std::memcpy(header, &out, sizeof out);
  return VC_EGRESS_HDR_SIZE;
}

void* VC_AllocFrameBuffer(void* /*context*/, uint32_t size) {
  return video_halShimAllocBuffer(size, VC_FRAME_HDR_SIZE);
}

void VC_ReleaseFrameBuffer(void* buffer) { video_halShimFreeBuffer(buffer, VC_FRAME_HDR_SIZE); }

void VC_EnqueueFrameBuffer(void* buffer, uint32_t length, int stream) {
  uint16_t hal = VR02_NO_HAL_HANDLE;
  if (stream >= 0 && stream < VC_MAX_STREAMS) {
    unsigned long flags;
    local_irq_save(flags);
    hal = stream_to_HalHdl_map[stream];
    local_irq_restore(flags);
  }
  if (hal == VR02_NO_HAL_HANDLE) {
    video_halShimFreeBuffer(buffer, VC_FRAME_HDR_SIZE);
    return;
  }
  video_halShimIngress(buffer, length, VC_FRAME_HDR_SIZE, hal);
}

uintptr_t VC_DequeueFrameBuffer(const void* base) {
  const uintptr_t offset = video_halShimEgress(base, HALSHIM_VIDEO_INDEX);
  return offset != 0 ? offset - VC_EGRESS_HDR_SIZE : 0;
}

int lhapi_sendframe(int stream) { return vc_sendframe(stream); }

void halVideoProcessIngress() {}

void halVideoProcessEgress() {
  bool video[HALSHIM_NUM_CONFIGS];
  uint16_t map[VC_MAX_STREAMS];
  unsigned long flags;
  local_irq_save(flags);
  for (uint16_t hal = 0; hal < HALSHIM_NUM_CONFIGS; ++hal)
    video[hal] = HALSHIM_gConfig[hal].halShimConfig == HAL_SHIM_CONFIG_VIDEO && HALSHIM_gConfig[hal].enabled;
  std::memcpy(map, stream_to_HalHdl_map, sizeof map);
  local_irq_restore(flags);
  for (int s = 0; s < VC_MAX_STREAMS; ++s) {
    if (map[s] < HALSHIM_NUM_CONFIGS && video[map[s]]) lhapi_sendframe(s);
  }
}
