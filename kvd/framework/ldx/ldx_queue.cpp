// The router and the builders that queue messages through it.
#include <cstring>

#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/ldx/ldx_socket_list.h"
#include "kvd/framework/mem/mem.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

// Null until LDX_SetHalShimEgressFn installs one; until then egress data for the HalShim devices
// is freed in LDX_QueueMsg.
LDX_HALSHIM_EGRESS_FN gHalShimEgress = nullptr;

void Enqueue(MEM_QUEUE* q, LDX_SOCKET_MSG* msg) { MEM_QueueEnq_Unprotected(q, msg); }

// Takes over msg, which ends up on a queue or freed. Control is tested first, so a control message
// skips the direction flags and the data mask. The caller must have interrupts off.
void ToSocket_Unprotected(LDX_SOCKET* socket, LDX_SOCKET_MSG* msg) {
  if (msg->msgFlags & LDX_MsgFlagCtrl) {
    if (msg->msgFlags & LDX_MsgFlagPriority) {
      msg->msgFlags &= ~static_cast<uint32_t>(LDX_MsgFlagPriority);
      Enqueue(&socket->asyncQ, msg);
    } else {
      Enqueue(&socket->syncQ, msg);
    }
    return;
  }
  // A message without the ingress flag goes to the egress queue, and so does ingress data when the
  // socket has no ingress queue.
  LDX_MEDQ* q = ((msg->msgFlags & LDX_MsgFlagIngressData) && socket->ingressMedq != nullptr) ? socket->ingressMedq
                                                                                             : socket->egressMedq;
  // The kind must share a bit with the queue's mask: with a mask of 0x802, kind 0x2 passes and
  // kind 0x40 is freed. A new socket's masks are 0, so its data is dropped until they are set.
  if (q == nullptr || (LDX_MsgDataKind(msg) & q->dataMask) == 0) {
    LDX_FreeSocketMsg_Unprotected(msg);
    return;
  }
  if (msg->msgFlags & LDX_MsgFlagPriority) {
    msg->msgFlags &= ~static_cast<uint32_t>(LDX_MsgFlagPriority);
    Enqueue(&q->priority, msg);
  } else {
    Enqueue(&q->normal, msg);
  }
}

}  // namespace

void LDX_SetHalShimEgressFn(LDX_HALSHIM_EGRESS_FN fn) {
  unsigned long flags;
  local_irq_save(flags);
  gHalShimEgress = fn;
  local_irq_restore(flags);
}

// Takes over msg on every path, so the caller must not touch it after the call, even when no
// socket has the handle. Interrupts stay off from the lookup to the enqueue, so a close on this
// processor can't come between them.
void LDX_QueueMsg(uint16_t handle, LDX_SOCKET_MSG* msg) {
  if (msg == nullptr) return;
  const uint16_t index = LDX_HANDLE_INDEX(handle);
  unsigned long flags;
  local_irq_save(flags);
  if (index <= LDX_RM_HANDLE) {
    // Egress data for a HalShim device goes to the installed function, which takes over the
    // message and runs with interrupts off. Anything else up to the resource manager's index goes
    // to the resource manager's queue.
    if (index < LDX_NUM_HALSHIM_DEVICES && (msg->msgFlags & LDX_MsgFlagEgressData)) {
      if (gHalShimEgress != nullptr) {
        gHalShimEgress(index, msg);
      } else {
        LDX_FreeSocketMsg_Unprotected(msg);
      }
    } else {
      // That one queue serves several handles, so the full handle replaces the sender's dstId to
      // tell them apart.
      msg->dstId = handle;
      Enqueue(&RM_gMsgQueue, msg);
    }
    local_irq_restore(flags);
    return;
  }
  LDX_SOCKET* socket = LDX_FindSocket(handle);
  if (socket == nullptr) {
    LDX_FreeSocketMsg_Unprotected(msg);
    local_irq_restore(flags);
    LDX_ErrorEvent(LDX_ERR_NO_HANDLE, handle);
    return;
  }
  ToSocket_Unprotected(socket, msg);
  local_irq_restore(flags);
}

// -1 means no message block was free. 0 means the message was handed to the router, which may
// still have dropped it.
int LDX_QueueStdMsg(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint16_t srcId, uint16_t dstId,
                    uint16_t transId, uint32_t flags) {
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  if (msg == nullptr) return -1;
  msg->msg.std.header = header;
  msg->msg.std.op1 = op1;
  msg->msg.std.op2 = op2;
  msg->srcId = srcId;
  msg->dstId = dstId;
  msg->transId = transId;
  msg->msgFlags = flags;
  LDX_QueueMsg(handle, msg);
  return 0;
}

namespace {

int QueueExt(uint16_t handle, uint16_t header, const void* data, int pad, uint16_t hdrLen, uint16_t len,
             uint16_t srcId, uint16_t dstId, uint16_t transId, uint32_t flags, uint16_t tag) {
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  if (msg == nullptr) return -1;
  msg->msg.ext.header = header;
  msg->srcId = srcId;
  msg->dstId = dstId;
  msg->transId = transId;
  msg->msgFlags = flags;
  const int ok = pad ? LDX_AllocSocketMsgExtData_Pad(msg, data, hdrLen, len, tag)
                     : LDX_AllocSocketMsgExtData(msg, data, len, tag);
  // The message is not queued yet, so it is freed here, with interrupts off.
  if (!ok) {
    unsigned long f;
    local_irq_save(f);
    LDX_FreeSocketMsg_Unprotected(msg);
    local_irq_restore(f);
    return -1;
  }
  LDX_QueueMsg(handle, msg);
  return 0;
}

}  // namespace

int LDX_QueueExtMsg(uint16_t handle, uint16_t header, const void* data, uint16_t len, uint16_t srcId,
                    uint16_t dstId, uint16_t transId, uint32_t flags, uint16_t tag) {
  return QueueExt(handle, header, data, 0, 0, len, srcId, dstId, transId, flags, tag);
}

int LDX_QueueExtMsg_Pad(uint16_t handle, uint16_t header, const void* data, uint16_t hdrLen, uint16_t len,
                        uint16_t srcId, uint16_t dstId, uint16_t transId, uint32_t flags, uint16_t tag) {
  return QueueExt(handle, header, data, 1, hdrLen, len, srcId, dstId, transId, flags, tag);
}

// For a socket, the control flag selects a command queue: asyncQ if flags holds
// LDX_MsgFlagPriority, else syncQ.
int LDX_QueueStdObdMsg(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint16_t srcId,
                       uint16_t dstId, uint16_t transId, uint32_t flags) {
  return LDX_QueueStdMsg(handle, header, op1, op2, srcId, dstId, transId, flags | LDX_MsgFlagCtrl);
}

int LDX_QueueExtObdMsg(uint16_t handle, uint16_t header, const void* data, uint16_t len, uint16_t srcId,
                       uint16_t dstId, uint16_t transId, uint32_t flags, uint16_t tag) {
  return LDX_QueueExtMsg(handle, header, data, len, srcId, dstId, transId, flags | LDX_MsgFlagCtrl, tag);
}

// The kind is split the way LDX_MsgDataKind joins it: 0x20000 gives srcId 2 and dstId 0. No
// direction is added, so flags must hold LDX_MsgFlagIngressData to reach the ingress queue.
int LDX_QueueStdIbdMsg(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint32_t kind,
                       uint32_t flags) {
  return LDX_QueueStdMsg(handle, header, op1, op2, static_cast<uint16_t>(kind >> 16),
                         static_cast<uint16_t>(kind & 0xFFFF), 0, flags);
}

int LDX_QueueExtIbdMsg(uint16_t handle, uint16_t header, const void* data, uint16_t len, uint32_t kind,
                       uint32_t flags, uint16_t tag) {
  return LDX_QueueExtMsg(handle, header, data, len, static_cast<uint16_t>(kind >> 16),
                         static_cast<uint16_t>(kind & 0xFFFF), 0, flags, tag);
}

int LDX_QueueExtIbdMsg_Pad(uint16_t handle, uint16_t header, const void* data, uint16_t hdrLen, uint16_t len,
                           uint32_t kind, uint32_t flags, uint16_t tag) {
  return LDX_QueueExtMsg_Pad(handle, header, data, hdrLen, len, static_cast<uint16_t>(kind >> 16),
                             static_cast<uint16_t>(kind & 0xFFFF), 0, flags, tag);
}
