// The builders of the Q.931/H.225.0 messages the handset sends on the
// call-signalling channel: Q931Msg asks the stack for a message, fills the
// parts every message shares, adds under the Diffie-Hellman key exchange a
// clear token (sequence number, integrity placeholder, session) and places
// an INFORMATION's payload as non-standard control data, plain or
// encrypted; H225Q931OutgoingMsg encodes it and writes the integrity check
// value over the placeholder. Used on one thread at a time (the channel's
// send lock).
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"
#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/em_h225q931.h"

class ICryptoSession;

// Length of the integrity placeholder and check value.
inline constexpr int kQ931IcvLength = 12;
// Length of an encrypted payload's initialisation vector.
inline constexpr int kQ931IvLength = 12;
// Profile elements of the signalling clear token.
inline constexpr uint8_t kQ931ElementSID = 5;
inline constexpr uint8_t kQ931ElementICV = 6;
inline constexpr uint8_t kQ931ElementSeqNum = 7;
// The encoder's output buffer.
inline constexpr int kQ931OutBufferSize = 2048;

// What the builder needs of the h225ext schema for an encrypted DVRX
// payload: a privateControl message (algorithm, ciphertext, vector)
// encoded into the parameter's data, identified by entry 8 of the
// endpoint's table. The returned owner keeps the octets until it is
// released. Installed by the stack binding.
struct Q931MsgOps {
  // 0, or non-zero when the message could not be encoded.
  int (*encodePrivateControl)(EmNonStandardParameter* parameter, const uint8_t* cipher,
                              int length, const uint8_t* iv, void** owner);
  void (*releaseEncoded)(void* owner);
};
void Q931Msg_SetOps(const Q931MsgOps* ops);

class Q931Msg {
 public:
  static constexpr int m_nNumProfileElements = 3;
  static constexpr int m_nSequenceNumberBytes = 4;

  Q931Msg(_EmH225Q931Context& context, _EmH225Q931Msg& message,
          EmH323_UserInformation& userInfo, _EmH225Q931FSMResult& result);
  virtual ~Q931Msg();
  Q931Msg(const Q931Msg&) = delete;
  Q931Msg& operator=(const Q931Msg&) = delete;

  // Opens the process-wide clear-token context once. The flag.
  static bool Initialize();
  static void Terminate();

  _EmH225Q931Msg& Message() { return m_Message; }
  EmH323_UserInformation& UserInfo() { return m_UserInfo; }
  // The payload of an INFORMATION; the octets stay the caller's (a DVRX
  // payload is encrypted in place under the key exchange).
  void AddInfoMsg(uint8_t* octets, int length, bool isDvrx);
  // A payload placed as it stands under `id` in both profiles (the caller
  // encrypts what must be); the octets and the identifier stay the caller's.
  void AddNonStandard(const Em_ObjectID* id, uint8_t* octets, int length);
  // The message of the stack request, its common parts, the clear token
  // (key exchange) and the payload. A sequence number of 0xFFFFFFFF is
  // taken as 0; a SETUP restarts it at 0. False on failure (logged).
  bool BuildMsg(uint32_t request, uint32_t& sequenceNumber, ICryptoSession* session);
  // A new placeholder (its first octet advanced) and, once the message
  // has a clear token, the token encoded again with it. 1.
  int ReBuildMsg();
  static const uint8_t* ICV() { return m_ICV; }
  // A received message under the key exchange: a CONNECT, FACILITY or
  // INFORMATION may act only when its generic data of the token's
  // identifier holds a clear token of that identifier that names the
  // session and whose check value matches the received octets (left with
  // the value's place zero). 0 accept, 3 reject. Other messages, and every
  // message under another profile, are accepted unchecked.
  static int ValidateIncoming(ICryptoSession* session, const _EmH225Q931Msg& message,
                              uint8_t* octets, uint32_t length);

 private:
  bool CreateClearToken(ICryptoSession* session, uint32_t request, uint32_t& sequenceNumber);
  bool AttachToken();
  void ReleaseToken();

  static uint8_t m_ICV[kQ931IcvLength];
  static _EmASN1Context m_ASN1Context;
  static bool m_bASN1Initialized;

  _EmH225Q931FSMResult& m_StackResult;
  _EmH225Q931Msg& m_Message;
  EmH323_UserInformation& m_UserInfo;
  uint8_t* m_pIV;
  uint8_t* m_pPayload = nullptr;
  int32_t m_nPayloadLength = 0;
  uint8_t* m_pTokenEncoding = nullptr;
  long m_nTokenLength = 0;
  bool m_bDvrx = false;
  const Em_ObjectID* m_pRawOid = nullptr;
  _EmH225Q931Context& m_Context;
  EmNonStandardParameter m_NonStdParam{};
  uint32_t m_nTokenSeqNum = 0;
  void* m_pEncrypted = nullptr;
  // What BuildMsg attached to the user information and the token.
  ICryptoSession* m_pSession = nullptr;
  uint32_t m_nRequest = 0;
  EmGenericData m_GenericData{};
  EmEnumeratedParameter m_GenericParam{};
};

class IH225Q931Message {
 public:
  IH225Q931Message(_EmH225Q931Context* context, _EmASN1Context* asn1Context)
      : m_pContext(context), m_pASN1Context(asn1Context) {}
  virtual ~IH225Q931Message() = default;
  IH225Q931Message(const IH225Q931Message&) = delete;
  IH225Q931Message& operator=(const IH225Q931Message&) = delete;

 protected:
  int m_nReserved = 0;
  _EmH225Q931Context* m_pContext;
  _EmASN1Context* m_pASN1Context;
};

class H225Q931OutgoingMsg : public IH225Q931Message {
 public:
  // Validate's results.
  static constexpr int kValid = 0;
  static constexpr int kMultipleIcv = 1;
  static constexpr int kNoIcv = 2;
  static constexpr int kNoIcvProcessor = 3;
  static constexpr int kFailed = 4;

  H225Q931OutgoingMsg(_EmH225Q931Context* context, _EmH225Q931Msg* message,
                      _EmASN1Context* asn1Context);
  ~H225Q931OutgoingMsg() override;

  // Encodes the message and writes the check value over the placeholder.
  int Validate(ICryptoSession* session, const uint8_t* marker);
  const uint8_t* MsgValue() const { return m_Buffer; }
  int MsgBytes() const { return m_nLength; }
  static void LogQ931ICV(const uint8_t* icv);

 private:
  _EmH225Q931Msg* m_pMessage;
  uint8_t m_Buffer[kQ931OutBufferSize];
  int m_nLength = kQ931OutBufferSize;
  uint8_t m_ICVOut[kQ931IcvLength] = {};
};
