// The video jitter control: RTP video packets kept in sequence-number order
// in a queue of ten descriptors, two delay estimates and a target delay
// between limits, and one release step per 10 ms tick that hands on all
// packets of one frame together at its play time. Times are 90 kHz ticks
// in 32-bit words. Also the check that keeps video playout in step with
// the audio jitter control of the sync peer.
#pragma once

#include <cstdint>

#include "kvd/framework/ajc/ajc.h"

// The video service's configuration words.
enum {
  VID_CFG_MIN_DELAY = 0,
  VID_CFG_MAX_DELAY = 1,
  VID_CFG_NOMINAL_DELAY = 2,
  VID_CFG_OPTIONS = 3,
  VID_CFG_SYNC_PEER = 4,
  VID_CFG_SYNC_OFFSET = 5,
  VID_CFG_REPORT_PERIOD = 6,
  VID_CFG_PAYLOAD = 22,
  VID_CFG_RESET_PERIOD_HI = 25,
  VID_CFG_RESET_PERIOD_LO = 26,
  VID_CFG_WORDS = 28
};
struct AJC_VID_CONFIG {
  uint16_t w[VID_CFG_WORDS];
};
static_assert(sizeof(AJC_VID_CONFIG) == 56);
#define AJC_VID_NO_PEER 0x00FF

struct AJC_VID_STATUS {
  uint32_t now;
  uint32_t lastArrival;
  uint32_t lastTs;
  int32_t sinceArrival;  // -1: nothing since the last flush
  uint32_t lastArrivedTs;
  uint16_t lastArrivedSeq;
  uint16_t lastReleasedSeq;
  uint32_t lastReleasedTs;
  uint32_t delay;
  uint32_t target;
  uint32_t shortTerm;
  uint32_t longTerm;
  uint32_t span;
  uint32_t gapAcc;
  int16_t holdoff;
  uint16_t spare;
};
static_assert(sizeof(AJC_VID_STATUS) == 56);

struct AJC_VID_STATS {
  uint32_t maxDelay;
  uint16_t offered;
  uint16_t appended;
  uint16_t inserted;
  uint16_t full;
  uint16_t duplicate;
  uint16_t resync;
  uint16_t late;
  uint16_t notTaken;
  uint16_t spare;
  uint16_t deletes;
  uint16_t repeats;
  uint16_t buildouts;
  uint16_t phase;
  uint16_t lost;
  uint32_t decPacketsPerSec;
  uint32_t decStatus[2];
};
static_assert(sizeof(AJC_VID_STATS) == 44);
// Cleared after every status report.
#define AJC_VID_STATS_CLEARED 32

struct JB_VID_PACKET {
  uint32_t ts;
  uint32_t arrival;
  void* pkt;
  uint16_t seq;
  uint16_t spare;
};

// Ten queue slots; a slot holds a native pointer, so its size follows the
// board's pointer width.
#define AJC_VID_QUEUE_SLOTS 10
#define AJC_VID_SLOT_WORDS (sizeof(JB_VID_PACKET) / sizeof(uint16_t))
#define AJC_VID_MEM_WORDS (AJC_VID_QUEUE_SLOTS * AJC_VID_SLOT_WORDS)
#define AJC_VID_MAX_RELEASED 8
#define AJC_VID_FRAME 900
#define AJC_VID_MAX_TARGET 27000

#define AJC_VID_FLAG_RELEASED 0x10
#define AJC_VID_FLAG_ACTIONS 0x20
#define AJC_VID_FLAG_ADAPT 0x40
#define AJC_VID_FLAG_FIXED 0x80

// Frees a dropped packet's buffer chain.
typedef void (*AJC_VID_FREE_FN)(void* ctx, void* pkt);
// Sends the sync-parameter message (AJC_SYNC_PARMS) to the sync peer.
typedef void (*AJC_VID_SYNC_FN)(void* ctx, uint16_t peer, const AJC_SYNC_PARMS* parms);

struct ajc_vid {
  AJC_VID_STATS* stats;
  const AJC_VID_CONFIG* cfg;
  AJC_VID_STATUS* statep;
  AJC_SYNC_REPORT* syncReport;
  JB_VID_PACKET* qBase;
  uint16_t qWords;
  uint16_t head;
  uint16_t slotWords;
  uint16_t count;
  uint16_t capacity;
  uint16_t* memBase;
  uint16_t memWords;
  int32_t shortTermQ10;
  int32_t longTermQ10;
  int32_t minDelay;
  int32_t maxDelay;
  uint16_t windowClock;
  uint16_t frame;
  uint8_t state;
  int8_t pending;
  uint8_t started;
  uint8_t flags;
  void* released[AJC_VID_MAX_RELEASED];
  uint16_t numReleased;
  uint8_t syncActive;
  AJC_SYNC_PARMS syncParms;
  const AJC_SYNC_PARMS* syncArmed;
  uint32_t syncLastTs;
  uint16_t syncSec;
  uint16_t syncMs;
  uint32_t syncRemainder;
  int16_t syncCooldown;
  AJC_VID_FREE_FN freePkt;
  AJC_VID_SYNC_FN sendSync;
  void* ctx;
};

void ajc_vidInit(ajc_vid* obj, uint16_t frameMs, const AJC_VID_CONFIG* cfg, AJC_VID_STATS* stats,
                 AJC_VID_STATUS* status, uint16_t* mem, uint16_t memWords, AJC_SYNC_REPORT* report);
// mem: aligned for JB_VID_PACKET. mode: AJC_RESET_LAYOUT, AJC_RESET_FLUSH, and the jitter mode in bits 0-1.
void ajc_vidReset(ajc_vid* obj, int mode);
void ajc_vidCfg(ajc_vid* obj, int mode);
// -> 1 kept, 0 dropped (its buffer chain freed).
int ajc_vidHandlePacketArrival(ajc_vid* obj, void* pkt, uint32_t ts, uint16_t seq);
// One release step per 10 ms tick; the released packets are in
// obj->released.
void ajc_vidControlPacketRelease(ajc_vid* obj);
// Arms one sync check with the audio side's parameters.
void ajc_vidSetSync(ajc_vid* obj, const AJC_SYNC_PARMS* parms);
// A received sync time: seconds and ms at RTP timestamp lastTs.
void ajc_vidSyncTime(ajc_vid* obj, uint16_t sec, uint16_t ms, uint32_t lastTs);
