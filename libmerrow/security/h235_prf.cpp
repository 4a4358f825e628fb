#include "libmerrow/security/h235_prf.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstring>

namespace {

// HMAC-SHA1 of key over data1 then data2 into digest (20 bytes).
bool Hmac(const void* key, int key_length, const unsigned char* data1, int length1,
          const unsigned char* data2, int length2, unsigned char* digest) {
  if (key == nullptr || key_length <= 0 || length1 < 0 || (length1 > 0 && data1 == nullptr) ||
      (length2 > 0 && data2 == nullptr))
    return false;
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (mac == nullptr) return false;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  char digest_name[] = "SHA1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
      OSSL_PARAM_construct_end()};
  size_t out_length = 0;
  bool ok = ctx != nullptr &&
            EVP_MAC_init(ctx, static_cast<const unsigned char*>(key), key_length, params) == 1 &&
            (length1 == 0 || EVP_MAC_update(ctx, data1, length1) == 1) &&
            (length2 <= 0 || EVP_MAC_update(ctx, data2, length2) == 1) &&
            EVP_MAC_final(ctx, digest, &out_length, H235PRF::kDigestBytes) == 1 &&
            out_length == H235PRF::kDigestBytes;
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return ok;
}

}  // namespace

H235PRF::H235PRF(int bits) : mLength(bits / 8), mDigest{} {}

H235PRF::~H235PRF() { OPENSSL_cleanse(mDigest, sizeof(mDigest)); }

int H235PRF::Generate(const unsigned char* secret, int secret_length, const unsigned char* seed,
                      int seed_length, unsigned char* output, int output_length) {
  if (output_length <= 0) return 0;
  if (output == nullptr) return -1;
  std::memset(output, 0, output_length);
  if (secret_length <= 0) return 0;
  if (secret == nullptr) return -1;
  for (int at = 0; at < secret_length; at += kPieceBytes) {
    const int piece = std::min(kPieceBytes, secret_length - at);
    if (Pn(secret + at, piece, seed, seed_length, output, output_length) != 0) {
      OPENSSL_cleanse(output, output_length);
      return -1;
    }
  }
  return 0;
}

int H235PRF::Pn(const unsigned char* piece, int piece_length, const unsigned char* seed,
                int seed_length, unsigned char* output, int output_length) {
  if (output_length <= 0) return 0;
  if (output == nullptr || seed_length < 0) return -1;
  unsigned char a[kDigestBytes];
  unsigned char block[kDigestBytes];
  int result = 0;
  // A(1) = HMAC(P, T); block i = HMAC(P, A(i) | T); A(i+1) = HMAC(P, A(i)).
  if (!Hmac(piece, piece_length, seed, seed_length, nullptr, 0, a)) result = -1;
  for (int done = 0; result == 0 && done < output_length;) {
    if (!Hmac(piece, piece_length, a, kDigestBytes, seed, seed_length, block)) {
      result = -1;
      break;
    }
    const int n = std::min(kDigestBytes, output_length - done);
    for (int i = 0; i < n; ++i) output[done + i] ^= block[i];
    done += n;
    if (done < output_length && !Hmac(piece, piece_length, a, kDigestBytes, nullptr, 0, a))
      result = -1;
  }
  std::memcpy(mDigest, block, sizeof(mDigest));
  OPENSSL_cleanse(a, sizeof(a));
  OPENSSL_cleanse(block, sizeof(block));
  return result;
}

const unsigned char* H235PRF::HmacSha1(const void* key, int key_length,
                                       const unsigned char* data1, int length1,
                                       const unsigned char* data2, int length2) {
  if (!Hmac(key, key_length, data1, length1, data2, length2, mDigest)) {
    OPENSSL_cleanse(mDigest, sizeof(mDigest));
    return nullptr;
  }
  return mDigest;
}

int H235PRF::HmacSha1(const void* key, int key_length, const unsigned char* data1, int length1,
                      const unsigned char* data2, int length2, unsigned char* out,
                      int out_length) {
  if (out == nullptr || out_length < 0) return -1;
  if (HmacSha1(key, key_length, data1, length1, data2, length2) == nullptr) return -1;
  const int n = std::min(out_length, static_cast<int>(kDigestBytes));
  std::memcpy(out, mDigest, n);
  return n;
}
