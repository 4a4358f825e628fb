#include "kvd/framework/halshim/halshim.h"

#include <cstring>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/lhapi/lhapi.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

HALSHIM_CONFIG HALSHIM_gConfig[HALSHIM_NUM_CONFIGS];
HALSHIM_DEVICE gHalShimDevices[HALSHIM_NUM_CONFIGS];
HALSHIM_COMMAND_BUFFER gHalShimCommandBuffer;

namespace {

constexpr uint32_t kAudioMask = LDX_DATA_NB_AUDIO | LDX_DATA_WB_AUDIO;
constexpr uint16_t kBlockBytes = HALSHIM_BLOCK_SAMPLES * sizeof(int16_t);

LDX_IBD_SEND_FN gSend = nullptr;
int gVideoSupported = 0;

void DefaultConfig() {
  HALSHIM_gConfig[HALSHIM_AUDIO_INDEX] = {HALSHIM_AUDIO_INDEX, HAL_SHIM_CONFIG_AUDIO, 1, kAudioMask,
                                          HALSHIM_MAX_SAMPLES_PER_CALL};
  HALSHIM_gConfig[HALSHIM_VIDEO_INDEX] = {HALSHIM_VIDEO_INDEX, HAL_SHIM_CONFIG_VIDEO,
                                          static_cast<uint32_t>(gVideoSupported), LDX_DATA_VIDEO_FRAME, 0};
}

bool IsAudio(uint16_t index) {
  return index < HALSHIM_NUM_CONFIGS && (HALSHIM_gConfig[index].halShimConfig & HAL_SHIM_CONFIG_AUDIO) != 0;
}

bool SchedulerNormal() { return (KNL_gGlobals.flags & KNL_FLAG_NORMAL) != 0; }

// Offers msg to the switchboard; frees it when no connection takes it.
// Interrupts off.
void Offer(uint16_t handle, LDX_SOCKET_MSG* msg) {
  if (gSend == nullptr || gSend(handle, msg) == 0) LDX_FreeSocketMsg_Unprotected(msg);
}

bool ReserveFor(uint32_t bytes) { return LDX_PeekMsgPool() && LDX_PeekExtMsgPool(bytes); }

// One block of audio as an ingress data message of kind, stamped with the
// 8 kHz clock and tagged with the HAL handle. Interrupts off.
void SendAudioBlock(const HALSHIM_CONFIG& cfg, uint32_t kind, const int16_t* samples) {
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  if (msg == nullptr) return;
  msg->msg.ext.header = 0;
  const uint16_t handle = static_cast<uint16_t>(cfg.halHandle);
  if (!LDX_AllocSocketMsgExtData(msg, samples, kBlockBytes, handle)) {
    LDX_FreeSocketMsg_Unprotected(msg);
    return;
  }
  const uint32_t now = lhapiGetAudioClkCoarse_in_8Khz();
  LDX_EXTDATA* hdr = LDX_ExtDataHdr(msg->msg.ext.bufp);
  hdr->timestampLow = static_cast<uint16_t>(now & 0xFFFF);
  hdr->timestampHigh = static_cast<uint16_t>(now >> 16);
  LDX_SetMsgDataKind(msg, kind);
  msg->msgFlags |= LDX_MsgFlagIngressData | LDX_MsgFlagPriority;
  Offer(handle, msg);
}

// The message block goes back; its data block stays with the caller.
void FreeMsgKeepData(LDX_SOCKET_MSG* msg) {
  msg->msgFlags &= ~static_cast<uint32_t>(LDX_MsgFlagExtData);
  msg->msg.ext.bufp = nullptr;
  LDX_FreeSocketMsg_Unprotected(msg);
}

LDX_SOCKET_MSG* NextEgress(HALSHIM_EGRESS_PORT& port) {
  if (port.queue.count == 0) return nullptr;
  return static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(&port.queue));
}

void ReleaseCurrent(HALSHIM_EGRESS_PORT& port) {
  if (port.buffer != nullptr) LDX_FreeExtData_Unprotected(port.buffer);
  port.buffer = nullptr;
  port.samples = 0;
}

// Empties the egress port. Interrupts off.
void FlushPort(HALSHIM_EGRESS_PORT& port) {
  port.underrunArmed = 0;
  while (LDX_SOCKET_MSG* msg = NextEgress(port)) LDX_FreeSocketMsg_Unprotected(msg);
  ReleaseCurrent(port);
  port.readPos = 0;
}

void FlushInfo_Unprotected(uint16_t halIndex, uint16_t code, uint16_t samples) {
  if (halIndex >= HALSHIM_NUM_CONFIGS) return;
  const HALSHIM_CONFIG& cfg = HALSHIM_gConfig[halIndex];
  if (LDX_NumFreeMsgs() > 0) {
    LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
    if (msg != nullptr) {
      msg->msg.std.header = code;
      msg->msg.std.op1 = samples;
      msg->msg.std.op2 = static_cast<uint16_t>(KNL_gGlobals.frameSyncCounter & 0xFFFF);
      LDX_SetMsgDataKind(msg, LDX_DATA_HALSHIM_FLUSH);
      msg->msgFlags = LDX_MsgFlagIngressData;
      Offer(static_cast<uint16_t>(cfg.halHandle), msg);
    }
  }
  if (code == HALSHIM_FLUSH_CMD) FlushPort(gHalShimDevices[halIndex].egress);
}

void Underrun(uint16_t halIndex, HALSHIM_EGRESS_PORT& port, uint16_t step) {
  if (!port.underrunArmed || !SchedulerNormal()) return;
  FlushInfo_Unprotected(halIndex, HALSHIM_UNDERRUN_INFO, step);
  const uint16_t when =
      static_cast<uint16_t>(((KNL_gGlobals.frameSyncCounter << 4) | gKnlFrameSyncCount) & 0xFFFF);
  LDX_SendStdMsgToHost(LDX_RM_HANDLE, HALSHIM_EVT_UNDERRUN, static_cast<uint16_t>(HALSHIM_gConfig[halIndex].halHandle),
                       when, 0, 0, 0, LDX_MsgFlagCtrl);
  port.underrunArmed = 0;
}

void audio_halShimIngress(const int16_t* samples, uint16_t halIndex) {
  const HALSHIM_CONFIG& cfg = HALSHIM_gConfig[halIndex];
  HALSHIM_DEVICE& dev = gHalShimDevices[halIndex];
  uint32_t n = cfg.samplesPerCall;
  if (n > HALSHIM_MAX_SAMPLES_PER_CALL) n = HALSHIM_MAX_SAMPLES_PER_CALL;
  if (n == 0 || samples == nullptr) return;
  // Samples a starved frame left behind are stale by now: dropped, so the
  // buffer never overflows and the next frame emits again.
  if (dev.ingressFill != 0) {
    dev.ingressDropped += dev.ingressFill;
    dev.ingressFill = 0;
  }
  std::memcpy(dev.ingressBuf, samples, n * sizeof(int16_t));
  dev.ingressFill = static_cast<uint16_t>(n);
  if (!SchedulerNormal()) {
    dev.ingressFill = 0;
    return;
  }
  uint32_t at = 0;
  while (at + HALSHIM_BLOCK_SAMPLES <= dev.ingressFill && SchedulerNormal()) {
    if (!ReserveFor(kBlockBytes)) break;
    SendAudioBlock(cfg, cfg.dataMask, dev.ingressBuf + at);
    at += HALSHIM_BLOCK_SAMPLES;
  }
  const uint32_t rest = dev.ingressFill - at;
  if (rest != 0 && at != 0) std::memmove(dev.ingressBuf, dev.ingressBuf + at, rest * sizeof(int16_t));
  dev.ingressFill = static_cast<uint16_t>(rest);
}

void audio_halShimEgress(int16_t* out, uint16_t halIndex) {
  const HALSHIM_CONFIG& cfg = HALSHIM_gConfig[halIndex];
  HALSHIM_EGRESS_PORT& port = gHalShimDevices[halIndex].egress;
  const uint32_t n = cfg.samplesPerCall;
  const uint32_t step = n < HALSHIM_BLOCK_SAMPLES ? n : HALSHIM_BLOCK_SAMPLES;
  if (out == nullptr || step == 0) return;
  const bool firstOfRound = gKnlFrameSyncCount == 1;
  if ((KNL_gGlobals.flags & KNL_FLAG_OVERLOAD_ENDED) && firstOfRound) {
    FlushInfo_Unprotected(halIndex, HALSHIM_FLUSH_CMD, 0);
  }
  bool released = false;
  for (uint32_t pos = 0; pos < n; pos += step) {
    if (port.buffer != nullptr && port.readPos >= HALSHIM_BLOCK_SAMPLES) {
      ReleaseCurrent(port);
      port.readPos = 0;
      port.underrunArmed = 1;
      released = true;
    }
    if (firstOfRound) {
      XCHG_ASSERT(port.buffer == NULL);
      ReleaseCurrent(port);
      port.readPos = 0;
    }
    if (released || firstOfRound) {
      if (port.buffer == nullptr) {
        LDX_SOCKET_MSG* msg = NextEgress(port);
        if (msg == nullptr) {
          Underrun(halIndex, port, static_cast<uint16_t>(step));
        } else if ((msg->msgFlags & LDX_MsgFlagExtData) && msg->msg.ext.bufp != nullptr) {
          port.buffer = static_cast<int16_t*>(msg->msg.ext.bufp);
          port.samples = static_cast<uint16_t>(msg->msg.ext.len / sizeof(int16_t));
          FreeMsgKeepData(msg);
        } else {
          LDX_FreeSocketMsg_Unprotected(msg);
        }
      }
    }
    for (uint32_t i = 0; i < step; i++) {
      const uint32_t at = port.readPos + i;
      out[pos + i] = (port.buffer != nullptr && at < port.samples && at < HALSHIM_BLOCK_SAMPLES) ? port.buffer[at] : 0;
    }
    port.readPos = static_cast<uint16_t>(port.readPos + step);
  }
}

void halShimProcessMessageInHal(const LDX_SOCKET_MSG* msg) {
  if (msg->msg.std.header == HALSHIM_FLUSH_CMD) {
    FlushInfo_Unprotected(static_cast<uint16_t>(msg->dstId & 0xFF), HALSHIM_FLUSH_CMD, 0);
  }
}

char* PreambleOf(void* buffer, uint32_t headroom) {
  return static_cast<char*>(buffer) + headroom - LDX_CFG_PKT_PREAMBLE_SIZE;
}

}  // namespace

void halShimInit(LDX_IBD_SEND_FN send) {
  unsigned long flags;
  local_irq_save(flags);
  gSend = send;
  std::memset(gHalShimDevices, 0, sizeof(gHalShimDevices));
  for (HALSHIM_DEVICE& d : gHalShimDevices) MEM_InitQueue(&d.egress.queue);
  std::memset(&gHalShimCommandBuffer, 0, sizeof(gHalShimCommandBuffer));
  DefaultConfig();
  local_irq_restore(flags);
  LDX_SetHalShimEgressFn(halShimEgressQueue);
}

void halShimConfigVideo(int videoSupported) {
  unsigned long flags;
  local_irq_save(flags);
  gVideoSupported = videoSupported ? 1 : 0;
  HALSHIM_gConfig[HALSHIM_VIDEO_INDEX].enabled = static_cast<uint32_t>(gVideoSupported);
  local_irq_restore(flags);
}

int halShimSetHalHandle(uint16_t halIndex, uint32_t halHandle) {
  if (halIndex >= HALSHIM_NUM_CONFIGS) return -1;
  unsigned long flags;
  local_irq_save(flags);
  HALSHIM_gConfig[halIndex].halHandle = halHandle;
  local_irq_restore(flags);
  return 0;
}

void halShimAudio_Set_Narrowband(uint16_t halShimIndex) {
  if (halShimIndex >= HALSHIM_NUM_CONFIGS) return;
  XCHG_ASSERT(HALSHIM_gConfig[halShimIndex].halShimConfig == HAL_SHIM_CONFIG_AUDIO);
  unsigned long flags;
  local_irq_save(flags);
  HALSHIM_gConfig[halShimIndex].dataMask = LDX_DATA_NB_AUDIO;
  HALSHIM_gConfig[halShimIndex].samplesPerCall = HALSHIM_BLOCK_SAMPLES;
  local_irq_restore(flags);
}

void halShimEgressQueue(uint16_t index, LDX_SOCKET_MSG* msg) {
  if (msg == nullptr) return;
  if (index < HALSHIM_NUM_CONFIGS && HALSHIM_gConfig[index].enabled &&
      (LDX_MsgDataKind(msg) & HALSHIM_gConfig[index].dataMask) != 0) {
    MEM_QueueEnq_Unprotected(&gHalShimDevices[index].egress.queue, msg);
  } else {
    LDX_FreeSocketMsg_Unprotected(msg);
  }
}

void halShimIngress(const int16_t* samples, uint16_t halIndex) {
  if (!IsAudio(halIndex)) return;
  unsigned long flags;
  local_irq_save(flags);
  audio_halShimIngress(samples, halIndex);
  local_irq_restore(flags);
}

void halShimEgress(int16_t* out, uint16_t halIndex) {
  if (!IsAudio(halIndex)) return;
  unsigned long flags;
  local_irq_save(flags);
  audio_halShimEgress(out, halIndex);
  local_irq_restore(flags);
}

void halShimIngressSplit(const int16_t* low, const int16_t* high, uint16_t halIndex) {
  if (!IsAudio(halIndex) || low == nullptr || high == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  const HALSHIM_CONFIG& cfg = HALSHIM_gConfig[halIndex];
  uint32_t highLen = cfg.samplesPerCall;
  if (highLen > HALSHIM_MAX_SAMPLES_PER_CALL) highLen = HALSHIM_MAX_SAMPLES_PER_CALL;
  if (SchedulerNormal() && ReserveFor(kBlockBytes)) {
    SendAudioBlock(cfg, LDX_DATA_NB_AUDIO, low);
    for (uint32_t at = 0; at + HALSHIM_BLOCK_SAMPLES <= highLen; at += HALSHIM_BLOCK_SAMPLES) {
      if (!ReserveFor(kBlockBytes)) break;
      SendAudioBlock(cfg, LDX_DATA_WB_AUDIO, high + at);
    }
  }
  local_irq_restore(flags);
}

void halShimEgressSplit(int16_t* lowOut, int16_t* highOut, uint16_t halIndex) {
  if (!IsAudio(halIndex) || lowOut == nullptr || highOut == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  const HALSHIM_CONFIG& cfg = HALSHIM_gConfig[halIndex];
  HALSHIM_EGRESS_PORT& port = gHalShimDevices[halIndex].egress;
  uint32_t highbandLen = cfg.samplesPerCall;
  if (highbandLen > HALSHIM_MAX_SAMPLES_PER_CALL) highbandLen = HALSHIM_MAX_SAMPLES_PER_CALL;
  const uint32_t lowbandLen = highbandLen / 2;
  uint32_t lowIdx = 0;
  uint32_t highIdx = 0;
  for (int taken = 0; taken < 3; taken++) {
    LDX_SOCKET_MSG* msg = NextEgress(port);
    if (msg == nullptr) break;
    const uint32_t kind = LDX_MsgDataKind(msg);
    const int16_t* data = (msg->msgFlags & LDX_MsgFlagExtData) ? static_cast<const int16_t*>(msg->msg.ext.bufp) : nullptr;
    uint32_t have = data != nullptr ? msg->msg.ext.len / sizeof(int16_t) : 0;
    if (have > HALSHIM_BLOCK_SAMPLES) have = HALSHIM_BLOCK_SAMPLES;
    if (kind & LDX_DATA_NB_AUDIO) {
      XCHG_ASSERT(lowIdx < lowbandLen);
      if (lowIdx < lowbandLen) {
        const uint32_t n = lowbandLen - lowIdx < have ? lowbandLen - lowIdx : have;
        if (n != 0) std::memcpy(lowOut + lowIdx, data, n * sizeof(int16_t));
        lowIdx = lowbandLen;
      }
    }
    if (kind & LDX_DATA_WB_AUDIO) {
      XCHG_ASSERT(highIdx < highbandLen);
      if (highIdx < highbandLen) {
        const uint32_t n = highbandLen - highIdx < have ? highbandLen - highIdx : have;
        if (n != 0) std::memcpy(highOut + highIdx, data, n * sizeof(int16_t));
        highIdx += HALSHIM_BLOCK_SAMPLES;
        if (highIdx > highbandLen) highIdx = highbandLen;
      }
    }
    LDX_FreeSocketMsg_Unprotected(msg);
  }
  if (lowIdx == 0) std::memset(lowOut, 0, lowbandLen * sizeof(int16_t));
  if (highIdx < highbandLen) std::memset(highOut + highIdx, 0, (highbandLen - highIdx) * sizeof(int16_t));
  local_irq_restore(flags);
}

int halShimProcessMessageInRm(LDX_SOCKET_MSG* msg, int* /*freeMsg*/, int* /*respond*/) {
  if (msg == nullptr || msg->msg.std.header != HALSHIM_FLUSH_CMD) return -1;
  const uint16_t index = static_cast<uint16_t>(msg->dstId & 0xFF);
  if (index >= HALSHIM_NUM_CONFIGS) return -1;
  unsigned long flags;
  local_irq_save(flags);
  HALSHIM_COMMAND_BUFFER& ring = gHalShimCommandBuffer;
  if (ring.full) {
    local_irq_restore(flags);
    return -1;
  }
  ring.slots[ring.writeIdx] = *msg;
  ring.writeIdx = static_cast<uint16_t>((ring.writeIdx + 1) % HALSHIM_RING_SLOTS);
  ring.full = ring.writeIdx == ring.readIdx ? 1 : 0;
  local_irq_restore(flags);
  return 0;
}

void halShimProcessMessagesInHal() {
  unsigned long flags;
  local_irq_save(flags);
  HALSHIM_COMMAND_BUFFER& ring = gHalShimCommandBuffer;
  while (ring.full || ring.readIdx != ring.writeIdx) {
    const LDX_SOCKET_MSG msg = ring.slots[ring.readIdx];
    ring.readIdx = static_cast<uint16_t>((ring.readIdx + 1) % HALSHIM_RING_SLOTS);
    ring.full = 0;
    halShimProcessMessageInHal(&msg);
  }
  local_irq_restore(flags);
}

void halShimSendFlushInfo(uint16_t halIndex, uint16_t code, uint16_t samples) {
  unsigned long flags;
  local_irq_save(flags);
  FlushInfo_Unprotected(halIndex, code, samples);
  local_irq_restore(flags);
}

void* video_halShimAllocBuffer(uint32_t bytes, uint32_t headroom) {
  if (headroom > LDX_CFG_PKT_PREAMBLE_SIZE) return nullptr;
  if (!LDX_PeekExtMsgPool(bytes + LDX_CFG_PKT_PREAMBLE_SIZE)) return nullptr;
  LDX_EXTDATA* hdr = LDX_AllocExtData(bytes, LDX_CFG_PKT_PREAMBLE_SIZE);
  if (hdr == nullptr) return nullptr;
  char* data = reinterpret_cast<char*>(hdr) + LDX_EXTDATA_HDR_SIZE;
  return data + LDX_CFG_PKT_PREAMBLE_SIZE - headroom;
}

void video_halShimFreeBuffer(void* buffer, uint32_t headroom) {
  if (buffer == nullptr || headroom > LDX_CFG_PKT_PREAMBLE_SIZE) return;
  unsigned long flags;
  local_irq_save(flags);
  LDX_FreeExtData_Unprotected(PreambleOf(buffer, headroom));
  local_irq_restore(flags);
}

void video_halShimIngress(void* buffer, uint32_t length, uint32_t headroom, uint16_t halIndex) {
  if (buffer == nullptr || headroom > LDX_CFG_PKT_PREAMBLE_SIZE) return;
  char* data = PreambleOf(buffer, headroom);
  unsigned long flags;
  local_irq_save(flags);
  if (!LDX_PeekMsgPool() || length > 0xFFFF) {
    LDX_FreeExtData_Unprotected(data);
    local_irq_restore(flags);
    return;
  }
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  if (msg == nullptr) {
    LDX_FreeExtData_Unprotected(data);
    local_irq_restore(flags);
    return;
  }
  msg->msg.ext.header = 0;
  msg->msg.ext.len = static_cast<uint16_t>(length);
  msg->msg.ext.bufp = data;
  LDX_SetMsgDataKind(msg, HALSHIM_gConfig[HALSHIM_VIDEO_INDEX].dataMask);
  msg->msgFlags = LDX_MsgFlagExtData | LDX_MsgFlagExtDataWithSrcHeader | LDX_MsgFlagPriority |
                  LDX_MsgFlagIngressData;
  Offer(halIndex, msg);
  local_irq_restore(flags);
}

uintptr_t video_halShimEgress(const void* base, uint16_t halIndex) {
  if (halIndex >= HALSHIM_NUM_CONFIGS) return 0;
  unsigned long flags;
  local_irq_save(flags);
  LDX_SOCKET_MSG* msg = NextEgress(gHalShimDevices[halIndex].egress);
  uintptr_t offset = 0;
  if (msg != nullptr) {
    if ((msg->msgFlags & LDX_MsgFlagExtData) && msg->msg.ext.bufp != nullptr) {
      offset = reinterpret_cast<uintptr_t>(static_cast<char*>(msg->msg.ext.bufp) + LDX_CFG_PKT_PREAMBLE_SIZE) -
               reinterpret_cast<uintptr_t>(base);
      FreeMsgKeepData(msg);
    } else {
      LDX_FreeSocketMsg_Unprotected(msg);
    }
  }
  local_irq_restore(flags);
  return offset;
}
