// jiffies, kernel timers and delays, on the board clock.
#include <limits>
#include <unordered_map>

#include "platform/kernel/internal.h"
#include "platform/kernel/kapi.h"

namespace plat::kernel::detail {
namespace {

struct Armed {
  timer_list* t;
  board::TimerHandle handle;  // 0 until ScheduleAt returned
};

// An arming id stands for one arming, not for a timer. Re-arming swaps the timer's id, so a board
// callback that still carries the old id finds no entry and does nothing. The mutex guards both
// maps and next_id.
struct Timers {
  std::mutex mu;
  std::condition_variable cv;  // a timer function returned
  std::unordered_map<unsigned long, Armed> armed;  // by arming id
  std::unordered_map<const timer_list*, int> running;
  unsigned long next_id = 0;
};

Timers& TM() {
  static Timers* t = new Timers();  // the timer thread may outlive static destruction
  return *t;
}

thread_local const timer_list* t_running_timer = nullptr;

void Fire(unsigned long id) {
  Timers& s = TM();
  timer_list* t;
  void (*fn)(unsigned long);
  unsigned long data;
  {
    std::lock_guard<std::mutex> lk(s.mu);
    auto it = s.armed.find(id);
    if (it == s.armed.end()) return;  // deleted or re-armed meanwhile
    t = it->second.t;
    s.armed.erase(it);
    // Cleared before the function runs, so the function sees its own timer as not pending and may
    // arm it again.
    __atomic_store_n(&t->plat_id_, 0UL, __ATOMIC_RELEASE);
    // Copied out under the lock because the function may free its own timer: after the call t is
    // only a map key and is not dereferenced.
    fn = t->function;
    data = t->data;
    ++s.running[t];
  }
  const timer_list* outer = t_running_timer;
  t_running_timer = t;
  {
    SoftirqScope softirq;
    if (fn != nullptr) fn(data);
  }
  t_running_timer = outer;
  std::lock_guard<std::mutex> lk(s.mu);
  if (--s.running[t] == 0) s.running.erase(t);
  s.cv.notify_all();
}

// Takes t out of the armed table (lock held); returns its board timer.
board::TimerHandle Disarm(Timers& s, timer_list* t) {
  unsigned long cur = t->plat_id_;
  if (cur == 0) return 0;
  board::TimerHandle h = 0;
  auto it = s.armed.find(cur);
  if (it != s.armed.end()) {
    h = it->second.handle;
    s.armed.erase(it);
  }
  __atomic_store_n(&t->plat_id_, 0UL, __ATOMIC_RELEASE);
  return h;
}

int Arm(timer_list* t, unsigned long expires, bool keep_same) {
  Timers& s = TM();
  board::TimerHandle old;
  unsigned long id;
  int was;
  {
    std::lock_guard<std::mutex> lk(s.mu);
    was = t->plat_id_ != 0 ? 1 : 0;
    if (was && keep_same && t->expires == expires) return 1;
    old = Disarm(s, t);
    id = ++s.next_id;
    // Entered before ScheduleAt, since Fire may run before that returns and would do nothing
    // without an entry. Handle 0 tells del_timer and Arm that there is no board timer to cancel
    // yet.
    s.armed[id] = Armed{t, 0};
    t->expires = expires;
    __atomic_store_n(&t->plat_id_, id, __ATOMIC_RELEASE);
  }
  if (old != 0) board::Cancel(old);
  unsigned long now = NowJiffies();
  // The signed difference orders the two times across a wrap of the counter. With now 100 and
  // expires 95 it is -5, so the timer is due at once; with expires 103 it is due when jiffy 103
  // starts.
  long ahead = static_cast<long>(expires - now);
  Nanos when = ahead <= 0 ? board::Clock::Now() : JiffyTime(now + static_cast<unsigned long>(ahead));
  board::TimerHandle h = board::ScheduleAt(when, [id] { Fire(id); });
  std::lock_guard<std::mutex> lk(s.mu);
  auto it = s.armed.find(id);
  if (it != s.armed.end()) it->second.handle = h;
  return was;
}

}  // namespace

unsigned long NowJiffies() { return static_cast<unsigned long>(board::Clock::Now() / kTick); }

Nanos JiffyTime(unsigned long j) {
  // Saturates, as the signed product would overflow for a very distant jiffy.
  if (j > static_cast<unsigned long>(std::numeric_limits<Nanos>::max() / kTick)) {
    return std::numeric_limits<Nanos>::max();
  }
  return static_cast<Nanos>(j) * kTick;
}

}  // namespace plat::kernel::detail

using plat::kernel::detail::TM;

unsigned long plat_kernel_jiffies() { return plat::kernel::detail::NowJiffies(); }

size_t plat_kernel_armed_timers() {
  auto& s = TM();
  std::lock_guard<std::mutex> lk(s.mu);
  return s.armed.size();
}

u32 sv1160_timer_read() {
  using plat::board::kSeconds;
  auto now = static_cast<uint64_t>(plat::board::Clock::Now());
  // Whole seconds and the remainder are scaled apart, because the full time times the rate could
  // overflow 64 bits. The cast then makes the counter wrap at 32 bits.
  uint64_t ticks = now / kSeconds * SV1160_TIMER_HZ + now % kSeconds * SV1160_TIMER_HZ / kSeconds;
  return static_cast<u32>(ticks);
}
u64 get_jiffies_64() { return plat::kernel::detail::NowJiffies(); }

// For a timer that is not armed: on an armed one this would drop the id while its table entry
// stayed and still fired.
void init_timer(struct timer_list* t) { t->plat_id_ = 0; }

void add_timer(struct timer_list* t) { plat::kernel::detail::Arm(t, t->expires, false); }

int mod_timer(struct timer_list* t, unsigned long expires) { return plat::kernel::detail::Arm(t, expires, true); }

int del_timer(struct timer_list* t) {
  auto& s = TM();
  plat::board::TimerHandle h;
  int was;
  {
    std::lock_guard<std::mutex> lk(s.mu);
    was = t->plat_id_ != 0 ? 1 : 0;
    h = plat::kernel::detail::Disarm(s, t);
  }
  if (h != 0) plat::board::Cancel(h);
  return was;
}

int del_timer_sync(struct timer_list* t) {
  auto& s = TM();
  int was = 0;
  // The function may re-arm its timer during the wait, so deletion repeats until the timer is
  // neither running nor pending. A call from the timer's own function skips the wait, which would
  // otherwise never end.
  do {
    was |= del_timer(t);
    std::unique_lock<std::mutex> lk(s.mu);
    s.cv.wait(lk, [&] { return s.running.count(t) == 0 || plat::kernel::detail::t_running_timer == t; });
  } while (plat::kernel::detail::t_running_timer != t && timer_pending(t));
  return was;
}

int timer_pending(const struct timer_list* t) { return __atomic_load_n(&t->plat_id_, __ATOMIC_ACQUIRE) != 0; }

void ndelay(unsigned long nsecs) { plat::board::Clock::SleepFor(static_cast<plat::board::Nanos>(nsecs)); }
void udelay(unsigned long usecs) { plat::board::Clock::SleepFor(static_cast<plat::board::Nanos>(usecs) * 1000); }
void mdelay(unsigned long msecs) {
  plat::board::Clock::SleepFor(static_cast<plat::board::Nanos>(msecs) * plat::board::kMillis);
}
void msleep(unsigned int msecs) { mdelay(msecs); }
