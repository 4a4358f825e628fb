#include "libmerrow/security/encrypter.h"

#include <cstring>

RTPPacketData::~RTPPacketData() = default;

u128 RTPPacketData::Get48bitSeqNum() const {
  u128 index(rolloverCount);
  index <<= 16;
  index ^= u128(static_cast<unsigned>(sequenceNumber));
  return index;
}

Encrypter::~Encrypter() = default;

int NullAlgorithm::Initialize(const unsigned char*, unsigned int) { return kEncrypterOk; }

int NullAlgorithm::Encrypt(unsigned char* output, const RTPPacketData* packet) {
  if (packet == nullptr || output == nullptr) return kEncrypterNoPayload;
  if (packet->payload == nullptr || packet->payloadLength == 0) return kEncrypterOk;
  if (output != packet->payload) std::memmove(output, packet->payload, packet->payloadLength);
  return kEncrypterOk;
}

int NullAlgorithm::Decrypt(unsigned char* output, const RTPPacketData* packet) {
  return Encrypt(output, packet);
}
