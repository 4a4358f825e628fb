/*
 * Starts each kind of RAS message through mHAL_RAS_Request and decides what a refused one leads
 * to: a discovery or registration failure, a closed signalling channel, a finished log-off or just
 * a log line. The functions share the endpoint record g_ras_term_info, whose currentState they
 * move themselves, and the flags bLOGOFF and m_bSignalingRecovery. Follow-up reactions leave
 * through the mHAL_ras_Ops() table. A new registration does not send its request directly but
 * posts mtREREGISTER to the HCM queue.
 */
#include "libmerrow/h323/ras/ras_send.h"

#include <cstdio>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "libmerrow/h323/ras/ras_ops.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/h323/ras/ras_transaction.h"

namespace {

constexpr int kLoginProcText = 3248;
constexpr int kLoginProcEvent = 40;
constexpr int kDiscoveryFailedSend = 45;
constexpr int kExtensionErrorText = 3250;

int Request(int stimulus) { return mHAL_RAS_Request(&g_ras_context, stimulus, &g_ras_term_info); }

// Relaxed: the store itself is atomic, but it puts no order on writes to the record's other
// fields.
void SetState(int s) { __atomic_store_n(&g_ras_term_info.currentState, s, __ATOMIC_RELAXED); }

// "<extension> Login proceeding..." to the MMI as event 40.
void ShowLoginProceeding() {
  // snprintf cuts a longer text at 150 characters and still terminates it.
  char text[151];
  snprintf(text, sizeof text, "%s %s", g_ras_term_info.extension, lk_get_text(kLoginProcText));
  mHAL_Log(8, "mHAL_Trans_Select: INIT_LOGIN_PROC - %s", text);
  send_update_ind(text, kLoginProcEvent);
}

}  // namespace

extern "C" {

void mHAL_api_SendGRQ(void) {
  // Each discovery opens its socket anew, so the request goes to the gatekeeper that gkAddress
  // holds now.
  if (mHAL_RAS_setupGKTransport() != 0) {
    mHAL_Log(3, "mHAL_api_SendGRQ: mHAL_setup_GKTransport() fail");
  }
  if (bBackgroundRegister) mHAL_ras_SetForcedLogin(0);
  mHAL_Log(8, "mHAL_api_SendGRQ: ras_request(EM_RAS_STIM_GRQ_REQ)");
  if (Request(EM_RAS_STIM_GRQ_REQ) != 0) {
    mHAL_Log(3, "mHAL_api_SendGRQ: ras_request(EM_RAS_STIM_GRQ_REQ) failed");
    mHAL_ras_discoveryFailed(kDiscoveryFailedSend);
  }
}

void mHAL_api_SendRRQ(void) {
  mHAL_Log(8, "mHAL_api_SendRRQ: ras_request(EM_RAS_STIM_RRQ_REQ)");
  // Nonzero means that the request never reached the socket. A failed TransSend is logged by
  // mHAL_RAS_Request and still returns 0, so it does not lead here.
  if (Request(EM_RAS_STIM_RRQ_REQ) != 0) {
    SetState(CURRENT_STATE_REG_ERR);
    mHAL_Log(3, "mHAL_api_SendRRQ: ras_request(EM_RAS_STIM_RRQ_REQ) failed");
    // False because the RRQ never left, so no URQ is sent for it.
    mHAL_ras_registrationFailed(&g_ras_term_info, kRegistrationFailedSend, false);
  }
}

void mHAL_api_SendKARRQ(void) {
  mHAL_Log(8, "mHAL_api_SendKARRQ: ras_request(EM_RAS_STIM_KARRQ_REQ)");
  if (Request(EM_RAS_STIM_KARRQ_REQ) != 0) {
    SetState(CURRENT_STATE_KEEPALIVE_ERR);
    mHAL_Log(3, "mHAL_api_SendKARRQ: ras_request(EM_RAS_STIM_KARRQ_REQ) failed");
    // The keep-alives stop before the channel is closed. Unlike a refused RRQ, this path does not
    // go through mHAL_ras_registrationFailed, so no registration error code is raised here.
    mHAL_ras_Stop_Reg_KeepAliveTimer();
    ShowLoginProceeding();
    H225Q931CallControl::closeSignalingChannel();
  }
}

void mHAL_api_SendURQ(void) {
  mHAL_Log(8, "mHAL_api_SendURQ: ras_request(EM_RAS_STIM_URQ_REQ)");
  if (Request(EM_RAS_STIM_URQ_REQ) != 0) {
    mHAL_Log(3, "mHAL_api_SendURQ: ras_request(EM_RAS_STIM_URQ_REQ) failed");
    // No answer can come to a URQ that never left, so a running log-off is carried out here. The 0
    // makes mHAL_ras_Logoff send the Release Complete itself.
    if (bLOGOFF) mHAL_ras_Logoff(0);
  }
}

void mHAL_api_SendNSM(void) {
  if (bLOGOFF) {
    mHAL_Log(3, "mHAL_api_SendNSM: invalid state - log off");
    return;
  }
  mHAL_Log(8, "mHAL_api_SendNSM: ras_request(EM_RAS_STIM_NSM_REQ)");
  if (Request(EM_RAS_STIM_NSM_REQ) != 0) {
    mHAL_Log(3, "mHAL_api_SendNSM: ras_request(EM_RAS_STIM_NSM_REQ) failed");
  }
}

void mHAL_api_SendUCF(void) {
  mHAL_Log(8, "mHAL_api_SendUCF: ras_request(EM_RAS_STIM_UCF_RSP)");
  if (Request(EM_RAS_STIM_UCF_RSP) != 0) {
    mHAL_Log(3, "mHAL_api_SendUCF: ras_request(EM_RAS_STIM_UCF_RSP) failed");
  }
}

}  // extern "C"

int mHAL_ras_discoveryFailed(int reason) {
  g_ras_term_info.currentState = CURRENT_STATE_IDLE;
  mHAL_ras_Ops().discoveryFailed(reason);
  return 0;
}

int mHAL_ras_registrationFailed(_RASEndpointInfo* info, int reason, bool sendUrq) {
  // The URQ has to go first. It takes a new sequence number, so the cancel below ends the URQ's
  // own transaction while its timer runs: the URQ goes out once and its answer is not waited for.
  if (!m_bSignalingRecovery && sendUrq) mHAL_api_SendURQ();
  mHAL_ras_cancelActiveOperations();
  H225Q931CallControl::closeSignalingChannel();
  // Replaces the CURRENT_STATE_REG_ERR that mHAL_api_SendRRQ sets before it calls this, and is in
  // place before the reaction runs.
  info->currentState = CURRENT_STATE_IDLE;
  mHAL_ras_Ops().regErrorTask(reason);
  return 0;
}

void mHAL_ras_cancelActiveOperations() {
  // Tested before the slot is cleared, because a non-null rasTimerData is what marks a pending
  // transaction.
  if (mHAL_ras_TimerRunning(&g_ras_term_info))
    mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  mHAL_ras_Stop_Reg_KeepAliveTimer();
  // The cancel above may already have emptied the slot through the stop callback; what is still
  // set is cleared here.
  if (g_ras_term_info.rasTimerData != nullptr) mHAL_ras_func_stop_timer(&g_ras_term_info);
}

int mHAL_RAS_registerWithCurrentGk() {
  _RASEndpointInfo& info = g_ras_term_info;
  // Both local ports are renewed before the endpoint transport is set up from the record.
  info.callSignalAddress.u.ipAddress.port = H225Q931CallControl::getCallSigPort();
  mHAL_ras_pickLocalRASport();
  const int rv = mHAL_ras_Ops().setupEndpTransport(&info);
  if (rv != 0) {
    mHAL_Log(3, "mHAL_RAS_registerWithCurrentGk: Setup Endpoint Transport error (rv = %d)", rv);
    return rv;
  }
  mHAL_Log(8, "mHAL_RAS_registerWithCurrentGk: registerWithNextGk = %x", g_ras_term_info.gkAddress);
  mMSG_MsgHdr msg{};
  mMSG_LoadMsgHdr(&msg, mtREREGISTER, 0, 0, 0);
  if (mMSG_SendToHCM(&msg, sizeof msg) < 0)
    mHAL_Log(3, "mHAL_RAS_registerWithCurrentGk: Failed to send msg(mtREREGISTER) to HCM");
  mHAL_Log(8, "mHAL_RAS_registerWithCurrentGk: msg(mtREGISTER) sent, length = %d",
           static_cast<int>(sizeof msg));
  return 0;
}

int mHAL_RAS_registerWithNextGk(int, int) {
  mLIB_Delay(250);
  // The gatekeeper must have been chosen before this call: an address of 0 means that none is
  // left, and the user then sees the extension error instead of another attempt.
  if (g_ras_term_info.gkAddress != 0) {
    mHAL_Log(8,
             "mHAL_RAS_registerWithNextGk: list is not exhausted or list is exhausted and not all "
             "marked");
    mHAL_RAS_registerWithCurrentGk();
  } else {
    mHAL_Log(8, "mHAL_RAS_registerWithNextGk: All Gatekeeper is Marked");
    mHAL_Log(8, "mHAL_RAS_registerWithNextGk: INIT_EXT_ERROR");
    send_update_ind(lk_get_text(kExtensionErrorText), 41);
  }
  return 0;
}

void mHAL_RAS_unregisterWithGK(bool forceLogout) {
  _RASEndpointInfo& info = g_ras_term_info;
  mHAL_Log(8, "mHAL_RAS_unregisterWithGK: bForceLogout=%d, currentState=%d", forceLogout ? 1 : 0,
           info.currentState);
  // Raised before the URQ, because mHAL_api_SendURQ finishes the log-off on a refusal only when it
  // sees this flag. From here on mHAL_api_SendNSM sends nothing.
  bLOGOFF = true;
  switch (info.currentState) {
    case CURRENT_STATE_REG_DONE:
    case CURRENT_STATE_REG_ERR:
    case CURRENT_STATE_UREG_ERR:
      info.forcedLogin = forceLogout ? 1 : 0;
      mHAL_api_SendURQ();
      // Set without waiting for the server's answer, so a second call ends in the case below and
      // sends no second URQ.
      info.currentState = CURRENT_STATE_UREG_DONE;
      break;
    case CURRENT_STATE_UREG_DONE:
      mHAL_Log(4, "mHAL_RAS_unregisterWithGK: phone already unregistered");
      break;
    // In the other states no URQ is sent: pending work is cancelled and the log-off is carried out
    // at once.
    default:
      mHAL_Log(4, "mHAL_RAS_unregisterWithGK: Incorrect state: %d", info.currentState);
      mHAL_ras_cancelActiveOperations();
      mHAL_ras_Logoff(0);
      info.currentState = CURRENT_STATE_IDLE;
      break;
  }
}

int mHAL_RAS_callSignalingLinkFailed() {
  _RASEndpointInfo& info = g_ras_term_info;
  info.currentState = CURRENT_STATE_UREG_DONE;
  buttonListReadyFlag = false;
  mHAL_ras_cancelActiveOperations();
  // Without a log-off the recovery flag goes up and the state ends idle. During a log-off no
  // recovery starts, and the state stays CURRENT_STATE_UREG_DONE.
  if (!bLOGOFF) {
    m_bSignalingRecovery = true;
    info.currentState = CURRENT_STATE_IDLE;
    return 0;
  }
  mHAL_Log(8, "mHAL_RAS_callSignalingLinkFailed: bLOGOFF...");
  return -1;
}

int mHAL_RAS_CallSignalingSocketClosed() {
  _RASEndpointInfo& info = g_ras_term_info;
  info.currentState = CURRENT_STATE_REG_ERR;
  mHAL_Log(8,
           "mHAL_RAS_CallSignalingSocketClosed: the TCP socket closed -> "
           "unregister/registerWithNextGk");
  m_bSignalingRecovery = true;
  // Closed before the pause, so the channel is down while it lasts. mHAL_ras_registrationFailed
  // closes it once more, so closeSignalingChannel has to bear a repeated call.
  H225Q931CallControl::closeSignalingChannel();
  mLIB_Delay(1000);
  mHAL_ras_registrationFailed(&info, 23, false);
  return 0;
}

void mHAL_RAS_SetSignalingRecoveryFlag(bool value) { m_bSignalingRecovery = value; }
