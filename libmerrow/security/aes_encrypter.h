// The message cipher of the Diffie-Hellman EKE profile: AES-128 in counter
// mode over a block of a 16-bit direction discriminator, a 96-bit vector
// that travels with the message and a 16-bit block counter. A fresh vector
// per message: 8 random bytes and a 32-bit count that only grows, so no
// vector repeats under one object's keys. One operation at a time.
#pragma once

#include <cstdint>

#include "libmerrow/security/aes_block_cipher.h"
#include "libmerrow/security/byte_set.h"
#include "libmerrow/security/crypto_key.h"

class AESEncrypter {
 public:
  static constexpr int KEYLENGTH = 128;
  static constexpr int BLOCKLENGTH = 128;
  static constexpr unsigned m_EncryptDiscriminator = 0x3636;  // the handset's sending direction
  static constexpr unsigned m_DecryptDiscriminator = 0x5C5C;  // the peer's
  static constexpr int IV_LENGTH = 12;

  // Results.
  static constexpr int AES_OK = 0;
  static constexpr int AES_NO_KEY = 1;        // the key has fewer than 16 bytes
  static constexpr int AES_NO_VECTOR = 2;     // no random vector, or a received one too short
  static constexpr int AES_BLOCK_FAILED = 3;  // the block cipher failed

  // The AES key is the first 16 bytes of the key.
  explicit AESEncrypter(const CryptoKey& key);
  AESEncrypter(const AESEncrypter& other);
  AESEncrypter& operator=(const AESEncrypter& other);
  virtual ~AESEncrypter();

  // A new key; the counter block and vector count stay. The result of
  // makeKey, or AES_BAD_KEY_MAT for a key of fewer than 16 bytes.
  int Regenerate(const CryptoKey& key);

  // A fresh vector into iv (12 bytes), then the ciphertext of the length
  // bytes into out (may be plain). A length of 0 or less gets a vector
  // and writes no ciphertext.
  int Encrypt(const unsigned char* plain, int length, unsigned char* iv, unsigned char* out);
  // The received vector is the first 12 of ivLength bytes; out may be cipher.
  int Decrypt(const unsigned char* cipher, int length, const unsigned char* iv, int ivLength,
              unsigned char* out);
  // The keystream from the current counter block over length bytes.
  int EncryptData(unsigned char* out, const unsigned char* source, int length);
  // A fresh sending counter block; false when no random bytes came.
  bool GenerateIV();

 private:
  int TakeKey(const CryptoKey& key);

  u128 mCounterBlock;
  uint32_t mVectorCounter = 0;
  u128 mKey;
  keyInstance mKeySchedule;
  cipherInstance mCipher;
  bool mKeyed = false;
};
