#include "libmerrow/main/hal_api.h"

#include <cstdio>
#include <cstring>

#include "libmerrow/foundation/func_trace.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/main/hal_h323.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/gk/hal_recovery.h"
#include "libmerrow/main/hcm_state.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "libmerrow/h323/gk/ras_outcome.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/h323/ras/ras_wait.h"

namespace {

constexpr int kDvrxHeader = 4;

int State() { return __atomic_load_n(&g_ras_term_info.currentState, __ATOMIC_RELAXED); }
void SetState(int s) { __atomic_store_n(&g_ras_term_info.currentState, s, __ATOMIC_RELAXED); }

}  // namespace

extern "C" {

void mHAL_api_SendDVRX(const uint8_t* frame, int length) {
  // N from 5 to 56 behind the header 03 00 00 N: 1 to 52 message octets.
  if (frame == nullptr || length <= kDvrxHeader ||
      length - kDvrxHeader > static_cast<int>(sizeof shortPacket{}.data) || frame[0] != 3 ||
      frame[1] != 0 || frame[2] != 0 || frame[3] != length) {
    mHAL_Log(2, "mHAL_api_SendDVRX: DVRX frame of %d octets refused", length);
    return;
  }
  shortPacket packet{};
  packet.length = length - kDvrxHeader;
  memcpy(packet.data, frame + kDvrxHeader, static_cast<size_t>(packet.length));
  if (H225Q931CallControl::sendInfoMsg(packet, true) != 0) {
    mHAL_Log(2, "mHAL_api_SendDVRX: could not send DVRX msg");
  }
}

void mHAL_api_SendSMS(const uint8_t* message, int length) {
  if (H225Q931CallControl::sendSms(message, length) != 0) {
    mHAL_Log(2, "mHAL_api_SendSMS: could not send the short message");
  }
}

int mHAL_api_openTCPconnect(void) {
  if (State() == CURRENT_STATE_UREG_DONE) {
    mHAL_Log(4, "mHAL_api_openTCPconnect: won't start tcp connect");
    return -1;
  }
  if (mHAL_RAS_setupSigTransport() != 0) {
    mHAL_Log(3, "mHAL_api_openTCPconnect: Couldnt establish the TCP channel");
    mLIB_Delay(1000);
    if (State() == CURRENT_STATE_REG_DONE) {
      SetState(CURRENT_STATE_REG_ERR);
      g_ras_term_info.seqNum = 2;
      mHAL_h323_RegistrationFailed(kRegistrationFailedSend);
    } else {
      mHAL_Log(3, "mHAL_api_openTCPconnect: TCP connect failure, might have been a URQ");
    }
    return -1;
  }
  if (State() == CURRENT_STATE_UREG_DONE) {
    mHAL_Log(3, "mHAL_api_openTCPconnect: URQ came while of before TCP ACK");
    return -1;
  }
  // The gatekeeper confirm reports no translated address yet: the
  // handset's own address is used.
  mHAL_Log(8, "mHAL_api_openTCPconnect: address is not NATed");
  if (!H225Q931CallControl::establishSignalingChannel(g_ras_term_info.localAddress)) {
    mHAL_Log(2, "mHAL_api_openTCPconnect: could not send Setup msg");
    return -1;
  }
  mHAL_Log(8, "mHAL_api_openTCPconnect: setup msg sent");
  mHAL_ras_Stop_Reg_KeepAliveTimer();
  mHAL_ras_Start_Reg_KeepAliveTimer(0);
  if (State() == CURRENT_STATE_UREG_DONE) {
    mHAL_Log(3, "URQ came while of before TCP ACK");
    return -1;
  }
  mHAL_cfg_setCallSrvIP(g_ras_term_info.gkAddress);
  return 0;
}

int mHAL_api_endCall(void) { return mHAL_h323_EndCall(); }

void mHAL_api_Login(void) {
  bool forced;
  if (bBackgroundRegister) {
    mHAL_Log(8, "mHAL_api_Login: cancelled Periodic Registration");
    mHAL_ras_Stop_waitRegExpireTask();
    bBackgroundRegister = false;
    forced = true;
  } else {
    forced = bExtInUse && bExtSame == 1;
  }
  mHAL_ras_SetForcedLogin(forced ? 1 : 0);
  if (bInitRAS) {
    mHAL_InitializeEndpoint(&g_ras_term_info);
    bLOGOFF = false;
    const int rv = mHAL_setup_EndpTransport(&g_ras_term_info);
    if (rv != 0) mHAL_Log(3, "mHAL_api_Login: Setup Endpoint Transport error (rv = %d)", rv);
    mHAL_api_SendGRQ();
    bExtInUse = false;
    bExtSame = 0;
  } else {
    mHCM_H323Main_Restart();
  }
}

void mHAL_Init_Logoff(int resetPassword, int relogin) {
  if (bLOGOFF) {
    mHAL_Log(3, "mHAL_Init_Logoff: invalid state - log off");
    return;
  }
  bLOGOFF = true;
  bResetPassw = resetPassword != 0;
  bRelogin = relogin != 0;
  mHAL_Log(8, "mHAL_Init_Logoff: Logging off the phone...");
  mHAL_RAS_unregisterWithGK(true);
}

void mHAL_api_Logoff(int resetPassword, int relogin) { mHAL_Init_Logoff(resetPassword, relogin); }

void mHAL_api_Shotdown(void) {
  if (!bBackgroundRegister) return;
  mHAL_Log(8, "mHAL_api_Shotdown: cancelled Periodic Registration");
  mHAL_ras_Stop_waitRegExpireTask();
  bBackgroundRegister = false;
}

// The audio task's answer that the call's RTP session has ended completes a
// re-marking held back during the call.
void mHAL_api_activateQos(const void* answer) {
  if (!m_pendingQosActivation.load()) {
    mHAL_Log(4, "mHAL_api_activateQos: no pending activation");
    return;
  }
  mHAL_ras_activateQos(answer != nullptr);
}

void mHAL_api_StopWaitMMI(void) { mHAL_ras_StopWaitMMI(); }

void mHAL_api_setSwitchInfoRequestType(int type) {
  if (type < 0 || type >= kRasSwitchRequestTypes) {
    mHAL_Log(3, "mHAL_api_setSwitchInfoRequestType: request type %d refused", type);
    return;
  }
  __atomic_store_n(&g_ras_term_info.switchInfoRequestIndex, type, __ATOMIC_RELAXED);
}

}  // extern "C"
