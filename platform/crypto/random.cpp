/*
 * Serves random bytes from a single generator that all callers share, built on the first request
 * that has a buffer and a nonzero length. A mutex covers both its use and the scratch buffer's
 * filling.
 */
#include "platform/crypto/random.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Drbg {
  EVP_RAND_CTX* ctx = nullptr;
  Drbg() {
    EVP_RAND* rand = EVP_RAND_fetch(nullptr, "HASH-DRBG", nullptr);
    if (rand == nullptr) return;
    ctx = EVP_RAND_CTX_new(rand, nullptr);  // seeded from the library's seed source
    EVP_RAND_free(rand);
    if (ctx == nullptr) return;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    // Asks for 256-bit strength. On failure ctx goes back to null, the mark RandomBytes tests; the
    // generator is built once, so later calls then fail too.
    if (EVP_RAND_instantiate(ctx, 256, 0, nullptr, 0, params) != 1) {
      EVP_RAND_CTX_free(ctx);
      ctx = nullptr;
    }
  }
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

}  // namespace

int RandomBytes(void* out, size_t length) {
  if (out == nullptr) return 0;
  if (length == 0) return 1;
  std::lock_guard<std::mutex> lock(Lock());
  static Drbg* drbg = new Drbg;  // lives as long as the program
  if (drbg->ctx == nullptr) return 0;
  // Output is gathered here so that a failed generate leaves the caller's buffer untouched.
  std::vector<unsigned char> bytes(length);
  if (EVP_RAND_generate(drbg->ctx, bytes.data(), length, 256, 0, nullptr, 0) != 1) return 0;
  std::copy(bytes.begin(), bytes.end(), static_cast<unsigned char*>(out));
  return 1;
}
