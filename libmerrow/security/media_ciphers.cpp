#include "libmerrow/security/media_ciphers.h"

#include <openssl/crypto.h>

#include <cstring>

#include "libmerrow/foundation/log_file.h"

namespace {

// Counter blocks laid out ahead of their block calls: a speech payload is
// one run.
constexpr uint32_t kRunBlocks = 16;

void Log(const char* text) { CLogFile::Instance()->Log("%s", text); }

// The two halves of a counter block, most significant first.
uint64_t CounterHigh(const u128& v) { return uint64_t{v.Word(0)} << 32 | v.Word(1); }
uint64_t CounterLow(const u128& v) { return uint64_t{v.Word(2)} << 32 | v.Word(3); }

void Put64(unsigned char* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// out = in ^ keystream over n bytes, 8 at a time; out may be in.
void Xor(unsigned char* out, const unsigned char* in, const unsigned char* keystream, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, k;
    std::memcpy(&a, in + i, 8);
    std::memcpy(&k, keystream + i, 8);
    a ^= k;
    std::memcpy(out + i, &a, 8);
  }
  for (; i < n; ++i) out[i] = in[i] ^ keystream[i];
}

}  // namespace

ZRCAlgorithm::ZRCAlgorithm() { OPENSSL_cleanse(mState, sizeof mState); }

ZRCAlgorithm::~ZRCAlgorithm() { OPENSSL_cleanse(mState, sizeof mState); }

int ZRCAlgorithm::Initialize(const unsigned char* key, unsigned int keyLength) {
  Log("Initialize ZRC Algorithm\n");
  mKeyed = false;
  if (key == nullptr || keyLength == 0) return kEncrypterBadKeyLength;
  for (int i = 0; i < 256; ++i) mState[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (unsigned int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + mState[i] + key[i % keyLength]);
    const uint8_t t = mState[i];
    mState[i] = mState[j];
    mState[j] = t;
  }
  mKeyed = true;
  return kEncrypterOk;
}

int ZRCAlgorithm::Encrypt(unsigned char* output, const RTPPacketData* packet) {
  if (packet == nullptr || packet->payload == nullptr || output == nullptr) {
    Log("ZRCAlgorithm::Encrypt error - Input data not valid\n");
    return kEncrypterNoPayload;
  }
  if (!mKeyed) return kEncrypterNotInitialized;
  const uint8_t* S = mState;
  const auto seqLow = static_cast<uint8_t>(packet->sequenceNumber & 0xFF);
  const auto seqHigh = static_cast<uint8_t>(packet->sequenceNumber >> 8);
  uint8_t x = seqLow ^ S[seqHigh];
  const uint8_t k = S[packet->rolloverCount & 0xFF];
  uint8_t y = static_cast<uint8_t>((S[x] ^ seqHigh) + S[static_cast<uint8_t>(x + 1)]);
  x = static_cast<uint8_t>(x + 2);
  for (uint32_t i = 0; i < packet->payloadLength; ++i) {
    x = static_cast<uint8_t>(x + i);
    y = static_cast<uint8_t>(y + S[x] + k);
    output[i] = packet->payload[i] ^ S[static_cast<uint8_t>(S[x] + S[y])];
  }
  return kEncrypterOk;
}

int ZRCAlgorithm::Decrypt(unsigned char* output, const RTPPacketData* packet) {
  return Encrypt(output, packet);
}

AES128CTRAlgorithm::AES128CTRAlgorithm() { mCipher.mode = MODE_ECB; }

AES128CTRAlgorithm::~AES128CTRAlgorithm() = default;

void AES128CTRAlgorithm::Forget() {
  mKeyed = false;
  mMasterKey = 0u;
  mSessionKey = 0u;
  mSessionSalt = 0u;
  mCounterBlock = 0u;
  mKey = keyInstance();
}

int AES128CTRAlgorithm::Initialize(const unsigned char* key, unsigned int keyLength) {
  Forget();
  if (key == nullptr || keyLength != kKeyBytes) return kEncrypterBadKeyLength;
  mMasterKey = key;
  mMasterSalt = 0u;
  mKeyDerivationRate = 0;
  const RTPPacketData first;
  const int result = GenerateSessionKeys(&first);
  if (result != kEncrypterOk) {
    Forget();
    return result;
  }
  mKeyed = true;
  return kEncrypterOk;
}

u128 AES128CTRAlgorithm::GenerateX(const RTPPacketData* packet, unsigned char label) const {
  const u128 r = packet->Get48bitSeqNum() / mKeyDerivationRate;
  u128 keyId(static_cast<unsigned>(label));
  keyId <<= 64;
  keyId ^= r;
  return keyId ^ mMasterSalt;
}

bool AES128CTRAlgorithm::PRF_128(const unsigned char* key, const u128& x, u128* out) {
  keyInstance prfKey;
  cipherInstance ecb;
  unsigned char block[AES_BLOCK_BYTES];
  const unsigned char* in = x;
  const bool ok = makeKey(&prfKey, DIR_ENCRYPT, KEYLENGTH, key) == AES_SUCCESS &&
                  cipherInit(&ecb, MODE_ECB, nullptr) == AES_SUCCESS &&
                  blockEncrypt(&ecb, &prfKey, in, BLOCKLENGTH, block) == BLOCKLENGTH;
  if (ok) *out = static_cast<const unsigned char*>(block);
  OPENSSL_cleanse(block, sizeof block);
  return ok;
}

int AES128CTRAlgorithm::GenerateSessionKeys(const RTPPacketData* packet) {
  const unsigned char* master = mMasterKey;
  unsigned char masterBytes[kKeyBytes];
  for (unsigned int i = 0; i < kKeyBytes; ++i) masterBytes[i] = master[i];
  int result = kEncrypterOk;
  if (!PRF_128(masterBytes, GenerateX(packet, KE_ENCRYPT), &mSessionKey)) {
    Log("AES128CTRAlgorithm::PRF_128 error - Unable to encrypt key\n");
    result = kEncrypterKeyFailed;
  } else if (makeKey(&mKey, DIR_ENCRYPT, KEYLENGTH, static_cast<const unsigned char*>(mSessionKey)) !=
             AES_SUCCESS) {
    Log("AES128CTRAlgorithm::GenerateKey error - Unable to make key\n");
    result = kEncrypterKeyFailed;
  } else if (!PRF_128(masterBytes, GenerateX(packet, KE_SALT), &mSessionSalt)) {
    Log("AES128CTRAlgorithm::PRF_128 error - Unable to encrypt key\n");
    result = kEncrypterKeyFailed;
  } else {
    mSessionSalt.ConvertToAES112Bits();
  }
  OPENSSL_cleanse(masterBytes, sizeof masterBytes);
  return result;
}

void AES128CTRAlgorithm::GenerateIV(const RTPPacketData* packet) {
  // salt ^ (SSRC << 64) ^ (index << 16): the SSRC in bytes 4-7, the 48-bit
  // index (rollover count, then sequence number) in bytes 8-13.
  unsigned char block[AES_BLOCK_BYTES];
  Put64(block, CounterHigh(mSessionSalt) ^ packet->ssrc);
  Put64(block + 8, CounterLow(mSessionSalt) ^ (uint64_t{packet->rolloverCount} << 32) ^
                       (uint64_t{packet->sequenceNumber} << 16));
  mCounterBlock = static_cast<const unsigned char*>(block);
}

int AES128CTRAlgorithm::Encrypt(unsigned char* output, const RTPPacketData* packet) {
  if (packet == nullptr || packet->payload == nullptr || output == nullptr) {
    Log("AES128CTRAlgorithm::Encrypt error - Input data not valid\n");
    return kEncrypterNoPayload;
  }
  if (!mKeyed) return kEncrypterNotInitialized;
  GenerateIV(packet);
  // One block call per counter block. The counter blocks of a run of up to
  // kRunBlocks are laid out first, so that the block calls do not wait on
  // each other. The keystream is left unwiped: it opens only this packet,
  // whose plaintext the caller holds anyway.
  unsigned char counters[kRunBlocks * AES_BLOCK_BYTES];
  unsigned char keystream[kRunBlocks * AES_BLOCK_BYTES];
  uint64_t high = CounterHigh(mCounterBlock);
  uint64_t low = CounterLow(mCounterBlock);
  const unsigned char* in = packet->payload;
  unsigned char* out = output;
  int result = kEncrypterOk;
  for (uint32_t left = packet->payloadLength; left > 0;) {
    const uint32_t n = left < sizeof keystream ? left : static_cast<uint32_t>(sizeof keystream);
    const uint32_t blocks = (n + AES_BLOCK_BYTES - 1) / AES_BLOCK_BYTES;
    for (uint32_t b = 0; b < blocks; ++b) {
      Put64(counters + AES_BLOCK_BYTES * b, high);
      Put64(counters + AES_BLOCK_BYTES * b + 8, low);
      if (++low == 0) ++high;
    }
    uint32_t made = 0;
    for (; made < blocks; ++made) {
      const uint32_t at = AES_BLOCK_BYTES * made;
      if (blockEncrypt(&mCipher, &mKey, counters + at, BLOCKLENGTH, keystream + at) != BLOCKLENGTH)
        break;
    }
    Xor(out, in, keystream, made < blocks ? made * AES_BLOCK_BYTES : n);
    if (made < blocks) {
      Log("AES128CTRAlgorithm::Encrypt error - Unable to encrypt block\n");
      result = kEncrypterBlockFailed;
      break;
    }
    in += n;
    out += n;
    left -= n;
  }
  return result;
}

int AES128CTRAlgorithm::Decrypt(unsigned char* output, const RTPPacketData* packet) {
  return Encrypt(output, packet);
}
