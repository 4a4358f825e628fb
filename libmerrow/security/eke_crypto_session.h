// The Diffie-Hellman EKE profile: from the shared secret and the two
// challenges it derives an authentication key (integrity check values) and
// an encryption key (the message cipher), and re-derives both when the
// gatekeeper sends new challenges.
#pragma once

#include <memory>
#include <vector>

#include "libmerrow/security/aes_encrypter.h"
#include "libmerrow/security/crypto_key.h"
#include "libmerrow/security/crypto_session.h"
#include "libmerrow/security/dh_key.h"
#include "libmerrow/security/eke_labels.h"
#include "libmerrow/security/icv_processor.h"

class EKECryptoSession : public ICryptoSession {
 public:
  static constexpr int kNonceBytes = DHLocalKey::RE_BYTES + DHRemoteKey::RG_BYTES;
  static constexpr int kAuthKeyBytes = 20;
  static constexpr int kEncKeyBytes = 16;
  // Labels of the two derivations (8 and 11 characters).
  static constexpr const char (&m_sAuthorizationString)[sizeof kEkeAuthorizationLabel] =
      kEkeAuthorizationLabel;
  static constexpr const char (&m_sEncryptionString)[sizeof kEkeEncryptionLabel] =
      kEkeEncryptionLabel;

  // nonces: the 8 bytes Re followed by Rg. A secret that failed, or a
  // derivation that failed, leaves the session without keys: IsValid()
  // says false, its processor answers ICV_NO_KEY and its cipher
  // AES_NO_KEY to every call, and nothing is written.
  EKECryptoSession(const CString& extension, const CString& password, const SharedSecret& secret,
                   const unsigned char* nonces, const unsigned char* sid, int sid_length);
  ~EKECryptoSession() override;

  // Re-derives both keys from the unchanged master key and re-keys the
  // processor and the cipher; the session identifier stays. A failure
  // leaves the session without keys, as above.
  void Renegotiate(const unsigned char* nonces) override;
  ICVProcessor* ICVProc() override { return mICV.get(); }
  AESEncrypter* Encrypter() override { return mCipher.get(); }
  int SessionType() const override { return kEkeSession; }
  // True when the length and every byte equal the stored identifier.
  bool SIDEqual(const unsigned char* sid, int length) const override;
  const unsigned char* SID() const override { return mSid.empty() ? nullptr : mSid.data(); }
  int SIDLength() const override { return static_cast<int>(mSid.size()); }

  bool IsValid() const { return mValid; }

 private:
  // Both keys from the master key and the 8 nonce bytes; on a failure
  // both keys empty and false.
  bool Derive(const unsigned char* nonces);

  std::vector<unsigned char> mSid;
  CryptoKey mMasterKey;
  CryptoKey mAuthKey;
  CryptoKey mEncKey;
  std::unique_ptr<ICVProcessor> mICV;
  std::unique_ptr<AESEncrypter> mCipher;
  bool mMasterValid = false;
  bool mValid = false;
};
