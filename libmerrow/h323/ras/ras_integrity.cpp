/*
 * Writes the check value into an encoded outgoing request and decides whether a received RAS
 * message may go on. Both directions work on the endpoint record: the outgoing side changes the
 * encoded request in reqBuffer, while the incoming side reads the token from the decoded rcvMsg
 * but computes over the raw datagram in rcvBuffer, so those two must belong to the same message.
 * The incoming check also leaves a mark, rcvUnsigned, on the record. Handlers that run afterwards
 * ask mHAL_RAS_UnsignedRefused about that mark before they act on the message.
 */
#include "libmerrow/h323/ras/ras_integrity.h"

#include <cstring>

#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/security/crypto_session.h"
#include "libmerrow/security/icv_processor.h"

namespace {

constexpr int kAccept = 0;
constexpr int kReject = 3;
constexpr char kSecurityAlert[] =
    "mHAL_RAS_IncomingMsg_Validate: Security Alert - RASIncomingMsg AuthenticateICV failed";

// A message's token list when it carries one.
template <typename Msg>
const EmSeqOfClearToken* TokensIf(const Msg& msg, unsigned long present) {
  // The tokens field means something only while its present bit is set, so a message without the
  // bit gives null, which the caller treats like an empty list.
  return (msg.bit_mask & present) != 0 ? &msg.tokens : nullptr;
}

// The token list of the messages whose integrity is checked; null for the
// others, with `checked` false.
const EmSeqOfClearToken* TokensOf(const EmRasMessage& m, bool* checked) {
  *checked = true;
  switch (m.choice) {
    case EmregistrationConfirm_chosen:
      return TokensIf(m.u.registrationConfirm, EmRegistrationConfirm_tokens_present);
    case EmregistrationReject_chosen:
      return TokensIf(m.u.registrationReject, EmRegistrationReject_tokens_present);
    case EmunregistrationRequest_chosen:
      return TokensIf(m.u.unregistrationRequest, EmUnregistrationRequest_tokens_present);
    case EmunregistrationConfirm_chosen:
      return TokensIf(m.u.unregistrationConfirm, EmUnregistrationConfirm_tokens_present);
    case EmunregistrationReject_chosen:
      return TokensIf(m.u.unregistrationReject, EmUnregistrationReject_tokens_present);
    case EmnonStandardMessage_chosen:
      return TokensIf(m.u.nonStandardMessage, EmNonStandardMessage_tokens_present);
    // Kinds not listed clear checked, which keeps an unexpected message apart from a listed one
    // that simply has no token; both give null.
    default:
      *checked = false;
      return nullptr;
  }
}

// True when the confirm names the endpoint identifier and the first
// call-signalling address of the registration the record holds.
bool RepeatsRegistration(const _RASEndpointInfo& info, const EmRegistrationConfirm& rcf) {
  // An empty held identifier gives false, so a first registration does not count as a repeat.
  // Lengths count 16-bit characters: an identifier of 10 characters compares 20 bytes.
  const EmEndpointIdentifier& held = info.endpointIdentifier;
  if (held.length == 0 || held.value == nullptr || rcf.endpointIdentifier.length != held.length ||
      rcf.endpointIdentifier.value == nullptr ||
      std::memcmp(rcf.endpointIdentifier.value, held.value, held.length * sizeof(char16_t)) != 0)
    return false;
  if (info.csAddressKind != EmipAddress_chosen || rcf.callSignalAddress.count == 0 ||
      rcf.callSignalAddress.value == nullptr)
    return false;
  // Only the first address is compared, and csAddress byte by byte, so the record must hold it in
  // the order of the message's octets.
  const EmTransportAddress& cs = rcf.callSignalAddress.value[0];
  return cs.choice == EmipAddress_chosen && cs.u.ipAddress.ip.length == 4 &&
         std::memcmp(cs.u.ipAddress.ip.value, &info.csAddress, 4) == 0 &&
         cs.u.ipAddress.port == info.csPort;
}

}  // namespace

int mHAL_RAS_OutgoingMsg_Validate(_RASEndpointInfo* info, ICVProcessor* processor,
                                  const unsigned char* placeholder) {
  if (processor == nullptr || placeholder == nullptr || info->reqBuffer == nullptr) return 2;
  unsigned char out[kRasIcvLength] = {};
  // The local out is only traced below; the value that counts is the one GenerateICV puts into
  // reqBuffer.
  const int rc = processor->GenerateICV(info->reqBuffer, static_cast<int>(info->reqLength),
                                        placeholder, kRasIcvLength, out);
  mHAL_Log(8, "mHAL_RAS_OutgoingMsg_Validate: pICVIn :");
  mHAL_api_hexdump(placeholder, kRasIcvLength);
  mHAL_Log(8, "mHAL_RAS_OutgoingMsg_Validate: m_ICVOut :");
  mHAL_api_hexdump(out, kRasIcvLength);
  if (rc == ICVProcessor::ICV_OK) return 0;
  if (rc == ICVProcessor::ICV_NOT_FOUND) return 2;
  // With the placeholder found twice there is no telling which copy is the token's field, so 1
  // asks for another pattern; mHAL_ras_ReBuildMsg supplies one, after which the request has to be
  // encoded again.
  if (rc == ICVProcessor::ICV_NOT_UNIQUE) {
    mHAL_Log(3, "mHAL_RAS_OutgoingMsg_Validate: Iconflicting ICV - need to try again");
    return 1;
  }
  mHAL_Log(3, "mHAL_RAS_OutgoingMsg_Validate: GenerateICV failed, error=%d", rc);
  return 3;
}

int mHAL_RAS_IncomingMsg_Validate(_RASEndpointInfo* info, ICryptoSession* session) {
  // Cleared before the first return, so that the mark of an earlier message cannot stick to this
  // one.
  info->rcvUnsigned = false;
  if (session == nullptr) {
    mHAL_Log(3, "mHAL_RAS_IncomingMsg_Validate: CryptoSession object is NULL");
    return kReject;
  }
  ICVProcessor* processor = session->ICVProc();
  if (processor == nullptr) return kAccept;
  if (info->rcvMsg == nullptr || info->rcvMsg->value == nullptr) return kReject;
  const EmRasMessage& m = *info->rcvMsg->value;
  // The session for a confirm is made from the confirm's own tokens, so its check belongs to
  // mHAL_ras_ValidateGCF.
  if (m.choice == EmgatekeeperConfirm_chosen || m.choice == EmgatekeeperReject_chosen) {
    mHAL_Log(8, "mHAL_RAS_IncomingMsg_Validate: Incoming Msg Recv GCF or GRJ");
    return kAccept;
  }
  if (m.choice == EmrequestInProgress_chosen) return kAccept;
  bool checked = false;
  const EmSeqOfClearToken* tokens = TokensOf(m, &checked);
  if (!checked) {
    mHAL_Log(3, "mHAL_RAS_IncomingMsg_Validate: Unexpected indication %d received", m.choice);
    return kReject;
  }
  if (tokens == nullptr || tokens->count == 0 || tokens->value == nullptr) {
    // A request of the gatekeeper's own changes the registration; anyone
    // on the path could send or repeat an unsigned one.
    if (m.choice == EmunregistrationRequest_chosen) {
      mHAL_Log(3, "%s", kSecurityAlert);
      mHAL_Log(3, "mHAL_RAS_IncomingMsg_Validate: unsigned URQ refused");
      return kReject;
    }
    // Only a signed confirm completes a new registration; dropped here, the
    // request stays pending.
    if (m.choice == EmregistrationConfirm_chosen &&
        info->currentState == CURRENT_STATE_DISC_DONE &&
        !RepeatsRegistration(*info, m.u.registrationConfirm)) {
      mHAL_Log(3, "%s", kSecurityAlert);
      mHAL_Log(3, "mHAL_RAS_IncomingMsg_Validate: unsigned RCF does not repeat the registration");
      return kReject;
    }
    // Let in; its handler may not let it change what needs trust.
    info->rcvUnsigned = true;
    return kAccept;
  }

  const EmClearToken& token = tokens->value[0];
  // Starts as wrong, so a token with an unknown OID, without a profile or without a check value
  // element is refused without a test of its own.
  int result = ICVProcessor::ICV_WRONG;
  if (mHAL_ras_OIDIsEqual(token.tokenOID, info->oidTable[2]) ||
      mHAL_ras_OIDIsEqual(token.tokenOID, info->oidTable[3])) {
    const bool hasProfile = (token.bit_mask & EmprofileInfo_present) != 0;
    const uint32_t count = hasProfile && token.profileInfo.value != nullptr ? token.profileInfo.count : 0;
    for (uint32_t i = 0; i < count; ++i) {
      const EmProfileElement& e = token.profileInfo.value[i];
      const bool octets =
          (e.bit_mask & Emelement_present) != 0 && e.element.choice == Emoctets_chosen;
      // An identifier that is not the session's ends the check at once, whatever a check value
      // element before it gave.
      if (e.elementID == kRasElementSID) {
        if (!octets || !session->SIDEqual(e.element.u.octets.value,
                                          static_cast<int>(e.element.u.octets.length))) {
          mHAL_Log(3, "mHAL_RAS_IncomingMsg_Validate: Unknown SID");
          return kReject;
        }
      } else if (e.elementID == kRasElementICV) {
        // The value is looked up in the datagram, so it must have the field's
        // length; a shorter one would match anywhere.
        if (!octets || e.element.u.octets.length != kRasIcvLength || info->rcvBuffer == nullptr) {
          // Each check value element overwrites result, so the last one decides and a malformed
          // one undoes an earlier match.
          result = ICVProcessor::ICV_WRONG;
          continue;
        }
        // The decoded value lives apart from the datagram, which the check
        // zeroes in place.
        unsigned char icv[kRasIcvLength];
        std::memcpy(icv, e.element.u.octets.value, kRasIcvLength);
        result = processor->AuthenticateICV(info->rcvBuffer, static_cast<int>(info->rcvLength),
                                            icv, kRasIcvLength);
      }
    }
  }
  if (result == ICVProcessor::ICV_OK) return kAccept;
  // Both branches end in refusal; the alert stands for a wrong or absent value, while other errors
  // are logged with their number.
  if (result == ICVProcessor::ICV_WRONG) {
    mHAL_Log(3, "%s", kSecurityAlert);
  } else {
    mHAL_Log(3, "mHAL_RAS_IncomingMsg_Validate: RASIncomingMsg AuthenticateICV error=%d", result);
  }
  return kReject;
}

// Reads the mark left by the latest mHAL_RAS_IncomingMsg_Validate call, so it answers for a
// message only while that message is being handled.
bool mHAL_RAS_UnsignedRefused(const _RASEndpointInfo* info, const char* what) {
  if (!info->rcvUnsigned) return false;
  mHAL_Log(3, "%s", kSecurityAlert);
  mHAL_Log(3, "%s", what);
  return true;
}

void RAS_ICV_LOG(const unsigned char* icv) {
  for (int i = 0; i < kRasIcvLength; ++i) mHAL_Log(8, "RASICV[%d]=0x%x \n", i, icv[i]);
}
