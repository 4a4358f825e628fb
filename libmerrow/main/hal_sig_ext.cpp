#include "libmerrow/main/hal_sig_ext.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/h323/call/q931_msg.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/transport/hal_ping.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/gk/hal_recovery.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/security/aes_encrypter.h"
#include "libmerrow/security/crypto_session.h"

namespace {

constexpr unsigned kOidAlgorithm = 3;
constexpr int kNotActed = 6;

bool IsEke(ICryptoSession* session) {
  return session != nullptr && session->SessionType() == ICryptoSession::kEkeSession;
}

// In place; false when the session has no encrypter or the cipher fails.
bool Decrypt(ICryptoSession* session, H225eEncryptedMessage& m) {
  mHAL_Log(8, "H225Q931CallControl::processInfoMsg: H225 non std extention part is encrypted, "
              "Data Length %u", m.message.length);
  if (m.message.length == 0) return true;
  AESEncrypter* encrypter = session->Encrypter();
  return encrypter != nullptr && (m.bit_mask & H225einitVect_present) &&
         encrypter->Decrypt(m.message.value, static_cast<int>(m.message.length),
                            m.initVect.value, static_cast<int>(m.initVect.length),
                            m.message.value) == AESEncrypter::AES_OK;
}

int LoginInfoUpdate(const H225eLoginInfoUpdate& update) {
  const char* const kName = "H225Q931CallControl::processLoginInfoUpdate";
  const auto& u = update.updateType;
  switch (u.choice) {
    case H225eforgetExtPwd_chosen:
      mHAL_Log(8, "%s: H225eforgetExtPwd_chosen", kName);
      mHAL_cfg_setExtension("");
      mHAL_cfg_setPassword("");
      mHAL_ras_SetTerminalService(1);
      Net0_Disp_Unnamed_Regi();
      return 0;
    case H225enewExtPwd_chosen: {
      mHAL_Log(8, "%s: H225enewExtPwd_chosen", kName);
      const auto& n = u.u.newExtPwd;
      char extension[sizeof n.userExtension + 1] = {};
      memcpy(extension, n.userExtension, strnlen(n.userExtension, sizeof n.userExtension));
      mHAL_cfg_setExtension(extension);
      if (n.bit_mask & H225euserPassword_present) {
        char password[sizeof n.userPassword + 1] = {};
        memcpy(password, n.userPassword, strnlen(n.userPassword, sizeof n.userPassword));
        mHAL_cfg_setPassword(password);
        memset(password, 0, sizeof password);
      } else {
        mHAL_Log(8, "%s: Setting blank password", kName);
        mHAL_cfg_setPassword("");
      }
      mHAL_Log(8, "%s: new extension %s", kName, extension);
      mHAL_ras_SetTerminalService(2);
      return 0;
    }
    case H225eupdateType_qosParameters_chosen: {
      mHAL_Log(8, "%s: H225eupdateType_qosParameters_chosen", kName);
      mHAL_Log(8, "%s: %d QoS parameters present", kName, static_cast<int>(u.u.qosParameters.count));
      const int rv = mHAL_ras_parseQosSeq(&u.u.qosParameters, false);
      if (rv != 0) {
        mHAL_Log(3, "%s: processing QoS parameters in LoginInfoUpdate failed. rv=%d", kName, rv);
        return H225Q931CallControl::kRefused;
      }
      return 0;
    }
    case H225ealternateGatekeeper_chosen:
      mHAL_Log(8, "%s: H225ealternateGatekeeper_chosen", kName);
      mHAL_Log(8, "%s: New alternate GK list reported. #%d Gk received", kName,
               static_cast<int>(u.u.alternateGatekeeper.count));
      mHAL_h323_ReceivedGatekeeperList_h225(u.u.alternateGatekeeper.count,
                                            u.u.alternateGatekeeper.value);
      return 0;
    case H225esignalingChannelRecovery_chosen:
      mHAL_Log(8, "%s: H225esignalingChannelRecovery_chosen", kName);
      mHAL_Log(8, "%s: Signaling Channel Recovery Value rcvd", kName);
      mHAL_h323_ReceivedSignalingRecoveryParameters(u.u.signalingChannelRecovery);
      return 0;
    default:
      return 0;
  }
}

void Dotted(const H225eIpAddress& a, char* out, size_t n) {
  snprintf(out, n, "%d.%d.%d.%d", a.ip.value[0], a.ip.value[1], a.ip.value[2], a.ip.value[3]);
}

// The ping runs on its own thread, which holds the power save off.
int PingRequest(const H225eRemotePingRequest& r) {
  int result = kNotActed;
  char address[kHalTextSize] = {};
  switch (r.pingAddress.choice) {
    case H225ecurrentDHCPServer_chosen:
      mHAL_Log(8, "H225Q931CallControl::processPingRequest: H225ecurrentDHCPServer_chosen");
      mHAL_init_getDHCPSrv(address);
      result = mHAL_rPing(address, r.numberPingsToSend, r.pingRate);
      break;
    case H225ecurrentTFTPServer_chosen:
      mHAL_Log(8, "H225Q931CallControl::processPingRequest: H225ecurrentTFTPServer_chosen");
      break;
    case H225ecurrentGatekeeper_chosen:
      mHAL_Log(8, "H225Q931CallControl::processPingRequest: H225ecurrentGatekeeper_chosen");
      break;
    case H225eipAddress_chosen:
      mHAL_Log(8, "H225Q931CallControl::processPingRequest: H225eipAddress_chosen");
      Dotted(r.pingAddress.u.ipAddress, address, sizeof address);
      result = mHAL_rPing(address, r.numberPingsToSend, r.pingRate);
      break;
    default:
      break;
  }
  return result;
}

int TracerouteRequest(const H225ePingAddress& a) {
  if (a.choice != H225eipAddress_chosen) {
    mHAL_Log(8, "H225Q931CallControl::processTracerouteRequest: address choice %d", a.choice);
    return kNotActed;
  }
  char address[kHalTextSize] = {};
  Dotted(a.u.ipAddress, address, sizeof address);
  mHAL_Log(8, "H225Q931CallControl::processTracerouteRequest: remote address %s", address);
  return mHAL_startTraceroute(address, 0) == 0 ? 0 : -1;
}

int TracerouteCancel(const H225ePingAddress& a) {
  if (a.choice == H225ecurrentDHCPServer_chosen) {
    mHAL_Log(8, "H225Q931CallControl::processTracerouteCancelRequest: H225ecurrentDHCPServer_chosen");
    return kNotActed;
  }
  mHAL_Log(8, "H225Q931CallControl::processTracerouteCancelRequest: address choice %d", a.choice);
  return mHAL_stopTraceroute() == 0 ? 0 : -1;
}

int Dispatch(const NsdMessage& m, bool* stop) {
  switch (m.choice) {
    case H225eremotePingRequest_chosen:
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: H225eremotePingRequest_chosen");
      *stop = true;
      return PingRequest(m.u.remotePingRequest);
    case H225eremoteTracerouteRequest_chosen:
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: H225eremoteTracerouteRequest_chosen");
      *stop = true;
      return TracerouteRequest(m.u.remoteTracerouteRequest);
    case H225eloginInfoUpdate_chosen:
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: H225eloginInfoUpdate_chosen");
      *stop = true;
      return LoginInfoUpdate(m.u.loginInfoUpdate);
    case H225eremoteTracerouteCancelRequest_chosen:
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: H225eremoteTracerouteCancelRequest_chosen");
      *stop = true;
      return TracerouteCancel(m.u.remoteTracerouteCancelRequest);
    case H225emaintAdmin_chosen:
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: H225emaintAdmin_chosen");
      *stop = true;
      return kNotActed;
    default:
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: Unknown 0x%x non-standard message "
                  "received. Ignoring it...", m.choice);
      return 0;
  }
}

}  // namespace

int mHAL_h323_ProcessSignallingExtension(EmNonStandardParameter& parameter,
                                         ICryptoSession* session, bool* stop) {
  int accepted = 0;
  NsdMessage message(parameter, accepted);
  if (accepted != 0) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: Invalid NSM Message");
    *stop = true;
    return H225Q931CallControl::kRefused;
  }
  const int rc = message.ProcIncomingMsg();
  if (rc != 0) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: NSM Message processInfoMsg failed.rc=%d", rc);
    *stop = true;
    return H225Q931CallControl::kRefused;
  }
  if (!IsEke(session)) {
    mHAL_Log(8, "H225Q931CallControl::processInfoMsg: OIDX but not annex");
    if (message.choice == H225eprivateControl_chosen || message.choice == H225eprivateNSDM_chosen) {
      return 0;
    }
    return Dispatch(message, stop);
  }
  mHAL_Log(8, "H225Q931CallControl::processInfoMsg: OIDX - Encrpyted NSD uses Annex H");
  if (message.choice == H225eprivateControl_chosen) {
    H225eEncryptedMessage& e = message.u.privateControl;
    if (!Decrypt(session, e)) {
      mHAL_Log(3, "H225Q931CallControl::processInfoMsg: decryption failed");
      *stop = true;
      return H225Q931CallControl::kRefused;
    }
    mHAL_Log(8, "H225Q931CallControl::processInfoMsg: H225 non std extention part is DVRX - send "
                "to tPParse");
    H225Q931CallControl::forwardDvrx(e.message.value, e.message.length);
    return 0;
  }
  if (message.choice == H225eprivateNSDM_chosen) {
    H225eEncryptedMessage& e = message.u.privateNSDM;
    if (!Decrypt(session, e)) {
      mHAL_Log(3, "H225Q931CallControl::processInfoMsg: Fail to process NSDMessage");
      *stop = true;
      return H225Q931CallControl::kRefused;
    }
    mHAL_Log(8, "H225Q931CallControl::processInfoMsg: H225 non std extention part is H225 "
                "extensions");
    EmNonStandardParameter inner{};
    inner.nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
    inner.nonStandardIdentifier.u.object = H225Q931CallControl::_infoMsgOID();
    inner.data = e.message;
    int ok = 0;
    NsdMessage decoded(inner, ok);
    if (ok != 0 || decoded.ProcIncomingMsg() != 0) {
      mHAL_Log(3, "H225Q931CallControl::processInfoMsg: Fail to process NSDMessage");
      *stop = true;
      return H225Q931CallControl::kRefused;
    }
    if (decoded.choice == H225eloginInfoUpdate_chosen) {
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: H225eloginInfoUpdate_chosen");
      *stop = true;
      return LoginInfoUpdate(decoded.u.loginInfoUpdate);
    }
    mHAL_Log(8, "H225Q931CallControl::processInfoMsg: Unknown 0x%x non-standard message received. "
                "Ignoring it...", 0x13);
    return 0;
  }
  return Dispatch(message, stop);
}

int mHAL_h323_EncodePrivateControl(EmNonStandardParameter* parameter, const uint8_t* cipher,
                                   int length, const uint8_t* iv, void** owner) {
  auto* m = new (std::nothrow) NsdMessage(*parameter, kHalOidInfoMsg);
  if (m == nullptr) return -1;
  m->choice = H225eprivateControl_chosen;
  H225eEncryptedMessage& e = m->u.privateControl;
  e.algorithm = *mHAL_ras_OidTableEntry(kOidAlgorithm);
  e.message.length = static_cast<uint32_t>(length);
  e.message.value = const_cast<uint8_t*>(cipher);
  e.bit_mask = H225einitVect_present;
  e.initVect.length = kQ931IvLength;
  e.initVect.value = const_cast<uint8_t*>(iv);
  if (m->Encode() != 0) {
    delete m;
    return -1;
  }
  *owner = m;
  return 0;
}

void mHAL_h323_ReleasePrivateControl(void* owner) { delete static_cast<NsdMessage*>(owner); }
