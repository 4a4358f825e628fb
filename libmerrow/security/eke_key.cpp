#include "libmerrow/security/eke_key.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

#include "libmerrow/security/aes_encrypter.h"

EKEKey::EKEKey(const DHLocalKey& local, const char* password, unsigned int length)
    : CryptoKey(local.Size(), nullptr) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if ((password == nullptr && length > 0) ||
      EVP_Digest(password, length, digest, &digest_length, EVP_sha1(), nullptr) != 1 ||
      digest_length != CryptoKey::MAX_KEY_LEN) {
    OPENSSL_cleanse(digest, sizeof(digest));
    return;
  }
  {
    const CryptoKey password_key(CryptoKey::MAX_KEY_LEN, digest);
    AESEncrypter cipher(password_key);
    int n = static_cast<int>(sizeof(mEncrypted));
    if (local.PublicKey(mEncrypted, n) > 0 &&
        cipher.Encrypt(mEncrypted, n, mIV, mEncrypted) == AESEncrypter::AES_OK) {
      mEncryptedLength = n;
    } else {
      OPENSSL_cleanse(mEncrypted, sizeof(mEncrypted));
      OPENSSL_cleanse(mIV, sizeof(mIV));
    }
  }
  OPENSSL_cleanse(digest, sizeof(digest));
}

EKEKey::~EKEKey() {
  OPENSSL_cleanse(mEncrypted, sizeof(mEncrypted));
  OPENSSL_cleanse(mIV, sizeof(mIV));
}

bool EKEKey::EncKey(unsigned char* buf, int& len) const {
  if (len < mEncryptedLength || mEncryptedLength == 0) {
    len = mEncryptedLength;
    return false;
  }
  std::memcpy(buf, mEncrypted, mEncryptedLength);
  return true;
}

bool EKEKey::IV(unsigned char* buf, int& len) const {
  if (len < IV_BYTES) {
    len = IV_BYTES;
    return false;
  }
  std::memcpy(buf, mIV, IV_BYTES);
  return true;
}
