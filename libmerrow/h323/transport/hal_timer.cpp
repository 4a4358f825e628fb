#include "libmerrow/h323/transport/hal_timer.h"

#include <cstring>

#include "libmerrow/h323/config/hal_log.h"

_h323TimerInfo _TimerArray[kH323TimerCount];

namespace {

H323TimerStart g_starts[kH323TimerCount];

}  // namespace

int mHAL_h323_startTimer(int timerId, _h323TimerInfo** handle, void* dataPtr, int seconds) {
  for (_h323TimerInfo& slot : _TimerArray) {
    if (slot.inUse) continue;
    slot.inUse = 1;
    slot.timerId = timerId;
    slot.dataPtr = dataPtr;
    slot.timeout = seconds * 1000;
    H323TimerStart& start = g_starts[&slot - _TimerArray];
    start = {start.count + 1, plat::board::Clock::Now()};
    if (handle != nullptr) *handle = &slot;
    mHAL_Log(8, "mHAL_h323_startTimer: \t timerId = %d", timerId);
    mHAL_Log(8, "mHAL_h323_startTimer: \t dataPtr = 0x%lx", reinterpret_cast<unsigned long>(dataPtr));
    mHAL_Log(8, "mHAL_h323_startTimer: \t timeout = %d", seconds);
    return 0;
  }
  return 5;
}

int mHAL_h323_stopTimer(_h323TimerInfo* handle) {
  if (handle == nullptr) {
    mHAL_Log(3, "mHAL_h323_stopTimer: timerHandle is NULL");
    return 5;
  }
  bool slot = false;
  for (const _h323TimerInfo& s : _TimerArray) slot = slot || &s == handle;
  if (!slot || !handle->inUse) {
    mHAL_Log(3, "mHAL_h323_stopTimer: timer alloc is 0");
    return 5;
  }
  memset(handle, 0, sizeof *handle);
  return 0;
}

void mHAL_h323_clearTimers() { memset(_TimerArray, 0, sizeof _TimerArray); }

int mHAL_h323_timersRunning() {
  for (const _h323TimerInfo& s : _TimerArray)
    if (s.inUse) return 1;
  return 0;
}

H323TimerStart mHAL_h323_timerStart(int slot) {
  if (slot < 0 || slot >= kH323TimerCount) return {0, 0};
  return g_starts[slot];
}
