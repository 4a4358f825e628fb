// Shared inside the kernel layer; not for drivers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/board/clock.h"
#include "platform/kernel/kfs.h"
#include "platform/kernel/ktime.h"
#include "platform/kernel/ksched.h"
#include "platform/kernel/kwait.h"

namespace plat::kernel::detail {

using board::Nanos;

constexpr Nanos kTick = board::kSeconds / HZ;

// ---- sleeping places ------------------------------------------------------

void InitWait(plat_kwait* w);
std::mutex& Mu(plat_kwait* w);
std::condition_variable& Cv(plat_kwait* w);

// ---- tasks ------------------------------------------------------------------

struct Task {
  task_struct ts{};
  bool kernel = false;
  std::atomic<uint64_t> pending{0};  // signal bits (1 << (sig - 1))
  std::atomic<uint64_t> allowed{0};
  std::atomic<bool> daemonized{false};
  std::mutex sleep_mu;
  plat_kwait* sleeping_on = nullptr;  // guarded by sleep_mu
  plat_kwait self{};                  // where schedule_timeout sleeps
  int wake_fd = -1;                   // a socket wait's wake-up, guarded by sleep_mu
  int wake_efd = -1;                  // the task's eventfd for it, made at first use

  // Kernel threads only (detached: done is set once the module's code ended).
  std::string owner;  // module whose code the thread runs
  std::mutex done_mu;
  std::condition_variable done_cv;
  bool done = false;

  Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();
};

Task* CurrentTask();
bool SignalPending(const Task* t);

// Marks the calling task as sleeping on w for the scope, so that kill_proc
// can wake it. Enter it before taking w's mutex.
class SleepScope {
 public:
  SleepScope(Task* t, plat_kwait* w);
  ~SleepScope();
  SleepScope(const SleepScope&) = delete;
  SleepScope& operator=(const SleepScope&) = delete;

 private:
  Task* t_;
};

// Waits on w (its mutex held in lk) until done(), or the board deadline
// (< 0: none). Returns done()'s value.
bool WaitOn(std::unique_lock<std::mutex>& lk, plat_kwait* w, Nanos deadline, const std::function<bool()>& done);

// Waits (real time, at most limit) for the kernel threads running the
// code of module to end; false when some still run.
bool StopWaitModuleThreads(const std::string& module, std::chrono::milliseconds limit);

// ---- time -------------------------------------------------------------------

unsigned long NowJiffies();
// Board time at which jiffies reach j.
Nanos JiffyTime(unsigned long j);
// Deadline of a sleep of timeout jiffies from now (-1 for
// MAX_SCHEDULE_TIMEOUT); expire gets the jiffies value it ends at.
Nanos TimeoutDeadline(long timeout, unsigned long* expire);
long JiffiesLeft(unsigned long expire);

// ---- softirq context ---------------------------------------------------------

class SoftirqScope {
 public:
  SoftirqScope();
  ~SoftirqScope();
  SoftirqScope(const SoftirqScope&) = delete;
  SoftirqScope& operator=(const SoftirqScope&) = delete;
};

// Runs, on the calling thread, the tasklets queued while its interrupt
// handlers ran, unless another thread is running tasklets (that one takes
// them). Called with interrupts on, after the handlers.
void RunTaskletsOnIrqExit();

// Depth of interrupt handlers running on the calling thread.
int HardirqDepth();
// Removes the interrupt handlers whose code is module's (before it is
// unmapped), waiting for a run in progress.
void FreeModuleIrqs(const std::string& module);

// ---- modules ------------------------------------------------------------------

// The loaded (or loading) module whose library holds addr; "" for none.
std::string ModuleOf(const void* addr);
// Takes a reference on module ("" always succeeds); false while it unloads.
bool ModuleGet(const std::string& module);
void ModulePut(const std::string& module);

// ---- user copies ---------------------------------------------------------------

// The bytes NOT copied: all n for a null or unreachable start, fewer when
// the range runs into memory that cannot be reached.
size_t CopyFromUserPartial(void* to, const void* from, size_t n);
size_t CopyToUserPartial(void* to, const void* from, size_t n);

// ---- poll -----------------------------------------------------------------------

// Re-reads readiness of the opens that polled on q (from a worker thread,
// so the caller's locks do not matter).
void NotifyPollers(wait_queue_head_t* q);

// ---- proc files -------------------------------------------------------------------

// Writes text to the host copy of the handset path (nothing without a root
// folder); removes it for a null text.
void WriteMirror(const std::string& handset_path, const std::string* text);

}  // namespace plat::kernel::detail
