// The holder of a key's bytes, from which every key class derives. A key
// is at most 20 bytes (a SHA-1 digest); its bytes are wiped when it goes.
#pragma once

#include "libmerrow/security/byte_set.h"

class CryptoKey {
 public:
  static constexpr int MAX_KEY_LEN = uByteSet::kMaxBytes;

  explicit CryptoKey(const uByteSet& value);
  // The n bytes at p (0 when p is null); n is held to 0..20.
  CryptoKey(int n, const unsigned char* p);
  // The first n bytes of the H.235 PRF keyed with the parent's bytes over
  // the seed.
  CryptoKey(int n, const CryptoKey& parent, const unsigned char* seed, int seed_length);
  CryptoKey(const CryptoKey& other);
  CryptoKey& operator=(const CryptoKey& other);
  virtual ~CryptoKey();

  // Recomputes the value as the derived-key constructor does, keeping the
  // size; false when the derivation fails (the value is then zero).
  bool Regenerate(const CryptoKey& parent, const unsigned char* seed, int seed_length);

  const uByteSet& Value() const { return mValue; }
  int Size() const { return mValue.Bytes(); }

 protected:
  uByteSet mValue;
  int mSize;
};
