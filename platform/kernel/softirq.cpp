// Softirq context, tasklets and the interrupt lock.
#include <pthread.h>

#include <deque>
#include <vector>

#include "platform/kernel/internal.h"
#include "platform/kernel/kapi.h"

namespace plat::kernel::detail {
namespace {

thread_local int t_softirq_depth = 0;

constexpr unsigned long kScheduled = 1;
constexpr unsigned long kRunning = 2;

struct Tasklets {
  std::mutex mu;
  std::condition_variable work_cv;  // work queued for the worker
  std::condition_variable done_cv;  // a tasklet finished
  std::deque<tasklet_struct*> queue;
  bool busy = false;  // a thread is running tasklets: one at a time
  bool started = false;
};

Tasklets& TS() {
  static Tasklets* t = new Tasklets();  // the worker outlives static destruction
  return *t;
}

// True while this thread runs tasklets (the worker, or an interrupt's exit).
thread_local bool t_in_tasklets = false;
// Scheduled by this thread's interrupt handlers: queued as they return.
thread_local std::vector<tasklet_struct*> t_irq_tasklets;

// Runs queued tasklets until the queue is empty; lk held, busy set.
void RunQueued(std::unique_lock<std::mutex>& lk) {
  Tasklets& s = TS();
  t_in_tasklets = true;
  while (!s.queue.empty()) {
    tasklet_struct* t = s.queue.front();
    s.queue.pop_front();
    t->state = (t->state & ~kScheduled) | kRunning;
    void (*fn)(unsigned long) = t->func;
    unsigned long data = t->data;
    lk.unlock();
    {
      SoftirqScope softirq;
      if (fn != nullptr) fn(data);
    }
    lk.lock();
    t->state &= ~kRunning;
    s.done_cv.notify_all();
  }
  t_in_tasklets = false;
}

void TaskletWorker() {
  pthread_setname_np(pthread_self(), "ksoftirqd");
  Tasklets& s = TS();
  std::unique_lock<std::mutex> lk(s.mu);
  for (;;) {
    s.work_cv.wait(lk, [&] { return !s.queue.empty() && !s.busy; });
    s.busy = true;
    RunQueued(lk);
    s.busy = false;
    s.done_cv.notify_all();
  }
}

// Interrupts off: one lock for the whole board, held by the thread that
// masked them.
std::mutex g_irq_mu;
thread_local bool t_irqs_off = false;

}  // namespace

SoftirqScope::SoftirqScope() { ++t_softirq_depth; }
SoftirqScope::~SoftirqScope() { --t_softirq_depth; }

void RunTaskletsOnIrqExit() {
  if (t_irq_tasklets.empty()) return;
  Tasklets& s = TS();
  std::unique_lock<std::mutex> lk(s.mu);
  // One by one at the back: a range insert into an empty deque would take
  // a new block at its front each time.
  for (tasklet_struct* t : t_irq_tasklets) s.queue.push_back(t);
  t_irq_tasklets.clear();
  if (s.busy || t_in_tasklets) return;  // the running thread drains the queue
  s.busy = true;
  RunQueued(lk);
  s.busy = false;
  s.done_cv.notify_all();
}

}  // namespace plat::kernel::detail

using plat::kernel::detail::TS;

int in_softirq() { return plat::kernel::detail::t_softirq_depth > 0; }
int in_irq() { return plat::kernel::detail::HardirqDepth() > 0 ? 1 : 0; }
int in_interrupt() { return in_softirq() || in_irq(); }

void tasklet_init(struct tasklet_struct* t, void (*func)(unsigned long), unsigned long data) {
  t->state = 0;
  t->func = func;
  t->data = data;
}

void tasklet_schedule(struct tasklet_struct* t) {
  auto& s = TS();
  std::lock_guard<std::mutex> lk(s.mu);
  if ((t->state & plat::kernel::detail::kScheduled) != 0) return;
  t->state |= plat::kernel::detail::kScheduled;
  if (!s.started) {
    s.started = true;
    std::thread(plat::kernel::detail::TaskletWorker).detach();
  }
  // From an interrupt handler the tasklet runs once the handler has
  // returned, on the same thread, as softirqs run on interrupt exit.
  if (in_irq()) {
    plat::kernel::detail::t_irq_tasklets.push_back(t);
    return;
  }
  s.queue.push_back(t);
  s.work_cv.notify_all();
}

void tasklet_hi_schedule(struct tasklet_struct* t) { tasklet_schedule(t); }

void tasklet_kill(struct tasklet_struct* t) {
  using plat::kernel::detail::kRunning;
  using plat::kernel::detail::kScheduled;
  auto& s = TS();
  std::unique_lock<std::mutex> lk(s.mu);
  if (plat::kernel::detail::t_in_tasklets || in_irq()) {
    // From a tasklet or a handler: waiting would never end. Drop it.
    printk(KERN_ERR "tasklet_kill called from %s context\n", in_irq() ? "interrupt" : "softirq");
    if ((t->state & kScheduled) != 0) {
      s.queue.erase(std::remove(s.queue.begin(), s.queue.end(), t), s.queue.end());
      auto& mine = plat::kernel::detail::t_irq_tasklets;
      mine.erase(std::remove(mine.begin(), mine.end(), t), mine.end());
      t->state &= ~kScheduled;
    }
    return;
  }
  s.done_cv.wait(lk, [&] { return (t->state & (kScheduled | kRunning)) == 0; });
}

unsigned long plat_kernel_irq_save() {
  unsigned long was = plat::kernel::detail::t_irqs_off ? 1 : 0;
  local_irq_disable();
  return was;
}

void plat_kernel_irq_restore(unsigned long flags) {
  if (flags != 0) {
    local_irq_disable();
  } else {
    local_irq_enable();
  }
}

void local_irq_disable() {
  if (plat::kernel::detail::t_irqs_off) return;
  plat::kernel::detail::g_irq_mu.lock();
  plat::kernel::detail::t_irqs_off = true;
}

void local_irq_enable() {
  if (!plat::kernel::detail::t_irqs_off) return;
  plat::kernel::detail::t_irqs_off = false;
  plat::kernel::detail::g_irq_mu.unlock();
}

int irqs_disabled() { return plat::kernel::detail::t_irqs_off ? 1 : 0; }
