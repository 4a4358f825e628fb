#include "libmerrow/h323/ras/ras_send.h"

#include <cstdio>

#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "libmerrow/h323/ras/ras_request.h"
#include "libmerrow/h323/ras/ras_timer.h"

namespace {

constexpr int kLoginProcText = 3248;
constexpr int kLoginProcEvent = 40;
constexpr int kDiscoveryFailedSend = 45;

int Request(int stimulus) { return mHAL_RAS_Request(&g_ras_context, stimulus, &g_ras_term_info); }

void SetState(int s) { __atomic_store_n(&g_ras_term_info.currentState, s, __ATOMIC_RELAXED); }

// "<extension> Login proceeding..." to the MMI as event 40.
void ShowLoginProceeding() {
  char text[151];
  snprintf(text, sizeof text, "%s %s", g_ras_term_info.extension, lk_get_text(kLoginProcText));
  mHAL_Log(8, "mHAL_Trans_Select: INIT_LOGIN_PROC - %s", text);
  send_update_ind(text, kLoginProcEvent);
}

}  // namespace

extern "C" {

void mHAL_api_SendGRQ(void) {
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
  if (Request(EM_RAS_STIM_RRQ_REQ) != 0) {
    SetState(CURRENT_STATE_REG_ERR);
    mHAL_Log(3, "mHAL_api_SendRRQ: ras_request(EM_RAS_STIM_RRQ_REQ) failed");
    mHAL_ras_registrationFailed(&g_ras_term_info, kRegistrationFailedSend, false);
  }
}

void mHAL_api_SendKARRQ(void) {
  mHAL_Log(8, "mHAL_api_SendKARRQ: ras_request(EM_RAS_STIM_KARRQ_REQ)");
  if (Request(EM_RAS_STIM_KARRQ_REQ) != 0) {
    SetState(CURRENT_STATE_KEEPALIVE_ERR);
    mHAL_Log(3, "mHAL_api_SendKARRQ: ras_request(EM_RAS_STIM_KARRQ_REQ) failed");
    mHAL_ras_Stop_Reg_KeepAliveTimer();
    ShowLoginProceeding();
    H225Q931CallControl::closeSignalingChannel();
  }
}

void mHAL_api_SendURQ(void) {
  mHAL_Log(8, "mHAL_api_SendURQ: ras_request(EM_RAS_STIM_URQ_REQ)");
  if (Request(EM_RAS_STIM_URQ_REQ) != 0) {
    mHAL_Log(3, "mHAL_api_SendURQ: ras_request(EM_RAS_STIM_URQ_REQ) failed");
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
