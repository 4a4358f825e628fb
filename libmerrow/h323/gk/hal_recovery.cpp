#include "libmerrow/h323/gk/hal_recovery.h"

#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/h323/call/h225_call_control.h"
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
    return 0;
  }
  mHAL_Log(8,
           "mHAL_h323_ReceivedCallStateInfo: User not on call or not in recovery -> proceed with "
           "registration");
  return 1;
}

extern "C" {

void mHAL_h323_CSChannelFailed(int type, int code) {
  mHAL_close_EndpTransport();
  if (type == 1 || type == 2) {
    mHAL_Log(3, "mHAL_h323_CSChannelFailed: error= %d", code);
  } else {
    mHAL_Log(3, "mHAL_h323_CSChannelFailed: Q931 processing error. Error code= %d", code);
  }
  if (mHAL_RAS_callSignalingLinkFailed() != 0) {
    mHAL_Log(8, "mHAL_h323_CSChannelFailed: This is user logoff, return");
    return;
  }
  mHAL_api_SendGRQ();
}

void mHAL_h323_CSChannelSetupComplete(void) {
  if (!m_bLinkRecovery) return;
  m_bLinkRecovery = false;
  mHAL_RAS_SetSignalingRecoveryFlag(false);
}

void mHAL_h323_CSChannelClosedByServer(void) {
  if (bLOGOFF) {
    mHAL_Log(8, "mHAL_h323_CSChannelClosedByServer: this is User Logoff...");
    return;
  }
  mHAL_RAS_CallSignalingSocketClosed();
}

int mHAL_h323_EndCall(void) {
  mHAL_Log(8, "mHAL_h323_EndCall: Not on Link Recovery");
  return 0;
}

}  // extern "C"
