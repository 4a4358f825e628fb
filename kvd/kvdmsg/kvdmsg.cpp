#include "kvd/kvdmsg/kvdmsg.h"

#include "kvd/kvdprop/kvd_srtp_ops.h"

namespace kvd {
namespace {

constexpr int kSemMax = 1000;

// The large buffers live in a static area; the headers in one block from
// the allocator.
KVD_MSG_PAYLOAD gLargeBufs[kNumLargeBufs];
KVD_MSG_PAYLOAD* gFreeBufs[kNumLargeBufs];
// The pool's own free count; kvdMsgBufStats shows it (a write there changes
// nothing but the figure).
int gBufsFree;
KVD_MSG_HDR* gHdrArea;
KVD_MSG_HDR* gFreeHdrs;

bool StreamOk(int s) { return s >= 0 && s < kNumStreams; }

void InitPools() {
  for (int i = 0; i < kNumLargeBufs; ++i) gFreeBufs[i] = &gLargeBufs[kNumLargeBufs - 1 - i];
  gBufsFree = kNumLargeBufs;
  kvdMsgBufStats = {static_cast<int32_t>(sizeof(KVD_MSG_PAYLOAD)), kNumLargeBufs, kNumLargeBufs, kNumLargeBufs, 0};
  gFreeHdrs = nullptr;
  for (int i = kNumMsgHdrs - 1; i >= 0; --i) {
    gHdrArea[i].payload = nullptr;
    gHdrArea[i].next = gFreeHdrs;
    gFreeHdrs = &gHdrArea[i];
  }
  kvdMsgHdrStats = {static_cast<int32_t>(sizeof(KVD_MSG_HDR)), kNumMsgHdrs, kNumMsgHdrs, kNumMsgHdrs, 0};
}

// Room left under the open's quota.
bool HasRoom(const KVD_USER_CB& cb) { return cb.queue.count < kMsgQuotaPerOpen; }

// Builds one message for every record that wants it. wants(record) says
// whether the record registered for it; fill(msg) writes it. The caller's
// interest test has passed.
template <class Wants, class Fill, class FailLog>
int Fanout(Wants wants, Fill fill, FailLog failLog) {
  unsigned long flags;
  local_irq_save(flags);
  bool takers[kNumUserCbs] = {};
  bool any = false;
  for (int i = 0; i < kNumUserCbs; ++i) {
    KVD_USER_CB& cb = kvdProp.userCb[i];
    if (!cb.inUse || !wants(cb)) continue;
    if (!HasRoom(cb)) {
      if (cb.dropped++ == 0) printk("kvdmsg: open %d holds %d messages, further ones are dropped\n", i, kMsgQuotaPerOpen);
      continue;
    }
    takers[i] = true;
    any = true;
  }
  if (!any) {
    local_irq_restore(flags);
    return -1;
  }
  KVD_MSG_PAYLOAD* p = kvdAllocMsg();
  if (p == nullptr) {
    local_irq_restore(flags);
    failLog();
    return -1;
  }
  memset(&p->msg, 0, offsetof(KVD_MSG, evt.extData));
  fill(p->msg);
  p->refcount = 0;
  for (int i = 0; i < kNumUserCbs; ++i) {
    if (takers[i] && msgEnqueue(p, &kvdProp.userCb[i]) != 0) break;
  }
  if (p->refcount <= 0) kvdFreeMsgData(p);
  local_irq_restore(flags);
  return 0;
}

int QueuePacket(int kind, int streamId, const KVD_PKT_HDR* pkt, int length, bool listen) {
  if (listen) {
    if (!StreamOk(streamId) || kvdProp.cbCount[kCntListen0 + streamId] == 0) return -1;
  } else if (kvdProp.cbCount[kCntPacket] == 0 &&
             !(StreamOk(streamId) && kvdProp.cbCount[kCntRedirect0 + streamId] != 0)) {
    return -1;
  }
  if (length > kMaxPacketBytes || length < 0) {
    printk(listen ? "kvdmsg: listen packet size (%i bytes) exceeds buffer storage (%i bytes)\n"
                  : "kvdPacketQueue: packet size (%i bytes) exceeds buffer storage (%i bytes)\n",
           length, kMaxPacketBytes);
    return -1;
  }
  return Fanout(
      [&](const KVD_USER_CB& cb) {
        if (listen) return cb.listenCb[streamId] != 0;
        return (StreamOk(streamId) && cb.redirectCb[streamId] != 0) || cb.packetCb != 0;
      },
      [&](KVD_MSG& m) {
        m.kind = kind;
        m.pkt.pktKind = pkt->kind;
        m.pkt.dataPtr = pkt->data;
        m.pkt.streamId = streamId;
        m.pkt.length = length;
        if (length > 0) memcpy(m.pkt.data, reinterpret_cast<const void*>(static_cast<uintptr_t>(pkt->data)), length);
      },
      [&] {
        printk(listen ? "kvdmsg: Failed to allocate msg buffer for listen to callback streamId %i length %i\n"
                      : "kvdmsg: Failed to allocate msg buffer for packet to callback streamId %i length %i\n",
               streamId, length);
      });
}

}  // namespace

extern "C" {

KvdPoolStats kvdMsgBufStats;
KvdPoolStats kvdMsgHdrStats;

int kvdMsgQueueInit() {
  gHdrArea = static_cast<KVD_MSG_HDR*>(kmalloc(sizeof(KVD_MSG_HDR) * kNumMsgHdrs, GFP_KERNEL));
  if (gHdrArea == nullptr) {
    printk("kvdmsg: Fatal error. Failed to allocate memory for msg headers\n");
    return -1;
  }
  InitPools();
  int rc = 0;
  for (int i = 0; i < kNumUserCbs; ++i) {
    KVD_USER_CB& cb = kvdProp.userCb[i];
    cb.queue = {};
    cb.dropped = 0;
    if (bosSemCreate("KVDC", 0, kSemMax, &cb.sem) != BOS_STATUS_OK) {
      printk("kvdmsg: Failed to allocate %ith msg queue semaphore\n", i);
      rc = -1;
    }
  }
  return rc;
}

int kvdMsgQueueCleanup() {
  kfree(gHdrArea);
  gHdrArea = nullptr;
  gFreeHdrs = nullptr;
  int rc = 0;
  for (int i = 0; i < kNumUserCbs; ++i) {
    KVD_USER_CB& cb = kvdProp.userCb[i];
    if (cb.sem == nullptr || bosSemDestroy(&cb.sem) != BOS_STATUS_OK) {
      printk("kvdmsg: Failed to cleanup msg queue semaphore\n");
      rc = -1;
    }
    cb.queue = {};
  }
  return rc;
}

KVD_MSG_PAYLOAD* kvdAllocMsg() {
  unsigned long flags;
  local_irq_save(flags);
  KVD_MSG_PAYLOAD* p = nullptr;
  if (gBufsFree > 0) {
    p = gFreeBufs[--gBufsFree];
    kvdMsgBufStats.numFree = gBufsFree;
    if (gBufsFree < kvdMsgBufStats.lowWater) kvdMsgBufStats.lowWater = gBufsFree;
  } else {
    ++kvdMsgBufStats.numFailedAllocs;
  }
  local_irq_restore(flags);
  return p;
}

KVD_MSG_HDR* kvdAllocMsgHdr() {
  unsigned long flags;
  local_irq_save(flags);
  KVD_MSG_HDR* h = gFreeHdrs;
  if (h != nullptr) {
    gFreeHdrs = h->next;
    h->next = nullptr;
    h->payload = nullptr;
    if (--kvdMsgHdrStats.numFree < kvdMsgHdrStats.lowWater) kvdMsgHdrStats.lowWater = kvdMsgHdrStats.numFree;
  } else {
    ++kvdMsgHdrStats.numFailedAllocs;
  }
  local_irq_restore(flags);
  return h;
}

void kvdFreeMsgData(KVD_MSG_PAYLOAD* payload) {
  if (payload == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  if (gBufsFree < kNumLargeBufs) gFreeBufs[gBufsFree++] = payload;
  kvdMsgBufStats.numFree = gBufsFree;
  local_irq_restore(flags);
}

void kvdFreeMsgHdr(KVD_MSG_HDR* hdr) {
  if (hdr == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  if (hdr->payload != nullptr) {
    if (hdr->payload->refcount <= 0) xchgAssertFailed("msghdr->payload->refcount > 0", "kvdmsg", 237);
    if (--hdr->payload->refcount <= 0) kvdFreeMsgData(hdr->payload);
    hdr->payload = nullptr;
  }
  hdr->next = gFreeHdrs;
  gFreeHdrs = hdr;
  ++kvdMsgHdrStats.numFree;
  local_irq_restore(flags);
}

int msgEnqueue(KVD_MSG_PAYLOAD* payload, KVD_USER_CB* cb) {
  KVD_MSG_HDR* h = kvdAllocMsgHdr();
  if (h == nullptr) {
    printk("kvdmsg: out of message headers\n");
    return -1;
  }
  unsigned long flags;
  local_irq_save(flags);
  h->payload = payload;
  ++payload->refcount;
  if (cb->queue.last != nullptr) {
    cb->queue.last->next = h;
  } else {
    cb->queue.first = h;
  }
  cb->queue.last = h;
  ++cb->queue.count;
  local_irq_restore(flags);
  bosSemGive(&cb->sem);
  return 0;
}

KVD_MSG_HDR* kvdMsgDequeue(KVD_USER_CB* cb, int* status) {
  *status = static_cast<int>(bosSemTake(&cb->sem));
  if (*status != 0) return nullptr;
  unsigned long flags;
  local_irq_save(flags);
  KVD_MSG_HDR* h = cb->queue.first;
  if (h != nullptr) {
    cb->queue.first = h->next;
    if (cb->queue.first == nullptr) cb->queue.last = nullptr;
    h->next = nullptr;
    --cb->queue.count;
  }
  local_irq_restore(flags);
  return h;
}

void kvdMsgFlushQueue(KVD_USER_CB* cb) {
  for (int n = cb->queue.count; n > 0; --n) {
    unsigned long flags;
    local_irq_save(flags);
    KVD_MSG_HDR* h = cb->queue.first;
    if (h != nullptr) {
      cb->queue.first = h->next;
      if (cb->queue.first == nullptr) cb->queue.last = nullptr;
      --cb->queue.count;
    }
    local_irq_restore(flags);
    kvdFreeMsgHdr(h);
  }
  bosSemReset(&cb->sem);
}

int kvdEventQueue(const KVD_EVENT* e) {
  if (kvdProp.cbCount[kCntEvent] == 0) return -1;
  return Fanout([](const KVD_USER_CB& cb) { return cb.eventCb != 0; },
                [&](KVD_MSG& m) {
                  m.kind = kMsgKindEvent;
                  m.evt.code = e->code;
                  m.evt.arg1 = e->arg1;
                  m.evt.arg2 = e->arg2;
                  m.evt.arg3 = e->arg3;
                  m.evt.arg4 = e->arg4;
                  m.evt.extPtr = reinterpret_cast<uintptr_t>(e->ext);
                  int len = e->ext != nullptr ? e->arg1 : 0;
                  if (len < 0) len = 0;
                  if (len > static_cast<int>(sizeof m.evt.extData)) len = sizeof m.evt.extData;
                  m.evt.extLen = len;
                  if (len > 0) memcpy(m.evt.extData, e->ext, len);
                },
                [&] {
                  if (e->ext != nullptr) {
                    printk("kvdmsg: Failed to allocate buffer for extended event message cmd %i len %i\n",
                           static_cast<int>(e->code), e->arg1);
                  } else {
                    printk("kvdmsg: Failed to allocate buffer for event message cmd %i %i %i %i %i\n",
                           static_cast<int>(e->code), e->arg1, e->arg2, e->arg3, e->arg4);
                  }
                });
}

int kvdSignalQueue(uint32_t eventBits, int streamId, uint16_t slotNum, uint16_t index) {
  if (kvdProp.cbCount[kCntSignal] == 0) return -1;
  return Fanout([&](const KVD_USER_CB& cb) { return cb.signalCb != 0 && (cb.sigMask & eventBits) != 0; },
                [&](KVD_MSG& m) {
                  m.kind = kMsgKindSignal;
                  m.sig.eventBits = eventBits;
                  m.sig.streamId = streamId;
                  m.sig.slotNum = slotNum;
                  m.sig.index = index;
                },
                [&] {
                  printk("kvdmsg: Failed to allocate msg buffer for signal event %i streamId %i slotNum %i index %i\n",
                         static_cast<int>(eventBits), streamId, slotNum, index);
                });
}

int kvdPacketQueue(int streamId, const KVD_PKT_HDR* pkt, int length) {
  return QueuePacket(kMsgKindPacket, streamId, pkt, length, false);
}

int kvdListenQueue(int streamId, const KVD_PKT_HDR* pkt, int length) {
  return QueuePacket(kMsgKindListen, streamId, pkt, length, true);
}

int kvdMsgDeliver(KVD_USER_CB* cb, KVD_MSG* area, void __user* user) {
  for (;;) {
    unsigned long flags;
    local_irq_save(flags);
    bool closing = cb->closing != 0;
    if (!closing) ++cb->waiters;
    local_irq_restore(flags);
    if (closing) return -EINTR;
    int status = 0;
    KVD_MSG_HDR* h = kvdMsgDequeue(cb, &status);
    local_irq_save(flags);
    --cb->waiters;
    closing = cb->closing != 0;
    local_irq_restore(flags);
    if (status != 0) return status;
    if (h == nullptr) {
      if (closing) return -EINTR;
      continue;
    }
    memcpy(area, &h->payload->msg, sizeof(KVD_MSG));
    size_t n = 0;
    switch (area->kind) {
      case kMsgKindEvent:
        area->callback = cb->eventCb;
        n = kDeliverEventBytes;
        break;
      case kMsgKindSignal:
        area->callback = cb->signalCb;
        n = kDeliverSignalBytes;
        break;
      case kMsgKindPacket: {
        int s = area->pkt.streamId;
        if (area->pkt.pktKind == kPktKindRtp) {
          area->pkt.dataPtr = reinterpret_cast<uintptr_t>(area->pkt.data);
          int len = area->pkt.length;
          if (kvdSrtpOps.srtpIngress(s, area->pkt.data, &len, kMaxPacketBytes) != 0) {
            printk("kvdmsg: Failed to encrypt packet\n");
            kvdFreeMsgHdr(h);
            continue;
          }
          area->pkt.length = len;
        }
        area->callback = StreamOk(s) && cb->redirectCb[s] != 0 ? cb->redirectCb[s] : cb->packetCb;
        n = kDeliverPacketBytes;
        break;
      }
      case kMsgKindListen: {
        int s = area->pkt.streamId;
        area->callback = StreamOk(s) ? cb->listenCb[s] : 0;
        n = kDeliverPacketBytes;
        break;
      }
      default:
        break;
    }
    int rc = 0;
    if (n != 0 && kvdCopyToUser(user, area, n) != 0) rc = -1;
    kvdFreeMsgHdr(h);
    return rc;
  }
}

}  // extern "C"

}  // namespace kvd
