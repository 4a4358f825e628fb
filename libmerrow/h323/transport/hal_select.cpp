#include "libmerrow/h323/transport/hal_select.h"

#include <sys/select.h>

#include <cerrno>
#include <cstdio>

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_timer.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/h323/records/h323_records.h"
#include "platform/board/clock.h"

namespace {

using plat::board::Clock;
using plat::board::Nanos;

constexpr int kTimedWaitUs = 10000;
constexpr int kRasDatagramMax = 2048;
constexpr int kLoginProcText = 3248;
constexpr int kLoginProcEvent = 40;

const SelectOps* g_ops = nullptr;

bool RasTimerRunning() { return g_ops != nullptr && g_ops->rasTimerRunning(); }

bool CallTimerRunning() { return mHAL_h323_timersRunning() == 1; }

// What the loop last saw of one timer: the time it left it and the board
// time counted off it so far. A timer found running with another time
// left (started or restarted since, maybe after a handler blocked the
// loop) counts from then on.
struct Counted {
  bool running = false;
  int32_t left = 0;
  Nanos since = 0;
};
Counted g_ras;
Counted g_slots[kH323TimerCount];
// The starts of each slot already taken into g_slots.
uint32_t g_slotStarts[kH323TimerCount];

// A slot started since the loop last looked counts from its start.
void TakeStart(int i) {
  const H323TimerStart start = mHAL_h323_timerStart(i);
  if (start.count == g_slotStarts[i]) return;
  g_slotStarts[i] = start.count;
  g_slots[i] = {_TimerArray[i].inUse != 0, _TimerArray[i].timeout, start.at};
}

void Track(Counted& c, bool running, int32_t left, Nanos now) {
  if (!running) {
    c.running = false;
    return;
  }
  if (c.running && c.left == left) return;
  c = {true, left, now};
}

void TrackTimers(Nanos now) {
  Track(g_ras, RasTimerRunning(), g_ras_term_info.rasTimerMs, now);
  for (int i = 0; i < kH323TimerCount; ++i) {
    TakeStart(i);
    Track(g_slots[i], _TimerArray[i].inUse != 0, _TimerArray[i].timeout, now);
  }
}

// The whole milliseconds of board time since a timer was last counted.
int32_t Elapsed(Counted& c, Nanos now) {
  const Nanos ms = (now - c.since) / plat::board::kMillis;
  if (ms <= 0) return 0;
  c.since += ms * plat::board::kMillis;
  return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

// Counts the board time off every running timer and runs the expiries:
// the RAS timer first, then the call-level slots in order. A timer that
// an expiry handler starts counts from the next pass.
void CountTimers() {
  const Nanos now = Clock::Now();
  TrackTimers(now);
  if (g_ras.running) {
    const int32_t elapsed = Elapsed(g_ras, now);
    if (elapsed > 0) {
      g_ras_term_info.rasTimerMs -= elapsed;
      g_ras.left = g_ras_term_info.rasTimerMs;
      if (g_ras_term_info.rasTimerMs < 1) g_ops->rasTimeout();
    }
  }
  bool running[kH323TimerCount];
  for (int i = 0; i < kH323TimerCount; ++i) running[i] = g_slots[i].running;
  for (int i = 0; i < kH323TimerCount; ++i) {
    _h323TimerInfo& slot = _TimerArray[i];
    if (!running[i] || slot.inUse == 0) continue;
    TakeStart(i);
    const int32_t elapsed = Elapsed(g_slots[i], now);
    if (elapsed <= 0) continue;
    slot.timeout -= elapsed;
    g_slots[i].left = slot.timeout;
    if (slot.timeout < 1) mHAL_h323_timeout(&slot);
  }
}

void ReceiveRas(int sock) {
  mHAL_Log(8, "mHAL_Trans_Select: receive RAS message");
  uint8_t buf[kRasDatagramMax];
  const int n = TransRecv(sock, buf, sizeof buf);
  if (n < 1) {
    mHAL_Log(3, "mHAL_Trans_Select: RAS receive failed, errno = %d", TransErrorCode());
    return;
  }
  if (g_ops == nullptr || g_ops->rasReceive(reinterpret_cast<char*>(buf), n) != 0) {
    mHAL_Log(3, "mHAL_Trans_Select: mHAL_RAS_Receive failed");
  }
}

void ReceiveSignalling(int sock) {
  mHAL_Log(8, "mHAL_Trans_Select: receive Signaling message");
  if (g_ops != nullptr && g_ops->signallingReceive(sock)) return;
  mHAL_Log(3, "mHAL_Trans_Select: H225Q931CallControl::onReceive failed");
  char text[151];
  snprintf(text, sizeof text, "%s %s", g_ras_term_info.extension, lk_get_text(kLoginProcText));
  mHAL_Log(8, "mHAL_Trans_Select: INIT_LOGIN_PROC - %s", text);
  send_update_ind(text, kLoginProcEvent);
  if (g_ops != nullptr) g_ops->signallingClose();
}

}  // namespace

void mHAL_Trans_SetSelectOps(const SelectOps* ops) { g_ops = ops; }

extern "C" {

void mHAL_Trans_RasTimerStarted(void) { g_ras = {true, g_ras_term_info.rasTimerMs, Clock::Now()}; }

int mHAL_Trans_CheckTimer(void) { return RasTimerRunning() || CallTimerRunning() ? 1 : 0; }

fd_set* prepare_fds(const _SockList* list, fd_set* set, int* max) {
  FD_ZERO(set);
  *max = 0;
  for (int fd : list->sock) {
    if (fd < 0 || fd >= FD_SETSIZE) continue;
    FD_SET(fd, set);
    if (fd + 1 > *max) *max = fd + 1;
  }
  return set;
}

int mHAL_Trans_Select(void) {
  const _SockList list{{g_ras_term_info.rasSocket, g_ras_term_info.sigSocket,
                        mMSG_GetQID(eMSG_QueHCM)}};
  fd_set set;
  int max = 0;
  prepare_fds(&list, &set, &max);
  const bool timed = mHAL_Trans_CheckTimer() == 1;
  if (timed) TrackTimers(Clock::Now());
  timeval tv{0, kTimedWaitUs};
  const int rv = select(max, &set, nullptr, nullptr, timed ? &tv : nullptr);
  if (rv < 0) {
    mHAL_Log(3, "mHAL_Trans_Select: select  error %d", errno);
    return rv;
  }
  if (timed) CountTimers();
  if (rv > 0) {
    // The handlers may close or replace the sockets: each is read again.
    if (list.sock[0] > 0 && FD_ISSET(list.sock[0], &set) &&
        g_ras_term_info.rasSocket == list.sock[0]) {
      ReceiveRas(list.sock[0]);
    }
    if (list.sock[1] > 0 && FD_ISSET(list.sock[1], &set) &&
        g_ras_term_info.sigSocket == list.sock[1]) {
      ReceiveSignalling(list.sock[1]);
    }
  }
  return rv;
}

int mHAL_h323_timeout(_h323TimerInfo* handle) {
  const int rv = g_ops != nullptr ? g_ops->callTimerExpired(handle) : -1;
  if (rv != 0) mHAL_Log(3, "mHAL_h323_timeout: timer expired is failed");
  *handle = _h323TimerInfo{};
  return rv;
}

}  // extern "C"
