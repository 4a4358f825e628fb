#include "libmerrow/h323/ras/ras_gcf.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "libmerrow/h323/ras/ras_ops.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_wait.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/security/dh_key.h"
#include "libmerrow/security/eke_crypto_session.h"
#include "libmerrow/security/icv_processor.h"
#include "libmerrow/security/pwd_sym_enc_session.h"

uint32_t gcfNatAddress = 0;

namespace {

constexpr int kNaptErrorText = 3278;
constexpr int kLoginProcText = 3248;
constexpr int kPasswordErrorText = 3253;
constexpr int kNaptErrorEvent = 42;
constexpr int kLoginProcEvent = 40;
constexpr int kRrjError2Event = 44;
constexpr int kEnterExt2Event = 45;
constexpr int kNaptErrorDelayMs = 5000;
constexpr int kGcfTokenElements = 3;

// The first token of the last GatekeeperConfirm, with every octet it points
// to owned here: the RegistrationRequests that follow read it after the
// received message is gone.
struct SavedToken {
  std::vector<uint32_t> oid;
  std::vector<uint8_t> challenge;
  std::vector<char16_t> generalID;
  std::vector<char16_t> sendersID;
  std::vector<uint8_t> halfkey, modSize, generator;
  std::vector<EmProfileElement> elements;
  std::vector<std::vector<uint8_t>> elementBytes;
};
SavedToken g_saved;

template <class T>
T* CopyInto(std::vector<T>& store, const T* from, size_t n) {
  store.assign(from, from + (from != nullptr ? n : 0));
  return store.empty() ? nullptr : store.data();
}

size_t BitBytes(uint32_t bits) { return (bits + 7) / 8; }

void SaveClearToken(_RASEndpointInfo* info, const EmClearToken& in) {
  EmClearToken out = in;
  // Kinds the registration never reads are not kept.
  out.bit_mask &= static_cast<uint16_t>(~(Empassword_present | Emcertificate_present |
                                          EmClearToken_nonStandard_present |
                                          Emeckasdhkey_present | Emh235Key_present));
  out.tokenOID.value = CopyInto(g_saved.oid, in.tokenOID.value, in.tokenOID.count);
  if (out.tokenOID.value == nullptr) out.tokenOID.count = 0;
  out.challenge.value = CopyInto(g_saved.challenge, in.challenge.value, in.challenge.length);
  out.generalID.value = CopyInto(g_saved.generalID, in.generalID.value, in.generalID.length);
  out.sendersID.value = CopyInto(g_saved.sendersID, in.sendersID.value, in.sendersID.length);
  out.dhkey.halfkey.value =
      CopyInto(g_saved.halfkey, in.dhkey.halfkey.value, BitBytes(in.dhkey.halfkey.length));
  out.dhkey.modSize.value =
      CopyInto(g_saved.modSize, in.dhkey.modSize.value, BitBytes(in.dhkey.modSize.length));
  out.dhkey.generator.value =
      CopyInto(g_saved.generator, in.dhkey.generator.value, BitBytes(in.dhkey.generator.length));
  g_saved.elements.clear();
  g_saved.elementBytes.clear();
  if ((in.bit_mask & EmprofileInfo_present) != 0 && in.profileInfo.value != nullptr) {
    g_saved.elementBytes.reserve(in.profileInfo.count);
    for (uint32_t i = 0; i < in.profileInfo.count; ++i) {
      EmProfileElement e = in.profileInfo.value[i];
      e.paramS = EmParams{};
      e.bit_mask &= Emelement_present;
      g_saved.elementBytes.emplace_back();
      if ((e.bit_mask & Emelement_present) != 0) {
        if (e.element.choice == Emoctets_chosen) {
          e.element.u.octets.value =
              CopyInto(g_saved.elementBytes.back(), e.element.u.octets.value,
                       e.element.u.octets.length);
        } else if (e.element.choice != 2 /* integer */ && e.element.choice != 5 /* flag */) {
          e.bit_mask = 0;
        }
      }
      g_saved.elements.push_back(e);
    }
  }
  out.profileInfo.count = static_cast<uint32_t>(g_saved.elements.size());
  out.profileInfo.value = g_saved.elements.empty() ? nullptr : g_saved.elements.data();
  info->gcfClearToken = out;
}

const char* Dotted(uint32_t networkOrder, char* out, size_t size) {
  in_addr a{};
  a.s_addr = networkOrder;
  return inet_ntop(AF_INET, &a, out, static_cast<socklen_t>(size)) != nullptr ? out : "";
}

// Follows a redirection to another server's address.
void LoadBalance(_RASEndpointInfo* info, uint32_t address, uint16_t port) {
  GKAddress gk;
  gk.m_ip = address;
  gk.m_port = port;
  Dotted(address, gk.m_text, sizeof gk.m_text);
  mHAL_Log(8, "mHAL_RAS_processGCF: received load balanced ip address 0x%x", address);
  mHAL_ras_Ops().receivedLoadBalancedServerAddress(gk);
  mHAL_ras_setCurrentGkAddress(gk.m_ip, gk.m_port);
  mHAL_Log(8, "mHAL_RAS_processGCF: received load balanced ip address %s (0x%x)", gk.m_text,
           gk.m_ip);
  mHAL_RAS_setupGKTransport();
  (void)info;
}

void SetOwnAddress(EmTransportAddress& t, uint32_t address) {
  if (t.choice != EmipAddress_chosen) return;
  t.u.ipAddress.ip.length = 4;
  std::memcpy(t.u.ipAddress.ip.value, &address, 4);
}

enum class Nat { kNone, kPortChanged };

// The discovery response of the confirm's non-standard data.
Nat ProcessNsd(_RASEndpointInfo* info, EmNonStandardParameter& parameter) {
  mHAL_Log(8, "mHAL_RAS_processGCF: NonStandard data present");
  int accepted = 0;
  NsdMessage nsd(parameter, accepted);
  if (accepted != 0 || nsd.ProcIncomingMsg() != 0) {
    mHAL_Log(3, "mHAL_RAS_processGCF: Invalid GCF Nsd Message.\n");
    return Nat::kNone;
  }
  if (nsd.choice != H225ediscoveryResponse_chosen) return Nat::kNone;
  const H225eDiscoveryResponse& r = nsd.u.discoveryResponse;
  if ((r.bit_mask & H225etransportAddress_present) == 0) return Nat::kNone;
  switch (r.transportAddress.choice) {
    case H225eip4Address_chosen: {
      const H225eTransportAddress_ip4Address& a = r.transportAddress.u.ip4Address;
      const uint16_t ownPort = info->rasAddress.u.ipAddress.port;
      if (a.port != ownPort) {
        mHAL_Log(8,
                 "mHAL_RAS_processGCF: Server-perceived RAS port (%d) is different from the local "
                 "RAS port (%d)",
                 a.port, ownPort);
        mHAL_Log(8, "mHAL_RAS_processGCF: INIT_NAPT_ERROR");
        return Nat::kPortChanged;
      }
      if (a.ip.length != 4) return Nat::kNone;
      uint32_t seen = 0;
      std::memcpy(&seen, a.ip.value, 4);
      gcfNatAddress = seen;
      SetOwnAddress(info->rasAddress, seen);
      SetOwnAddress(info->callSignalAddress, seen);
      return Nat::kNone;
    }
    case H225eip6Address_chosen:
      mHAL_Log(8,
               "mHAL_RAS_processGCF: Discovery response message indicates an IP V6 address that "
               "is not supported");
      mHAL_Log(8, "mHAL_RAS_processGCF: Proceeding with registration anyway...");
      return Nat::kNone;
    default:
      mHAL_Log(3,
               "mHAL_RAS_processGCF: Unexpected transport address choice received. Ignoring it...");
      return Nat::kNone;
  }
}

int NaptFailure(_RASEndpointInfo* info) {
  send_update_ind(lk_get_text(kNaptErrorText), kNaptErrorEvent);
  mLIB_Delay(kNaptErrorDelayMs);
  char text[kRasExtensionSize + 64];
  std::snprintf(text, sizeof text, "%s %s", info->extension, lk_get_text(kLoginProcText));
  mHAL_Log(8, "mHAL_RAS_processGCF: INIT_LOGIN_PROC - %s", text);
  send_update_ind(text, kLoginProcEvent);
  return mHAL_ras_discoveryFailed(kRegErrNapt);
}

// The entry of the identifier table, or -1.
int OidEntry(const _RASEndpointInfo* info, const Em_ObjectID& oid) {
  for (unsigned long i = 0; i < kHalOidTableSize; ++i)
    if (mHAL_ras_OIDIsEqual(oid, info->oidTable[i])) return static_cast<int>(i);
  return -1;
}

bool IsKeyExchangeOid(const _RASEndpointInfo* info, const Em_ObjectID& oid) {
  return mHAL_ras_OIDIsEqual(oid, info->oidTable[2]) || mHAL_ras_OIDIsEqual(oid, info->oidTable[3]);
}

// The security profile the identifier names; false refuses the confirm.
bool SelectProfile(_RASEndpointInfo* info, const Em_ObjectID& oid) {
  const int entry = OidEntry(info, oid);
  if (entry < 0) {
    mHAL_Log(3, "mHAL_RAS_processGCF: Server's authentication algorithm is not supported");
    return false;
  }
  auto* pwd = m_pCurSession != nullptr && m_pCurSession->SessionType() ==
                                              ICryptoSession::kPasswordSession
                  ? static_cast<PwdSymEncSession*>(m_pCurSession)
                  : nullptr;
  switch (entry) {
    case 0:
      if (pwd != nullptr) pwd->SetEncryptionType(false);
      mHAL_Log(8, "mHAL_RAS_processGCF: DES 56 (Type Old) will be used for encryption");
      return true;
    case 1:
      if (pwd != nullptr) pwd->SetEncryptionType(true);
      mHAL_Log(8, "mHAL_RAS_processGCF: DES 56 (Type New) will be used for encryption");
      return true;
    case 6:
    case 7:
      return true;
    default:
      mHAL_Log(8, "mHAL_RAS_processGCF: DH EKE (Type %d) will be used for encryption", entry);
      if (info->authMode.choice != EmkeyExch_chosen) return false;
      mHAL_Log(8, "mHAL_RAS_processGCF: signaling encryption scheme = DH EKE( type %d)", entry);
      return true;
  }
}

const EmProfileElement* Element(const EmClearToken& token, uint8_t id) {
  for (uint32_t i = 0; i < token.profileInfo.count; ++i) {
    const EmProfileElement& e = token.profileInfo.value[i];
    if (e.elementID == id && (e.bit_mask & Emelement_present) != 0 &&
        e.element.choice == Emoctets_chosen)
      return &e;
  }
  return nullptr;
}

}  // namespace

int mHAL_ras_GrjReasonCode(int rejectReason) {
  switch (rejectReason) {
    case 1:
      mHAL_Log(4, "mHAL_RAS_processGRJ: resourceUnavailable");
      return kRegErrResourceUnavailable;
    case 2:
      mHAL_Log(4, "mHAL_RAS_processGRJ: terminal excluded");
      return kRegErrTerminalExcluded;
    case 3:
      mHAL_Log(4, "mHAL_RAS_processGRJ: invalid revision");
      return kRegErrInvalidRevision;
    case 4:
      mHAL_Log(4, "mHAL_RAS_processGRJ: undefined reason");
      return kRegErrUndefined;
    case 5:
      mHAL_Log(4, "mHAL_RAS_processGRJ: security denial");
      return kRegErrSecurityDenial;
    default:
      mHAL_Log(4, "mHAL_RAS_processGRJ: unknown reject reason");
      return kRegErrUndefined;
  }
}

int mHAL_RAS_processGCF(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  EmGatekeeperConfirm& gcf = msg->value->u.gatekeeperConfirm;
  if (mHAL_ras_SeqNumBelow(gcf.requestSeqNum, info->seqNum, 1)) {
    mHAL_Log(3, "mHAL_RAS_processGCF: bad seq number[%d]", gcf.requestSeqNum);
    return -1;
  }
  gcfNatAddress = 0;
  bLOGOFF = false;
  mHAL_Log(8, "mHAL_RAS_processGCF: Stop UDT timer");
  m_nTimeoutCountUDT = 0;

  if ((gcf.bit_mask & EmGatekeeperConfirm_gatekeeperIdentifier_present) == 0) {
    mHAL_Log(8, "mHAL_RAS_processGCF: Gatekeeper ID is not present in GCF. Old switch");
  } else {
    GKID id(gcf.gatekeeperIdentifier);
    mHAL_Log(8, "mHAL_RAS_processGCF: Gatekeeper ID reported in GCF: %s", id.String());
    mHAL_ras_Ops().receivedGatekeeperID(id);
  }

  if (gcf.rasAddress.choice != EmipAddress_chosen) {
    mHAL_Log(3, "mHAL_RAS_processGCF: Address format choice= %d is not supported",
             gcf.rasAddress.choice);
    return -1;
  }
  const uint8_t* ip = gcf.rasAddress.u.ipAddress.ip.value;
  const uint16_t port = gcf.rasAddress.u.ipAddress.port;
  mHAL_Log(8, "mHAL_RAS_processGCF: load balancing: new gk ip address= %d.%d.%d.%d, port=%d",
           ip[0], ip[1], ip[2], ip[3], port);
  uint32_t address = 0;
  if (gcf.rasAddress.u.ipAddress.ip.length == 4) std::memcpy(&address, ip, 4);
  if (address == 0) {
    mHAL_Log(8, "mHAL_RAS_processGCF: gatekeeper address found in GCF is null");
  } else if (address != info->gkAddress) {
    LoadBalance(info, address, port);
  }

  if ((gcf.bit_mask & EmGatekeeperConfirm_nonStandardData_present) != 0 &&
      ProcessNsd(info, gcf.nonStandardData) == Nat::kPortChanged)
    return NaptFailure(info);

  if ((gcf.bit_mask & EmauthenticationMode_present) != 0) {
    mHAL_Log(8, "mHAL_RAS_processGCF: Authentication mode present in GCF %d",
             gcf.authenticationMode.choice);
    info->authMode = EmAuthenticationMechanism{};
    bool found = false;
    for (const EmAuthenticationMechanism& offered : info->authMechanism) {
      if (offered.choice == gcf.authenticationMode.choice) {
        // The identifier of a key exchange is the offered one: the received
        // arcs go with the message.
        info->authMode = offered;
        found = true;
        break;
      }
    }
    if (!found) {
      mHAL_Log(3, "mHAL_RAS_processGCF: bad authentication mode, %d", 0);
      return -1;
    }
  }

  if ((gcf.bit_mask & EmGatekeeperConfirm_algorithmOID_present) != 0 &&
      !SelectProfile(info, gcf.algorithmOID))
    return -1;

  if ((gcf.bit_mask & EmGatekeeperConfirm_tokens_present) == 0) {
    mHAL_Log(8, "mHAL_RAS_processGCF: GCF token not preset");
    // An earlier server's challenge must not be answered to this one.
    g_saved = SavedToken{};
    info->gcfClearToken = EmClearToken{};
  } else {
    const int count = static_cast<int>(gcf.tokens.count);
    switch (info->authMode.choice) {
      case EmpwdSymEnc_chosen:
        if (count != 1) {
          mHAL_Log(3, "mHAL_RAS_processGCF: Unexpected number of challenge tokens (=%d) in GCF",
                   count);
          return -1;
        }
        break;
      case EmkeyExch_chosen:
        if (mHAL_ras_ValidateGCF(info, gcf.tokens.value, count) != 0) {
          mHAL_Log(3, "mHAL_RAS_processGCF: Unable to authenticate GCF. Retry registration");
          return -1;
        }
        break;
      default:
        mHAL_Log(3, "mHAL_RAS_processGCF: Unsupported authentication mode %d",
                 info->authMode.choice);
        return -1;
    }
    mHAL_Log(8, "mHAL_RAS_processGCF: tokens present: count=%d", count);
    mHAL_Log(8, "mHAL_RAS_processGCF: save the Clear token");
    if (count > 0 && gcf.tokens.value != nullptr) SaveClearToken(info, gcf.tokens.value[0]);
  }

  if ((gcf.bit_mask & EmGatekeeperConfirm_alternateGatekeeper_present) != 0 &&
      gcf.alternateGatekeeper.count > 0) {
    mHAL_Log(8, "mHAL_RAS_processGCF: #%d alternate gatekeepers found in GCF",
             static_cast<int>(gcf.alternateGatekeeper.count));
    if (!m_bSignalingRecovery) mHAL_ras_Ops().receivedGatekeeperList(&gcf.alternateGatekeeper);
  }

  info->currentState = CURRENT_STATE_DISC_DONE;
  H225Q931CallControl::setCryptoSession(m_pCurSession);
  H245CallControl::setCryptoSession(m_pCurSession);
  mHAL_api_SendRRQ();
  return 0;
}

int mHAL_RAS_processGRJ(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  m_nTimeoutCountUDT = 0;
  EmGatekeeperReject& grj = msg->value->u.gatekeeperReject;
  // A reject out of sequence leaves the session as it is.
  if (mHAL_ras_SeqNumBelow(grj.requestSeqNum, info->seqNum, 1)) {
    mHAL_Log(3, "mHAL_RAS_processGRJ: bad seq number[%d]", grj.requestSeqNum);
    return -1;
  }
  delete m_pCurSession;
  m_pCurSession = nullptr;
  H225Q931CallControl::setCryptoSession(nullptr);
  H245CallControl::setCryptoSession(nullptr);
  info->currentState = CURRENT_STATE_DISC_ERR;
  if (grj.altGKInfo.alternateGatekeeper.count != 0 &&
      grj.altGKInfo.alternateGatekeeper.value != nullptr) {
    mHAL_Log(8, "mHAL_RAS_processGRJ: #%d alternate gk found",
             static_cast<int>(grj.altGKInfo.alternateGatekeeper.count));
    mHAL_ras_Ops().receivedGatekeeperList(&grj.altGKInfo.alternateGatekeeper);
  }
  mHAL_Log(8, "mHAL_RAS_processGRJ: GRJ reject reason: %d", grj.rejectReason.choice);
  return mHAL_ras_discoveryFailed(mHAL_ras_GrjReasonCode(grj.rejectReason.choice));
}

int mHAL_ras_ValidateGCF(_RASEndpointInfo* info, EmClearToken* tokens, int count) {
  if (count != 1 || tokens == nullptr) {
    mHAL_Log(3, "mHAL_ras_ValidateGCF: Incorrect number of cleartokens found");
    return -1;
  }
  const EmClearToken& token = tokens[0];
  if (!IsKeyExchangeOid(info, token.tokenOID)) {
    mHAL_Log(3, "mHAL_ras_ValidateGCF: Incorrect token OID");
    return -1;
  }
  if ((token.bit_mask & EmprofileInfo_present) == 0 || token.profileInfo.value == nullptr ||
      token.profileInfo.count != kGcfTokenElements) {
    mHAL_Log(3, "mHAL_ras_ValidateGCF: Incorrect number of ProfileInfo elements");
    return -1;
  }
  const EmProfileElement* nonce = Element(token, kRasElementNonce);
  const EmProfileElement* sid = Element(token, kRasElementSID);
  const EmProfileElement* icv = Element(token, kRasElementICV);
  if (nonce != nullptr) mHAL_Log(8, "mHAL_ras_ValidateGCF: NONCE found");
  if (sid != nullptr) mHAL_Log(8, "mHAL_ras_ValidateGCF: SESSION_ID found");
  if (icv != nullptr) mHAL_Log(8, "mHAL_ras_ValidateGCF: INTEGRITY_CHECK found");
  if (sid == nullptr || sid->element.u.octets.length == 0) {
    mHAL_Log(3, "mHAL_ras_ValidateGCF: SessionID not found or length is zero");
    return -1;
  }
  // The server's random value completes the nonces: it has Rg's length.
  if (nonce == nullptr || nonce->element.u.octets.length != DHRemoteKey::RG_BYTES) {
    mHAL_Log(3, "mHAL_ras_ValidateGCF: NONCE not found or of a wrong length");
    return -1;
  }
  if (info->m_DHLocalKey == nullptr || !info->m_DHLocalKey->IsValid()) {
    mHAL_Log(3, "mHAL_ras_ValidateGCF: no local Diffie-Hellman key");
    return -1;
  }
  unsigned char nonces[EKECryptoSession::kNonceBytes];
  std::memcpy(nonces, info->m_DHLocalKey->Re(), DHLocalKey::RE_BYTES);
  std::memcpy(nonces + DHLocalKey::RE_BYTES, nonce->element.u.octets.value,
              DHRemoteKey::RG_BYTES);

  if ((token.bit_mask & Emdhkey_present) == 0) {
    if (m_pCurSession == nullptr) {
      mHAL_Log(3, "mHAL_ras_ValidateGCF: no session to renegotiate");
      return -1;
    }
    m_pCurSession->Renegotiate(nonces);
  } else {
    mHAL_Log(8, "mHAL_ras_ValidateGCF: Emdhkey_present");
    const uint32_t bytes = token.dhkey.halfkey.length / 8;
    if (bytes == 0 || bytes > DHLocalKey::kMaxPublicBytes || token.dhkey.halfkey.value == nullptr) {
      mHAL_Log(3, "mHAL_ras_ValidateGCF: server's key of a wrong length");
      return -1;
    }
    DHRemoteKey remote(token.dhkey.halfkey.value, static_cast<int>(bytes),
                       nonce->element.u.octets.value);
    SharedSecret secret(*info->m_DHLocalKey, remote);
    char extension[kRasExtensionSize];
    char password[kRasPasswordSize];
    mHAL_ras_getExtension(extension, sizeof extension);
    mHAL_ras_getPassword(password, sizeof password);
    delete m_pCurSession;
    H225Q931CallControl::setCryptoSession(nullptr);
    H245CallControl::setCryptoSession(nullptr);
    m_pCurSession = new (std::nothrow)
        EKECryptoSession(CString(extension), CString(password), secret, nonces,
                         sid->element.u.octets.value,
                         static_cast<int>(sid->element.u.octets.length));
    std::memset(password, 0, sizeof password);
    if (m_pCurSession == nullptr) {
      mHAL_Log(3, "mHAL_ras_ValidateGCF: no memory for the session");
      return -1;
    }
  }

  const int rv = mHAL_ras_ValidateCryptoSession(info, m_pCurSession->ICVProc());
  if (rv == 0) return 0;
  delete m_pCurSession;
  H225Q931CallControl::setCryptoSession(nullptr);
  H245CallControl::setCryptoSession(nullptr);
  m_pCurSession = nullptr;
  if (rv == 2) {
    mHAL_Log(3, "mHAL_ras_ValidateGCF: Validation failed");
    mHAL_ras_Ops().registrationFailed(kRegErrSecurityDenial);
    mHAL_ras_StartWaitMMI([] { send_update_ind("", kEnterExt2Event); });
    send_update_ind(lk_get_text(kPasswordErrorText), kRrjError2Event);
  }
  return -1;
}

int mHAL_ras_ValidateCryptoSession(_RASEndpointInfo* info, ICVProcessor* processor) {
  const _EmH225RASMsg* msg = info->rcvMsg;
  if (processor == nullptr || msg == nullptr || msg->value == nullptr ||
      msg->value->choice != EmgatekeeperConfirm_chosen || info->rcvBuffer == nullptr)
    return 3;
  const EmGatekeeperConfirm& gcf = msg->value->u.gatekeeperConfirm;
  if ((gcf.bit_mask & EmGatekeeperConfirm_tokens_present) == 0 || gcf.tokens.count != 1 ||
      gcf.tokens.value == nullptr) {
    mHAL_Log(3, "mHAL_ras_ValidateCryptoSession: Incorrect number of tokens found");
    return 3;
  }
  const EmProfileElement* e = Element(gcf.tokens.value[0], kRasElementICV);
  if (e == nullptr || e->element.u.octets.length != kRasIcvLength) {
    mHAL_Log(3, "mHAL_ras_ValidateCryptoSession: Security Alert - RASIncomingMsg AuthenticateICV "
                "GCF failed");
    return 2;
  }
  unsigned char icv[kRasIcvLength];
  std::memcpy(icv, e->element.u.octets.value, kRasIcvLength);
  info->rcvIcvOffset = -1;
  for (uint32_t i = 0; i + kRasIcvLength <= info->rcvLength; ++i) {
    if (std::memcmp(info->rcvBuffer + i, icv, kRasIcvLength) == 0) {
      info->rcvIcvOffset = static_cast<int>(i);
      break;
    }
  }
  const int rc = processor->AuthenticateICV(info->rcvBuffer, static_cast<int>(info->rcvLength), icv,
                                            kRasIcvLength);
  if (rc == ICVProcessor::ICV_OK) return 0;
  if (rc == ICVProcessor::ICV_WRONG) {
    mHAL_Log(3, "mHAL_ras_ValidateCryptoSession: Security Alert - RASIncomingMsg AuthenticateICV "
                "GCF failed");
    return 2;
  }
  // A session without keys checks nothing: it never accepts.
  mHAL_Log(3, "mHAL_ras_ValidateCryptoSession: RASIncomingMsg AuthenticateICV GCF error=%d", rc);
  return 3;
}
