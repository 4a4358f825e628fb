// The gatekeeper's side of the Diffie-Hellman exchange, straight on
// OpenSSL with the RFC 2409 prime that OpenSSL itself ships.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <vector>

namespace security_test {

using Bytes = std::vector<unsigned char>;

// Returns a new number each time, which the caller must free.
inline BIGNUM* Rfc2409Prime() { return BN_get_rfc2409_prime_1024(nullptr); }

// A pad of 0 gives the shortest form, so 0x1234 is two bytes; with a pad of 4 it is 00 00 12 34.
inline Bytes BnBytes(const BIGNUM* bn, int pad = 0) {
  Bytes b(pad > 0 ? pad : BN_num_bytes(bn));
  if (pad > 0) {
    BN_bn2binpad(bn, b.data(), pad);
  } else {
    BN_bn2bin(bn, b.data());
  }
  return b;
}

// OpenSSL allocates the number and the caller frees it. It stays null if the key has no such
// parameter.
inline BIGNUM* KeyBn(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  return bn;
}

class Gatekeeper {
 public:
  Gatekeeper() {
    BIGNUM* p = Rfc2409Prime();
    BIGNUM* g = BN_new();
    BN_set_word(g, 2);
    // The builder refers to p and g until the parameter array is made, so both must stay alive up
    // to that point.
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_P, p);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_G, g);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY* group = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    // This makes a key object holding only the group; the second context then generates the key
    // pair from it.
    EVP_PKEY_fromdata(ctx, &group, EVP_PKEY_KEY_PARAMETERS, params);
    EVP_PKEY_CTX* gen = EVP_PKEY_CTX_new_from_pkey(nullptr, group, nullptr);
    EVP_PKEY_keygen_init(gen);
    EVP_PKEY_generate(gen, &key_);
    EVP_PKEY_CTX_free(gen);
    EVP_PKEY_free(group);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(g);
    BN_free(p);
  }
  ~Gatekeeper() { EVP_PKEY_free(key_); }

  // The constructor checks no step; a failure shows as a key that is still null.
  bool ok() const { return key_ != nullptr; }
  Bytes Public(int pad = 0) const {
    BIGNUM* y = KeyBn(key_, OSSL_PKEY_PARAM_PUB_KEY);
    Bytes b = BnBytes(y, pad);
    BN_free(y);
    return b;
  }
  // y^x mod p, 128 bytes, for the handset's public value.
  Bytes Secret(const Bytes& handset_public) const {
    BIGNUM* p = Rfc2409Prime();
    // Leading zero bytes do not change the number, so either form of the public value works.
    BIGNUM* y = BN_bin2bn(handset_public.data(), static_cast<int>(handset_public.size()), nullptr);
    BIGNUM* x = KeyBn(key_, OSSL_PKEY_PARAM_PRIV_KEY);
    BIGNUM* r = BN_new();
    BN_CTX* bn_ctx = BN_CTX_new();
    BN_mod_exp(r, y, x, p, bn_ctx);
    // Padding to 128 bytes keeps leading zeros, which matter because the secret is hashed as
    // bytes.
    Bytes b = BnBytes(r, 128);
    BN_CTX_free(bn_ctx);
    BN_clear_free(r);
    BN_clear_free(x);
    BN_free(y);
    BN_free(p);
    return b;
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

}  // namespace security_test
