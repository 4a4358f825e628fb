// The kernel start and stop: the tables, the task threads with their start
// gate and barrier, and the clean-up.
#include <pthread.h>
#include <sched.h>
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "handset_app/rtk/rtk_state.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/ipc/ipc.h"
#include "platform/os/os.h"

using rtk::K;
using rtk::KernelLock;
using rtk::TaskControl;
using rtk::MarkWaiting;

namespace {

// Host minimum of a task stack: the table's sizes are the handset's.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMinStack = 512 * 1024;
#else
constexpr size_t kMinStack = 128 * 1024;
#endif

// ---- Start gate, barrier, stop -------------------------------------------


// Waits for the gate (and for the start task, for every other task to
// wait). False when the kernel stops first.
bool PassGate(uint8_t task) {
  rtk::Kernel& k = K();
  std::unique_lock<std::mutex> lk(k.gate_mu);
  k.gate_cv.wait(lk, [&] { return k.gate_open || k.stopping; });
  if (task == k.tables.start_task)
    k.gate_cv.wait(lk, [&] { return k.waiting >= k.needed || k.stopping; });
  return !k.stopping;
}

void NameThread(const char* name) {
  if (name == nullptr) return;
  char shown[16];
  snprintf(shown, sizeof shown, "%s", name);
  pthread_setname_np(pthread_self(), shown);
}

void* TaskThread(void* arg) {
  const auto task = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(arg));
  rtk::Kernel& k = K();
  TaskControl& tc = k.tasks[task];
  const RtkTaskDefinition& def = k.tables.tasks[task];
  NameThread(def.thread_name);
  if (PassGate(task)) {
    plat::os::SetThreadScheduler(pthread_self(), SCHED_FIFO, def.priority);
    tc.entry(nullptr);
  }
  // A body that ends never blocks the start task.
  MarkWaiting(task);
  tc.exited.store(true);
  return nullptr;
}

void StartTask(uint8_t task) {
  rtk::Kernel& k = K();
  if (task >= k.tables.task_count) {
    RtkReportError(0xb40523);
    return;
  }
  bool failed = false;
  {
    KernelLock lock;
    TaskControl& tc = k.tasks[task];
    pthread_t thread{};
    if (tc.entry != nullptr) {
      pthread_attr_t attr;
      pthread_attr_init(&attr);
      pthread_attr_setstacksize(&attr, std::max<size_t>(tc.stack_bytes, kMinStack));
      const int rc = pthread_create(&thread, &attr, TaskThread,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(task)));
      pthread_attr_destroy(&attr);
      if (rc != 0) {
        failed = true;
        tc.exited.store(true);
        std::lock_guard<std::mutex> lk(k.gate_mu);
        tc.waited = true;
        if (task != k.tables.start_task) ++k.waiting;
      } else {
        tc.thread = thread;
        tc.has_thread = true;
      }
    }
    k.thread_table.push_back({thread, task});
  }
  if (failed) RtkReportError(0xb40445);
}

// Frees a block or timer record met at clean-up (timer records belong to
// the timer driver).
void DropPosted(void* header, long type) {
  auto* h = static_cast<RtkBlockHeader*>(header);
  if (type != kRtkQueueTypeEvent && (h->record_kind & 1) != 0) {
    // An expiry never acknowledged (queued or saved): once the timer device
    // the start opened is closed, the driver no longer holds its record.
    if (K().tables.open_timers != nullptr) std::free(header);
    return;
  }
  rtk::FreeBlock(h);
}


void FreeInstances(RtkFsmControl* fsm) {
  RtkInstanceNode* n = fsm->instances;
  while (n != nullptr) {
    RtkInstanceNode* next = n->next;
    RtkReleaseMemory(n);
    n = next;
  }
  *fsm = RtkFsmControl{};
}

}  // namespace

// ---- Kernel start and stop --------------------------------------------------

void RtkInitWithTables(const RtkKernelTables& tables) {
  rtk::Kernel& k = K();
  if (k.running.load()) RtkStop();
  rtk::StopSemaphoreWaits(false);

  // 1. Counts, start flag, FSM controls, hooks.
  k.tables = tables;
  k.starting.store(true);
  k.send_hook.store(nullptr);
  k.receive_hook.store(nullptr);
  for (uint8_t pid = 0; pid < tables.process_count; ++pid) {
    const RtkProcessRecord* r = rtk::RecordOf(pid);
    if (r != nullptr && r->fsm != nullptr) *r->fsm = RtkFsmControl{};
  }
  {
    std::lock_guard<std::mutex> lk(k.gate_mu);
    k.gate_open = false;
    k.stopping = false;
    k.stop_seen.store(false);
    k.waiting = 0;
    k.needed = 0;
  }

  // 2. Task controls, mutex table, error callback.
  for (uint8_t n = 0; n < kRtkMutexCount; ++n) RtkInitMutex(n, 1);
  k.report_error.store(tables.report_error);
  k.errors.store(0);
  k.last_error.store(0);
  k.lost.store(0);
  k.thread_table.clear();

  // 3. The tasks, from the task table.
  for (uint8_t t = 0; t < kRtkTaskCount; ++t) {
    KernelLock lock;
    TaskControl& tc = k.tasks[t];
    tc.queue_id = -1;
    tc.saved.clear();
    tc.resend.clear();
    tc.has_resend.store(false);
    tc.has_thread = false;
    tc.thread = pthread_t{};
    tc.waited = false;
    tc.exited.store(false);
    tc.entry = nullptr;
    tc.current.store(0xFFFF);
    tc.priority = 0;
    tc.stack_bytes = 0;
    tc.number = t;
    if (t >= tables.task_count) continue;
    const RtkTaskDefinition& def = tables.tasks[t];
    tc.entry = def.entry;
    tc.stack_bytes = def.stack_bytes;
    tc.priority = def.priority;
    tc.current.store(RtkAddress(def.current_instance, def.current_pid));
  }

  // 4. One queue per task with a thread, starting empty.
  for (uint8_t t = 0; t < tables.task_count; ++t) {
    TaskControl& tc = k.tasks[t];
    if (tc.entry == nullptr) continue;
    const key_t key = 0x7000 + t;
    int id = plat_msgget(key, IPC_CREAT | IPC_EXCL);
    if (id < 0 && errno == EEXIST) {
      plat_msgctl(plat_msgget(key, 0), IPC_RMID, nullptr);
      id = plat_msgget(key, IPC_CREAT | IPC_EXCL);
    }
    if (id < 0) {
      RtkReportError(0x8c0245);
      continue;
    }
    KernelLock lock;
    tc.queue_id = id;
  }
  {
    std::lock_guard<std::mutex> lk(k.gate_mu);
    for (uint8_t t = 0; t < tables.task_count; ++t)
      if (k.tasks[t].entry != nullptr && t != tables.start_task) ++k.needed;
  }

  // 5. Kernel mutexes.
  if (tables.init_mutexes != nullptr) tables.init_mutexes();

  // 6. Trace hooks.
  RtkSetIpcHooks(tables.send_hook, tables.receive_hook);
  k.running.store(true);

  // 7. Every task but the start task, in ascending order.
  for (uint8_t t = 0; t < tables.task_count; ++t)
    if (t != tables.start_task) StartTask(t);

  // 8. Timer device.
  if (tables.open_timers != nullptr) tables.open_timers();

  // 9. Start done.
  k.starting.store(false);

  // 10. The start task: it runs once every other task waits.
  if (tables.start_task < tables.task_count) StartTask(tables.start_task);

  // 11. Thread table by ascending handle; then the tasks may run.
  {
    KernelLock lock;
    std::sort(k.thread_table.begin(), k.thread_table.end(),
              [](const rtk::ThreadEntry& a, const rtk::ThreadEntry& b) { return a.thread < b.thread; });
  }
  std::lock_guard<std::mutex> lk(k.gate_mu);
  k.gate_open = true;
  k.gate_cv.notify_all();
}

void RtkStop() {
  rtk::Kernel& k = K();
  if (!k.running.exchange(false)) return;
  {
    std::lock_guard<std::mutex> lk(k.gate_mu);
    k.stopping = true;
    k.stop_seen.store(true);
    k.gate_cv.notify_all();
  }
  // Wake every receive until its thread has ended.
  for (;;) {
    bool all = true;
    for (uint8_t t = 0; t < kRtkTaskCount; ++t) {
      TaskControl& tc = k.tasks[t];
      if (!tc.has_thread || tc.exited.load()) continue;
      all = false;
      if (tc.queue_id >= 0) plat_msginterrupt(tc.queue_id);
    }
    if (all) break;
    rtk::StopSemaphoreWaits(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The timer device the start opened (the next start opens it again):
  // closed before the queues are drained, so no expiry lands in a queue
  // being removed.
  if (k.tables.open_timers != nullptr) RtkCloseTimerDevice();
  for (uint8_t t = 0; t < kRtkTaskCount; ++t) {
    TaskControl& tc = k.tasks[t];
    if (tc.has_thread) pthread_join(tc.thread, nullptr);
    tc.has_thread = false;
    if (tc.queue_id >= 0) {
      RtkQueueMessage m{};
      while (plat_msgrcv(tc.queue_id, &m, kRtkQueuePayload, 0, IPC_NOWAIT) >= 0)
        DropPosted(m.header, m.type);
      plat_msgctl(tc.queue_id, IPC_RMID, nullptr);
    }
    KernelLock lock;
    tc.queue_id = -1;
    for (const rtk::SavedBlock& b : tc.saved) DropPosted(b.header, b.type);
    for (const rtk::SavedBlock& b : tc.resend) DropPosted(b.header, b.type);
    tc.saved.clear();
    tc.resend.clear();
    tc.has_resend.store(false);
  }
  for (uint8_t pid = 0; pid < k.tables.process_count; ++pid) {
    const RtkProcessRecord* r = rtk::RecordOf(pid);
    if (r != nullptr && r->fsm != nullptr) FreeInstances(r->fsm);
  }
  KernelLock lock;
  k.thread_table.clear();
  k.send_hook.store(nullptr);
  k.receive_hook.store(nullptr);
}

void RtkWaitForStop() {
  rtk::Kernel& k = K();
  std::unique_lock<std::mutex> lk(k.gate_mu);
  k.gate_cv.wait(lk, [&] { return k.stopping; });
}

void RtkTaskWaiting(uint8_t task) {
  if (task < kRtkTaskCount) MarkWaiting(task);
}

bool RtkAllTasksWaiting() {
  rtk::Kernel& k = K();
  std::lock_guard<std::mutex> lk(k.gate_mu);
  return k.gate_open && k.waiting >= k.needed;
}
