// The driver's one block of global state, kvdProp, with the per-open user
// callback records, and the user-copy helpers used across the driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/uapi/kvd.h"
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "platform/kernel/kapi.h"

namespace kvd {

constexpr int kNumStreams = 4;
constexpr int kVideoStream = 3;
constexpr int kNumDevices = 2;
constexpr int kNumUserCbs = 3;
constexpr int kNumCountries = 10;

// A payload: a reference count and one message, shared by every open that
// queued it.
struct KVD_MSG_PAYLOAD {
  int32_t refcount;
  uint32_t pad;
  KVD_MSG msg;
};
static_assert(offsetof(KVD_MSG_PAYLOAD, msg) == 8);

// One queued message of one open.
struct KVD_MSG_HDR {
  KVD_MSG_HDR* next;
  KVD_MSG_PAYLOAD* payload;
};

struct KvdMsgQueue {
  KVD_MSG_HDR* first;
  KVD_MSG_HDR* last;
  int32_t count;
};

// Per-open callbacks (user addresses, never called by the driver) and the
// open's message queue.
struct KVD_USER_CB {
  UserAddr signalCb;
  UserAddr eventCb;
  UserAddr packetCb;
  UserAddr redirectCb[kNumStreams];
  UserAddr listenCb[kNumStreams];
  KvdMsgQueue queue;
  BOS_SEM sem;  // "KVDC": one count per queued message
  int32_t inUse;
  uint32_t sigMask;
  int32_t dropped;  // messages refused because the open was at its quota
  int32_t waiters;  // threads in Waitmsg
  int32_t closing;  // the open is being released: waits end
};
static_assert(offsetof(KVD_USER_CB, redirectCb) == 24 && offsetof(KVD_USER_CB, listenCb) == 56);
static_assert(offsetof(KVD_USER_CB, queue) == 88);

// Callback counters, in the order /proc/sys/kvd/callbacks shows them.
enum KvdCbCounter : int {
  kCntSignal = 0,
  kCntEvent = 1,
  kCntPacket = 2,
  kCntRedirect0 = 3,
  kCntListen0 = 7,
  kNumCbCounters = 11,
};

struct KvdStreamEntry {
  int32_t state;  // 0 free, 1 created
  uint16_t netVhd;
  uint16_t vhdKind;  // 3 voice, 5 video
  uint16_t vhdMode;  // 0 idle, 2 active
  uint16_t pad[3];
};
static_assert(sizeof(KvdStreamEntry) == 16);

struct KvdStreamSlot {
  int32_t mediaType;  // 0 voice, 1 video
  uint8_t present;
  uint8_t pad[3];
};
static_assert(sizeof(KvdStreamSlot) == 8);

constexpr int kStreamCreated = 1;
constexpr uint16_t kVhdModeActive = 2;

// Statistics words per region, as /proc/sys/kvd shows them.
constexpr int kRtpStatWords = 16;
constexpr int kPveStatWords = 20;
constexpr int kPveStateWords = 17;
constexpr int kVidStatWords = 30;
constexpr int kVidStateWords = 15;
constexpr int kSyncWords = 4;
constexpr int kNumAudSync = 3;
constexpr int kDspUsageWords = 4;  // minimum, maximum, average, current
constexpr int kNetStatWords = 6;
constexpr int kPerfWords = 19;

struct KVD_PROP {
  KvdStreamEntry streams[kNumStreams];
  uint16_t halHandle[kNumDevices];
  uint16_t lineVhd[kNumDevices];
  int32_t attached[kNumStreams][2];
  uint8_t devices[kNumDevices][384];
  uint8_t streamParm[kNumStreams][812];
  KvdStreamSlot slots[kNumStreams];
  int32_t rtpStats[kNumStreams][kRtpStatWords];
  uint8_t netThreads[kNumStreams][16];
  uint8_t devWrite[kNumDevices][168];
  uint8_t streamWrite[16];
  KVD_USER_CB userCb[kNumUserCbs];
  int32_t cbCount[kNumCbCounters];
  int32_t pveStats[kNumStreams][kPveStatWords];
  int32_t pveState[kNumStreams][kPveStateWords];
  int32_t vidStats[kVidStatWords];
  uint32_t vidState[kVidStateWords];
  int32_t audSync[kNumAudSync][kSyncWords];
  int32_t vidSync[kSyncWords];
  int32_t dspUsage[kDspUsageWords];
  int32_t netStats[kNumStreams][kNetStatWords];
  int32_t perfSummary[kPerfWords];
  int32_t country;
  uint8_t videoFlag;
};

// The sizes /proc/sys/kvd shows.
static_assert(sizeof(KVD_PROP::pveState) == 272 && sizeof(KVD_PROP::pveStats) == 320);
static_assert(sizeof(KVD_PROP::rtpStats) == 256 && sizeof(KVD_PROP::vidStats) == 120);
static_assert(sizeof(KVD_PROP::vidState) == 60 && sizeof(KVD_PROP::audSync) == 48);
static_assert(sizeof(KVD_PROP::vidSync) == 16 && sizeof(KVD_PROP::rtpStats[0]) == 64);
static_assert(sizeof(KVD_PROP::perfSummary) == 76 && sizeof(KVD_PROP::cbCount) == 44);
static_assert(sizeof(KVD_PROP::netStats) == 96 && sizeof(KVD_PROP::dspUsage) == 16);

extern "C" {
extern KVD_PROP kvdProp;
// Non-zero turns on the driver's call traces (/proc/sys/kvd/debug-trace).
extern int kvdDebugTrace;

// Both return the number of bytes not copied (0, or n when the user range
// is not accessible); a failed copy from the user zero-fills the target.
unsigned long kvdCopyToUser(void __user* to, const void* from, unsigned long n);
unsigned long kvdCopyFromUser(void* to, const void __user* from, unsigned long n);

// A failed consistency check: prints it and halts the calling thread.
[[noreturn]] void kvdAssertFailed(const char* expr, const char* file, int line);
}

inline void __user* UserPtr(UserAddr a) { return reinterpret_cast<void __user*>(static_cast<uintptr_t>(a)); }

}  // namespace kvd
