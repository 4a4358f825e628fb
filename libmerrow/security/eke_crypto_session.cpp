#include "libmerrow/security/eke_crypto_session.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace {

constexpr int kAuthLabelBytes = kEkeAuthorizationLabelBytes;
constexpr int kEncLabelBytes = kEkeEncryptionLabelBytes;

// A key of no bytes: the processor and the cipher refuse to work with it.
CryptoKey NoKey() { return CryptoKey(0, nullptr); }

}  // namespace

EKECryptoSession::EKECryptoSession(const CString& extension, const CString& password,
                                   const SharedSecret& secret, const unsigned char* nonces,
                                   const unsigned char* sid, int sid_length)
    : ICryptoSession(extension, password),
      mMasterKey(NoKey()),
      mAuthKey(NoKey()),
      mEncKey(NoKey()) {
  if (sid != nullptr && sid_length > 0) mSid.assign(sid, sid + sid_length);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  mMasterValid = secret.IsValid() &&
                 EVP_Digest(secret.Value(), SharedSecret::kSecretBytes, digest, &digest_length,
                            EVP_sha1(), nullptr) == 1 &&
                 digest_length == CryptoKey::MAX_KEY_LEN;
  if (mMasterValid) mMasterKey = CryptoKey(CryptoKey::MAX_KEY_LEN, digest);
  OPENSSL_cleanse(digest, sizeof(digest));

  mValid = Derive(nonces);
  mICV = std::make_unique<ICVProcessor>(mAuthKey);
  mCipher = std::make_unique<AESEncrypter>(mEncKey);
}

EKECryptoSession::~EKECryptoSession() = default;

bool EKECryptoSession::Derive(const unsigned char* nonces) {
  bool ok = false;
  if (mMasterValid && nonces != nullptr) {
    mAuthKey = CryptoKey(kAuthKeyBytes, nullptr);
    mEncKey = CryptoKey(kEncKeyBytes, nullptr);
    unsigned char seed[kEncLabelBytes + kNonceBytes];
    std::memcpy(seed, m_sAuthorizationString, kAuthLabelBytes);
    std::memcpy(seed + kAuthLabelBytes, nonces, kNonceBytes);
    ok = mAuthKey.Regenerate(mMasterKey, seed, kAuthLabelBytes + kNonceBytes);
    std::memcpy(seed, m_sEncryptionString, kEncLabelBytes);
    std::memcpy(seed + kEncLabelBytes, nonces, kNonceBytes);
    ok = mEncKey.Regenerate(mMasterKey, seed, kEncLabelBytes + kNonceBytes) && ok;
  }
  if (!ok) {
    mAuthKey = NoKey();
    mEncKey = NoKey();
  }
  return ok;
}

void EKECryptoSession::Renegotiate(const unsigned char* nonces) {
  mValid = Derive(nonces);
  mCipher->Regenerate(mEncKey);
  mICV->Regenerate(mAuthKey);
}

bool EKECryptoSession::SIDEqual(const unsigned char* sid, int length) const {
  if (length != static_cast<int>(mSid.size())) return false;
  if (length == 0) return true;
  return sid != nullptr && CRYPTO_memcmp(sid, mSid.data(), mSid.size()) == 0;
}
