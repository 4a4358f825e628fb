// Event messages to user space: two fixed pools (payloads and headers),
// one queue per open, the four producers and the delivery of Waitmsg.
#pragma once

#include <cstdint>

#include "kvd/kvdprop/kvd_prop.h"

namespace kvd {

constexpr int kNumLargeBufs = 40;
constexpr int kNumMsgHdrs = 80;
// Messages one open may hold queued: its share of both pools, so an open
// that never waits cannot take what the other opens need.
constexpr int kMsgQuotaPerOpen = kNumLargeBufs / kNumUserCbs;
static_assert(kMsgQuotaPerOpen * kNumUserCbs <= kNumMsgHdrs);

// A pool's figures as /proc/sys/kvd/ingress-bufs shows them.
struct KvdPoolStats {
  int32_t bufSize;
  int32_t numBufs;
  int32_t numFree;
  int32_t lowWater;
  int32_t numFailedAllocs;
};

struct KVD_EVENT {
  uint32_t code;
  int32_t arg1;
  int32_t arg2;
  int32_t arg3;
  int32_t arg4;
  const void* ext;  // arg1 bytes, or null
};

extern "C" {
extern KvdPoolStats kvdMsgBufStats;
extern KvdPoolStats kvdMsgHdrStats;

int kvdMsgQueueInit();
int kvdMsgQueueCleanup();
KVD_MSG_PAYLOAD* kvdAllocMsg();
KVD_MSG_HDR* kvdAllocMsgHdr();
void kvdFreeMsgData(KVD_MSG_PAYLOAD* payload);
void kvdFreeMsgHdr(KVD_MSG_HDR* hdr);
int msgEnqueue(KVD_MSG_PAYLOAD* payload, KVD_USER_CB* cb);
KVD_MSG_HDR* kvdMsgDequeue(KVD_USER_CB* cb, int* status);
// Frees every queued message; nobody may be waiting on the queue.
void kvdMsgFlushQueue(KVD_USER_CB* cb);

// 0 when built, -1 when nobody wants it, it is too long or no buffer was free.
int kvdEventQueue(const KVD_EVENT* event);
int kvdSignalQueue(uint32_t eventBits, int streamId, uint16_t slotNum, uint16_t index);
int kvdPacketQueue(int streamId, const KVD_PKT_HDR* pkt, int length);
int kvdListenQueue(int streamId, const KVD_PKT_HDR* pkt, int length);

// Waitmsg: blocks for the open's next message, assembles it in area and
// copies the delivered part to user. 0, the wait's status, or -1 when the
// copy to user failed.
int kvdMsgDeliver(KVD_USER_CB* cb, KVD_MSG* area, void __user* user);
}

}  // namespace kvd
