// Semaphore wrappers: an event that stays set until reset, and a
// non-recursive lock.
#pragma once

#include <semaphore.h>

class CSyncEvent {
 public:
  CSyncEvent();
  ~CSyncEvent();
  CSyncEvent(const CSyncEvent&) = delete;
  CSyncEvent& operator=(const CSyncEvent&) = delete;

  void Set();
  // Takes one count if there is one, without waiting.
  void Reset();
  // Waits for a count and puts it back: a set event lets every Wait through.
  void Wait();

 private:
  sem_t mSem;
};

class CSyncLock {
 public:
  CSyncLock();
  ~CSyncLock();
  CSyncLock(const CSyncLock&) = delete;
  CSyncLock& operator=(const CSyncLock&) = delete;

  void Lock();
  void Unlock();

 private:
  sem_t mSem;
};
