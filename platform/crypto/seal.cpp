/*
 * Seals a string into one Base64 text and opens it again. Both directions rely on the same byte
 * layout: nonce, then ciphertext, then tag. The aad is authenticated but not stored, so the opener
 * must supply the same bytes.
 */
#include "platform/crypto/seal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"

namespace {

constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

}  // namespace

std::string SealText(const uint8_t key[kSealKeySize], const std::string& plain, const std::string& aad) {
  if (key == nullptr) return {};
  uint8_t nonce[kNonceBytes];
  // GCM must not repeat a nonce under one key, so nothing is sealed when random bytes cannot be
  // had.
  if (RandomBytes(nonce, sizeof nonce) == 0) return {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // GCM ciphertext is as long as its plaintext: 5 bytes make 12 + 5 + 16 = 33, or 44 Base64
  // characters.
  std::vector<unsigned char> buf(kNonceBytes + plain.size() + kTagBytes);
  std::memcpy(buf.data(), nonce, kNonceBytes);
  int len = 0;
  int fin = 0;
  // The order matters: the update with a null output feeds the aad and must precede the text, and
  // the tag exists only after the final step.
  const bool ok =
      ctx != nullptr && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
      EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                        static_cast<int>(aad.size())) == 1 &&
      EVP_EncryptUpdate(ctx, buf.data() + kNonceBytes, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx, buf.data() + kNonceBytes + len, &fin) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, buf.data() + kNonceBytes + plain.size()) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok ? Base64Encode(buf.data(), buf.size()) : std::string();
}

bool OpenSealedText(const uint8_t key[kSealKeySize], const std::string& sealed, const std::string& aad,
                    std::string* plain) {
  std::string bytes;
  if (key == nullptr || plain == nullptr || !Base64Decode(sealed, &bytes) || bytes.size() < kNonceBytes + kTagBytes)
    return false;
  const size_t n = bytes.size() - kNonceBytes - kTagBytes;
  // The extra byte keeps the output pointer non-null for an empty plaintext; a null output would
  // mean aad.
  std::vector<unsigned char> out(n + 1);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  std::vector<unsigned char> tag(b + kNonceBytes + n, b + bytes.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  int fin = 0;
  // Decryption fills out before the tag is checked. The final call does that check, so the tag
  // must be set before it, and plain is assigned only after it succeeds.
  const bool ok = ctx != nullptr && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, b) == 1 &&
                  EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                                    static_cast<int>(aad.size())) == 1 &&
                  EVP_DecryptUpdate(ctx, out.data(), &len, b + kNonceBytes, static_cast<int>(n)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(ctx, out.data() + len, &fin) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (ok) plain->assign(reinterpret_cast<const char*>(out.data()), n);
  // Runs on failure as well, since out may then hold text that did not authenticate.
  OPENSSL_cleanse(out.data(), out.size());
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return ok;
}
