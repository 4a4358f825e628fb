#include "kvd/framework/ldx/ldx.h"

#include <cstring>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/mem/mem.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

LDX_HOST_MSG_CALLBACK LDX_gHostMsgCallback = nullptr;
uint32_t gKnlFrameSyncCount = 0;
int gLhapiContextInApm = 0;

namespace {

constexpr uint32_t kMsgStride = (sizeof(LDX_SOCKET_MSG) + 7) / 8 * 8 + MEM_BLOCK_HDR_SIZE;
alignas(8) char gMsgArea[LDX_MEMCFG_NUM_MSGS * kMsgStride + 8];
MEM_BUFPOOL gMsgPool;

void KnlHostEvent(uint16_t handle, uint16_t code, uint16_t op1, uint16_t op2) {
  LDX_SendStdMsgToHost(handle, code, op1, op2, 0, 0, 0, 0);
}

// Fills msg and gives it to the host, interrupts disabled.
int ToHost(uint16_t handle, LDX_SOCKET_MSG* msg) {
  unsigned long flags;
  local_irq_save(flags);
  if (LDX_gHostMsgCallback != nullptr) {
    LDX_gHostMsgCallback(handle, msg);
  } else {
    LDX_FreeSocketMsg_Unprotected(msg);
  }
  local_irq_restore(flags);
  return 0;
}

}  // namespace

void LDX_HapiInit(LDX_HOST_MSG_CALLBACK callback, uint32_t /*unused*/) {
  LDX_gHostMsgCallback = callback;
  KNL_Init();
  KNL_SetHostEventFn(KnlHostEvent);
  MEM_InitBufPoolNoAdd(&gMsgPool, sizeof(LDX_SOCKET_MSG), gMsgArea, sizeof(gMsgArea));
}

LDX_SOCKET_MSG* LDX_AllocSocketMsg() {
  auto* msg = static_cast<LDX_SOCKET_MSG*>(MEM_BufPoolAlloc(&gMsgPool));
  if (msg != nullptr) std::memset(msg, 0, sizeof(*msg));
  return msg;
}

void LDX_FreeSocketMsg_Unprotected(LDX_SOCKET_MSG* msg) {
  if (msg == nullptr) return;
  MEM_BufPoolFree_Unprotected(&gMsgPool, msg);
}

uint32_t LDX_NumFreeMsgs() {
  unsigned long flags;
  local_irq_save(flags);
  uint32_t n = gMsgPool.numFree;
  local_irq_restore(flags);
  return n;
}

int LDX_PeekMsgPool() { return LDX_NumFreeMsgs() > LDX_MSG_POOL_RESERVE ? 1 : 0; }

int LDX_SendStdMsgToHost(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint16_t srcId,
                         uint16_t dstId, uint16_t transId, uint32_t flags) {
  XCHG_ASSERT(HSF_IS_STD( header ));
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  if (msg == nullptr) return -1;
  msg->msg.std.header = header;
  msg->msg.std.op1 = op1;
  msg->msg.std.op2 = op2;
  msg->srcId = srcId;
  msg->dstId = dstId;
  msg->transId = transId;
  msg->msgFlags = flags | LDX_MsgFlagCtrl;
  return ToHost(handle, msg);
}

int LDX_SendExtMsgToHost(uint16_t handle, uint16_t header, void* data, uint16_t len, uint16_t srcId,
                         uint16_t dstId, uint16_t transId, uint32_t flags) {
  XCHG_ASSERT(HSF_IS_EXT( header ));
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  if (msg == nullptr) return -1;
  msg->msg.ext.header = header;
  msg->msg.ext.len = len;
  msg->msg.ext.bufp = data;
  msg->srcId = srcId;
  msg->dstId = dstId;
  msg->transId = transId;
  msg->msgFlags = flags;
  return ToHost(handle, msg);
}

int LDX_ErrorEvent(uint16_t code, uint16_t detail) {
  LDX_SendStdMsgToHost(LDX_RM_HANDLE, LDX_EVT_ERROR, code, detail, 0, 0, 0, LDX_MsgFlagCtrl);
  return 0;
}

void lhapiProcessEntrySync() {
  unsigned long flags;
  local_irq_save(flags);
  gKnlFrameSyncCount++;
  gLhapiContextInApm = 1;
  gLhapiContextInApm = 0;
  const bool take = gKnlFrameSyncCount == 1;
  if (take) gKnlFrameSyncCount = 0;
  local_irq_restore(flags);
  if (take) KNL_FrameSync();
}
