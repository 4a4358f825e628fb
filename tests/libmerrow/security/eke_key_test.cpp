/*
 * Checks that a Diffie-Hellman public value encrypted under a password can be recovered by an
 * independent computation. The tests make a local key pair, build an EKEKey from it and a
 * password, and read back the ciphertext and the vector. From these and SHA-1 of the password they
 * rebuild key and counter, and the result must equal the public value. Length arguments go in as
 * buffer capacity and come back as the size needed.
 */
#include "libmerrow/security/eke_key.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/libmerrow/security/ctr_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Sha1(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), md, &n, EVP_sha1(), nullptr);
  return Bytes(md, md + n);
}

Bytes PublicOf(const DHLocalKey& key) {
  // 128 bytes is the capacity offered; len comes back as the real size, and the resize makes
  // whole-vector comparison valid.
  Bytes b(128);
  int len = 128;
  EXPECT_GT(key.PublicKey(b.data(), len), 0);
  b.resize(len);
  return b;
}

TEST(EKEKey, IsThePublicValueUnderThePasswordKey) {
  DHLocalKey local;
  ASSERT_TRUE(local.IsValid());
  for (const std::string password : {"secret", "", "a much longer pass phrase of the user 1234"}) {
    EKEKey eke(local, password.data(), static_cast<unsigned int>(password.size()));
    ASSERT_TRUE(eke.IsValid()) << password.size();
    Bytes encrypted(128);
    int len = 128;
    ASSERT_TRUE(eke.EncKey(encrypted.data(), len));
    encrypted.resize(local.PubKeyBytes());
    Bytes iv(12);
    len = 12;
    ASSERT_TRUE(eke.IV(iv.data(), len));

    // The gatekeeper's view: AES-128 counter mode keyed with the first 16
    // bytes of SHA-1 over the password, counter 36 36 | vector | 00 00.
    const Bytes digest = Sha1(password);
    const Bytes key(digest.begin(), digest.begin() + 16);
    Bytes counter = {0x36, 0x36};
    counter.insert(counter.end(), iv.begin(), iv.end());
    counter.insert(counter.end(), {0, 0});
    // Counter mode XORs a keystream, so running it over the ciphertext gives the plaintext back.
    EXPECT_EQ(security_test::AesCtr(key, counter, encrypted), PublicOf(local));
    EXPECT_NE(encrypted, PublicOf(local));
    EXPECT_EQ(eke.EKeyBits(), 8 * local.PubKeyBytes());
  }
}

TEST(EKEKey, SizeQueriesAndFreshVectors) {
  DHLocalKey local;
  ASSERT_TRUE(local.IsValid());
  EKEKey a(local, "pw", 2);
  EKEKey b(local, "pw", 2);
  EXPECT_EQ(a.IVLength(), 12);
  EXPECT_EQ(a.Size(), 4);
  EXPECT_EQ(a.Value().Word(4), 0u);

  unsigned char buf[200];
  std::fill(buf, buf + sizeof(buf), 0xEE);
  // One byte too few: the call must fail, report 12 and leave the buffer alone.
  int len = 11;
  EXPECT_FALSE(a.IV(buf, len));
  EXPECT_EQ(len, 12);
  EXPECT_EQ(buf[0], 0xEE);
  len = local.PubKeyBytes() - 1;
  EXPECT_FALSE(a.EncKey(buf, len));
  EXPECT_EQ(len, local.PubKeyBytes());
  EXPECT_EQ(buf[0], 0xEE);
  len = 200;
  EXPECT_TRUE(a.EncKey(buf, len));
  EXPECT_EQ(buf[local.PubKeyBytes()], 0xEE);

  // One key pair, two requests: new vectors, so new ciphertexts.
  unsigned char iv_a[12], iv_b[12];
  // len is not reset between the two calls, so a successful call must leave at least 12 in it.
  len = 12;
  ASSERT_TRUE(a.IV(iv_a, len));
  ASSERT_TRUE(b.IV(iv_b, len));
  EXPECT_NE(Bytes(iv_a, iv_a + 12), Bytes(iv_b, iv_b + 12));
}

}  // namespace
