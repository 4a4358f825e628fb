// What the kernel's own services need of it: the kernel tables a start is
// made from, posting blocks and timer records to task queues, the kernel
// error report, the start barrier of task 0 and the stop used by tests.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "platform/devices/board_abi.h"
#include "platform/ipc/ipc.h"

// ---- Queue messages -------------------------------------------------------

// Message types of a task queue: a message or a re-posted block (also a
// timer record), and an event post.
constexpr long kRtkQueueTypeMessage = plat::devices::kRelPostType;  // the timer driver posts these too
constexpr long kRtkQueueTypeEvent = 0xFEED;
// The board queues' flag that puts a message ahead of those waiting.
constexpr int kRtkQueuePriorityFlag = kPlatMsgPriority;

// The queue message: its payload is the pointer to a block's hidden header
// or to a timer record (native width).
struct RtkQueueMessage {
  long type;
  void* header;
};
static_assert(sizeof(RtkQueueMessage) == 16);
constexpr size_t kRtkQueuePayload = sizeof(void*);

// Posts a header or timer-record pointer to a queue without waiting;
// `priority` puts it ahead of the messages waiting. 0, or -errno when the
// queue refuses it (nothing counted or reported: the caller decides).
int RtkPostToQueue(int queue_id, long type, void* header, bool priority);
// The System V-like queue id of a task (-1 for a task without a queue or
// before the start).
int RtkTaskQueueId(uint8_t task);

// ---- Kernel errors --------------------------------------------------------

// The callback the kernel reports its errors to: severity (w & 1, 1 is
// blocking) and code (task << 24 | w >> 1).
using RtkErrorCallback = void (*)(uint8_t severity, uint32_t code);
// Reports kernel error word w through the callback installed by the start.
void RtkReportError(uint32_t word);

// ---- Kernel tables and start ----------------------------------------------

// One row of the task table.
struct RtkTaskDefinition {
  const char* thread_name;   // at most 15 characters are shown
  uint8_t priority;          // SCHED_FIFO, recorded through plat::os
  uint32_t stack_bytes;      // as the table gives it; raised to a host minimum
  void* (*entry)(void*);     // null: no thread and no queue
  uint8_t current_instance;  // initial current instance and pid
  uint8_t current_pid;
};

// Where a live pid is hosted: its task's descriptor and its index there
// (also its event group).
struct RtkProcessIndex {
  const RtkTaskDescriptor* descriptor;
  uint8_t index;
};

struct RtkKernelTables {
  const RtkTaskDefinition* tasks;       // task_count rows, by task number
  uint8_t task_count;
  const RtkProcessIndex* processes;     // process_count rows, by pid
  uint8_t process_count;
  uint8_t start_task;                   // started last, after the others wait (255: none)
  RtkErrorCallback report_error;        // null: errors are only counted
  void (*init_mutexes)();               // null: every mutex created free
  void (*open_timers)();                // null: no timer device
  int (*ack_timer)(RtkTimerId id);      // null: expiries are not acknowledged
  RtkSendHook send_hook;                // installed after the queues exist
  RtkReceiveHook receive_hook;
};

// The kernel start with the given tables.
void RtkInitWithTables(const RtkKernelTables& tables);

// Stops the kernel: removes the task queues (waking every receive), waits
// for the task threads, frees saved blocks and instances, and closes the
// timer device the start opened. For tests and
// for a clean end; the handset itself never stops its kernel.
void RtkStop();
// True once RtkStop began; RtkWaitForStop blocks until then (for task
// bodies that run a loop of their own).
bool RtkStopping();
void RtkWaitForStop();

// Start barrier: a task that runs its own loop tells the kernel once that
// it waits for work (the task loop and RtkReceiveOne do it themselves).
void RtkTaskWaiting(uint8_t task);
// True once every task thread but the start task has waited.
bool RtkAllTasksWaiting();

// Number of kernel errors reported since the start (tests).
uint32_t RtkErrorCount();
// The last error word reported (tests).
uint32_t RtkLastErrorWord();

// ---- Timer service (rtk_timer.cpp) ----------------------------------------

// Opens the timer device at kernel start and installs the post of expiries
// into the task queues (RtkPostToQueue with kRtkQueueTypeMessage).
void RtkOpenTimerDevice();
// Acknowledges a received expiry, which makes its id idle again (the other
// timer calls are in rtk_timer.h).
int RtkAckTimer(RtkTimerId id);

