// The real-time kernel of the handset program: tasks hosting message-driven
// processes, reference-counted message blocks, sends, event posts, list
// queues, process instances and the numbered kernel mutexes. Timers are in
// rtk_timer.h. Every call returns RtkOk (10) for success unless said
// otherwise; process ids are below 49 for the live processes.
//
// Layouts on this 64-bit host: pointer-carrying words are widened to native
// width; the static_asserts below fix every offset.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/ids/process_ids.h"

// ---- Basic types ----------------------------------------------------------

constexpr int RtkOk = 10;

using RtkProcessAddress = uint16_t;  // instance << 8 | pid
using RtkMessageId = uint16_t;       // owner pid << 9 | operation << 3 | kind
using RtkTimerId = uint32_t;         // instance << 24 | pid << 16 | message id

constexpr uint8_t kRtkMutexCount = 32;
constexpr uint8_t kRtkNoTask = 255;
constexpr uint8_t kRtkMaxInstances = 8;        // instance numbers 0..7

constexpr RtkProcessAddress RtkAddress(uint8_t instance, uint8_t pid) {
  return static_cast<RtkProcessAddress>(instance << 8 | pid);
}
constexpr uint8_t RtkPidOf(RtkProcessAddress a) { return static_cast<uint8_t>(a & 0xFF); }
constexpr uint8_t RtkInstanceOf(RtkProcessAddress a) { return static_cast<uint8_t>(a >> 8); }

// Message id kinds (bits 0..2).
enum RtkMessageKind : uint8_t {
  kRtkReq = 0, kRtkCnf = 1, kRtkErr = 2, kRtkInd = 3, kRtkRsp = 4, kRtkRjt = 5, kRtkTimer = 6,
};
constexpr RtkMessageId RtkMakeMessageId(uint8_t owner_pid, uint8_t operation, uint8_t kind) {
  return static_cast<RtkMessageId>(owner_pid << 9 | (operation & 0x3F) << 3 | (kind & 7));
}
constexpr RtkTimerId RtkMakeTimerId(uint8_t instance, uint8_t pid, RtkMessageId id) {
  return static_cast<RtkTimerId>(instance) << 24 | static_cast<RtkTimerId>(pid) << 16 | id;
}

// Special transition-row ids and the id of event posts.
constexpr RtkMessageId kRtkIdEvent = 0xFFF0;
constexpr RtkMessageId kRtkIdContinue = 0xFFFD;
constexpr RtkMessageId kRtkIdSave = 0xFFFE;
constexpr RtkMessageId kRtkIdDefault = 0xFFFF;

// ---- Blocks and messages --------------------------------------------------

// The hidden header in front of every kernel block. `record_kind` stands
// where a timer record (rtk_timer.h) keeps its constant 1, so bit 0 tells a
// timer record from a block; in a block it is always 0. `kind` is the
// block's kind word, pointer-wide: ~0 after allocation, 0 once posted,
// the link to the next block while the block is in a list queue.
struct RtkBlockHeader {
  uint8_t zero;
  uint8_t ref_count;
  uint16_t events;
  uint32_t record_kind;
  uintptr_t kind;
};
static_assert(sizeof(RtkBlockHeader) == 16);
static_assert(offsetof(RtkBlockHeader, ref_count) == 1);
static_assert(offsetof(RtkBlockHeader, events) == 2);
static_assert(offsetof(RtkBlockHeader, record_kind) == 4);
static_assert(offsetof(RtkBlockHeader, kind) == 8);

constexpr uintptr_t kRtkKindAllocated = ~static_cast<uintptr_t>(0);
constexpr uintptr_t kRtkKindPosted = 0;

// The user part of a message block: an 8-byte header of 16-bit fields in
// native order, then the parameters laid out by the message's owner.
struct RtkMessage {
  uint16_t length;  // size of the user part: these 8 bytes and the parameters
  RtkProcessAddress tx;
  RtkProcessAddress rx;
  RtkMessageId op;
};
static_assert(sizeof(RtkMessage) == 8);
static_assert(offsetof(RtkMessage, tx) == 2);
static_assert(offsetof(RtkMessage, rx) == 4);
static_assert(offsetof(RtkMessage, op) == 6);

inline uint8_t* RtkParams(RtkMessage* m) { return reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage); }
inline const uint8_t* RtkParams(const RtkMessage* m) {
  return reinterpret_cast<const uint8_t*>(m) + sizeof(RtkMessage);
}

// What the task loop hands a process function or a row handler. Word 0 is
// the message pointer, the timer id (low 32 bits) or the event bits (bits
// 16..31), by kind.
enum RtkReceivedKind : uint8_t { kRtkReceivedMessage = 0, kRtkReceivedTimer = 1, kRtkReceivedEvent = 0xFF };
struct RtkReceived {
  union {
    RtkMessage* message;
    uintptr_t word;
  };
  void* instance_data;
  uint16_t receive_mask;
  uint8_t kind;

  RtkTimerId timer_id() const { return static_cast<RtkTimerId>(word); }
  uint16_t event_bits() const { return static_cast<uint16_t>(word >> 16); }
};
static_assert(sizeof(RtkReceived) == 24);
static_assert(offsetof(RtkReceived, instance_data) == 8);
static_assert(offsetof(RtkReceived, receive_mask) == 16);
static_assert(offsetof(RtkReceived, kind) == 18);

// ---- State machines -------------------------------------------------------

struct RtkTransition;
// A row handler: returns a state (the next state when the row says "from
// the handler") or null.
using RtkHandler = const RtkTransition* (*)(RtkReceived* received);
// A function process: called with every block addressed to it.
using RtkProcessFunction = int (*)(RtkReceived* received);

// One row of a state. A state is a pointer to its first row; every list
// ends in a default row or a continue row.
struct RtkTransition {
  union {
    RtkHandler handler;          // ordinary and default rows
    const uint16_t* save_ids;    // save rows: null saves all, else ids ended by 0xFFFF
  };
  const RtkTransition* next;     // next state; null: stay; kRtkFromHandler: the handler's result
  RtkMessageId id;
  uint16_t zero;
};
static_assert(sizeof(RtkTransition) == 24);
static_assert(offsetof(RtkTransition, next) == 8);
static_assert(offsetof(RtkTransition, id) == 16);

// The marker of "next state = the handler's result" (-1 in the row).
inline constexpr RtkTransition kRtkFromHandlerMark{{nullptr}, nullptr, 0, 0};
inline constexpr const RtkTransition* kRtkFromHandler = &kRtkFromHandlerMark;

constexpr RtkTransition RtkRow(RtkMessageId id, RtkHandler handler, const RtkTransition* next) {
  return RtkTransition{{handler}, next, id, 0};
}
constexpr RtkTransition RtkDefaultRow(RtkHandler handler, const RtkTransition* next) {
  return RtkTransition{{handler}, next, kRtkIdDefault, 0};
}
constexpr RtkTransition RtkContinueRow(const RtkTransition* shared_list) {
  return RtkTransition{{nullptr}, shared_list, kRtkIdContinue, 0};
}
constexpr RtkTransition RtkSaveRow(const uint16_t* ids_or_null) {
  RtkTransition t{{nullptr}, nullptr, kRtkIdSave, 0};
  t.save_ids = ids_or_null;
  return t;
}

// One per state-machine process; kernel-owned storage the process record
// points to, zeroed at kernel start.
struct RtkInstanceNode;
struct RtkFsmControl {
  const RtkTransition* current;
  const RtkTransition* previous;
  RtkInstanceNode* instances;  // ascending instance number
  uint8_t instance;            // instance being served
};

// An instance: a kernel block.
struct RtkInstanceNode {
  RtkInstanceNode* next;
  const RtkTransition* current;
  const RtkTransition* previous;
  void* user_data;
  uint8_t number;
};

enum RtkProcessKind : uint8_t { kRtkFunctionProcess = 0, kRtkStateMachine = 1 };

// Read-only process record.
struct RtkProcessRecord {
  RtkFsmControl* fsm;              // state machines
  RtkProcessFunction function;     // function processes
  const RtkTransition* initial;    // null for a function process
  uint8_t kind;
  uint8_t pid;
};

// Read-only task descriptor: the task's process records.
struct RtkTaskDescriptor {
  const RtkProcessRecord* records;
  uint8_t task;
  uint8_t task_again;
  uint8_t count;
};

// ---- Kernel start, task loop, instances, queries (rtk_kernel.cpp) ----------

// The task loop; returns only on a fatal delivery error (1, 2 or 4), or 0
// when the kernel is stopped (tests).
int RtkTaskLoop(const RtkTaskDescriptor* task);

int Rtk05_3CreateProcessInstance(uint8_t pid, uint8_t* instance);  // 10, 1 or 3
int RtkDeleteProcessInstance(uint8_t pid, uint8_t instance);        // 10, 1 or 2
int RtkSetInstanceData(uint8_t pid, uint8_t instance, void* data);  // 10, 1 or 2
int RtkGetInstanceState(uint8_t pid, uint8_t instance, const RtkTransition** state);
int RtkGetCurrentInstance(uint8_t pid, uint8_t* instance);
int Rtk05_9GetActiveProcessState(uint8_t pid, const RtkTransition** state);
int RtkGetPreviousState(uint8_t pid, const RtkTransition** state);

// The task of the calling thread, or 255 for a thread that is no task.
uint8_t RtkCurrentTask();
// Instance and pid of the process the calling task serves (0xFD, 0xFF while
// the kernel start runs; 0xFF, 0xFF when idle or no task).
int RtkGetCurrentAddress(RtkProcessAddress* address);
// The task hosting the process; kernel error and 0 for pid 49 or above.
uint8_t Rtk06_3DetermineTaskNumber(uint8_t pid);
// Flag bit 0: messages waiting in the task queue; bit 1: plus saved ones.
uint16_t RtkGetQueueLoad(uint8_t task, uint8_t flags);
// One blocking receive without delivery, for a task running its own loop
// (the file server). A timer expiry is acknowledged at once. 10, or 1 when
// the kernel stops.
int RtkReceiveOne(uint8_t task, RtkReceived* received);

// The process names (traces, console), with their trailing blanks.
extern const char* const gv_rtk_ProcessNames[kRtkNamedProcessCount];
// The name of a pid, or "" above 100.
const char* RtkProcessName(uint8_t pid);

// Kernel print flag (console): shows refused sends.
extern std::atomic<uint32_t> gv_rtk_print_flag;

// Messages lost because a task queue refused them (full or gone).
uint32_t RtkLostMessageCount();

// ---- Blocks, sends, events, list queues (rtk_message.cpp) -----------------

void* RtkGetMemory(uint16_t size);     // sets the length field when size > 1
void* RtkGetDynMemory(uint32_t size);  // no length field
int RtkHoldMemory(void* block);
int RtkReleaseMemory(void* block);
// True when user_part is the user part of a block that is allocated now;
// *user_size (may be null) gets its size.
bool RtkIsLiveBlock(const void* user_part, size_t* user_size);
void* RtkResizeMemory(void* block, uint16_t size);

// The hidden header of a block (user pointer) and back.
inline RtkBlockHeader* RtkHeaderOf(void* block) {
  return reinterpret_cast<RtkBlockHeader*>(static_cast<uint8_t*>(block) - sizeof(RtkBlockHeader));
}
inline void* RtkUserOf(RtkBlockHeader* header) {
  return reinterpret_cast<uint8_t*>(header) + sizeof(RtkBlockHeader);
}

// 10; 1 for a receiver pid of 101 or above or a live pid no task hosts
// (the block stays the caller's). Receivers 49..100 are refused: the block
// is released, result 10.
int Rtk05_2SendMsgToProcess(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                            void* block);
// The same, received before the messages already waiting.
int RtkSendMsgToProcessExt(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                           void* block);
// Posts a block whose TX, RX and OP are set (normal, priority).
int RtkRepostMessage(void* block);
int RtkForwardMessage(void* block);
// Posts event bit 0..15 to a task.
int RtkSetEvent(uint8_t task, uint8_t bit);

// Send and receive hooks (traces).
using RtkSendHook = void (*)(RtkMessage* message, RtkProcessAddress sender, RtkProcessAddress receiver);
using RtkReceiveHook = void (*)(const RtkReceived* received);
void RtkSetIpcHooks(RtkSendHook send, RtkReceiveHook receive);

// In-process list queues of blocks, chained through the kind word.
struct RtkListQueue {
  RtkBlockHeader* first;
  RtkBlockHeader* last;
};
using RtkQueueCursor = RtkBlockHeader*;

int RtkInitQueue(RtkListQueue* queue);                      // 10, or 0 for null
int RtkQueue(RtkListQueue* queue, void* block);             // tail; 0 for null arguments
int RtkPushQueue(RtkListQueue* queue, void* block);         // head
int RtkInsertQueued(RtkListQueue* queue, void* after, void* block);  // 10, or 0
void* RtkDeQueue(RtkListQueue* queue);
int RtkRemoveQueued(RtkListQueue* queue, void* block);      // 10 when found, else 0
void* RtkPeekQueue(RtkListQueue* queue);
void* RtkFirstQueued(RtkListQueue* queue, RtkQueueCursor* cursor);
void* RtkNextQueued(RtkQueueCursor* cursor);
uint8_t RtkQueueLength(RtkListQueue* queue);

// ---- Kernel mutexes and task glue (rtk_mutex.cpp) -------------------------

// Mutexes 0 and 1 are recursive; the others are two-state semaphores that
// another thread may release. Numbers of 32 or more are refused (1). A wait
// on a semaphore ends with 1 when the kernel stops.
int RtkSemConsume(uint8_t number);
int RtkSemProduce(uint8_t number);
// As RtkSemConsume for a two-state semaphore, waiting at most `milliseconds`
// of board time: 2 when it stayed taken that long (recursive mutexes are
// refused, 1).
int RtkSemConsumeFor(uint8_t number, uint32_t milliseconds);
// Creates a mutex free (flag non-zero) or taken (flag 0).
int RtkInitMutex(uint8_t number, uint8_t free_flag);

