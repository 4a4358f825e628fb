// Base of the library's task-style managers: every public operation runs on
// the caller's thread, one at a time, bracketed by WaitUntilReady and
// ProcessingComplete; waiters are served first come first served.
#pragma once

#include <atomic>
#include <cstdint>

#include "libmerrow/foundation/clist.h"
#include "libmerrow/foundation/sync.h"

// Result codes of the manager (facility 2).
constexpr unsigned long kGM_Success = 0x01000000UL;
constexpr unsigned long kGM_Error = 0x42000000UL;
constexpr unsigned long kGM_NotInitialized = 0x42000001UL;
constexpr unsigned long kGM_AbnormalRelease = 0x42000002UL;

// The texts registered for facility 2, sub code 0, by code.
extern const char* gGMErrorMsgs[3];

// One caller waiting for the manager.
class CInputQueueTask {
 public:
  CSyncEvent mEvent;
  uint32_t mStatus = 0;  // 0: handed the manager; all ones: released by a stop
};

class CGenericManager {
 public:
  CGenericManager();
  CGenericManager(const CGenericManager& other);
  CGenericManager& operator=(const CGenericManager& other);

  virtual unsigned long Init() = 0;
  virtual unsigned long Shutdown() = 0;
  virtual ~CGenericManager();

  // Takes the manager, queueing behind other callers (`queue_at_tail` 0:
  // ahead of them). kGM_Success when the caller holds it,
  // kGM_NotInitialized when not started, kGM_AbnormalRelease when a stop
  // released the waiting caller.
  unsigned long WaitUntilReady(int queue_at_tail);
  // Gives the manager back, straight to the next waiter if there is one.
  void ProcessingComplete();
  void StartTaskProcessing();
  // Closes the manager, releases the waiters and returns once no operation
  // runs.
  void StopTaskProcessing();
  bool IsStarted() const;
  bool IsBusy();

 private:
  void Construct();

  std::atomic<char> mStarted{'0'};
  CList mWaiters;
  CSyncLock mLock;
  char mBusy = '0';
  CSyncEvent mIdle;
};
