// The 32 kernel mutexes and the flash writer's answer glue (FVMI).
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "handset_app/rtk/rtk_state.h"
#include "platform/board/clock.h"

namespace {

// Mutexes 0 and 1 are recursive and belong to the thread that took them;
// the others are two-state semaphores any thread may give back.
struct KernelMutex {
  std::mutex mu;
  std::condition_variable cv;
  bool taken = false;
  pthread_t owner{};
  unsigned depth = 0;
};

KernelMutex g_mutexes[kRtkMutexCount];
// Set while the kernel stops: a wait on a two-state semaphore ends, so that
// a task waiting for an answer that will never come lets its thread end.
std::atomic<bool> g_stopping{false};

bool Recursive(uint8_t number) { return number < 2; }

}  // namespace

int RtkInitMutex(uint8_t number, uint8_t free_flag) {
  if (number >= kRtkMutexCount) return 1;
  KernelMutex& m = g_mutexes[number];
  std::lock_guard<std::mutex> lk(m.mu);
  m.taken = free_flag == 0;
  m.owner = pthread_self();
  m.depth = m.taken ? 1 : 0;
  m.cv.notify_all();
  return RtkOk;
}

int RtkSemConsume(uint8_t number) {
  if (number >= kRtkMutexCount) return 1;
  KernelMutex& m = g_mutexes[number];
  std::unique_lock<std::mutex> lk(m.mu);
  const pthread_t self = pthread_self();
  if (Recursive(number) && m.taken && pthread_equal(m.owner, self)) {
    ++m.depth;
    return RtkOk;
  }
  m.cv.wait(lk, [&] { return !m.taken || (!Recursive(number) && g_stopping.load()); });
  if (m.taken) return 1;  // the kernel stops
  m.taken = true;
  m.owner = self;
  m.depth = 1;
  return RtkOk;
}

int RtkSemConsumeFor(uint8_t number, uint32_t milliseconds) {
  if (number >= kRtkMutexCount || Recursive(number)) return 1;
  KernelMutex& m = g_mutexes[number];
  std::unique_lock<std::mutex> lk(m.mu);
  const plat::board::Nanos deadline =
      plat::board::Clock::Now() + static_cast<plat::board::Nanos>(milliseconds) * plat::board::kMillis;
  plat::board::Clock::WaitUntil(m.cv, lk, deadline, [&] { return !m.taken || g_stopping.load(); });
  if (m.taken) return g_stopping.load() ? 1 : 2;
  m.taken = true;
  m.owner = pthread_self();
  m.depth = 1;
  return RtkOk;
}

int RtkSemProduce(uint8_t number) {
  if (number >= kRtkMutexCount) return 1;
  KernelMutex& m = g_mutexes[number];
  {
    std::lock_guard<std::mutex> lk(m.mu);
    if (!m.taken) return RtkOk;
    if (Recursive(number)) {
      // Only the holder gives a recursive mutex back.
      if (!pthread_equal(m.owner, pthread_self())) return RtkOk;
      if (--m.depth > 0) return RtkOk;
    }
    m.taken = false;
    m.depth = 0;
  }
  // Woken after the unlock, the waiter finds the lock free.
  m.cv.notify_one();
  return RtkOk;
}

namespace rtk {

void StopSemaphoreWaits(bool stopping) {
  g_stopping.store(stopping);
  if (!stopping) return;
  for (uint8_t n = 2; n < kRtkMutexCount; ++n) {
    std::lock_guard<std::mutex> lk(g_mutexes[n].mu);
    g_mutexes[n].cv.notify_all();
  }
}

}  // namespace rtk
