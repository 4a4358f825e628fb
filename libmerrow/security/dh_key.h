// The Diffie-Hellman keys of the encrypted key exchange with the
// gatekeeper: the handset's key pair with its challenge Re, the
// gatekeeper's public value with its challenge Rg, and the shared secret.
// The group is the 1024-bit MODP group of RFC 2409 (the Second Oakley
// Group) with generator 2.
#pragma once

#include <openssl/types.h>

#include "libmerrow/security/crypto_key.h"

class DHLocalKey : public CryptoKey {
 public:
  static constexpr int RE_BYTES = 4;
  static constexpr int kPrivateBits = 200;
  static constexpr int kMaxPublicBytes = 128;
  static const char prime1024x[];

  // A fresh key pair (200-bit private value) and a fresh Re.
  DHLocalKey();
  ~DHLocalKey() override;
  DHLocalKey(const DHLocalKey&) = delete;
  DHLocalKey& operator=(const DHLocalKey&) = delete;

  // False when the key pair could not be made, or no random bytes came
  // for Re.
  bool IsValid() const { return mKey != nullptr && mReValid; }

  // Copies Re when len is at least 4; else sets len to 4 and returns false.
  // False, copying nothing, while there is no Re.
  bool Re(unsigned char* buf, int& len) const;
  const unsigned char* Re() const { return mValue; }
  int ReBytes() const { return RE_BYTES; }
  // Draws a new Re from the cipher library's generator, then copies it as
  // Re does; when no random bytes come, Re is zero and refused until a
  // later draw succeeds.
  bool RegenerateRe(unsigned char* buf, int& len);

  // Writes the public value big-endian without leading zero bytes and
  // returns its byte count (also in len); when len is too small, sets len
  // to the needed count and returns -1.
  int PublicKey(unsigned char* buf, int& len) const;
  int PubKeyBytes() const { return mPublicBytes; }
  // The key pair; null when it could not be made.
  EVP_PKEY* DHKey() const { return mKey; }

 private:
  void DrawRe();

  EVP_PKEY* mKey = nullptr;
  int mPublicBytes = 0;
  bool mReValid = false;
};

class DHRemoteKey : public CryptoKey {
 public:
  static constexpr int RG_BYTES = 4;

  // The public value as received (at most 128 bytes, else none is kept)
  // and the 4 bytes of Rg (zero when null).
  DHRemoteKey(const unsigned char* public_value, int length, const unsigned char* rg);
  ~DHRemoteKey() override;
  DHRemoteKey(const DHRemoteKey&) = delete;
  DHRemoteKey& operator=(const DHRemoteKey&) = delete;

  const unsigned char* Rg() const { return mValue; }
  int RgBytes() const { return RG_BYTES; }
  // Null when the received value was empty or too long.
  const BIGNUM* BNKeyValue() const { return mPublic; }

 private:
  BIGNUM* mPublic = nullptr;
};

class SharedSecret : public CryptoKey {
 public:
  static constexpr int kSecretBytes = 128;

  // The remote public value raised to the local private value mod p,
  // right-aligned in 128 bytes. A remote value outside 1 < y < p-1 or a
  // failed computation leaves the secret zero and the length -1.
  SharedSecret(const DHLocalKey& local, const DHRemoteKey& remote);
  ~SharedSecret() override;
  SharedSecret(const SharedSecret&) = delete;
  SharedSecret& operator=(const SharedSecret&) = delete;

  // The 128 secret bytes.
  const unsigned char* Value() const { return mSecret; }
  // 128, or -1 when the computation failed.
  int Length() const { return mLength; }
  bool IsValid() const { return mLength == kSecretBytes; }

 private:
  int mLength = -1;
  unsigned char mSecret[kSecretBytes] = {};
};
