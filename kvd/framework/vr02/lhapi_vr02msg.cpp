// The co-processor's message thread: requests queued by the video service
// and the profiler are sent as text commands; the answers go back as
// commands to the video service or events to the host.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/icp/icp.h"
#include "kvd/framework/hapi/hapi.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/vr02/lhapi_vr02.h"
#include "kvd/framework/rm/rm.h"
#include "kvd/framework/services/services.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/kapi.h"

VR02_MSG_QUEUE VR02MsgQueue;
MEM_BUFPOOL VR02_MsgBufPool;
uint32_t glowWaterMark = 0;
int VR02MsgThreadsActive = 0;

namespace {

constexpr const char* kSource = "lhapi_vr02msg";

alignas(MEM_ALIGN) uint8_t gVR02MsgArea[VR02_MSG_AREA_SIZE];
BOS_TASK_ID gVR02MsgThreadId = 0;
struct completion gVR02MsgThreadEnded;

const char* const kEncStatus[VR02_ENC_STATUS_WORDS] = {"seq_num",     "timestamp",           "numPkts",
                                                       "numFrames",   "totalDataLen",        "maxFrameLen",
                                                       "minFrameLen", "numOversizeEncFrame", "numEncFramesSentLate"};
const char* const kDecStatus[VR02_DEC_STATUS_WORDS] = {
    "seq_num",      "timestamp",   "numPkts",      "numFrames",
    "totalDataLen", "maxFrameLen", "minFrameLen",  "numPkts_decoded_late",
    "numBadFrames", "numLostPkts", "bad_timestamp"};

// Types whose exchange is printed (the periodic polls are not).
bool Verbose(uint16_t type) { return type != VR02_GET_ICP_STATS && type != VR02_GET_DEC_STATUS; }

// A property of the answer; a missing one reads 0 and is logged.
int Property(const char* rsp, const char* name, const char* command) {
  int value = 0;
  if (vc_gencmd_number_property(rsp, name, &value) == 0) {
    value = 0;
    printk("VR02: no %s in the answer to %s", name, command);
  }
  return value;
}

// An asynchronous command to a line; extended ones go to devices only
// (the host API asserts it).
void SendToLine(uint16_t line, uint16_t code, uint16_t format, uint16_t op1, HAPI_OP2 op2) {
  if (format == HAPI_FORMAT_EXT && HAPI_DEV_OF(line) < HAPIVHD0) {
    printk("VR02: event 0x%x for line 0x%x not sent (no device)\n", code, line);
    return;
  }
  HAPI_CMD cmd{line, code, format, op1, op2};
  int rc = hapiAsyncIOctl(&cmd, 0);
  if (rc != 0) printk("VR02: event 0x%x for line 0x%x not sent (%d)\n", code, line, rc);
}

void StdEvent(uint16_t line, uint16_t code, uint16_t op1, uint16_t op2) {
  HAPI_OP2 o{};
  o.val = op2;
  SendToLine(line, code, HAPI_FORMAT_STD, op1, o);
}

void ExtEvent(uint16_t line, uint16_t code, void* data, uint16_t len) {
  HAPI_OP2 o{};
  o.ref = data;
  SendToLine(line, code, HAPI_FORMAT_EXT, len, o);
}

void MapStream(unsigned stream, uint16_t halIndex) {
  if (stream >= VC_MAX_STREAMS) return;
  unsigned long flags;
  local_irq_save(flags);
  stream_to_HalHdl_map[stream] = halIndex;
  local_irq_restore(flags);
}

// Step 5: the answer rsp (len characters) to msg, sent as command.
void Answer(const VR02_MSG* msg, const char* rsp, size_t len, const char* command) {
  const uint16_t line = msg->stream;
  const uint16_t type = msg->type;
  switch (type) {
    case VR02_ADD_DEC_STREAM:
    case VR02_ADD_ENC_STREAM: {
      const char digit = len > 0 ? rsp[len - 1] : '\0';
      if (digit < '0' || digit > '9') {
        printk("VR02: no stream number in the answer to %s", command);
        return;
      }
      const char text[2] = {digit, '\0'};
      printk("stream num = %s\n", text);
      MapStream(static_cast<unsigned>(digit - '0'), HALSHIM_VIDEO_INDEX);
      StdEvent(line, VR02_EVT_RESULT, type, static_cast<uint16_t>(digit - '0'));
      return;
    }
    case VR02_ENCODE_START:
      StdEvent(line, VR02_EVT_RESULT, type, 0);
      return;
    case VR02_DEL_STREAM: {
      const char* blank = static_cast<const char*>(std::memchr(rsp, ' ', len));
      char* end = nullptr;
      const long value = blank != nullptr ? std::strtol(blank + 1, &end, 10) : 0;
      if (blank == nullptr || end == blank + 1) {
        printk("VR02: no stream number in the answer to %s", command);
        return;
      }
      printk("del stream val = %d\n", static_cast<int>(value));
      if (value >= 0) MapStream(static_cast<unsigned>(value), VR02_NO_HAL_HANDLE);
      StdEvent(line, VR02_EVT_RESULT, type, static_cast<uint16_t>(value));
      return;
    }
    case VR02_GET_TIMESTAMP: {
      const char* eq = static_cast<const char*>(std::memchr(rsp, '=', len));
      if (eq == nullptr) {
        printk("Invalid timestamp string\n");
        return;
      }
      const auto ts = static_cast<uint32_t>(std::strtoul(eq + 1, nullptr, 10));
      StdEvent(line, VR02_EVT_TIMESTAMP, static_cast<uint16_t>(ts & 0xFFFF), static_cast<uint16_t>(ts >> 16));
      return;
    }
    case VR02_GET_CLOCK: {
      const int sec = Property(rsp, "sec", command);
      const int frac = Property(rsp, "frac", command);
      const int laststc = Property(rsp, "laststc", command);
      const int stcfreq = Property(rsp, "stcfreq", command);
      const int speed = Property(rsp, "speed", command);
      printk("time_s=%d, time_frac= %d, last_stc=%u, stcfreq=%d\n", sec, frac, static_cast<unsigned>(laststc), stcfreq);
      VC_HOST_CLOCK clock{};
      vc_host_get_clock(&clock);
      clock.seconds = static_cast<uint32_t>(sec);
      clock.fraction = static_cast<uint32_t>(frac);
      clock.lastStc = static_cast<uint32_t>(laststc);
      clock.ticksPerSec = static_cast<uint32_t>(stcfreq);
      clock.speed = static_cast<uint32_t>(speed);
      vc_host_set_clock(&clock);
      clock.stc = vc_host_read_VR02_STC_reg();
      ExtEvent(line, VR02_EVT_CLOCK, &clock, sizeof clock);
      return;
    }
    case VR02_GET_ICP_STATS: {
      int n[VR02_ICP_STATS_NUMBERS];
      if (std::sscanf(rsp, "%d %d %d %d %d %d %d %d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7]) !=
          VR02_ICP_STATS_NUMBERS)
        return;
      uint16_t halves[2 * VR02_ICP_STATS_NUMBERS];
      for (int i = 0; i < VR02_ICP_STATS_NUMBERS; ++i) {
        halves[2 * i] = static_cast<uint16_t>(static_cast<uint32_t>(n[i]) & 0xFFFF);
        halves[2 * i + 1] = static_cast<uint16_t>(static_cast<uint32_t>(n[i]) >> 16);
      }
      int rc = LDX_QueueExtObdMsg(LDX_RM_HANDLE, VR02_EVT_ICP_STATS, halves, sizeof halves, VR02_ICP_SRCID, RM_SRCID, 0,
                                  0, LDX_EXTDATA_TAG_HOST);
      if (rc != 0) printk("VR02: event 0x%x for the host not sent\n", VR02_EVT_ICP_STATS);
      return;
    }
    case VR02_LOAD_APPLICATION:
      StdEvent(line, VR02_EVT_RESULT, type, static_cast<uint16_t>(Property(rsp, "task", command)));
      return;
    case VR02_GET_ENC_STATUS:
    case VR02_GET_DEC_STATUS: {
      const bool enc = type == VR02_GET_ENC_STATUS;
      const char* const* names = enc ? kEncStatus : kDecStatus;
      const int count = enc ? VR02_ENC_STATUS_WORDS : VR02_DEC_STATUS_WORDS;
      int32_t values[VR02_DEC_STATUS_WORDS] = {};
      for (int i = 0; i < count; ++i) values[i] = Property(rsp, names[i], command);
      ExtEvent(line, enc ? VR02_EVT_ENC_STATUS : VR02_EVT_DEC_STATUS, values,
               static_cast<uint16_t>(count * sizeof(int32_t)));
      return;
    }
    default:
      return;
  }
}

// Steps 2 to 5 for one message.
void Process(const VR02_MSG* msg) {
  char command[VR02_CMD_TEXT_SIZE];
  if (!lhapiVR02CommandText(msg, command, sizeof command)) return;
  const bool verbose = Verbose(msg->type);
  if (verbose) printk("command send will be %s\n", command);
  char rsp[VC_GENCMD_RESPONSE_SIZE];
  rsp[0] = '\0';
  const int error = vc_gencmd(rsp, sizeof rsp, "%s", command);
  rsp[sizeof rsp - 1] = '\0';
  const size_t len = strnlen(rsp, sizeof rsp);
  if (verbose) printk("rsp string %s, rsp size %d, error %d\n", rsp, static_cast<int>(len), error);
  if (error != 0) {
    printk("FAILED COMMAND %s\n", command);
    printk("RESPONSE: rsp string %s, rsp size %d, error %d\n", rsp, static_cast<int>(len), error);
    return;
  }
  Answer(msg, rsp, len, command);
}

void VR02MsgThread(BOS_TASK_ARG /*arg*/) {
  for (;;) {
    if (bosSemTake(&VR02MsgQueue.sem) != BOS_STATUS_OK) break;
    unsigned long flags;
    local_irq_save(flags);
    auto* msg = VR02MsgQueue.queue.count > 0
                    ? static_cast<VR02_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(&VR02MsgQueue.queue))
                    : nullptr;
    local_irq_restore(flags);
    if (msg == nullptr) continue;
    Process(msg);
    VR02_MsgFreeBuf(msg);
  }
  complete(&gVR02MsgThreadEnded);
}

bool ThreadActive() {
  unsigned long flags;
  local_irq_save(flags);
  const bool active = VR02MsgThreadsActive != 0;
  local_irq_restore(flags);
  return active;
}

}  // namespace

static_assert(sizeof(LHAPI_VIDEO_STATS) * LHAPI_VIDEO_DIRECTIONS == VID_CONV_STATS_BYTES, "frame statistics");
static_assert(sizeof(int32_t) * VR02_ENC_STATUS_WORDS == VID_ENC_STATUS_BYTES, "encoder status");
static_assert(sizeof(int32_t) * VR02_DEC_STATUS_WORDS == VID_DEC_STATUS_BYTES, "decoder status");

static int VideoEncHdr(uint8_t* packet, LHAPI_CLOCK_STATE* clock, void* convStats, uint16_t payloadType) {
  return lhapiVideoHdr_to_HapipktHdr(packet, clock, static_cast<LHAPI_VIDEO_STATS*>(convStats), payloadType);
}

static void VideoClearStats(void* convStats) {
  auto* st = static_cast<LHAPI_VIDEO_STATS*>(convStats);
  for (int i = 0; i < LHAPI_VIDEO_DIRECTIONS; ++i) {
    st[i] = LHAPI_VIDEO_STATS{};
    st[i].minimum = 0xFFFFFFFFU;
  }
}

static const VID_PORT_OPS kVideoPort = {lhapiVR02QueueMsg, VideoEncHdr, lhapiHapiPktHdr_to_VideoHdr,
                                        VideoClearStats};

void lhapiVR02Install() {
  RM_SetVideoThreadStartFn(lhapiVR02MsgThrdInit);
  vidSetPortOps(&kVideoPort);
  icpSetVR02QueueFn(lhapiVR02QueueMsg);
  dspSetVideoHostCallbacks(&gVC_HostCallBack);
}

int lhapiVR02MsgThrdInit() {
  if (!lhapi_isVideoSupported()) return 0;
  if (ThreadActive()) {
    xchgAssertFailed("VR02MsgThreadsActive == 0", kSource, __LINE__);
    return 0;
  }
  unsigned long flags;
  local_irq_save(flags);
  MEM_InitQueue(&VR02MsgQueue.queue);
  MEM_InitBufPoolNoAdd(&VR02_MsgBufPool, sizeof(VR02_MSG), gVR02MsgArea, sizeof gVR02MsgArea);
  glowWaterMark = VR02_MsgBufPool.numFree;
  for (uint16_t& h : stream_to_HalHdl_map) h = VR02_NO_HAL_HANDLE;
  local_irq_restore(flags);
  if (bosSemCreate(nullptr, 0, VR02_MSG_QUEUE_MAX, &VR02MsgQueue.sem) != BOS_STATUS_OK) {
    printk("failed to create VR02 msg thrd semaphore \n");
    return 0;
  }
  init_completion(&gVR02MsgThreadEnded);
  if (bosTaskCreate("VR02MSG", VR02_THREAD_STACK, BOS_TASK_CLASS_HIGHEST, VR02MsgThread, nullptr, &gVR02MsgThreadId) !=
      BOS_STATUS_OK) {
    printk("failed to create VR02 msg thrd task \n");
    bosSemDestroy(&VR02MsgQueue.sem);
    gVR02MsgThreadId = 0;
    return 0;
  }
  local_irq_save(flags);
  VR02MsgThreadsActive = 1;
  local_irq_restore(flags);
  return 0;
}

void lhapiVR02MsgThrdTerm() {
  if (!ThreadActive()) return;
  unsigned long flags;
  local_irq_save(flags);
  VR02MsgThreadsActive = 0;  // no more messages come in
  local_irq_restore(flags);
  bosTaskDestroy(&gVR02MsgThreadId);
  wait_for_completion(&gVR02MsgThreadEnded);
  bosSemDestroy(&VR02MsgQueue.sem);
  local_irq_save(flags);
  while (VR02MsgQueue.queue.count > 0) {
    MEM_BufPoolFree_Unprotected(&VR02_MsgBufPool, MEM_QueueDeqNotEmpty_Unprotected(&VR02MsgQueue.queue));
  }
  local_irq_restore(flags);
}

int lhapiVR02QueueMsg(uint16_t stream, uint16_t type, const uint16_t* args) {
  if (!lhapi_isVideoSupported() || !ThreadActive()) return 0;
  VR02_MSG* msg = VR02_MsgAllocBuf();
  if (msg == nullptr) return 0;
  msg->type = type;
  msg->stream = stream;
  if (args != nullptr) std::memcpy(msg->args, args, sizeof msg->args);
  unsigned long flags;
  local_irq_save(flags);
  // The semaphore lives while the thread is marked active.
  const bool active = VR02MsgThreadsActive != 0;
  if (active) {
    MEM_QueueEnq_Unprotected(&VR02MsgQueue.queue, msg);
    bosSemGive(&VR02MsgQueue.sem);
  }
  local_irq_restore(flags);
  if (!active) VR02_MsgFreeBuf(msg);
  return active ? 1 : 0;
}

VR02_MSG* VR02_MsgAllocBuf() {
  unsigned long flags;
  local_irq_save(flags);
  VR02_MSG* msg = nullptr;
  if (VR02_MsgBufPool.numFree > 0) msg = static_cast<VR02_MSG*>(MEM_BufPoolAlloc(&VR02_MsgBufPool));
  const uint32_t numFree = VR02_MsgBufPool.numFree;
  const bool lower = numFree < glowWaterMark;
  if (lower) glowWaterMark = numFree;
  local_irq_restore(flags);
  if (lower) printk("VR02queue low water = %d\n", static_cast<int>(numFree));
  return msg;
}

void VR02_MsgFreeBuf(VR02_MSG* msg) {
  if (msg == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  MEM_BufPoolFree_Unprotected(&VR02_MsgBufPool, msg);
  local_irq_restore(flags);
}
