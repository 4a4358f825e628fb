#include "libmerrow/h323/gk/hal_recovery.h"

#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/gk/ras_outcome.h"
#include "libmerrow/h323/ras/ras_wait.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/h323/ras/ras_timer.h"

namespace {

tcpKeepAliveParameters ChannelSettings(const TcpKeepAliveParameters& p) {
  return {p.enabled, p.keepAliveTime, p.transmits, p.interval};
}

bool CurrentIsPrimary() {
  return m_pGKAgentCurrent != nullptr && m_pGKAgentCurrent->IsCurrentServerPrimary();
}

// A registration confirm came during a recovery while the handset held a
// call the server no longer had: the registration waits for the hang-up.
bool g_registrationPostponed = false;

}  // namespace

void mHAL_h323_ReceivedSignalingRecoveryAlgorithm(int version) {
  mHAL_Log(8, "mHAL_h323_ReceivedSignalingRecoveryAlgorithm: version= %d", version);
  m_nSignalingRecoveryAlgorithm = version;
}

void mHAL_h323_ReceivedSignalingRecoveryParameters(const H225eSignalingChannelRecoveryValue& value) {
  const char* const kName = "mHAL_h323_ReceivedSignalingRecoveryParameters";
  if ((value.bit_mask & H225eprimaryServerSearchTimer_present) &&
      value.primaryServerSearchTimer != 0) {
    m_nPSST = value.primaryServerSearchTimer;
    mHAL_Log(8, "%s: New primary server search timer: %ld seconds", kName,
             static_cast<long>(m_nPSST));
  }
  if ((value.bit_mask & H225eperiodicRegistrationTimer_present) &&
      value.periodicRegistrationTimer != 0) {
    mHAL_Log(8, "%s: New Periodic Registration Timer: %ld seconds", kName,
             static_cast<long>(value.periodicRegistrationTimer));
    mHAL_ras_SetPeriodicRegTimer(value.periodicRegistrationTimer);
  }
  if ((value.bit_mask & H225eunsuccessfulDiscoveryTimer_present) &&
      value.unsuccessfulDiscoveryTimer != 0) {
    mHAL_Log(8, "%s: New unsuccessful discovery timer: %ld seconds", kName,
             static_cast<long>(value.unsuccessfulDiscoveryTimer));
    mHAL_ras_SetUDTimer(value.unsuccessfulDiscoveryTimer);
  }
  const H225eTCPKeepaliveInfoValue_updateType& choice = value.tcpKeepaliveInfo.updateType;
  if (choice.choice == H225edisableTcpKeepalive_chosen) {
    mHAL_Log(8, "%s: TCP keepalive option is disabled", kName);
    m_TcpParameters.enabled = false;
    H225Q931CallControl::applyTcpKeepaliveSettings(ChannelSettings(m_TcpParameters));
    vHAL_TCPKeepAlive = 0;
    // RAS keep-alive registrations take over.
    mHAL_ras_Stop_Reg_KeepAliveTimer();
    mHAL_ras_Start_Reg_KeepAliveTimer(0);
  } else if (choice.choice == H225eenableTcpKeepalive_chosen) {
    const auto& e = choice.u.enableTcpKeepalive;
    mHAL_Log(8, "%s: TCP keepalive option is enabled", kName);
    m_TcpParameters = {true, e.tcpKeepaliveTime, e.tcpNumberOfTransmits, e.tcpKeepaliveInterval};
    mHAL_Log(8, "%s: TCP ka time %d, ival %d, num of transmits %d", kName,
             m_TcpParameters.keepAliveTime, m_TcpParameters.interval, m_TcpParameters.transmits);
    H225Q931CallControl::applyTcpKeepaliveSettings(ChannelSettings(m_TcpParameters));
    vHAL_TCPKeepAlive = 1;
    mHAL_ras_Stop_Reg_KeepAliveTimer();
  } else {
    mHAL_Log(8, "%s: no TCP ka parameters present, using defaults\n", kName);
    H225Q931CallControl::applyDefaultTcpKeepaliveSettings();
    vHAL_TCPKeepAlive = 1;
    mHAL_ras_Stop_Reg_KeepAliveTimer();
  }
}

int mHAL_h323_ReceivedCallStateInfo(bool callPresent) {
  m_bServerCallState = callPresent;
  if (m_bLinkRecovery && m_bOnCall && !callPresent) {
    mHAL_Log(4, "mHAL_h323_ReceivedCallStateInfo: Endpoint has a call record, but the server does not");
    mHAL_Log(4,
             "mHAL_h323_ReceivedCallStateInfo: Postponing registration until call is ended locally "
             "at the endpoint");
    g_registrationPostponed = true;
    return 0;
  }
  g_registrationPostponed = false;
  mHAL_Log(8,
           "mHAL_h323_ReceivedCallStateInfo: User not on call or not in recovery -> proceed with "
           "registration");
  return 1;
}

extern "C" {

void mHAL_h323_CSChannelFailed(int type, int code) {
  mHAL_close_EndpTransport();
  const bool transport = type == 1 || type == 2;
  if (transport) {
    mHAL_Log(3, "mHAL_h323_CSChannelFailed: error= %d", code);
  } else {
    mHAL_Log(3, "mHAL_h323_CSChannelFailed: Q931 processing error. Error code= %d", code);
  }
  mHAL_ras_StopUnsuccessfulDiscoveryTimer();
  mHAL_h323_GetCallState();
  m_bLinkRecovery = true;
  if (mHAL_RAS_callSignalingLinkFailed() != 0) {
    m_bLinkRecovery = false;
    mHAL_Log(8, "mHAL_h323_CSChannelFailed: This is user logoff, return");
    return;
  }
  if (transport) {
    if (CurrentIsPrimary()) mHAL_h323_StartPrimaryServerSearchTimer(true);
    mHAL_Log(8, "mHAL_h323_CSChannelFailed: H323_CONNECTION_LOST user is on call %s",
             m_bOnCall ? "TRUE" : "FALSE");
  }
  if (!m_bOnCall) {
    mHAL_Log(8, "mHAL_h323_CSChannelFailed: User is not on call");
    mHAL_h323_NextRegistration(false, true, 0);
    return;
  }
  mHAL_Log(8, "mHAL_h323_CSChannelFailed: User is on call");
  if (m_nSignalingRecoveryAlgorithm != 0) {
    mHAL_Log(8, "mHAL_h323_CSChannelFailed: Was connected to a server with the new recovery "
                "algorithm implementation");
  } else {
    mHAL_Log(8, "mHAL_h323_CSChannelFailed: Was connected to a server with the old recovery "
                "algorithm implementation");
    mHAL_Log(8, "mHAL_h323_CSChannelFailed: Deferring registration until the call is ended "
                "locally");
    mHAL_ras_WaitOnHook();
    mHAL_Log(8, "mHAL_h323_CSChannelFailed: Starting next registration");
  }
  mHAL_h323_NextRegistration(false, false, 0);
}

void mHAL_h323_CSChannelSetupComplete(void) {
  if (!m_bLinkRecovery) return;
  m_bLinkRecovery = false;
  g_registrationPostponed = false;
  mHAL_RAS_SetSignalingRecoveryFlag(false);
}

void mHAL_h323_CSChannelClosedByServer(void) {
  if (bLOGOFF) {
    mHAL_Log(8, "mHAL_h323_CSChannelClosedByServer: this is User Logoff...");
    return;
  }
  mHAL_h323_GetCallState();
  m_bLinkRecovery = true;
  mHAL_RAS_CallSignalingSocketClosed();
}

void mHAL_h323_GetCallState(void) {
  m_bOnCall = OffHook() != 0;
  mHAL_Log(8, "mHAL_h323_GetCallState: User has a call = %s, Link recovery on= %s",
           m_bOnCall ? "TRUE" : "FALSE", m_bLinkRecovery ? "TRUE" : "FALSE");
}

int mHAL_h323_EndCall(void) {
  if (!m_bLinkRecovery) {
    mHAL_Log(8, "mHAL_h323_EndCall: Not on Link Recovery");
    return 0;
  }
  H245CallControl::endCallInProgress();
  m_bOnCall = false;
  mHAL_Log(8, "mHAL_h323_EndCall: Signaling Recovery Algorithm Version= %d",
           m_nSignalingRecoveryAlgorithm);
  if (m_nSignalingRecoveryAlgorithm != 0) {
    if (CurrentIsPrimary()) {
      // Still on the primary server: only a registration the call held up
      // goes on.
      if (g_registrationPostponed) {
        g_registrationPostponed = false;
        mHAL_Log(8, "mHAL_h323_EndCall: Resuming the registration postponed by the call");
        mHAL_h323_NextRegistration(false, false, 0);
      }
      return 0;
    }
    g_registrationPostponed = false;
    H225Q931CallControl::closeSignalingChannel(0);
    if (!mHAL_h323_MoveToPrimaryServer()) {
      mHAL_Log(3, "mHAL_h323_EndCall: failed to move to the primary server");
    }
    mHAL_h323_NextRegistration(false, false, 0);
    return 0;
  }
  g_registrationPostponed = false;
  mHAL_Log(8, "mHAL_h323_EndCall: Re-starting registration with the server");
  if (!mHAL_h323_MoveToPrimaryServer()) {
    mHAL_Log(3, "mHAL_h323_EndCall: failed to move to the primary server");
  }
  mHAL_h323_NextRegistration(false, false, 0);
  return 0;
}

}  // extern "C"
