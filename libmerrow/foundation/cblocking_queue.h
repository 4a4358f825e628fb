// A queue of pointers whose readers may wait for an entry; waiters are
// served in the order they began to wait.
#pragma once

#include "libmerrow/foundation/cfifo.h"
#include "libmerrow/foundation/clist.h"
#include "libmerrow/foundation/sync.h"

class CBlockingQueue {
 public:
  struct CQueueWaitEvent {
    CSyncEvent event;
    int result = 0;  // 0: an entry was added; -1: woken without one
  };

  // A growable fifo of 128 slots.
  CBlockingQueue();
  // A fifo of `capacity` slots that does not grow.
  explicit CBlockingQueue(int capacity);
  // Stops the queue, wakes every waiter (they get null), drops the items.
  ~CBlockingQueue();
  CBlockingQueue(const CBlockingQueue&) = delete;
  CBlockingQueue& operator=(const CBlockingQueue&) = delete;

  // 0, or -1 when the fifo is full.
  int AddEntry(void* item);
  // The oldest item; null when stopped, or at once with `wait` 0 when
  // nothing can be taken.
  void* GetEntry(int wait);
  // Wakes every waiter with no entry; the queue keeps running.
  void Unblock();

 private:
  void WakeAll(int result);

  CFifo* mFifo;
  CSyncLock* mLock;
  CList mWaiters;
  char mState = '1';
};
