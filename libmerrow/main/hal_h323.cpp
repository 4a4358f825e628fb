#include "libmerrow/main/hal_h323.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1_svcs.h"
#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_select.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/h323/gk/hal_recovery.h"
#include "libmerrow/main/hcm_state.h"
#include "libmerrow/h323/gk/ras_outcome.h"
#include "libmerrow/h323/ras/ras_ops.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/h323/ras/ras_dispatch.h"
#include "libmerrow/h323/ras/ras_start.h"
#include "libmerrow/h323/config/stack_log.h"
#include "libmerrow/main/hal_sig_ext.h"
#include "libmerrow/h323/call/q931_msg.h"
#include "libmerrow/security/dh_key.h"

namespace {

// The select loop's way up to the RAS layer and the signalling channel.
const SelectOps kSelectOps = {
    [] { return mHAL_ras_TimerRunning(&g_ras_term_info); },
    [] { mHAL_ras_timeout(&g_ras_context, &g_ras_term_info); },
    [](char* datagram, int length) {
      return mHAL_RAS_Receive(&g_ras_context, &g_ras_term_info, datagram, length) != 0 ? -1 : 0;
    },
    H225Q931CallControl::onReceive,
    [] { H225Q931CallControl::closeSignalingChannel(); },
    H225Q931CallControl::timerExpired,
};
[[maybe_unused]] const bool g_selectOpsInstalled = (mHAL_Trans_SetSelectOps(&kSelectOps), true);

// The signalling channel's way up to the RAS side and the signalling recovery.
const SignallingOps kSignallingOps = {
    mHAL_RAS_closeSigTransport,
    mHAL_h323_CSChannelFailed,
    mHAL_h323_CSChannelClosedByServer,
    mHAL_h323_CSChannelSetupComplete,
    mHAL_h323_ProcessSignallingExtension,
};
[[maybe_unused]] const bool g_signallingOpsInstalled = (mHAL_sig_SetOps(&kSignallingOps), true);

// The message builder's way to the h225ext schema.
const Q931MsgOps kQ931MsgOps = {mHAL_h323_EncodePrivateControl, mHAL_h323_ReleasePrivateControl};
[[maybe_unused]] const bool g_q931MsgOpsInstalled = (Q931Msg_SetOps(&kQ931MsgOps), true);

// The RAS layer's way up to the gatekeeper lists, the signalling recovery,
// the registration outcome and the main task.
const RasOps kRasOps = {
    mHAL_h323_UserLogoff,
    mHAL_h323_ReceivedGatekeeperID,
    mHAL_h323_ReceivedGatekeeperList_ras,
    mHAL_h323_ReceivedLoadBalancedServerAddress,
    mHAL_h323_isUDTimerExpired,
    mHAL_h323_ReceivedCallStateInfo,
    mHAL_h323_ReceivedSignalingRecoveryAlgorithm,
    mHAL_h323_ReceivedSignalingRecoveryParameters,
    mHAL_h323_DiscoveryFailed,
    mHAL_h323_RegistrationFailed,
    mHAL_h323_UnregistrationReceived,
    mHAL_ras_RegErrorTask,
    mHAL_setup_EndpTransport,
    mHCM_H323Main_Restart,
};
[[maybe_unused]] const bool g_rasOpsInstalled = (mHAL_ras_SetOps(&kRasOps), true);

// The endpoint IP text as an IPv4 address (network order) in *address;
// false, logged by `who`, when it is not a dotted address.
bool EndpointAddress(const char* who, uint32_t* address) {
  const char* text = H323cfgDB.H323_EPInfo_DB.ipAddr;
  in_addr in{};
  const int rv = inet_aton(text, &in);
  if (rv == 0) {
    mHAL_Log(3, "%s: endpoint IP address Format Error (rv = %d)", who, rv);
    return false;
  }
  *address = in.s_addr;
  mHAL_Log(8, "%s: endpoint IP address = %s (0x%x)", who, text, ntohl(in.s_addr));
  return true;
}

void SetIpv4(EmTransportAddress* a, uint32_t address, uint16_t port) {
  a->choice = EmipAddress_chosen;
  a->u.ipAddress.ip.length = 4;
  memcpy(a->u.ipAddress.ip.value, &address, 4);
  a->u.ipAddress.port = port;
}

void CopyText(char* out, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

extern "C" {

int InitStack(void) {
  init_log(H323cfgDB.H323_StackLog_DB.logType, H323cfgDB.H323_StackLog_DB.logFile);
  if (mHAL_h323_Initialize() != 0) {
    mHAL_Log(0, "InitStack: Fail to initialize H.323 control(H.225/H.245)");
    return -1;
  }
  return 0;
}

void EndStack(void) {
  mHAL_h323_Terminate();
  H225Q931CallControl::terminate();
  H245CallControl::Terminate();
  close_log();
}

void mHAL_InitializeEndpoint(_RASEndpointInfo* info) {
  // A new log-in starts from closed transports.
  mHAL_close_EndpTransport();
  uint32_t address = INADDR_NONE;
  EndpointAddress("mHAL_InitializeEndpoint", &address);
  SetIpv4(&info->callSignalAddress, address, H225Q931CallControl::getCallSigPort());
  SetIpv4(&info->rasAddress, address, mHAL_ras_pickLocalRASport());
  info->rasAddressSaved = info->rasAddress;
  info->seqNum = 1;

  info->protocolIdentifier.count = H225_V2_OIDPtr->count;
  memcpy(info->protocolArcs, H225_V2_OIDPtr->value,
         sizeof info->protocolArcs[0] * H225_V2_OIDPtr->count);
  info->protocolIdentifier.value = info->protocolArcs;

  info->terminalType = EmEndpointType{};
  info->terminalType.bit_mask = Emterminal_present;
  info->vendor = EmVendorIdentifier{};
  info->vendor.bit_mask = EmproductId_present | EmversionId_present;
  info->vendor.vendor.t35CountryCode = kHAL_T35CountryCode;
  info->vendor.vendor.t35Extension = kHAL_T35Extension;
  info->vendor.vendor.manufacturerCode = mHAL_cfg_getManufacturerCode();
  memcpy(info->productId, kHAL_ProductId, sizeof kHAL_ProductId);
  info->vendor.productId = {sizeof kHAL_ProductId, info->productId};
  memset(info->versionId, 0, sizeof info->versionId);
  memcpy(info->versionId, H323cfgDB.H323_VersionInfo_DB.version,
         strnlen(H323cfgDB.H323_VersionInfo_DB.version, sizeof info->versionId));
  info->vendor.versionId = {sizeof info->versionId, info->versionId};

  CopyText(info->extension, sizeof info->extension, H323cfgDB.H323_EPInfo_DB.extension);
  CopyText(info->password, sizeof info->password, H323cfgDB.H323_EPInfo_DB.password);
  info->terminalAlias = EmAliasAddress{};
  info->terminalAlias.choice = EmdialledDigits_chosen;
  CopyText(info->terminalAlias.u.dialledDigits, sizeof info->terminalAlias.u.dialledDigits,
           info->extension);
  info->keepAlivePeriod = static_cast<int>(H323cfgDB.H323_CallSrvInfo_DB.keepAlive);

  mHAL_ras_InitOidTable(info);
  info->authMechanism[0] = EmAuthenticationMechanism{};
  info->authMechanism[0].choice = EmpwdSymEnc_chosen;
  info->authMechanism[1] = EmAuthenticationMechanism{};
  info->authMechanism[1].choice = EmdhExch_chosen;

  delete info->m_DHLocalKey;
  info->m_DHLocalKey = new (std::nothrow) DHLocalKey();
  if (info->m_DHLocalKey != nullptr && !info->m_DHLocalKey->IsValid()) {
    mHAL_Log(2, "mHAL_InitializeEndpoint: Diffie-Hellman local key failed");
    delete info->m_DHLocalKey;
    info->m_DHLocalKey = nullptr;
  }

  info->rasSocket = -1;
  info->sigSocket = -1;
  memset(info->voicePathDest, 0, sizeof info->voicePathDest);
  memset(info->locationName, 0, sizeof info->locationName);
  info->forcedLogin = 0;
  info->switchInfoRequestIndex = 0;
  info->lastButtonModule = 1;
  info->lastButtonNumber = 0;
  info->lastFeatureId = 0;
}

int mHAL_setup_EndpTransport(_RASEndpointInfo* info) {
  uint32_t address = INADDR_NONE;
  if (!EndpointAddress("mHAL_setup_EndpTransport", &address)) return -1;
  if (address == INADDR_NONE) {
    mHAL_Log(3, "mHAL_setup_EndpTransport: Could not locate %s",
             H323cfgDB.H323_EPInfo_DB.ipAddr);
    return -1;
  }
  info->localAddress = address;
  const uint16_t port = info->rasAddress.u.ipAddress.port;
  m_localPort = port;
  mHAL_Log(8, "mHAL_setup_EndpTransport: endpoint RAS port = %d(%d)", port, m_localPort);
  return 0;
}

void mHAL_UninitializeEndpoint(_RASEndpointInfo* info) {
  delete info->m_DHLocalKey;
  info->m_DHLocalKey = nullptr;
}

int mHAL_H323Open(void) {
  int rv = InitStack();
  if (rv < 0) {
    mHAL_Log(0, "mHAL_H323Open: Stack Initialize error (rv = %d)", rv);
    return rv;
  }
  if (__atomic_load_n(&vHAL_FuncDebug, __ATOMIC_RELAXED) > 6) mHAL_PrintInfo();
  mHAL_InitializeEndpoint(&g_ras_term_info);
  rv = mHAL_h323_PrepareGkList(&H323cfgDB);
  if (rv < 0) {
    mHAL_Log(1, "mHAL_H323Open: GK list initialize error (rv = %d)", rv);
    return rv;
  }
  bExtInUse = false;
  bExtSame = 0;
  mHAL_ras_SetForcedLogin(0);
  bLOGOFF = false;
  rv = mHAL_setup_EndpTransport(&g_ras_term_info);
  if (rv != 0) {
    mHAL_Log(1, "mHAL_H323Open: Setup Endpoint Transport error (rv = %d)", rv);
    return rv < 0 ? rv : -1;
  }
  mHAL_init_setBackupRTPPort(0);
  mHAL_ras_Main();
  return 0;
}

void mHAL_H323Close(void) {
  EndStack();
  mHAL_UninitializeEndpoint(&g_ras_term_info);
  mHAL_close_EndpTransport();
}

int mHAL_Main(int (*dispatcher)(int)) {
  const int rv = mHAL_Trans_Select();
  if (rv < 0) {
    mHAL_Log(3, "mHAL_Main: select  error %d", errno);
  } else if (dispatcher != nullptr) {
    dispatcher(rv);
  }
  return 0;
}

}  // extern "C"
