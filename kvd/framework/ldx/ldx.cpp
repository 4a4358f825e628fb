#include "kvd/framework/ldx/ldx.h"

#include <cstring>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket_list.h"
#include "kvd/framework/mem/mem.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

LDX_HOST_MSG_CALLBACK LDX_gHostMsgCallback = nullptr;
uint32_t gKnlFrameSyncCount = 0;
int gLhapiContextInApm = 0;
MEM_QUEUE RM_gMsgQueue;
MEM_SCRATCH LDX_gHapiScratch;
alignas(8) char LDX_gHapiScratchMem[LDX_HAPI_SCRATCH_SIZE];
MEM_HEAP LDX_gHapiHeap;

namespace {

constexpr uint32_t kMsgStride = (sizeof(LDX_SOCKET_MSG) + 7) / 8 * 8 + MEM_BLOCK_HDR_SIZE;
alignas(8) char gMsgArea[LDX_MEMCFG_NUM_MSGS * kMsgStride + 8];
MEM_BUFPOOL gMsgPool;

constexpr uint32_t kSmallSize = LDX_EXTDATA_HDR_SIZE + LDX_MEMCFG_EXTDATA_BUF_SIZE;
constexpr uint32_t kBigSize = LDX_EXTDATA_HDR_SIZE + LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE;
constexpr uint32_t Stride(uint32_t size) { return (size + 7) / 8 * 8 + MEM_BLOCK_HDR_SIZE; }
alignas(8) char gHeapArea[LDX_HAPI_HEAP_SIZE];
alignas(8) char gSmallArea[LDX_MEMCFG_NUM_EXTDATA * Stride(kSmallSize) + 8];
alignas(8) char gBigArea[LDX_MEMCFG_NUM_BIG_EXTDATA * Stride(kBigSize) + 8];
MEM_BUFPOOL gSmallPool;
MEM_BUFPOOL gBigPool;

bool InPool(const MEM_BUFPOOL& pool, const void* p) {
  const char* c = static_cast<const char*>(p);
  return c >= pool.startp && c < pool.endp;
}

void InitHeader(LDX_EXTDATA* hdr, uint16_t tag) {
  std::memset(hdr, 0, sizeof(*hdr));
  hdr->tag = tag;
}

char* DataOf(LDX_EXTDATA* hdr) { return reinterpret_cast<char*>(hdr) + LDX_EXTDATA_HDR_SIZE; }

LDX_EXTDATA* NextInChain(LDX_EXTDATA* hdr) {
  MEM_BLOCK_HDR* next = MEM_BlockHdr(hdr)->nextp;
  return next != nullptr ? static_cast<LDX_EXTDATA*>(MEM_HdrBlock(next)) : nullptr;
}

void FreeExtData_Unprotected(LDX_EXTDATA* hdr) {
  if (hdr->refCount > 0) {
    hdr->refCount--;
    return;
  }
  if (InPool(gBigPool, hdr)) {
    MEM_BufPoolBlockFree_Unprotected(&gBigPool, hdr);
  } else {
    MEM_BufPoolFree_Unprotected(&gSmallPool, hdr);
  }
}

void KnlHostEvent(uint16_t handle, uint16_t code, uint16_t op1, uint16_t op2) {
  LDX_SendStdMsgToHost(handle, code, op1, op2, 0, 0, 0, 0);
}

}  // namespace

int LDX_GiveMsgToHost(uint16_t handle, LDX_SOCKET_MSG* msg) {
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

void LDX_SetHostCallback(LDX_HOST_MSG_CALLBACK callback) {
  unsigned long flags;
  local_irq_save(flags);
  LDX_gHostMsgCallback = callback;
  MEM_InitQueue(&RM_gMsgQueue);
  local_irq_restore(flags);
}

void LDX_InitMemory() {
  KNL_SetHostEventFn(KnlHostEvent);
  unsigned long flags;
  local_irq_save(flags);
  MEM_InitBufPoolNoAdd(&gMsgPool, sizeof(LDX_SOCKET_MSG), gMsgArea, sizeof(gMsgArea));
  MEM_InitBufPoolNoAdd(&gSmallPool, kSmallSize, gSmallArea, sizeof(gSmallArea));
  MEM_InitBufPoolNoAdd(&gBigPool, kBigSize, gBigArea, sizeof(gBigArea));
  std::memset(LDX_gHapiScratchMem, LDX_HAPI_SCRATCH_FILL, sizeof(LDX_gHapiScratchMem));
  MEM_InitScratch(&LDX_gHapiScratch, LDX_gHapiScratchMem, sizeof(LDX_gHapiScratchMem));
  LDX_InitSocketContext();
  local_irq_restore(flags);
  MEM_InitHeap(&LDX_gHapiHeap, gHeapArea, sizeof(gHeapArea));
}

void LDX_AddExtDataRef_Unprotected(LDX_SOCKET_MSG* msg) {
  if ((msg->msgFlags & LDX_MsgFlagExtData) && msg->msg.ext.bufp != nullptr) {
    LDX_ExtDataHdr(msg->msg.ext.bufp)->refCount++;
  }
}

void LDX_FreeExtData_Unprotected(void* bufp) {
  if (bufp != nullptr) FreeExtData_Unprotected(LDX_ExtDataHdr(bufp));
}

void LDX_PoolStats(uint32_t free[3], uint32_t lowest[3]) {
  unsigned long flags;
  local_irq_save(flags);
  const MEM_BUFPOOL* pools[3] = {&gMsgPool, &gSmallPool, &gBigPool};
  for (int i = 0; i < 3; ++i) {
    free[i] = pools[i]->numFree;
    lowest[i] = pools[i]->lowWater;
  }
  local_irq_restore(flags);
}

LDX_EXTDATA* LDX_AllocExtData(uint32_t length, uint32_t preamble) {
  XCHG_ASSERT(preamble < LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE);
  const uint32_t total = length + preamble;
  void* block = nullptr;
  unsigned long flags;
  local_irq_save(flags);
  if (total <= LDX_MEMCFG_EXTDATA_BUF_SIZE) {
    if (gSmallPool.numFree > 0) block = MEM_BufPoolAlloc(&gSmallPool);
  } else {
    const uint32_t n = (total + LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE - 1) / LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE;
    if (gBigPool.numFree >= n) block = MEM_BufPoolBlockAlloc(&gBigPool, n);
  }
  local_irq_restore(flags);
  auto* hdr = static_cast<LDX_EXTDATA*>(block);
  for (LDX_EXTDATA* h = hdr; h != nullptr; h = InPool(gBigPool, h) ? NextInChain(h) : nullptr) {
    InitHeader(h, 0);
  }
  return hdr;
}

void LDX_CopyExtData(const void* data, LDX_EXTDATA* block, uint32_t preamble, uint32_t length) {
  const char* src = static_cast<const char*>(data);
  if (!InPool(gBigPool, block)) {
    std::memcpy(DataOf(block) + preamble, src, length);
    return;
  }
  uint32_t room = LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE - preamble;
  uint32_t at = preamble;
  for (LDX_EXTDATA* h = block; h != nullptr && length > 0; h = NextInChain(h)) {
    const uint32_t n = length < room ? length : room;
    std::memcpy(DataOf(h) + at, src, n);
    src += n;
    length -= n;
    at = 0;
    room = LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE;
  }
}

namespace {

int AttachExtData(LDX_SOCKET_MSG* msg, const void* data, uint32_t preamble, uint16_t len, uint16_t tag) {
  XCHG_ASSERT(HSF_IS_EXT( msg->msg.ext.header ));
  LDX_EXTDATA* hdr = LDX_AllocExtData(len, preamble);
  if (hdr == nullptr) return 0;
  hdr->tag = tag;
  LDX_CopyExtData(data, hdr, preamble, len);
  msg->msg.ext.len = len;
  msg->msg.ext.bufp = DataOf(hdr);
  msg->msgFlags |= LDX_MsgFlagExtData | LDX_MsgFlagExtDataWithSrcHeader;
  return 1;
}

}  // namespace

int LDX_AllocSocketMsgExtData(LDX_SOCKET_MSG* msg, const void* data, uint16_t len, uint16_t tag) {
  return AttachExtData(msg, data, 0, len, tag);
}

int LDX_AllocSocketMsgExtData_Pad(LDX_SOCKET_MSG* msg, const void* data, uint16_t hdrLen, uint16_t len,
                                  uint16_t tag) {
  const uint16_t hdrinpreamblelen = hdrLen;
  XCHG_ASSERT(LDX_CFG_PKT_PREAMBLE_SIZE > hdrinpreamblelen);
  if (hdrLen >= LDX_CFG_PKT_PREAMBLE_SIZE) return 0;
  return AttachExtData(msg, data, LDX_CFG_PKT_PREAMBLE_SIZE - hdrLen, len, tag);
}

uint32_t LDX_NumFreeExtData(bool big) {
  unsigned long flags;
  local_irq_save(flags);
  const uint32_t n = big ? gBigPool.numFree : gSmallPool.numFree;
  local_irq_restore(flags);
  return n;
}

int LDX_PeekExtMsgPool(uint32_t length) {
  if (length <= LDX_MEMCFG_EXTDATA_BUF_SIZE) return LDX_NumFreeExtData(false) > LDX_EXTDATA_RESERVE ? 1 : 0;
  if (length <= LDX_PEEK_BIG_MAX_LEN) return LDX_NumFreeExtData(true) > LDX_BIG_EXTDATA_RESERVE ? 1 : 0;
  return 0;
}

void LDX_LinearizeData(const void* data, void* dest, uint32_t len, uint16_t hdrLen, uint32_t offset,
                       int preamble) {
  unsigned long flags;
  local_irq_save(flags);
  const uint32_t skip = offset + (preamble ? LDX_CFG_PKT_PREAMBLE_SIZE - hdrLen : 0u);
  auto* hdr = reinterpret_cast<LDX_EXTDATA*>(const_cast<char*>(static_cast<const char*>(data)) -
                                             LDX_EXTDATA_HDR_SIZE);
  char* out = static_cast<char*>(dest);
  uint32_t copied = 0;
  if (!InPool(gBigPool, hdr)) {
    std::memcpy(out, static_cast<const char*>(data) + skip, len);
    copied = len;
  } else {
    uint32_t at = skip;
    for (LDX_EXTDATA* h = hdr; h != nullptr && copied < len; h = NextInChain(h)) {
      const uint32_t room = at < LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE ? LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE - at : 0;
      const uint32_t n = len - copied < room ? len - copied : room;
      std::memcpy(out + copied, DataOf(h) + at, n);
      copied += n;
      at = 0;
    }
  }
  XCHG_ASSERT(copied == len);
  local_irq_restore(flags);
}

LDX_SOCKET_MSG* LDX_AllocSocketMsg() {
  auto* msg = static_cast<LDX_SOCKET_MSG*>(MEM_BufPoolAlloc(&gMsgPool));
  if (msg != nullptr) std::memset(msg, 0, sizeof(*msg));
  return msg;
}

void LDX_FreeSocketMsg_Unprotected(LDX_SOCKET_MSG* msg) {
  if (msg == nullptr) return;
  if ((msg->msgFlags & LDX_MsgFlagExtData) && msg->msg.ext.bufp != nullptr) {
    FreeExtData_Unprotected(LDX_ExtDataHdr(msg->msg.ext.bufp));
  }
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
  return LDX_GiveMsgToHost(handle, msg);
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
  return LDX_GiveMsgToHost(handle, msg);
}

int LDX_ErrorEvent(uint16_t code, uint16_t detail) {
  LDX_SendStdMsgToHost(LDX_RM_HANDLE, LDX_EVT_ERROR, code, detail, 0, 0, 0, LDX_MsgFlagCtrl);
  return 0;
}

namespace {
LDX_FRAME_FN gHalShimCommands = nullptr;
LDX_FRAME_FN gAudioIngress = nullptr;
LDX_FRAME_FN gAudioEgress = nullptr;
}  // namespace

void LDX_SetHalShimCommandFn(LDX_FRAME_FN fn) {
  unsigned long flags;
  local_irq_save(flags);
  gHalShimCommands = fn;
  local_irq_restore(flags);
}

void LDX_SetAudioFrameFns(LDX_FRAME_FN ingress, LDX_FRAME_FN egress) {
  unsigned long flags;
  local_irq_save(flags);
  gAudioIngress = ingress;
  gAudioEgress = egress;
  local_irq_restore(flags);
}

void lhapiProcessEntrySync() {
  unsigned long flags;
  local_irq_save(flags);
  gKnlFrameSyncCount++;
  gLhapiContextInApm = 1;
  const LDX_FRAME_FN commands = gHalShimCommands;
  const LDX_FRAME_FN ingress = gAudioIngress;
  const LDX_FRAME_FN egress = gAudioEgress;
  local_irq_restore(flags);
  if (commands != nullptr) commands();
  if (ingress != nullptr) ingress();
  if (egress != nullptr) egress();
  local_irq_save(flags);
  gLhapiContextInApm = 0;
  const bool take = gKnlFrameSyncCount == 1;
  if (take) gKnlFrameSyncCount = 0;
  local_irq_restore(flags);
  if (take) KNL_FrameSync();
}
