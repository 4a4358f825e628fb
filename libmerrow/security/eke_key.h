// The handset's Diffie-Hellman public value encrypted under a key made from
// the user's password (AES-128 counter mode, the key the first 16 bytes of
// SHA-1 over the password), with the 12-byte vector of that encryption:
// the half-key of the encrypted key exchange.
#pragma once

#include "libmerrow/security/crypto_key.h"
#include "libmerrow/security/dh_key.h"

class EKEKey : public CryptoKey {
 public:
  static constexpr int IV_BYTES = 12;

  // The password is its bytes, without a terminator; it is not kept.
  EKEKey(const DHLocalKey& local, const char* password, unsigned int length);
  ~EKEKey() override;
  EKEKey(const EKEKey&) = delete;
  EKEKey& operator=(const EKEKey&) = delete;

  // False when the value could not be made (no key pair, no cipher).
  bool IsValid() const { return mEncryptedLength > 0; }

  // Copies the encrypted value when len is large enough; else sets len to
  // its length (0 when there is none) and returns false.
  bool EncKey(unsigned char* buf, int& len) const;
  // The same for the 12-byte vector.
  bool IV(unsigned char* buf, int& len) const;
  int IVLength() const { return IV_BYTES; }
  int EKeyBits() const { return 8 * mEncryptedLength; }

 private:
  unsigned char mIV[IV_BYTES] = {};
  unsigned char mEncrypted[DHLocalKey::kMaxPublicBytes] = {};
  int mEncryptedLength = 0;
};
