// Wait queues, semaphores and completions. All three are plain structures:
// zeroed memory (static, or kmalloc + memset) is a valid idle one, and the
// init functions make one idle again. Waits on time use the board clock.
#pragma once

#include <condition_variable>
#include <mutex>
#include <type_traits>

#include "platform/kernel/ksched.h"

// Where threads sleep: a mutex and a condition variable, built in place on
// first use.
struct plat_kwait {
  int ready_;
  alignas(std::mutex) unsigned char mu_[sizeof(std::mutex)];
  alignas(std::condition_variable) unsigned char cv_[sizeof(std::condition_variable)];
};

// ---- wait queues -------------------------------------------------------

typedef struct wait_queue_head {
  struct plat_kwait w_;
  unsigned long woken_;      // counts every wake-up
  unsigned long woken_all_;  // counts the wake-ups of uninterruptible sleepers too
  int polled_;               // an open file waits here in poll
} wait_queue_head_t;

#define DECLARE_WAIT_QUEUE_HEAD(name) wait_queue_head_t name = {}

void init_waitqueue_head(wait_queue_head_t* q);
// Wakes every sleeper on q, and every open file that polled on it.
void wake_up(wait_queue_head_t* q);
// Wakes the interruptible sleepers only (and the pollers).
void wake_up_interruptible(wait_queue_head_t* q);

namespace plat::kernel::detail {
// The timeout of the waits without one (they return 0 once through).
constexpr long kUntimed = LONG_MIN;
using WaitPred = bool (*)(void* ctx);
long WaitEvent(wait_queue_head_t* q, WaitPred pred, void* ctx, bool interruptible, long timeout);
template <class F>
long WaitEventFor(wait_queue_head_t* q, F&& f, bool interruptible, long timeout) {
  using Fn = std::remove_reference_t<F>;
  return WaitEvent(q, [](void* c) -> bool { return (*static_cast<Fn*>(c))(); }, &f, interruptible, timeout);
}
}  // namespace plat::kernel::detail

// The condition is evaluated in the caller's thread, before each sleep and
// after each wake-up, without any lock of the queue held.
#define wait_event(wq, condition)                                                               \
  ((void)::plat::kernel::detail::WaitEventFor(&(wq), [&]() -> bool { return (condition); }, false, \
                                              ::plat::kernel::detail::kUntimed))
// Returns the jiffies left (at least 1) once condition holds, 0 when the
// time ran out first.
#define wait_event_timeout(wq, condition, timeout) \
  ::plat::kernel::detail::WaitEventFor(&(wq), [&]() -> bool { return (condition); }, false, (timeout))
// 0, or -ERESTARTSYS when a signal came first.
#define wait_event_interruptible(wq, condition)                                                      \
  (static_cast<int>(::plat::kernel::detail::WaitEventFor(&(wq), [&]() -> bool { return (condition); }, \
                                                         true, ::plat::kernel::detail::kUntimed)))
// The jiffies left (at least 1), 0 on time-out, -ERESTARTSYS on a signal.
#define wait_event_interruptible_timeout(wq, condition, timeout) \
  ::plat::kernel::detail::WaitEventFor(&(wq), [&]() -> bool { return (condition); }, true, (timeout))

// Sleeps until the next wake-up of q, a signal or the time-out; returns the
// jiffies left. A wake-up before the call is not seen.
long interruptible_sleep_on_timeout(wait_queue_head_t* q, long timeout);
void interruptible_sleep_on(wait_queue_head_t* q);

// ---- semaphores --------------------------------------------------------

struct semaphore {
  struct plat_kwait w_;
  int count;
};

#define __SEMAPHORE_INITIALIZER(name, n) {{}, (n)}
#define DECLARE_MUTEX(name) struct semaphore name = __SEMAPHORE_INITIALIZER(name, 1)
#define DECLARE_MUTEX_LOCKED(name) struct semaphore name = __SEMAPHORE_INITIALIZER(name, 0)

void sema_init(struct semaphore* sem, int val);
inline void init_MUTEX(struct semaphore* sem) { sema_init(sem, 1); }
inline void init_MUTEX_LOCKED(struct semaphore* sem) { sema_init(sem, 0); }
void down(struct semaphore* sem);
// 0 when taken, -EINTR when a signal came first.
int down_interruptible(struct semaphore* sem);
// 0 when taken, 1 when it would have to wait.
int down_trylock(struct semaphore* sem);
void up(struct semaphore* sem);

// ---- completions -------------------------------------------------------

struct completion {
  struct plat_kwait w_;
  unsigned int done;
};

#define COMPLETION_INITIALIZER(work) {{}, 0}
#define DECLARE_COMPLETION(work) struct completion work = COMPLETION_INITIALIZER(work)
#define INIT_COMPLETION(x) ((x).done = 0)

void init_completion(struct completion* c);
// Lets one waiter (present or future) through.
void complete(struct completion* c);
// Lets every waiter through, now and later.
void complete_all(struct completion* c);
void wait_for_completion(struct completion* c);
// 0, or -ERESTARTSYS when a signal came first.
int wait_for_completion_interruptible(struct completion* c);
// The jiffies left (at least 1), or 0 on time-out.
unsigned long wait_for_completion_timeout(struct completion* c, unsigned long timeout);
