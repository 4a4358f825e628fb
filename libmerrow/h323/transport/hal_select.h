// The single wait point of h323Main: one select over the RAS socket, the
// signalling socket and the HCM queue. RAS datagrams go to the RAS layer,
// signalling data to the signalling channel, through the operations those
// layers install (SelectOps); the HCM queue is read by the
// main task's dispatcher afterwards. While the RAS retransmission timer or
// a call-level timer runs the wait lasts at most 10 milliseconds, and the
// board time that passed is counted off every running timer.
#pragma once

#include <sys/select.h>

struct _h323TimerInfo;

// The descriptors of one wait: RAS socket, signalling socket, HCM queue;
// -1 for one that is not open.
struct _SockList {
  int sock[3];
};

// What the loop hands upwards: the RAS retransmission timer's state and
// expiry, a received RAS datagram (0 when handled), the signalling
// channel's receive (false when it failed), close and call-level timer
// expiry. Installed once when the library loads, by the stack binding.
struct SelectOps {
  bool (*rasTimerRunning)();
  void (*rasTimeout)();
  int (*rasReceive)(char* datagram, int length);
  bool (*signallingReceive)(int socket);
  void (*signallingClose)();
  int (*callTimerExpired)(_h323TimerInfo* slot);
};
void mHAL_Trans_SetSelectOps(const SelectOps* ops);

extern "C" {

// Negative on error, 0 on time-out, else the number of ready descriptors.
int mHAL_Trans_Select(void);
// The RAS retransmission timer (re)started: it counts board time from now,
// also when a handler holds the loop up for a while. A call-level slot
// counts from its own start (mHAL_h323_timerStart).
void mHAL_Trans_RasTimerStarted(void);
// 1 when the RAS retransmission timer or any call-level timer runs.
int mHAL_Trans_CheckTimer(void);
// The read set of the list's open descriptors; *max is the highest + 1.
fd_set* prepare_fds(const _SockList* list, fd_set* set, int* max);
// An expired call-level timer: the signalling channel's expiry handler,
// then the slot is freed. The handler's result.
int mHAL_h323_timeout(_h323TimerInfo* handle);

}  // extern "C"
