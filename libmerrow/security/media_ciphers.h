// The two media ciphers of the RTP payloads. ZRC: a stream cipher over an
// RC4-style permutation of the key whose keystream depends on the key, the
// sequence number and the low byte of the rollover count. AES-128 counter
// mode: session key and salt derived from the media key as in SRTP with a
// zero master salt and no key derivation rate, the SRTP counter per packet,
// no authentication; one block call per counter block.
// Decryption is encryption. Before a successful Initialize both refuse
// every packet and write nothing.
#pragma once

#include <cstdint>

#include "libmerrow/security/aes_block_cipher.h"
#include "libmerrow/security/byte_set.h"
#include "libmerrow/security/encrypter.h"

class ZRCAlgorithm : public Encrypter {
 public:
  ZRCAlgorithm();
  ~ZRCAlgorithm() override;

  // 0; kEncrypterBadKeyLength for no key bytes.
  int Initialize(const unsigned char* key, unsigned int keyLength) override;
  // 0; kEncrypterNoPayload without a payload; kEncrypterNotInitialized.
  int Encrypt(unsigned char* output, const RTPPacketData* packet) override;
  int Decrypt(unsigned char* output, const RTPPacketData* packet) override;

 private:
  uint8_t mState[256];
  bool mKeyed = false;
};

class AES128CTRAlgorithm : public Encrypter {
 public:
  static constexpr int KEYLENGTH = 128;
  static constexpr int BLOCKLENGTH = 128;
  // Key-derivation labels of the encryption key and the salt.
  static constexpr unsigned char KE_ENCRYPT = 0;
  static constexpr unsigned char KE_SALT = 2;
  static constexpr unsigned int kKeyBytes = KEYLENGTH / 8;

  AES128CTRAlgorithm();
  ~AES128CTRAlgorithm() override;

  // 0; kEncrypterBadKeyLength unless 16 bytes (the cipher then has no
  // keys); kEncrypterKeyFailed when the session keys cannot be made.
  int Initialize(const unsigned char* key, unsigned int keyLength) override;
  // 0; kEncrypterNoPayload; kEncrypterBlockFailed; kEncrypterNotInitialized.
  int Encrypt(unsigned char* output, const RTPPacketData* packet) override;
  int Decrypt(unsigned char* output, const RTPPacketData* packet) override;

  // The steps: session keys from the master key, the derivation input of
  // a label, one block of the derivation function, the packet's counter.
  int GenerateSessionKeys(const RTPPacketData* packet);
  u128 GenerateX(const RTPPacketData* packet, unsigned char label) const;
  // AES-128 of x under the 16-byte key into out; false on failure.
  static bool PRF_128(const unsigned char* key, const u128& x, u128* out);
  void GenerateIV(const RTPPacketData* packet);

 private:
  void Forget();

  u128 mCounterBlock;
  u128 mSessionSalt;
  u128 mMasterSalt;
  u128 mSessionKey;
  u128 mMasterKey;
  int mKeyDerivationRate = 0;
  keyInstance mKey;
  cipherInstance mCipher;
  bool mKeyed = false;
};
