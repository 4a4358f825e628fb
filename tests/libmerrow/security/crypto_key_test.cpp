#include "libmerrow/security/crypto_key.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/libmerrow/security/prf_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes View(const CryptoKey& k) {
  const unsigned char* p = k.Value();
  return Bytes(p, p + k.Size());
}

TEST(CryptoKey, HoldsBytes) {
  const Bytes bytes = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA};
  CryptoKey key(16, bytes.data());
  EXPECT_EQ(key.Size(), 16);
  EXPECT_EQ(View(key), bytes);

  CryptoKey zero(4, nullptr);
  EXPECT_EQ(View(zero), Bytes(4, 0));

  uByteSet set(4, 0x01020304u);
  CryptoKey from_set(set);
  EXPECT_EQ(View(from_set), (Bytes{1, 2, 3, 4}));

  CryptoKey copy(key);
  EXPECT_EQ(View(copy), bytes);
  copy = zero;
  EXPECT_EQ(copy.Size(), 4);
  EXPECT_EQ(View(copy), Bytes(4, 0));
}

TEST(CryptoKey, LongerThanADigestIsHeldToTwentyBytes) {
  // More than 20 bytes would not fit the value.
  const Bytes bytes(32, 0x42);
  CryptoKey key(32, bytes.data());
  EXPECT_EQ(key.Size(), CryptoKey::MAX_KEY_LEN);
  EXPECT_EQ(View(key), Bytes(20, 0x42));
}

TEST(CryptoKey, DerivedKeysFollowThePrf) {
  Bytes master(20);
  for (int i = 0; i < 20; ++i) master[i] = static_cast<unsigned char>(0xA0 + i);
  const CryptoKey parent(20, master.data());
  const Bytes seed_a = {'l', 'a', 'b', 'e', 'l', 1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes seed_b = {'l', 'a', 'b', 'e', 'l', 1, 2, 3, 4, 5, 6, 7, 9};

  CryptoKey auth(20, parent, seed_a.data(), static_cast<int>(seed_a.size()));
  CryptoKey enc(16, parent, seed_a.data(), static_cast<int>(seed_a.size()));
  const Bytes expected = security_test::PSha1(master, seed_a, 20);
  EXPECT_EQ(View(auth), expected);
  EXPECT_EQ(View(enc), Bytes(expected.begin(), expected.begin() + 16));

  EXPECT_TRUE(auth.Regenerate(parent, seed_a.data(), static_cast<int>(seed_a.size())));
  EXPECT_EQ(View(auth), expected);
  EXPECT_TRUE(enc.Regenerate(parent, seed_b.data(), static_cast<int>(seed_b.size())));
  EXPECT_EQ(enc.Size(), 16);
  const Bytes expected_b = security_test::PSha1(master, seed_b, 16);
  EXPECT_EQ(View(enc), expected_b);
  EXPECT_NE(View(enc), Bytes(expected.begin(), expected.begin() + 16));
  EXPECT_EQ(View(parent), master);
}

}  // namespace
