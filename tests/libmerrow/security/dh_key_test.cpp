/*
 * Tests the handset's Diffie-Hellman key, the remote value and the shared secret against numbers
 * computed directly with OpenSSL. A DHLocalKey supplies the private and public values, a
 * DHRemoteKey wraps what the other side sent, and a SharedSecret combines the two. The Gatekeeper
 * helper computes the same secret from the opposite end, so agreement does not rest on the
 * library's own arithmetic. Other tests cover short buffers, leading zeros and remote values that
 * must be refused.
 */
#include "libmerrow/security/dh_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <vector>

#include <gtest/gtest.h>

#include "tests/libmerrow/security/dh_peer.h"

namespace {

using Bytes = std::vector<unsigned char>;
using security_test::BnBytes;
using security_test::Gatekeeper;
using security_test::KeyBn;
using security_test::Rfc2409Prime;

// The length goes in as the buffer size and comes back as the bytes written, so a public value
// with leading zeros gives a shorter vector.
Bytes HandsetPublic(const DHLocalKey& key) {
  Bytes b(128);
  int len = static_cast<int>(b.size());
  EXPECT_GT(key.PublicKey(b.data(), len), 0);
  b.resize(len);
  return b;
}

// Reads all 128 bytes whether or not the secret is valid; the refusal test uses this to see that
// they are zero.
Bytes SecretOf(const SharedSecret& s) {
  return Bytes(s.Value(), s.Value() + SharedSecret::kSecretBytes);
}

TEST(DHLocalKey, GroupIsTheSecondOakleyGroup) {
  BIGNUM* ours = nullptr;
  // The return value is the number of hex digits read, so 256 means that the whole 1024-bit string
  // was taken.
  ASSERT_EQ(BN_hex2bn(&ours, DHLocalKey::prime1024x), 256);
  BIGNUM* rfc = Rfc2409Prime();
  EXPECT_EQ(BN_cmp(ours, rfc), 0);
  BN_free(rfc);
  BN_free(ours);

  DHLocalKey key;
  ASSERT_TRUE(key.IsValid());
  BIGNUM* p = KeyBn(key.DHKey(), OSSL_PKEY_PARAM_FFC_P);
  BIGNUM* g = KeyBn(key.DHKey(), OSSL_PKEY_PARAM_FFC_G);
  BIGNUM* two = BN_new();
  BN_set_word(two, 2);
  EXPECT_EQ(BN_cmp(g, two), 0);
  EXPECT_EQ(BN_num_bits(p), 1024);
  BN_free(two);
  BN_free(g);
  BN_free(p);
}

TEST(DHLocalKey, PublicValueIsTwoToTheShortPrivateValue) {
  DHLocalKey key;
  ASSERT_TRUE(key.IsValid());
  BIGNUM* x = KeyBn(key.DHKey(), OSSL_PKEY_PARAM_PRIV_KEY);
  ASSERT_NE(x, nullptr);
  // A random value can begin with zero bits, so its length is held between two bounds and not to
  // an exact figure.
  EXPECT_LE(BN_num_bits(x), DHLocalKey::kPrivateBits);
  EXPECT_GT(BN_num_bits(x), 100);

  BIGNUM* p = Rfc2409Prime();
  BIGNUM* g = BN_new();
  BN_set_word(g, 2);
  BIGNUM* y = BN_new();
  BN_CTX* ctx = BN_CTX_new();
  // Recomputes 2^x mod p from the exported private value, independently of the key's own public
  // value.
  BN_mod_exp(y, g, x, p, ctx);
  const Bytes expected = BnBytes(y);
  EXPECT_EQ(HandsetPublic(key), expected);
  EXPECT_EQ(key.PubKeyBytes(), static_cast<int>(expected.size()));
  BN_CTX_free(ctx);
  BN_free(y);
  BN_free(g);
  BN_free(p);
  BN_clear_free(x);
}

TEST(DHLocalKey, SizeQueriesNeverWritePastTheBuffer) {
  DHLocalKey key;
  ASSERT_TRUE(key.IsValid());
  unsigned char buf[130];
  std::fill(buf, buf + sizeof(buf), 0xEE);
  // One byte too few: the call fails, writes nothing and sets the length to the 4 bytes needed.
  int len = 3;
  EXPECT_FALSE(key.Re(buf, len));
  EXPECT_EQ(len, 4);
  EXPECT_EQ(buf[0], 0xEE);
  len = 4;
  EXPECT_TRUE(key.Re(buf, len));
  EXPECT_EQ(len, 4);
  EXPECT_EQ(Bytes(buf, buf + 4), Bytes(key.Re(), key.Re() + 4));
  EXPECT_EQ(buf[4], 0xEE);
  EXPECT_EQ(key.ReBytes(), 4);

  std::fill(buf, buf + sizeof(buf), 0xEE);
  // PublicKey reports a short buffer with -1 where Re returns false, but it too gives back the
  // size needed.
  len = key.PubKeyBytes() - 1;
  EXPECT_EQ(key.PublicKey(buf, len), -1);
  EXPECT_EQ(len, key.PubKeyBytes());
  EXPECT_EQ(buf[0], 0xEE);
  len = 128;
  EXPECT_EQ(key.PublicKey(buf, len), key.PubKeyBytes());
  EXPECT_EQ(len, key.PubKeyBytes());
  EXPECT_EQ(buf[128], 0xEE);
}

TEST(DHLocalKey, ChallengeUsesAllFourBytes) {
  // Re is drawn from the cryptographic generator: over 16 draws the first
  // two bytes are not always zero, and each draw is new.
  DHLocalKey key;
  bool high_bytes_seen = false;
  Bytes previous(key.Re(), key.Re() + 4);
  int changes = 0;
  for (int i = 0; i < 16; ++i) {
    unsigned char re[4];
    int len = 4;
    ASSERT_TRUE(key.RegenerateRe(re, len));
    EXPECT_EQ(Bytes(re, re + 4), Bytes(key.Re(), key.Re() + 4));
    if (re[0] != 0 || re[1] != 0) high_bytes_seen = true;
    if (Bytes(re, re + 4) != previous) ++changes;
    previous.assign(re, re + 4);
  }
  EXPECT_TRUE(high_bytes_seen);
  // Two equal draws in a row are possible, at odds of one in 2^32, so one repeat is let through.
  EXPECT_GE(changes, 15);
}

TEST(SharedSecret, BothSidesAgree) {
  DHLocalKey handset;
  ASSERT_TRUE(handset.IsValid());
  const unsigned char rg[] = {0xA1, 0xB2, 0xC3, 0xD4};
  for (int i = 0; i < 3; ++i) {
    Gatekeeper gk;
    ASSERT_TRUE(gk.ok());
    // The half-key as sent, with and without leading zero bytes.
    for (int pad : {0, 128}) {
      const Bytes half = gk.Public(pad);
      DHRemoteKey remote(half.data(), static_cast<int>(half.size()), rg);
      EXPECT_EQ(Bytes(remote.Rg(), remote.Rg() + 4), Bytes(rg, rg + 4));
      SharedSecret secret(handset, remote);
      ASSERT_TRUE(secret.IsValid());
      EXPECT_EQ(secret.Length(), 128);
      EXPECT_EQ(SecretOf(secret), gk.Secret(HandsetPublic(handset)));
    }
  }
}

TEST(SharedSecret, ShortResultsKeepTheirLeadingZeros) {
  DHLocalKey handset;
  ASSERT_TRUE(handset.IsValid());
  const Bytes ours = HandsetPublic(handset);
  // About one gatekeeper key in 256 gives a secret with a leading zero byte.
  bool found = false;
  // With one hit expected in 256 keys, 4000 tries all miss less than once in a million runs.
  for (int i = 0; i < 4000 && !found; ++i) {
    Gatekeeper gk;
    ASSERT_TRUE(gk.ok());
    const Bytes expected = gk.Secret(ours);
    // Keys without a leading zero byte are skipped before any library object is built.
    if (expected[0] != 0) continue;
    found = true;
    const Bytes half = gk.Public();
    DHRemoteKey remote(half.data(), static_cast<int>(half.size()), nullptr);
    SharedSecret secret(handset, remote);
    ASSERT_TRUE(secret.IsValid());
    EXPECT_EQ(SecretOf(secret), expected);
  }
  EXPECT_TRUE(found);
}

TEST(SharedSecret, RefusesUnusableRemoteValues) {
  DHLocalKey handset;
  ASSERT_TRUE(handset.IsValid());
  BIGNUM* p = Rfc2409Prime();
  const Bytes prime = BnBytes(p);
  // The number goes to p - 1 here, and adding 2 afterwards makes it p + 1. Powers of p - 1 are
  // only 1 and p - 1, so it is as useless as 1.
  BN_sub_word(p, 1);
  const Bytes p_minus_1 = BnBytes(p);
  BN_add_word(p, 2);
  const Bytes p_plus_1 = BnBytes(p);
  // The number is 5, a usable value, but it is sent in 129 bytes; this case is refused for its
  // length alone.
  Bytes too_long(129, 0);
  too_long[128] = 5;
  const Bytes cases[] = {Bytes{}, Bytes{0}, Bytes{1}, Bytes(128, 0), Bytes{0, 1},
                         p_minus_1, prime, p_plus_1, Bytes(128, 0xFF), too_long};
  for (const Bytes& y : cases) {
    DHRemoteKey remote(y.empty() ? nullptr : y.data(), static_cast<int>(y.size()), nullptr);
    SharedSecret secret(handset, remote);
    EXPECT_FALSE(secret.IsValid()) << y.size();
    EXPECT_EQ(secret.Length(), -1);
    EXPECT_EQ(SecretOf(secret), Bytes(128, 0));
  }
  // 2 is the smallest usable value.
  DHRemoteKey two(Bytes{2}.data(), 1, nullptr);
  // Shows that the lower bound refuses 1 without also shutting out the next value.
  EXPECT_TRUE(SharedSecret(handset, two).IsValid());
  BN_free(p);
}

TEST(DHRemoteKey, KeepsTheValueAsReceived) {
  const Bytes half = {0x00, 0x00, 0x12, 0x34};
  DHRemoteKey remote(half.data(), 4, nullptr);
  // The number drops the two leading zero bytes, while Size() below still counts the four bytes
  // received.
  EXPECT_EQ(BN_get_word(remote.BNKeyValue()), 0x1234u);
  EXPECT_EQ(Bytes(remote.Rg(), remote.Rg() + 4), Bytes(4, 0));
  EXPECT_EQ(remote.RgBytes(), 4);
  EXPECT_EQ(remote.Size(), 4);
}

}  // namespace
