// The key-derivation function of the H.235 signalling security: the secret
// is cut into pieces of 64 bytes and the P_SHA1 expansions (HMAC-SHA1 keyed
// with each piece over the seed) are combined into the output by exclusive
// or. A secret of 64 bytes or less gives plain P_SHA1. One object runs one
// derivation at a time.
#pragma once

class CryptoKey;

class H235PRF {
 public:
  static constexpr int kPieceBytes = 64;
  static constexpr int kDigestBytes = 20;

  // A bit count; kept as bytes.
  explicit H235PRF(int bits);
  virtual ~H235PRF();
  H235PRF(const H235PRF&) = delete;
  H235PRF& operator=(const H235PRF&) = delete;

  // output = PRF(the key's bytes, seed); 0, or -1 when the digest fails
  // (the output is then zero). Defined beside CryptoKey.
  int Generate(const CryptoKey& key, const unsigned char* seed, int seed_length,
               unsigned char* output, int output_length);
  int Generate(const unsigned char* secret, int secret_length, const unsigned char* seed,
               int seed_length, unsigned char* output, int output_length);
  // Combines the P_SHA1 expansion of one piece into the output; 0 or -1.
  int Pn(const unsigned char* piece, int piece_length, const unsigned char* seed, int seed_length,
         unsigned char* output, int output_length);

  // HMAC-SHA1 over the first data followed by the second (when its length
  // is above 0) into the object's buffer; the buffer, or null on failure.
  const unsigned char* HmacSha1(const void* key, int key_length, const unsigned char* data1,
                                int length1, const unsigned char* data2, int length2);
  // The same into out: at most out_length bytes of the digest; the count
  // written, or -1.
  int HmacSha1(const void* key, int key_length, const unsigned char* data1, int length1,
               const unsigned char* data2, int length2, unsigned char* out, int out_length);

  int Length() const { return mLength; }

 private:
  int mLength;
  unsigned char mDigest[kDigestBytes];
};
