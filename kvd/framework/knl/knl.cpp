#include "kvd/framework/knl/knl.h"

#include <cstddef>
#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

KNL_GLOBALS KNL_gGlobals;
DECLARE_TASKLET(KNL_gTasklet, kernel_runthreads_tasklet, 0);

std::atomic<int> gKvdBufAvail{KVD_WRITE_CREDIT_MAX};
DECLARE_WAIT_QUEUE_HEAD(gKvdWriteQueue);
std::atomic<int> gKvdPlayAvail{0};
DECLARE_WAIT_QUEUE_HEAD(gKvdPlayQueue);
std::atomic<int> gKvdWriteStream{0};
DECLARE_WAIT_QUEUE_HEAD(gKvdWriteStreamQueue);

namespace {

KNL_HOST_EVENT_FN gHostEventFn = nullptr;

KNL_THREAD* FromStateLink(KNL_LINK* l) { return reinterpret_cast<KNL_THREAD*>(l); }
KNL_THREAD* FromAllLink(KNL_LINK* l) {
  return reinterpret_cast<KNL_THREAD*>(reinterpret_cast<char*>(l) - offsetof(KNL_THREAD, allLink));
}

void ListInit(KNL_LINK* head) { head->pNextThread = head->pPrevThread = head; }
bool ListEmpty(const KNL_LINK* head) { return head->pNextThread == head; }

void InsertBefore(KNL_LINK* pos, KNL_LINK* l) {
  l->pNextThread = pos;
  l->pPrevThread = pos->pPrevThread;
  pos->pPrevThread->pNextThread = l;
  pos->pPrevThread = l;
}

void Unlink(KNL_LINK* l) {
  if (l->pNextThread == nullptr) return;
  l->pPrevThread->pNextThread = l->pNextThread;
  l->pNextThread->pPrevThread = l->pPrevThread;
  l->pNextThread = l->pPrevThread = nullptr;
}

void SendOverload(uint16_t starting) {
  if (gHostEventFn != nullptr) {
    gHostEventFn(KNL_RM_HANDLE, KNL_EVT_OVERLOAD, starting,
                 static_cast<uint16_t>(KNL_gGlobals.frameSyncCounter & 0xFFFF));
  }
}

void PlaceByPriority(KNL_THREAD* thread) {
  Unlink(&thread->allLink);
  KNL_LINK* head = &KNL_gGlobals.allList;
  KNL_LINK* pos = head->pNextThread;
  while (pos != head && FromAllLink(pos)->priority < thread->priority) pos = pos->pNextThread;
  InsertBefore(pos, &thread->allLink);
}

void SetFrameSize_Unprotected(KNL_THREAD* thread, uint16_t samples) {
  if (samples != thread->frameSize) {
    thread->credit = static_cast<int16_t>(thread->credit + thread->frameSize - samples);
    KNL_SetThreadState_Unprotected(thread, thread->credit < 0 ? KNL_STATE_WAITING : KNL_STATE_READY);
  }
  thread->frameSize = samples;
  if (samples == 0) {
    thread->priority = KNL_INITIAL_PRIORITY;
    PlaceByPriority(thread);
    KNL_SetThreadState_Unprotected(thread, KNL_STATE_IDLE);
  }
}

}  // namespace

void KNL_SetHostEventFn(KNL_HOST_EVENT_FN fn) {
  unsigned long flags;
  local_irq_save(flags);
  gHostEventFn = fn;
  local_irq_restore(flags);
}

void KNL_Init() {
  unsigned long flags;
  local_irq_save(flags);
  ListInit(&KNL_gGlobals.allList);
  for (KNL_LINK& l : KNL_gGlobals.stateList) ListInit(&l);
  KNL_gGlobals.frameSyncNestingLevel = 0;
  KNL_gGlobals.flags = KNL_FLAG_NORMAL | KNL_FLAG_STARTED;
  KNL_gGlobals.frameSyncCounter = 0;
  local_irq_restore(flags);
}

void KNL_InitThread(KNL_THREAD* thread, KNL_THREAD_FUNC func, void* context) {
  XCHG_ASSERT(KNL_gGlobals.allList.pNextThread != NULL);
  unsigned long flags;
  local_irq_save(flags);
  std::memset(thread, 0, sizeof(*thread));
  thread->state = KNL_STATE_IDLE;
  thread->priority = KNL_INITIAL_PRIORITY;
  thread->func = func;
  thread->context = context;
  InsertBefore(&KNL_gGlobals.stateList[KNL_STATE_IDLE], &thread->stateLink);
  PlaceByPriority(thread);
  local_irq_restore(flags);
}

void KNL_TermThread(KNL_THREAD* thread) {
  XCHG_ASSERT(thread->state != KNL_STATE_ACTIVE);
  unsigned long flags;
  local_irq_save(flags);
  Unlink(&thread->stateLink);
  Unlink(&thread->allLink);
  std::memset(thread, 0, sizeof(*thread));
  local_irq_restore(flags);
}

void KNL_SetThreadPriority_Unprotected(KNL_THREAD* thread, int16_t newPriority) {
  XCHG_ASSERT((-(newPriority) & KNL_SIZE_MASK) >= (KNL_CFG_MIN_THREADRATE-1));
  thread->priority = newPriority;
  PlaceByPriority(thread);
  KNL_SetThreadState_Unprotected(thread, thread->state);
}

void KNL_SetThreadFrameSize(KNL_THREAD* thread, uint16_t samples) {
  unsigned long flags;
  local_irq_save(flags);
  SetFrameSize_Unprotected(thread, samples);
  local_irq_restore(flags);
}

void KNL_SetThreadState_Unprotected(KNL_THREAD* thread, uint32_t state) {
  if (state >= KNL_NUM_STATES) {
    xchgAssertFailed("state < KNL_NUM_STATES", __FILE__, __LINE__);
    return;
  }
  Unlink(&thread->stateLink);
  thread->state = state;
  KNL_LINK* head = &KNL_gGlobals.stateList[state];
  KNL_LINK* pos = head->pNextThread;
  if (state == KNL_STATE_READY) {
    while (pos != head) {
      const KNL_THREAD* other = FromStateLink(pos);
      if (other->credit < thread->credit ||
          (other->credit == thread->credit && other->priority < thread->priority)) {
        break;
      }
      pos = pos->pNextThread;
    }
  }
  InsertBefore(pos, &thread->stateLink);
}

void KNL_FrameSync() {
  unsigned long flags;
  local_irq_save(flags);
  KNL_GLOBALS& g = KNL_gGlobals;
  g.frameSyncCounter++;
  g.frameSyncNestingLevel++;
  if (g.flags & KNL_FLAG_OVERLOAD_ENDED) {
    XCHG_ASSERT(KNL_gGlobals.frameSyncNestingLevel == 1);
    g.flags &= ~KNL_FLAG_OVERLOAD_ENDED;
    g.flags |= KNL_FLAG_NORMAL;
  }
  if (!(g.flags & KNL_FLAG_OVERLOAD)) {
    for (KNL_LINK* l = g.allList.pNextThread; l != &g.allList; l = l->pNextThread) {
      KNL_THREAD* t = FromAllLink(l);
      if (t->state == KNL_STATE_IDLE) continue;
      if (t->creditAdjust == KNL_CREDIT_NORMAL) {
        t->credit = static_cast<int16_t>(t->credit + KNL_CFG_MIN_THREADRATE);
        if (t->credit == KNL_OVERLOAD_CREDIT && !(g.flags & KNL_FLAG_OVERLOAD)) {
          g.flags |= KNL_FLAG_OVERLOAD;
          g.flags &= ~KNL_FLAG_NORMAL;
          SendOverload(1);
        }
      } else {
        t->credit = static_cast<int16_t>(t->credit + t->creditAdjust);
        t->creditAdjust = 0;
      }
      if (t->credit >= 0) {
        if (t->state == KNL_STATE_WAITING) {
          KNL_SetThreadState_Unprotected(t, KNL_STATE_READY);
        } else {
          t->overruns++;
        }
      }
    }
  }
  if (g.frameSyncNestingLevel <= 1) {
    lhapiKnlScheduleReadyThreads();
  } else {
    g.frameSyncNestingLevel--;
  }
  local_irq_restore(flags);
}

void lhapiKnlScheduleReadyThreads() { tasklet_schedule(&KNL_gTasklet); }

void KNL_RunReadyThreads() {
  unsigned long flags;
  local_irq_save(flags);
  KNL_GLOBALS& g = KNL_gGlobals;
  KNL_LINK* ready = &g.stateList[KNL_STATE_READY];
  while (!ListEmpty(ready)) {
    KNL_THREAD* t = FromStateLink(ready->pNextThread);
    KNL_SetThreadState_Unprotected(t, KNL_STATE_ACTIVE);
    t->credit = static_cast<int16_t>(t->credit - t->frameSize);
    local_irq_restore(flags);
    if (t->func != nullptr) t->func(t->context);
    local_irq_save(flags);
    if (t->changeRequests & KNL_CHANGE_FRAMESIZE) {
      t->changeRequests &= static_cast<uint16_t>(~KNL_CHANGE_FRAMESIZE);
      SetFrameSize_Unprotected(t, t->requestedFrameSize);
    }
    if (t->changeRequests & KNL_CHANGE_PRIORITY) {
      t->changeRequests &= static_cast<uint16_t>(~KNL_CHANGE_PRIORITY);
      KNL_SetThreadPriority_Unprotected(t, t->requestedPriority);
    }
    if (t->state != KNL_STATE_IDLE) {
      KNL_SetThreadState_Unprotected(t, t->credit >= 0 ? KNL_STATE_READY : KNL_STATE_WAITING);
    }
  }
  if (g.frameSyncNestingLevel > 0) g.frameSyncNestingLevel--;
  if (g.frameSyncNestingLevel == 0 && (g.flags & KNL_FLAG_OVERLOAD)) {
    g.flags &= ~KNL_FLAG_OVERLOAD;
    g.flags |= KNL_FLAG_OVERLOAD_ENDED;
    SendOverload(0);
  }
  local_irq_restore(flags);
}

void kernel_runthreads_tasklet(unsigned long /*data*/) {
  KNL_RunReadyThreads();
  unsigned long flags;
  local_irq_save(flags);
  if (gKvdBufAvail < KVD_WRITE_CREDIT_MAX) {
    gKvdBufAvail++;
    local_irq_restore(flags);
    wake_up_interruptible(&gKvdWriteQueue);
  } else {
    local_irq_restore(flags);
  }
  gKvdPlayAvail = 1;
  wake_up_interruptible(&gKvdPlayQueue);
  gKvdWriteStream = 1;
  wake_up_interruptible(&gKvdWriteStreamQueue);
}
