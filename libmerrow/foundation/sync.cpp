#include "libmerrow/foundation/sync.h"

#include <cerrno>

#include "libmerrow/foundation/audio_log.h"

namespace {

void WaitCount(sem_t* sem) {
  while (sem_wait(sem) != 0 && errno == EINTR) {
  }
}

}  // namespace

CSyncEvent::CSyncEvent() {
  if (sem_init(&mSem, 0, 0) != 0) mAAL_Log(3, "CSyncEvent::CSyncEvent: sem_init() - error");
}

CSyncEvent::~CSyncEvent() {
  if (sem_destroy(&mSem) != 0) mAAL_Log(3, "CSyncEvent::~CSyncEvent: sem_destroy() - error");
}

void CSyncEvent::Set() { sem_post(&mSem); }

void CSyncEvent::Reset() {
  while (sem_trywait(&mSem) != 0 && errno == EINTR) {
  }
}

void CSyncEvent::Wait() {
  WaitCount(&mSem);
  sem_post(&mSem);
}

CSyncLock::CSyncLock() {
  if (sem_init(&mSem, 0, 1) != 0) mAAL_Log(3, "CSyncEvent::CSyncLock: sem_init() - error");
}

CSyncLock::~CSyncLock() {
  if (sem_destroy(&mSem) != 0) mAAL_Log(3, "CSyncEvent::~CSyncLock: sem_destroy() - error");
}

void CSyncLock::Lock() { WaitCount(&mSem); }

void CSyncLock::Unlock() { sem_post(&mSem); }
