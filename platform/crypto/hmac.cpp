/*
 * Computes keyed digests through one helper that is given the digest's name and expected length,
 * and compares two byte strings in constant time. The helper builds and frees its OpenSSL objects
 * on each call, so calls share no changing state.
 */
#include "platform/crypto/hmac.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstring>

namespace {

int Hmac(const char* digestName, size_t size, const void* key, size_t keyLength, const void* data, size_t length,
         unsigned char* out) {
  if (out == nullptr || (key == nullptr && keyLength != 0) || (data == nullptr && length != 0)) return 0;
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (mac == nullptr) return 0;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  // The parameter constructor takes a non-const char pointer, hence the local copy; its size
  // argument of 0 makes it measure the string.
  char digest[16];
  std::snprintf(digest, sizeof digest, "%s", digestName);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  static const unsigned char kEmpty = 0;
  unsigned char value[EVP_MAX_MD_SIZE];
  size_t made = 0;
  const int ok = ctx != nullptr &&
                 EVP_MAC_init(ctx, keyLength ? static_cast<const unsigned char*>(key) : &kEmpty, keyLength, params) == 1 &&
                 (length == 0 || EVP_MAC_update(ctx, static_cast<const unsigned char*>(data), length) == 1) &&
                 EVP_MAC_final(ctx, value, &made, sizeof value) == 1 && made == size;
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  if (ok) std::memcpy(out, value, size);
  OPENSSL_cleanse(value, sizeof value);
  return ok ? 1 : 0;
}

}  // namespace

int HmacSHA1(const void* key, size_t keyLength, const void* data, size_t length, unsigned char* out) {
  return Hmac("SHA1", kDigestSHA1Size, key, keyLength, data, length, out);
}

int HmacSHA256(const void* key, size_t keyLength, const void* data, size_t length, unsigned char* out) {
  return Hmac("SHA256", kHmacSHA256Size, key, keyLength, data, length, out);
}

int ConstantTimeEqual(const void* a, const void* b, size_t length) {
  // Two empty ranges are equal even when their pointers are null, so this test comes before the
  // null check.
  if (length == 0) return 1;
  if (a == nullptr || b == nullptr) return 0;
  return CRYPTO_memcmp(a, b, length) == 0 ? 1 : 0;
}
