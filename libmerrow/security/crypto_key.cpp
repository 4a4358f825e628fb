/*
 * Builds key values from given bytes or derives them from a parent key through the H.235 PRF. The
 * value's byte count is fixed first, because Regenerate takes the length of the derivation from
 * it.
 */
#include "libmerrow/security/crypto_key.h"

#include <openssl/crypto.h>

#include "libmerrow/security/h235_prf.h"

CryptoKey::CryptoKey(const uByteSet& value) : mValue(value), mSize(value.Bytes()) {}

// The size is read back from mValue, which limits n: an n of 32 gives a 20-byte key, and only the
// first 20 bytes at p are used.
CryptoKey::CryptoKey(int n, const unsigned char* p) : mValue(n), mSize(mValue.Bytes()) {
  mValue = p;
}

CryptoKey::CryptoKey(int n, const CryptoKey& parent, const unsigned char* seed, int seed_length)
    : mValue(n), mSize(mValue.Bytes()) {
  Regenerate(parent, seed, seed_length);
}

CryptoKey::CryptoKey(const CryptoKey& other) : mValue(other.mValue), mSize(other.mSize) {}

CryptoKey& CryptoKey::operator=(const CryptoKey& other) {
  mValue = other.mValue;
  mSize = other.mSize;
  return *this;
}

CryptoKey::~CryptoKey() = default;

bool CryptoKey::Regenerate(const CryptoKey& parent, const unsigned char* seed, int seed_length) {
  unsigned char out[MAX_KEY_LEN] = {};
  H235PRF prf(8 * mValue.Bytes());
  const bool ok = prf.Generate(parent, seed, seed_length, out, mValue.Bytes()) == 0;
  // The parent is no longer needed here, so a key may be regenerated from itself. A null pointer
  // zeroes the value but keeps its byte count.
  mValue = static_cast<const unsigned char*>(ok ? out : nullptr);
  OPENSSL_cleanse(out, sizeof(out));
  return ok;
}

// The key form of the PRF lives with the key, so that the PRF knows no key.
int H235PRF::Generate(const CryptoKey& key, const unsigned char* seed, int seed_length,
                      unsigned char* output, int output_length) {
  // Value() is not virtual: a SharedSecret passed as a CryptoKey supplies its 20-byte base value
  // here, not its 128 secret bytes.
  return Generate(key.Value(), key.Size(), seed, seed_length, output, output_length);
}
