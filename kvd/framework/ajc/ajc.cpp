#include "kvd/framework/ajc/ajc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

namespace {

constexpr int32_t kQ7Max = 1024000;
constexpr int kMaxTarget = 2400;
constexpr int kJump = 4800;
constexpr int kArrivalJump = 9600;
constexpr int16_t kHoldoffFloor = -2000;
constexpr int16_t kBuildoutHoldoff = 15000;
constexpr uint16_t kNothingArrived = 0xFFFF;
constexpr uint16_t kCngMax = 64999;

int16_t D(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)); }
uint16_t Sat(uint16_t v) { return v < 0xFFFF ? static_cast<uint16_t>(v + 1) : v; }
void Count(ajc_obj* o, int word) { o->stats->w[word] = Sat(o->stats->w[word]); }
void CountWrap(ajc_obj* o, int word) { ++o->stats->w[word]; }

bool Actions(const ajc_obj* o) { return (o->flags & AJC_FLAG_ACTIONS) != 0; }
bool Adapt(const ajc_obj* o) { return (o->flags & AJC_FLAG_ADAPT) != 0; }

int Hi(const ajc_obj* o) {
  const int m = o->cfg->maxDelay;
  return m >= 1 && m <= kMaxTarget ? m : kMaxTarget;
}

int ClampWith(const ajc_obj* o, int x, int lo) {
  const int hi = Hi(o);
  lo = std::min(lo, hi);
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  return x;
}

int Clamp(const ajc_obj* o, int x) { return ClampWith(o, x, o->cfg->nominalDelay); }

void SetTarget(ajc_obj* o, int x) { o->statep->target = static_cast<uint16_t>(Clamp(o, x)); }

void Estimates(ajc_obj* o) {
  o->statep->shortTerm = static_cast<uint16_t>(o->shortTermQ7 / 128);
  o->statep->longTerm = static_cast<uint16_t>(o->longTermQ7 / 128);
}

void Holdoff(ajc_obj* o, int atLeast) {
  o->statep->holdoff = static_cast<int16_t>(std::max<int>(o->statep->holdoff, atLeast));
}

bool CanDelete(const ajc_obj* o) {
  return o->statep->shortTerm >= o->cfg->minDelay + o->ptime && o->statep->longTerm >= o->cfg->nominalDelay + o->ptime;
}

JB_PACKET* Slot(ajc_obj* o, int i) { return &o->qBase[(o->head + i) % o->capacity]; }
JB_PACKET* Head(ajc_obj* o) { return o->count > 0 ? Slot(o, 0) : nullptr; }

// Duration of a frame by its type.
uint16_t Duration(const ajc_obj* o, uint16_t type) {
  const int cls = JB_CLASS(type), code = JB_CODE(type);
  if (cls == JB_CLASS_SID) {
    if (code == AJC_SID_G7231) return o->tables->packetTime[9];
    if (code == AJC_SID_G729) return o->tables->packetTime[7];
    return o->ptime;
  }
  return code < HAPI_PKT_VC_ALG_MAX ? o->tables->packetTime[code] : o->ptime;
}

void FreePayload(ajc_obj* o, const JB_PACKET* f) { decoder_copyPayload(&o->store, f, nullptr, 0, JB_FREE); }

void Flush(ajc_obj* o) {
  const int type = o->statep->currentDec < HAPI_PKT_VC_ALG_MAX ? o->statep->currentDec : 0;
  ajcReset(o, type, AJC_RESET_FLUSH);
}

void initBuildout(ajc_obj* o) {
  o->flags = static_cast<uint8_t>(o->flags & ~AJC_FLAG_LOW_ENERGY);
  o->minDelay = 32767;
  o->repeats = 0;
  o->maxDelay = 0;
  o->windowClock = 0;
  o->state = AJC_STATE_BUILDOUT;
  o->pending = 0;
  o->statep->holdoff = kBuildoutHoldoff;
  o->statep->gapAcc = 0;
  o->syncActive = 0;
}

void Release(ajc_obj* o, const JB_PACKET& p) {
  XCHG_ASSERT(!(o->flags & AJC_FLAG_RELEASED));
  XCHG_ASSERT(o->pktInfo.numCurrPkt <= 1);
  o->flags |= AJC_FLAG_RELEASED;
  if (o->pktInfo.numCurrPkt == 0) {
    o->pktInfo.pkt1 = p;
  } else {
    o->pktInfo.pkt2 = p;
  }
  if (o->pktInfo.numCurrPkt < 2) ++o->pktInfo.numCurrPkt;
}

void phaseDiscontinuity(ajc_obj* o, int a, bool reset) {
  o->pending = 0;
  Holdoff(o, 5250);
  Count(o, AJC_ST_PHASE);
  if (a == 0) return;
  o->statep->lastTs = static_cast<uint16_t>(o->statep->lastTs + a);
  o->longTermQ7 = std::clamp<int32_t>(o->longTermQ7 - 128 * a, 0, kQ7Max);
  o->maxDelay -= a;
  if (reset) {
    o->minDelay = 0;
    o->shortTermQ7 = 0;
  } else {
    o->shortTermQ7 = std::clamp<int32_t>(o->shortTermQ7 - 128 * a, 0, kQ7Max);
    o->minDelay -= a;
  }
  Estimates(o);
}

void playoutComfortNoise(ajc_obj* o) {
  if (o->cngTime <= kCngMax) o->cngTime = static_cast<uint16_t>(o->cngTime + o->ptime / 8);
  o->activity = static_cast<int16_t>(o->activity - o->activity / 256);
  o->windowClock = static_cast<uint16_t>(o->windowClock + o->ptime / 8);
  Release(o, JB_PACKET{JB_CLASS_CNG << 8, 0, 0, 0});
}

int playoutRepeat(ajc_obj* o) {
  Count(o, AJC_ST_REPEAT);
  ++o->repeats;
  if (o->pending > 0) {
    if (Adapt(o) && o->pending == 1) SetTarget(o, o->statep->target + std::min<int>(o->ptime, 400));
    phaseDiscontinuity(o, -o->ptime, false);
    if (o->state == AJC_STATE_SILENCE) return 0;
  }
  o->windowClock = static_cast<uint16_t>(o->windowClock + o->ptime / 8);
  Release(o, JB_PACKET{JB_CLASS_REPEAT << 8, 0, 0, 0});
  return 1;
}

// The head leaves the queue and is played.
void playout(ajc_obj* o, bool decide) {
  AJC_STATUS* st = o->statep;
  JB_PACKET p = *Head(o);
  st->lastTs = p.ts;
  st->gapAcc = 0;
  XCHG_ASSERT(o->count < 2000);
  o->head = static_cast<uint16_t>((o->head + 1) % o->capacity);
  --o->count;
  o->ptime = Duration(o, p.type);
  const int delay = std::max<int>(D(st->now, p.arrival), 0);
  st->delay = static_cast<uint16_t>(delay);
  int step = o->ptime;
  if (o->activity < 1000) {
    step *= 4;
  } else if (o->activity < 2000) {
    step *= 2;
  } else if (o->activity < 4000) {
  } else if (o->activity < 8000) {
    step /= 2;
  } else if (o->activity < 16000) {
    step /= 4;
  } else {
    step /= 8;
  }
  o->shortTermQ7 = std::min<int32_t>({o->shortTermQ7 + step, kQ7Max, delay * 128});
  o->minDelay = std::min<int32_t>(o->minDelay, delay);
  const bool sid = JB_CLASS(p.type) == JB_CLASS_SID;
  if (o->sidHoldoff > 0) {
    o->longTermQ7 = std::max(o->longTermQ7, o->shortTermQ7);
  } else {
    if (o->longTermQ7 > step) o->longTermQ7 -= step;
    o->longTermQ7 = std::max<int32_t>(o->longTermQ7, delay * 128);
    if (!sid && delay > o->stats->w[AJC_ST_MAX_DELAY]) o->stats->w[AJC_ST_MAX_DELAY] = static_cast<uint16_t>(delay);
    o->maxDelay = std::max<int32_t>(o->maxDelay, delay);
  }
  Estimates(o);
  if (sid) {
    if (o->cngTime <= kCngMax) o->cngTime = static_cast<uint16_t>(o->cngTime + o->ptime / 8);
    o->activity = static_cast<int16_t>(o->activity - o->activity / 256);
    o->windowClock = static_cast<uint16_t>(o->windowClock + o->ptime / 8);
  } else {
    o->activity = static_cast<int16_t>(o->activity + (32767 - o->activity) / 256);
    o->windowClock = static_cast<uint16_t>(o->windowClock + 5 * o->ptime / 8);
    o->cngTime = 0;
  }
  if (decide && o->pending == 0 && Actions(o) && o->state == AJC_STATE_ACTIVE && st->holdoff <= 5000) {
    if (CanDelete(o)) {
      o->pending = -1;
      Holdoff(o, 5000);
    }
    if (o->cfg->minDelay > st->shortTerm) {
      o->pending = 1;
      Holdoff(o, 5000);
    }
  }
  if (Adapt(o) && st->holdoff <= kHoldoffFloor) {
    const int need = o->cfg->minDelay + st->longTerm - st->shortTerm;
    int target = st->target;
    if (need >= target + o->ptime) target = Clamp(o, target + std::min<int>(o->ptime, 400));
    if (st->target - o->ptime >= need) target = Clamp(o, st->target - o->ptime);
    st->target = static_cast<uint16_t>(target);
    st->holdoff = 0;
  }
  st->lastReleasedTs = p.ts;
  Release(o, p);
}

void enterBuildout(ajc_obj* o) {
  Count(o, AJC_ST_RESYNC);
  initBuildout(o);
}

void enterActive(ajc_obj* o) {
  o->state = AJC_STATE_ACTIVE;
  playout(o, true);
  if (JB_CLASS(o->pktInfo.numCurrPkt == 2 ? o->pktInfo.pkt2.type : o->pktInfo.pkt1.type) == JB_CLASS_SID) {
    o->state = AJC_STATE_SILENCE;
  }
}

int packetDelete(ajc_obj* o, JB_PACKET* h) {
  AJC_STATUS* st = o->statep;
  int result = 0;
  const bool inSeq = h != nullptr && std::abs(D(h->ts, st->lastTs)) <= o->ptime / 2;
  if (inSeq) {
    if (o->count < 2) return 0;
    JB_PACKET* n = Slot(o, 1);
    if (JB_CLASS(h->type) == JB_CLASS_SID || JB_CLASS(n->type) == JB_CLASS_SID || D(n->ts, h->ts) != o->ptime) {
      return 0;
    }
    XCHG_ASSERT(o->count < 2000);
    const JB_PACKET gone = *h;
    o->head = static_cast<uint16_t>((o->head + 1) % o->capacity);
    --o->count;
    Count(o, AJC_ST_DELETE);
    o->ptime = Duration(o, gone.type);
    st->lastReleasedTs = gone.ts;
    XCHG_ASSERT(o->pktInfo.numCurrPkt == 0);
    o->pktInfo.pkt1 = gone;
    o->pktInfo.pkt1.type = static_cast<uint16_t>(JB_CLASS_DELETE << 8 | JB_CODE(gone.type));
    o->pktInfo.numCurrPkt = 1;
    result = -1;
  }
  if (Adapt(o) && o->pending == -1) SetTarget(o, st->target - o->ptime);
  phaseDiscontinuity(o, o->ptime, false);
  return result;
}

int servicePendingAction(ajc_obj* o, JB_PACKET* h) {
  if (o->pending < 0) {
    if (CanDelete(o)) return packetDelete(o, h);
    o->pending = 0;
    return 0;
  }
  if (o->pending > 0) {
    if (o->cfg->minDelay == 0 || o->cfg->minDelay > o->statep->shortTerm) return playoutRepeat(o);
    o->pending = 0;
  }
  return 0;
}

void enterUnderrun(ajc_obj* o) {
  Count(o, AJC_ST_UNDERRUN);
  o->statep->gapAcc = 0;
  o->state = AJC_STATE_UNDERRUN;
}

void releaseBuildout(ajc_obj* o, JB_PACKET* h) {
  AJC_STATUS* st = o->statep;
  st->span = 0;
  if (h == nullptr) {
    playoutComfortNoise(o);
    return;
  }
  int span = 0;
  uint16_t expected = h->arrival;
  for (int i = 1; i < o->count; ++i) {
    const JB_PACKET* prev = Slot(o, i - 1);
    const JB_PACKET* f = Slot(o, i);
    expected = static_cast<uint16_t>(expected + D(f->ts, prev->ts));
    span = std::max<int>(span, D(expected, f->arrival));
  }
  st->span = static_cast<uint16_t>(span);
  if (span + std::max<int>(D(st->now, h->arrival), 0) < st->target) {
    playoutComfortNoise(o);
    return;
  }
  st->lastTs = h->ts;
  if (JB_CLASS(h->type) == JB_CLASS_SID) {
    playout(o, false);
    st->sinceArrival = kNothingArrived;
    return;
  }
  Count(o, AJC_ST_BUILDOUT);
  enterActive(o);
}

void releaseUnderrun(ajc_obj* o, JB_PACKET* h);

void releaseActive(ajc_obj* o, JB_PACKET* h) {
  AJC_STATUS* st = o->statep;
  if (o->pending != 0 && ((o->flags & AJC_FLAG_LOW_ENERGY) != 0 || st->holdoff <= 0)) {
    const int r = servicePendingAction(o, h);
    if (r > 0) return;
    if (r < 0) h = Head(o);
  }
  if (h == nullptr) {
    enterUnderrun(o);
    releaseUnderrun(o, nullptr);
    return;
  }
  const int d = D(h->ts, st->lastTs);
  if (std::abs(d) <= o->ptime / 2) {
    playout(o, true);
  } else if (std::abs(d) > kJump) {
    enterBuildout(o);
    releaseBuildout(o, h);
    return;
  } else if (d < 0) {
    if (Adapt(o) && st->gapAcc != 0) SetTarget(o, st->target + std::min<int>(-d, 400));
    phaseDiscontinuity(o, d, true);
    playout(o, true);
  } else {
    st->gapAcc = static_cast<uint16_t>(st->gapAcc + o->ptime);
    playoutRepeat(o);
    return;
  }
  const JB_PACKET& played = o->pktInfo.numCurrPkt == 2 ? o->pktInfo.pkt2 : o->pktInfo.pkt1;
  if (JB_CLASS(played.type) == JB_CLASS_SID) o->state = AJC_STATE_SILENCE;
}

void releaseSilence(ajc_obj* o, JB_PACKET* h) {
  AJC_STATUS* st = o->statep;
  if (h == nullptr) {
    if (o->pending != 0) {
      const int rc = servicePendingAction(o, nullptr);
      XCHG_ASSERT(rc == 0);
    }
    if (o->cngTime > kCngMax || st->sinceArrival > 28000) {
      enterBuildout(o);
      releaseBuildout(o, nullptr);
      return;
    }
    playoutComfortNoise(o);
    return;
  }
  const int d = D(h->ts, st->lastTs);
  if (std::abs(d) > kJump) {
    enterBuildout(o);
    releaseBuildout(o, h);
  } else if (std::abs(d) <= o->ptime / 2) {
    st->lastTs = h->ts;
    enterActive(o);
  } else if (d < 0) {
    phaseDiscontinuity(o, d, true);
    st->lastTs = h->ts;
    enterActive(o);
  } else {
    playoutComfortNoise(o);
  }
}

void releaseUnderrun(ajc_obj* o, JB_PACKET* h) {
  AJC_STATUS* st = o->statep;
  const int d = h != nullptr ? D(h->ts, st->lastTs) : 0;
  if (h == nullptr || (d > o->ptime / 2 && d <= kJump)) {
    st->gapAcc = static_cast<uint16_t>(st->gapAcc + o->ptime);
    const uint16_t limit = o->tables->replay[st->currentDec < HAPI_PKT_VC_ALG_MAX ? st->currentDec : 0];
    if (st->gapAcc <= limit) {
      playoutRepeat(o);
    } else if (st->gapAcc > kMaxTarget) {
      o->state = AJC_STATE_SILENCE;
      playoutComfortNoise(o);
    } else {
      playoutComfortNoise(o);
    }
    return;
  }
  if (std::abs(d) > kJump) {
    enterBuildout(o);
    releaseBuildout(o, h);
    return;
  }
  if (d < 0) phaseDiscontinuity(o, d, true);
  st->lastTs = h->ts;
  const int g = D(h->ts, st->lastReleasedTs);
  const int e = o->ptime + st->gapAcc - g;
  if (Adapt(o) && g > 0 && e > 0) SetTarget(o, st->target + std::min(e, 400));
  st->gapAcc = 0;
  enterActive(o);
}

void ajcSyncCheck(ajc_obj* o) {
  AJC_STATUS* st = o->statep;
  o->syncMs = static_cast<uint16_t>(o->syncMs + D(st->lastTs, o->syncLastTs) / 8);
  o->syncLastTs = st->lastTs;
  if (o->syncArmed != nullptr) {
    const AJC_SYNC_PARMS* p = o->syncArmed;
    o->syncArmed = nullptr;
    const int sender = o->syncSec * 1000 + o->syncMs;
    const int ref = p->refSec * 1000 + p->refMs;
    const int diff = sender - ref;
    const int x = diff - static_cast<int16_t>(p->offset);
    AJC_SYNC_REPORT* r = o->syncReport;
    if (r != nullptr) {
      r->senderMs = static_cast<uint16_t>(sender);
      r->refMs = static_cast<uint16_t>(ref);
      r->diff = static_cast<uint16_t>(diff);
    }
    bool locked = r != nullptr && r->lock == 1;
    if (o->syncCooldown > 0) {
      o->syncCooldown = static_cast<int16_t>(o->syncCooldown - o->frame / 8);
    } else if (std::abs(x) > 250) {
      if (locked && r != nullptr) r->lock = 0;
      if (locked) o->syncCooldown = 300;
    } else if (!locked && std::abs(x) > 200) {
    } else {
      if (!locked && r != nullptr) r->lock = 1;
      const int h = o->ptime / 8;
      if (x <= -h) {
        if (o->pending != -1 && CanDelete(o)) o->pending = -1;
        o->syncHold = 0;
      } else if (x >= h) {
        if (p->noIncrease == 0) o->pending = 1;
        o->syncHold = 1;
      } else if (p->noIncrease == 0) {
        o->syncHold = 1;
      }
    }
  }
  if (o->pending == -1 && o->syncHold == 1) o->pending = 0;
}

void SendSyncMessage(ajc_obj* o) {
  const AJC_STATUS* st = o->statep;
  const int m = o->syncArmed != nullptr ? std::max<int>(o->ptime, 8 * o->syncArmed->margin) : o->ptime;
  const uint16_t ready = st->shortTerm >= o->cfg->minDelay + m && st->longTerm >= o->cfg->nominalDelay + m;
  const uint16_t msg[4] = {static_cast<uint16_t>(o->ptime / 8), o->syncSec,
                           static_cast<uint16_t>(o->syncMs + D(st->lastTs, o->syncLastTs) / 8), ready};
  if (o->cfg->syncPeer != 0x00FF && o->sendSync != nullptr) o->sendSync(o->ctx, o->cfg->syncPeer, msg);
}

}  // namespace

void ajcInit(ajc_obj* obj, uint16_t frame, const AJC_CONFIG* cfg, AJC_STATS* stats, AJC_STATUS* status, uint16_t* mem,
             uint16_t memWords, const AJC_TABLES* tables, AJC_SYNC_REPORT* report) {
  memset(obj, 0, sizeof *obj);
  obj->cfg = cfg;
  obj->stats = stats;
  obj->statep = status;
  obj->memBase = mem;
  obj->memWords = memWords;
  obj->tables = tables;
  obj->syncReport = report;
  obj->frame = frame;
  obj->slotWords = 4;
  status->currentDec = AJC_NO_CODEC;
  ajcReset(obj, 39, AJC_RESET_LAYOUT | AJC_MODE_ADAPTIVE);
}

int ajcCfg(ajc_obj* o, int mode) {
  XCHG_ASSERT(mode >= 0 && mode <= 2);
  if (mode == AJC_MODE_ADAPTIVE) o->flags = static_cast<uint8_t>(o->flags & ~AJC_FLAG_FIXED);
  if (mode == AJC_MODE_FIXED) o->flags |= AJC_FLAG_FIXED;
  if ((o->flags & AJC_FLAG_FIXED) != 0) {
    o->statep->target = o->cfg->fixedDelay != 0 ? o->cfg->fixedDelay : 1200;
    o->flags = static_cast<uint8_t>(o->flags & ~(AJC_FLAG_ACTIONS | AJC_FLAG_ADAPT));
    return 1;
  }
  o->flags |= AJC_FLAG_ACTIONS | AJC_FLAG_ADAPT;
  o->statep->target = static_cast<uint16_t>(ClampWith(o, o->cfg->nominalDelay, o->cfg->minDelay));
  if ((o->cfg->options & AJC_OPT_NO_ADAPT) != 0 ||
      (o->cfg->nominalDelay == o->cfg->maxDelay && o->cfg->nominalDelay != 0)) {
    o->flags = static_cast<uint8_t>(o->flags & ~AJC_FLAG_ADAPT);
  }
  return 1;
}

void ajcReset(ajc_obj* o, int type, int mode) {
  AJC_STATUS* st = o->statep;
  if ((mode & AJC_RESET_LAYOUT) != 0 && type >= 0 && type < HAPI_PKT_VC_ALG_MAX) {
    const uint16_t ptime = o->tables->packetTime[type] != 0 ? o->tables->packetTime[type] : 40;
    const uint16_t bytes = o->tables->pktSize[type];
    const uint16_t b = static_cast<uint16_t>(std::max(1, (bytes + 1) / 2));
    const uint16_t inst = o->tables->decInstSize[type];
    const uint32_t avail = o->memWords > inst ? o->memWords - inst : 0;
    const uint32_t words = std::min<uint32_t>(avail, (kMaxTarget / ptime + 1) * (bytes + 8u) / 2);
    uint32_t n = words / (b + 4u);
    while (n > 0 && n * (b + 4u) + n / 16 + 1 > words) --n;
    n = std::min<uint32_t>(n, 256);  // the block index is one byte
    uint16_t* start = o->memBase + inst;
    o->qBase = reinterpret_cast<JB_PACKET*>(start);
    o->capacity = static_cast<uint16_t>(n);
    o->qWords = static_cast<uint16_t>(4 * n);
    JB_PAYLOAD_STORE* s = &o->store;
    s->bitmap = start + 4 * n;
    s->bitmapWords = static_cast<uint16_t>(n / 16 + 1);
    s->payload = s->bitmap + s->bitmapWords;
    s->numBlocks = static_cast<uint16_t>(n);
    s->blockWords = b;
    s->plEndp = s->payload + n * b;
    XCHG_ASSERT(s->plEndp <= start + avail);
    mode |= AJC_RESET_FLUSH;
  }
  if ((mode & AJC_RESET_FLUSH) != 0) {
    o->head = 0;
    o->count = 0;
    st->sinceArrival = kNothingArrived;
    if (o->store.bitmap != nullptr) memset(o->store.bitmap, 0, o->store.bitmapWords * sizeof(uint16_t));
    o->store.inUse = 0;
  }
  if (type >= 0 && type < HAPI_PKT_VC_ALG_MAX) o->ptime = o->accumulated = o->tables->packetTime[type];
  ajcCfg(o, mode & 3);
  initBuildout(o);
  o->syncArmed = nullptr;
  o->longTermQ7 = st->target * 128;
  o->shortTermQ7 = o->cfg->nominalDelay * 128;
  Estimates(o);
  o->activity = 32767;
  o->cngTime = 0;
  o->sidHoldoff = 0;
}

int ajcAllocPayload(ajc_obj* o) {
  for (uint16_t i = 0; i < o->store.numBlocks; ++i) {
    uint16_t& w = o->store.bitmap[i / 16];
    const uint16_t bit = static_cast<uint16_t>(0x8000u >> (i % 16));
    if ((w & bit) == 0) {
      w = static_cast<uint16_t>(w | bit);
      ++o->store.inUse;
      return i;
    }
  }
  return -1;
}

int ajcHandlePacketArrival(ajc_obj* o, JB_PACKET* f, int index) {
  AJC_STATUS* st = o->statep;
  XCHG_ASSERT(o->store.bufFreePtr == nullptr);
  const bool full = o->count >= o->capacity;
  auto drop = [&]() {
    FreePayload(o, f);
    if (o->count >= o->capacity) Flush(o);
    return 0;
  };
  if (JB_CLASS(f->type) == JB_CLASS_CONTROL) {
    if (!full) Count(o, AJC_ST_CLASS0);
    FreePayload(o, f);
    Flush(o);
    return 0;
  }
  const int code = JB_CODE(f->type);
  const int ptCode = code < HAPI_PKT_VC_ALG_MAX ? code : st->currentDec;
  const uint16_t pt = ptCode < HAPI_PKT_VC_ALG_MAX ? o->tables->packetTime[ptCode] : o->ptime;
  if (JB_CLASS(f->type) == JB_CLASS_SID) o->sidHoldoff = 2400;
  f->arrival = static_cast<uint16_t>(st->now + index * pt);
  const int16_t since = static_cast<int16_t>(st->sinceArrival);
  if (since >= 1 && since <= 4799) {
    const int16_t early = D(st->lastArrival, f->arrival);
    if (early > 0 && early <= 32766) f->arrival = st->lastArrival;
  }
  st->lastArrival = f->arrival;
  if (since >= 0) {
    const int d = std::abs(D(f->ts, st->lastArrivedTs));
    if (d == 0 && since < 2400) {
      Count(o, AJC_ST_DUPLICATE);
      return drop();
    }
    if (d > kArrivalJump && since < kJump) {
      Count(o, AJC_ST_RESYNC);
      FreePayload(o, f);
      Flush(o);
      return 0;
    }
    if (o->state != AJC_STATE_BUILDOUT && D(f->ts, st->lastReleasedTs) <= 0 && since < kArrivalJump) {
      Count(o, AJC_ST_LATE);
      o->shortTermQ7 = 0;
      Estimates(o);
      if (Actions(o)) {
        o->pending = 1;
        Holdoff(o, 5000);
      }
      return drop();
    }
  }
  if (o->count == 0) {
    *Slot(o, 0) = *f;
    ++o->count;
    CountWrap(o, AJC_ST_APPENDED);
  } else if (D(f->ts, Slot(o, o->count - 1)->ts) > 0) {
    if (full) {
      Count(o, AJC_ST_FULL);
      return drop();
    }
    *Slot(o, o->count) = *f;
    ++o->count;
    CountWrap(o, AJC_ST_APPENDED);
  } else if (D(f->ts, Slot(o, 0)->ts) < 0) {
    if (full) {
      Count(o, AJC_ST_FULL);
      return drop();
    }
    o->head = static_cast<uint16_t>((o->head + o->capacity - 1) % o->capacity);
    *Slot(o, 0) = *f;
    ++o->count;
    CountWrap(o, AJC_ST_INSERTED);
  } else {
    int at = o->count - 1;
    while (at > 0 && D(Slot(o, at)->ts, f->ts) > 0) --at;
    if (Slot(o, at)->ts == f->ts) {
      Count(o, AJC_ST_DUPLICATE);
      return drop();
    }
    if (full) {
      Count(o, AJC_ST_FULL);
      return drop();
    }
    for (int i = o->count; i > at + 1; --i) *Slot(o, i) = *Slot(o, i - 1);
    *Slot(o, at + 1) = *f;
    ++o->count;
    CountWrap(o, AJC_ST_INSERTED);
  }
  st->lastArrivedTs = f->ts;
  st->sinceArrival = 0;
  return 1;
}

int ajcControlPacketRelease(ajc_obj* o) {
  AJC_STATUS* st = o->statep;
  o->accumulated = static_cast<uint16_t>(o->accumulated + o->frame);
  o->pktInfo.numCurrPkt = 0;
  if (o->accumulated >= o->ptime) {
    const bool sync = o->state != AJC_STATE_BUILDOUT && (o->cfg->options & AJC_OPT_SYNC) != 0 && o->syncActive;
    if (sync) ajcSyncCheck(o);
    JB_PACKET* h = Head(o);
    o->flags = static_cast<uint8_t>(o->flags & ~AJC_FLAG_RELEASED);
    o->accumulated = 0;
    const uint16_t cngBefore = o->cngTime;
    switch (o->state) {
      case AJC_STATE_BUILDOUT:
        releaseBuildout(o, h);
        break;
      case AJC_STATE_ACTIVE:
        releaseActive(o, h);
        break;
      case AJC_STATE_SILENCE:
        releaseSilence(o, h);
        break;
      default:
        releaseUnderrun(o, h);
        break;
    }
    if (o->event != nullptr && (cngBefore == 0) != (o->cngTime == 0)) {
      o->event(o->ctx, AJC_EVT_CNG, o->cngTime != 0 ? 1 : 0, 0);
    }
    st->lastTs = static_cast<uint16_t>(st->lastTs + o->ptime);
    if (o->sidHoldoff > 0) o->sidHoldoff = static_cast<int16_t>(o->sidHoldoff - o->ptime);
    if (st->holdoff > kHoldoffFloor) st->holdoff = static_cast<int16_t>(st->holdoff - o->ptime / 8);
    if (st->sinceArrival < 32000) st->sinceArrival = static_cast<uint16_t>(st->sinceArrival + o->ptime);
    if (o->windowClock > 50000) {
      if (o->minDelay > st->shortTerm + o->ptime) {
        o->shortTermQ7 = o->minDelay * 128;
        Estimates(o);
      }
      o->minDelay = 32767;
      o->maxDelay = 0;
      o->windowClock = 0;
    }
    if (o->state != AJC_STATE_BUILDOUT && (o->cfg->options & AJC_OPT_SYNC) != 0 && o->syncActive) {
      SendSyncMessage(o);
    }
  }
  st->now = static_cast<uint16_t>(st->now + o->frame);
  return o->pending;
}

void ajcSetSync(ajc_obj* o, const AJC_SYNC_PARMS* parms) {
  o->syncParms = *parms;
  o->syncArmed = &o->syncParms;
}

void ajcSyncTime(ajc_obj* o, uint16_t sec, uint16_t ms) {
  o->syncSec = sec;
  o->syncMs = ms;
  o->syncLastTs = o->statep->lastTs;
  if (o->state != AJC_STATE_BUILDOUT) o->syncActive = 1;
}
