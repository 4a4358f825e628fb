// The adaptive jitter control: frames kept in timestamp order in the codec
// service's jitter memory, two delay estimates, a target delay adapted
// between limits, and one release decision per decoder frame (play,
// repeat, delete, comfort noise) through the buildout, active, silence and
// underrun states. Times are 8 kHz samples in wrapping 16-bit words.
#pragma once

#include <cstdint>

#include "kvd/framework/ajc/ajc_store.h"

#define HAPI_PKT_VC_ALG_MAX 63
// Per codec type: packet time (samples), decoder wrapper words, payload
// bytes per packet time (0: unsupported) and the underrun replay limit.
extern const uint16_t hsgpvepackettime[HAPI_PKT_VC_ALG_MAX];
extern const uint16_t pvedecinstsize[HAPI_PKT_VC_ALG_MAX];
extern const uint16_t hsgpvepktsize[HAPI_PKT_VC_ALG_MAX];
extern const uint16_t hsgpvepacketreplay[HAPI_PKT_VC_ALG_MAX];
struct AJC_TABLES {
  const uint16_t* packetTime;
  const uint16_t* decInstSize;
  const uint16_t* pktSize;
  const uint16_t* replay;
};
extern const AJC_TABLES ajcTableEntries;

#define AJC_SID_GENERIC 0x41
#define AJC_SID_G729 0x42
#define AJC_SID_G7231 0x43
#define AJC_SID_GSMAMR 0x44
#define AJC_NO_CODEC 0xFF
#define AJC_MEM_WORDS 5986

struct AJC_CONFIG {
  uint16_t minDelay;
  uint16_t maxDelay;
  uint16_t nominalDelay;
  uint16_t options;
  uint16_t fixedDelay;
  uint16_t syncPeer;
};
#define AJC_OPT_NO_ADAPT 0x0080
#define AJC_OPT_SYNC 0x1000

struct AJC_STATUS {
  uint16_t now;
  uint16_t lastTs;
  uint16_t sinceArrival;
  uint16_t lastArrivedTs;
  uint16_t lastReleasedTs;
  uint16_t delay;
  uint16_t target;
  uint16_t shortTerm;
  uint16_t longTerm;
  uint16_t span;
  uint16_t gapAcc;
  int16_t holdoff;
  uint16_t currentDec;
  uint16_t lastArrival;
  uint16_t encCodec;
  uint16_t encPacketTime;
  uint16_t encPacketBytes;
  uint16_t unused;
};
static_assert(sizeof(AJC_STATUS) == 36);

// AJC_STATS words.
enum {
  AJC_ST_MAX_DELAY = 0,
  AJC_ST_APPENDED = 2,
  AJC_ST_INSERTED = 3,
  AJC_ST_FULL = 4,
  AJC_ST_DUPLICATE = 5,
  AJC_ST_RESYNC = 6,
  AJC_ST_LATE = 7,
  AJC_ST_PASSED = 8,
  AJC_ST_UNDERRUN = 9,
  AJC_ST_DELETE = 10,
  AJC_ST_REPEAT = 11,
  AJC_ST_BUILDOUT = 12,
  AJC_ST_PHASE = 13,
  AJC_ST_QUEUED = 14,
  AJC_ST_CLASS0 = 15,
  AJC_ST_ENC_SILENCE = 20,
  AJC_ST_ENC_VOICE = 21,
  AJC_ST_ENC_SID = 22,
  AJC_ST_ENC_TONE = 23,
  AJC_NUM_STATS = 24
};
struct AJC_STATS {
  uint16_t w[AJC_NUM_STATS];
};
static_assert(sizeof(AJC_STATS) == 48);

struct AJC_SYNC_PARMS {
  uint16_t margin;
  uint16_t refSec;
  uint16_t refMs;
  uint16_t noIncrease;
  uint16_t offset;
  uint16_t unused;
};
struct AJC_SYNC_REPORT {
  uint16_t senderMs;
  uint16_t refMs;
  uint16_t diff;
  uint16_t lock;
};

#define AJC_STATE_BUILDOUT 0
#define AJC_STATE_ACTIVE 1
#define AJC_STATE_SILENCE 2
#define AJC_STATE_UNDERRUN 3

#define AJC_FLAG_RELEASED 0x08
#define AJC_FLAG_ACTIONS 0x10
#define AJC_FLAG_ADAPT 0x20
#define AJC_FLAG_FIXED 0x40
#define AJC_FLAG_LOW_ENERGY 0x80

#define AJC_RESET_LAYOUT 0x8
#define AJC_RESET_FLUSH 0x4
#define AJC_MODE_KEEP 0
#define AJC_MODE_ADAPTIVE 1
#define AJC_MODE_FIXED 2

#define AJC_EVT_CNG 0x2C8
#define AJC_SYNC_MSG 0x4500

// Events to the host and sync messages to the peer, as the codec service
// sends them.
typedef void (*AJC_EVENT_FN)(void* ctx, uint16_t event, uint16_t op1, uint16_t op2);
typedef void (*AJC_SYNC_FN)(void* ctx, uint16_t peer, const uint16_t msg[4]);

struct ajc_obj {
  AJC_STATS* stats;
  const AJC_CONFIG* cfg;
  AJC_STATUS* statep;
  JB_PACKET* qBase;
  uint16_t qWords;
  uint16_t head;
  uint16_t slotWords;
  uint16_t count;
  uint16_t capacity;
  uint16_t* memBase;
  uint16_t memWords;
  const AJC_TABLES* tables;
  JB_PAYLOAD_STORE store;
  AJC_DECINT pktInfo;
  int32_t shortTermQ7;
  int32_t longTermQ7;
  int16_t activity;
  uint16_t ptime;
  uint16_t cngTime;
  int16_t sidHoldoff;
  int32_t minDelay;
  int32_t maxDelay;
  uint16_t windowClock;
  uint16_t accumulated;
  uint16_t frame;
  uint16_t repeats;
  uint8_t state;
  int8_t pending;
  uint8_t flags;
  AJC_SYNC_PARMS syncParms;
  const AJC_SYNC_PARMS* syncArmed;
  AJC_SYNC_REPORT* syncReport;
  uint8_t syncHold;
  uint8_t syncActive;
  int16_t syncCooldown;
  uint16_t syncSec;
  uint16_t syncMs;
  uint16_t syncLastTs;
  AJC_EVENT_FN event;
  AJC_SYNC_FN sendSync;
  void* ctx;
};

void ajcInit(ajc_obj* obj, uint16_t frame, const AJC_CONFIG* cfg, AJC_STATS* stats, AJC_STATUS* status, uint16_t* mem,
             uint16_t memWords, const AJC_TABLES* tables, AJC_SYNC_REPORT* report);
void ajcReset(ajc_obj* obj, int type, int mode);
int ajcCfg(ajc_obj* obj, int mode);
// -> 1 kept, 0 dropped (its payload block freed).
int ajcHandlePacketArrival(ajc_obj* obj, JB_PACKET* frame, int index);
// One release step per decoder frame; the released frames are in
// obj->pktInfo. -> pending.
int ajcControlPacketRelease(ajc_obj* obj);
// Arms one sync check with the parameters of command 0x20B.
void ajcSetSync(ajc_obj* obj, const AJC_SYNC_PARMS* parms);
// A received sync time (from an RTCP sender report).
void ajcSyncTime(ajc_obj* obj, uint16_t sec, uint16_t ms);
// The payload store's free block for an arriving frame (-1: none).
int ajcAllocPayload(ajc_obj* obj);
