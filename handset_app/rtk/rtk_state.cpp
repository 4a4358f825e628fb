// The kernel's shared state and its look-ups: the tables, the current
// task, the queue of a task, the start barrier's count and the error report.
#include <pthread.h>

#include "handset_app/rtk/rtk_state.h"

namespace rtk {

Kernel& K() {
  static Kernel* k = new Kernel;  // outlives every thread
  return *k;
}

const RtkProcessRecord* RecordOf(uint8_t pid) {
  const Kernel& k = K();
  if (pid >= k.tables.process_count || k.tables.processes == nullptr) return nullptr;
  const RtkProcessIndex& ix = k.tables.processes[pid];
  if (ix.descriptor == nullptr || ix.index >= ix.descriptor->count) return nullptr;
  const RtkProcessRecord* r = &ix.descriptor->records[ix.index];
  return r->pid == pid ? r : nullptr;
}

bool TaskOf(uint8_t pid, uint8_t* task) {
  const Kernel& k = K();
  if (pid >= kRtkLiveProcessCount || pid >= k.tables.process_count || k.tables.processes == nullptr)
    return false;
  const RtkTaskDescriptor* d = k.tables.processes[pid].descriptor;
  if (d == nullptr) return false;
  *task = d->task;
  return true;
}

void MarkWaiting(uint8_t task) {
  rtk::Kernel& k = K();
  std::lock_guard<std::mutex> lk(k.gate_mu);
  TaskControl& tc = k.tasks[task];
  if (tc.waited) return;
  tc.waited = true;
  if (task != k.tables.start_task) ++k.waiting;
  k.gate_cv.notify_all();
}

RtkInstanceNode* FindInstance(RtkFsmControl* fsm, uint8_t number) {
  for (RtkInstanceNode* n = fsm->instances; n != nullptr; n = n->next)
    if (n->number == number) return n;
  return nullptr;
}

}  // namespace rtk

using rtk::K;
using rtk::KernelLock;
using rtk::TaskControl;

// ---- Current task, queues, stop ---------------------------------------------

uint8_t RtkCurrentTask() {
  rtk::Kernel& k = K();
  const pthread_t self = pthread_self();
  KernelLock lock;
  const auto& table = k.thread_table;
  size_t lo = 0, hi = table.size();
  while (lo < hi) {  // by halving: the table is sorted by handle
    const size_t mid = (lo + hi) / 2;
    if (table[mid].thread < self) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < table.size() && pthread_equal(table[lo].thread, self) && table[lo].thread != pthread_t{})
    return table[lo].task;
  return kRtkNoTask;
}

int RtkTaskQueueId(uint8_t task) {
  if (task >= kRtkTaskCount) return -1;
  return K().tasks[task].queue_id.load(std::memory_order_acquire);
}

bool RtkStopping() {
  return K().stop_seen.load();
}

// ---- Errors -----------------------------------------------------------------

// The kernel reports with mutex 1 free: the callback may take locks that
// other threads hold while they call the kernel.
void RtkReportError(uint32_t word) {
  rtk::Kernel& k = K();
  k.errors.fetch_add(1);
  k.last_error.store(word);
  const uint32_t t = RtkCurrentTask();
  if (RtkErrorCallback cb = k.report_error.load())
    cb(static_cast<uint8_t>(word & 1), t << 24 | word >> 1);
}

uint32_t RtkErrorCount() { return K().errors.load(); }
uint32_t RtkLastErrorWord() { return K().last_error.load(); }
