// The task loop: the receive of a block, the row search of a state
// machine's table, the save list and the re-sending of saved blocks.
#include <pthread.h>
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "handset_app/rtk/rtk_state.h"
#include "platform/ipc/ipc.h"
#include "platform/os/os.h"

using rtk::K;
using rtk::KernelLock;
using rtk::TaskControl;
using rtk::FindInstance;
using rtk::MarkWaiting;

namespace {

// Row ids below this bound name a message, and ids from here up steer the row search. An id above
// it that is neither continue nor default is taken for a save row, so ids that name messages in a
// table have to stay below.
constexpr RtkMessageId kSpecialIdsFrom = kRtkIdContinue;
constexpr int kMaxRowSteps = 65536;  // a continue cycle in a table is a fault

// ---- Receive ----------------------------------------------------------------

enum class Got { kBlock, kStop };

// One block from the task's re-sent saved blocks or its queue: the header
// pointer and the queue message type.
Got ReceiveRaw(uint8_t task, void** header, long* type) {
  rtk::Kernel& k = K();
  TaskControl& tc = k.tasks[task];
  for (;;) {
    // The flag is read without the lock, so a plain receive takes no kernel lock. The list is
    // tested again under the lock before a block is taken from it.
    if (tc.has_resend.load()) {
      KernelLock lock;
      if (!tc.resend.empty()) {
        *header = tc.resend.front().header;
        *type = tc.resend.front().type;
        tc.resend.pop_front();
        tc.has_resend.store(!tc.resend.empty());
        return Got::kBlock;
      }
    }
    // Tested after the re-sent blocks and before the queue: on a stop, blocks already in `resend`
    // are still delivered, while queued ones are left where they are.
    if (RtkStopping()) return Got::kStop;
    // While `waited` is unset the receive does not block. An empty queue then shows as ENOMSG, and
    // MarkWaiting can be told before the task sleeps in the queue for the first time.
    const bool first = !tc.waited;
    RtkQueueMessage m{};
    const ssize_t n = plat_msgrcv(tc.queue_id, &m, kRtkQueuePayload, 0, first ? IPC_NOWAIT : 0);
    if (n == static_cast<ssize_t>(kRtkQueuePayload)) {
      *header = m.header;
      *type = m.type;
      return Got::kBlock;
    }
    if (n >= 0) continue;  // not a kernel queue message
    // Copied at once, because the calls below may change errno.
    const int e = errno;
    if (first && e == ENOMSG) {
      MarkWaiting(task);
      continue;
    }
    // A signal broke the wait. Going round again tests RtkStopping before the task blocks once
    // more.
    if (e == EINTR) continue;
    plat::os::Syslog(LOG_ERR, "msgrcv error: TaskId = %d, msqId = 0x%x, errno = %d\n", task,
                     tc.queue_id.load(), e);
    // The queue is gone: nothing more will come.
    return Got::kStop;
  }
}

// Fills the delivery record of a message or timer record.
void Decode(void* header, RtkReceived* r) {
  auto* h = static_cast<RtkBlockHeader*>(header);
  // Bit 0 of the kind tells a timer record from a message block. RtkStartTimer sets the kind to 1
  // for this test, and the first four bytes of its record are the timer id.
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
  // The tables may leave the callback null; the expiry is then delivered without an ack.
  if (auto ack = K().tables.ack_timer) ack(id);
}

void SetCurrent(uint8_t task, uint8_t instance, uint8_t pid) {
  K().tasks[task].current.store(RtkAddress(instance, pid), std::memory_order_relaxed);
}

bool InSaveList(const uint16_t* ids, RtkMessageId m) {
  // A save row without a list saves whatever reaches it. A list ends with 0xFFFF: with {5, 9,
  // 0xFFFF}, messages 5 and 9 are saved and 7 goes on to the next row.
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
  // With A and B saved while C still waits in `resend`, the list becomes A, B, C.
  tc.resend.insert(tc.resend.begin(), tc.saved.begin(), tc.saved.end());
  tc.saved.clear();
  tc.has_resend.store(true);
}

// After kSaved the block belongs to the save list and the caller must not free it. After kDone and
// kFatal the caller releases it, and kFatal also ends the task loop.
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
      // The control is shared by the instances of a process, so this instance's states are loaded
      // into it before each delivery.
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
  // The bound counts steps to the next row as well as jumps. A null `next` in a continue row also
  // ends the search, and both cases are sorted out below.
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
        // Saving comes before the hook and the ack, so a saved timer is acknowledged only when a
        // later state takes it.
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
  // A row without a handler can still change the state through its `next`.
  if (row->handler != nullptr) {
    SetCurrent(task, instance, rec.pid);
    result = row->handler(r);
  }
  // A row either names its target or leaves the choice to the handler's result. Null means stay,
  // which is also the outcome when such a row has no handler.
  const RtkTransition* next = row->next == kRtkFromHandler ? result : row->next;
  if (next == nullptr) return Delivery::kDone;
  bool changed = false;
  {
    KernelLock lock;
    // The handler may have deleted its own instance.
    RtkInstanceNode* node = FindInstance(fsm, instance);
    // A transition to the present state is no change: re-sending the saved blocks to the same
    // table would only save them again.
    if (node != nullptr && next != node->current) {
      node->previous = node->current;
      node->current = next;
      fsm->previous = node->previous;
      fsm->current = next;
      changed = true;
    }
  }
  // The save list belongs to the task, so a change in one instance re-sends the blocks saved for
  // its other processes too. The call stands outside the block above because ResendSaved takes the
  // kernel lock itself.
  if (changed) ResendSaved(task);
  return Delivery::kDone;
}

}  // namespace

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
      // The 16 event bits form four groups of four, and group g belongs to record g. Bits 0x0020
      // give g = 1, group mask 0x00F0 and the pid of records[1]; the lowest group with a bit set
      // decides.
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
      Decode(header, &r);
      if (r.kind == kRtkReceivedTimer) {
        // Timer id 0x02030045 goes to instance 2 of pid 3 as message 0x0045.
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
    // The group being delivered is masked out for the time of the call and put back afterwards, so
    // the mask is 0xFFFF again at the next receive.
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
      // An unknown pid ends the loop with 2, like a missing instance; an unusable record ends it
      // with 1, like a broken table.
      RtkReportError(rec == nullptr ? 0xa0205 : 0xa0203);
      fatal = rec == nullptr ? 2 : 1;
      d = Delivery::kFatal;
    }

    SetCurrent(task, 0xFF, 0xFF);
    mask = static_cast<uint16_t>(mask | group_mask);
    // Timer records have no branch here: on delivery their memory is dealt with by the ack.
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
    // No descriptor is at hand to find the owner of an event group, so event blocks are dropped
    // and the wait goes on.
    if (type == kRtkQueueTypeEvent) {
      rtk::FreeBlock(static_cast<RtkBlockHeader*>(header));
      continue;
    }
    *received = RtkReceived{};
    received->receive_mask = 0xFFFF;
    Decode(header, received);
    // The timer is acknowledged before the caller sees it. A message is not released here, so it
    // is the caller's to release.
    if (received->kind == kRtkReceivedTimer) AckTimer(received->timer_id());
    return RtkOk;
  }
}
