// The EncryptedMessage cipher: AES-128 counter mode against OpenSSL's as
// the peer runs it, the two discriminators, the vectors, the key taken
// from the session key, and received vectors of a wrong length.
#include "libmerrow/security/aes_encrypter.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/libmerrow/security/ctr_oracle.h"
#include "tests/libmerrow/security/hex_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using security_test::AesBlock;
using security_test::AesCtr;
using security_test::Hex;

const Bytes kKey20 = Hex("000102030405060708090a0b0c0d0e0f10111213");
const Bytes kKey16(kKey20.begin(), kKey20.begin() + 16);

Bytes Plain(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(3 * i + 1);
  return b;
}

Bytes Counter(unsigned discriminator, const unsigned char* iv, unsigned block = 0) {
  Bytes c(16, 0);
  c[0] = static_cast<unsigned char>(discriminator >> 8);
  c[1] = static_cast<unsigned char>(discriminator);
  std::copy(iv, iv + 12, c.begin() + 2);
  c[14] = static_cast<unsigned char>(block >> 8);
  c[15] = static_cast<unsigned char>(block);
  return c;
}

CryptoKey Key(const Bytes& k) { return CryptoKey(static_cast<int>(k.size()), k.data()); }

TEST(AesEncrypter, PeerReadsWhatTheHandsetSendsAndTheReverse) {
  AESEncrypter handset(Key(kKey20));
  for (size_t n : {1u, 15u, 16u, 17u, 33u, 100u}) {
    SCOPED_TRACE(n);
    const Bytes plain = Plain(n);
    Bytes sent(n);
    unsigned char iv[12];
    ASSERT_EQ(handset.Encrypt(plain.data(), static_cast<int>(n), iv, sent.data()), AESEncrypter::AES_OK);
    EXPECT_EQ(AesCtr(kKey16, Counter(0x3636, iv), sent), plain);

    const Bytes reply = AesCtr(kKey16, Counter(0x5C5C, iv), plain);
    Bytes read(n);
    ASSERT_EQ(handset.Decrypt(reply.data(), static_cast<int>(n), iv, 12, read.data()),
              AESEncrypter::AES_OK);
    EXPECT_EQ(read, plain);

    // The handset reads its own ciphertext under the peer's discriminator,
    // not its own.
    Bytes own(n);
    ASSERT_EQ(handset.Decrypt(sent.data(), static_cast<int>(n), iv, 12, own.data()), AESEncrypter::AES_OK);
    EXPECT_EQ(own, AesCtr(kKey16, Counter(0x5C5C, iv), sent));
  }
}

TEST(AesEncrypter, SeventeenBytesUseBlockCountersZeroAndOne) {
  AESEncrypter handset(Key(kKey16));
  Bytes data = Plain(17);
  const Bytes plain = data;
  unsigned char iv[12];
  ASSERT_EQ(handset.Encrypt(data.data(), 17, iv, data.data()), AESEncrypter::AES_OK);
  const Bytes k0 = AesBlock(kKey16, Counter(0x3636, iv, 0));
  const Bytes k1 = AesBlock(kKey16, Counter(0x3636, iv, 1));
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(data[i], plain[i] ^ k0[i]) << i;
  EXPECT_EQ(data[16], plain[16] ^ k1[0]);
}

TEST(AesEncrypter, VectorsAreFreshAndLeaveTheProcessRandomGeneratorAlone) {
  AESEncrypter handset(Key(kKey16));
  srand(7);
  const int expected = rand();
  srand(7);
  std::set<Bytes> seen;
  unsigned char plain[4] = {1, 2, 3, 4};
  unsigned char out[4];
  for (int i = 0; i < 2000; ++i) {
    unsigned char iv[12];
    ASSERT_EQ(handset.Encrypt(plain, 4, iv, out), AESEncrypter::AES_OK);
    seen.insert(Bytes(iv, iv + 12));
  }
  EXPECT_EQ(seen.size(), 2000u);
  EXPECT_EQ(rand(), expected);
}

TEST(AesEncrypter, ZeroLengthGetsAVectorAndWritesNothing) {
  AESEncrypter handset(Key(kKey16));
  unsigned char iv[12] = {};
  unsigned char out[4] = {9, 9, 9, 9};
  unsigned char plain[4] = {1, 2, 3, 4};
  ASSERT_EQ(handset.Encrypt(plain, 0, iv, out), AESEncrypter::AES_OK);
  EXPECT_NE(Bytes(iv, iv + 12), Bytes(12, 0));
  EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 9));
  ASSERT_EQ(handset.Decrypt(plain, -3, iv, 12, out), AESEncrypter::AES_OK);
  EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 9));
}

TEST(AesEncrypter, ReceivedVectorShorterThanTwelveBytesIsRefused) {
  AESEncrypter handset(Key(kKey16));
  const Bytes plain = Plain(20);
  const Bytes field = Hex("0102030405060708090a0b0c0d0e0f10");
  const Bytes reply = AesCtr(kKey16, Counter(0x5C5C, field.data()), plain);
  for (int length : {-1, 0, 8, 11}) {
    SCOPED_TRACE(length);
    Bytes out(20, 0xEE);
    EXPECT_EQ(handset.Decrypt(reply.data(), 20, field.data(), length, out.data()),
              AESEncrypter::AES_NO_VECTOR);
    EXPECT_EQ(out, Bytes(20, 0xEE));
  }
  Bytes out(20, 0xEE);
  EXPECT_EQ(handset.Decrypt(reply.data(), 20, nullptr, 12, out.data()), AESEncrypter::AES_NO_VECTOR);
  // A longer field: its first 12 bytes.
  ASSERT_EQ(handset.Decrypt(reply.data(), 20, field.data(), 16, out.data()), AESEncrypter::AES_OK);
  EXPECT_EQ(out, plain);
}

TEST(AesEncrypter, KeyIsTheFirstSixteenBytesAndAShortKeyIsRefused) {
  const Bytes plain = Plain(40);
  for (const Bytes& key : {kKey20, kKey16}) {
    SCOPED_TRACE(key.size());
    AESEncrypter handset(Key(key));
    Bytes sent(40);
    unsigned char iv[12];
    ASSERT_EQ(handset.Encrypt(plain.data(), 40, iv, sent.data()), AESEncrypter::AES_OK);
    EXPECT_EQ(AesCtr(kKey16, Counter(0x3636, iv), sent), plain);
  }
  AESEncrypter shortKey(Key(Bytes(8, 0x11)));
  Bytes out(40, 0xEE);
  unsigned char iv[12];
  EXPECT_EQ(shortKey.Encrypt(plain.data(), 40, iv, out.data()), AESEncrypter::AES_NO_KEY);
  EXPECT_EQ(shortKey.Decrypt(plain.data(), 40, plain.data(), 12, out.data()), AESEncrypter::AES_NO_KEY);
  EXPECT_EQ(out, Bytes(40, 0xEE));
  EXPECT_EQ(shortKey.Regenerate(Key(Bytes(12, 0x11))), AES_BAD_KEY_MAT);
  EXPECT_EQ(shortKey.Regenerate(Key(kKey16)), AES_SUCCESS);
  EXPECT_EQ(shortKey.Encrypt(plain.data(), 40, iv, out.data()), AESEncrypter::AES_OK);
}

TEST(AesEncrypter, RegeneratedAndCopiedObjectsUseTheirKeys) {
  const Bytes plain = Plain(24);
  const Bytes newKey = Hex("f0e0d0c0b0a090807060504030201000");
  AESEncrypter handset(Key(kKey16));
  AESEncrypter copy(handset);
  ASSERT_EQ(handset.Regenerate(Key(newKey)), AES_SUCCESS);
  Bytes sent(24);
  unsigned char iv[12];
  ASSERT_EQ(handset.Encrypt(plain.data(), 24, iv, sent.data()), AESEncrypter::AES_OK);
  EXPECT_EQ(AesCtr(newKey, Counter(0x3636, iv), sent), plain);
  ASSERT_EQ(copy.Encrypt(plain.data(), 24, iv, sent.data()), AESEncrypter::AES_OK);
  EXPECT_EQ(AesCtr(kKey16, Counter(0x3636, iv), sent), plain);
  copy = handset;
  ASSERT_EQ(copy.Encrypt(plain.data(), 24, iv, sent.data()), AESEncrypter::AES_OK);
  EXPECT_EQ(AesCtr(newKey, Counter(0x3636, iv), sent), plain);
}

}  // namespace
