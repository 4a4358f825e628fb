/*
 * Both digests run through one helper that takes the algorithm and the length its result must
 * have.
 */
#include "platform/crypto/digest.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

int Digest(const EVP_MD* md, const void* data, size_t length, unsigned char* out, size_t size) {
  if (md == nullptr || out == nullptr || (data == nullptr && length != 0)) return 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return 0;
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int made = 0;
  // The result goes to a local buffer first and is copied once every step has succeeded and the
  // length matches, so a failure leaves out as it was. Empty input skips the update.
  int ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
           (length == 0 || EVP_DigestUpdate(ctx, data, length) == 1) &&
           EVP_DigestFinal_ex(ctx, value, &made) == 1 && made == size;
  EVP_MD_CTX_free(ctx);
  if (!ok) return 0;
  std::memcpy(out, value, size);
  return 1;
}

}  // namespace

int DigestMD5(const void* data, size_t length, unsigned char* out) {
  return Digest(EVP_md5(), data, length, out, kDigestMD5Size);
}

int DigestSHA1(const void* data, size_t length, unsigned char* out) {
  return Digest(EVP_sha1(), data, length, out, kDigestSHA1Size);
}
