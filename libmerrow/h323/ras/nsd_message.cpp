#include "libmerrow/h323/ras/nsd_message.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/ras/gk_agent.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"

namespace {

// The shared context serves h323Main and the traceroute thread.
std::mutex g_contextMu;

uint32_t g_h225extArcs[8] = {2, 16, 840, 1, kHalDefaultVendorArcB, 4, 2, 1};
uint32_t g_infoMsgArcs[9] = {2, 16, 840, 1, kHalDefaultVendorArcB, 4, 7, 1, 2};

void SetObjectIdentifier(EmNonStandardIdentifier& id, const Em_ObjectID& oid) {
  std::memset(&id, 0, sizeof id);
  id.choice = EmNonStandardIdentifier_object_chosen;
  id.u.object = oid;
}

}  // namespace

Em_ObjectID H225EXT_OID = {8, g_h225extArcs};
Em_ObjectID _infoMsgOID = {9, g_infoMsgArcs};

Asn1World NsdMessage::_h225extOssContext;

// ---- the binding

long NsdMessage::LengthRef::Get() const {
  if (asInt) return *asInt;
  if (asU32) return static_cast<long>(*asU32);
  return 0;
}

void NsdMessage::LengthRef::Set(long n) const {
  if (asInt) *asInt = static_cast<int>(n);
  if (asU32) *asU32 = static_cast<uint32_t>(n);
}

int NsdMessage::initialize() {
  std::lock_guard<std::mutex> lk(g_contextMu);
  const uint32_t b = mHAL_cfg_getVendorArcB();
  g_h225extArcs[4] = b;
  g_infoMsgArcs[4] = b;
  // A RAS restart initialises again: the earlier context ends first.
  if (_h225extOssContext.state) ossterm(&_h225extOssContext);
  std::memset(&_h225extOssContext, 0, sizeof _h225extOssContext);
  const int rc = ossinit(&_h225extOssContext, &h225ext);
  if (rc != 0) {
    mHAL_Log(2, "NsdMessage::initialize: ossinit failed. rc=%d", rc);
    return -1;
  }
  _h225extOssContext.print = asn1_print;
  ossSetEncodingFlags(&_h225extOssContext, kAsn1TracePdu);
  ossSetDecodingFlags(&_h225extOssContext, kAsn1TracePdu);
  return 0;
}

void NsdMessage::terminate() {
  std::lock_guard<std::mutex> lk(g_contextMu);
  ossterm(&_h225extOssContext);
}

NsdMessage::NsdMessage(unsigned char** buffer, int* length)
    : H225eNonStandardDataMessage{}, m_ppEncoded(buffer) {
  m_pEncodedLength.asInt = length;
}

NsdMessage::NsdMessage(EmNonStandardParameter& parameter)
    : H225eNonStandardDataMessage{}, m_ppEncoded(&parameter.data.value) {
  m_pEncodedLength.asU32 = &parameter.data.length;
  SetObjectIdentifier(parameter.nonStandardIdentifier, H225EXT_OID);
}

NsdMessage::NsdMessage(EmNonStandardParameter& parameter, unsigned long index)
    : H225eNonStandardDataMessage{}, m_ppEncoded(&parameter.data.value) {
  m_pEncodedLength.asU32 = &parameter.data.length;
  const Em_ObjectID* oid = mHAL_ras_OidTableEntry(index);
  if (oid) {
    SetObjectIdentifier(parameter.nonStandardIdentifier, *oid);
  } else {
    mHAL_Log(3, "NsdMessage::NsdMessage: no object identifier at index %lu", index);
  }
}

NsdMessage::NsdMessage(EmH235NonStandardParameter& parameter)
    : H225eNonStandardDataMessage{}, m_ppEncoded(&parameter.data.value) {
  m_pEncodedLength.asU32 = &parameter.data.length;
}

NsdMessage::NsdMessage(EmNonStandardParameter& parameter, int& result)
    : H225eNonStandardDataMessage{}, m_ppEncoded(&parameter.data.value) {
  m_pEncodedLength.asU32 = &parameter.data.length;
  const EmNonStandardIdentifier& id = parameter.nonStandardIdentifier;
  m_bAccepted = id.choice == EmNonStandardIdentifier_object_chosen &&
                (mHAL_ras_OIDIsEqual(id.u.object, H225EXT_OID) ||
                 mHAL_ras_OIDIsEqual(id.u.object, _infoMsgOID));
  result = m_bAccepted ? 0 : -1;
}

NsdMessage::~NsdMessage() {
  if (m_pOwnBuffer) {
    mHAL_Log(8, "NsdMessage::~NsdMessage: calling ossFreeBuf");
    std::lock_guard<std::mutex> lk(g_contextMu);
    ossFreeBuf(&_h225extOssContext, m_pOwnBuffer);
  }
  for (void* p : m_owned) std::free(p);
}

void NsdMessage::freeEncodedMsg(unsigned char* buffer) {
  mHAL_Log(8, "NsdMessage::freeEncodedMsg: buffer 0x%lx is freed with the message",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
}

// ---- encoding

int NsdMessage::Encode() {
  if (!m_ppEncoded) return plat::asn1::kBadArgument;
  Asn1Buffer out;
  out.value = *m_ppEncoded;
  out.length = m_pEncodedLength.Get();
  if (out.value && out.value == m_pOwnBuffer) {
    // Encoded again: a fresh buffer in place of the previous one.
    out.value = nullptr;
    out.length = 0;
  }
  if (!out.value) out.length = 0;
  int rc;
  {
    std::lock_guard<std::mutex> lk(g_contextMu);
    rc = ossEncode(&_h225extOssContext, H225E_NonStandardDataMessage_PDU,
                   static_cast<const H225eNonStandardDataMessage*>(this), &out);
    if (rc == 0 && out.value != *m_ppEncoded) {
      // The run-time made the buffer: this object owns it from now on.
      if (m_pOwnBuffer) ossFreeBuf(&_h225extOssContext, m_pOwnBuffer);
      m_pOwnBuffer = out.value;
    }
  }
  if (rc != 0) {
    mHAL_Log(3, "NsdMessage::Encode: fail to ossEncode, reason = %x", rc);
    return rc;
  }
  *m_ppEncoded = out.value;
  m_pEncodedLength.Set(out.length);
  m_bEncoded = true;
  mHAL_Log(8, "NsdMessage::Encode: encoded buffer: 0x%lx length=%ld",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(out.value)), out.length);
  return 0;
}

// ---- decoding and the copy

void* NsdMessage::Own(void* block) {
  if (block) {
    try {
      m_owned.push_back(block);
    } catch (const std::bad_alloc&) {
      std::free(block);
      return nullptr;
    }
  }
  return block;
}

template <class T>
T* NsdMessage::NewArray(uint32_t count, bool* failed) {
  *failed = false;
  if (count == 0) return nullptr;
  T* p = static_cast<T*>(Own(std::calloc(count, sizeof(T))));
  if (!p) *failed = true;
  return p;
}

template <class T, class Count>
bool NsdMessage::NewCopy(T*& value, Count& count, const T* from, uint32_t n) {
  bool failed = false;
  value = NewArray<T>(n, &failed);
  if (failed) return false;
  count = static_cast<Count>(n);
  if (from != nullptr) {
    for (uint32_t i = 0; i < n; ++i) value[i] = from[i];
  }
  return true;
}

uint32_t NsdMessage::Bounded(uint32_t count, uint32_t most, const char* what) {
  if (count <= most) return count;
  mHAL_Log(4, "NsdMessage::ProcIncomingMsg: %u %s received, the first %u kept", count, what, most);
  return most;
}

int NsdMessage::CopyQos(H225eSeqOfQoSParameterValue& out, const H225eSeqOfQoSParameterValue& in) {
  const uint32_t n = Bounded(in.value ? in.count : 0, kNsdMaxQosParameters, "QoS parameters");
  if (!NewCopy(out.value, out.count, in.value, n)) {
    mHAL_Log(3, "NsdMessage::ProcIncomingMsg: out of memory in allocating qosParameters array");
    return -1;
  }
  return 0;
}

int NsdMessage::CopyButtons(H225eSeqOfButtonInfo& out, const H225eSeqOfButtonInfo& in) {
  const uint32_t n =
      Bounded(in.value ? in.count : 0, static_cast<uint32_t>(kCallMgrButtonMax), "buttons");
  if (!NewCopy(out.value, out.count, static_cast<const H225eButtonInfo*>(nullptr), n)) {
    mHAL_Log(3, "NsdMessage::ProcIncomingMsg: out of memory in allocating button info array");
    return -1;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const H225eButtonInfo& s = in.value[i];
    H225eButtonInfo& d = out.value[i];
    d.bit_mask = s.bit_mask;
    d.buttonModule = s.buttonModule;
    d.buttonIndex = s.buttonIndex;
    d.buttonType = s.buttonType;
    if (s.bit_mask & H225eauxInfo_present) std::memcpy(d.auxInfo, s.auxInfo, sizeof d.auxInfo);
    if (s.bit_mask & H225ebuttonLabel_present)
      std::memcpy(d.buttonLabel, s.buttonLabel, sizeof d.buttonLabel);
  }
  return 0;
}

void NsdMessage::CopyLoginRequest(const H225eLoginRequest& in) {
  H225eLoginRequest& out = u.loginRequest;
  out.forceLogin = in.forceLogin;
  out.audioCapable = in.audioCapable;
  out.callSigProtocol = in.callSigProtocol;
  out.bit_mask = in.bit_mask;
  // voicePathDest only when no other optional component or addition is there.
  if (in.bit_mask == H225evoicePathDest_present) {
    std::memcpy(out.voicePathDest, in.voicePathDest, sizeof out.voicePathDest);
  }
}

void NsdMessage::CopyLogoutRequest(const H225eLogoutRequest& in) {
  H225eLogoutRequest& out = u.logoutRequest;
  out.forceLogout = in.forceLogout;
  out.reason = in.reason;
  out.bit_mask = in.bit_mask;
  if (in.bit_mask & H225etext_present) {
    std::memcpy(out.text, in.text, sizeof out.text);
  }
}

int NsdMessage::CopyLoginAccepted(const H225eLoginAccepted& in) {
  H225eLoginAccepted& out = u.loginAccepted;
  out.bit_mask = in.bit_mask;
  const uint32_t m = in.bit_mask;
  if (m & H225elocationName_present)
    std::memcpy(out.locationName, in.locationName, sizeof out.locationName);
  if (m & H225euserNameLast_present)
    std::memcpy(out.userNameLast, in.userNameLast, sizeof out.userNameLast);
  if (m & H225euserNameFirst_present)
    std::memcpy(out.userNameFirst, in.userNameFirst, sizeof out.userNameFirst);
  if (m & H225eterminalService_present) out.terminalService = in.terminalService;
  if ((m & H225eqosParameters_present) && CopyQos(out.qosParameters, in.qosParameters) != 0) {
    return -1;
  }
  if (m & H225estartJitterBufferSize_present) out.startJitterBufferSize = in.startJitterBufferSize;
  if (m & H225eLoginAccepted_signalingChannelRecoveryAlgorithmVersion_present) {
    out.signalingChannelRecoveryAlgorithmVersion = in.signalingChannelRecoveryAlgorithmVersion;
  }
  if (m & H225esignalingChannelRecovery_present)
    out.signalingChannelRecovery = in.signalingChannelRecovery;
  if ((m & H225ebuttonInfo_present) && CopyButtons(out.buttonInfo, in.buttonInfo) != 0) return -1;
  // callPresent and the other NULL components: their bits are the value.
  return 0;
}

void NsdMessage::CopyLoginDenied(const H225eLoginDenied& in) {
  H225eLoginDenied& out = u.loginDenied;
  out.bit_mask = in.bit_mask;
  out.loginDeniedReason = in.loginDeniedReason;
  out.denialDiagnosticCode = in.denialDiagnosticCode;
  if (in.bit_mask & H225edenialDiagnosticString_present) {
    std::memcpy(out.denialDiagnosticString, in.denialDiagnosticString,
                sizeof out.denialDiagnosticString);
  }
}

int NsdMessage::CopySwitchInfoResponse(const H225eSwitchInfoResponse& in) {
  H225eSwitchInfoResponse& out = u.switchInfoResponse;
  out.requestResult = in.requestResult;
  out.responseData.choice = in.responseData.choice;
  auto& od = out.responseData.u;
  const auto& id = in.responseData.u;
  switch (in.responseData.choice) {
    case H225eresponseData_switchRelease_chosen:
      std::memcpy(od.switchRelease, id.switchRelease, sizeof od.switchRelease);
      break;
    case H225eresponseData_featureAccessCodes_chosen: {
      const uint32_t n = Bounded(id.featureAccessCodes.value ? id.featureAccessCodes.count : 0,
                                 kNsdMaxFeatureCodes, "feature access codes");
      if (!NewCopy(od.featureAccessCodes.value, od.featureAccessCodes.count,
                   static_cast<const H225eFeatureInfo*>(nullptr), n)) {
        mHAL_Log(3,
                 "NsdMessage::ProcIncomingMsg: out of memory. unable to allocate "
                 "H225eFeatureInfo num=%d",
                 static_cast<int>(n));
        return -1;
      }
      for (uint32_t i = 0; i < n; ++i) {
        const H225eFeatureInfo& s = id.featureAccessCodes.value[i];
        H225eFeatureInfo& d = od.featureAccessCodes.value[i];
        d.bit_mask = s.bit_mask;
        std::memcpy(d.dialAccessCode, s.dialAccessCode, sizeof d.dialAccessCode);
        d.featureId = s.featureId;
        if (s.bit_mask & H225efeatureName_present) {
          std::memcpy(d.featureName, s.featureName, sizeof d.featureName);
        }
      }
      break;
    }
    case H225eresponseData_stationInfo_chosen:
      od.stationInfo = id.stationInfo;
      od.stationInfo.serialNumber.length = 0;  // not carried over
      od.stationInfo.serialNumber.value = nullptr;
      break;
    case H225eresponseData_buttonInfo_chosen:
      if (CopyButtons(od.buttonInfo, id.buttonInfo) != 0) return -1;
      break;
    case H225eresponseData_qosParameters_chosen:
      if (CopyQos(od.qosParameters, id.qosParameters) != 0) return -1;
      break;
    default:
      break;
  }
  return 0;
}

void NsdMessage::CopyRemotePingRequest(const H225eRemotePingRequest& in) {
  H225eRemotePingRequest& out = u.remotePingRequest;
  out.numberPingsToSend = in.numberPingsToSend;
  out.pingRate = in.pingRate;
  out.pingAddress.choice = in.pingAddress.choice;
  if (in.pingAddress.choice == H225eipAddress_chosen) {
    out.pingAddress.u.ipAddress = in.pingAddress.u.ipAddress;
  }
}

void NsdMessage::CopyRemoteTracerouteRequest(const H225eRemoteTracerouteRequest& in) {
  H225eRemoteTracerouteRequest& out = u.remoteTracerouteRequest;
  out.choice = in.choice;
  if (in.choice == H225eipAddress_chosen) out.u.ipAddress = in.u.ipAddress;
}

int NsdMessage::CopyLoginInfoUpdate(const H225eLoginInfoUpdate& in) {
  H225eLoginInfoUpdate& out = u.loginInfoUpdate;
  out.updateType.choice = in.updateType.choice;
  auto& ou = out.updateType.u;
  const auto& iu = in.updateType.u;
  switch (in.updateType.choice) {
    case H225eforgetExtPwd_chosen:
      mHAL_Log(8, "NsdMessage::ProcIncomingMsg: H225eforgetExtPwd_chosen");
      mHAL_cfg_setExtension("");
      mHAL_cfg_setPassword("");
      mHAL_ras_SetTerminalService(1);
      break;
    case H225enewExtPwd_chosen:
      ou.newExtPwd.bit_mask = iu.newExtPwd.bit_mask;
      std::memcpy(ou.newExtPwd.userExtension, iu.newExtPwd.userExtension,
                  sizeof ou.newExtPwd.userExtension);
      if (iu.newExtPwd.bit_mask & H225euserPassword_present) {
        std::memcpy(ou.newExtPwd.userPassword, iu.newExtPwd.userPassword,
                    sizeof ou.newExtPwd.userPassword);
      }
      break;
    case H225eupdateType_qosParameters_chosen:
      if (CopyQos(ou.qosParameters, iu.qosParameters) != 0) return -1;
      break;
    case H225ealternateGatekeeper_chosen: {
      const uint32_t n = Bounded(iu.alternateGatekeeper.value ? iu.alternateGatekeeper.count : 0,
                                 static_cast<uint32_t>(kGkAlternateRows), "alternate gatekeepers");
      if (!NewCopy(ou.alternateGatekeeper.value, ou.alternateGatekeeper.count,
                   static_cast<const H225eAlternateGK*>(nullptr), n)) {
        mHAL_Log(3,
                 "NsdMessage::ProcIncomingMsg: out of memory. unable to allocate "
                 "H225eAlternateGK array of count=%d",
                 static_cast<int>(n));
        return -1;
      }
      for (uint32_t i = 0; i < n; ++i) {
        const H225eAlternateGK& s = iu.alternateGatekeeper.value[i];
        H225eAlternateGK& d = ou.alternateGatekeeper.value[i];
        d.bit_mask = s.bit_mask;
        d.rasAddress = s.rasAddress;
        d.needToRegister = s.needToRegister;
        d.priority = s.priority;
        const uint32_t len = s.gatekeeperIdentifier.value ? s.gatekeeperIdentifier.length : 0;
        if (!NewCopy(d.gatekeeperIdentifier.value, d.gatekeeperIdentifier.length,
                     static_cast<const char16_t*>(s.gatekeeperIdentifier.value), len)) {
          mHAL_Log(3,
                   "NsdMessage::ProcIncomingMsg: out of memory. unable to allocate "
                   "H225eAlternateGK array of count=%d",
                   static_cast<int>(n));
          return -1;
        }
      }
      break;
    }
    case H225esignalingChannelRecovery_chosen:
      ou.signalingChannelRecovery = iu.signalingChannelRecovery;
      break;
    default:
      break;
  }
  return 0;
}

void NsdMessage::CopyDiscoveryResponse(const H225eDiscoveryResponse& in) {
  H225eDiscoveryResponse& out = u.discoveryResponse;
  out.bit_mask = in.bit_mask;
  if (in.bit_mask & H225etransportAddress_present) {
    out.transportAddress = in.transportAddress;
  }
}

void NsdMessage::CopyMaintAdmin(const H225eMaintAdmin& in) {
  H225eMaintAdmin& out = u.maintAdmin;
  out.choice = in.choice;
  if (in.choice == H225esyslogSeverity_chosen) {
    out.u.syslogSeverity = in.u.syslogSeverity;
    mHAL_Log(8, "NsdMessage::ProcIncomingMsg: New syslog severity is unsigned short %d",
             static_cast<int>(in.u.syslogSeverity));
  }
}

int NsdMessage::CopyEncrypted(H225eEncryptedMessage& out, const H225eEncryptedMessage& in) {
  out.bit_mask = in.bit_mask;
  // The copies are made only with an initialisation vector; the algorithm
  // identifier is not copied.
  if (!(in.bit_mask & H225einitVect_present)) return 0;
  if (!NewCopy(out.initVect.value, out.initVect.length, static_cast<const uint8_t*>(in.initVect.value),
               in.initVect.length)) {
    return -1;
  }
  if (!NewCopy(out.message.value, out.message.length, static_cast<const uint8_t*>(in.message.value),
               in.message.length)) {
    return -1;
  }
  return 0;
}

int NsdMessage::ProcIncomingMsg() {
  if (!m_bAccepted || !m_ppEncoded) return -1;
  Asn1Buffer in;
  in.value = *m_ppEncoded;
  in.length = m_pEncodedLength.Get();
  void* decoded = nullptr;
  int rc;
  {
    std::lock_guard<std::mutex> lk(g_contextMu);
    rc = ossDecode(&_h225extOssContext, H225E_NonStandardDataMessage_PDU, &in, &decoded);
  }
  if (rc != 0 || !decoded) {
    mHAL_Log(3, "NsdMessage::ProcIncomingMsg: ossDecode failed");
    return rc != 0 ? rc : -1;
  }
  const auto& msg = *static_cast<const H225eNonStandardDataMessage*>(decoded);
  choice = msg.choice;

  // The alternatives copied, each with its name in the log and its copy.
  using In = H225eNonStandardDataMessage;
  struct Alternative {
    uint16_t choice;
    const char* name;
    int (*copy)(NsdMessage&, const In&);
  };
#define NSD_ALT(alt, body) \
  {alt, #alt, [](NsdMessage & m, const In & in) -> int { return body; }}
  static const Alternative kAlternatives[] = {
      NSD_ALT(H225eloginRequest_chosen, (m.CopyLoginRequest(in.u.loginRequest), 0)),
      NSD_ALT(H225elogoutRequest_chosen, (m.CopyLogoutRequest(in.u.logoutRequest), 0)),
      NSD_ALT(H225eloginAccepted_chosen, m.CopyLoginAccepted(in.u.loginAccepted)),
      NSD_ALT(H225eloginDenied_chosen, (m.CopyLoginDenied(in.u.loginDenied), 0)),
      NSD_ALT(H225eswitchInfoResponse_chosen, m.CopySwitchInfoResponse(in.u.switchInfoResponse)),
      NSD_ALT(H225eremotePingRequest_chosen, (m.CopyRemotePingRequest(in.u.remotePingRequest), 0)),
      NSD_ALT(H225eremoteTracerouteRequest_chosen,
              (m.CopyRemoteTracerouteRequest(in.u.remoteTracerouteRequest), 0)),
      NSD_ALT(H225eloginInfoUpdate_chosen, m.CopyLoginInfoUpdate(in.u.loginInfoUpdate)),
      NSD_ALT(H225ediscoveryResponse_chosen, (m.CopyDiscoveryResponse(in.u.discoveryResponse), 0)),
      NSD_ALT(H225emaintAdmin_chosen, (m.CopyMaintAdmin(in.u.maintAdmin), 0)),
      NSD_ALT(H225eprivateControl_chosen, m.CopyEncrypted(m.u.privateControl, in.u.privateControl)),
      NSD_ALT(H225eprivateNSDM_chosen, m.CopyEncrypted(m.u.privateNSDM, in.u.privateNSDM)),
  };
#undef NSD_ALT
  const Alternative* alt = nullptr;
  for (const Alternative& a : kAlternatives) {
    if (a.choice == msg.choice) alt = &a;
  }
  if (!alt) {
    mHAL_Log(4, "NsdMessage::ProcIncomingMsg: invalid message type");
  } else {
    mHAL_Log(8, "NsdMessage::ProcIncomingMsg: %s", alt->name);
  }
  // A fresh value: nothing of an earlier message stays.
  std::memset(&u, 0, sizeof u);
  const int copied = alt ? alt->copy(*this, msg) : 0;

  {
    std::lock_guard<std::mutex> lk(g_contextMu);
    rc = ossFreePDU(&_h225extOssContext, H225E_NonStandardDataMessage_PDU, decoded);
  }
  if (rc != 0) mHAL_Log(3, "NsdMessage::ProcIncomingMsg: failed to free PDU");
  if (copied != 0) return -1;
  return rc;
}
