/*
 * Fills in the bodies of outgoing RAS requests and frees a message record with what it owns. The
 * init functions write into msg->value, pointing partly at fields of the endpoint record and
 * partly at memory listed in the message's parts, so the endpoint record must stay unchanged until
 * the message is encoded. mHAL_ras_init_grq replaces the global session, and mHAL_ras_init_rrq
 * later picks its token by the type of the session then current. Under an EKE session the token
 * holds a copy of the pattern m_ras_ICV, which marks the place of the check value in the encoded
 * bytes. If that pattern is not unique there, mHAL_ras_ReBuildMsg changes it for another encoding.
 */
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/security/dh_key.h"
#include "libmerrow/security/eke_key.h"
#include "libmerrow/security/pwd_sym_enc_session.h"

// Any fixed pattern that the integrity computation finds once in an
// encoding.
unsigned char m_ras_ICV[kRasIcvLength] = {0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96,
                                          0x0F, 0xF0, 0x55, 0xAA, 0x33, 0xCC};
// Any value but 1 makes the next UnregistrationRequest go out without a token; mHAL_ras_init_urq
// sets it back to 1 when it completes, so the exception covers one request.
int m_UrqIcvValidateState = 1;

// The memory a message owns besides its value. The entries of blocks come from calloc and nsd from
// new, so they are released differently; icv points into one of the blocks and must not be freed
// on its own.
struct mHAL_RASMsgParts {
  std::vector<void*> blocks;
  NsdMessage* nsd = nullptr;
  unsigned char* icv = nullptr;  // the placeholder copy inside the token
};

namespace {

constexpr int kRasBuildTokenFailed = 47;
constexpr uint32_t kUnicodeScript = 67109047;  // bits 0, 1, 2, 4, 5, 7 and 26
constexpr uint16_t kGatekeeperDiscoveryPort = 1718;
constexpr size_t kMaxEncryptedPassword = 256;

// The profile element of the GatekeeperRequest token that holds the EKE
// initialisation vector.
constexpr uint8_t kElementIV = 1;

// The cast is not checked, so msg must be a record made by mHAL_ras_NewMsg.
mHAL_RASMsg* Rec(_EmH225RASMsg* msg) { return static_cast<mHAL_RASMsg*>(msg); }

// Gives zeroed memory that lives as long as the message. Since each block is listed in parts, a
// builder that fails halfway just returns and leaves the cleanup to mHAL_ras_DeleteMsgRecord. Null
// comes back for size 0, for a record without parts and when memory is short.
void* Alloc(_EmH225RASMsg* msg, size_t size) {
  mHAL_RASMsgParts* parts = Rec(msg)->parts;
  if (parts == nullptr || size == 0) return nullptr;
  void* p = std::calloc(1, size);
  if (p == nullptr) return nullptr;
  try {
    // The list may need to grow and throw; the block is then freed here, as nothing else would
    // know of it.
    parts->blocks.push_back(p);
  } catch (const std::bad_alloc&) {
    std::free(p);
    return nullptr;
  }
  return p;
}

// No constructor runs, so T must be a plain structure for which all zeros is a valid start; a zero
// bit_mask means that no optional field is present.
template <class T>
T* AllocArray(_EmH225RASMsg* msg, size_t count) {
  return static_cast<T*>(Alloc(msg, sizeof(T) * count));
}

// Empty input gives null just like lack of memory, so callers take both as failure.
uint8_t* CopyBytes(_EmH225RASMsg* msg, const void* bytes, size_t n) {
  auto* p = static_cast<uint8_t*>(Alloc(msg, n));
  if (p != nullptr) std::memcpy(p, bytes, n);
  return p;
}

// A fresh NsdMessage on the parameter, owned by the record; null when no
// memory.
NsdMessage* NewNsd(_EmH225RASMsg* msg, EmNonStandardParameter& parameter) {
  mHAL_RASMsgParts* parts = Rec(msg)->parts;
  // At most one NsdMessage belongs to a record; a second call drops the first, and pointers to
  // that one are then dead.
  delete parts->nsd;
  parts->nsd = new (std::nothrow) NsdMessage(parameter);
  return parts->nsd;
}

bool IsEke() {
  return m_pCurSession != nullptr && m_pCurSession->SessionType() == ICryptoSession::kEkeSession;
}

// The element keeps the pointer and copies nothing, so bytes must come from the message's own
// blocks rather than from a local buffer.
EmProfileElement OctetsElement(uint8_t id, uint8_t* bytes, uint32_t n) {
  EmProfileElement e{};
  e.bit_mask = Emelement_present;
  e.elementID = id;
  e.element.choice = Emoctets_chosen;
  e.element.u.octets.length = n;
  e.element.u.octets.value = bytes;
  return e;
}

// The EKE session token: the session identifier and a copy of the
// placeholder. False when the session gives no identifier or memory is
// short.
bool BuildEkeToken(_RASEndpointInfo* info, _EmH225RASMsg* msg, EmSeqOfClearToken& tokens) {
  const unsigned char* sid = m_pCurSession->SID();
  const int sidLength = m_pCurSession->SIDLength();
  if (sid == nullptr || sidLength <= 0) return false;
  auto* token = AllocArray<EmClearToken>(msg, 1);
  auto* elements = AllocArray<EmProfileElement>(msg, 2);
  uint8_t* sidCopy = CopyBytes(msg, sid, static_cast<size_t>(sidLength));
  uint8_t* icv = CopyBytes(msg, m_ras_ICV, kRasIcvLength);
  // The four allocations are tested together, because those that succeeded are already listed in
  // parts and go with the message.
  if (token == nullptr || elements == nullptr || sidCopy == nullptr || icv == nullptr) return false;
  elements[0] = OctetsElement(kRasElementSID, sidCopy, static_cast<uint32_t>(sidLength));
  elements[1] = OctetsElement(kRasElementICV, icv, kRasIcvLength);
  token->tokenOID = info->oidTable[3];
  token->bit_mask = EmprofileInfo_present;
  token->profileInfo.count = 2;
  token->profileInfo.value = elements;
  tokens.count = 1;
  tokens.value = token;
  // Stored last, so mHAL_ras_MsgHasICV reports a placeholder only for a finished token;
  // mHAL_ras_ReBuildMsg writes through this pointer.
  Rec(msg)->parts->icv = icv;
  return true;
}

// The GatekeeperRequest's token: the public value under the password's EKE
// key, Re and the vector. False when a key step fails.
bool BuildGrqToken(_RASEndpointInfo* info, _EmH225RASMsg* msg, const char* password,
                   EmSeqOfClearToken& tokens) {
  // The local Diffie-Hellman key must be in the record before the request is built; it supplies
  // both the public value and Re.
  if (info->m_DHLocalKey == nullptr || !info->m_DHLocalKey->IsValid()) {
    mHAL_Log(3, "mHAL_ras_init_grq: GRQMsg unable to build message with EKEKey");
    return false;
  }
  EKEKey eke(*info->m_DHLocalKey, password, static_cast<unsigned>(strnlen(password, kRasPasswordSize)));
  unsigned char key[DHLocalKey::kMaxPublicBytes];
  // Goes in as the size of the buffer and is read back as the number of bytes used; reLength and
  // ivLength work the same way.
  int keyLength = sizeof key;
  if (!eke.IsValid() || !eke.EncKey(key, keyLength) || keyLength <= 0) {
    mHAL_Log(3, "mHAL_ras_init_grq: GRQMsg unable to build message with EKEKey");
    return false;
  }
  unsigned char re[DHLocalKey::RE_BYTES];
  int reLength = sizeof re;
  if (!info->m_DHLocalKey->Re(re, reLength)) {
    mHAL_Log(3, "mHAL_ras_init_grq: GRQMsg unable to build message with  Re");
    return false;
  }
  unsigned char iv[EKEKey::IV_BYTES];
  int ivLength = sizeof iv;
  if (!eke.IV(iv, ivLength)) {
    mHAL_Log(3, "mHAL_ras_init_grq: GRQMsg unable to build message with IV");
    return false;
  }
  // The key, Re and the vector sit in local arrays that end with this function, so the token gets
  // copies that last until the message is deleted.
  auto* token = AllocArray<EmClearToken>(msg, 1);
  auto* elements = AllocArray<EmProfileElement>(msg, 2);
  uint8_t* halfkey = CopyBytes(msg, key, static_cast<size_t>(keyLength));
  uint8_t* reCopy = CopyBytes(msg, re, static_cast<size_t>(reLength));
  uint8_t* ivCopy = CopyBytes(msg, iv, static_cast<size_t>(ivLength));
  if (token == nullptr || elements == nullptr || halfkey == nullptr || reCopy == nullptr ||
      ivCopy == nullptr)
    return false;
  token->tokenOID = info->oidTable[3];
  token->bit_mask = Emdhkey_present | EmprofileInfo_present;
  // A half key is a bit string, so its length counts bits while the copy above counts bytes: a
  // 1024-bit value has length 1024 and fills 128 bytes.
  token->dhkey.halfkey.length = static_cast<uint32_t>(eke.EKeyBits());
  token->dhkey.halfkey.value = halfkey;
  elements[0] = OctetsElement(kRasElementNonce, reCopy, static_cast<uint32_t>(reLength));
  elements[1] = OctetsElement(kElementIV, ivCopy, static_cast<uint32_t>(ivLength));
  token->profileInfo.count = 2;
  token->profileInfo.value = elements;
  tokens.count = 1;
  tokens.value = token;
  return true;
}

void LogAddress(const char* what, const EmTransportAddress& a) {
  // Reads the IPv4 member of the union without looking at the choice, so the caller must pass an
  // IPv4 address.
  const uint8_t* ip = a.u.ipAddress.ip.value;
  mHAL_Log(8, "mHAL_ras_init_rrq: %s - port = %d, address = %d.%d.%d.%d", what,
           a.u.ipAddress.port, ip[0], ip[1], ip[2], ip[3]);
}

// Six bytes of a colon-separated hexadecimal text; false when it is not one.
bool ParseMac(const char* text, uint8_t out[6]) {
  unsigned v[6];
  // All six fields have to convert: 00:1b:4f:0a:0b:0c gives the bytes 00 1b 4f 0a 0b 0c, while a
  // text with five fields gives false and leaves out untouched. Text after the sixth field is
  // ignored.
  if (std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return false;
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(v[i]);
  return true;
}

// True when the GatekeeperConfirm left a challenge token to answer; a GCF
// without tokens leaves none.
bool HasChallenge(const _RASEndpointInfo* info) {
  return info->gcfClearToken.tokenOID.count > 0 && info->gcfClearToken.tokenOID.value != nullptr;
}

bool HasEndpointId(const _RASEndpointInfo* info) {
  return info->endpointIdentifier.length > 0 && info->endpointIdentifier.value != nullptr;
}

}  // namespace

mHAL_RASMsg* mHAL_ras_NewMsg() {
  auto* msg = new (std::nothrow) mHAL_RASMsg{};
  if (msg == nullptr) return nullptr;
  // Zero filling matters: the init functions add bits to bit_mask with |= and rely on its being 0
  // at the start.
  msg->value = static_cast<EmRasMessage*>(std::calloc(1, sizeof(EmRasMessage)));
  msg->valueAreaLength = sizeof(EmRasMessage);
  msg->parts = new (std::nothrow) mHAL_RASMsgParts;
  msg->ownResult = new (std::nothrow) EmRASFsmResult{};
  if (msg->value == nullptr || msg->parts == nullptr || msg->ownResult == nullptr) {
    // A half-made record can be passed on, because members not yet set are null and the delete
    // function copes with null in each of them.
    mHAL_ras_DeleteMsgRecord(msg);
    return nullptr;
  }
  // The link back lets mHAL_ras_DeleteMsg find the message from its result.
  msg->ownResult->msgPtr = msg;
  return msg;
}

// Returns 0 or a build error code. On an error nothing is freed here, and the message with its
// partial contents is still the caller's to delete.
int mHAL_ras_init_grq(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  char extension[kRasExtensionSize];
  char password[kRasPasswordSize];
  mHAL_ras_getExtension(extension, sizeof extension);
  mHAL_ras_getPassword(password, sizeof password);
  // Despite its name, this turns the key exchange on: with the setting at 0 and an extension, the
  // request offers two mechanisms and carries a key token; with another setting it offers only the
  // password mechanism and no token.
  const bool secureOff = mHAL_cfg_getSigEncryption() == 0;
  const bool named = extension[0] != '\0';

  if (m_pCurSession != nullptr) {
    mHAL_Log(8, "mHAL_ras_init_grq: delete previous PwdSysEncSession");
    delete m_pCurSession;
    // Both call controls are given null along with the global pointer, so that neither goes on
    // using the deleted session.
    H225Q931CallControl::setCryptoSession(nullptr);
    H245CallControl::setCryptoSession(nullptr);
    m_pCurSession = nullptr;
  }
  if (secureOff && named)
    m_pCurSession = new (std::nothrow) PwdSymEncSession(CString(extension), CString(password));
  else
    m_pCurSession = new (std::nothrow) PwdSymEncSession(CString(password));
  // The clear password is wiped from the stack as soon as the session is made; the token step
  // below fetches it again into a buffer of its own.
  std::memset(password, 0, sizeof password);

  EmGatekeeperRequest& grq = msg->value->u.gatekeeperRequest;
  grq.protocolIdentifier = info->protocolIdentifier;
  grq.rasAddress = info->rasAddressSaved;
  grq.endpointType = info->terminalType;
  if (!named) {
    mHAL_Log(8, "mHAL_ras_init_grq: Attempting Unnamed Registration GRQ");
  } else {
    mHAL_Log(8, "mHAL_ras_init_grq: Attempting named Registration GRQ");
    grq.bit_mask |= EmGatekeeperRequest_endpointAlias_present |
                    EmGatekeeperRequest_authenticationCapability_present | EmalgorithmOIDs_present;
    grq.endpointAlias.count = 1;
    // Points into the endpoint record instead of at a copy, as do the mechanism and algorithm
    // lists below.
    grq.endpointAlias.value = &info->terminalAlias;
    info->authMechanism[0].choice = EmpwdSymEnc_chosen;
    if (secureOff) {
      info->authMechanism[1].choice = EmkeyExch_chosen;
      info->authMechanism[1].u.keyExch = info->oidTable[3];
    }
    grq.authenticationCapability.count = secureOff ? 2 : 1;
    grq.authenticationCapability.value = info->authMechanism;
    // Offers the first two entries of the table, the same two among which mHAL_ras_init_rrq
    // chooses when it answers the challenge.
    grq.algorithmOIDs.count = 2;
    grq.algorithmOIDs.value = info->oidTable;
  }
  // The identifier is named only when the request goes to the discovery port 1718 and the record
  // has one; on another port it is left out even if known.
  if (info->gkPort == kGatekeeperDiscoveryPort && info->gatekeeperIdentifier.length > 0) {
    grq.bit_mask |= EmGatekeeperRequest_gatekeeperIdentifier_present;
    grq.gatekeeperIdentifier = info->gatekeeperIdentifier;
  }

  NsdMessage* nsd = NewNsd(msg, grq.nonStandardData);
  if (nsd == nullptr) {
    mHAL_Log(3, "mHAL_ras_init_grq: unable to allocate NsdMessage");
    return kRasBuildNsdAllocFailed;
  }
  grq.bit_mask |= EmGatekeeperRequest_nonStandardData_present;
  nsd->choice = H225ediscoveryRequest_chosen;
  nsd->u.discoveryRequest.bit_mask = H225enatTerminal_present;
  // Encoding comes after choice and contents are set, since later changes to nsd would not be in
  // the encoded data.
  if (nsd->Encode() != 0) {
    mHAL_Log(3, "mHAL_ras_init_grq: failed to encode NsdMessage");
    return kRasBuildNsdEncodeFailed;
  }

  if (secureOff && named) {
    char pwd[kRasPasswordSize];
    mHAL_ras_getPassword(pwd, sizeof pwd);
    const bool built = BuildGrqToken(info, msg, pwd, grq.tokens);
    std::memset(pwd, 0, sizeof pwd);
    if (!built) return kRasBuildTokenFailed;
    grq.bit_mask |= EmGatekeeperRequest_tokens_present;
  }
  return 0;
}

// Builds two forms. A keep-alive stops after the addresses, an EKE token if there is one and the
// endpoint identifier; a full registration goes on to the alias, the token for the session type
// and the login data. Returns 0 or a build error code.
int mHAL_ras_init_rrq(_RASEndpointInfo* info, _EmH225RASMsg* msg, bool keepAlive) {
  EmRegistrationRequest& rrq = msg->value->u.registrationRequest;
  rrq.discoveryComplete = true;
  rrq.protocolIdentifier = info->protocolIdentifier;
  rrq.callSignalAddress.count = 1;
  rrq.callSignalAddress.value = &info->callSignalAddress;
  rrq.rasAddress.count = 1;
  rrq.rasAddress.value = &info->rasAddress;
  rrq.terminalType = info->terminalType;
  rrq.endpointVendor = info->vendor;
  rrq.bit_mask |= EmkeepAlive_present;
  rrq.keepAlive = keepAlive;
  LogAddress("rasAddress", info->rasAddress);
  LogAddress("callSignalAddress", info->callSignalAddress);
  const bool named = info->extension[0] != '\0';

  if (keepAlive) {
    if (!named) {
      mHAL_Log(8, "mHAL_ras_init_rrq: Attempting Unnamed Registration KARRQ");
    } else {
      mHAL_Log(8, "mHAL_ras_init_rrq: Creating Named Registration KARRQ");
      // Under a password session the keep-alive carries no token; only the EKE session signs it.
      if (IsEke()) {
        if (!BuildEkeToken(info, msg, rrq.tokens)) return kRasBuildTokenFailed;
        rrq.bit_mask |= EmRegistrationRequest_tokens_present;
      }
    }
    // Only the keep-alive names the identifier held in the record; the full registration below
    // goes out without it.
    if (HasEndpointId(info)) {
      rrq.bit_mask |= EmRegistrationRequest_endpointIdentifier_present;
      rrq.endpointIdentifier = info->endpointIdentifier;
    }
    return 0;
  }

  if (!named) {
    mHAL_Log(8, "mHAL_ras_init_rrq: Attempting Unnamed Registration RRQ");
  } else {
    mHAL_Log(8, "mHAL_ras_init_rrq: Creating Named Registration RRQ");
    rrq.bit_mask |= EmRegistrationRequest_terminalAlias_present;
    rrq.terminalAlias.count = 1;
    rrq.terminalAlias.value = &info->terminalAlias;
    // With no session the type is -1, which matches no profile: the last branch logs it and the
    // request goes out without a token.
    const int type = m_pCurSession != nullptr ? m_pCurSession->SessionType() : -1;
    // Tested before the password branch because EncryptPasswd works on the stored challenge and
    // would have nothing to answer here.
    if (type == ICryptoSession::kPasswordSession && !HasChallenge(info)) {
      mHAL_Log(8, "mHAL_ras_init_rrq: ICryptoSession::PWD_SYM_ENC");
      mHAL_Log(8, "mHAL_ras_init_rrq: no challenge from the gatekeeper, no password token");
    } else if (type == ICryptoSession::kPasswordSession) {
      mHAL_Log(8, "mHAL_ras_init_rrq: ICryptoSession::PWD_SYM_ENC");
      auto* session = static_cast<PwdSymEncSession*>(m_pCurSession);
      unsigned char answer[kMaxEncryptedPassword];
      // The order counts: the length is known only after encryption, and it must lie between 1 and
      // 256 before the copy into answer. A length of 257 is refused, not cut.
      if (session->EncryptPasswd(info->gcfClearToken) != 0 ||
          session->EncryptedPasswdLen() == 0 ||
          session->EncryptedPasswdLen() > kMaxEncryptedPassword ||
          !session->EncryptedPasswd(answer, static_cast<int>(session->EncryptedPasswdLen()))) {
        mHAL_Log(3, "mHAL_ras_init_rrq: unable to encrypt the password");
        return kRasBuildTokenFailed;
      }
      const unsigned length = session->EncryptedPasswdLen();
      auto* token = AllocArray<EmCryptoH323Token>(msg, 1);
      uint8_t* data = CopyBytes(msg, answer, length);
      // Wiped only after the copy was made, and before the test for missing memory, so that the
      // failure path leaves nothing behind either.
      std::memset(answer, 0, sizeof answer);
      if (token == nullptr || data == nullptr) return kRasBuildTokenFailed;
      int entry = 0;
      // The algorithm named in the token has to match the one used: type 1 takes table entry 0 and
      // type 2 entry 1. An unknown type is logged and keeps entry 0.
      switch (session->EncryptionType()) {
        case 1: entry = 0; break;
        case 2: entry = 1; break;
        default:
          mHAL_Log(8, "mHAL_ras_init_rrq: unknown OID %d for crypto session",
                   session->EncryptionType());
          break;
      }
      token->choice = EmcryptoEPPwdEncr_chosen;
      token->u.cryptoEPPwdEncr.algorithmOID = info->oidTable[entry];
      token->u.cryptoEPPwdEncr.encryptedData.length = length;
      token->u.cryptoEPPwdEncr.encryptedData.value = data;
      rrq.bit_mask |= EmRegistrationRequest_cryptoTokens_present;
      rrq.cryptoTokens.count = 1;
      rrq.cryptoTokens.value = token;
    } else if (type == ICryptoSession::kEkeSession) {
      mHAL_Log(8, "mHAL_ras_init_rrq: ICryptoSession::DH_EKE");
      if (!BuildEkeToken(info, msg, rrq.tokens)) return kRasBuildTokenFailed;
      rrq.bit_mask |= EmRegistrationRequest_tokens_present;
    } else {
      mHAL_Log(4, "mHAL_ras_init_rrq: Unknown Security profile");
    }
  }

  rrq.bit_mask |= EmRegistrationRequest_willSupplyUUIEs_present;
  rrq.willSupplyUUIEs = false;
  NsdMessage* nsd = NewNsd(msg, rrq.nonStandardData);
  if (nsd == nullptr) {
    mHAL_Log(3, "mHAL_ras_init_rrq: unable to allocate NsdMessage");
    return kRasBuildNsdAllocFailed;
  }
  rrq.bit_mask |= EmRegistrationRequest_nonStandardData_present;
  nsd->choice = H225eloginRequest_chosen;
  H225eLoginRequest& login = nsd->u.loginRequest;
  login.forceLogin = info->forcedLogin != 0;
  login.audioCapable = true;
  login.callSigProtocol.choice = H225eh323AnnexL_P_chosen;
  if (info->voicePathDest[0] != '\0') {
    login.bit_mask |= H225evoicePathDest_present;
    // Takes at most 24 characters, and fewer if the field is smaller; the result is terminated in
    // either case.
    std::snprintf(login.voicePathDest, sizeof login.voicePathDest, "%.24s", info->voicePathDest);
  }
  // Starts out empty, so if no address is written the parse fails and the request simply goes
  // without the macAddress field.
  char mac[128] = {};
  mHAL_init_getMAC(mac);
  uint8_t macBytes[6];
  if (ParseMac(mac, macBytes)) {
    login.bit_mask |= H225emacAddress_present;
    login.macAddress.length = 6;
    std::memcpy(login.macAddress.value, macBytes, 6);
  }
  mHAL_Log(8, "mHAL_ras_init_rrq: MAC - %s", mac);
  login.bit_mask |= H225eLoginRequest_signalingChannelRecoveryAlgorithmVersion_present;
  login.signalingChannelRecoveryAlgorithmVersion = 1;
  login.bit_mask |= H225econnectionType_present | H225eemergencyCallHandling_present;
  login.connectionType.choice = H225elan_chosen;
  login.emergencyCallHandling.choice = H225eemerExtension_chosen;
  const bool offHook = OffHook() != 0;
  // Only the present bit is set, with no value beside it; the bit alone tells the server that the
  // phone is off hook.
  if (offHook) login.bit_mask |= H225eLoginRequest_callPresent_present;
  mHAL_Log(8, "mHAL_ras_init_rrq: Call presence state sent to the server - %s",
           offHook ? "true" : "false");
  login.bit_mask |= H225eunicodeScript_present | H225ettiCapable_present;
  login.unicodeScript = kUnicodeScript;
  // The login data is encoded last, once the optional fields and their bits are complete.
  if (nsd->Encode() != 0) {
    mHAL_Log(3, "mHAL_ras_init_rrq: failed to encode NsdMessage");
    return kRasBuildNsdEncodeFailed;
  }
  return 0;
}

// Returns 0 or a build error code. The request goes out under the current session, so that session
// must still exist when this is called.
int mHAL_ras_init_urq(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  EmUnregistrationRequest& urq = msg->value->u.unregistrationRequest;
  urq.callSignalAddress.count = 1;
  urq.callSignalAddress.value = &info->callSignalAddress;
  if (HasEndpointId(info)) {
    urq.bit_mask |= EmUnregistrationRequest_endpointIdentifier_present;
    urq.endpointIdentifier = info->endpointIdentifier;
  }
  NsdMessage* nsd = NewNsd(msg, urq.nonStandardData);
  if (nsd == nullptr) {
    mHAL_Log(3, "mHAL_ras_init_urq: unable to allocate NsdMessage");
    return kRasBuildNsdAllocFailed;
  }
  nsd->choice = H225elogoutRequest_chosen;
  nsd->u.logoutRequest.forceLogout = info->forcedLogin != 0;
  // Unlike in the other requests, a failed encoding is no error here: the present bit stays clear
  // and the logout goes out without the extra data.
  if (nsd->Encode() == 0) urq.bit_mask |= EmUnregistrationRequest_nonStandardData_present;
  if (m_UrqIcvValidateState == 1 && IsEke()) {
    if (!BuildEkeToken(info, msg, urq.tokens)) return kRasBuildTokenFailed;
    urq.bit_mask |= EmUnregistrationRequest_tokens_present;
  }
  m_UrqIcvValidateState = 1;
  return 0;
}

int mHAL_ras_init_nsm(_RASEndpointInfo* info, _EmH225RASMsg* msg) {
  EmNonStandardMessage& nsm = msg->value->u.nonStandardMessage;
  if (IsEke()) {
    if (!BuildEkeToken(info, msg, nsm.tokens)) return kRasBuildTokenFailed;
    nsm.bit_mask |= EmNonStandardMessage_tokens_present;
  }
  NsdMessage* nsd = NewNsd(msg, nsm.nonStandardData);
  if (nsd == nullptr) {
    mHAL_Log(3, "mHAL_ras_init_nsm: unable to allocate NsdMessage");
    return kRasBuildNsdAllocFailed;
  }
  nsd->choice = H225eswitchInfoRequest_chosen;
  H225eSwitchInfoRequest& request = nsd->u.switchInfoRequest;
  // Borrowed from the endpoint record without a test, so before a registration the request carries
  // an identifier of length 0.
  request.endpointId.length = info->endpointIdentifier.length;
  request.endpointId.value = info->endpointIdentifier.value;
  int index = info->switchInfoRequestIndex;
  // Keeps the table access in range: an index of -1, or one equal to kRasSwitchRequestTypes, asks
  // for the type in entry 0.
  if (index < 0 || index >= kRasSwitchRequestTypes) index = 0;
  request.requestType.choice = SWREQUEST_TYPE[index];
  // These two types also carry a position from the record, a feature identifier or a module with a
  // button number; other types go out with the type alone.
  if (request.requestType.choice == H225erequestType_featureAccessCodes_chosen) {
    request.requestType.u.featureAccessCodes.lastFeatId = info->lastFeatureId;
  } else if (request.requestType.choice == H225erequestType_buttonInfo_chosen) {
    request.requestType.u.buttonInfo.lastModule.choice = info->lastButtonModule;
    request.requestType.u.buttonInfo.lastButtonNumber = static_cast<uint8_t>(info->lastButtonNumber);
  }
  mHAL_Log(8, "mHAL_ras_init_nsm: GetSwitchInfo-requstType=%d: endpointID='%x', endpointLength=%d",
           request.requestType.choice, EmTraceAddr(request.endpointId.value),
           static_cast<int>(request.endpointId.length));
  if (nsd->Encode() != 0) {
    mHAL_Log(3, "mHAL_ras_init_nsm: failed to encode nsd message");
    return kRasBuildSwitchInfoEncodeFailed;
  }
  return 0;
}

// Adds nothing to the zeroed value from mHAL_ras_NewMsg, and so cannot fail.
int mHAL_ras_init_ucf(_RASEndpointInfo*, _EmH225RASMsg*) { return 0; }

// Gives the placeholder a new pattern after a clash by raising its first byte, from 5A to 5B the
// first time and from FF to 00. The length stays the same and only the decoded token changes, so
// the message has to be encoded again and m_ras_ICV passed as the placeholder. The global pattern
// moves on even when false is returned, and later messages start from it.
bool mHAL_ras_ReBuildMsg(_EmH225RASMsg* msg) {
  ++m_ras_ICV[0];
  if (msg == nullptr || Rec(msg)->parts == nullptr || Rec(msg)->parts->icv == nullptr) return false;
  std::memcpy(Rec(msg)->parts->icv, m_ras_ICV, kRasIcvLength);
  return true;
}

bool mHAL_ras_MsgHasICV(const _EmH225RASMsg* msg) {
  const auto* rec = static_cast<const mHAL_RASMsg*>(msg);
  return rec != nullptr && rec->parts != nullptr && rec->parts->icv != nullptr;
}

void mHAL_ras_DeleteMsgRecord(_EmH225RASMsg* msg) {
  if (msg == nullptr) return;
  mHAL_RASMsg* rec = Rec(msg);
  // The global record may still refer to this message's result and encoded buffer, both freed
  // below. Its pointers are cleared first, and left alone when they belong to another message.
  if (g_ras_term_info.reqResult != nullptr && g_ras_term_info.reqResult == rec->ownResult) {
    g_ras_term_info.reqResult = nullptr;
    g_ras_term_info.reqBuffer = nullptr;
    g_ras_term_info.reqLength = 0;
  }
  if (rec->saved != nullptr) {
    // The encoded buffer belongs to the ASN.1 context and is returned through it, not with free.
    if (rec->saved->buffer != nullptr) EmASN1FreeBuf(&g_ras_asn_context, rec->saved->buffer);
    delete rec->saved;
  }
  if (rec->parts != nullptr) {
    delete rec->parts->nsd;
    for (void* p : rec->parts->blocks) std::free(p);
    delete rec->parts;
  }
  // Each release matches its allocation: value came from calloc, the result and the record itself
  // from new.
  std::free(rec->value);
  delete rec->ownResult;
  delete rec;
}

// After the call a result that was the message's own is freed and must not be touched. A separate
// result survives with a null msgPtr, so a second call on it does nothing but log.
void mHAL_ras_DeleteMsg(EmRASFsmResult* result) {
  if (result == nullptr || result->msgPtr == nullptr) {
    mHAL_Log(8, "mHAL_ras_DeleteMsg: We have no message in the result structure");
    return;
  }
  _EmH225RASMsg* msg = result->msgPtr;
  // The message's own result record goes with it; another one is left
  // without its message.
  if (result != Rec(msg)->ownResult) result->msgPtr = nullptr;
  mHAL_ras_DeleteMsgRecord(msg);
}
