#include "kvd/framework/rm/rm.h"

#include <cstring>

#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/icp/icp.h"
#include "kvd/framework/swb/swb.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

KNL_THREAD RM_gThread;
uint32_t RM_gInitialized = 0;

namespace {

RM_START_FN gVideoThreadStart = nullptr;

constexpr uint16_t kIcpService = ICP_CMD_GET_CONFIG >> 8;
constexpr uint16_t kScratchFillWord = (LDX_HAPI_SCRATCH_FILL << 8) | LDX_HAPI_SCRATCH_FILL;

void ToHost(LDX_SOCKET_MSG* msg) { LDX_GiveMsgToHost(LDX_RM_HANDLE, msg); }

// The message itself goes back as the response to an extended query.
void ReplyWithMessage(LDX_SOCKET_MSG* msg, uint16_t header, int* freeMsg, int* respond) {
  msg->msg.ext.header = header;
  msg->msgFlags |= LDX_MsgFlagResponse;
  *freeMsg = 0;
  *respond = 0;
  ToHost(msg);
}

uint16_t* Words(LDX_SOCKET_MSG* msg, uint16_t minBytes) {
  if (HSF_IS_STD(msg->msg.std.header) || msg->msg.ext.bufp == nullptr || msg->msg.ext.len < minBytes) {
    return nullptr;
  }
  return static_cast<uint16_t*>(msg->msg.ext.bufp);
}

int MemStats(LDX_SOCKET_MSG* msg, int* freeMsg, int* respond) {
  uint16_t* w = Words(msg, RM_MEM_STATS_MIN_LEN);
  if (w == nullptr) return -1;
  uint32_t free[3], lowest[3];
  LDX_PoolStats(free, lowest);
  for (int i = 0; i < 3; ++i) {
    w[1 + 2 * i] = static_cast<uint16_t>(free[i] & 0xFFFF);
    w[2 + 2 * i] = static_cast<uint16_t>(lowest[i] & 0xFFFF);
  }
  ReplyWithMessage(msg, RM_CMD_MEM_STATS, freeMsg, respond);
  return 0;
}

int ScratchUsage(LDX_SOCKET_MSG* msg, int* freeMsg, int* respond) {
  uint16_t* w = Words(msg, 2 * sizeof(uint16_t));
  if (w == nullptr) return -1;
  const auto* mem = reinterpret_cast<const uint16_t*>(LDX_gHapiScratchMem);
  uint16_t untouched = 0;
  for (int i = LDX_HAPI_SCRATCH_SIZE / 2 - 1; i >= 0 && mem[i] == kScratchFillWord; --i) untouched++;
  w[1] = untouched;
  ReplyWithMessage(msg, RM_CMD_SCRATCH_USAGE, freeMsg, respond);
  return 0;
}

int OpenVhd(LDX_SOCKET_MSG* msg) {
  const uint16_t* w = Words(msg, 2 * sizeof(uint16_t));
  if (w == nullptr) return -1;
  return VHD_OpenInstance(w[0], w[1]) ? 0 : -1;
}

void SetBoth(uint16_t handle, uint16_t size, uint16_t mode, uint16_t dirs) {
  if (dirs == 0 || (dirs & 1)) VHD_SetIngressFrameSizeAndMode(handle, size, mode);
  if (dirs == 0 || (dirs & 2)) VHD_SetEgressFrameSizeAndMode(handle, size, mode);
}

int RmCommand(LDX_SOCKET_MSG* msg, int* freeMsg, int* respond) {
  const uint16_t op1 = msg->msg.std.op1;
  const uint16_t op2 = msg->msg.std.op2;
  switch (msg->msg.std.header) {
    case RM_CMD_OPEN_VHD:
      return OpenVhd(msg);
    case RM_CMD_MEM_STATS:
      return MemStats(msg, freeMsg, respond);
    case RM_CMD_SCRATCH_USAGE:
      return ScratchUsage(msg, freeMsg, respond);
    case RM_CMD_CLOSE_VHD: {
      unsigned long flags;
      local_irq_save(flags);
      VHD_CloseInstance(op1);
      SWB_RemoveDevice_Unprotected(op1);
      local_irq_restore(flags);
      return 0;
    }
    case LDX_CMD_SET_FRAMESIZE:
      SetBoth(op1, op2 & KNL_SIZE_MASK, static_cast<uint16_t>(op2 >> 12), 0);
      return 0;
    case LDX_CMD_STACK_SWITCH:
      if (LDX_SocketStackSwitch(op1, op2) == 0) return -1;
      LDX_QueueStdObdMsg(LDX_RM_HANDLE, LDX_CMD_SWAP_DONE, op1, op2, LDX_SRCID_NO_REPLY, LDX_RM_HANDLE, 0, 0);
      return 0;
    case RM_CMD_HAL_CONFIG:
      if (!(op2 < HAPIHALMAX)) {
        xchgAssertFailed("msg->msg.std.op2 < HAPIHALMAX", __FILE__, __LINE__);
        return -1;
      }
      return halShimSetHalHandle(op2, op1);
    case RM_CMD_ENABLE:
      SetBoth(op1, (op2 & 0xFF) ? VHD_FRAMESIZE_RESTORE : 0, VHD_MODE_UNCHANGED, static_cast<uint16_t>(op2 >> 8));
      return 0;
    case LDX_CMD_SWAP_DONE:
      LDX_QueueStdObdMsg(op1, LDX_CMD_SWAP_DONE, 0, 0, RM_SRCID, 0, 0, 0);
      return 0;
    case LDX_EVT_ERROR:
    case RM_EVT_C1:
    case KNL_EVT_OVERLOAD:
    case HALSHIM_EVT_UNDERRUN:
      *freeMsg = 0;
      *respond = 0;
      ToHost(msg);
      return 0;
    default:
      return -1;
  }
}

}  // namespace

void LDX_HapiInit(LDX_HOST_MSG_CALLBACK callback, uint32_t /*unused*/) {
  LDX_SetHostCallback(callback);
  halShimInit(SWB_IbdRecv);
  LDX_SetHalShimCommandFn(halShimProcessMessagesInHal);
  KNL_Init();
  RM_Init();
  SWB_Init();
  VHD_Init(SWB_IbdRecv);
  LDX_InitMemory();
}

void RM_Init() {
  unsigned long flags;
  local_irq_save(flags);
  MEM_InitQueue(&RM_gMsgQueue);
  RM_gInitialized = 0;
  local_irq_restore(flags);
  KNL_InitThread(&RM_gThread, RM_ProcessThread, nullptr);
  local_irq_save(flags);
  RM_gThread.frameSize = RM_THREAD_FRAMESIZE;
  RM_gThread.creditAdjust = KNL_CREDIT_NORMAL;
  KNL_SetThreadPriority_Unprotected(&RM_gThread, RM_THREAD_PRIORITY);
  KNL_SetThreadState_Unprotected(&RM_gThread, KNL_STATE_WAITING);
  local_irq_restore(flags);
  icpCalibrate();
  local_irq_save(flags);
  const RM_START_FN videoStart = gVideoThreadStart;
  local_irq_restore(flags);
  if (videoStart != nullptr) videoStart();
}

void RM_SetVideoThreadStartFn(RM_START_FN fn) {
  unsigned long flags;
  local_irq_save(flags);
  gVideoThreadStart = fn;
  local_irq_restore(flags);
}

void RM_ProcessThread(void* /*context*/) {
  LDX_gSocketContext.curSocket = LDX_RmSocketContext();
  LDX_gSocketContext.curService = nullptr;
  LDX_ResetScratch();
  icpProcess();
  for (;;) {
    unsigned long flags;
    local_irq_save(flags);
    LDX_SOCKET_MSG* msg = RM_gMsgQueue.count > 0
                              ? static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(&RM_gMsgQueue))
                              : nullptr;
    if (msg != nullptr) RM_gInitialized = 1;
    local_irq_restore(flags);
    if (msg == nullptr) break;
    RM_ProcessMessages(msg);
  }
  LDX_gSocketContext.curSocket = nullptr;
}

void RM_ProcessMessages(LDX_SOCKET_MSG* msg) {
  const uint16_t header = msg->msg.std.header;
  const uint16_t service = header >> 8;
  int freeMsg = 1;
  int respond = 1;
  int result = -1;
  switch (service) {
    case RM_SERVICE_ID:
      result = RmCommand(msg, &freeMsg, &respond);
      break;
    case kIcpService:
      if (header & HSF_EVT_BIT) {
        freeMsg = respond = 0;
        ToHost(msg);
        result = 0;
      } else {
        result = icpio(msg, &freeMsg, &respond);
      }
      break;
    case SWB_SERVICE_ID:
      result = SWB_io(msg, &freeMsg, &respond);
      break;
    case HALSHIM_SERVICE_ID:
      result = halShimProcessMessageInRm(msg, &freeMsg, &respond);
      break;
    default:
      result = LDX_SRV_UNKNOWN;
      break;
  }
  if (respond && msg->srcId != LDX_SRCID_NO_REPLY) {
    msg->msgFlags = ((msg->msgFlags | LDX_MsgFlagResponse | LDX_MsgFlagCtrl) &
                     ~static_cast<uint32_t>(LDX_MsgFlagSync | LDX_MsgFlagStatusMask)) |
                    LDX_StatusFlags(result);
    msg->msg.std.header = static_cast<uint16_t>(header & ~HSF_EVT_BIT);
    msg->dstId = msg->srcId;
    msg->srcId = RM_SRCID;
    ToHost(msg);
    return;
  }
  if (freeMsg) {
    unsigned long flags;
    local_irq_save(flags);
    LDX_FreeSocketMsg_Unprotected(msg);
    local_irq_restore(flags);
  }
}
