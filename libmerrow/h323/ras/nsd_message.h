// One message of the call server's non-standard data schema h225ext: the
// value itself (H225eNonStandardDataMessage) bound to the data of an H.225.0
// or H.235 non-standard parameter, or to a caller's buffer. Encode writes
// the aligned-PER octets through the binding; ProcIncomingMsg decodes the
// bound octets into a plain copy that the object owns.
#pragma once

#include <cstdint>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libmerrow/h323/h225ext.h"
#include "platform/asn1/oss.h"

// {2 16 840 1 B 4 2 1}: the identifier of the parameters built for RAS
// messages. {2 16 840 1 B 4 7 1 2}: also accepted on receipt. B is the
// vendor arc of the settings (hal_settings.h), taken at initialize.
extern Em_ObjectID H225EXT_OID;
extern Em_ObjectID _infoMsgOID;

// The most entries ProcIncomingMsg copies of a received list; the surplus
// is dropped (logged). Buttons: the front end's list (kCallMgrButtonMax);
// alternate gatekeepers: the rows of the lists (kGkAlternateRows); feature
// codes: one per feature identifier.
inline constexpr uint32_t kNsdMaxFeatureCodes = 512;
inline constexpr uint32_t kNsdMaxQosParameters = 16;

class NsdMessage : public H225eNonStandardDataMessage {
 public:
  // Once at RAS start-up: the shared run-time context on the h225ext table,
  // PDU traces through asn1_print. 0, or -1 (logged).
  static int initialize();
  // At RAS termination: ends the shared context.
  static void terminate();

  // Encoding into a caller's buffer pointer and length (a null pointer has
  // the run-time allocate the buffer, which this object then owns).
  NsdMessage(unsigned char** buffer, int* length);
  // Encoding into the parameter's data; its identifier becomes H225EXT_OID.
  explicit NsdMessage(EmNonStandardParameter& parameter);
  // The same with entry `index` of the endpoint's object-identifier table;
  // an index past the table leaves the identifier as it was (logged).
  NsdMessage(EmNonStandardParameter& parameter, unsigned long index);
  // Encoding into an H.235 parameter's data; the identifier is the caller's.
  explicit NsdMessage(EmH235NonStandardParameter& parameter);
  // Decoding of a received parameter: result 0 when it is identified by
  // H225EXT_OID or _infoMsgOID, else -1 (then ProcIncomingMsg refuses).
  NsdMessage(EmNonStandardParameter& parameter, int& result);

  ~NsdMessage();
  NsdMessage(const NsdMessage&) = delete;
  NsdMessage& operator=(const NsdMessage&) = delete;

  // Encodes the value (alternative number and fields set by the caller) as
  // PDU 1 into the binding. 0 or the run-time's code (binding unchanged).
  int Encode();
  // Decodes the bound octets and copies the message into this object. 0, -1
  // (refused identifier, or out of memory for a copied list) or the
  // run-time's code.
  int ProcIncomingMsg();
  // Only a debug line: the encoded buffer is freed by the destructor.
  void freeEncodedMsg(unsigned char* buffer);

  static Asn1World _h225extOssContext;

 private:
  // Where the encoded length lives: an int of the caller or a parameter's
  // 32-bit data length.
  struct LengthRef {
    int* asInt = nullptr;
    uint32_t* asU32 = nullptr;
    long Get() const;
    void Set(long n) const;
  };

  void* Own(void* block);
  template <class T>
  T* NewArray(uint32_t count, bool* failed);
  // A new owned array of `n` elements in `value` and `count`: a copy of the
  // first `n` of `from`, or zeroed where `from` is null. False when out of
  // memory (`value` null, `count` left as it was).
  template <class T, class Count>
  bool NewCopy(T*& value, Count& count, const T* from, uint32_t n);
  // The received count bounded to `most` (the surplus logged under `what`).
  static uint32_t Bounded(uint32_t count, uint32_t most, const char* what);
  int CopyQos(H225eSeqOfQoSParameterValue& out, const H225eSeqOfQoSParameterValue& in);
  int CopyButtons(H225eSeqOfButtonInfo& out, const H225eSeqOfButtonInfo& in);
  void CopyLoginRequest(const H225eLoginRequest& in);
  void CopyLogoutRequest(const H225eLogoutRequest& in);
  int CopyLoginAccepted(const H225eLoginAccepted& in);
  void CopyLoginDenied(const H225eLoginDenied& in);
  int CopySwitchInfoResponse(const H225eSwitchInfoResponse& in);
  void CopyRemotePingRequest(const H225eRemotePingRequest& in);
  void CopyRemoteTracerouteRequest(const H225eRemoteTracerouteRequest& in);
  int CopyLoginInfoUpdate(const H225eLoginInfoUpdate& in);
  void CopyDiscoveryResponse(const H225eDiscoveryResponse& in);
  void CopyMaintAdmin(const H225eMaintAdmin& in);
  int CopyEncrypted(H225eEncryptedMessage& out, const H225eEncryptedMessage& in);

  unsigned char** m_ppEncoded;
  LengthRef m_pEncodedLength;
  bool m_bEncoded = false;
  bool m_bAccepted = true;                // identifier of a received parameter accepted
  unsigned char* m_pOwnBuffer = nullptr;  // run-time buffer made by Encode
  std::vector<void*> m_owned;             // blocks made by ProcIncomingMsg
};
