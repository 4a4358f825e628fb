// The kernel start, the task threads, the task loop with its row search
// and save list, process instances and the state queries.
#include <pthread.h>
#include <sched.h>
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "handset_app/rtk/rtk_state.h"
#include "platform/ipc/ipc.h"
#include "platform/os/os.h"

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

}  // namespace rtk

using rtk::K;
using rtk::KernelLock;
using rtk::TaskControl;

namespace {

constexpr RtkMessageId kSpecialIdsFrom = 0xFFFD;
constexpr int kMaxRowSteps = 65536;  // a continue cycle in a table is a fault

// Host minimum of a task stack: the table's sizes are the handset's.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMinStack = 512 * 1024;
#else
constexpr size_t kMinStack = 128 * 1024;
#endif

// ---- Start gate, barrier, stop -------------------------------------------

void MarkWaiting(uint8_t task) {
  rtk::Kernel& k = K();
  std::lock_guard<std::mutex> lk(k.gate_mu);
  TaskControl& tc = k.tasks[task];
  if (tc.waited) return;
  tc.waited = true;
  if (task != k.tables.start_task) ++k.waiting;
  k.gate_cv.notify_all();
}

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
  if (type != kRtkQueueTypeEvent && (h->record_kind & 1) != 0) return;
  rtk::FreeBlock(h);
}

// ---- Receive ----------------------------------------------------------------

enum class Got { kBlock, kStop };

// One block from the task's re-sent saved blocks or its queue: the header
// pointer and the queue message type.
Got ReceiveRaw(uint8_t task, void** header, long* type) {
  rtk::Kernel& k = K();
  TaskControl& tc = k.tasks[task];
  for (;;) {
    {
      KernelLock lock;
      if (!tc.resend.empty()) {
        *header = tc.resend.front().header;
        *type = tc.resend.front().type;
        tc.resend.pop_front();
        return Got::kBlock;
      }
    }
    if (RtkStopping()) return Got::kStop;
    const bool first = !tc.waited;
    RtkQueueMessage m{};
    const ssize_t n = plat_msgrcv(tc.queue_id, &m, kRtkQueuePayload, 0, first ? IPC_NOWAIT : 0);
    if (n == static_cast<ssize_t>(kRtkQueuePayload)) {
      *header = m.header;
      *type = m.type;
      return Got::kBlock;
    }
    if (n >= 0) continue;  // not a kernel queue message
    const int e = errno;
    if (first && e == ENOMSG) {
      MarkWaiting(task);
      continue;
    }
    if (e == EINTR) continue;
    plat::os::Syslog(LOG_ERR, "msgrcv error: TaskId = %d, msqId = 0x%x, errno = %d\n", task,
                     tc.queue_id, e);
    // The queue is gone: nothing more will come.
    return Got::kStop;
  }
}

// Fills the delivery record of a message or timer record.
void Decode(void* header, RtkReceived* r) {
  auto* h = static_cast<RtkBlockHeader*>(header);
  if ((h->record_kind & 1) != 0) {
    r->kind = kRtkReceivedTimer;
    uint32_t id;
    memcpy(&id, header, sizeof id);
    r->word = id;
  } else {
    r->kind = kRtkReceivedMessage;
    r->message = static_cast<RtkMessage*>(RtkUserOf(h));
  }
}

void AckTimer(RtkTimerId id) {
  if (auto ack = K().tables.ack_timer) ack(id);
}

void SetCurrent(uint8_t task, uint8_t instance, uint8_t pid) {
  KernelLock lock;
  K().tasks[task].current_instance = instance;
  K().tasks[task].current_pid = pid;
}

RtkInstanceNode* FindInstance(RtkFsmControl* fsm, uint8_t number) {
  for (RtkInstanceNode* n = fsm->instances; n != nullptr; n = n->next)
    if (n->number == number) return n;
  return nullptr;
}

bool InSaveList(const uint16_t* ids, RtkMessageId m) {
  if (ids == nullptr) return true;
  for (; *ids != 0xFFFF; ++ids)
    if (*ids == m) return true;
  return false;
}

// The task's saved blocks go back ahead of everything waiting, in the
// order they were saved.
void ResendSaved(uint8_t task) {
  KernelLock lock;
  TaskControl& tc = K().tasks[task];
  if (tc.saved.empty()) return;
  tc.resend.insert(tc.resend.begin(), tc.saved.begin(), tc.saved.end());
  tc.saved.clear();
}

enum class Delivery { kDone, kSaved, kFatal };

// Row search and transition of a state machine; `type` is the queue
// message type the block came with (kept with it when it is saved).
Delivery RunStateMachine(uint8_t task, const RtkProcessRecord& rec, uint8_t instance,
                         RtkMessageId m, void* header, long type, RtkReceived* r, int* fatal) {
  RtkFsmControl* fsm = rec.fsm;
  const RtkTransition* state = nullptr;
  bool found = false;
  {
    KernelLock lock;
    RtkInstanceNode* node = fsm == nullptr ? nullptr : FindInstance(fsm, instance);
    if (node != nullptr) {
      fsm->current = node->current;
      fsm->previous = node->previous;
      fsm->instance = node->number;
      r->instance_data = node->user_data;
      state = node->current;
      found = true;
    }
  }
  if (!found) {
    RtkReportError(0xa0205);
    *fatal = 2;
    return Delivery::kFatal;
  }
  const RtkTransition* row = state;
  for (int steps = 0; row != nullptr && steps < kMaxRowSteps; ++steps) {
    if (row->id == m) break;
    if (row->id < kSpecialIdsFrom) {
      ++row;
    } else if (row->id == kRtkIdContinue) {
      row = row->next;
    } else if (row->id == kRtkIdDefault) {
      break;
    } else {  // save row
      if (InSaveList(row->save_ids, m)) {
        KernelLock lock;
        K().tasks[task].saved.push_back({header, type});
        return Delivery::kSaved;
      }
      ++row;
    }
  }
  if (row == nullptr || (row->id != m && row->id != kRtkIdDefault)) {
    // A broken table: no default row reached.
    RtkReportError(0xa0203);
    *fatal = 1;
    return Delivery::kFatal;
  }
  if (RtkReceiveHook hook = K().receive_hook.load()) hook(r);
  if (r->kind == kRtkReceivedTimer) AckTimer(r->timer_id());
  const RtkTransition* result = nullptr;
  if (row->handler != nullptr) {
    SetCurrent(task, instance, rec.pid);
    result = row->handler(r);
  }
  const RtkTransition* next = row->next == kRtkFromHandler ? result : row->next;
  if (next == nullptr) return Delivery::kDone;
  bool changed = false;
  {
    KernelLock lock;
    // The handler may have deleted its own instance.
    RtkInstanceNode* node = FindInstance(fsm, instance);
    if (node != nullptr && next != node->current) {
      node->previous = node->current;
      node->current = next;
      fsm->previous = node->previous;
      fsm->current = next;
      changed = true;
    }
  }
  if (changed) ResendSaved(task);
  return Delivery::kDone;
}

// ---- Instances --------------------------------------------------------------

// The record of a pid for the instance calls; 0 for a function process,
// 1 for a state machine, -1 for anything else.
int KindOf(uint8_t pid, const RtkProcessRecord** rec) {
  *rec = pid < kRtkLiveProcessCount ? rtk::RecordOf(pid) : nullptr;
  if (*rec == nullptr) return -1;
  if ((*rec)->kind == kRtkFunctionProcess) return 0;
  if ((*rec)->kind == kRtkStateMachine && (*rec)->fsm != nullptr) return 1;
  return -1;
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
    tc.has_thread = false;
    tc.thread = pthread_t{};
    tc.waited = false;
    tc.exited.store(false);
    tc.entry = nullptr;
    tc.current_instance = tc.current_pid = 0xFF;
    tc.priority = 0;
    tc.stack_bytes = 0;
    tc.number = t;
    if (t >= tables.task_count) continue;
    const RtkTaskDefinition& def = tables.tasks[t];
    tc.entry = def.entry;
    tc.stack_bytes = def.stack_bytes;
    tc.priority = def.priority;
    tc.current_instance = def.current_instance;
    tc.current_pid = def.current_pid;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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

bool RtkStopping() {
  rtk::Kernel& k = K();
  std::lock_guard<std::mutex> lk(k.gate_mu);
  return k.stopping;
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

int RtkTaskQueueId(uint8_t task) {
  if (task >= kRtkTaskCount) return -1;
  KernelLock lock;
  return K().tasks[task].queue_id;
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

// ---- The task loop ----------------------------------------------------------

int RtkTaskLoop(const RtkTaskDescriptor* descriptor) {
  const uint8_t task = descriptor->task;
  uint16_t mask = 0xFFFF;
  for (;;) {
    void* header;
    long type;
    if (ReceiveRaw(task, &header, &type) == Got::kStop) return 0;

    RtkReceived r{};
    r.receive_mask = mask;
    uint8_t pid, instance;
    RtkMessageId id;
    uint16_t group_mask = 0;
    // An event block lives until the delivery ends: a state may save it.
    const bool event = type == kRtkQueueTypeEvent;
    if (event) {
      uint16_t bits;
      {
        KernelLock lock;
        bits = static_cast<RtkBlockHeader*>(header)->events & mask;
      }
      r.kind = kRtkReceivedEvent;
      r.word = static_cast<uintptr_t>(bits) << 16;
      int g = 0;
      while (g < 4 && (bits & (0xF << (4 * g))) == 0) ++g;
      if (g == 4 || g >= descriptor->count) {  // no group: nobody owns it
        rtk::FreeBlock(static_cast<RtkBlockHeader*>(header));
        continue;
      }
      group_mask = static_cast<uint16_t>(0xF << (4 * g));
      pid = descriptor->records[g].pid;
      instance = 0;
      id = kRtkIdEvent;
    } else {
      {
        KernelLock lock;
        Decode(header, &r);
      }
      if (r.kind == kRtkReceivedTimer) {
        const RtkTimerId t = r.timer_id();
        pid = static_cast<uint8_t>(t >> 16);
        instance = static_cast<uint8_t>(t >> 24);
        id = static_cast<RtkMessageId>(t);
      } else {
        pid = RtkPidOf(r.message->rx);
        instance = RtkInstanceOf(r.message->rx);
        id = r.message->op;
      }
    }

    const RtkProcessRecord* rec = nullptr;
    for (uint8_t i = 0; i < descriptor->count; ++i)
      if (descriptor->records[i].pid == pid) rec = &descriptor->records[i];

    int fatal = 0;
    Delivery d = Delivery::kDone;
    mask = static_cast<uint16_t>(mask & ~group_mask);
    r.receive_mask = mask;
    if (rec != nullptr && rec->kind == kRtkFunctionProcess && rec->function != nullptr) {
      if (RtkReceiveHook hook = K().receive_hook.load()) hook(&r);
      if (r.kind == kRtkReceivedTimer) AckTimer(r.timer_id());
      SetCurrent(task, instance, pid);
      rec->function(&r);
    } else if (rec != nullptr && rec->kind == kRtkStateMachine) {
      d = RunStateMachine(task, *rec, instance, id, header, type, &r, &fatal);
    } else {
      RtkReportError(rec == nullptr ? 0xa0205 : 0xa0203);
      fatal = rec == nullptr ? 2 : 1;
      d = Delivery::kFatal;
    }

    SetCurrent(task, 0xFF, 0xFF);
    mask = static_cast<uint16_t>(mask | group_mask);
    if (d != Delivery::kSaved) {
      if (event) {
        rtk::FreeBlock(static_cast<RtkBlockHeader*>(header));
      } else if (r.kind == kRtkReceivedMessage) {
        RtkReleaseMemory(r.message);
      }
    }
    if (d == Delivery::kFatal) return fatal;
  }
}

int RtkReceiveOne(uint8_t task, RtkReceived* received) {
  if (task >= kRtkTaskCount || received == nullptr) return 1;
  for (;;) {
    void* header;
    long type;
    if (ReceiveRaw(task, &header, &type) == Got::kStop) return 1;
    if (type == kRtkQueueTypeEvent) {
      rtk::FreeBlock(static_cast<RtkBlockHeader*>(header));
      continue;
    }
    *received = RtkReceived{};
    received->receive_mask = 0xFFFF;
    {
      KernelLock lock;
      Decode(header, received);
    }
    if (received->kind == kRtkReceivedTimer) AckTimer(received->timer_id());
    return RtkOk;
  }
}

// ---- Instances --------------------------------------------------------------

int Rtk05_3CreateProcessInstance(uint8_t pid, uint8_t* instance) {
  const RtkProcessRecord* rec;
  if (KindOf(pid, &rec) != 1) {
    RtkReportError(0xa0603);
    return 1;
  }
  auto* node = static_cast<RtkInstanceNode*>(RtkGetDynMemory(sizeof(RtkInstanceNode)));
  if (node == nullptr) return 1;
  uint8_t number = 0;
  {
    KernelLock lock;
    RtkFsmControl* fsm = rec->fsm;
    RtkInstanceNode* prev = nullptr;
    RtkInstanceNode* n = fsm->instances;
    while (n != nullptr && n->number == number) {
      prev = n;
      n = n->next;
      ++number;
    }
    if (number < kRtkMaxInstances) {
      node->next = n;
      node->current = node->previous = rec->initial;
      node->user_data = nullptr;
      node->number = number;
      if (prev == nullptr) {
        fsm->instances = node;
      } else {
        prev->next = node;
      }
    }
  }
  if (number >= kRtkMaxInstances) {
    RtkReleaseMemory(node);
    RtkReportError(0xa0607);
    if (instance != nullptr) *instance = 0;
    return 3;
  }
  if (instance != nullptr) *instance = number;
  return RtkOk;
}

int RtkDeleteProcessInstance(uint8_t pid, uint8_t instance) {
  const RtkProcessRecord* rec;
  if (KindOf(pid, &rec) != 1) {
    RtkReportError(0xa0803);
    return 1;
  }
  RtkInstanceNode* gone = nullptr;
  {
    KernelLock lock;
    RtkInstanceNode** link = &rec->fsm->instances;
    while (*link != nullptr && (*link)->number != instance) link = &(*link)->next;
    gone = *link;
    if (gone != nullptr) *link = gone->next;
  }
  if (gone == nullptr) {
    RtkReportError(0xa0805);
    return 2;
  }
  RtkReleaseMemory(gone);
  return RtkOk;
}

int RtkSetInstanceData(uint8_t pid, uint8_t instance, void* data) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa0c03);
    return 1;
  }
  {
    KernelLock lock;
    if (RtkInstanceNode* n = FindInstance(rec->fsm, instance)) {
      n->user_data = data;
      return RtkOk;
    }
  }
  RtkReportError(0xa0c05);
  return 2;
}

int RtkGetInstanceState(uint8_t pid, uint8_t instance, const RtkTransition** state) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa1a03);
    return 1;
  }
  {
    KernelLock lock;
    if (RtkInstanceNode* n = FindInstance(rec->fsm, instance)) {
      if (state != nullptr) *state = n->current;
      return RtkOk;
    }
  }
  RtkReportError(0xa1a05);
  return 2;
}

int RtkGetCurrentInstance(uint8_t pid, uint8_t* instance) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa0e03);
    return 1;
  }
  KernelLock lock;
  if (instance != nullptr) *instance = rec->fsm->instance;
  return RtkOk;
}

int Rtk05_9GetActiveProcessState(uint8_t pid, const RtkTransition** state) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa1203);
    return 1;
  }
  KernelLock lock;
  if (state != nullptr) *state = rec->fsm->current;
  return RtkOk;
}

int RtkGetPreviousState(uint8_t pid, const RtkTransition** state) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa1003);
    return 1;
  }
  KernelLock lock;
  if (state != nullptr) *state = rec->fsm->previous;
  return RtkOk;
}

// ---- Queries ----------------------------------------------------------------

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

int RtkGetCurrentAddress(RtkProcessAddress* address) {
  if (address == nullptr) return 1;
  rtk::Kernel& k = K();
  if (k.starting.load()) {
    *address = RtkAddress(0xFD, 0xFF);
    return RtkOk;
  }
  const uint8_t task = RtkCurrentTask();
  KernelLock lock;
  if (task >= kRtkTaskCount) {
    *address = RtkAddress(0xFF, 0xFF);
  } else {
    *address = RtkAddress(k.tasks[task].current_instance, k.tasks[task].current_pid);
  }
  return RtkOk;
}

uint8_t Rtk06_3DetermineTaskNumber(uint8_t pid) {
  uint8_t task;
  if (!rtk::TaskOf(pid, &task)) {
    RtkReportError(0xc0603);
    return 0;
  }
  return task;
}

uint16_t RtkGetQueueLoad(uint8_t task, uint8_t flags) {
  if (task >= kRtkTaskCount) return 0;
  unsigned load = 0;
  bool failed = false;
  {
    KernelLock lock;
    TaskControl& tc = K().tasks[task];
    if (flags & 1) {
      struct msqid_ds ds {};
      if (plat_msgctl(tc.queue_id, IPC_STAT, &ds) != 0) {
        failed = true;
      } else {
        load += static_cast<unsigned>(ds.msg_qnum);
      }
      load += static_cast<unsigned>(tc.resend.size());
    }
    if (flags & 2) load += static_cast<unsigned>(tc.saved.size());
  }
  if (failed) RtkReportError(0x8c1045);
  return static_cast<uint16_t>(std::min(load, 0xFFFFu));
}
