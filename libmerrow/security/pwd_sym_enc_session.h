// The DES-56 profiles ("Type Old" and "Type New"): the gatekeeper's
// ClearToken challenge is answered with its encoding DES-encrypted under a
// key folded from the user's password. These profiles have no integrity
// check and no message cipher.
#pragma once

#include <cstdint>

#include "libmerrow/security/crypto_agent.h"
#include "libmerrow/security/crypto_session.h"

class PwdSymEncSession : public ICryptoSession {
 public:
  static constexpr int kAnswerBytes = static_cast<int>(CCryptoAgent::MAX_ANSWER_SIZE);

  PwdSymEncSession(const CString& extension, const CString& password);
  explicit PwdSymEncSession(const CString& password);
  ~PwdSymEncSession() override;

  void Renegotiate(const unsigned char* nonces) override {}
  ICVProcessor* ICVProc() override { return nullptr; }
  AESEncrypter* Encrypter() override { return nullptr; }
  int SessionType() const override { return kPasswordSession; }
  bool SIDEqual(const unsigned char* sid, int length) const override { return true; }

  // true selects "Type New", false "Type Old".
  void SetEncryptionType(bool type_new);
  int EncryptionType() const { return mType; }
  // "DES 56 (Type Old)" or "DES 56 (Type New)".
  const char* ProfileName() const;

  // Clears the answer, then stores the encrypted encoding of the token;
  // the answer routine's result (0 on success, the answer then empty on a
  // failure).
  uint32_t EncryptPasswd(const EmClearToken& token);
  // Copies n bytes of the answer; false, copying nothing, for n outside
  // 0..256 or while there is no answer (none made yet, or the last one
  // failed).
  bool EncryptedPasswd(unsigned char* buf, int n) const;
  unsigned int EncryptedPasswdLen() const { return mAnswerLength; }

 private:
  unsigned char mAnswer[kAnswerBytes] = {};
  int mType = CCryptoAgent::TYPE_NEW;
  CString mSessionPassword;
  unsigned int mAnswerLength = 0;
};
