// The AES module: the FIPS-197 and SP 800-38A vectors through key and
// cipher instances, the length and argument rules, the padded variants.
#include "libmerrow/security/aes_block_cipher.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/libmerrow/security/hex_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using security_test::Hex;

struct Keys {
  keyInstance enc;
  keyInstance dec;
  explicit Keys(const Bytes& key) {
    const int bits = static_cast<int>(8 * key.size());
    EXPECT_EQ(makeKey(&enc, DIR_ENCRYPT, bits, key.data()), AES_SUCCESS);
    EXPECT_EQ(makeKey(&dec, DIR_DECRYPT, bits, key.data()), AES_SUCCESS);
  }
};

cipherInstance Cipher(uint8_t mode, const char* iv = nullptr) {
  cipherInstance c;
  EXPECT_EQ(cipherInit(&c, mode, iv), AES_SUCCESS);
  return c;
}

const Bytes kSp800Key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const char kSp800Iv[] = "000102030405060708090a0b0c0d0e0f";
const Bytes kSp800Plain = Hex(
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");

TEST(AesBlockCipher, Fips197VectorsEncryptAndDecryptInEcb) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    Keys keys(Hex(k.key));
    EXPECT_EQ(keys.enc.Nr, keys.enc.keyLen == 128 ? 10 : keys.enc.keyLen == 192 ? 12 : 14);
    cipherInstance ecb = Cipher(MODE_ECB);
    const Bytes plain = Hex(k.plain);
    Bytes out(16);
    ASSERT_EQ(blockEncrypt(&ecb, &keys.enc, plain.data(), 128, out.data()), 128);
    EXPECT_EQ(out, Hex(k.cipher));
    ASSERT_EQ(blockDecrypt(&ecb, &keys.dec, out.data(), 128, out.data()), 128);
    EXPECT_EQ(out, plain);
  }
}

TEST(AesBlockCipher, CbcFollowsSp800_38aAndOnlyDecryptionMovesTheVector) {
  Keys keys(kSp800Key);
  cipherInstance cbc = Cipher(MODE_CBC, kSp800Iv);
  const Bytes expected = Hex(
      "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7");
  Bytes out(64);
  ASSERT_EQ(blockEncrypt(&cbc, &keys.enc, kSp800Plain.data(), 512, out.data()), 512);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(Bytes(cbc.IV, cbc.IV + 16), Hex(kSp800Iv));

  ASSERT_EQ(blockDecrypt(&cbc, &keys.dec, out.data(), 512, out.data()), 512);
  EXPECT_EQ(out, kSp800Plain);
  EXPECT_EQ(Bytes(cbc.IV, cbc.IV + 16), Bytes(expected.end() - 16, expected.end()));
}

TEST(AesBlockCipher, Cfb1FollowsSp800_38aAndCarriesItsRegister) {
  Keys keys(kSp800Key);
  cipherInstance whole = Cipher(MODE_CFB1, kSp800Iv);
  Bytes out(32);
  ASSERT_EQ(blockEncrypt(&whole, &keys.enc, kSp800Plain.data(), 256, out.data()), 256);
  // The publication's sixteen ciphertext bits.
  EXPECT_EQ(out[0], 0x68);
  EXPECT_EQ(out[1], 0xb3);
  EXPECT_EQ(Bytes(whole.IV, whole.IV + 16), Bytes(out.begin() + 16, out.end()));

  // Block by block, the register left in the instance continues the stream.
  cipherInstance stepwise = Cipher(MODE_CFB1, kSp800Iv);
  Bytes parts(32);
  ASSERT_EQ(blockEncrypt(&stepwise, &keys.enc, kSp800Plain.data(), 128, parts.data()), 128);
  ASSERT_EQ(blockEncrypt(&stepwise, &keys.enc, kSp800Plain.data() + 16, 128, parts.data() + 16),
            128);
  EXPECT_EQ(parts, out);

  // Decryption takes a key of either direction.
  for (keyInstance* key : {&keys.enc, &keys.dec}) {
    cipherInstance back = Cipher(MODE_CFB1, kSp800Iv);
    Bytes plain(32);
    ASSERT_EQ(blockDecrypt(&back, key, out.data(), 256, plain.data()), 256);
    EXPECT_EQ(plain, Bytes(kSp800Plain.begin(), kSp800Plain.begin() + 32));
  }
}

TEST(AesBlockCipher, WholeBlocksOnly) {
  Keys keys(kSp800Key);
  cipherInstance ecb = Cipher(MODE_ECB);
  Bytes out(32, 0xEE);
  EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, kSp800Plain.data(), 200, out.data()), 128);
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(16, 0xEE));
  Bytes untouched(32, 0xEE);
  EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, kSp800Plain.data(), 100, untouched.data()), 0);
  EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, kSp800Plain.data(), 0, untouched.data()), 0);
  EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, nullptr, 128, untouched.data()), 0);
  EXPECT_EQ(blockDecrypt(&ecb, &keys.dec, kSp800Plain.data(), -128, untouched.data()), 0);
  EXPECT_EQ(untouched, Bytes(32, 0xEE));
}

TEST(AesBlockCipher, KeyAndStateFailures) {
  keyInstance key;
  const Bytes k = kSp800Key;
  EXPECT_EQ(makeKey(&key, DIR_ENCRYPT, 160, k.data()), AES_BAD_KEY_MAT);
  EXPECT_EQ(makeKey(&key, 2, 128, k.data()), AES_BAD_KEY_DIR);
  EXPECT_EQ(makeKey(nullptr, DIR_ENCRYPT, 128, k.data()), AES_BAD_KEY_INSTANCE);
  EXPECT_EQ(makeKey(&key, DIR_ENCRYPT, 128, nullptr), AES_BAD_KEY_MAT);

  Keys keys(k);
  cipherInstance ecb = Cipher(MODE_ECB);
  Bytes out(16);
  EXPECT_EQ(blockEncrypt(&ecb, &keys.dec, k.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(blockDecrypt(&ecb, &keys.enc, k.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(blockEncrypt(nullptr, &keys.enc, k.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  // A key instance never made has no schedule.
  keyInstance empty;
  EXPECT_EQ(blockEncrypt(&ecb, &empty, k.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  cipherInstance cfb = Cipher(MODE_CFB1);
  EXPECT_EQ(padEncrypt(&cfb, &keys.enc, k.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(padEncrypt(&ecb, &keys.dec, k.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(padDecrypt(&ecb, &keys.enc, k.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
}

TEST(AesBlockCipher, CipherInitReadsTheVectorText) {
  cipherInstance c;
  ASSERT_EQ(cipherInit(&c, MODE_CBC, "00112233445566778899AABBCCDDEEFF"), AES_SUCCESS);
  EXPECT_EQ(Bytes(c.IV, c.IV + 16), Hex("00112233445566778899aabbccddeeff"));
  ASSERT_EQ(cipherInit(&c, MODE_CBC, "00112233445566778899aabbccddeeff"), AES_SUCCESS);
  EXPECT_EQ(Bytes(c.IV, c.IV + 16), Hex("00112233445566778899aabbccddeeff"));
  ASSERT_EQ(cipherInit(&c, MODE_CFB1, nullptr), AES_SUCCESS);
  EXPECT_EQ(Bytes(c.IV, c.IV + 16), Bytes(16, 0));
  EXPECT_EQ(c.mode, MODE_CFB1);

  for (const char* bad : {"G0112233445566778899aabbccddeeff", "00112233445566778899aabbccddeefg",
                          "0011", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(cipherInit(&c, MODE_CBC, bad), AES_BAD_CIPHER_INSTANCE);
  }
  EXPECT_EQ(cipherInit(&c, 0, nullptr), AES_BAD_CIPHER_MODE);
  EXPECT_EQ(cipherInit(&c, 4, nullptr), AES_BAD_CIPHER_MODE);
}

TEST(AesBlockCipher, PaddedRoundTripsInEcbAndCbc) {
  Keys keys(kSp800Key);
  for (uint8_t mode : {MODE_ECB, MODE_CBC}) {
    for (int n : {1, 5, 15, 16, 17, 32, 63}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " length " << n);
      const Bytes plain(kSp800Plain.begin(), kSp800Plain.begin() + n);
      cipherInstance c = Cipher(mode, kSp800Iv);
      Bytes sealed(static_cast<size_t>(n + 16));
      const int sealedLength = padEncrypt(&c, &keys.enc, plain.data(), n, sealed.data());
      ASSERT_EQ(sealedLength, (n / 16 + 1) * 16);
      cipherInstance d = Cipher(mode, kSp800Iv);
      Bytes back(static_cast<size_t>(n), 0);
      ASSERT_EQ(padDecrypt(&d, &keys.dec, sealed.data(), sealedLength, back.data()), n);
      EXPECT_EQ(back, plain);
    }
  }
  // Sixteen bytes gain a whole block of sixteen 16s.
  cipherInstance ecb = Cipher(MODE_ECB);
  Bytes sealed(32);
  ASSERT_EQ(padEncrypt(&ecb, &keys.enc, kSp800Plain.data(), 16, sealed.data()), 32);
  Bytes last(16);
  ASSERT_EQ(blockDecrypt(&ecb, &keys.dec, sealed.data() + 16, 128, last.data()), 128);
  EXPECT_EQ(last, Bytes(16, 16));
}

TEST(AesBlockCipher, PadDecryptRefusesBadPadding) {
  Keys keys(kSp800Key);
  cipherInstance ecb = Cipher(MODE_ECB);
  auto sealed_block = [&](Bytes plain) {
    Bytes out(16);
    EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, plain.data(), 128, out.data()), 128);
    return out;
  };
  Bytes base(16, 0x41);
  struct Case {
    const char* name;
    Bytes plain;
  } cases[] = {
      {"last byte 0", [&] { Bytes b = base; b[15] = 0; return b; }()},
      {"last byte 17", [&] { Bytes b = base; b[15] = 17; return b; }()},
      {"uneven padding", [&] { Bytes b = base; b[15] = 3; b[14] = 3; b[13] = 2; return b; }()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Bytes sealed = sealed_block(k.plain);
    Bytes out(16, 0xEE);
    EXPECT_EQ(padDecrypt(&ecb, &keys.dec, sealed.data(), 16, out.data()), AES_BAD_DATA);
    EXPECT_EQ(out, Bytes(16, 0xEE));
  }
  Bytes out(32);
  EXPECT_EQ(padDecrypt(&ecb, &keys.dec, kSp800Plain.data(), 20, out.data()), AES_BAD_DATA);
  EXPECT_EQ(padDecrypt(&ecb, &keys.dec, kSp800Plain.data(), 0, out.data()), 0);
}

TEST(AesBlockCipher, CopiedKeyKeepsItsSchedule) {
  cipherInstance ecb = Cipher(MODE_ECB);
  Bytes expected(16);
  keyInstance copy;
  {
    Keys keys(kSp800Key);
    ASSERT_EQ(blockEncrypt(&ecb, &keys.enc, kSp800Plain.data(), 128, expected.data()), 128);
    copy = keys.enc;
  }
  keyInstance second(copy);
  for (keyInstance* key : {&copy, &second}) {
    Bytes out(16);
    ASSERT_EQ(blockEncrypt(&ecb, key, kSp800Plain.data(), 128, out.data()), 128);
    EXPECT_EQ(out, expected);
  }
}

}  // namespace
