// The frame kernel: run-to-completion threads given 80 samples of credit
// per 10 ms frame tick and run from one tasklet, the most delayed first.
#pragma once

#include <atomic>

#include <cstdint>

#include "platform/kernel/ktasklet.h"
#include "platform/kernel/kwait.h"

#define KNL_CFG_MIN_THREADRATE 80
#define KNL_SIZE_MASK 0xFFF
#define KNL_INITIAL_PRIORITY (-32767)
#define KNL_CREDIT_NORMAL 0xFFFF
// A credit of three frames behind enters overload.
#define KNL_OVERLOAD_CREDIT 240

#define KNL_STATE_IDLE 0
#define KNL_STATE_ACTIVE 1
#define KNL_STATE_READY 2
#define KNL_STATE_WAITING 3
#define KNL_NUM_STATES 4

// Change requests of a running thread, applied after its run.
#define KNL_CHANGE_FRAMESIZE 0x0001
#define KNL_CHANGE_PRIORITY 0x0002

#define KNL_FLAG_NORMAL 0x0001
#define KNL_FLAG_STARTED 0x0002
#define KNL_FLAG_OVERLOAD 0x0004
#define KNL_FLAG_OVERLOAD_ENDED 0x0010

// The overload report to the host: operand 1 starts, 0 ends, operand 2 the
// tick count's low 16 bits.
#define KNL_EVT_OVERLOAD 0x80C3
#define KNL_RM_HANDLE 0x30

struct KNL_LINK {
  KNL_LINK* pNextThread;
  KNL_LINK* pPrevThread;
};

typedef void (*KNL_THREAD_FUNC)(void* context);

struct KNL_THREAD {
  KNL_LINK stateLink;
  KNL_LINK allLink;
  int16_t priority;  // (class x 4096) - frame size
  uint32_t state;
  int16_t credit;
  uint16_t frameSize;
  uint16_t creditAdjust;  // KNL_CREDIT_NORMAL, or added once at the next tick
  uint16_t overruns;
  KNL_THREAD_FUNC func;
  void* context;
  uint16_t changeRequests;
  uint16_t requestedFrameSize;
  int16_t requestedPriority;
};

struct KNL_GLOBALS {
  KNL_LINK allList;  // by priority, lowest value first
  KNL_LINK stateList[KNL_NUM_STATES];
  uint32_t frameSyncNestingLevel;
  uint32_t flags;
  uint32_t frameSyncCounter;
};

extern KNL_GLOBALS KNL_gGlobals;
extern struct tasklet_struct KNL_gTasklet;

// Where the kernel's host events go (the framework's message layer).
typedef void (*KNL_HOST_EVENT_FN)(uint16_t handle, uint16_t code, uint16_t op1, uint16_t op2);
void KNL_SetHostEventFn(KNL_HOST_EVENT_FN fn);

void KNL_Init();
void KNL_InitThread(KNL_THREAD* thread, KNL_THREAD_FUNC func, void* context);
void KNL_TermThread(KNL_THREAD* thread);
void KNL_SetThreadPriority_Unprotected(KNL_THREAD* thread, int16_t newPriority);
void KNL_SetThreadFrameSize(KNL_THREAD* thread, uint16_t samples);
void KNL_SetThreadState_Unprotected(KNL_THREAD* thread, uint32_t state);

// The 10 ms tick, from the audio interrupt.
void KNL_FrameSync();
void lhapiKnlScheduleReadyThreads();
void KNL_RunReadyThreads();
void kernel_runthreads_tasklet(unsigned long data);

// ---- pacing of the driver's writers, advanced by the tasklet each frame ----

#define KVD_WRITE_CREDIT_MAX 30
// Shared by the tasklet and the writers' threads.
extern std::atomic<int> gKvdBufAvail;
extern wait_queue_head_t gKvdWriteQueue;
extern std::atomic<int> gKvdPlayAvail;
extern wait_queue_head_t gKvdPlayQueue;
extern std::atomic<int> gKvdWriteStream;
extern wait_queue_head_t gKvdWriteStreamQueue;
