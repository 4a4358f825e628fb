// The call manager's small operating-system layer: thread attributes,
// semaphores, delays on the board clock, the time-stamped console print and
// a case-insensitive compare.
#pragma once

#include <pthread.h>
#include <semaphore.h>
#include <sys/types.h>

extern "C" {

// Scheduling policies of mTSK_Init.
enum { mTSK_FIFO = 1, mTSK_RR = 2 };

// Prepares `attr` (initialised here): detached, the stack size when
// non-zero, and the policy and priority to use. Creation never applies them
// itself: mTSK_Spawn asks the platform, which applies them only when real
// time is allowed and records them otherwise. 0, or -1 for a bad policy.
int mTSK_Init(pthread_attr_t* attr, int priority, int policy, size_t stack_size);

// Starts `entry(arg)` with an attribute set from mTSK_Init; the new thread
// first hands its policy and priority to plat::os::SetThreadScheduler.
// 0 and the thread in *thread (may be null), or -1.
int mTSK_Spawn(pthread_t* thread, pthread_attr_t* attr, void* (*entry)(void*), void* arg);

// Starts `entry` detached with default scheduling and no argument; the
// thread identifier, or -1.
long mTSK_Create(void* (*entry)(void*), size_t stack_size);

// Unnamed process-private counting semaphore, made with the value 1.
int mMSG_SemMake(sem_t* sem);
int mMSG_SemSend(sem_t* sem);
int mMSG_SemRecv(sem_t* sem);
int makeSem(sem_t* sem);
int giveSem(sem_t* sem);
int takeSem(sem_t* sem);

// A fresh System V message queue for `key` (an existing one is removed
// first); its identifier, or -1.
int mMSG_QueMake(key_t key);

// Sleeps `ms` milliseconds of board time.
void mLIB_Delay(int ms);

// The library's own time-stamp rate (nothing calls it).
int sysTimestampFreq(void);

// Byte-wise compare with a-z folded to A-Z.
int mSTR_CaseCmp(const char* a, const char* b);

// "[TCPD] yyyy.mm.dd hh:mm:ss - " (UTC), the text cut to 1019 characters
// and a line end, on standard output; 0.
int print_time(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // extern "C"
