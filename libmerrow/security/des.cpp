/*
 * Runs single DES blocks through an OpenSSL cipher that is loaded once, on first use, and then
 * shared. DesEncrypt and DesDecrypt differ only in the direction they hand to Run; DesAvailable
 * triggers the same load.
 */
#include "libmerrow/security/des.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <mutex>

namespace {

constexpr int kBlock = 8;

// Single DES lives in OpenSSL's legacy provider. It is loaded into a
// context of its own so that the rest of the process keeps the default
// algorithms only.
struct Des {
  OSSL_LIB_CTX* libctx = nullptr;
  EVP_CIPHER* ecb = nullptr;
};

const Des& Get() {
  static Des des;
  static std::once_flag once;
  // A failed load is not repeated: the lambda returns normally, so the flag counts as done, ecb
  // stays null and later calls of Run return false.
  std::call_once(once, [] {
    des.libctx = OSSL_LIB_CTX_new();
    if (des.libctx == nullptr) return;
    if (OSSL_PROVIDER_load(des.libctx, "legacy") == nullptr ||
        OSSL_PROVIDER_load(des.libctx, "default") == nullptr)
      return;
    des.ecb = EVP_CIPHER_fetch(des.libctx, "DES-ECB", nullptr);
  });
  return des;
}

bool Run(const char* source, char* result, const char* key, int encrypt) {
  const Des& des = Get();
  if (des.ecb == nullptr || source == nullptr || result == nullptr || key == nullptr) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return false;
  // The block is produced here first, so source and result may overlap and a failure leaves result
  // untouched.
  unsigned char out[kBlock];
  int outl = 0;
  // Padding must be off: otherwise decryption would hold the block back for a final call, and outl
  // would be 0 instead of 8.
  const bool ok =
      EVP_CipherInit_ex2(ctx, des.ecb, reinterpret_cast<const unsigned char*>(key), nullptr,
                         encrypt, nullptr) == 1 &&
      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      EVP_CipherUpdate(ctx, out, &outl, reinterpret_cast<const unsigned char*>(source), kBlock) ==
          1 &&
      outl == kBlock;
  EVP_CIPHER_CTX_free(ctx);
  if (ok) {
    for (int i = 0; i < kBlock; ++i) result[i] = static_cast<char>(out[i]);
  }
  return ok;
}

}  // namespace

bool DesEncrypt(const char* source, char* result, const char* key) {
  return Run(source, result, key, 1);
}

bool DesDecrypt(const char* source, char* result, const char* key) {
  return Run(source, result, key, 0);
}

bool DesAvailable() { return Get().ecb != nullptr; }
