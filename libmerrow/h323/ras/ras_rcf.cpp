/*
 * Processes the server's answers to a registration request. A confirm either completes a first
 * registration or, once registered, renews the keep-alive; the endpoint's currentState decides
 * which. Its non-standard data must carry a login acceptance, whose result says whether the
 * registration fails, is postponed or completes. A reject is reduced to one internal code, first
 * from the standard reason and then from the login denial if there is one, and that code selects
 * between prompting the user, starting discovery again and reporting a failure.
 */
#include "libmerrow/h323/ras/ras_rcf.h"


#include <cstdio>
#include <cstring>
#include <new>

#include "libmerrow/h323/ras/ras_ops.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/h323/ras/ras_reg_error.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/h323/ras/ras_switch_info.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/h323/ras/ras_wait.h"
#include "libmerrow/security/crypto_session.h"

namespace {

// One row of a lookup table: the alternative number received, the internal code it maps to, and
// the line logged on a match. The rows are searched by value, so gaps in the numbering are
// allowed.
struct CodeLine {
  int value;
  int code;
  const char* log;
};

// By RegistrationRejectReason alternative number (1 discoveryRequired to
// 12 securityDenial).
constexpr CodeLine kRejectReasons[] = {
    {1, 24, "mHAL_RAS_processRRJ: discovery required"},
    {2, 15, "mHAL_RAS_processRRJ: invalid revision"},
    {3, 29, "mHAL_RAS_processRRJ: invalid call signal address. Packet error"},
    {4, 19, "mHAL_RAS_processRRJ: invalid RAS address"},
    {5, 25, "mHAL_RAS_processRRJ: duplicate alias. Ext. in use"},
    {6, 28, "mHAL_RAS_processRRJ: invalid terminal type"},
    {7, 9, "mHAL_RAS_processRRJ: undefined reason"},
    {8, 4, "mHAL_RAS_processRRJ: transport not supported"},
    {9, 4, "mHAL_RAS_processRRJ: transport QOS not supported"},
    {10, 13, "mHAL_RAS_processRRJ: resource unavailable"},
    {11, 26, "mHAL_RAS_processRRJ: invalid alias. Extension error"},
    {12, 5, "mHAL_RAS_processRRJ: security denial"},
};

// By loginDeniedReason alternative number.
constexpr CodeLine kLoginDenied[] = {
    {1, 14, "mHAL_RAS_processRRJ: (login denied) - [h225einternalFailure] internal failure"},
    {2, 1, "mHAL_RAS_processRRJ: (login denied) - h225euserLoggedIn] user logged in"},
    {3, 2, "mHAL_RAS_processRRJ: (login denied) - [h225euserOnCall] user on call"},
    {4, 3, "mHAL_RAS_processRRJ: (login denied) - [h225einvalidSetType] invalid set type"},
    {5, 27,
     "mHAL_RAS_processRRJ: (login denied) - [h225eipProductSpecificLimitReached] "
     "ipProductSpecificLimitReached"},
    {6, 20,
     "mHAL_RAS_processRRJ: (login denied) - [h225eipEndpointLimitReached ipEndpointLimitReached"},
    {7, 21, "mHAL_RAS_processRRJ: (login denied) - [h225enotValidProductId] notValidProductId"},
    {8, 22,
     "mHAL_RAS_processRRJ: (login denied) - [h225eincompatibleEmergencyOption] "
     "incompatibleEmergencyOption"},
    {11, 30, "mHAL_RAS_processRRJ: (login denied) - [H225ecallNotPresent] callNotPresent_chosen"},
};

// 24, 30, 3 and 5 must match the codes in the two tables above, because the reject handler
// switches on them. 35 and 34 come from the confirm path alone, and 23 stands for a reason found
// in neither table.
constexpr int kCodeDiscoveryRequired = 24;
constexpr int kCodeCallNotPresent = 30;
constexpr int kCodeSetType = 3;
constexpr int kCodePassword = 5;
constexpr int kCodeNoNsd = 35;
constexpr int kCodeBadLogin = 34;
constexpr int kCodeUnknown = 23;
// The kEvent values are passed to send_update_ind as its event, and the kText values to
// lk_get_text to fetch the wording shown with it.
constexpr int kEventLoginProceeding = 40;
constexpr int kEventRejectedAskExtension = 44;
constexpr int kEventAskExtension = 45;
constexpr int kEventAskAgain = 48;
constexpr int kEventRegistered = 54;
constexpr int kTextLoginProceeding = 3248;
constexpr int kTextExtensionInUse = 3254;
constexpr int kTextPasswordError = 3253;
// A time-to-live below this many seconds keeps the keep-alive at 10.
constexpr uint32_t kTtlShortest = 5;
constexpr int kTtlRaised = 10;

// True when `seq` answers the last or the one before.
bool InSequence(const _RASEndpointInfo* info, uint32_t seq) {
  return !mHAL_ras_SeqNumBelow(seq, info->seqNum, 1);
}

// Clearing the shared pointer keeps later users from reaching the freed session. A second call
// does nothing, as deleting null is allowed.
void DestroySession() {
  delete m_pCurSession;
  m_pCurSession = nullptr;
}

void ShowLoginProceeding(const _RASEndpointInfo* info) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %s", info->extension, lk_get_text(kTextLoginProceeding));
  mHAL_Log(8, "mHAL_RAS_processRRJ: INIT_LOGIN_PROC - %s", text);
  send_update_ind(text, kEventLoginProceeding);
}

// Makes the endpoint's own copy, because the message and everything it owns are freed separately.
// The old identifier is released first, so an empty new one or a failed allocation leaves none
// stored.
void StoreEndpointIdentifier(_RASEndpointInfo* info, const EmEndpointIdentifier& id) {
  if (info->endpointIdentifier.value != nullptr) {
    mHAL_Log(8, "mHAL_RAS_processRCF: delete addr = %p",
             static_cast<void*>(info->endpointIdentifier.value));
    delete[] info->endpointIdentifier.value;
    info->endpointIdentifier.value = nullptr;
    info->endpointIdentifier.length = 0;
  }
  if (id.length == 0 || id.value == nullptr) return;
  info->endpointIdentifier.value = new (std::nothrow) char16_t[id.length];
  if (info->endpointIdentifier.value == nullptr) return;
  // The length counts 16-bit characters, not bytes: 12 characters take 24 bytes. No terminator is
  // added, so readers must use the length.
  std::memcpy(info->endpointIdentifier.value, id.value, id.length * sizeof(char16_t));
  info->endpointIdentifier.length = id.length;
  mHAL_Log(8, "mHAL_RAS_processRCF: endpoint_id.value = %p, size = %d, endpoint_id.length = %u",
           static_cast<void*>(info->endpointIdentifier.value),
           static_cast<int>(id.length * sizeof(char16_t)), id.length);
}

void RegistrationDone() {
  bBackgroundRegister = false;
  bExtInUse = false;
  // Service 2 is a fallback for when none is set. This has to run after the login data is
  // processed, which may have set the service the server granted.
  if (mHAL_ras_GetTerminalService() == 0) mHAL_ras_SetTerminalService(2);
}

}  // namespace

// Reason 5 gives 25, for example, while 13 is past the table and gives 23.
int mHAL_ras_RRJReasonToCode(int rejectReason) {
  for (const CodeLine& l : kRejectReasons) {
    if (l.value == rejectReason) {
      mHAL_Log(4, "%s", l.log);
      return l.code;
    }
  }
  mHAL_Log(4, "mHAL_RAS_processRRJ: unknown reject reason");
  return kCodeUnknown;
}

// `code` is the result already derived from the standard reject reason. It survives only when the
// server sent a diagnostic code instead of a reason; otherwise the login denial replaces it.
// Reject reason 12 gives 5, for example, and login denial 2 then turns that into 1.
int mHAL_ras_LoginDeniedToCode(int loginDeniedReason, int code) {
  if (loginDeniedReason == H225edenialDiagnosticCodeSent_chosen) {
    mHAL_Log(4,
             "mHAL_RAS_processRRJ: (login denied) - [H225edenialDiagnosticCodeSent] "
             "denialDiagnosticCodeSent");
    return code;
  }
  for (const CodeLine& l : kLoginDenied) {
    if (l.value == loginDeniedReason) {
      mHAL_Log(4, "%s", l.log);
      return l.code;
    }
  }
  mHAL_Log(4, "mHAL_RAS_processRRJ: (login denied) - unknown reject reason");
  return kCodeUnknown;
}

int mHAL_ras_parseLinkRecoveryValue(const H225eSignalingChannelRecoveryValue& value) {
  mHAL_ras_Ops().receivedSignalingRecoveryParameters(value);
  return 0;
}

// Returns -1 when the data cannot be used or is no login acceptance, 0 when the registration must
// wait for a call to end, and 1 when it may complete. The caller relies on the sign and on 0 being
// distinct.
int mHAL_ras_processRCFNsd(EmNonStandardParameter& nsd) {
  // The constructor reports a failure through this variable, so it must be tested before the
  // message is used.
  int result = 0;
  NsdMessage message(nsd, result);
  if (result != 0) {
    mHAL_Log(3, "mHAL_ras_processRCFNsd: invalid nsd");
    return -1;
  }
  const int rc = message.ProcIncomingMsg();
  if (rc != 0) {
    mHAL_Log(3, "mHAL_ras_processRCFNsd: ProcIncomingMsg failed, reason = %d", rc);
    return -1;
  }
  if (message.choice != H225eloginAccepted_chosen) {
    mHAL_Log(3, "mHAL_ras_processRCFNsd: login accepted not present, choice= %d", message.choice);
    return -1;
  }
  const H225eLoginAccepted& accepted = message.u.loginAccepted;
  const uint32_t m = accepted.bit_mask;
  if (m & H225euserNameLast_present) {
    // The precision limits the read to 64 characters even if the name has no terminator.
    mHAL_Log(8, "mHAL_ras_processRCFNsd: Unhandled - userNameLast='%.64s'", accepted.userNameLast);
  }
  if (m & H225euserNameFirst_present) {
    mHAL_Log(8, "mHAL_ras_processRCFNsd: Unhandled - userNameFirst='%.64s'", accepted.userNameFirst);
  }
  _RASEndpointInfo* info = &g_ras_term_info;
  if (m & H225elocationName_present) {
    // A name longer than the field is cut and still terminated.
    std::snprintf(info->locationName, sizeof info->locationName, "%s", accepted.locationName);
  }
  if (m & H225eterminalService_present) mHAL_ras_SetTerminalService(accepted.terminalService.choice);
  int version = 0;
  if (m & H225eLoginAccepted_signalingChannelRecoveryAlgorithmVersion_present) {
    version = accepted.signalingChannelRecoveryAlgorithmVersion;
  } else {
    mHAL_Log(8, "mHAL_ras_processRCFNsd: new link recovery algorithm should not be used");
  }
  // Called in both cases, so that a server without the algorithm is reported as version 0 and does
  // not leave an earlier version in force.
  mHAL_ras_Ops().receivedSignalingRecoveryAlgorithm(version);
  if (m & H225esignalingChannelRecovery_present) {
    mHAL_ras_parseLinkRecoveryValue(accepted.signalingChannelRecovery);
  }
  // Runs after the recovery version and parameters have been handed over. A result of 0 ends
  // processing here, so QoS and button data of a postponed registration are not applied.
  if (mHAL_ras_Ops().receivedCallStateInfo((m & H225eLoginAccepted_callPresent_present) != 0) == 0) {
    return 0;
  }
  if (m & H225estartJitterBufferSize_present) {
    mHAL_Log(8, "mHAL_ras_processRCFNsd: Start jitter buffer size= %d (msec)",
             accepted.startJitterBufferSize);
  }
  if (m & H225eqosParameters_present) {
    // Passed as during a RAS procedure, since the registration is not finished yet; the signalling
    // socket is therefore not re-marked.
    const int rv = mHAL_ras_parseQosSeq(&accepted.qosParameters, true);
    if (rv != 0) {
      mHAL_Log(3, "mHAL_ras_processRCFNsd: processing QoS parameters failed, rv= %d", rv);
      return -1;
    }
  }
  if (m & H225ebuttonInfo_present) {
    mHAL_ras_HandButtonList(accepted.buttonInfo, "mHAL_ras_processRCFNsd");
  }
  return 1;
}

void mHAL_RAS_processRCF(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  // Cleared before any check, so a confirm that is dropped below also resets the count.
  m_nTimeoutCountUDT = 0;
  // The caller must have established that the message is a registration confirm, because the union
  // member is read without looking at the alternative.
  EmRegistrationConfirm& rcf = msg->value->u.registrationConfirm;
  if (!InSequence(info, rcf.requestSeqNum)) {
    mHAL_Log(3, "mHAL_RAS_processRCF: bad seq number %u", rcf.requestSeqNum);
    return;
  }
  const int state = info->currentState;
  // A confirm arriving after unregistration must not bring the registration back.
  if (state == CURRENT_STATE_UREG_DONE) {
    mHAL_Log(3, "mHAL_RAS_processRCF: bad registration state(CURRENT_STATE_UREG_DONE)");
    return;
  }
  const bool ttlPresent = (rcf.bit_mask & EmRegistrationConfirm_timeToLive_present) != 0;
  // In these states a first registration is already behind us, so the confirm is taken as a
  // keep-alive answer. It only affects the timer; currentState, addresses and login data stay as
  // they are.
  if (state == CURRENT_STATE_REG_DONE || state == CURRENT_STATE_REG_ERR ||
      state == CURRENT_STATE_UREG_ERR || state == CURRENT_STATE_KEEPALIVE_ERR) {
    mHAL_Log(8, "mHAL_RAS_processRCF: RCF keepalive: msg received");
    if (!ttlPresent) {
      mHAL_Log(8, "mHAL_RAS_processRCF: KeepAlives are not requested by the server");
      mHAL_ras_Start_Reg_KeepAliveTimer(1);
      return;
    }
    mHAL_Log(8,
             "mHAL_RAS_processRCF: KeepAlives requested by the server. Time-to-live =%u seconds",
             rcf.timeToLive);
    if (static_cast<int>(rcf.timeToLive) == info->keepAlivePeriod) {
      mHAL_ras_Start_Reg_KeepAliveTimer(1);
      return;
    }
    // The new period is stored before the timer is stopped and started again. With a period of 60,
    // a time-to-live of 60 takes the short path above, while 120 comes here.
    info->keepAlivePeriod = static_cast<int>(rcf.timeToLive);
    mHAL_ras_Stop_Reg_KeepAliveTimer();
    mHAL_ras_Start_Reg_KeepAliveTimer(0);
    return;
  }
  if (state != CURRENT_STATE_DISC_DONE) {
    mHAL_Log(3, "mHAL_RAS_processRCF: Internal Error - invalid state=%d", state);
    return;
  }
  mHAL_Log(8, "mHAL_RAS_processRCF: RCF registration: msg received");
  // Written to the configuration before the login data is examined, so they stay written if a
  // later step returns early.
  mHAL_cfg_setExtension(info->extension);
  mHAL_cfg_setPassword(info->password);
  StoreEndpointIdentifier(info, rcf.endpointIdentifier);
  if (ttlPresent) {
    mHAL_Log(8, "mHAL_RAS_processRCF: timeToLive present =%u", rcf.timeToLive);
    // Raises 1 to 4 seconds to 10, while 0 and values from 5 up are kept: 3 becomes 10, 5 stays 5
    // and 0 stays 0.
    info->keepAlivePeriod = rcf.timeToLive > 0 && rcf.timeToLive < kTtlShortest
                                ? kTtlRaised
                                : static_cast<int>(rcf.timeToLive);
  }
  if (rcf.alternateGatekeeper.count != 0) {
    mHAL_Log(8, "mHAL_RAS_processRCF: #%u alternate gatekeepers found in RCF",
             rcf.alternateGatekeeper.count);
    // A refusal only drops the list; the registration itself goes on.
    if (!mHAL_RAS_UnsignedRefused(info, "mHAL_RAS_processRCF: alternate gatekeepers not taken"))
      mHAL_ras_Ops().receivedGatekeeperList(&rcf.alternateGatekeeper);
  }
  mHAL_Log(8, "mHAL_RAS_processRCF: call signal address count=%u", rcf.callSignalAddress.count);
  if (rcf.callSignalAddress.count == 0 || rcf.callSignalAddress.value == nullptr) {
    mHAL_Log(8, "mHAL_RAS_processRCF: Unhandled call signal type");
    return;
  }
  // Just the first address is used, whatever the count.
  const EmTransportAddress& cs = rcf.callSignalAddress.value[0];
  info->csAddressKind = cs.choice;
  if (cs.choice != EmipAddress_chosen) {
    mHAL_Log(8, "mHAL_RAS_processRCF: Unhandled call signal type");
    return;
  }
  const uint8_t* ip = cs.u.ipAddress.ip.value;
  mHAL_Log(8, "mHAL_RAS_processRCF: callSignalAddress.value: port = %d, address = %d.%d.%d.%d",
           cs.u.ipAddress.port, ip[0], ip[1], ip[2], ip[3]);
  // The four octets are copied in the order received, without any byte swapping.
  std::memcpy(&info->csAddress, ip, 4);
  info->csPort = cs.u.ipAddress.port;
  // A confirm alone does not complete the registration: the login acceptance travels in the
  // non-standard data, so its absence is reported as failure 35.
  if ((rcf.bit_mask & EmRegistrationConfirm_nonStandardData_present) == 0) {
    mHAL_Log(3, "mHAL_RAS_processRCF: RCF without non-standard message");
    mHAL_ras_registrationFailed(info, kCodeNoNsd, false);
    return;
  }
  mHAL_Log(8, "mHAL_RAS_processRCF: nonStandard data present");
  const int login = mHAL_ras_processRCFNsd(rcf.nonStandardData);
  if (login < 0) {
    mHAL_ras_registrationFailed(info, kCodeBadLogin, false);
    return;
  }
  // The recovery postpones the registration until the call has ended.
  if (login == 0) return;
  // From here on further confirms take the keep-alive branch above. The state is set before the
  // timer is started and the other tasks are told.
  info->currentState = CURRENT_STATE_REG_DONE;
  RegistrationDone();
  mHAL_ras_Start_Reg_KeepAliveTimer(0);
  mMSG_MsgHdr tcpcon{};
  mMSG_LoadMsgHdr(&tcpcon, mtTCPCON, 0, 0, 0);
  // A failed send is logged and does not undo the registration.
  if (mMSG_SendToHCM(&tcpcon, sizeof tcpcon) < 0) {
    mHAL_Log(3, "mHAL_RAS_processRCF: Failed to send mtTCPCON message to HCM");
  }
  mHAL_Log(8, "mHAL_RAS_processRCF: INIT_COMPLETED");
  send_update_ind("", kEventRegistered);
  Net0_Send_Regi_Ind();
}

void mHAL_RAS_processRRJ(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  EmRegistrationReject& rrj = msg->value->u.registrationReject;
  // Handled before the sequence check and without looking at the reason: being registered, the
  // endpoint stops the keep-alive, shows that login is proceeding and closes the signalling
  // channel. When vHAL_TCPKeepAlive is not 0, the reject goes through the full handling below
  // instead.
  if (info->currentState == CURRENT_STATE_REG_DONE && vHAL_TCPKeepAlive == 0) {
    mHAL_Log(8, "mHAL_RAS_processRRJ: Keepalive RRJ message received");
    mHAL_Log(8, "mHAL_RAS_processRRJ: response to RRQ keepalive -> stop keepalive");
    mHAL_ras_Stop_Reg_KeepAliveTimer();
    ShowLoginProceeding(info);
    H225Q931CallControl::closeSignalingChannel();
    return;
  }
  if (info->currentState == CURRENT_STATE_UREG_DONE) {
    mHAL_Log(3, "mHAL_RAS_processRRJ: bad registration state");
    return;
  }
  mHAL_Log(8, "mHAL_RAS_processRRJ: Initial RRJ message received");
  // Forced login and the time-out count are reset before the sequence check, so a reject dropped
  // there has this effect too.
  mHAL_ras_SetForcedLogin(0);
  m_nTimeoutCountUDT = 0;
  if (!InSequence(info, rrj.requestSeqNum)) {
    mHAL_Log(3, "mHAL_RAS_processRRJ: bad seq number (%u)", rrj.requestSeqNum);
    return;
  }
  if (rrj.bit_mask & EmRegistrationReject_altGKInfo_present) {
    mHAL_Log(8,
             "mHAL_RAS_processRRJ: Alternate Gatekeeper list is present in the RRJ message");
    if (!mHAL_RAS_UnsignedRefused(info, "mHAL_RAS_processRRJ: alternate gatekeepers not taken"))
      mHAL_ras_Ops().receivedGatekeeperList(&rrj.altGKInfo.alternateGatekeeper);
  }
  mHAL_Log(8, "mHAL_RAS_processRRJ: RRJ reject reason: %d", rrj.rejectReason.choice);
  // A first result, which the login denial below may replace. It is also the code reported when
  // the non-standard data cannot be read.
  int code = mHAL_ras_RRJReasonToCode(rrj.rejectReason.choice);
  // After an undefined reason the current security session is discarded, unless the refusal check
  // says to keep it.
  if (rrj.rejectReason.choice == EmRegistrationRejectReason_undefinedReason_chosen &&
      !mHAL_RAS_UnsignedRefused(info, "mHAL_RAS_processRRJ: security session kept")) {
    DestroySession();
  }
  if (rrj.bit_mask & EmRegistrationReject_nonStandardData_present) {
    mHAL_Log(8, "mHAL_RAS_processRRJ: nonStandard data present");
    int result = 0;
    NsdMessage message(rrj.nonStandardData, result);
    if (result != 0) {
      mHAL_Log(3, "mHAL_RAS_processRRJ: Invalid RRJ Nsd Message");
      mHAL_ras_registrationFailed(info, code, false);
      return;
    }
    if (message.ProcIncomingMsg() != 0) {
      mHAL_Log(3, "mHAL_RAS_processRRJ: failed to process nsd message");
      mHAL_ras_registrationFailed(info, code, false);
      return;
    }
    // With any other choice the code from the standard reason stands.
    if (message.choice == H225eloginDenied_chosen) {
      const H225eLoginDenied& denied = message.u.loginDenied;
      code = mHAL_ras_LoginDeniedToCode(denied.loginDeniedReason.choice, code);
      // The diagnostic code and text are only logged; they do not influence the code acted on. The
      // text is read up to 128 characters.
      if (denied.loginDeniedReason.choice == H225edenialDiagnosticCodeSent_chosen) {
        if (denied.bit_mask & H225edenialDiagnosticCode_present) {
          mHAL_Log(4, "mHAL_RAS_processRRJ: Diagnostic Error code= %d", denied.denialDiagnosticCode);
        }
        if (denied.bit_mask & H225edenialDiagnosticString_present) {
          mHAL_Log(4, "mHAL_RAS_processRRJ: RRJ Diagnostic string: %.128s",
                   denied.denialDiagnosticString);
        }
      }
    }
  }
  switch (code) {
    // Login denials "user logged in" and "user on call" end here. This is the one branch that sets
    // bExtInUse, and a completed registration clears it together with bBackgroundRegister.
    case 1:
    case 2:
      mHAL_Log(8, "mHAL_RAS_processRRJ: prompt for extension/password");
      bBackgroundRegister = true;
      bExtInUse = true;
      mHAL_ras_Start_waitRegExpireTask();
      mHAL_Log(8, "mHAL_RAS_processRRJ: INIT_RRJ_ERROR2 - %s", mHAL_ras_RegErrorLineOf(code).log);
      // The wait is started before event 44 goes out, so it is already in place when the receiver
      // reacts. Its callback asks for the extension again with event 48.
      mHAL_ras_StartWaitMMI([] {
        mHAL_Log(8, "mHAL_RAS_processRRJ: INIT_ENTER_EXT3");
        send_update_ind("", kEventAskAgain);
      });
      send_update_ind(lk_get_text(kTextExtensionInUse), kEventRejectedAskExtension);
      break;
    case kCodeSetType:
      mHAL_Log(8, "mHAL_RAS_processRRJ:  prompt for extension/password");
      bExtInUse = false;
      mHAL_ras_registrationFailed(info, kCodeSetType, false);
      break;
    case kCodePassword:
      mHAL_Log(8, "mHAL_RAS_processRRJ: prompt for extension/password");
      bExtInUse = false;
      // Calls the installed operation directly rather than mHAL_ras_registrationFailed, because
      // this branch does its own prompting.
      mHAL_ras_Ops().registrationFailed(kCodePassword);
      if (!mHAL_RAS_UnsignedRefused(info, "mHAL_RAS_processRRJ: extension and password kept")) {
        // The rejected extension and password are emptied in the configuration, unless the refusal
        // check says to keep them.
        mHAL_cfg_setExtension("");
        mHAL_cfg_setPassword("");
      }
      mLIB_Delay(200);
      mHAL_Log(8, "mHAL_RAS_processRRJ: INIT_RRJ_ERROR2 - %s", mHAL_ras_RegErrorLineOf(code).log);
      // Same order as for an extension in use, but the callback sends event 45 and the text shown
      // is the password error.
      mHAL_ras_StartWaitMMI([] {
        mHAL_Log(8, "mHAL_RAS_processRRJ: INIT_ENTER_EXT2");
        send_update_ind("", kEventAskExtension);
      });
      send_update_ind(lk_get_text(kTextPasswordError), kEventRejectedAskExtension);
      break;
    case kCodeDiscoveryRequired:
      mHAL_Log(8, "mHAL_RAS_processRRJ: RAS_DISCOVERY_REQUIRED - re-register");
      bExtInUse = false;
      // Goes back to discovery with a new gatekeeper request; no failure is reported.
      mHAL_api_SendGRQ();
      break;
    case kCodeCallNotPresent:
      mHAL_Log(4, "mHAL_RAS_processRRJ: Call is unknown to server");
      bExtInUse = false;
      // The wait comes before the request, so discovery starts after it returns.
      mHAL_ras_WaitOnHook();
      mHAL_api_SendGRQ();
      break;
    // Codes without a branch of their own, such as 25 for a duplicate alias or 23 for an unknown
    // reason, are reported as a failed registration.
    default:
      bExtInUse = false;
      mHAL_ras_registrationFailed(info, code, false);
      break;
  }
}
