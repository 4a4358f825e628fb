/*
 * Packet arrivals are filtered and sorted into a ring, and a release step run once per tick
 * compares the head's timestamp with the play position lastTs to play, wait or rebuild. Playout
 * begins in buildout, which holds packets until the target delay is reached, then stays active
 * until a long gap, a timestamp jump or a reset. Released packets feed the delay estimates; from
 * these a pending action is chosen, which a later tick carries out by moving lastTs one frame.
 * Everything shares one object without locking, so calls on it must not overlap. ajc_vidInit comes
 * first, with the callbacks already set.
 */
#include "kvd/framework/services/ajc_vid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

namespace {

// Q10 values are milliseconds times 1024, so this caps an estimate at 1000 ms.
constexpr int32_t kQ10Max = 1024000;
constexpr int kMaxStep = 4500;
constexpr int kJump = 54000;
constexpr int kArrivalJump = 108000;
constexpr int kHalfFrame = AJC_VID_FRAME / 2;
constexpr int16_t kHoldoffFloor = -2000;
constexpr int16_t kBuildoutHoldoff = 15000;
constexpr int kGapLimitMs = 65000;
constexpr int kSyncStepMs = 10;

// Subtracting unsigned and reading the result as signed keeps the order across a wrap: in D16,
// sequence 2 against 65535 gives 3.
int32_t D32(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
int16_t D16(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)); }
void Count(uint16_t& c) {
  if (c < 0xFFFF) ++c;
}

bool Actions(const ajc_vid* o) { return (o->flags & AJC_VID_FLAG_ACTIONS) != 0; }
bool Adapt(const ajc_vid* o) { return (o->flags & AJC_VID_FLAG_ADAPT) != 0; }
bool SyncOn(const ajc_vid* o) {
  return o->state != AJC_STATE_BUILDOUT && (o->cfg->w[VID_CFG_OPTIONS] & AJC_OPT_SYNC) != 0 && o->syncActive;
}

int MinDelay(const ajc_vid* o) { return o->cfg->w[VID_CFG_MIN_DELAY]; }
int Nominal(const ajc_vid* o) { return o->cfg->w[VID_CFG_NOMINAL_DELAY]; }

// A configured maximum outside 1 to 27000 falls back to 27000. The lower limit is cut to the upper
// one because std::clamp requires lo <= hi.
int Clamp(const ajc_vid* o, int x) {
  const int m = o->cfg->w[VID_CFG_MAX_DELAY];
  const int hi = m >= 1 && m <= AJC_VID_MAX_TARGET ? m : AJC_VID_MAX_TARGET;
  const int lo = std::min(MinDelay(o), hi);
  return std::clamp(x, lo, hi);
}
void SetTarget(ajc_vid* o, int x) { o->statep->target = static_cast<uint32_t>(Clamp(o, x)); }

int32_t ToQ10(int64_t ticks) { return static_cast<int32_t>(ticks * 1024 / 90); }
void Estimates(ajc_vid* o) {
  o->statep->shortTerm = static_cast<uint32_t>(static_cast<int64_t>(o->shortTermQ10) * 90 / 1024);
  o->statep->longTerm = static_cast<uint32_t>(static_cast<int64_t>(o->longTermQ10) * 90 / 1024);
}

// Only ever lengthens the wait, so a short holdoff cannot cut a longer one already running.
void Holdoff(ajc_vid* o, int atLeast) {
  o->statep->holdoff = static_cast<int16_t>(std::max<int>(o->statep->holdoff, atLeast));
}

// Both estimates need a whole frame to spare, so that taking 900 ticks out still leaves them at or
// above the configured delays.
bool CanDelete(const ajc_vid* o) {
  return static_cast<int64_t>(o->statep->shortTerm) >= MinDelay(o) + AJC_VID_FRAME &&
         static_cast<int64_t>(o->statep->longTerm) >= Nominal(o) + AJC_VID_FRAME;
}

JB_VID_PACKET* Slot(ajc_vid* o, int i) { return &o->qBase[(o->head + i) % o->capacity]; }
JB_VID_PACKET* Head(ajc_vid* o) { return o->count > 0 ? Slot(o, 0) : nullptr; }

void FreePkt(ajc_vid* o, void* pkt) {
  if (pkt != nullptr && o->freePkt != nullptr) o->freePkt(o->ctx, pkt);
}

void Flush(ajc_vid* o) { ajc_vidReset(o, AJC_RESET_FLUSH); }

// Leaves the queue alone: packets already held count towards the new buildout. Clearing syncActive
// means sync stays off until ajc_vidSyncTime is called again during playout.
void initBuildout(ajc_vid* o) {
  o->minDelay = 32767;
  o->maxDelay = 0;
  o->windowClock = 0;
  o->state = AJC_STATE_BUILDOUT;
  o->pending = 0;
  o->statep->holdoff = kBuildoutHoldoff;
  o->statep->gapAcc = 0;
  o->syncActive = 0;
  o->started = 0;
}

// Moves the play position by a ticks; a positive value lowers the delay, so the estimates and
// window limits drop by the same amount. With reset, the short-term side restarts from 0 instead.
// The holdoff of 5250 must fall to 5000 before Decide may choose another action, which takes 25
// ticks.
void phaseDiscontinuity(ajc_vid* o, int a, bool reset) {
  o->pending = 0;
  Holdoff(o, 5250);
  Count(o->stats->phase);
  if (a == 0) return;
  o->statep->lastTs += static_cast<uint32_t>(a);
  const int32_t q = ToQ10(a);
  o->longTermQ10 = std::clamp<int32_t>(o->longTermQ10 - q, 0, kQ10Max);
  o->maxDelay -= a;
  if (reset) {
    o->minDelay = 0;
    o->shortTermQ10 = 0;
  } else {
    o->shortTermQ10 = std::clamp<int32_t>(o->shortTermQ10 - q, 0, kQ10Max);
    o->minDelay -= a;
  }
  Estimates(o);
}

int playoutDelete(ajc_vid* o) {
  // Must precede phaseDiscontinuity, which clears pending.
  if (Adapt(o) && o->pending == -1) SetTarget(o, static_cast<int>(o->statep->target) - AJC_VID_FRAME);
  Count(o->stats->deletes);
  phaseDiscontinuity(o, AJC_VID_FRAME, false);
  return -1;
}

// Stepping lastTs back 900 cancels the 900 the tick adds at its end, so the play position stands
// still. The positive result makes releaseActive skip this tick.
int playoutRepeat(ajc_vid* o) {
  Count(o->stats->repeats);
  if (Adapt(o) && o->pending == 1) SetTarget(o, static_cast<int>(o->statep->target) + AJC_VID_FRAME);
  phaseDiscontinuity(o, -AJC_VID_FRAME, false);
  o->windowClock = static_cast<uint16_t>(o->windowClock + 10);
  return 1;
}

// Conditions are tested again here because the estimates may have changed since the action was
// chosen; an action no longer justified is dropped.
int servicePendingAction(ajc_vid* o) {
  if (o->pending < 0) {
    if (!CanDelete(o)) {
      o->pending = 0;
      return 0;
    }
    const JB_VID_PACKET* h = Head(o);
    if (h != nullptr) {
      const int d = D32(h->ts, o->statep->lastTs);
      // With a frame due or late, the deletion stays pending and waits for a tick between frames.
      // If the head is 900 ahead, deleting brings it to 0 and releaseActive still plays it in this
      // tick.
      if (std::abs(d) <= kHalfFrame || (d < 0 && d >= -kJump)) return 0;
    }
    return playoutDelete(o);
  }
  if (o->pending > 0) {
    if (MinDelay(o) == 0 || MinDelay(o) > static_cast<int64_t>(o->statep->shortTerm)) return playoutRepeat(o);
    o->pending = 0;
  }
  return 0;
}

// The delay decision and the target adaptation after a released packet.
void Decide(ajc_vid* o) {
  AJC_VID_STATUS* st = o->statep;
  // The two choices exclude each other: one needs shortTerm a frame above the minimum delay, the
  // other needs it below. Either one raises the holdoff to 5000, which also puts off the
  // adaptation below.
  if (o->pending == 0 && Actions(o) && o->state == AJC_STATE_ACTIVE && st->holdoff <= 5000) {
    if (CanDelete(o)) {
      o->pending = -1;
      Holdoff(o, 5000);
    }
    if (MinDelay(o) > static_cast<int64_t>(st->shortTerm)) {
      o->pending = 1;
      Holdoff(o, 5000);
    }
  }
  if (Adapt(o) && st->holdoff <= kHoldoffFloor) {
    // The wanted target is the spread between the estimates on top of the minimum delay. With
    // minimum 1800, long 5400 and short 2700, need is 4500, so a target of 3600 rises one frame to
    // 4500.
    const int64_t need = MinDelay(o) + static_cast<int64_t>(st->longTerm) - static_cast<int64_t>(st->shortTerm);
    int target = static_cast<int>(st->target);
    if (need >= target + AJC_VID_FRAME) target = Clamp(o, target + std::min(AJC_VID_FRAME, kMaxStep));
    if (static_cast<int64_t>(st->target) - AJC_VID_FRAME >= need) {
      target = Clamp(o, static_cast<int>(st->target) - AJC_VID_FRAME);
    }
    st->target = static_cast<uint32_t>(target);
    // From 0 the holdoff takes 200 ticks, 2 s, to reach the floor, which spaces out the target
    // steps.
    st->holdoff = 0;
  }
}

// Needs a non-empty queue. Packets leave the ring without being freed: they pass to the caller
// through released, which the next tick empties. Packets of the frame beyond the eighth stay
// queued.
void play(ajc_vid* o) {
  AJC_VID_STATUS* st = o->statep;
  st->gapAcc = 0;
  XCHG_ASSERT(o->numReleased == 0);
  XCHG_ASSERT(!(o->flags & AJC_VID_FLAG_RELEASED));
  const uint32_t ts = Head(o)->ts;
  while (o->count > 0 && Head(o)->ts == ts && o->numReleased < AJC_VID_MAX_RELEASED) {
    XCHG_ASSERT(o->count < 2000);
    const JB_VID_PACKET p = *Head(o);
    o->head = static_cast<uint16_t>((o->head + 1) % o->capacity);
    --o->count;
    const int32_t delay = std::max<int32_t>(D32(st->now, p.arrival), 0);
    st->delay = static_cast<uint32_t>(delay);
    const int32_t delayQ10 = static_cast<int32_t>(static_cast<int64_t>(delay) / 90 * 1024);
    if (o->started) {
      const int32_t step = D32(ts, st->lastReleasedTs) / 90;
      // The short-term estimate drops to a lower delay at once but climbs only 1/1024 ms per ms of
      // media; the long-term one mirrors this, jumping to peaks and decaying slowly. They thus
      // track the recent minimum and maximum. A 33 ms step moves them by 33 units, about 0.03 ms.
      o->shortTermQ10 = std::min<int32_t>({o->shortTermQ10 + step, kQ10Max, delayQ10});
      if (o->longTermQ10 > step) o->longTermQ10 -= step;
      o->longTermQ10 = std::max(o->longTermQ10, delayQ10);
      o->windowClock = static_cast<uint16_t>(o->windowClock + 5 * step);
    } else {
      // Makes the first packet look consecutive, so no loss is counted at the start of playout.
      st->lastReleasedSeq = static_cast<uint16_t>(p.seq - 1);
      o->started = 1;
    }
    o->minDelay = std::min(o->minDelay, delay);
    o->maxDelay = std::max(o->maxDelay, delay);
    o->stats->maxDelay = std::max(o->stats->maxDelay, static_cast<uint32_t>(delay));
    o->longTermQ10 = std::max(o->longTermQ10, o->shortTermQ10);
    Estimates(o);
    Decide(o);
    o->released[o->numReleased++] = p.pkt;
    st->lastReleasedTs = p.ts;
    const int g = D16(p.seq, st->lastReleasedSeq);
    // Sequence 10 followed by 14 gives g = 4 and counts 3 lost. Larger gaps and backward steps are
    // not counted as loss.
    if (g >= 2 && g <= 9) o->stats->lost = static_cast<uint16_t>(o->stats->lost + g - 1);
    st->lastReleasedSeq = p.seq;
  }
  o->flags |= AJC_VID_FLAG_RELEASED;
}

void releaseActive(ajc_vid* o);

void releaseBuildout(ajc_vid* o) {
  AJC_VID_STATUS* st = o->statep;
  st->span = 0;
  JB_VID_PACKET* h = Head(o);
  if (h == nullptr) return;
  int32_t span = 0;
  uint32_t expected = h->arrival;
  // Finds how far packets ran ahead of the head's timeline. With the head arriving at 1000 and a
  // packet 3000 ticks later in media arriving at 1900, it was expected at 4000, so span is 2100.
  // Against a target of 3600, the head then has to wait 1500 more.
  for (int i = 1; i < o->count; ++i) {
    expected += Slot(o, i)->ts - Slot(o, i - 1)->ts;
    span = std::max(span, D32(expected, Slot(o, i)->arrival));
  }
  st->span = static_cast<uint32_t>(span);
  if (static_cast<int64_t>(span) + std::max<int32_t>(D32(st->now, h->arrival), 0) < st->target) return;
  // Puts the head exactly at the play position, so releaseActive plays it in this same tick.
  st->lastTs = h->ts;
  o->state = AJC_STATE_ACTIVE;
  Count(o->stats->buildouts);
  releaseActive(o);
}

void releaseActive(ajc_vid* o) {
  AJC_VID_STATUS* st = o->statep;
  XCHG_ASSERT(o->state == AJC_STATE_ACTIVE);
  // A repeat ends the tick here; a deletion returns -1 and goes on with the moved lastTs.
  if (o->pending != 0 && servicePendingAction(o) > 0) return;
  JB_VID_PACKET* h = Head(o);
  if (h == nullptr) {
    st->gapAcc += AJC_VID_FRAME;
    // Reached after more than 65 s of ticks with an empty queue since the last release.
    if (st->gapAcc / 90 > kGapLimitMs) initBuildout(o);
    return;
  }
  const int d = D32(h->ts, st->lastTs);
  if (std::abs(d) <= kHalfFrame) {
    play(o);
  } else if (std::abs(d) > kJump) {
    Count(o->stats->resync);
    initBuildout(o);
    // Cannot recurse further: pending is now 0 and a finished buildout sets lastTs to the head's
    // timestamp.
    releaseBuildout(o);
  } else if (d > 0) {
    // The frame's play time is still ahead.
  } else {
    // A non-zero gapAcc means the queue ran dry before this late head came, so the target grows by
    // the lateness, at most 50 ms.
    if (Adapt(o) && st->gapAcc != 0) {
      SetTarget(o, static_cast<int>(st->target) + std::min<int>(D32(st->lastTs, h->ts), kMaxStep));
    }
    phaseDiscontinuity(o, d, true);
    play(o);
  }
}

void syncCheck(ajc_vid* o) {
  AJC_VID_STATUS* st = o->statep;
  // The remainder carries ticks short of a whole millisecond to the next call, so the sync clock
  // does not drift.
  const uint32_t ticks = (st->lastTs - o->syncLastTs) + o->syncRemainder;
  o->syncMs = static_cast<uint16_t>(o->syncMs + ticks / 90);
  o->syncRemainder = ticks % 90;
  o->syncLastTs = st->lastTs;
  const AJC_SYNC_PARMS* p = o->syncArmed;
  if (p == nullptr) return;
  o->syncArmed = nullptr;
  const int video = o->syncSec * 1000 + o->syncMs;
  const int audio = p->refSec * 1000 + p->refMs;
  // syncMs is never carried into syncSec and wraps at 65536; cutting the difference to 16 bits
  // cancels that, for true differences within about 32 s.
  const int16_t diff = static_cast<int16_t>(video - audio);
  const int x = diff + static_cast<int16_t>(o->cfg->w[VID_CFG_SYNC_OFFSET]);
  AJC_SYNC_REPORT* r = o->syncReport;
  r->senderMs = static_cast<uint16_t>(video);
  r->refMs = static_cast<uint16_t>(audio);
  r->diff = static_cast<uint16_t>(diff);
  if (o->syncCooldown > 0) {
    // Counts down only when parameters were armed, so 300 lasts 30 checks, not 300 ms.
    o->syncCooldown = static_cast<int16_t>(o->syncCooldown - kSyncStepMs);
    return;
  }
  // Lock is lost beyond 250 ms but regained only within 200, so an offset of 220 keeps whichever
  // state it finds.
  if (std::abs(x) > 250) {
    if (r->lock != 0) {
      r->lock = 0;
      o->syncCooldown = 300;
    }
    return;
  }
  if (r->lock == 0) {
    if (std::abs(x) > 200) return;
    r->lock = 1;
  }
  // A negative x means video is behind the reference and must skip ahead; a positive one asks for
  // a repeat, which servicePendingAction still drops unless the minimum delay is 0 or above
  // shortTerm.
  if (x <= -kSyncStepMs) {
    if (o->pending != -1 && CanDelete(o)) o->pending = -1;
  } else if (x >= kSyncStepMs) {
    if (p->noIncrease == 0) o->pending = 1;
  } else if (o->pending == -1 && p->noIncrease == 0) {
    o->pending = 0;
  }
}

void sendSync(ajc_vid* o) {
  const AJC_VID_STATUS* st = o->statep;
  const uint16_t peer = o->cfg->w[VID_CFG_SYNC_PEER];
  if (peer == AJC_VID_NO_PEER || o->sendSync == nullptr) return;
  const int m = std::max<int>(AJC_VID_FRAME, 90 * o->syncParms.margin);
  AJC_SYNC_PARMS msg{};
  msg.margin = static_cast<uint16_t>(o->frame);
  msg.refSec = o->syncSec;
  msg.refMs = static_cast<uint16_t>(o->syncMs + (st->lastTs - o->syncLastTs) / 90);
  // The same test as CanDelete, with the peer's margin, at least one frame, as the reserve.
  msg.noIncrease = static_cast<int64_t>(st->shortTerm) >= MinDelay(o) + m &&
                   static_cast<int64_t>(st->longTerm) >= Nominal(o) + m;
  msg.offset = o->cfg->w[VID_CFG_SYNC_OFFSET];
  // msg is a local, so the callback must copy whatever it keeps.
  o->sendSync(o->ctx, peer, &msg);
}

}  // namespace

// The callbacks and ctx are read from obj before it is cleared, so the caller must set them first.
// cfg must already be filled in, since the reset reads it. Packets still queued in obj are
// forgotten, not freed.
void ajc_vidInit(ajc_vid* obj, uint16_t frameMs, const AJC_VID_CONFIG* cfg, AJC_VID_STATS* stats,
                 AJC_VID_STATUS* status, uint16_t* mem, uint16_t memWords, AJC_SYNC_REPORT* report) {
  const AJC_VID_FREE_FN freePkt = obj->freePkt;
  const AJC_VID_SYNC_FN sync = obj->sendSync;
  void* ctx = obj->ctx;
  memset(obj, 0, sizeof *obj);
  obj->freePkt = freePkt;
  obj->sendSync = sync;
  obj->ctx = ctx;
  obj->cfg = cfg;
  obj->stats = stats;
  obj->statep = status;
  obj->memBase = mem;
  obj->memWords = memWords;
  obj->syncReport = report;
  obj->frame = frameMs;
  obj->slotWords = AJC_VID_SLOT_WORDS;
  ajc_vidReset(obj, AJC_RESET_LAYOUT | AJC_RESET_FLUSH | AJC_MODE_ADAPTIVE);
}

// Puts the target back to the clamped nominal delay, whichever accepted mode is given. Fixed mode
// turns off both delay actions and adaptation.
void ajc_vidCfg(ajc_vid* o, int mode) {
  if (mode == AJC_MODE_ADAPTIVE) {
    o->flags = static_cast<uint8_t>(o->flags & ~AJC_VID_FLAG_FIXED);
  } else if (mode == AJC_MODE_FIXED) {
    o->flags |= AJC_VID_FLAG_FIXED;
  } else if (mode != AJC_MODE_KEEP) {
    XCHG_ASSERT(0);
    return;
  }
  o->statep->target = static_cast<uint32_t>(Clamp(o, Nominal(o)));
  if ((o->flags & AJC_VID_FLAG_FIXED) != 0) {
    o->flags = static_cast<uint8_t>(o->flags & ~(AJC_VID_FLAG_ACTIONS | AJC_VID_FLAG_ADAPT));
    return;
  }
  o->flags |= AJC_VID_FLAG_ACTIONS | AJC_VID_FLAG_ADAPT;
  // Only target adaptation goes off here; deletes and repeats chosen by Decide remain possible.
  if ((o->cfg->w[VID_CFG_OPTIONS] & AJC_OPT_NO_ADAPT) != 0 ||
      (Nominal(o) == o->cfg->w[VID_CFG_MAX_DELAY] && Nominal(o) != 0)) {
    o->flags = static_cast<uint8_t>(o->flags & ~AJC_VID_FLAG_ADAPT);
  }
}

// Layout comes before flush, because it zeroes count: memory not yet holding valid slots is then
// never read as packets. ajc_vidCfg must run before the estimates are seeded from the target it
// sets.
void ajc_vidReset(ajc_vid* o, int mode) {
  AJC_VID_STATUS* st = o->statep;
  if ((mode & AJC_RESET_LAYOUT) != 0) {
    XCHG_ASSERT(reinterpret_cast<uintptr_t>(o->memBase) % alignof(JB_VID_PACKET) == 0);
    o->qBase = reinterpret_cast<JB_VID_PACKET*>(o->memBase);
    o->capacity = static_cast<uint16_t>(o->memWords / AJC_VID_SLOT_WORDS);
    o->qWords = static_cast<uint16_t>(o->capacity * AJC_VID_SLOT_WORDS);
    o->head = 0;
    o->count = 0;
  }
  if ((mode & AJC_RESET_FLUSH) != 0) {
    while (o->count > 0) {
      FreePkt(o, Head(o)->pkt);
      o->head = static_cast<uint16_t>((o->head + 1) % o->capacity);
      --o->count;
    }
    o->head = 0;
    // Switches off the comparisons with the previous arrival, so the next packet may start at any
    // sequence number and timestamp.
    st->sinceArrival = -1;
    o->started = 0;
  }
  ajc_vidCfg(o, mode & 3);
  initBuildout(o);
  o->syncArmed = nullptr;
  st->longTerm = st->target;
  st->shortTerm = static_cast<uint32_t>(Nominal(o));
  o->longTermQ10 = ToQ10(st->longTerm);
  o->shortTermQ10 = ToQ10(st->shortTerm);
}

// Takes over pkt in either case: a kept packet sits in the queue, a dropped one goes to freePkt.
// The last-arrival fields change only for kept packets.
int ajc_vidHandlePacketArrival(ajc_vid* o, void* pkt, uint32_t ts, uint16_t seq) {
  AJC_VID_STATUS* st = o->statep;
  XCHG_ASSERT(pkt != nullptr);
  Count(o->stats->offered);
  st->lastArrival = st->now;
  auto drop = [&](bool flush) {
    FreePkt(o, pkt);
    if (flush) Flush(o);
    return 0;
  };
  const int32_t since = st->sinceArrival;
  if (since >= 0) {
    const int d = std::abs(D16(seq, st->lastArrivedSeq));
    const int64_t t = std::llabs(static_cast<int64_t>(D32(ts, st->lastArrivedTs)));
    if (d == 0 && since <= 26999) {
      Count(o->stats->duplicate);
      return drop(false);
    }
    if (t > kArrivalJump && since <= 53999) {
      Count(o->stats->resync);
      // The packet showing the jump is dropped with the queue; the next one starts the new
      // timeline.
      return drop(true);
    }
    if (o->state != AJC_STATE_BUILDOUT &&
        !(D16(seq, st->lastReleasedSeq) > 0 && D32(ts, st->lastReleasedTs) > 0) && since <= 107999) {
      Count(o->stats->late);
      // A short-term estimate of 0 lets the repeat requested below pass the test in
      // servicePendingAction.
      o->shortTermQ10 = 0;
      Estimates(o);
      if (Actions(o)) {
        o->pending = 1;
        Holdoff(o, 5000);
      }
      return drop(false);
    }
  }
  const bool full = o->count >= o->capacity;
  const JB_VID_PACKET p{ts, st->now, pkt, seq, 0};
  if (o->count == 0) {
    *Slot(o, 0) = p;
    ++o->count;
    ++o->stats->appended;
  } else if (D16(seq, Slot(o, o->count - 1)->seq) > 0) {
    // An overrun empties the whole queue and returns to buildout instead of dropping just this
    // packet.
    if (full) {
      Count(o->stats->full);
      return drop(true);
    }
    *Slot(o, o->count) = p;
    ++o->count;
    ++o->stats->appended;
  } else if (D16(seq, Slot(o, 0)->seq) < 0) {
    if (full) {
      Count(o->stats->full);
      return drop(true);
    }
    // Adding capacity first keeps the index from going negative: with ten slots, head 0 becomes 9.
    o->head = static_cast<uint16_t>((o->head + o->capacity - 1) % o->capacity);
    *Slot(o, 0) = p;
    ++o->count;
    ++o->stats->inserted;
  } else {
    int at = o->count - 1;
    while (at > 0 && D16(Slot(o, at)->seq, seq) > 0) --at;
    // Tested before full, so a duplicate never flushes a full queue.
    if (Slot(o, at)->seq == seq) {
      Count(o->stats->duplicate);
      return drop(false);
    }
    if (full) {
      Count(o->stats->full);
      return drop(true);
    }
    // Shifts from the tail so no entry is overwritten before it is copied. Putting 11 into 10, 12,
    // 13 moves 13, then 12, and fills slot 1.
    for (int i = o->count; i > at + 1; --i) *Slot(o, i) = *Slot(o, i - 1);
    *Slot(o, at + 1) = p;
    ++o->count;
    ++o->stats->inserted;
  }
  st->lastArrivedTs = ts;
  st->lastArrivedSeq = seq;
  st->sinceArrival = 0;
  return 1;
}

// The caller must take the released packets before the next call, which resets their count.
void ajc_vidControlPacketRelease(ajc_vid* o) {
  AJC_VID_STATUS* st = o->statep;
  o->flags = static_cast<uint8_t>(o->flags & ~AJC_VID_FLAG_RELEASED);
  o->numReleased = 0;
  // Runs before the release so that an action it requests can take effect in this tick.
  if (SyncOn(o)) syncCheck(o);
  switch (o->state) {
    case AJC_STATE_BUILDOUT:
      releaseBuildout(o);
      break;
    case AJC_STATE_ACTIVE:
      releaseActive(o);
      break;
    default:
      XCHG_ASSERT(0);
      break;
  }
  if (st->holdoff > kHoldoffFloor) st->holdoff = static_cast<int16_t>(st->holdoff - 10);
  // -1 stays: nothing has arrived since the last flush.
  if (st->sinceArrival >= 0 && st->sinceArrival < 32000) st->sinceArrival += AJC_VID_FRAME;
  // windowClock gains 5 per ms of released media, so a window lasts about 10 s. In that time
  // shortTerm can creep up only about 10 ms; if even the window's smallest delay is more than a
  // frame above it, it is lifted to that value.
  if (o->windowClock > 50000) {
    if (o->minDelay > static_cast<int64_t>(st->shortTerm) + AJC_VID_FRAME) {
      o->shortTermQ10 = ToQ10(o->minDelay);
      Estimates(o);
    }
    o->minDelay = 32767;
    o->maxDelay = 0;
    o->windowClock = 0;
  }
  st->lastTs += AJC_VID_FRAME;
  // Follows the advance of lastTs, so the time sent is that of the next tick.
  if (SyncOn(o)) sendSync(o);
  st->now += AJC_VID_FRAME;
}

// Keeps its own copy, so parms need not outlive the call. A second call before the check replaces
// the first.
void ajc_vidSetSync(ajc_vid* o, const AJC_SYNC_PARMS* parms) {
  o->syncParms = *parms;
  o->syncArmed = &o->syncParms;
}

void ajc_vidSyncTime(ajc_vid* o, uint16_t sec, uint16_t ms, uint32_t lastTs) {
  o->syncSec = sec;
  o->syncMs = ms;
  o->syncLastTs = lastTs;
  o->syncRemainder = 0;
  // During buildout the time is stored but sync stays off, so a sync time has to arrive once
  // playout is running.
  if (o->state != AJC_STATE_BUILDOUT) o->syncActive = 1;
}
