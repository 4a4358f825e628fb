// Tasks, kernel threads, signals and the sleeps they interrupt.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "platform/kernel/internal.h"
#include "platform/kernel/kapi.h"
#include "platform/os/os.h"

namespace plat::kernel::detail {
namespace {

// complete_and_exit unwinds the thread with this.
struct ThreadExit {
  long code;
};

struct Tasks {
  std::mutex mu;
  std::map<pid_t, std::shared_ptr<Task>> live;  // running kernel threads
  pid_t next_pid = 100;
};

Tasks& T() {
  static Tasks* t = new Tasks();  // threads may outlive static destruction
  return *t;
}

std::mutex g_wait_init_mu;

thread_local Task* t_kthread = nullptr;           // set first thing on a kernel thread
thread_local std::unique_ptr<Task> t_user_task;  // the task of any other thread

uint64_t SigBit(int sig) { return uint64_t{1} << (sig - 1); }
bool ValidSignal(int sig) { return sig >= 1 && sig <= 64; }

void EnsureWait(plat_kwait* w) {
  if (__atomic_load_n(&w->ready_, __ATOMIC_ACQUIRE) == 1) return;
  std::lock_guard<std::mutex> lk(g_wait_init_mu);
  if (__atomic_load_n(&w->ready_, __ATOMIC_RELAXED) != 1) InitWait(w);
}

// After this the thread runs no module code any more.
void FinishThread(const std::shared_ptr<Task>& t) {
  {
    std::lock_guard<std::mutex> lk(T().mu);
    T().live.erase(t->ts.pid);
  }
  std::lock_guard<std::mutex> lk(t->done_mu);
  t->done = true;
  t->done_cv.notify_all();
}

void RunThread(std::shared_ptr<Task> t, int (*fn)(void*), void* arg) {
  t_kthread = t.get();
  try {
    fn(arg);
  } catch (const ThreadExit&) {
  }
  FinishThread(t);
}

}  // namespace

// ---- sleeping places --------------------------------------------------------

void InitWait(plat_kwait* w) {
  new (w->mu_) std::mutex();
  new (w->cv_) std::condition_variable();
  __atomic_store_n(&w->ready_, 1, __ATOMIC_RELEASE);
}

std::mutex& Mu(plat_kwait* w) {
  EnsureWait(w);
  return *std::launder(reinterpret_cast<std::mutex*>(w->mu_));
}

std::condition_variable& Cv(plat_kwait* w) {
  EnsureWait(w);
  return *std::launder(reinterpret_cast<std::condition_variable*>(w->cv_));
}

bool WaitOn(std::unique_lock<std::mutex>& lk, plat_kwait* w, Nanos deadline, const std::function<bool()>& done) {
  if (deadline < 0) {
    Cv(w).wait(lk, done);
    return true;
  }
  return board::Clock::WaitUntil(Cv(w), lk, deadline, done);
}

// ---- tasks --------------------------------------------------------------------

task_struct* BindCurrent() {
  if (t_kthread != nullptr) return &t_kthread->ts;
  t_user_task = std::make_unique<Task>();
  Task* t = t_user_task.get();
  t->ts.pid = static_cast<pid_t>(gettid());
  prctl(PR_GET_NAME, t->ts.comm, 0, 0, 0);
  t->ts.comm[TASK_COMM_LEN - 1] = '\0';
  t->ts.plat_task_ = t;
  return &t->ts;
}

Task::~Task() {
  if (wake_efd >= 0) close(wake_efd);
}

Task* CurrentTask() { return static_cast<Task*>(current->plat_task_); }

bool SignalPending(const Task* t) { return t->pending.load(std::memory_order_acquire) != 0; }

SleepScope::SleepScope(Task* t, plat_kwait* w) : t_(t) {
  std::lock_guard<std::mutex> lk(t_->sleep_mu);
  t_->sleeping_on = w;
}

SleepScope::~SleepScope() {
  std::lock_guard<std::mutex> lk(t_->sleep_mu);
  t_->sleeping_on = nullptr;
}

bool StopWaitModuleThreads(const std::string& module, std::chrono::milliseconds limit) {
  std::vector<std::shared_ptr<Task>> mine;
  {
    std::lock_guard<std::mutex> lk(T().mu);
    for (auto& [pid, t] : T().live) {
      if (t->owner == module) mine.push_back(t);
    }
  }
  bool all = true;
  auto until = std::chrono::steady_clock::now() + limit;
  for (auto& t : mine) {
    std::unique_lock<std::mutex> lk(t->done_mu);
    if (!t->done_cv.wait_until(lk, until, [&] { return t->done; })) {
      printk(KERN_ERR "%s: thread %d (%s) did not end\n", module.c_str(), t->ts.pid, t->ts.comm);
      all = false;
    }
  }
  return all;
}

// ---- time helpers ------------------------------------------------------------------

Nanos TimeoutDeadline(long timeout, unsigned long* expire) {
  *expire = 0;
  if (timeout == MAX_SCHEDULE_TIMEOUT) return -1;
  if (timeout < 0) timeout = 0;
  unsigned long now = NowJiffies();
  if (static_cast<unsigned long>(timeout) >= static_cast<unsigned long>(INT64_MAX / kTick) - now) return -1;
  *expire = now + static_cast<unsigned long>(timeout);
  return JiffyTime(*expire);
}

long JiffiesLeft(unsigned long expire) {
  long d = static_cast<long>(expire - NowJiffies());
  return d > 0 ? d : 0;
}

// ---- wait queues ------------------------------------------------------------------

long WaitEvent(wait_queue_head_t* q, WaitPred pred, void* ctx, bool interruptible, long timeout) {
  Task* t = CurrentTask();
  bool untimed_call = timeout == kUntimed;
  if (untimed_call) timeout = MAX_SCHEDULE_TIMEOUT;
  unsigned long expire;
  Nanos deadline = TimeoutDeadline(timeout, &expire);
  bool timed = deadline >= 0;
  unsigned long* seq = interruptible ? &q->woken_ : &q->woken_all_;
  for (;;) {
    unsigned long seen = __atomic_load_n(seq, __ATOMIC_ACQUIRE);
    if (pred(ctx)) {
      if (untimed_call) return 0;
      if (!timed) return timeout;
      long left = JiffiesLeft(expire);
      return left > 0 ? left : 1;
    }
    if (interruptible && SignalPending(t)) return -ERESTARTSYS;
    if (timed && board::Clock::Now() >= deadline) return 0;
    SleepScope sleep(t, &q->w_);
    std::unique_lock<std::mutex> lk(Mu(&q->w_));
    WaitOn(lk, &q->w_, deadline, [&] {
      return __atomic_load_n(seq, __ATOMIC_ACQUIRE) != seen || (interruptible && SignalPending(t));
    });
  }
}

}  // namespace plat::kernel::detail

using plat::kernel::detail::CurrentTask;
using plat::kernel::detail::Cv;
using plat::kernel::detail::Mu;
using plat::kernel::detail::Nanos;
using plat::kernel::detail::SignalPending;
using plat::kernel::detail::SleepScope;
using plat::kernel::detail::Task;
using plat::kernel::detail::WaitOn;

thread_local struct task_struct* current = plat::kernel::detail::BindCurrent();

namespace {

void Wake(wait_queue_head_t* q, bool all) {
  {
    std::lock_guard<std::mutex> lk(Mu(&q->w_));
    __atomic_add_fetch(&q->woken_, 1, __ATOMIC_RELEASE);
    if (all) __atomic_add_fetch(&q->woken_all_, 1, __ATOMIC_RELEASE);
    Cv(&q->w_).notify_all();
  }
  if (__atomic_load_n(&q->polled_, __ATOMIC_ACQUIRE) != 0) plat::kernel::detail::NotifyPollers(q);
}

}  // namespace

void init_waitqueue_head(wait_queue_head_t* q) {
  plat::kernel::detail::InitWait(&q->w_);
  q->woken_ = 0;
  q->woken_all_ = 0;
  q->polled_ = 0;
}

void wake_up(wait_queue_head_t* q) { Wake(q, true); }
void wake_up_interruptible(wait_queue_head_t* q) { Wake(q, false); }

long interruptible_sleep_on_timeout(wait_queue_head_t* q, long timeout) {
  Task* t = CurrentTask();
  unsigned long expire;
  Nanos deadline = plat::kernel::detail::TimeoutDeadline(timeout, &expire);
  unsigned long seen = __atomic_load_n(&q->woken_, __ATOMIC_ACQUIRE);
  {
    SleepScope sleep(t, &q->w_);
    std::unique_lock<std::mutex> lk(Mu(&q->w_));
    WaitOn(lk, &q->w_, deadline,
           [&] { return __atomic_load_n(&q->woken_, __ATOMIC_ACQUIRE) != seen || SignalPending(t); });
  }
  return deadline < 0 ? timeout : plat::kernel::detail::JiffiesLeft(expire);
}

void interruptible_sleep_on(wait_queue_head_t* q) { interruptible_sleep_on_timeout(q, MAX_SCHEDULE_TIMEOUT); }

// ---- semaphores -------------------------------------------------------------------

void sema_init(struct semaphore* sem, int val) {
  plat::kernel::detail::InitWait(&sem->w_);
  sem->count = val;
}

namespace {

int Down(struct semaphore* sem, bool interruptible) {
  {
    std::lock_guard<std::mutex> lk(Mu(&sem->w_));
    if (sem->count > 0) {
      --sem->count;
      return 0;
    }
  }
  Task* t = CurrentTask();
  SleepScope sleep(t, &sem->w_);
  std::unique_lock<std::mutex> lk(Mu(&sem->w_));
  WaitOn(lk, &sem->w_, -1, [&] { return sem->count > 0 || (interruptible && SignalPending(t)); });
  if (sem->count > 0) {
    --sem->count;
    return 0;
  }
  return -EINTR;
}

}  // namespace

void down(struct semaphore* sem) { Down(sem, false); }
int down_interruptible(struct semaphore* sem) { return Down(sem, true); }

int down_trylock(struct semaphore* sem) {
  std::lock_guard<std::mutex> lk(Mu(&sem->w_));
  if (sem->count <= 0) return 1;
  --sem->count;
  return 0;
}

void up(struct semaphore* sem) {
  std::lock_guard<std::mutex> lk(Mu(&sem->w_));
  ++sem->count;
  Cv(&sem->w_).notify_all();
}

// ---- completions -------------------------------------------------------------------

namespace {

constexpr unsigned int kCompleteAll = UINT_MAX / 2;

// 0 when through, -ERESTARTSYS on a signal, -ETIME on time-out.
long WaitCompletion(struct completion* c, bool interruptible, long timeout, unsigned long* expire) {
  Task* t = CurrentTask();
  Nanos deadline = plat::kernel::detail::TimeoutDeadline(timeout, expire);
  SleepScope sleep(t, &c->w_);
  std::unique_lock<std::mutex> lk(Mu(&c->w_));
  WaitOn(lk, &c->w_, deadline, [&] { return c->done > 0 || (interruptible && SignalPending(t)); });
  if (c->done > 0) {
    if (c->done != kCompleteAll) --c->done;
    return 0;
  }
  return interruptible && SignalPending(t) ? -ERESTARTSYS : -ETIME;
}

}  // namespace

void init_completion(struct completion* c) {
  plat::kernel::detail::InitWait(&c->w_);
  c->done = 0;
}

void complete(struct completion* c) {
  std::lock_guard<std::mutex> lk(Mu(&c->w_));
  if (c->done < kCompleteAll) ++c->done;
  Cv(&c->w_).notify_all();
}

void complete_all(struct completion* c) {
  std::lock_guard<std::mutex> lk(Mu(&c->w_));
  c->done = kCompleteAll;
  Cv(&c->w_).notify_all();
}

void wait_for_completion(struct completion* c) {
  unsigned long expire;
  WaitCompletion(c, false, MAX_SCHEDULE_TIMEOUT, &expire);
}

int wait_for_completion_interruptible(struct completion* c) {
  unsigned long expire;
  return static_cast<int>(WaitCompletion(c, true, MAX_SCHEDULE_TIMEOUT, &expire));
}

unsigned long wait_for_completion_timeout(struct completion* c, unsigned long timeout) {
  unsigned long expire;
  long t = timeout > static_cast<unsigned long>(LONG_MAX) ? MAX_SCHEDULE_TIMEOUT : static_cast<long>(timeout);
  if (WaitCompletion(c, false, t, &expire) != 0) return 0;
  if (t == MAX_SCHEDULE_TIMEOUT) return timeout;
  long left = plat::kernel::detail::JiffiesLeft(expire);
  return left > 0 ? static_cast<unsigned long>(left) : 1;
}

// ---- kernel threads and signals ------------------------------------------------------

int kernel_thread(int (*fn)(void*), void* arg, unsigned long flags) {
  using plat::kernel::detail::T;
  if (fn == nullptr) return -EINVAL;
  auto t = std::make_shared<Task>();
  t->kernel = true;
  t->owner = plat::kernel::detail::ModuleOf(reinterpret_cast<const void*>(fn));
  std::snprintf(t->ts.comm, sizeof t->ts.comm, "%s", current->comm);
  t->ts.plat_task_ = t.get();
  std::lock_guard<std::mutex> lk(T().mu);
  pid_t pid = T().next_pid++;
  t->ts.pid = pid;
  try {
    std::thread(plat::kernel::detail::RunThread, t, fn, arg).detach();
  } catch (const std::system_error&) {
    return -EAGAIN;
  }
  T().live.emplace(pid, std::move(t));
  return pid;
}

void daemonize(const char* name, ...) {
  Task* t = CurrentTask();
  va_list ap;
  va_start(ap, name);
  std::vsnprintf(t->ts.comm, sizeof t->ts.comm, name, ap);
  va_end(ap);
  prctl(PR_SET_NAME, t->ts.comm, 0, 0, 0);
  t->allowed.store(0);
  t->daemonized.store(true);
  t->pending.store(0);
}

int allow_signal(int sig) {
  if (!plat::kernel::detail::ValidSignal(sig)) return -EINVAL;
  CurrentTask()->allowed.fetch_or(plat::kernel::detail::SigBit(sig));
  return 0;
}

int disallow_signal(int sig) {
  if (!plat::kernel::detail::ValidSignal(sig)) return -EINVAL;
  CurrentTask()->allowed.fetch_and(~plat::kernel::detail::SigBit(sig));
  return 0;
}

int signal_pending(struct task_struct* p) { return SignalPending(static_cast<Task*>(p->plat_task_)) ? 1 : 0; }

void flush_signals(struct task_struct* p) { static_cast<Task*>(p->plat_task_)->pending.store(0); }

int kill_proc(pid_t pid, int sig, int priv) {
  using plat::kernel::detail::T;
  if (sig != 0 && !plat::kernel::detail::ValidSignal(sig)) return -EINVAL;
  std::lock_guard<std::mutex> lk(T().mu);
  auto it = T().live.find(pid);
  if (it == T().live.end()) return -ESRCH;
  if (sig == 0) return 0;
  Task* t = it->second.get();
  uint64_t bit = plat::kernel::detail::SigBit(sig);
  if (t->daemonized.load() && (t->allowed.load() & bit) == 0) return 0;
  t->pending.fetch_or(bit, std::memory_order_release);
  std::lock_guard<std::mutex> sl(t->sleep_mu);
  if (t->sleeping_on != nullptr) {
    std::lock_guard<std::mutex> wl(Mu(t->sleeping_on));
    Cv(t->sleeping_on).notify_all();
  }
  if (t->wake_fd >= 0) {
    const uint64_t one = 1;
    (void)!write(t->wake_fd, &one, sizeof one);
  }
  return 0;
}

signed long schedule_timeout(signed long timeout) {
  Task* t = CurrentTask();
  bool interruptible = t->ts.state == TASK_INTERRUPTIBLE;
  t->ts.state = TASK_RUNNING;
  if (timeout < 0) {
    printk(KERN_ERR "schedule_timeout: wrong timeout value %ld\n", timeout);
    return 0;
  }
  unsigned long expire;
  Nanos deadline = plat::kernel::detail::TimeoutDeadline(timeout, &expire);
  {
    SleepScope sleep(t, &t->self);
    std::unique_lock<std::mutex> lk(Mu(&t->self));
    WaitOn(lk, &t->self, deadline, [&] { return interruptible && SignalPending(t); });
  }
  return deadline < 0 ? timeout : plat::kernel::detail::JiffiesLeft(expire);
}

int setScheduler(struct task_struct* p, int policy, int priority) {
  if (p == nullptr || p != current) return -ESRCH;
  if (plat::os::SetThreadScheduler(pthread_self(), policy, priority) != 0) return -errno;
  return 0;
}

void complete_and_exit(struct completion* c, long code) {
  if (c != nullptr) complete(c);
  if (!CurrentTask()->kernel) {
    printk(KERN_EMERG "complete_and_exit called outside a kernel thread\n");
    std::abort();
  }
  throw plat::kernel::detail::ThreadExit{code};
}
