/*
 * Builds outgoing H.225/Q.931 messages, with a clear token when the session is of the EKE kind,
 * and checks the token on received ones. An outgoing message takes its payload from AddInfoMsg or
 * AddNonStandard, then BuildMsg fills the stack's message and H225Q931OutgoingMsg::Validate
 * encodes it and has the session's ICVProcessor compute the ICV. If the encoded bytes hold the
 * marker more than once or not at all, ReBuildMsg changes the marker and renews the token, after
 * which Validate can run again. ValidateIncoming works on its own and needs none of that state.
 * The token's ASN.1 context and the marker are static and so common to all messages; Initialize
 * must have succeeded before a token can be encoded.
 */
#include "libmerrow/h323/call/q931_msg.h"

#include <cstring>
#include <new>

#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/security/aes_encrypter.h"
#include "libmerrow/security/crypto_session.h"
#include "libmerrow/security/icv_processor.h"

namespace {

// The endpoint table's entry of the token and payload algorithm.
constexpr unsigned kTokenOidEntry = 3;
// The request that restarts token numbering at 0 in CreateClearToken.
constexpr uint32_t kRequestSetup = EM_Q931_STIM_SETUP_REQ;
// AttachToken writes the token under this parameter id and CarriedToken looks for the same one, so
// both directions change together.
constexpr int64_t kTokenParameterId = 1;

// Kept by pointer, so the table must outlive its use here. While it is null, BuildMsg fails for an
// encrypted payload, but the other payload kinds still build.
const Q931MsgOps* g_ops = nullptr;

// A null session counts as not EKE, so callers may pass one without testing it first.
bool IsEke(ICryptoSession* session) {
  return session != nullptr && session->SessionType() == ICryptoSession::kEkeSession;
}

// Borrows the bytes without copying them: they must stay alive until the token holding the element
// has been encoded.
EmProfileElement OctetsElement(uint8_t id, uint8_t* bytes, uint32_t n) {
  EmProfileElement e{};
  e.bit_mask = Emelement_present;
  e.elementID = id;
  e.element.choice = Emoctets_chosen;
  e.element.u.octets.length = n;
  e.element.u.octets.value = bytes;
  return e;
}

// The two verdicts of ValidateIncoming.
constexpr int kAccept = 0;
constexpr int kReject = 3;
constexpr char kAlert[] =
    "Q931Msg::ValidateIncoming: Security Alert - Q931IncomingMsg AuthenticateICV failed";

// The raw clear token the message's generic data carries under the token's
// identifier, or null.
const plat::asn1::Octets* CarriedToken(const EmH323_UserInformation* ui) {
  // The result points into the message itself, so it lives only as long as the message does. The
  // first parameter that fits wins.
  if (ui == nullptr) return nullptr;
  const EmH323_UU_PDU& pdu = ui->h323_uu_pdu;
  if ((pdu.bit_mask & EmH323_UU_PDU_genericData_present) == 0 || pdu.genericData.value == nullptr)
    return nullptr;
  // This mirrors the nesting AttachToken writes: generic data named by the token's object
  // identifier, holding a parameter with a standard id and raw content. Entries of another shape
  // are passed over, not treated as errors.
  const Em_ObjectID& oid = *mHAL_ras_OidTableEntry(kTokenOidEntry);
  for (uint32_t i = 0; i < pdu.genericData.count; ++i) {
    const EmGenericData& data = pdu.genericData.value[i];
    if (data.id.choice != EmGenericIdentifier_oid_chosen || !mHAL_ras_OIDIsEqual(data.id.u.oid, oid) ||
        (data.bit_mask & Emparameters_present) == 0 || data.parameters.value == nullptr)
      continue;
    for (uint32_t j = 0; j < data.parameters.count; ++j) {
      const EmEnumeratedParameter& p = data.parameters.value[j];
      if (p.id.choice == EmGenericIdentifier_standard_chosen && p.id.u.standard == kTokenParameterId &&
          (p.bit_mask & Emcontent_present) != 0 && p.content.choice == Emraw_chosen)
        return &p.content.u.raw;
    }
  }
  return nullptr;
}

// The message types that must carry a token on an EKE session. ValidateIncoming accepts other
// types before it looks for one.
bool Checked(uint32_t type) {
  return type == EM_Q931_CONNECT || type == EM_Q931_FACILITY || type == EM_Q931_INFORMATION;
}

}  // namespace

// The marker placed in the token's ICV element, to be found again in the encoded message. Being
// static, a change made by ReBuildMsg stays in force for later messages too.
uint8_t Q931Msg::m_ICV[kQ931IcvLength] = {0xA5, 0x5A, 0xC3, 0x3C, 0x96, 0x69,
                                          0x0F, 0xF0, 0x5C, 0xC5, 0x3A, 0xA3};
// Owns the token encodings of all Q931Msg objects, which is why they are freed through it and only
// while it is initialised.
_EmASN1Context Q931Msg::m_ASN1Context{};
bool Q931Msg::m_bASN1Initialized = false;

void Q931Msg_SetOps(const Q931MsgOps* ops) { g_ops = ops; }

Q931Msg::Q931Msg(_EmH225Q931Context& context, _EmH225Q931Msg& message,
                 EmH323_UserInformation& userInfo, _EmH225Q931FSMResult& result)
    : m_StackResult(result),
      m_Message(message),
      m_UserInfo(userInfo),
      m_pIV(new (std::nothrow) uint8_t[kQ931IvLength]()),
      m_Context(context) {}

// The user information belongs to the caller and outlives this object, so links to the member
// structures are cut here; otherwise it would keep pointers into a destroyed object. Links that
// lead elsewhere are left alone.
Q931Msg::~Q931Msg() {
  EmH323_UU_PDU& pdu = m_UserInfo.h323_uu_pdu;
  if (pdu.genericData.value == &m_GenericData) {
    pdu.genericData = {};
    pdu.bit_mask = static_cast<uint16_t>(pdu.bit_mask & ~EmH323_UU_PDU_genericData_present);
  }
  if (pdu.nonStandardControl.value == &m_NonStdParam) {
    pdu.nonStandardControl = {};
    pdu.bit_mask = static_cast<uint16_t>(pdu.bit_mask & ~EmnonStandardControl_present);
  }
  delete[] m_pIV;
  ReleaseToken();
  // This encoding came from encodePrivateControl, so it goes back through the same table rather
  // than to delete or the ASN.1 context.
  if (m_pEncrypted != nullptr && g_ops != nullptr) g_ops->releaseEncoded(m_pEncrypted);
}

// Repeated calls are harmless: an initialised context is kept. After a failure the flag stays
// false, so a later call tries again.
bool Q931Msg::Initialize() {
  if (!m_bASN1Initialized) {
    m_ASN1Context = {};
    if (EmASN1InitContext(&m_ASN1Context, EM_ASN1_PDUTYPE_H225_CLEARTOKEN) != 0) {
      mHAL_Log(3, "Q931Msg::Initialize: EmASN1InitContext failure");
      return false;
    }
    m_bASN1Initialized = true;
  }
  return m_bASN1Initialized;
}

void Q931Msg::Terminate() {
  if (!m_bASN1Initialized) return;
  // The flag drops before the context goes, and from then on CreateClearToken refuses to encode
  // and ReleaseToken no longer touches the context.
  m_bASN1Initialized = false;
  EmASN1UnInitContext(&m_ASN1Context);
}

// Only the pointer is kept. The octets must stay valid until the message is encoded, and must be
// writable, because BuildMsg encrypts a payload flagged isDvrx in place on an EKE session.
void Q931Msg::AddInfoMsg(uint8_t* octets, int length, bool isDvrx) {
  m_pPayload = octets;
  m_nPayloadLength = length;
  m_bDvrx = isDvrx;
}

// The identifier is read in BuildMsg, so it must live until then. It takes precedence over the
// table's identifiers, and the payload is sent unencrypted on either kind of session.
void Q931Msg::AddNonStandard(const Em_ObjectID* id, uint8_t* octets, int length) {
  m_pPayload = octets;
  m_nPayloadLength = length;
  m_bDvrx = false;
  m_pRawOid = id;
}

// Can be called repeatedly, as pointer and length are cleared after the first release.
void Q931Msg::ReleaseToken() {
  if (m_pTokenEncoding != nullptr && m_bASN1Initialized) {
    EmASN1FreeBuf(&m_ASN1Context, m_pTokenEncoding);
  }
  m_pTokenEncoding = nullptr;
  m_nTokenLength = 0;
}

bool Q931Msg::CreateClearToken(ICryptoSession* session, uint32_t request,
                               uint32_t& sequenceNumber) {
  // Writes back through the reference, so the caller's counter restarts as well: a setup request
  // arriving with 7 sends 0 and leaves the caller at 0. Nothing here advances the counter; that is
  // left to the caller.
  if (request == kRequestSetup && sequenceNumber != 0) sequenceNumber = 0;
  m_nTokenSeqNum = sequenceNumber;
  if (!m_bASN1Initialized || session == nullptr || session->SID() == nullptr ||
      session->SIDLength() <= 0) {
    mHAL_Log(3, "Q931Msg::CreateClearToken: Q931 Encoding of cleartoken failed : result=0x%x", 0);
    return false;
  }
  // Most significant octet first, whatever the processor's byte order: 258 is sent as 00 00 01 02.
  uint8_t seq[m_nSequenceNumberBytes] = {
      static_cast<uint8_t>(m_nTokenSeqNum >> 24), static_cast<uint8_t>(m_nTokenSeqNum >> 16),
      static_cast<uint8_t>(m_nTokenSeqNum >> 8), static_cast<uint8_t>(m_nTokenSeqNum)};
  uint8_t icv[kQ931IcvLength];
  memcpy(icv, m_ICV, sizeof icv);
  // The elements refer to local arrays and to the session's SID. That is enough, since the encoder
  // reads them before this method returns.
  EmProfileElement elements[m_nNumProfileElements] = {
      OctetsElement(kQ931ElementSeqNum, seq, sizeof seq),
      OctetsElement(kQ931ElementICV, icv, sizeof icv),
      OctetsElement(kQ931ElementSID, const_cast<uint8_t*>(session->SID()),
                    static_cast<uint32_t>(session->SIDLength()))};
  EmClearToken token{};
  token.tokenOID = *mHAL_ras_OidTableEntry(kTokenOidEntry);
  token.bit_mask = EmprofileInfo_present;
  token.profileInfo.count = m_nNumProfileElements;
  token.profileInfo.value = elements;
  // Frees the preceding encoding first, so an object holds one token at most, even when ReBuildMsg
  // encodes again.
  ReleaseToken();
  uint8_t* out = nullptr;
  long length = 0;
  const uint32_t rc = EmASN1EncodePDU(&m_ASN1Context, &token, &out, &length);
  if (rc != 0) {
    mHAL_Log(3, "Q931Msg::CreateClearToken: Q931 Encoding of cleartoken failed : result=0x%x",
             rc);
    return false;
  }
  m_pTokenEncoding = out;
  m_nTokenLength = length;
  return true;
}

// Links the encoded token into the user information without copying it, so it has to run again
// after each CreateClearToken: the earlier buffer has been freed by then.
bool Q931Msg::AttachToken() {
  m_GenericParam = {};
  m_GenericParam.bit_mask = Emcontent_present;
  m_GenericParam.id.choice = EmGenericIdentifier_standard_chosen;
  m_GenericParam.id.u.standard = kTokenParameterId;
  m_GenericParam.content.choice = Emraw_chosen;
  m_GenericParam.content.u.raw.length = static_cast<uint32_t>(m_nTokenLength);
  m_GenericParam.content.u.raw.value = m_pTokenEncoding;
  m_GenericData = {};
  m_GenericData.bit_mask = Emparameters_present;
  m_GenericData.id.choice = EmGenericIdentifier_oid_chosen;
  m_GenericData.id.u.oid = *mHAL_ras_OidTableEntry(kTokenOidEntry);
  m_GenericData.parameters.count = 1;
  m_GenericData.parameters.value = &m_GenericParam;
  EmH323_UU_PDU& pdu = m_UserInfo.h323_uu_pdu;
  pdu.genericData.count = 1;
  pdu.genericData.value = &m_GenericData;
  pdu.bit_mask |= EmH323_UU_PDU_genericData_present;
  return true;
}

bool Q931Msg::BuildMsg(uint32_t request, uint32_t& sequenceNumber, ICryptoSession* session) {
  // The stack writes its result through this pointer, so it must be set before the user request.
  m_StackResult.outMsgPtr = &m_Message;
  memset(&m_Message, 0, sizeof m_Message);
  // The highest value is never sent; the count goes on from 0 instead.
  if (sequenceNumber == 0xFFFFFFFFu) sequenceNumber = 0;
  const uint32_t rc = EmH225Q931UserRequest(&m_Context, request, 0, nullptr, 0, &m_StackResult);
  if (rc != 0) {
    mHAL_Log(3, "Q931Msg::BuildMsg: EmH225Q931UserRequest failed, result=0x%x", rc);
    return false;
  }
  m_pSession = session;
  m_nRequest = request;
  // Clearing the user information and linking it come after the user request and the memset, which
  // would otherwise wipe the pointer. The flag on the next lines marks the user-user element as
  // present.
  m_UserInfo = {};
  m_Message.h323UserInfoPtr = &m_UserInfo;
  EmQ931SetIEFlag(&m_Message.q931Msg, EM_Q931_IE_USER_USER);
  m_Message.q931Msg.q931rec.crv = 1;
  m_Message.q931Msg.q931rec.crvLength = 2;
  m_UserInfo.bit_mask = 0;
  m_UserInfo.h323_uu_pdu.h245Tunnelling = false;
  m_UserInfo.h323_uu_pdu.bit_mask |= Emh245Tunnelling_present;

  // A null pointer or a length of 0 or less gives a message without non-standard control, which is
  // still a success.
  const bool withPayload = m_pPayload != nullptr && m_nPayloadLength > 0;
  // On an EKE session the token is mandatory, so failing to encode it fails the whole message. The
  // payload then takes one of three ways: under the caller's identifier, under the info message
  // identifier, or encrypted.
  if (IsEke(session)) {
    if (!CreateClearToken(session, request, sequenceNumber)) {
      mHAL_Log(3, "Q931Msg::BuildMsg: Encoding of cleartoken failed");
      return false;
    }
    AttachToken();
    if (withPayload && m_pRawOid != nullptr) {
      m_NonStdParam.nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
      m_NonStdParam.nonStandardIdentifier.u.object = *m_pRawOid;
      m_NonStdParam.data.length = static_cast<uint32_t>(m_nPayloadLength);
      m_NonStdParam.data.value = m_pPayload;
    } else if (withPayload && !m_bDvrx) {
      m_NonStdParam.nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
      m_NonStdParam.nonStandardIdentifier.u.object = *mHAL_ras_OidTableEntry(kHalOidInfoMsg);
      m_NonStdParam.data.length = static_cast<uint32_t>(m_nPayloadLength);
      m_NonStdParam.data.value = m_pPayload;
    } else if (withPayload) {
      // The payload buffer is both source and target, so afterwards it holds ciphertext. It has to
      // be filled afresh before another BuildMsg, or the ciphertext would be encrypted again.
      AESEncrypter* encrypter = session->Encrypter();
      if (encrypter == nullptr || m_pIV == nullptr ||
          encrypter->Encrypt(m_pPayload, m_nPayloadLength, m_pIV, m_pPayload) !=
              AESEncrypter::AES_OK) {
        mHAL_Log(3, "Q931Msg::BuildMsg: Failed to encode non-standard message");
        return false;
      }
      mHAL_Log(8, "Q931Msg::BuildMsg: Encrypted message is: ");
      mHAL_api_hexdump(m_pPayload, m_nPayloadLength);
      if (m_pEncrypted != nullptr && g_ops != nullptr) g_ops->releaseEncoded(m_pEncrypted);
      m_pEncrypted = nullptr;
      // Wraps ciphertext and IV into m_NonStdParam. The encoding it returns is held in
      // m_pEncrypted until the next build or the destructor releases it.
      if (g_ops == nullptr ||
          g_ops->encodePrivateControl(&m_NonStdParam, m_pPayload, m_nPayloadLength, m_pIV,
                                      &m_pEncrypted) != 0) {
        mHAL_Log(3, "Q931Msg::BuildMsg: Failed to encode non-standard message");
        return false;
      }
    }
  } else if (withPayload) {
    // Without EKE nothing is encrypted and no token is attached; only the identifier tells the
    // payload kinds apart, the caller's own coming first.
    m_NonStdParam.nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
    m_NonStdParam.nonStandardIdentifier.u.object =
        m_pRawOid != nullptr ? *m_pRawOid
        : m_bDvrx            ? *mHAL_ras_OidTableEntry(kHalOidPlainDvrx)
                             : *mHAL_ras_OidTableEntry(kHalOidInfoMsg);
    m_NonStdParam.data.length = static_cast<uint32_t>(m_nPayloadLength);
    m_NonStdParam.data.value = m_pPayload;
  }
  // Whichever branch ran, m_NonStdParam is filled by now, so it can be linked as the single entry.
  if (withPayload) {
    m_UserInfo.h323_uu_pdu.nonStandardControl.count = 1;
    m_UserInfo.h323_uu_pdu.nonStandardControl.value = &m_NonStdParam;
    m_UserInfo.h323_uu_pdu.bit_mask |= EmnonStandardControl_present;
  }
  return true;
}

// Changes one octet of the marker, so 0xA5 becomes 0xA6, and wraps from 0xFF to 0. The payload is
// not touched, which matters because it may already be encrypted. The result is 1 whether or not a
// token was renewed.
int Q931Msg::ReBuildMsg() {
  m_ICV[0] = static_cast<uint8_t>(m_ICV[0] + 1);
  if (m_pTokenEncoding != nullptr && IsEke(m_pSession)) {
    // A copy, so that the token keeps the number it was first built with and the caller's counter
    // is not involved.
    uint32_t seq = m_nTokenSeqNum;
    if (CreateClearToken(m_pSession, m_nRequest, seq)) AttachToken();
  }
  return 1;
}

H225Q931OutgoingMsg::H225Q931OutgoingMsg(_EmH225Q931Context* context, _EmH225Q931Msg* message,
                                         _EmASN1Context* asn1Context)
    : IH225Q931Message(context, asn1Context), m_pMessage(message) {}

H225Q931OutgoingMsg::~H225Q931OutgoingMsg() = default;

int H225Q931OutgoingMsg::Validate(ICryptoSession* session, const uint8_t* marker) {
  // Goes in as the buffer's capacity and comes back as the encoded length, so it must be reset
  // before every attempt.
  m_nLength = kQ931OutBufferSize;
  const uint32_t rc =
      EmH225Q931BuildMessage(m_pContext, m_pMessage, m_pASN1Context, m_Buffer, &m_nLength);
  if (rc != 0) {
    mHAL_Log(3, "H225Q931OutgoingMsg::Validate: EmH225Q931BuildMessage failed, error=0x%x", rc);
    m_nLength = 0;
    return kFailed;
  }
  ICVProcessor* processor = session != nullptr ? session->ICVProc() : nullptr;
  // The message is already encoded at this point, and m_Buffer and m_nLength stay usable; the
  // result only says that no ICV was computed.
  if (processor == nullptr) return kNoIcvProcessor;
  const int r = processor->GenerateICV(m_Buffer, m_nLength, marker, kQ931IcvLength, m_ICVOut);
  switch (r) {
    case ICVProcessor::ICV_OK:
      return kValid;
    // This and the next case can be cured by another marker: the caller can run ReBuildMsg and
    // validate again. A kFailed result is not of that kind.
    case ICVProcessor::ICV_NOT_UNIQUE:
      mHAL_Log(3, "H225Q931OutgoingMsg::Validate: Multiple ICVs - need to try again");
      return kMultipleIcv;
    case ICVProcessor::ICV_NOT_FOUND:
      mHAL_Log(3, "H225Q931OutgoingMsg::Validate: No ICVs - need to try again");
      return kNoIcv;
    default:
      mHAL_Log(3, "H225Q931OutgoingMsg::Validate: GenerateICV failed, error=0x%x", r);
      return kFailed;
  }
}

// Reads kQ931IcvLength octets, so the argument must point to at least that many.
void H225Q931OutgoingMsg::LogQ931ICV(const uint8_t* icv) {
  for (int i = 0; i < kQ931IcvLength; ++i) mHAL_Log(8, "Q931ICV[%d]=0x%x\n", i, icv[i]);
}

// Returns kAccept only if the SID is the session's own and the ICV authenticates over the received
// octets. A missing or undecodable token is refused, not ignored.
int Q931Msg::ValidateIncoming(ICryptoSession* session, const _EmH225Q931Msg& message,
                              uint8_t* octets, uint32_t length) {
  if (!IsEke(session) || !Checked(message.q931Msg.msgType)) return kAccept;
  ICVProcessor* processor = session->ICVProc();
  const plat::asn1::Octets* raw = CarriedToken(message.h323UserInfoPtr);
  if (processor == nullptr || raw == nullptr || raw->value == nullptr || octets == nullptr) {
    mHAL_Log(3, "%s", kAlert);
    mHAL_Log(3, "Q931Msg::ValidateIncoming: message type 0x%x without a token refused",
             message.q931Msg.msgType);
    return kReject;
  }
  // A context of its own: the senders' one may be encoding on another
  // thread meanwhile.
  _EmASN1Context context{};
  void* value = nullptr;
  // Decoding advances these copies, which leaves the pointer and length in the message as they
  // were.
  uint8_t* source = raw->value;
  uint32_t left = raw->length;
  const bool opened = EmASN1InitContext(&context, EM_ASN1_PDUTYPE_H225_CLEARTOKEN) == 0;
  if (!opened || EmASN1DecodePDU(&context, &value, 0, &source, &left) != 0 || value == nullptr) {
    if (opened) EmASN1UnInitContext(&context);
    mHAL_Log(3, "%s", kAlert);
    mHAL_Log(3, "Q931Msg::ValidateIncoming: undecodable token refused");
    return kReject;
  }
  const auto* token = static_cast<const EmClearToken*>(value);
  // Starts as a failure, so a token lacking an ICV element, or with one of the wrong length, is
  // refused. The elements may come in any order; if one is repeated, the last decides.
  int result = ICVProcessor::ICV_WRONG;
  bool knownSid = false;
  if (mHAL_ras_OIDIsEqual(token->tokenOID, *mHAL_ras_OidTableEntry(kTokenOidEntry)) &&
      (token->bit_mask & EmprofileInfo_present) != 0 && token->profileInfo.value != nullptr) {
    for (uint32_t i = 0; i < token->profileInfo.count; ++i) {
      const EmProfileElement& e = token->profileInfo.value[i];
      const bool isOctets = (e.bit_mask & Emelement_present) != 0 && e.element.choice == Emoctets_chosen;
      if (!isOctets) continue;
      const plat::asn1::Octets& o = e.element.u.octets;
      if (e.elementID == kQ931ElementSID) {
        knownSid = session->SIDEqual(o.value, static_cast<int>(o.length));
      } else if (e.elementID == kQ931ElementICV && o.length == kQ931IcvLength) {
        // The ICV is copied out so that the processor works on a buffer of exactly kQ931IcvLength
        // octets, apart from the decoded token.
        uint8_t icv[kQ931IcvLength];
        memcpy(icv, o.value, sizeof icv);
        result = processor->AuthenticateICV(octets, static_cast<int>(length), icv, kQ931IcvLength);
      }
    }
  }
  // The decoded token belongs to the context and must be freed before it. Only the two local
  // results are used from here on.
  EmASN1FreePDU(&context, value);
  EmASN1UnInitContext(&context);
  if (!knownSid) {
    mHAL_Log(3, "Q931Msg::ValidateIncoming: Unknown SID");
    return kReject;
  }
  if (result != ICVProcessor::ICV_OK) {
    mHAL_Log(3, "%s", kAlert);
    mHAL_Log(3, "Q931Msg::ValidateIncoming: AuthenticateICV error=%d", result);
    return kReject;
  }
  return kAccept;
}
