#include "libmerrow/security/aes_encrypter.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

constexpr int kRandomBytes = 8;
constexpr int kBlockBytes = AES_BLOCK_BYTES;

}  // namespace

AESEncrypter::AESEncrypter(const CryptoKey& key) {
  mCipher.mode = MODE_ECB;
  unsigned char start[sizeof mVectorCounter] = {};
  if (RAND_bytes(start, sizeof start) == 1) mVectorCounter = GETU32(start);
  TakeKey(key);
}

AESEncrypter::AESEncrypter(const AESEncrypter& other) = default;

AESEncrypter& AESEncrypter::operator=(const AESEncrypter& other) = default;

AESEncrypter::~AESEncrypter() = default;

int AESEncrypter::TakeKey(const CryptoKey& key) {
  mKeyed = false;
  if (key.Size() < kBlockBytes) {
    mKey = 0u;
    mKeySchedule = keyInstance();
    return AES_BAD_KEY_MAT;
  }
  mKey = static_cast<const unsigned char*>(key.Value());
  const int result = makeKey(&mKeySchedule, DIR_ENCRYPT, KEYLENGTH, static_cast<const unsigned char*>(mKey));
  mKeyed = result == AES_SUCCESS;
  return result;
}

int AESEncrypter::Regenerate(const CryptoKey& key) { return TakeKey(key); }

bool AESEncrypter::GenerateIV() {
  unsigned char block[kBlockBytes] = {};
  PUTU32(block, m_EncryptDiscriminator << 16);
  if (RAND_bytes(block + 2, kRandomBytes) != 1) return false;
  ++mVectorCounter;
  PUTU32(block + 2 + kRandomBytes, mVectorCounter);
  mCounterBlock = static_cast<const unsigned char*>(block);
  return true;
}

int AESEncrypter::EncryptData(unsigned char* out, const unsigned char* source, int length) {
  if (length <= 0 || out == nullptr || source == nullptr) return AES_OK;
  unsigned char keystream[kBlockBytes];
  int result = AES_OK;
  for (int done = 0; done < length; done += kBlockBytes) {
    const unsigned char* counter = mCounterBlock;
    if (blockEncrypt(&mCipher, &mKeySchedule, counter, BLOCKLENGTH, keystream) != BLOCKLENGTH) {
      result = AES_BLOCK_FAILED;
      break;
    }
    const int n = length - done < kBlockBytes ? length - done : kBlockBytes;
    for (int i = 0; i < n; ++i) out[done + i] = source[done + i] ^ keystream[i];
    mCounterBlock++;
  }
  OPENSSL_cleanse(keystream, sizeof keystream);
  return result;
}

int AESEncrypter::Encrypt(const unsigned char* plain, int length, unsigned char* iv,
                          unsigned char* out) {
  if (!mKeyed) return AES_NO_KEY;
  if (iv == nullptr || !GenerateIV()) return AES_NO_VECTOR;
  const unsigned char* block = mCounterBlock;
  std::memcpy(iv, block + 2, IV_LENGTH);
  return EncryptData(out, plain, length);
}

int AESEncrypter::Decrypt(const unsigned char* cipher, int length, const unsigned char* iv,
                          int ivLength, unsigned char* out) {
  if (!mKeyed) return AES_NO_KEY;
  if (iv == nullptr || ivLength < IV_LENGTH) return AES_NO_VECTOR;
  unsigned char block[kBlockBytes] = {};
  PUTU32(block, m_DecryptDiscriminator << 16);
  std::memcpy(block + 2, iv, IV_LENGTH);
  block[14] = 0;
  block[15] = 0;
  mCounterBlock = static_cast<const unsigned char*>(block);
  return EncryptData(out, cipher, length);
}
