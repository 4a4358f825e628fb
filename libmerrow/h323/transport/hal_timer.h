// The call-level timer table of the signalling channel: ten slots, each
// counted down by the select loop of h323Main (10 ms per time-out), which
// hands an expired slot to mHAL_h323_timeout. Touched only on h323Main.
#pragma once

#include <cstdint>

#include "platform/board/clock.h"

struct _h323TimerInfo {
  int32_t inUse;    // 1 running, 0 free
  int32_t timerId;
  void* dataPtr;    // the user's data
  int32_t timeout;  // remaining milliseconds
};

inline constexpr int kH323TimerCount = 10;
// A handle to a timer is a pointer to its slot.
extern _h323TimerInfo _TimerArray[kH323TimerCount];

// Takes the first free slot for `seconds` and writes its address to
// *handle: 0, or 5 when all slots run (the handle is left unchanged).
int mHAL_h323_startTimer(int timerId, _h323TimerInfo** handle, void* dataPtr, int seconds);
// Frees a running slot: 0, or 5 for a null handle, a handle that is no
// slot, or a free slot.
int mHAL_h323_stopTimer(_h323TimerInfo* handle);
// Frees every slot.
void mHAL_h323_clearTimers();
// 1 while any slot runs.
int mHAL_h323_timersRunning();

// The starts of a slot: how many it has had, and the board time of the
// last, from which the select loop counts its time.
struct H323TimerStart {
  uint32_t count;
  plat::board::Nanos at;
};
// {0, 0} for a number that is no slot.
H323TimerStart mHAL_h323_timerStart(int slot);
