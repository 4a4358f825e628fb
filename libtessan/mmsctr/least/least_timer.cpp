/*
 * Runs the engine's timers on a fixed set of kernel timers: a pool hands out slots and ids, and
 * the timer message of a slot leads its expiry back to the pool. The calls from the engine and the
 * expiry handler share that pool under one mutex, which is released before an event is posted or a
 * full pool reported. An expiry may already be queued when its timer is killed, so a slot can be
 * killed yet still occupied.
 */
#include "libtessan/mmsctr/least/least_timer.h"

#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

// A period of 100 ms is raised to 150, which is 19.2 ticks and so runs 20; 1000 ms gives 128.
uint32_t mmsctr_LeastTimerTicks(uint32_t ms) { return RtkMsToTicks(ms <= kMmsTimerFloorMs ? kMmsTimerFloorMs : ms); }

uint32_t MmsTimerPool::Create(uint32_t ms, uint8_t repeat, EngineRequest* request) {
  for (int i = 0; i < kMmsPrivateTimerCount; ++i) {
    Slot& s = slots_[i];
    if (s.id != 0) continue;
    // 0 marks a free slot and a failed create, so the counter steps over it when it wraps.
    if (++next_id_ == 0) next_id_ = 1;
    // The slot's last id is left standing, so a late kill of its previous timer is still
    // recognised.
    s.id = next_id_;
    s.ms = ms;
    s.repeat = repeat;
    s.killed = false;
    s.request = request;
    driver_.start(i, mmsctr_LeastTimerTicks(ms));
    return s.id;
  }
  return 0;
}

int MmsTimerPool::Kill(uint32_t id) {
  if (id == 0) return 1;
  for (int i = 0; i < kMmsPrivateTimerCount; ++i) {
    Slot& s = slots_[i];
    if (s.id == id && !s.killed) {
      // If the stop fails, the expiry is already queued. The slot then stays occupied until that
      // expiry arrives; freed now, it could go to a new timer, which would take the old expiry for
      // its own.
      if (driver_.stop(i)) {
        s = Slot{0, s.last};
        return 1;
      }
      // Its expiry is queued for this process: it is still posted.
      s.killed = true;
      return 0;
    }
    if (s.last == id) return 0;
  }
  return 1;
}

MmsTimerPool::Expiry MmsTimerPool::Expired(int slot) {
  if (slot < 0 || slot >= kMmsPrivateTimerCount) return {nullptr, 0};
  Slot& s = slots_[slot];
  if (s.id == 0) return {nullptr, 0};
  // Copied out first, because the slot may be cleared below.
  const Expiry e{s.request, s.id};
  // A repeating timer keeps its slot and id over each restart. One killed after running out is not
  // restarted: it posts this last expiry and frees the slot.
  if (s.repeat != 0 && !s.killed) {
    driver_.start(slot, mmsctr_LeastTimerTicks(s.ms));
  } else {
    s = Slot{0, e.id};
  }
  return e;
}

int MmsTimerPool::Busy() const {
  int n = 0;
  // A killed slot still waiting for its expiry counts as busy.
  for (const Slot& s : slots_) n += s.id != 0;
  return n;
}

void MmsTimerPool::Reset() {
  for (Slot& s : slots_) s = Slot{};
}

namespace {

const RtkMessageId kTimerMessages[kMmsPrivateTimerCount] = {
    MMSDAL_PRIVATE_TIMER1, MMSDAL_PRIVATE_TIMER2, MMSDAL_PRIVATE_TIMER3, MMSDAL_PRIVATE_TIMER4,
    MMSDAL_PRIVATE_TIMER5, MMSDAL_PRIVATE_TIMER6, MMSDAL_PRIVATE_TIMER7, MMSDAL_PRIVATE_TIMER8};

// The slot's message is what identifies it on the way back: the expiry handler looks it up in the
// same table.
RtkTimerId KernelId(int slot) { return RtkMakeTimerId(0, PID_MMS, kTimerMessages[slot]); }

void Start(int slot, uint32_t ticks) {
  RtkStartTimer(KernelId(slot), Rtk06_3DetermineTaskNumber(PID_MMS), ticks, 1);
}

bool Stop(int slot) { return RtkStopTimer(KernelId(slot)) == RtkOk; }

// The engine may ask from any task that holds its lock; the expiries come
// in process 42's task.
std::mutex g_mu;
MmsTimerPool g_pool({Start, Stop});

}  // namespace

uint32_t mmsctr_LeastCreateTimer(uint32_t ms, uint8_t repeat, EngineRequest* request) {
  uint32_t id;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    id = g_pool.Create(ms, repeat, request);
  }
  // A received message's timings can fill the pool: its caller gets no
  // timer and goes on.
  if (id == 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsTimerPoolFullDefence);
  return id;
}

int mmsctr_LeastKillTimer(uint32_t id) {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_pool.Kill(id);
}

void mmsctr_LeastResetTimers() {
  std::lock_guard<std::mutex> lock(g_mu);
  // The kernel timers are stopped before their slots are forgotten; an expiry that then meets a
  // free slot posts nothing.
  for (int i = 0; i < kMmsPrivateTimerCount; ++i) RtkStopTimer(KernelId(i));
  g_pool.Reset();
}

const RtkTransition* mmsctr_LeastOnPrivateTimer(RtkReceived* r) {
  if (r->kind != kRtkReceivedTimer) return nullptr;
  const RtkMessageId m = RtkTimerMessage(r->timer_id());
  MmsTimerPool::Expiry e{nullptr, 0};
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (int i = 0; i < kMmsPrivateTimerCount; ++i) {
      if (kTimerMessages[i] == m) e = g_pool.Expired(i);
    }
  }
  // Posted outside the mutex, which is not recursive: a timer call made from the posting would
  // otherwise block on it.
  if (e.request != nullptr) MMS_POST_EVENT(ETSN_Timer, 0, e.id, e.request);
  return nullptr;
}

uint32_t mmsctr_LeastSystemTick() {
  RtcRecord r{};
  RTC_GetDateTime(&r);
  // 01:02:03 gives 3723 s, so 3723000. The value peaks at 86399000 and starts again from 0 at
  // midnight.
  return ((static_cast<uint32_t>(r.hour) * 60 + r.minute) * 60 + r.second) * 1000;
}
