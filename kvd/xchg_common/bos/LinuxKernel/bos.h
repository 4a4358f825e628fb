// The operating-system layer of the endpoint driver: mutexes, counting
// semaphores with time-outs, sleeps, kernel threads with real-time
// priorities, a millisecond clock, no-op critical sections and error
// reporting with readable function names, over the board's kernel API.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include <sys/types.h>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

typedef uint32_t BOS_STATUS;
#define BOS_STATUS_OK 0U
#define BOS_STATUS_TIMEOUT 1U
#define BOS_STATUS_ERR 2U
#define BOS_STATUS_WOULD_BLOCK 3U

typedef int BOS_BOOL;
#define BOS_TRUE 1
#define BOS_FALSE 0

// A time-out that never ends.
#define BOS_WAIT_FOREVER 0xFFFFFFFFU

// ---- semaphores and mutexes --------------------------------------------------

struct BOS_SEM_REC;
typedef struct BOS_SEM_REC* BOS_SEM;
typedef BOS_SEM BOS_MUTEX;

BOS_STATUS bosSemInit();
BOS_STATUS bosSemTerm();
// maxCount is accepted and not used.
BOS_STATUS bosSemCreate(const char* name, int initCount, int maxCount, BOS_SEM* sem);
// Wakes every task inside a take (each returns as if it had the semaphore);
// clears the handle.
BOS_STATUS bosSemDestroy(BOS_SEM* sem);
BOS_STATUS bosSemGive(BOS_SEM* sem);
// Refused (BOS_STATUS_ERR) in softirq context, on a destroyed semaphore and
// when interrupted by a signal.
BOS_STATUS bosSemTake(BOS_SEM* sem);
// timeoutMs in whole 10 ms ticks rounded up (0 waits one tick);
// BOS_WAIT_FOREVER waits until a give. BOS_STATUS_TIMEOUT leaves the count
// as it was.
BOS_STATUS bosSemTimedTake(BOS_SEM* sem, unsigned long timeoutMs);
// Count 0; only for a semaphore nobody waits on.
BOS_STATUS bosSemReset(BOS_SEM* sem);

BOS_STATUS bosMutexInit();
BOS_STATUS bosMutexTerm();
BOS_STATUS bosMutexCreate(const char* name, BOS_MUTEX* mutex);
BOS_STATUS bosMutexDestroy(BOS_MUTEX* mutex);
// Not recursive.
BOS_STATUS bosMutexAcquire(BOS_MUTEX* mutex);
BOS_STATUS bosMutexTimedAcquire(BOS_MUTEX* mutex, unsigned long timeoutMs);
BOS_STATUS bosMutexRelease(BOS_MUTEX* mutex);

// ---- sleep -------------------------------------------------------------------

BOS_STATUS bosSleepInit();
BOS_STATUS bosSleepTerm();
// Whole 10 ms ticks rounded up; BOS_STATUS_ERR when woken by a signal.
BOS_STATUS bosSleep(unsigned long ms);

// ---- tasks ---------------------------------------------------------------------

typedef pid_t BOS_TASK_ID;
typedef void* BOS_TASK_ARG;
typedef void (*BOS_TASK_ENTRY)(BOS_TASK_ARG arg);
typedef unsigned int BOS_TASK_CLASS;

#define BOS_TASK_CLASS_HIGHEST 0x8001U
#define BOS_TASK_CLASS_HIGH 0x8002U
#define BOS_TASK_CLASS_MED 0x8003U
#define BOS_TASK_CLASS_LOW 0x8004U
#define BOS_TASK_CLASS_LOWEST 0x8005U
#define BOS_TASK_CLASS_IDLE 0x8006U
#define BOS_TASK_CLASS_BG 0x8007U
#define BOS_TASK_NUM_CLASSES 7

BOS_STATUS bosTaskInit();
BOS_STATUS bosTaskTerm();
// taskClass: a class above, or a real-time priority 0 to 99 (above 99: no
// thread, BOS_STATUS_ERR). stackSize is not used.
BOS_STATUS bosTaskCreate(const char* name, int stackSize, BOS_TASK_CLASS taskClass, BOS_TASK_ENTRY entry,
                         BOS_TASK_ARG arg, BOS_TASK_ID* taskId);
// Sends SIGKILL: the task's next interruptible wait fails and it returns.
BOS_STATUS bosTaskDestroy(BOS_TASK_ID* taskId);
BOS_STATUS bosTaskGetMyTaskId(BOS_TASK_ID* taskId);
void bosTaskSetClassPriorities(const unsigned int priorities[BOS_TASK_NUM_CLASSES]);
unsigned int bosTaskCalcNativePriority(BOS_TASK_CLASS taskClass);
BOS_TASK_CLASS bosTaskCalcTaskClass(unsigned int nativePriority);
// Not supported: each reports its name and returns BOS_STATUS_ERR.
BOS_STATUS bosTaskSuspend(BOS_TASK_ID* taskId);
BOS_STATUS bosTaskResume(BOS_TASK_ID* taskId);
BOS_STATUS bosTaskExists(BOS_TASK_ID* taskId);
BOS_STATUS bosTaskGetPriority(BOS_TASK_ID* taskId, BOS_TASK_CLASS* taskClass);
BOS_STATUS bosTaskSetPriority(BOS_TASK_ID* taskId, BOS_TASK_CLASS taskClass);
BOS_STATUS bosTaskGetIdFromName(const char* name, BOS_TASK_ID* taskId);
BOS_STATUS bosTaskGetNameFromId(const BOS_TASK_ID* taskId, char* name, int size);

// ---- time ------------------------------------------------------------------------

typedef unsigned long BOS_TIME_MS;

// Broken-down time: month 1 to 12, full year.
typedef struct {
  int tm_sec;
  int tm_min;
  int tm_hour;
  int tm_mday;
  int tm_mon;
  int tm_year;
} BOS_TIME_TM;

BOS_STATUS bosTimeInit();
BOS_STATUS bosTimeTerm();
// Jiffies × 10.
BOS_STATUS bosTimeGetMs(BOS_TIME_MS* ms);
BOS_STATUS bosTimeCalcDeltaMs(const BOS_TIME_MS* first, const BOS_TIME_MS* second, BOS_TIME_MS* delta);
// Seconds since 1970-01-01.
BOS_STATUS bosTimeMkTime(const BOS_TIME_TM* tm, unsigned long* seconds);
BOS_STATUS bosTimeSetWallTime(const BOS_TIME_TM* tm);
BOS_STATUS bosTimeGetGmTime(BOS_TIME_TM* tm);
BOS_STATUS bosTimeGetLocalTime(BOS_TIME_TM* tm);

// ---- critical sections: no state, no effect -----------------------------------------

typedef int BOS_CRITSECT;

BOS_STATUS bosCritSectInit();
BOS_STATUS bosCritSectTerm();
BOS_STATUS bosCritSectCreate(BOS_CRITSECT* cs);
BOS_STATUS bosCritSectDestroy(BOS_CRITSECT* cs);
BOS_STATUS bosCritSectEnter(BOS_CRITSECT* cs);
BOS_STATUS bosCritSectLeave(BOS_CRITSECT* cs);

// ---- errors ------------------------------------------------------------------------

// A function id: module id in the high byte, function index in the low.
typedef uint16_t BOS_FUNCTION_ID;
#define BOS_NUM_MODULES 10
#define BOS_MAKE_FUNCTION_ID(module, index) static_cast<BOS_FUNCTION_ID>(((module) << 8) | (index))

#define BOS_MUTEX_MODULE 1
#define BOS_SEM_MODULE 2
#define BOS_SLEEP_MODULE 3
#define BOS_SOCKET_MODULE 4
#define BOS_TASK_MODULE 5
#define BOS_TIME_MODULE 6
#define BOS_CRITSECT_MODULE 8

BOS_STATUS bosErrorInit();
BOS_STATUS bosErrorTerm();
// 0 gives BOS_STATUS_OK; any other error logs "returned by <name>: <error>"
// and gives BOS_STATUS_ERR.
BOS_STATUS bosErrorCheckStatusLinuxKernel(int err, BOS_FUNCTION_ID functionId);
void bosErrorFunctionStr(BOS_FUNCTION_ID functionId, char* buf, size_t size);
void bosErrorAddFunctionStrings(int moduleId, const char* const* names, int count);

// ---- log output ------------------------------------------------------------------------

// How the layer's lines are classed for the logger the upper layer installs.
enum BOS_LOG_KIND { BOS_LOG_ALWAYS, BOS_LOG_ERROR, BOS_LOG_FUNC, BOS_LOG_USER1, BOS_LOG_USER8 };
typedef void (*BOS_LOG_HOOK)(BOS_LOG_KIND kind, const char* func, const char* fmt, va_list ap);
// Null: printk (the default). Installed once, before threads exist.
void bosLogSetHook(BOS_LOG_HOOK hook);
void bosLog(BOS_LOG_KIND kind, const char* func, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// ---- kernel allocation that may sleep ----------------------------------------------------

void* __my_malloc(size_t size);
void __my_free(void* p);
