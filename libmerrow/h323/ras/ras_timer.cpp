/*
 * Keeps the single timer slot inside the endpoint record, which the stack fills and empties
 * through the two callbacks, and the registration and discovery times. Nothing here waits or
 * counts: the callbacks only write the slot.
 */
#include "libmerrow/h323/ras/ras_timer.h"

#include <cstdio>

#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_select.h"

int m_prtTout = 1200;
int m_UDT = 40;
int m_nTimeoutCountUDT = 0;
int vHAL_TCPKeepAlive = 0;

namespace {

constexpr int kDefaultPRT = 1200;
constexpr int kReregisterPRT = 20;
constexpr int kUDTSet = 255;

}  // namespace

int mHAL_ras_start_timer(uint32_t timerId, void** timerHandle, _EmH225RASContext*,
                         _EmRASMsgContext* msgContext, void* owner, uint32_t timeout) {
  // Without an owner there is no slot to use: the start reports success, but no timer runs and the
  // handle stays untouched.
  if (owner == nullptr) {
    mHAL_Log(8, "mHAL_ras_start_timer: serviceDataPtr is NULL");
    return 0;
  }
  auto* info = static_cast<_RASEndpointInfo*>(owner);
  info->rasTimerId = static_cast<int32_t>(timerId);
  info->rasTimerData = msgContext;
  // Seconds become milliseconds: a timeout of 3 is stored as 3000.
  info->rasTimerMs = static_cast<int32_t>(timeout * 1000);
  // The select loop is told about the shared record only; another record just has its slot filled.
  if (info == &g_ras_term_info) mHAL_Trans_RasTimerStarted();
  if (timerHandle != nullptr) *timerHandle = info;
  mHAL_Log(8, "mHAL_ras_start_timer: timerId=%u, msgContext=0x%x, timeout=%u", timerId,
           EmTraceAddr(msgContext), timeout);
  return 0;
}

int mHAL_ras_stop_timer(void* timerHandle, void*) {
  auto* info = static_cast<_RASEndpointInfo*>(timerHandle);
  if (info == nullptr) return 0;
  const EmRASFsmResult* rcv = info->rcvResult;
  // The stack also asks for a stop while it handles a RequestInProgress, but the request is still
  // unanswered, so its timer has to go on.
  if (rcv != nullptr && (rcv->resultFlags & EM_RAS_RESULT_INDICATION) != 0 &&
      rcv->indication == EM_RAS_STIM_RIP) {
    mHAL_Log(8, "mHAL_ras_stop_timer: RIP received, tmier can't stop");
    return 0;
  }
  mHAL_ras_func_stop_timer(info);
  return 0;
}

void mHAL_ras_func_stop_timer(_RASEndpointInfo* info) {
  if (info == nullptr) return;
  info->rasTimerId = -1;
  info->rasTimerData = nullptr;
  info->rasTimerMs = 0;
}

bool mHAL_ras_TimerRunning(const _RASEndpointInfo* info) {
  // The context pointer alone decides; the id and the time are not looked at.
  return info != nullptr && info->rasTimerData != nullptr;
}

void mHAL_ras_SetPeriodicRegTimer(int seconds) {
  m_prtTout = seconds == 0 ? kDefaultPRT : seconds;
  mHAL_Log(8, "mHAL_ras_SetPeriodicRegTimer: Set PRT timer to %d seconds", m_prtTout);
}

int mHAL_ras_SetInitialPRT() {
  mHAL_Log(8, "mHAL_ras_SetInitialPRT: Setting Periodic registration timer to REREGISTER value %d",
           kReregisterPRT);
  m_prtTout = kDefaultPRT;
  mHAL_Log(8, "mHAL_ras_SetInitialPRT: Set PRT to %d seconds", m_prtTout);
  return m_prtTout;
}

// The argument is ignored: the time becomes 255 whatever is passed.
void mHAL_ras_SetUDTimer(int) {
  m_UDT = kUDTSet;
  mHAL_Log(8, "mHAL_ras_SetUDTimer: UDT is set to %d", m_UDT);
}

void mHAL_ras_StopUnsuccessfulDiscoveryTimer() { m_nTimeoutCountUDT = 0; }

