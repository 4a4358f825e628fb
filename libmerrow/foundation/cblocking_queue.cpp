#include "libmerrow/foundation/cblocking_queue.h"

CBlockingQueue::CBlockingQueue() : mFifo(new CFifo(128, 1)), mLock(new CSyncLock) {}

CBlockingQueue::CBlockingQueue(int capacity)
    : mFifo(new CFifo(capacity, 0)), mLock(new CSyncLock) {}

CBlockingQueue::~CBlockingQueue() {
  mLock->Lock();
  mState = '0';
  WakeAll(-1);
  mFifo->ClearFifo();
  mLock->Unlock();
  delete mFifo;
  delete mLock;
}

void CBlockingQueue::WakeAll(int result) {
  while (mWaiters.GetListLength() > 0) {
    auto* waiter = static_cast<CQueueWaitEvent*>(mWaiters.Delete(0));
    waiter->result = result;
    waiter->event.Set();
  }
}

int CBlockingQueue::AddEntry(void* item) {
  mLock->Lock();
  if (mFifo->AddTail(item) < 0) {
    mLock->Unlock();
    return -1;
  }
  if (mWaiters.GetListLength() > 0) {
    auto* waiter = static_cast<CQueueWaitEvent*>(mWaiters.Delete(0));
    waiter->result = 0;
    waiter->event.Set();
  }
  mLock->Unlock();
  return 0;
}

void* CBlockingQueue::GetEntry(int wait) {
  bool woken = false;  // a woken waiter may take the head before others
  for (;;) {
    mLock->Lock();
    if (mState == '0') {
      mLock->Unlock();
      return nullptr;
    }
    if (mFifo->GetFullness() > 0 && (woken || mWaiters.GetListLength() == 0)) {
      void* item = mFifo->RemoveHead();
      mLock->Unlock();
      return item;
    }
    if (wait == 0) {
      mLock->Unlock();
      return nullptr;
    }
    CQueueWaitEvent waiter;
    // A woken caller that found nothing keeps its turn at the head.
    mWaiters.Insert(&waiter, woken ? 0 : -1);
    mLock->Unlock();
    waiter.event.Wait();
    if (waiter.result != 0) return nullptr;
    woken = true;
  }
}

void CBlockingQueue::Unblock() {
  mLock->Lock();
  WakeAll(-1);
  mLock->Unlock();
}
