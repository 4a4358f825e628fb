/*
 * Serialises callers on one manager. WaitUntilReady either takes the idle manager at once or
 * queues a stack-allocated task and sleeps on its event; ProcessingComplete wakes the first waiter
 * or marks the manager idle. mLock guards the busy flag and the waiter list, and mIdle lets a stop
 * wait for the running operation. Each successful WaitUntilReady needs one ProcessingComplete.
 */
#include "libmerrow/foundation/generic_manager.h"

#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/error.h"

const char* gGMErrorMsgs[3] = {
    "Generic Manager Error.",
    "Generic Manager Error: Not Initialized.",
    "Generic Manager Error: Abnormal Release.",
};

CGenericManager::CGenericManager() {
  Construct();
  RegisterErrors("Generic Manager", 2, 0, gGMErrorMsgs, 3);  // a refusal is ignored
}

// Copying carries no state over: the new manager is stopped, idle and without waiters.
CGenericManager::CGenericManager(const CGenericManager&) { Construct(); }

CGenericManager& CGenericManager::operator=(const CGenericManager&) { return *this; }

CGenericManager::~CGenericManager() {
  while (mWaiters.GetListLength() > 0) mWaiters.Delete(0);
}

void CGenericManager::Construct() { mIdle.Set(); }

unsigned long CGenericManager::WaitUntilReady(int queue_at_tail) {
  mAAL_Log(8, "CGenericManager::WaitUntilReady");
  mLock.Lock();
  if (mStarted.load() == '0') {
    mLock.Unlock();
    return kGM_NotInitialized;
  }
  if (mBusy == '0') {
    mBusy = '1';
    mIdle.Reset();
    mLock.Unlock();
    return kGM_Success;
  }
  CInputQueueTask waiter;
  mAAL_Log(8, "CGenericManager::WaitUntilReady...waiting");
  // The list holds a pointer into this stack frame. Whoever sets the event has already unlinked
  // the task, so the frame may go once the wait ends.
  mWaiters.Insert(&waiter, queue_at_tail ? -1 : 0);
  mLock.Unlock();
  waiter.mEvent.Wait();
  const uint32_t status = waiter.mStatus;
  mAAL_Log(8, "CGenericManager::WaitUntilReady...released");
  return status != 0 ? kGM_AbnormalRelease : kGM_Success;
}

void CGenericManager::ProcessingComplete() {
  mAAL_Log(8, "CGenericManager::ProcessingComplete");
  mLock.Lock();
  auto* next = static_cast<CInputQueueTask*>(mWaiters.Delete(0));
  // mBusy stays '1' through the handover, so a newcomer queues instead of overtaking the woken
  // caller.
  if (next != nullptr) {
    // Straight to the next caller: the manager never looks idle between.
    next->mStatus = 0;
    next->mEvent.Set();
    mLock.Unlock();
    return;
  }
  mBusy = '0';
  mLock.Unlock();
  mIdle.Set();
}

void CGenericManager::StartTaskProcessing() { mStarted.store('1'); }

void CGenericManager::StopTaskProcessing() {
  mAAL_Log(8, "CGenericManager::StopProcessing\n");
  if (mStarted.load() == '0') return;
  mLock.Lock();
  // Cleared under the lock that WaitUntilReady checks it under, so no caller can join the list
  // after it is drained.
  mStarted.store('0');
  if (mBusy != '1') {
    mLock.Unlock();
    return;
  }
  while (mWaiters.GetListLength() > 0) {
    auto* waiter = static_cast<CInputQueueTask*>(mWaiters.Delete(0));
    waiter->mStatus = 0xFFFFFFFFU;
    waiter->mEvent.Set();
  }
  mLock.Unlock();
  // Set by ProcessingComplete, so the thread that holds the manager must not call this: it would
  // wait for itself.
  mIdle.Wait();
}

bool CGenericManager::IsStarted() const { return mStarted.load() == '1'; }

bool CGenericManager::IsBusy() {
  mLock.Lock();
  const bool busy = mBusy == '1';
  mLock.Unlock();
  return busy;
}
