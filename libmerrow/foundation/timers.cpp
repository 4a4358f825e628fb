#include "libmerrow/foundation/timers.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/board/clock.h"

namespace {

using plat::board::Nanos;

struct Timer {
  int id = -1;  // -1: the index has no timer
  mTMR_Handler handler = nullptr;
  plat::board::TimerHandle pending = 0;
  uint64_t generation = 0;  // changes whenever the schedule does
  Nanos deadline = 0;
  Nanos period = 0;
};

std::mutex g_mu;
Timer g_timers[eTMR_Count];
mTMR_Handler g_handlers[eTMR_Count];
int g_next_id = 0;
std::atomic<int> g_minute_tick{0};

bool ValidIndex(int index) { return index >= 0 && index < eTMR_Count; }

void Fire(int index, uint64_t generation);

// Schedules the next expiry of a timer (lock held).
void Arm(int index, Timer& t) {
  const uint64_t generation = t.generation;
  t.pending = plat::board::ScheduleAt(t.deadline, [index, generation] { Fire(index, generation); });
}

void Fire(int index, uint64_t generation) {
  mTMR_Handler handler;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Timer& t = g_timers[index];
    if (t.id < 0 || t.generation != generation) return;  // stopped or re-armed
    t.pending = 0;
    handler = g_handlers[index];
    if (t.period > 0) {
      t.deadline += t.period;
      Arm(index, t);
    }
  }
  if (handler == nullptr) return;
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  info.si_signo = SIGRTMIN + index;
  info.si_code = SI_TIMER;
  info.si_value.sival_int = index;
  handler(SIGRTMIN + index, &info, nullptr);
}

// Takes a timer's pending expiry out of the board's queue (lock not held,
// as the board waits for a running expiry).
void Drop(plat::board::TimerHandle pending) {
  if (pending != 0) plat::board::Cancel(pending);
}

// Creates the index's timer when it has none (lock held).
void CreateTimer(Timer& t) {
  if (t.id < 0) t.id = g_next_id++;
}

}  // namespace

extern "C" {

int mTMR_Init(void) {
  plat::board::TimerHandle pending[eTMR_Count] = {};
  {
    std::lock_guard<std::mutex> lk(g_mu);
    for (int i = 0; i < eTMR_Count; ++i) {
      pending[i] = g_timers[i].pending;
      const uint64_t generation = g_timers[i].generation + 1;
      g_timers[i] = Timer{};
      g_timers[i].generation = generation;
    }
  }
  for (auto p : pending) Drop(p);
  g_minute_tick.store(0);
  return 0;
}

int mTMR_Open(int index, mTMR_Handler handler) {
  if (!ValidIndex(index)) {
    printf("timer_create() in %s() error !\n", "mTMR_Open");
    return -1;
  }
  std::lock_guard<std::mutex> lk(g_mu);
  g_handlers[index] = handler;
  CreateTimer(g_timers[index]);
  return 0;
}

int mTMR_Start1SecTimer(int index, int first, int period) {
  if (!ValidIndex(index)) return -1;
  if (first < 0 || period < 0) {
    printf("timer_settime() in %s(id=%d) error !\n", "mTMR_Start1SecTimer", -1);
    printf("errno=%d(%s)\n", EINVAL, strerror(EINVAL));
    return -1;
  }
  plat::board::TimerHandle old;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Timer& t = g_timers[index];
    if (t.id < 0) {
      CreateTimer(t);
      printf("timer_create() ok ... timer_id = %d\n", t.id);
    }
    old = t.pending;
    t.pending = 0;
    ++t.generation;
    if (first > 0) {
      t.deadline = plat::board::Clock::Now() + static_cast<Nanos>(first) * plat::board::kSeconds;
      t.period = static_cast<Nanos>(period) * plat::board::kSeconds;
      Arm(index, t);
    }
  }
  Drop(old);
  return 0;
}

int mTMR_Stop(int index) {
  if (!ValidIndex(index)) return -1;
  plat::board::TimerHandle old;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Timer& t = g_timers[index];
    if (t.id < 0) {
      printf("timer_delete(%d,%d) in %s() error !\n", index, t.id, "mTMR_Stop");
      return -1;
    }
    old = t.pending;
    const uint64_t generation = t.generation + 1;
    t = Timer{};
    t.generation = generation;
  }
  Drop(old);
  return 0;
}

int mTMR_IncreaseMinuteTick(void) { return ++g_minute_tick; }

int mTMR_GetOneMinuteTick(void) { return g_minute_tick.load(); }

}  // extern "C"
