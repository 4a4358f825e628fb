/*
 * Checks the H.235 pseudo-random function against P_SHA1 computed separately and against HMACs
 * made directly with OpenSSL. Most tests go through Prf, which sizes an H235PRF for the wanted
 * output and runs Generate once. Secrets of up to 64 bytes must give plain P_SHA1, while longer
 * ones are cut into 64-byte pieces whose outputs are XORed. The HMAC step underneath is also
 * tested alone with a published vector.
 */
#include "libmerrow/security/h235_prf.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/security/crypto_key.h"
#include "tests/libmerrow/security/prf_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;
using security_test::PSha1;

// Steps of 13 modulo 256 repeat only after 256 bytes, so the pieces of a long secret differ.
// Pattern(3, 0x11) is 11 1e 2b.
Bytes Pattern(size_t n, unsigned char start) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(start + 13 * i);
  return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Prf(const Bytes& secret, const Bytes& seed, size_t length) {
  // The 0xAA fill makes bytes that Generate fails to write show up in the comparison.
  Bytes out(length, 0xAA);
  // The constructor takes bits while Generate takes bytes: 20 bytes of output need H235PRF(160).
  H235PRF prf(8 * static_cast<int>(length));
  EXPECT_EQ(prf.Generate(secret.data(), static_cast<int>(secret.size()), seed.data(),
                         static_cast<int>(seed.size()), out.data(), static_cast<int>(length)),
            0);
  return out;
}

Bytes OneShotHmac(const Bytes& key, const Bytes& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), md, &n);
  return Bytes(md, md + n);
}

TEST(H235Prf, FirstBlockIsHmacOfChainAndSeed) {
  // L = 20: HMAC(P, A(1) | T) with A(1) = HMAC(P, T).
  const Bytes secret = Pattern(20, 0x11);
  const Bytes seed = Text("seed of the test");
  Bytes chained = OneShotHmac(secret, seed);
  chained.insert(chained.end(), seed.begin(), seed.end());
  EXPECT_EQ(Prf(secret, seed, 20), OneShotHmac(secret, chained));
}

TEST(H235Prf, OnePieceSecretsGivePSha1) {
  struct Case {
    size_t secret;
    size_t seed;
    size_t length;
  };
  // The lengths lie around SHA-1's 20-byte output: 20 and 40 are whole blocks, 16 and 1 cut the
  // first, 21 needs one byte of a second and 57 takes 17 bytes of a third. The 64-byte secret is
  // the longest that stays in one piece.
  const Case cases[] = {{20, 16, 20}, {20, 19, 16}, {20, 16, 40}, {20, 3, 1},
                        {64, 16, 57}, {1, 1, 100}, {33, 64, 21}};
  for (const Case& c : cases) {
    const Bytes secret = Pattern(c.secret, 0x40);
    const Bytes seed = Pattern(c.seed, 0x05);
    const Bytes expected = PSha1(secret, seed, c.length);
    ASSERT_EQ(expected.size(), c.length);
    EXPECT_EQ(Prf(secret, seed, c.length), expected)
        << c.secret << " " << c.seed << " " << c.length;
  }
  // Shorter outputs are prefixes of longer ones.
  const Bytes secret = Pattern(20, 1), seed = Pattern(16, 2);
  const Bytes forty = Prf(secret, seed, 40);
  EXPECT_EQ(Prf(secret, seed, 16), Bytes(forty.begin(), forty.begin() + 16));
}

TEST(H235Prf, LongSecretsAreCutIntoPiecesCombinedByXor) {
  // 65 splits into 64 and 1, 128 into two full pieces with no empty third, and 130 into 64, 64 and
  // 2.
  for (size_t n : {65u, 128u, 130u}) {
    const Bytes secret = Pattern(n, 0x77);
    const Bytes seed = Text("pieces");
    // Zero is neutral under XOR, so the first piece enters unchanged.
    Bytes expected(48, 0);
    for (size_t at = 0; at < n; at += 64) {
      const Bytes piece(secret.begin() + at, secret.begin() + std::min(n, at + 64));
      const Bytes part = PSha1(piece, seed, expected.size());
      for (size_t i = 0; i < expected.size(); ++i) expected[i] ^= part[i];
    }
    EXPECT_EQ(Prf(secret, seed, expected.size()), expected) << n;
  }
}

TEST(H235Prf, EmptySecretOrOutput) {
  const Bytes seed = Text("x");
  // An empty secret has no pieces to combine, so the output is 24 zero bytes written over the 0xAA
  // fill.
  EXPECT_EQ(Prf(Bytes{}, seed, 24), Bytes(24, 0));
  H235PRF prf(0);
  unsigned char untouched = 0x5C;
  EXPECT_EQ(prf.Generate(seed.data(), 1, seed.data(), 1, &untouched, 0), 0);
  EXPECT_EQ(untouched, 0x5C);
  EXPECT_EQ(H235PRF(160).Length(), 20);
}

TEST(H235Prf, KeyFormUsesTheKeyBytes) {
  const Bytes secret = Pattern(20, 0x30);
  const CryptoKey key(20, secret.data());
  const Bytes seed = Text("AUTHKEYS12345678");
  Bytes out(20);
  H235PRF prf(160);
  EXPECT_EQ(prf.Generate(key, seed.data(), static_cast<int>(seed.size()), out.data(), 20), 0);
  EXPECT_EQ(out, PSha1(secret, seed, 20));
}

TEST(H235Prf, HmacOverTwoParts) {
  const Bytes key = Text("Jefe");
  const Bytes data = Text("what do ya want for nothing?");
  // RFC 2202 test case 2.
  const Bytes rfc2202 = {0xef, 0xfc, 0xdf, 0x6a, 0xe5, 0xeb, 0x2f, 0xa2, 0xd2, 0x74,
                         0x16, 0xd5, 0xf1, 0x84, 0xdf, 0x9c, 0x25, 0x9a, 0x7c, 0x79};
  H235PRF prf(160);
  const unsigned char* whole =
      prf.HmacSha1(key.data(), static_cast<int>(key.size()), data.data(),
                   static_cast<int>(data.size()), nullptr, 0);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(Bytes(whole, whole + 20), rfc2202);
  Bytes split(12);
  // The 28 bytes are split 10 and 18; the digest must not depend on where the parts meet. This
  // form copies out the first 12 bytes and returns that count.
  EXPECT_EQ(prf.HmacSha1(key.data(), static_cast<int>(key.size()), data.data(), 10,
                         data.data() + 10, static_cast<int>(data.size()) - 10, split.data(), 12),
            12);
  EXPECT_EQ(split, Bytes(rfc2202.begin(), rfc2202.begin() + 12));
}

}  // namespace
