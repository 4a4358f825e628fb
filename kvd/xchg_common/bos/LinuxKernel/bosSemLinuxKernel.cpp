// Counting semaphores with time-outs on kernel semaphores and timers, and
// the mutexes built on them.
#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosPrivate.h"

#include "platform/kernel/kapi.h"

struct BOS_SEM_REC {
  struct semaphore sem;
  char name[8];
  int valid;
  int waiters;       // tasks inside a take
  int freeWhenIdle;  // destroyed while taken: the last waiter frees it
};

namespace {

enum SemFunction { kSemInit, kSemTerm, kSemCreate, kSemDestroy, kSemGive, kSemTake, kSemTimedTake };
const char* const kSemNames[] = {"bosSemInit", "bosSemTerm", "bosSemCreate",
                                 "bosSemDestroy", "bosSemGive", "bosSemTake", "bosSemTimedTake"};

enum MutexFunction {
  kMutexInit,
  kMutexTerm,
  kMutexCreate,
  kMutexDestroy,
  kMutexAcquire,
  kMutexTimedAcquire,
  kMutexRelease
};
const char* const kMutexNames[] = {"bosMutexInit",    "bosMutexTerm",         "bosMutexCreate", "bosMutexDestroy",
                                   "bosMutexAcquire", "bosMutexTimedAcquire", "bosMutexRelease"};

std::atomic<bool> gBosSemInitialized{false};
std::atomic<bool> gBosMutexInitialized{false};

constexpr unsigned long kTickMs = 1000 / HZ;

// Leaves a take: the last waiter on a destroyed record frees it.
void LeaveTake(BOS_SEM_REC* rec) {
  unsigned long flags;
  local_irq_save(flags);
  --rec->waiters;
  bool free_it = rec->freeWhenIdle != 0 && rec->waiters == 0;
  local_irq_restore(flags);
  if (free_it) kfree(rec);
}

void EnterTake(BOS_SEM_REC* rec) {
  unsigned long flags;
  local_irq_save(flags);
  ++rec->waiters;
  local_irq_restore(flags);
}

bool Valid(const BOS_SEM_REC* rec) { return __atomic_load_n(&rec->valid, __ATOMIC_ACQUIRE) != 0; }

void svOsSemTimeOutHdlr(unsigned long data) {
  auto* rec = reinterpret_cast<BOS_SEM_REC*>(data);
  if (rec != nullptr && Valid(rec)) up(&rec->sem);
}

// Common checks of a take; null when it must be refused.
BOS_SEM_REC* TakeTarget(BOS_SEM* sem) {
  XCHG_ASSERT(gBosSemInitialized);
  XCHG_ASSERT(sem != nullptr);
  if (sem == nullptr) return nullptr;
  XCHG_ASSERT(*sem != nullptr);
  BOS_SEM_REC* rec = *sem;
  if (rec == nullptr || in_softirq() || !Valid(rec)) return nullptr;
  return rec;
}

}  // namespace

BOS_STATUS bosSemInit() {
  XCHG_ASSERT(!gBosSemInitialized);
  bosErrorAddFunctionStrings(BOS_SEM_MODULE, kSemNames, static_cast<int>(ARRAY_SIZE(kSemNames)));
  gBosSemInitialized = true;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSemTerm() {
  XCHG_ASSERT(gBosSemInitialized);
  gBosSemInitialized = false;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSemCreate(const char* name, int initCount, int maxCount, BOS_SEM* sem) {
  (void)maxCount;
  XCHG_ASSERT(gBosSemInitialized);
  XCHG_ASSERT(sem != nullptr);
  if (sem == nullptr) return BOS_STATUS_ERR;
  auto* rec = static_cast<BOS_SEM_REC*>(kmalloc(sizeof(BOS_SEM_REC), GFP_KERNEL));
  if (rec == nullptr) {
    bosLog(BOS_LOG_ERROR, __func__, "bosSemCreate() - memory cannot be allocated\n");
    return BOS_STATUS_ERR;
  }
  std::memset(rec, 0, sizeof *rec);
  if (name != nullptr) std::strncpy(rec->name, name, 4);
  sema_init(&rec->sem, initCount);
  __atomic_store_n(&rec->valid, 1, __ATOMIC_RELEASE);
  *sem = rec;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSemDestroy(BOS_SEM* sem) {
  XCHG_ASSERT(gBosSemInitialized);
  XCHG_ASSERT(sem != nullptr);
  if (sem == nullptr || *sem == nullptr) return BOS_STATUS_OK;
  BOS_SEM_REC* rec = *sem;
  unsigned long flags;
  local_irq_save(flags);
  if (!Valid(rec)) {
    local_irq_restore(flags);
    return BOS_STATUS_OK;
  }
  __atomic_store_n(&rec->valid, 0, __ATOMIC_RELEASE);
  int waiters = rec->waiters;
  // The waiters cannot leave their takes while interrupts are off here.
  for (int i = 0; i < waiters; ++i) up(&rec->sem);
  if (waiters > 0) rec->freeWhenIdle = 1;
  local_irq_restore(flags);
  if (waiters == 0) kfree(rec);
  *sem = nullptr;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSemGive(BOS_SEM* sem) {
  XCHG_ASSERT(gBosSemInitialized);
  XCHG_ASSERT(sem != nullptr);
  if (sem == nullptr || *sem == nullptr || !Valid(*sem)) {
    return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_SEM_MODULE, kSemGive));
  }
  up(&(*sem)->sem);
  return BOS_STATUS_OK;
}

BOS_STATUS bosSemTake(BOS_SEM* sem) {
  BOS_SEM_REC* rec = TakeTarget(sem);
  if (rec == nullptr) return BOS_STATUS_ERR;
  EnterTake(rec);
  int rc = down_interruptible(&rec->sem);
  LeaveTake(rec);
  return rc != 0 ? BOS_STATUS_ERR : BOS_STATUS_OK;
}

BOS_STATUS bosSemTimedTake(BOS_SEM* sem, unsigned long timeoutMs) {
  bool forever = timeoutMs == BOS_WAIT_FOREVER;
  unsigned long ticks = forever ? 0 : static_cast<unsigned long>((uint64_t{timeoutMs} + kTickMs - 1) / kTickMs);
  BOS_SEM_REC* rec = TakeTarget(sem);
  if (rec == nullptr) return BOS_STATUS_ERR;
  if (forever) return bosSemTake(sem);
  if (ticks == 0) ticks = 1;

  struct timer_list timer;
  setup_timer(&timer, svOsSemTimeOutHdlr, reinterpret_cast<unsigned long>(rec));
  EnterTake(rec);
  mod_timer(&timer, jiffies + ticks);
  int rc = down_interruptible(&rec->sem);
  // Still pending: the down was a give (or a signal); else the timer's give
  // and the down cancelled each other.
  int pending = del_timer_sync(&timer);
  LeaveTake(rec);
  if (rc != 0) return BOS_STATUS_ERR;
  return pending != 0 ? BOS_STATUS_OK : BOS_STATUS_TIMEOUT;
}

BOS_STATUS bosSemReset(BOS_SEM* sem) {
  XCHG_ASSERT(gBosSemInitialized);
  XCHG_ASSERT(sem != nullptr && *sem != nullptr);
  if (sem == nullptr || *sem == nullptr) return BOS_STATUS_ERR;
  while (down_trylock(&(*sem)->sem) == 0) {
  }
  return BOS_STATUS_OK;
}

// ---- mutexes ---------------------------------------------------------------------

BOS_STATUS bosMutexInit() {
  XCHG_ASSERT(!gBosMutexInitialized);
  bosErrorAddFunctionStrings(BOS_MUTEX_MODULE, kMutexNames, static_cast<int>(ARRAY_SIZE(kMutexNames)));
  gBosMutexInitialized = true;
  return BOS_STATUS_OK;
}

BOS_STATUS bosMutexTerm() {
  XCHG_ASSERT(gBosMutexInitialized);
  gBosMutexInitialized = false;
  return BOS_STATUS_OK;
}

namespace {

BOS_STATUS MutexStep(BOS_STATUS status, MutexFunction f) {
  if (status == BOS_STATUS_ERR) bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_MUTEX_MODULE, f));
  return status;
}

}  // namespace

BOS_STATUS bosMutexCreate(const char* name, BOS_MUTEX* mutex) {
  XCHG_ASSERT(gBosMutexInitialized);
  if (bosSemCreate(name, 1, 1, mutex) != BOS_STATUS_OK) {
    bosLog(BOS_LOG_ERROR, __func__, "bosMutexCreate() - memory cannot be allocated\n");
    return BOS_STATUS_ERR;
  }
  return BOS_STATUS_OK;
}

BOS_STATUS bosMutexDestroy(BOS_MUTEX* mutex) {
  XCHG_ASSERT(gBosMutexInitialized);
  return MutexStep(bosSemDestroy(mutex), kMutexDestroy);
}

BOS_STATUS bosMutexAcquire(BOS_MUTEX* mutex) {
  XCHG_ASSERT(gBosMutexInitialized);
  return MutexStep(bosSemTake(mutex), kMutexAcquire);
}

BOS_STATUS bosMutexTimedAcquire(BOS_MUTEX* mutex, unsigned long timeoutMs) {
  XCHG_ASSERT(gBosMutexInitialized);
  return MutexStep(bosSemTimedTake(mutex, timeoutMs), kMutexTimedAcquire);
}

BOS_STATUS bosMutexRelease(BOS_MUTEX* mutex) {
  XCHG_ASSERT(gBosMutexInitialized);
  return MutexStep(bosSemGive(mutex), kMutexRelease);
}
