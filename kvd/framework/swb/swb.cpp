#include "kvd/framework/swb/swb.h"

#include <cstring>

#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

SWB_CONNECTION_LIST SWB_gConnectionList;

namespace {

struct IrqOff {
  unsigned long flags;
  IrqOff() { local_irq_save(flags); }
  ~IrqOff() { local_irq_restore(flags); }
  IrqOff(const IrqOff&) = delete;
  IrqOff& operator=(const IrqOff&) = delete;
};

SWB_CONNECTION_LIST& L() { return SWB_gConnectionList; }

bool Same(const SWB_PORT& a, const SWB_PORT& b) {
  return SWB_PortHandle(a) == SWB_PortHandle(b) && SWB_PortDir(a) == SWB_PortDir(b);
}
uint32_t CountOf(const SWB_PORT& p) { return p.info & SWB_COUNT_MASK; }
bool IsHalShimHandle(uint16_t handle) { return handle < LDX_NUM_HALSHIM_DEVICES; }
bool IsHalPort(uint16_t handle) { return LDX_HANDLE_INDEX(handle) <= SWB_HAL_PORT_MAX; }
uint32_t IndexOf(const SWB_PORT* p) { return static_cast<uint32_t>(p - L().slots); }

// Slots from 'at' move down by n (removing n records).
void RemoveSlots(uint32_t at, uint32_t n) {
  SWB_CONNECTION_LIST& l = L();
  std::memmove(&l.slots[at], &l.slots[at + n], (l.used - at - n) * sizeof(SWB_PORT));
  l.used -= n;
}

// A free slot at 'at' (the rest moves up one).
void InsertSlot(uint32_t at, const SWB_PORT& p) {
  SWB_CONNECTION_LIST& l = L();
  std::memmove(&l.slots[at + 1], &l.slots[at], (l.used - at) * sizeof(SWB_PORT));
  l.slots[at] = p;
  l.used++;
}

bool CheckPorts(const SWB_PORT* src, const SWB_PORT* dst) {
  if (!SWB_CheckSourcePort(src)) {
    LDX_ErrorEvent(LDX_ERR_BAD_PORT, SWB_PortHandle(*src));
    return false;
  }
  if (!SWB_CheckDestinationPort(dst)) {
    LDX_ErrorEvent(LDX_ERR_BAD_PORT, SWB_PortHandle(*dst));
    return false;
  }
  return true;
}

void FlushIfHal(uint16_t handle) {
  if (IsHalPort(handle)) swbSendHalShimFlushCommand(handle);
}

}  // namespace

void SWB_Init() {
  IrqOff off;
  std::memset(&SWB_gConnectionList, 0, sizeof(SWB_gConnectionList));
  L().used = 1;
  L().slots[0].handle = SWB_END_HANDLE;
}

SWB_PORT* SWB_FindSourcePort(const SWB_PORT* port) {
  SWB_CONNECTION_LIST& l = L();
  for (uint32_t i = 0; i + 1 < l.used && l.slots[i].handle != SWB_END_HANDLE; i += 1 + CountOf(l.slots[i])) {
    if (Same(l.slots[i], *port)) return &l.slots[i];
  }
  return nullptr;
}

int SWB_FindDestinationPortIndex(const SWB_PORT* src, const SWB_PORT* port, uint32_t* index) {
  const uint32_t s = IndexOf(src);
  for (uint32_t j = s + 1; j <= s + CountOf(*src) && j < L().used; ++j) {
    if (Same(L().slots[j], *port)) {
      *index = j;
      return 1;
    }
  }
  return 0;
}

int SWB_CheckSourcePort(const SWB_PORT* port) {
  const uint16_t handle = SWB_PortHandle(*port);
  if (IsHalShimHandle(handle)) return 1;
  const LDX_SOCKET* socket = LDX_FindSocket(handle);
  if (socket == nullptr) return 0;
  return (SWB_PortDir(*port) == SWB_DIR_INGRESS ? socket->ingressMedq : socket->egressMedq) != nullptr ? 1 : 0;
}

int SWB_CheckDestinationPort(const SWB_PORT* port) {
  const uint16_t handle = SWB_PortHandle(*port);
  if (IsHalShimHandle(handle)) return 1;
  const LDX_SOCKET* socket = LDX_FindSocket(handle);
  if (socket == nullptr) return 0;
  return (SWB_PortDir(*port) == SWB_DIR_INGRESS ? socket->egressMedq : socket->ingressMedq) != nullptr ? 1 : 0;
}

int SWB_ConnectSimplex(const SWB_PORT* src, const SWB_PORT* dst) {
  if (!CheckPorts(src, dst)) return 0;
  SWB_CONNECTION_LIST& l = L();
  SWB_PORT dest = *dst;
  dest.info &= SWB_DIR_BIT;
  if (SWB_PORT* s = SWB_FindSourcePort(src)) {
    uint32_t index;
    if (SWB_FindDestinationPortIndex(s, dst, &index)) return 1;
    if (l.used > SWB_MAX_SLOTS - 1) return 0;
    const uint32_t at = IndexOf(s) + 1 + CountOf(*s);
    s->info = static_cast<uint8_t>((s->info & SWB_DIR_BIT) | (CountOf(*s) + 1));
    InsertSlot(at, dest);
    return 1;
  }
  if (l.used + 2 > SWB_MAX_SLOTS) return 0;
  const uint32_t end = l.used - 1;
  SWB_PORT source = *src;
  source.info = static_cast<uint8_t>((source.info & SWB_DIR_BIT) | 1);
  l.slots[end] = source;
  l.slots[end + 1] = dest;
  l.slots[end + 2] = SWB_PORT{SWB_END_HANDLE, 0};
  l.used += 2;
  return 1;
}

int SWB_DisconnectSimplex(const SWB_PORT* src, const SWB_PORT* dst) {
  if (!CheckPorts(src, dst)) return 0;
  SWB_PORT* s = SWB_FindSourcePort(src);
  uint32_t index;
  if (s == nullptr || !SWB_FindDestinationPortIndex(s, dst, &index)) return 0;
  if (CountOf(*s) == 1) {
    RemoveSlots(IndexOf(s), 2);
  } else {
    s->info = static_cast<uint8_t>((s->info & SWB_DIR_BIT) | (CountOf(*s) - 1));
    RemoveSlots(index, 1);
  }
  return 1;
}

void swbSendHalShimFlushCommand(uint16_t handle) {
  LDX_SOCKET_MSG msg;
  std::memset(&msg, 0, sizeof(msg));
  msg.msg.std.header = HALSHIM_FLUSH_CMD;
  msg.dstId = handle;
  msg.srcId = LDX_SRCID_NO_REPLY;
  msg.msgFlags = LDX_MsgFlagCtrl;
  int freeMsg = 0, respond = 0;
  halShimProcessMessageInRm(&msg, &freeMsg, &respond);
}

int SWB_io(LDX_SOCKET_MSG* msg, int* freeMsg, int* respond) {
  *freeMsg = 1;
  *respond = 1;
  const uint16_t header = msg->msg.std.header;
  if (header == SWB_CMD_CONNECT || header == SWB_CMD_DISCONNECT) {
    // The record comes from the host: its length is checked first.
    if (msg->msg.ext.bufp == nullptr || msg->msg.ext.len < SWB_CONNECT_REC_MIN_LEN) return -1;
    SWB_CONNECT_REC rec{};
    std::memcpy(&rec, msg->msg.ext.bufp, SWB_CONNECT_REC_MIN_LEN);
    FlushIfHal(rec.srcHandle);
    if (rec.dstHandle != rec.srcHandle) FlushIfHal(rec.dstHandle);
    const SWB_PORT src = SWB_MakePort(rec.srcHandle, rec.srcDir);
    const SWB_PORT dst = SWB_MakePort(rec.dstHandle, rec.dstDir);
    auto op = header == SWB_CMD_CONNECT ? SWB_ConnectSimplex : SWB_DisconnectSimplex;
    IrqOff off;
    int ok = op(&src, &dst);
    if (rec.duplex == 1) ok = op(&dst, &src) && ok;
    return ok ? 0 : -1;
  }
  if (header == SWB_CMD_FLUSH) {
    SWB_PORT dests[SWB_MAX_SLOTS];
    uint32_t n = 0;
    {
      IrqOff off;
      const SWB_PORT src = SWB_MakePort(msg->msg.std.op1, SWB_DIR_EGRESS);
      if (const SWB_PORT* s = SWB_FindSourcePort(&src)) {
        for (uint32_t j = 1; j <= CountOf(*s); ++j) dests[n++] = s[j];
      }
    }
    for (uint32_t j = 0; j < n; ++j) FlushIfHal(SWB_PortHandle(dests[j]));
    return 0;
  }
  return -1;
}

int SWB_IbdRecv(uint16_t handle, LDX_SOCKET_MSG* msg) {
  const SWB_PORT src =
      SWB_MakePort(handle, (msg->msgFlags & LDX_MsgFlagIngressData) ? SWB_DIR_INGRESS : SWB_DIR_EGRESS);
  SWB_PORT dests[SWB_MAX_SLOTS];
  LDX_SOCKET_MSG* msgs[SWB_MAX_SLOTS];
  uint32_t n = 0;
  {
    IrqOff off;
    const SWB_PORT* s = SWB_FindSourcePort(&src);
    if (s == nullptr) return 0;
    for (uint32_t j = 1; j <= CountOf(*s); ++j) dests[n++] = s[j];
    // Every destination but the last gets a copy sharing the data block.
    for (uint32_t j = 0; j + 1 < n; ++j) {
      msgs[j] = LDX_NumFreeMsgs() > 0 ? LDX_AllocSocketMsg() : nullptr;
      if (msgs[j] == nullptr) continue;
      *msgs[j] = *msg;
      LDX_AddExtDataRef_Unprotected(msgs[j]);
    }
    msgs[n - 1] = msg;
  }
  for (uint32_t j = 0; j < n; ++j) {
    LDX_SOCKET_MSG* m = msgs[j];
    if (m == nullptr) continue;
    m->msgFlags &= ~static_cast<uint32_t>(LDX_MsgFlagIngressData | LDX_MsgFlagEgressData);
    m->msgFlags |= SWB_PortDir(dests[j]) == SWB_DIR_EGRESS ? LDX_MsgFlagIngressData : LDX_MsgFlagEgressData;
    LDX_QueueMsg(SWB_PortHandle(dests[j]), m);
  }
  return 1;
}

void SWB_RemoveDevice_Unprotected(uint16_t handle) {
  SWB_CONNECTION_LIST& l = L();
  uint16_t flush[SWB_MAX_SLOTS];
  uint32_t numFlush = 0;
  auto noteFlush = [&](uint16_t h) {
    if (!IsHalPort(h)) return;
    for (uint32_t k = 0; k < numFlush; ++k) {
      if (flush[k] == h) return;
    }
    flush[numFlush++] = h;
  };
  uint32_t i = 0;
  while (i + 1 < l.used && l.slots[i].handle != SWB_END_HANDLE) {
    SWB_PORT& s = l.slots[i];
    const uint32_t count = CountOf(s);
    if (SWB_PortHandle(s) == handle) {
      for (uint32_t j = i + 1; j <= i + count; ++j) noteFlush(SWB_PortHandle(l.slots[j]));
      RemoveSlots(i, 1 + count);
      continue;
    }
    uint32_t left = count;
    for (uint32_t j = i + 1; j <= i + left;) {
      if (SWB_PortHandle(l.slots[j]) == handle) {
        RemoveSlots(j, 1);
        left--;
      } else {
        ++j;
      }
    }
    if (left == count) {
      i += 1 + count;
    } else if (left == 0) {
      noteFlush(SWB_PortHandle(s));
      RemoveSlots(i, 1);
    } else {
      s.info = static_cast<uint8_t>((s.info & SWB_DIR_BIT) | left);
      i += 1 + left;
    }
  }
  for (uint32_t k = 0; k < numFlush; ++k) swbSendHalShimFlushCommand(flush[k]);
}
