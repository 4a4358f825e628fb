/*
 * Makes the local Diffie-Hellman key pair and its random Re, holds the peer's public value, and
 * combines the two into a shared secret through OpenSSL. The remote value is only checked for
 * length when it is stored; its range is tested when SharedSecret is built. Failures are recorded
 * in the objects, through a null key, a cleared flag or a length of -1, so callers have to ask
 * IsValid before using a local key or a secret.
 */
#include "libmerrow/security/dh_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <cstring>

const char DHLocalKey::prime1024x[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD1"
    "29024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245"
    "E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
    "FFFFFFFFFFFFFFFF";

namespace {

// A DH key of the group p, g: parameters only, or with a public value.
EVP_PKEY* MakeKey(const BIGNUM* p, const BIGNUM* g, const BIGNUM* pub) {
  EVP_PKEY* key = nullptr;
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  // The chain stops at the first failure, with the pointers not yet reached still null, which the
  // free calls below accept. The caller keeps ownership of p, g and pub.
  if (bld != nullptr && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_P, p) == 1 &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_G, g) == 1 &&
      (pub == nullptr || OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PUB_KEY, pub) == 1) &&
      (params = OSSL_PARAM_BLD_to_param(bld)) != nullptr &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr)) != nullptr &&
      EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &key, pub != nullptr ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS,
                          params) != 1)
      key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  return key;
}

// A key pair of the group with a private value of the given bit count.
EVP_PKEY* GenerateKey(const BIGNUM* p, const BIGNUM* g, int private_bits) {
  EVP_PKEY* group = MakeKey(p, g, nullptr);
  if (group == nullptr) return nullptr;
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, group, nullptr);
  // The parameter array points at this variable, so it has to live until the parameters are set.
  // They are set after keygen_init, since the context accepts them only once an operation has been
  // chosen.
  int bits = private_bits;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_int(OSSL_PKEY_PARAM_DH_PRIV_LEN, &bits),
                         OSSL_PARAM_construct_end()};
  if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) != 1 ||
      EVP_PKEY_CTX_set_params(ctx, params) != 1 || EVP_PKEY_generate(ctx, &key) != 1)
    key = nullptr;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(group);
  return key;
}

// Returns a new number that the caller must free, or null when the key is null or lacks the
// parameter.
BIGNUM* GetBn(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (key == nullptr || EVP_PKEY_get_bn_param(key, name, &bn) != 1) return nullptr;
  return bn;
}

}  // namespace

// DHLocalKey

DHLocalKey::DHLocalKey() : CryptoKey(RE_BYTES, nullptr) {
  BIGNUM* p = nullptr;
  BIGNUM* g = nullptr;
  if (BN_hex2bn(&p, prime1024x) != 0 && BN_dec2bn(&g, "2") != 0)
    mKey = GenerateKey(p, g, kPrivateBits);
  BN_free(p);
  BN_free(g);
  BIGNUM* pub = GetBn(mKey, OSSL_PKEY_PARAM_PUB_KEY);
  // Rounds bits up to bytes: 1017 to 1024 bits need 128 bytes, 1016 bits need 127. A public value
  // with leading zero bits can therefore be shorter than the prime.
  mPublicBytes = pub != nullptr ? (BN_num_bits(pub) + 7) / 8 : 0;
  BN_free(pub);
  // Keeps the rule that a null mKey goes with a byte count of 0; PublicKey then reports a length
  // of 0 and -1.
  if (mPublicBytes <= 0 || mPublicBytes > kMaxPublicBytes) {
    EVP_PKEY_free(mKey);
    mKey = nullptr;
    mPublicBytes = 0;
  }
  DrawRe();
}

DHLocalKey::~DHLocalKey() { EVP_PKEY_free(mKey); }

void DHLocalKey::DrawRe() {
  unsigned char re[RE_BYTES] = {};
  mReValid = RAND_bytes(re, RE_BYTES) == 1;
  if (!mReValid) std::memset(re, 0, sizeof(re));
  mValue = static_cast<const unsigned char*>(re);
}

bool DHLocalKey::Re(unsigned char* buf, int& len) const {
  // Here len is left alone, whereas a buffer that is too small gets len set to 4, so a caller
  // passing a short length can tell the two failures apart.
  if (!mReValid) return false;
  if (len < RE_BYTES) {
    len = RE_BYTES;
    return false;
  }
  std::memcpy(buf, Re(), RE_BYTES);
  return true;
}

bool DHLocalKey::RegenerateRe(unsigned char* buf, int& len) {
  // The draw happens even when the buffer turns out too small. The new Re is then already stored
  // and can be fetched with Re; calling this again would replace it.
  DrawRe();
  return Re(buf, len);
}

int DHLocalKey::PublicKey(unsigned char* buf, int& len) const {
  if (len < mPublicBytes || mKey == nullptr) {
    len = mPublicBytes;
    return -1;
  }
  BIGNUM* pub = GetBn(mKey, OSSL_PKEY_PARAM_PUB_KEY);
  // BN_bn2bin writes without knowing the buffer's size, so the length is compared first.
  const int n = pub != nullptr && BN_num_bytes(pub) <= len ? BN_bn2bin(pub, buf) : -1;
  BN_free(pub);
  if (n < 0) return -1;
  len = n;
  return n;
}

// DHRemoteKey

DHRemoteKey::DHRemoteKey(const unsigned char* public_value, int length, const unsigned char* rg)
    : CryptoKey(RG_BYTES, rg) {
  if (public_value != nullptr && length > 0 && length <= DHLocalKey::kMaxPublicBytes)
    mPublic = BN_bin2bn(public_value, length, nullptr);
}

DHRemoteKey::~DHRemoteKey() { BN_free(mPublic); }

// SharedSecret

SharedSecret::SharedSecret(const DHLocalKey& local, const DHRemoteKey& remote)
    : CryptoKey(CryptoKey::MAX_KEY_LEN, nullptr) {
  // The base value stays zero, because a key holds at most 20 bytes; the 128-byte secret lives in
  // mSecret. The group comes from the local key, so the peer key is built with the same p and g.
  const BIGNUM* y = remote.BNKeyValue();
  BIGNUM* p = GetBn(local.DHKey(), OSSL_PKEY_PARAM_FFC_P);
  BIGNUM* g = GetBn(local.DHKey(), OSSL_PKEY_PARAM_FFC_G);
  BIGNUM* p_minus_1 = p != nullptr ? BN_dup(p) : nullptr;
  EVP_PKEY* peer = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  // Only 1 < y < p-1 is a usable public value; 0, 1 and p-1 force the
  // secret into {0, 1, p-1}.
  if (y != nullptr && p_minus_1 != nullptr && g != nullptr && BN_sub_word(p_minus_1, 1) == 1 &&
      BN_cmp(y, BN_value_one()) > 0 && BN_cmp(y, p_minus_1) < 0 &&
      BN_num_bytes(p) == kSecretBytes && (peer = MakeKey(p, g, y)) != nullptr &&
      (ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, local.DHKey(), nullptr)) != nullptr &&
      EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_CTX_set_dh_pad(ctx, 1) == 1 &&
      EVP_PKEY_derive_set_peer(ctx, peer) == 1) {
    // Passes in the room available and receives the count written. The test for a 128-byte p above
    // and the padding option make 128 the expected count, leading zeros included.
    size_t n = sizeof(mSecret);
    if (EVP_PKEY_derive(ctx, mSecret, &n) == 1 && n <= sizeof(mSecret)) {
      // Right-aligned, should a result ever come back short.
      if (n < sizeof(mSecret)) {
        // With n = 127 the bytes move up by one and byte 0 is cleared. The ranges overlap, hence
        // memmove, and clearing first would destroy secret bytes.
        std::memmove(mSecret + sizeof(mSecret) - n, mSecret, n);
        std::memset(mSecret, 0, sizeof(mSecret) - n);
      }
      // Set only after a successful derivation; every other path leaves the initial -1.
      mLength = kSecretBytes;
    } else {
      OPENSSL_cleanse(mSecret, sizeof(mSecret));
    }
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  BN_free(p_minus_1);
  BN_free(g);
  BN_free(p);
}

SharedSecret::~SharedSecret() { OPENSSL_cleanse(mSecret, sizeof(mSecret)); }
