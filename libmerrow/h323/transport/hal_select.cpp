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

// Board time counted off the running timers so far; -1 while none runs.
Nanos g_counted = -1;

const SelectOps* g_ops = nullptr;

bool RasTimerRunning() { return g_ops != nullptr && g_ops->rasTimerRunning(); }

bool CallTimerRunning() { return mHAL_h323_timersRunning() == 1; }

// Counts the whole milliseconds of board time since the last count off
// every running timer, and runs the expiries: the RAS timer first, then
// the call-level slots in order.
void CountTimers() {
  const Nanos now = Clock::Now();
  if (g_counted < 0) g_counted = now;
  const Nanos ms = (now - g_counted) / plat::board::kMillis;
  if (ms <= 0) return;
  g_counted += ms * plat::board::kMillis;
  const int32_t elapsed = ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
  if (RasTimerRunning()) {
    g_ras_term_info.rasTimerMs -= elapsed;
    if (g_ras_term_info.rasTimerMs < 1) g_ops->rasTimeout();
  }
  // Slots that an expiry handler starts count from the next pass.
  bool running[kH323TimerCount];
  for (int i = 0; i < kH323TimerCount; ++i) running[i] = _TimerArray[i].inUse != 0;
  for (int i = 0; i < kH323TimerCount; ++i) {
    _h323TimerInfo& slot = _TimerArray[i];
    if (!running[i] || slot.inUse == 0) continue;
    slot.timeout -= elapsed;
    if (slot.timeout < 1) mHAL_h323_timeout(&slot);
  }
  // Counting starts again with the next timer.
  if (mHAL_Trans_CheckTimer() == 0) g_counted = -1;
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
  if (!timed) {
    g_counted = -1;
  } else if (g_counted < 0) {
    g_counted = Clock::Now();
  }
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
