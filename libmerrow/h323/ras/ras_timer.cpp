#include "libmerrow/h323/ras/ras_timer.h"

#include <cstdio>

#include "libmerrow/h323/ras/ras_ops.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/ras/ras_request.h"

int m_prtTout = 1200;
int m_UDT = 40;
int m_nTimeoutCountUDT = 0;
int vHAL_TCPKeepAlive = 0;

namespace {

constexpr int kDefaultPRT = 1200;
constexpr int kReregisterPRT = 20;
constexpr int kUDTSet = 255;
constexpr int kLoginProceedingText = 3248;

// The request kind of a message record: its RasMessage alternative.
uint16_t Kind(const _EmH225RASMsg* msg) {
  return msg != nullptr && msg->value != nullptr ? msg->value->choice : 0;
}

}  // namespace

int mHAL_ras_start_timer(uint32_t timerId, void** timerHandle, _EmH225RASContext*,
                         _EmRASMsgContext* msgContext, void* owner, uint32_t timeout) {
  if (owner == nullptr) {
    mHAL_Log(8, "mHAL_ras_start_timer: serviceDataPtr is NULL");
    return 0;
  }
  auto* info = static_cast<_RASEndpointInfo*>(owner);
  info->rasTimerId = static_cast<int32_t>(timerId);
  info->rasTimerData = msgContext;
  info->rasTimerMs = static_cast<int32_t>(timeout * 1000);
  if (timerHandle != nullptr) *timerHandle = info;
  mHAL_Log(8, "mHAL_ras_start_timer: timerId=%u, msgContext=0x%x, timeout=%u", timerId,
           EmTraceAddr(msgContext), timeout);
  return 0;
}

int mHAL_ras_stop_timer(void* timerHandle, void*) {
  auto* info = static_cast<_RASEndpointInfo*>(timerHandle);
  if (info == nullptr) return 0;
  const EmRASFsmResult* rcv = info->rcvResult;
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

void mHAL_ras_SetUDTimer(int) {
  m_UDT = kUDTSet;
  mHAL_Log(8, "mHAL_ras_SetUDTimer: UDT is set to %d", m_UDT);
}

void mHAL_ras_StopUnsuccessfulDiscoveryTimer() { m_nTimeoutCountUDT = 0; }

uint32_t mHAL_ras_timeout(_EmH225RASContext* context, _RASEndpointInfo* info) {
  _EmRASMsgContext* mc = info->rasTimerData;
  if (mc == nullptr) {
    mHAL_ras_func_stop_timer(info);
    return 0;
  }
  EmRASFsmResult result{};
  const uint32_t rc = EmH225RASTimerExpired(context, static_cast<uint32_t>(info->rasTimerId), mc,
                                            nullptr, info, 0, &result);
  mHAL_Log(8,
           "mHAL_ras_timeout: fsmResult.resultFlags=0x%x, seqnum=%d, fsmResult.indication=%d, "
           "fsmResult.msgPtr=0x%x",
           result.resultFlags, static_cast<int>(result.seqnum), static_cast<int>(result.indication),
           EmTraceAddr(result.msgPtr));
  if (EmFailed(rc)) {
    mHAL_Log(3, "mHAL_ras_timeout: EmH225RASTimerExpired Failed, result = 0x%x", rc);
    mHAL_ras_func_stop_timer(info);
    info->currentState = CURRENT_STATE_IDLE;
    if (result.msgPtr != nullptr) mHAL_ras_DeleteMsg(&result);
    return rc;
  }
  if ((result.resultFlags & EM_RAS_RESULT_INDICATION) != 0 &&
      result.indication == EM_RAS_IND_RETRANSMIT) {
    mHAL_Log(8, "mHAL_ras_timeout: We will retry the message");
    const mHAL_RASSavedEncoding* saved =
        result.msgPtr != nullptr ? static_cast<mHAL_RASMsg*>(result.msgPtr)->saved : nullptr;
    if (saved == nullptr || saved->buffer == nullptr) {
      mHAL_Log(3, "mHAL_ras_timeout: No message returned by RAS, seqnum=%d",
               static_cast<int>(result.seqnum));
    } else if (TransSend(info->rasSocket, saved->buffer, static_cast<int>(saved->length)) < 1) {
      mHAL_Log(3, "mHAL_ras_timeout: TransSend failed");
    }
    return 0;
  }
  if ((result.resultFlags & EM_RAS_RESULT_INDICATION) != 0 &&
      result.indication == EM_RAS_IND_FAILED) {
    mHAL_Log(8, "mHAL_ras_timeout: No more retries");
    mHAL_ras_func_stop_timer(info);
    const uint16_t kind = Kind(result.msgPtr);
    if (bLOGOFF && kind == EmunregistrationRequest_chosen) {
      mHAL_Log(8, "mHAL_ras_timeout: bLOGOFF is true");
      info->currentState = CURRENT_STATE_UREG_ERR;
      mHAL_ras_Logoff(0);
    }
    // The request is over: nothing may send it again.
    if ((result.resultFlags & EM_RAS_RESULT_RELEASE) != 0) {
      mHAL_ras_DeleteMsg(&result);
      result.resultFlags &= ~EM_RAS_RESULT_RELEASE;
    }
    switch (info->currentState) {
      case CURRENT_STATE_IDLE:
        mHAL_Log(8, "mHAL_ras_timeout: GRQ retries exhausted - register with next gatekeeper");
        ++m_nTimeoutCountUDT;
        mHAL_Log(8, "mHAL_ras_timeout: UDT timeoutcount %d", m_nTimeoutCountUDT);
        mHAL_ras_Ops().isUDTimerExpired(m_nTimeoutCountUDT);
        mHAL_ras_Ops().discoveryFailed(37);
        break;
      case CURRENT_STATE_DISC_DONE:
        mHAL_Log(8, "mHAL_ras_timeout: Initial RRQ retries are exhausted");
        info->currentState = CURRENT_STATE_REG_ERR;
        mHAL_ras_registrationFailed(info, 31, false);
        break;
      case CURRENT_STATE_REG_DONE:
        if (kind == EmregistrationRequest_chosen && vHAL_TCPKeepAlive == 0) {
          mHAL_Log(3, "mHAL_ras_timeout: Keep alive RRQ failure");
          info->currentState = CURRENT_STATE_KEEPALIVE_ERR;
          mHAL_ras_Stop_Reg_KeepAliveTimer();
          char text[160];
          std::snprintf(text, sizeof text, "%s %s", info->extension,
                        lk_get_text(kLoginProceedingText));
          send_update_ind(text, 40);
          H225Q931CallControl::closeSignalingChannel();
        } else {
          info->currentState = CURRENT_STATE_UREG_ERR;
        }
        break;
      default:
        break;
    }
  }
  if ((result.resultFlags & EM_RAS_RESULT_RELEASE) != 0) mHAL_ras_DeleteMsg(&result);
  return 0;
}

int mHAL_ras_discoveryFailed(int reason) {
  g_ras_term_info.currentState = CURRENT_STATE_IDLE;
  mHAL_ras_Ops().discoveryFailed(reason);
  return 0;
}

int mHAL_ras_registrationFailed(_RASEndpointInfo* info, int reason, bool sendUrq) {
  if (!m_bSignalingRecovery && sendUrq) mHAL_api_SendURQ();
  mHAL_ras_cancelActiveOperations();
  H225Q931CallControl::closeSignalingChannel();
  info->currentState = CURRENT_STATE_IDLE;
  mHAL_ras_Ops().regErrorTask(reason);
  return 0;
}

void mHAL_ras_cancelActiveOperations() {
  if (mHAL_ras_TimerRunning(&g_ras_term_info))
    mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  mHAL_ras_Stop_Reg_KeepAliveTimer();
  if (g_ras_term_info.rasTimerData != nullptr) mHAL_ras_func_stop_timer(&g_ras_term_info);
}
