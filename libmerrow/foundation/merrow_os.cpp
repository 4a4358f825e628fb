/*
 * Wraps POSIX threads, semaphores and System V queues, mostly with 0 or -1 as the result, and adds
 * a delay, a console print and a string compare. mTSK_Init stores policy and priority in the
 * attribute set; mTSK_Spawn reads them back and passes them to the new thread in a heap block. The
 * trampoline there applies them before it calls the entry function.
 */
#include "libmerrow/foundation/merrow_os.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/board/clock.h"
#include "platform/os/os.h"

namespace {

struct SpawnStart {
  void* (*entry)(void*);
  void* arg;
  int policy;
  int priority;
};

void* SpawnTrampoline(void* p) {
  // Copied and freed before the entry runs, because the entry may never return.
  SpawnStart start = *static_cast<SpawnStart*>(p);
  delete static_cast<SpawnStart*>(p);
  plat::os::SetThreadScheduler(pthread_self(), start.policy, start.priority);
  return start.entry(start.arg);
}

int Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace

extern "C" {

int mTSK_Init(pthread_attr_t* attr, int priority, int policy, size_t stack_size) {
  if (attr == nullptr || (policy != mTSK_FIFO && policy != mTSK_RR)) return -1;
  if (pthread_attr_init(attr) != 0) return -1;
  // Detached threads free their resources on exit and cannot be joined.
  pthread_attr_setdetachstate(attr, PTHREAD_CREATE_DETACHED);
  // The values travel in the set; creation inherits the creator's
  // scheduling and mTSK_Spawn hands them to the platform.
  pthread_attr_setinheritsched(attr, PTHREAD_INHERIT_SCHED);
  pthread_attr_setschedpolicy(attr, policy == mTSK_FIFO ? SCHED_FIFO : SCHED_RR);
  sched_param param{};
  param.sched_priority = priority;
  pthread_attr_setschedparam(attr, &param);
  // A refused stack size is ignored, and the default then stays.
  if (stack_size != 0) pthread_attr_setstacksize(attr, stack_size);
  return 0;
}

int mTSK_Spawn(pthread_t* thread, pthread_attr_t* attr, void* (*entry)(void*), void* arg) {
  if (attr == nullptr || entry == nullptr) return -1;
  // Must be on the heap: this function can return before the new thread has read it.
  auto* start = new (std::nothrow) SpawnStart{entry, arg, SCHED_OTHER, 0};
  if (start == nullptr) return -1;
  sched_param param{};
  pthread_attr_getschedpolicy(attr, &start->policy);
  pthread_attr_getschedparam(attr, &param);
  start->priority = param.sched_priority;
  // A local receives the identifier, since the caller may pass null for it.
  pthread_t t;
  if (pthread_create(&t, attr, SpawnTrampoline, start) != 0) {
    // The trampoline never ran, so the block still belongs to this function.
    delete start;
    return -1;
  }
  if (thread != nullptr) *thread = t;
  return 0;
}

long mTSK_Create(void* (*entry)(void*), size_t stack_size) {
  if (entry == nullptr) return -1;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return -1;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack_size != 0) pthread_attr_setstacksize(&attr, stack_size);
  pthread_t t;
  // The entry is started directly, without the trampoline, so no scheduler request is made for
  // this thread.
  const int rc = pthread_create(&t, &attr, entry, nullptr);
  pthread_attr_destroy(&attr);
  return rc == 0 ? static_cast<long>(t) : -1;
}

// The value 1 lets the first take pass at once; the next one blocks until a give.
int mMSG_SemMake(sem_t* sem) { return sem_init(sem, 0, 1) == 0 ? 0 : -1; }
int mMSG_SemSend(sem_t* sem) {
  sem_post(sem);
  return 0;
}
int mMSG_SemRecv(sem_t* sem) {
  // A signal can interrupt the wait without the semaphore being taken, so it is tried again.
  while (sem_wait(sem) != 0 && errno == EINTR) {
  }
  return 0;
}
int makeSem(sem_t* sem) { return mMSG_SemMake(sem); }
int giveSem(sem_t* sem) { return mMSG_SemSend(sem); }
int takeSem(sem_t* sem) { return mMSG_SemRecv(sem); }

int mMSG_QueMake(key_t key) {
  int id = msgget(key, IPC_CREAT | IPC_EXCL | 0666);
  // IPC_EXCL makes an existing queue show up as an error. It is removed along with its pending
  // messages, and creation is tried once more.
  if (id < 0 && errno == EEXIST) {
    const int old = msgget(key, 0);
    if (old >= 0) msgctl(old, IPC_RMID, nullptr);
    id = msgget(key, IPC_CREAT | IPC_EXCL | 0666);
  }
  return id < 0 ? -1 : id;
}

void mLIB_Delay(int ms) {
  if (ms <= 0) return;
  plat::board::Clock::SleepFor(static_cast<plat::board::Nanos>(ms) * plat::board::kMillis);
}

int sysTimestampFreq(void) { return 100; }

// Null compares as an empty string. For "ab" and "AC" the first bytes fold to equal values, then
// 'B' - 'C' returns -1.
int mSTR_CaseCmp(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++x, ++y) {
    const int d = Fold(*x) - Fold(*y);
    // Equal bytes that are both zero end the loop with 0; a shorter string differs at its
    // terminator.
    if (d != 0 || *x == 0) return d;
  }
}

int print_time(const char* fmt, ...) {
  struct timeval tv {};
  plat::os::GetTimeOfDay(&tv);
  const time_t secs = tv.tv_sec;
  struct tm utc {};
  gmtime_r(&secs, &utc);
  char text[1020];
  text[0] = '\0';
  if (fmt != nullptr) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
  }
  printf("[TCPD] %4d.%02d.%02d %02d:%02d:%02d - %s\n", utc.tm_year + 1900, utc.tm_mon + 1,
         utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, text);
  // Flushed so that the line appears at once even when standard output is a pipe or a file.
  fflush(stdout);
  return 0;
}

}  // extern "C"
