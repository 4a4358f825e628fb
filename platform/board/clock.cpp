#include "platform/board/clock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat::board {
namespace {

using SteadyPoint = std::chrono::steady_clock::time_point;

Nanos SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Nanos SatAdd(Nanos a, Nanos b) {
  if (b > 0 && a > std::numeric_limits<Nanos>::max() - b) return std::numeric_limits<Nanos>::max();
  if (b < 0 && a < std::numeric_limits<Nanos>::min() - b) return std::numeric_limits<Nanos>::min();
  return a + b;
}

// A thread inside WaitUntil. Lives on that thread's stack; `refs` counts
// wakers that still hold a pointer to it.
struct Waiter {
  std::condition_variable* cv;
  std::mutex* mu;
  Nanos deadline;
  int refs = 0;
};

struct ClockState {
  // Real mode: board time = steady time - base.
  std::atomic<Nanos> base{SteadyNs()};
  std::atomic<bool> virt{false};
  std::atomic<Nanos> vnow{0};

  // Timers. Keyed by (deadline, id), so equal deadlines fire in the order
  // they were scheduled.
  std::mutex mu;
  // Wakes the timer thread: bumped under mu each time it must look at the
  // queue again; the thread sleeps on it (a futex) with `sleeping` set.
  std::atomic<uint32_t> wake_seq{0};
  bool sleeping = false;
  std::condition_variable done_cv;  // a callback finished, or an Advance did
  std::map<std::pair<Nanos, TimerHandle>, std::function<void()>> queue;
  std::unordered_map<TimerHandle, Nanos> pending;
  // The nodes of the last timer that fired, for the next one scheduled: a
  // periodic timer rescheduled from its callback allocates nothing.
  decltype(queue)::node_type spare_timer;
  decltype(pending)::node_type spare_pending;
  TimerHandle next_id = 0;
  TimerHandle running = 0;
  bool thread_started = false;
  std::thread::id thread_id;
  bool adv_pending = false;
  Nanos adv_target = 0;
  std::mutex adv_mu;  // one Advance at a time

  std::mutex reg_mu;
  std::condition_variable reg_cv;
  std::vector<Waiter*> waiters;
};

// Never destroyed: the detached timer thread may outlive static
// destruction at exit.
ClockState& S() {
  static ClockState* s = new ClockState();
  return *s;
}

Nanos RealNow(ClockState& s) { return SteadyNs() - s.base.load(std::memory_order_acquire); }

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Lock held: the timer thread looks at the queue again.
void Kick(ClockState& s) {
  s.wake_seq.fetch_add(1, std::memory_order_release);
  if (!s.sleeping) return;
  s.sleeping = false;
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&s.wake_seq), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// The timer thread, lock held on entry and exit: sleeps until kicked or,
// given a deadline (real mode), until that board time. A futex waits on
// the monotonic clock's absolute time without reading the clock, and the
// lock it takes again on waking is not marked contended as a condition
// variable's is (a wake-up system call at every unlock that follows).
void TimerSleep(ClockState& s, std::unique_lock<std::mutex>& lk, const Nanos* deadline) {
  const uint32_t seq = s.wake_seq.load(std::memory_order_relaxed);
  timespec ts{};
  if (deadline != nullptr) {
    const Nanos steady = std::max<Nanos>(0, SatAdd(*deadline, s.base.load(std::memory_order_acquire)));
    ts.tv_sec = static_cast<time_t>(steady / kSeconds);
    ts.tv_nsec = static_cast<long>(steady % kSeconds);
  }
  s.sleeping = true;
  lk.unlock();
  // Returns at once when a kick came since seq was read.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&s.wake_seq), FUTEX_WAIT_BITSET_PRIVATE, seq,
          deadline != nullptr ? &ts : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
  lk.lock();
  s.sleeping = false;
}

// Lock held: takes the timer at it out of the queue, keeping its nodes
// for the next ScheduleAt; returns its function.
std::function<void()> TakeTimer(ClockState& s, decltype(ClockState::queue)::iterator it) {
  const TimerHandle id = it->first.second;
  auto node = s.queue.extract(it);
  std::function<void()> fn = std::move(node.mapped());
  node.mapped() = nullptr;
  s.spare_timer = std::move(node);
  if (auto p = s.pending.extract(id)) s.spare_pending = std::move(p);
  return fn;
}

// Steady-clock point of a board deadline (real mode), capped so that a far
// deadline cannot overflow; callers loop and recompute.
SteadyPoint SteadyPointOf(Nanos deadline) {
  ClockState& s = S();
  Nanos now = RealNow(s);
  Nanos cap = SatAdd(now, 3600 * kSeconds);
  if (deadline > cap) deadline = cap;
  Nanos steady = SatAdd(deadline, s.base.load(std::memory_order_acquire));
  return SteadyPoint(std::chrono::nanoseconds(steady));
}

// Notifies every thread in WaitUntil, each under its own mutex, so that a
// waiter between its time check and its wait cannot miss the change. Uses
// try_lock: a waiter's mutex may be held by a thread that itself sleeps.
void WakeWaiters() {
  ClockState& s = S();
  std::vector<Waiter*> todo;
  {
    std::lock_guard<std::mutex> r(s.reg_mu);
    for (Waiter* w : s.waiters) {
      ++w->refs;
      todo.push_back(w);
    }
  }
  while (!todo.empty()) {
    for (size_t i = 0; i < todo.size();) {
      Waiter* w = todo[i];
      if (w->mu->try_lock()) {
        w->cv->notify_all();
        w->mu->unlock();
        {
          std::lock_guard<std::mutex> r(s.reg_mu);
          --w->refs;
        }
        s.reg_cv.notify_all();
        todo[i] = todo.back();
        todo.pop_back();
      } else {
        ++i;
      }
    }
    if (!todo.empty()) std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

// Runs one timer callback with the lock released.
void RunTimer(std::unique_lock<std::mutex>& lk, TimerHandle id, std::function<void()> fn) {
  ClockState& s = S();
  TimerHandle outer = s.running;  // set when Advance runs from a callback
  s.running = id;
  lk.unlock();
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "board clock: timer callback threw: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "board clock: timer callback threw\n");
  }
  fn = nullptr;
  lk.lock();
  s.running = outer;
  s.done_cv.notify_all();
}

// Virtual mode: fires, in order, every timer due at or before target, each
// with the board time set to its deadline. Lock held on entry and exit.
void FireDueVirtual(std::unique_lock<std::mutex>& lk, Nanos target) {
  ClockState& s = S();
  while (!s.queue.empty() && s.queue.begin()->first.first <= target) {
    auto it = s.queue.begin();
    Nanos when = it->first.first;
    TimerHandle id = it->first.second;
    std::function<void()> fn = TakeTimer(s, it);
    if (when > s.vnow.load(std::memory_order_relaxed)) {
      s.vnow.store(when, std::memory_order_release);
      lk.unlock();
      WakeWaiters();
      lk.lock();
    }
    RunTimer(lk, id, std::move(fn));
  }
}

// Ends a virtual step at target. Lock held on entry and exit.
void FinishStep(std::unique_lock<std::mutex>& lk, Nanos target) {
  ClockState& s = S();
  if (target > s.vnow.load(std::memory_order_relaxed)) s.vnow.store(target, std::memory_order_release);
  lk.unlock();
  WakeWaiters();
  lk.lock();
}

void TimerLoop() {
  ClockState& s = S();
  std::unique_lock<std::mutex> lk(s.mu);
  for (;;) {
    if (s.virt.load(std::memory_order_acquire)) {
      if (s.adv_pending) {
        Nanos target = s.adv_target;
        FireDueVirtual(lk, target);
        FinishStep(lk, target);
        s.adv_pending = false;
        s.done_cv.notify_all();
        continue;
      }
      Nanos now = s.vnow.load(std::memory_order_relaxed);
      if (!s.queue.empty() && s.queue.begin()->first.first <= now) {
        FireDueVirtual(lk, now);
        continue;
      }
      TimerSleep(s, lk, nullptr);
      continue;
    }
    if (s.adv_pending) {  // the clock went real during an Advance
      s.adv_pending = false;
      s.done_cv.notify_all();
    }
    if (s.queue.empty()) {
      TimerSleep(s, lk, nullptr);
      continue;
    }
    auto it = s.queue.begin();
    Nanos when = it->first.first;
    if (when <= RealNow(s)) {
      TimerHandle id = it->first.second;
      std::function<void()> fn = TakeTimer(s, it);
      RunTimer(lk, id, std::move(fn));
      continue;
    }
    TimerSleep(s, lk, &when);
  }
}

// Lock held.
void EnsureThread(ClockState& s) {
  if (s.thread_started) return;
  s.thread_started = true;
  std::thread t(TimerLoop);
  s.thread_id = t.get_id();
  t.detach();
}

}  // namespace

Nanos Clock::Now() {
  ClockState& s = S();
  if (s.virt.load(std::memory_order_acquire)) return s.vnow.load(std::memory_order_acquire);
  return RealNow(s);
}

void Clock::SetVirtual(bool on) {
  ClockState& s = S();
  {
    std::lock_guard<std::mutex> lk(s.mu);
    if (s.virt.load(std::memory_order_relaxed) == on) return;
    if (on) {
      s.vnow.store(RealNow(s), std::memory_order_release);
      s.virt.store(true, std::memory_order_release);
    } else {
      s.base.store(SteadyNs() - s.vnow.load(std::memory_order_relaxed), std::memory_order_release);
      s.virt.store(false, std::memory_order_release);
    }
    Kick(s);
  }
  WakeWaiters();
}

bool Clock::IsVirtual() { return S().virt.load(std::memory_order_acquire); }

void Clock::Advance(Nanos d) {
  ClockState& s = S();
  if (d < 0) d = 0;
  {
    std::unique_lock<std::mutex> lk(s.mu);
    if (!s.virt.load(std::memory_order_relaxed)) return;
    if (s.thread_started && std::this_thread::get_id() == s.thread_id) {
      // From a timer callback: this thread is the timer thread.
      Nanos target = SatAdd(s.vnow.load(std::memory_order_relaxed), d);
      FireDueVirtual(lk, target);
      FinishStep(lk, target);
      return;
    }
  }
  std::lock_guard<std::mutex> one(s.adv_mu);
  std::unique_lock<std::mutex> lk(s.mu);
  if (!s.virt.load(std::memory_order_relaxed)) return;
  EnsureThread(s);
  s.adv_target = SatAdd(s.vnow.load(std::memory_order_relaxed), d);
  s.adv_pending = true;
  Kick(s);
  s.done_cv.wait(lk, [&] { return !s.adv_pending; });
}

void Clock::SleepFor(Nanos d) { SleepUntil(SatAdd(Now(), d)); }

void Clock::SleepUntil(Nanos deadline) {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lk(mu);
  WaitUntil(cv, lk, deadline, [] { return false; });
}

size_t Clock::Waiters() {
  ClockState& s = S();
  const Nanos now = Now();
  std::lock_guard<std::mutex> r(s.reg_mu);
  size_t n = 0;
  for (const Waiter* w : s.waiters) n += w->deadline > now;
  return n;
}

bool Clock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Nanos deadline,
                      const std::function<bool()>& pred) {
  ClockState& s = S();
  Waiter w{&cv, lock.mutex(), deadline};
  {
    std::lock_guard<std::mutex> r(s.reg_mu);
    s.waiters.push_back(&w);
  }
  for (;;) {
    if (pred()) break;
    if (Now() >= deadline) break;
    if (IsVirtual()) {
      cv.wait(lock);
    } else {
      cv.wait_until(lock, SteadyPointOf(deadline));
    }
  }
  // Leave the registry with the caller's mutex released, so that a waker
  // trying it can finish.
  lock.unlock();
  {
    std::unique_lock<std::mutex> r(s.reg_mu);
    s.reg_cv.wait(r, [&] { return w.refs == 0; });
    for (size_t i = 0; i < s.waiters.size(); ++i) {
      if (s.waiters[i] == &w) {
        s.waiters[i] = s.waiters.back();
        s.waiters.pop_back();
        break;
      }
    }
  }
  lock.lock();
  return pred();
}

TimerHandle ScheduleAt(Nanos when, std::function<void()> fn) {
  ClockState& s = S();
  std::lock_guard<std::mutex> lk(s.mu);
  EnsureThread(s);
  TimerHandle id = ++s.next_id;
  bool first = s.queue.empty() || std::make_pair(when, id) < s.queue.begin()->first;
  if (s.spare_timer) {
    auto node = std::move(s.spare_timer);
    node.key() = std::make_pair(when, id);
    node.mapped() = std::move(fn);
    s.queue.insert(std::move(node));
  } else {
    s.queue.emplace(std::make_pair(when, id), std::move(fn));
  }
  if (s.spare_pending) {
    auto node = std::move(s.spare_pending);
    node.key() = id;
    node.mapped() = when;
    s.pending.insert(std::move(node));
  } else {
    s.pending.emplace(id, when);
  }
  if (first) Kick(s);
  return id;
}

TimerHandle ScheduleAfter(Nanos delay, std::function<void()> fn) {
  return ScheduleAt(SatAdd(Clock::Now(), delay), std::move(fn));
}

bool Cancel(TimerHandle h) {
  ClockState& s = S();
  std::unique_lock<std::mutex> lk(s.mu);
  auto it = s.pending.find(h);
  if (it != s.pending.end()) {
    s.queue.erase(std::make_pair(it->second, h));
    s.pending.erase(it);
    return true;
  }
  if (h != 0 && s.running == h && std::this_thread::get_id() != s.thread_id) {
    s.done_cv.wait(lk, [&] { return s.running != h; });
  }
  return false;
}

}  // namespace plat::board
