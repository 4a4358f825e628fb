// The kernel's own state, shared by its sources (not for other modules).
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "handset_app/rtk/rtk_internal.h"

namespace rtk {

// Mutex 1, the kernel's own, taken for the scope of a guard.
class KernelLock {
 public:
  KernelLock() { RtkSemConsume(1); }
  ~KernelLock() { RtkSemProduce(1); }
  KernelLock(const KernelLock&) = delete;
  KernelLock& operator=(const KernelLock&) = delete;
};

// A saved block (header or timer record) with the queue message type it
// came with, so that an event post comes back as an event.
struct SavedBlock {
  void* header;
  long type;
};

struct TaskControl {
  std::atomic<int> queue_id{-1};  // read without the kernel lock
  uint32_t stack_bytes = 0;
  // Saved blocks, in the order saved.
  std::vector<SavedBlock> saved;
  // Saved blocks sent again after a state change: read before the queue.
  std::deque<SavedBlock> resend;
  // Whether `resend` holds any, for a look without the kernel lock.
  std::atomic<bool> has_resend{false};
  pthread_t thread{};
  bool has_thread = false;
  void* (*entry)(void*) = nullptr;
  // The process being served: instance << 8 | pid; set by the task's own
  // thread, read by any.
  std::atomic<uint16_t> current{0xFFFF};
  uint8_t priority = 0;
  uint8_t number = 0;
  bool waited = false;                 // reached its first blocking receive
  std::atomic<bool> exited{false};
};

struct ThreadEntry {
  pthread_t thread;
  uint8_t task;
};

struct Kernel {
  RtkKernelTables tables{};
  TaskControl tasks[kRtkTaskCount];
  std::vector<ThreadEntry> thread_table;
  std::atomic<bool> starting{false};
  std::atomic<bool> running{false};
  std::atomic<RtkSendHook> send_hook{nullptr};
  std::atomic<RtkReceiveHook> receive_hook{nullptr};
  std::atomic<RtkErrorCallback> report_error{nullptr};
  std::atomic<uint32_t> errors{0};
  std::atomic<uint32_t> last_error{0};
  std::atomic<uint32_t> lost{0};

  // Start gate, barrier of the start task, and the stop.
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool gate_open = false;
  bool stopping = false;
  std::atomic<bool> stop_seen{false};  // `stopping`, for a look without gate_mu
  int waiting = 0;
  int needed = 0;
};

Kernel& K();

// The process record of a live pid, or null.
const RtkProcessRecord* RecordOf(uint8_t pid);
// The task of a live pid with a descriptor; false when there is none.
bool TaskOf(uint8_t pid, uint8_t* task);
// Posts a block header to a task's queue; true when posted. A refusal
// releases the block, counts it lost and reports `word`.
bool PostBlock(uint8_t task, RtkBlockHeader* header, long type, bool priority, uint32_t word);
// Frees a block regardless of its count (kernel clean-up).
void FreeBlock(RtkBlockHeader* header);
// While the kernel stops, waits on the two-state semaphores (2 and up) end
// with 1; false again at the next start.
void StopSemaphoreWaits(bool stopping);
// Tells the start barrier that a task waits for work, once.
void MarkWaiting(uint8_t task);
// The instance of that number in a state machine's list, or null.
RtkInstanceNode* FindInstance(RtkFsmControl* fsm, uint8_t number);

}  // namespace rtk
