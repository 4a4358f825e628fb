// The media cipher interface of the RTP sessions: the packet description a
// session hands to a cipher, the cipher choice of one direction, and the
// null cipher that leaves payloads as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libmerrow/security/byte_set.h"

// One RTP packet as the media session describes it; only read by the
// ciphers. The payload belongs to the session.
class RTPPacketData {
 public:
  RTPPacketData() = default;
  virtual ~RTPPacketData();

  // The 48-bit packet index: rollover count * 65536 + sequence number.
  u128 Get48bitSeqNum() const;

  uint32_t ssrc = 0;
  uint16_t sequenceNumber = 0;
  uint32_t rolloverCount = 0;
  unsigned char* payload = nullptr;
  uint32_t payloadLength = 0;
};

// The cipher choice of one direction, as the call set-up passes it.
struct MediaEncryptParams {
  static constexpr uint32_t kNone = 0;
  static constexpr uint32_t kZrc = 1;
  static constexpr uint32_t kAes128Ctr = 2;
  static constexpr size_t kKeyBytes = 16;

  uint32_t algorithm;
  uint8_t payloadType;  // marks the encrypted packets
  uint32_t keyLength;   // key bytes used
  uint8_t key[kKeyBytes];
};
static_assert(sizeof(MediaEncryptParams) == 28);
static_assert(offsetof(MediaEncryptParams, keyLength) == 8);
static_assert(offsetof(MediaEncryptParams, key) == 12);

// Results of the ciphers.
inline constexpr int kEncrypterOk = 0;
inline constexpr int kEncrypterNoPayload = 1;
inline constexpr int kEncrypterBadKeyLength = 2;
inline constexpr int kEncrypterBlockFailed = 3;
inline constexpr int kEncrypterKeyFailed = 4;
inline constexpr int kEncrypterNotInitialized = 5;  // no key yet: nothing is written

// Writes exactly the payload length at output (in place allowed) and
// nothing else; Decrypt undoes Encrypt for the same key and packet.
class Encrypter {
 public:
  Encrypter() = default;
  virtual ~Encrypter();
  Encrypter(const Encrypter&) = delete;
  Encrypter& operator=(const Encrypter&) = delete;

  virtual int Initialize(const unsigned char* key, unsigned int keyLength) = 0;
  virtual int Encrypt(unsigned char* output, const RTPPacketData* packet) = 0;
  virtual int Decrypt(unsigned char* output, const RTPPacketData* packet) = 0;
};

// Copies the payload to the output (nothing when they are the same).
class NullAlgorithm : public Encrypter {
 public:
  int Initialize(const unsigned char* key, unsigned int keyLength) override;
  int Encrypt(unsigned char* output, const RTPPacketData* packet) override;
  int Decrypt(unsigned char* output, const RTPPacketData* packet) override;
};
