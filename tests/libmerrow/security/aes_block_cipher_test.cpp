// The AES module: the FIPS-197 and SP 800-38A vectors through the core and
// through key and cipher instances, OpenSSL as the oracle of every mode and
// key length, the length and argument rules, the padded variants, and the
// round tables against the AES instructions.
#include "libmerrow/security/aes_block_cipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/libmerrow/security/hex_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using security_test::Hex;

// Runs the AES key and cipher instances over block and padded calls and compares the results with
// published vectors, OpenSSL and the bare round functions. Keys expands one raw key for both
// directions, and Cipher makes a fresh instance that then carries the chaining vector from call to
// call, so a test makes a new one where a stream must start over. The AesModes tests run once per
// engine; the engine choice is global, so it is saved and put back around them. Block calls count
// their length in bits and padded calls in bytes.
struct Keys {
  keyInstance enc;
  keyInstance dec;
  explicit Keys(const Bytes& key) {
    // makeKey takes bits, so 16, 24 and 32 key bytes become 128, 192 and 256.
    const int bits = static_cast<int>(8 * key.size());
    // EXPECT and not ASSERT: a fatal assertion returns from the function, which gtest does not
    // allow in a constructor. The same holds for the helpers below that return a value.
    EXPECT_EQ(makeKey(&enc, DIR_ENCRYPT, bits, key.data()), AES_SUCCESS);
    EXPECT_EQ(makeKey(&dec, DIR_DECRYPT, bits, key.data()), AES_SUCCESS);
  }
};

// The vector is given as hex text; without one the instance starts from sixteen zero bytes. Each
// caller gets its own instance and so its own chaining state.
cipherInstance Cipher(uint8_t mode, const char* iv = nullptr) {
  cipherInstance c;
  EXPECT_EQ(cipherInit(&c, mode, iv), AES_SUCCESS);
  return c;
}

const Bytes kSp800Key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const char kSp800Iv[] = "000102030405060708090a0b0c0d0e0f";
// Four blocks, 64 bytes, so a call over the whole text passes 512 bits.
const Bytes kSp800Plain = Hex(
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");

// The mode functions on one block engine: the round tables, or the
// processor's AES instructions (skipped where it has none).
class AesModes : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Read before the skip below, because gtest runs TearDown for a skipped test too and TearDown
    // writes this value back.
    before_ = aesInstructionsInUse();
    if (GetParam() && !aesInstructionsAvailable()) GTEST_SKIP() << "missing capability: AES instructions";
    // The call returns whether the instructions are in use afterwards. Asserting on it keeps a run
    // named Instructions from passing on the tables.
    ASSERT_EQ(aesUseInstructions(GetParam()), GetParam());
  }
  void TearDown() override { aesUseInstructions(before_); }

 private:
  bool before_ = false;
};

INSTANTIATE_TEST_SUITE_P(Engines, AesModes, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           // The names become the last part of the test names, so a failure tells
                           // which engine it came from.
                           return info.param ? "Instructions" : "Tables";
                         });

TEST_P(AesModes, Fips197VectorsEncryptAndDecryptInEcb) {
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
    // The round count is the key length in 32-bit words plus 6: 128 bits are 4 words and give 10
    // rounds, 192 give 12 and 256 give 14.
    EXPECT_EQ(keys.enc.Nr, keys.enc.keyLen == 128 ? 10 : keys.enc.keyLen == 192 ? 12 : 14);
    cipherInstance ecb = Cipher(MODE_ECB);
    const Bytes plain = Hex(k.plain);
    Bytes out(16);
    ASSERT_EQ(blockEncrypt(&ecb, &keys.enc, plain.data(), 128, out.data()), 128);
    EXPECT_EQ(out, Hex(k.cipher));
    // Decrypts over its own input. The cipher instance can serve both directions without being
    // made again because ECB chains nothing from block to block.
    ASSERT_EQ(blockDecrypt(&ecb, &keys.dec, out.data(), 128, out.data()), 128);
    EXPECT_EQ(out, plain);
  }
}

TEST_P(AesModes, CbcFollowsSp800_38aAndOnlyDecryptionMovesTheVector) {
  Keys keys(kSp800Key);
  cipherInstance cbc = Cipher(MODE_CBC, kSp800Iv);
  const Bytes expected = Hex(
      "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7");
  Bytes out(64);
  ASSERT_EQ(blockEncrypt(&cbc, &keys.enc, kSp800Plain.data(), 512, out.data()), 512);
  EXPECT_EQ(out, expected);
  // Encryption leaves the starting vector in the instance, so a second encryption would begin from
  // the same vector and not continue the chain.
  EXPECT_EQ(Bytes(cbc.IV, cbc.IV + 16), Hex(kSp800Iv));

  // The same instance decrypts at once, which works because the vector above has not moved. The
  // buffer is also overwritten as it is read, so each ciphertext block has to be kept until the
  // block after it has been combined with it.
  ASSERT_EQ(blockDecrypt(&cbc, &keys.dec, out.data(), 512, out.data()), 512);
  EXPECT_EQ(out, kSp800Plain);
  // Decryption does move the vector: it ends as the last ciphertext block, ready for a following
  // piece of the same stream.
  EXPECT_EQ(Bytes(cbc.IV, cbc.IV + 16), Bytes(expected.end() - 16, expected.end()));
}

TEST_P(AesModes, Cfb1FollowsSp800_38aAndCarriesItsRegister) {
  Keys keys(kSp800Key);
  cipherInstance whole = Cipher(MODE_CFB1, kSp800Iv);
  Bytes out(32);
  ASSERT_EQ(blockEncrypt(&whole, &keys.enc, kSp800Plain.data(), 256, out.data()), 256);
  // The publication's sixteen ciphertext bits.
  EXPECT_EQ(out[0], 0x68);
  EXPECT_EQ(out[1], 0xb3);
  // CFB1 shifts each ciphertext bit into a 128-bit register. After 256 bits the register holds the
  // last 128 of them, which are output bytes 16 to 31.
  EXPECT_EQ(Bytes(whole.IV, whole.IV + 16), Bytes(out.begin() + 16, out.end()));

  // Block by block, the register left in the instance continues the stream.
  cipherInstance stepwise = Cipher(MODE_CFB1, kSp800Iv);
  Bytes parts(32);
  ASSERT_EQ(blockEncrypt(&stepwise, &keys.enc, kSp800Plain.data(), 128, parts.data()), 128);
  // No new instance here: the register must still hold the first 16 ciphertext bytes, or the
  // second half would differ from the single call.
  ASSERT_EQ(blockEncrypt(&stepwise, &keys.enc, kSp800Plain.data() + 16, 128, parts.data() + 16),
            128);
  EXPECT_EQ(parts, out);

  // Decryption takes a key of either direction.
  for (keyInstance* key : {&keys.enc, &keys.dec}) {
    cipherInstance back = Cipher(MODE_CFB1, kSp800Iv);
    Bytes plain(32);
    // CFB runs the forward cipher in both directions, so a key made for decryption has to carry
    // the encryption schedule as well.
    ASSERT_EQ(blockDecrypt(&back, key, out.data(), 256, plain.data()), 256);
    EXPECT_EQ(plain, Bytes(kSp800Plain.begin(), kSp800Plain.begin() + 32));
  }
}

TEST_P(AesModes, WholeBlocksOnly) {
  Keys keys(kSp800Key);
  cipherInstance ecb = Cipher(MODE_ECB);
  Bytes out(32, 0xEE);
  // 200 bits are one block and 72 bits over. The call handles the whole block, returns 128 and
  // ignores the rest.
  EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, kSp800Plain.data(), 200, out.data()), 128);
  // The 0xEE fill shows that nothing was written past the first block.
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(16, 0xEE));
  Bytes untouched(32, 0xEE);
  // Less than one block, no length, no input and a negative length all return 0, which means
  // nothing done and is not an error code. The shared buffer is checked once after all four calls.
  EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, kSp800Plain.data(), 100, untouched.data()), 0);
  EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, kSp800Plain.data(), 0, untouched.data()), 0);
  EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, nullptr, 128, untouched.data()), 0);
  EXPECT_EQ(blockDecrypt(&ecb, &keys.dec, kSp800Plain.data(), -128, untouched.data()), 0);
  EXPECT_EQ(untouched, Bytes(32, 0xEE));
}

TEST(AesBlockCipher, KeyAndStateFailures) {
  keyInstance key;
  const Bytes k = kSp800Key;
  // 160 bits is not an AES key length, and it is reported as bad key material, the same code as a
  // null key pointer.
  EXPECT_EQ(makeKey(&key, DIR_ENCRYPT, 160, k.data()), AES_BAD_KEY_MAT);
  EXPECT_EQ(makeKey(&key, 2, 128, k.data()), AES_BAD_KEY_DIR);
  EXPECT_EQ(makeKey(nullptr, DIR_ENCRYPT, 128, k.data()), AES_BAD_KEY_INSTANCE);
  EXPECT_EQ(makeKey(&key, DIR_ENCRYPT, 128, nullptr), AES_BAD_KEY_MAT);

  Keys keys(k);
  cipherInstance ecb = Cipher(MODE_ECB);
  Bytes out(16);
  // In ECB the key direction must match the operation, since the two directions use different
  // schedules. CFB1 decryption is the case that takes either.
  EXPECT_EQ(blockEncrypt(&ecb, &keys.dec, k.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(blockDecrypt(&ecb, &keys.enc, k.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(blockEncrypt(nullptr, &keys.enc, k.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  // A key instance never made has no schedule.
  keyInstance empty;
  // A default-made key instance has to be recognisable as unset, so that it is refused here and
  // not used with whatever its schedule holds.
  EXPECT_EQ(blockEncrypt(&ecb, &empty, k.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  cipherInstance cfb = Cipher(MODE_CFB1);
  // Padding belongs to the block modes; CFB1 is refused although the key and its direction are
  // good.
  EXPECT_EQ(padEncrypt(&cfb, &keys.enc, k.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(padEncrypt(&ecb, &keys.dec, k.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(padDecrypt(&ecb, &keys.enc, k.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
}

TEST(AesBlockCipher, CipherInitReadsTheVectorText) {
  cipherInstance c;
  // Upper and lower case digits must give the same sixteen bytes; the next call reads the same
  // vector in lower case.
  ASSERT_EQ(cipherInit(&c, MODE_CBC, "00112233445566778899AABBCCDDEEFF"), AES_SUCCESS);
  EXPECT_EQ(Bytes(c.IV, c.IV + 16), Hex("00112233445566778899aabbccddeeff"));
  ASSERT_EQ(cipherInit(&c, MODE_CBC, "00112233445566778899aabbccddeeff"), AES_SUCCESS);
  EXPECT_EQ(Bytes(c.IV, c.IV + 16), Hex("00112233445566778899aabbccddeeff"));
  // A null vector is accepted and means zeros, while malformed text further down is refused. The
  // instance held another vector before, so this also shows that the old bytes are replaced.
  ASSERT_EQ(cipherInit(&c, MODE_CFB1, nullptr), AES_SUCCESS);
  EXPECT_EQ(Bytes(c.IV, c.IV + 16), Bytes(16, 0));
  EXPECT_EQ(c.mode, MODE_CFB1);

  // A bad digit is tried in the first place and in the last, so a check that stops early would be
  // caught, and then text that is too short.
  for (const char* bad : {"G0112233445566778899aabbccddeeff", "00112233445566778899aabbccddeefg",
                          "0011", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(cipherInit(&c, MODE_CBC, bad), AES_BAD_CIPHER_INSTANCE);
  }
  EXPECT_EQ(cipherInit(&c, 0, nullptr), AES_BAD_CIPHER_MODE);
  EXPECT_EQ(cipherInit(&c, 4, nullptr), AES_BAD_CIPHER_MODE);
}

TEST_P(AesModes, PaddedRoundTripsInEcbAndCbc) {
  Keys keys(kSp800Key);
  for (uint8_t mode : {MODE_ECB, MODE_CBC}) {
    for (int n : {1, 5, 15, 16, 17, 32, 63}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " length " << n);
      const Bytes plain(kSp800Plain.begin(), kSp800Plain.begin() + n);
      cipherInstance c = Cipher(mode, kSp800Iv);
      // Padding adds 1 to 16 bytes, so n + 16 is always enough room: 1 byte needs 16 of the 17,
      // and 16 bytes need all 32.
      Bytes sealed(static_cast<size_t>(n + 16));
      const int sealedLength = padEncrypt(&c, &keys.enc, plain.data(), n, sealed.data());
      // Always rounds up to the next block, even from a full one: 15 gives 16, 16 gives 32 and 63
      // gives 64.
      ASSERT_EQ(sealedLength, (n / 16 + 1) * 16);
      cipherInstance d = Cipher(mode, kSp800Iv);
      // Room for the plaintext alone. For n = 1 the decrypted block has 15 padding bytes, and
      // these must not reach the caller's buffer.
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
  // blockDecrypt leaves the padding in view where padDecrypt would strip it. ECB lets the second
  // block be opened without the first.
  ASSERT_EQ(blockDecrypt(&ecb, &keys.dec, sealed.data() + 16, 128, last.data()), 128);
  EXPECT_EQ(last, Bytes(16, 16));
}

TEST_P(AesModes, PadDecryptRefusesBadPadding) {
  Keys keys(kSp800Key);
  cipherInstance ecb = Cipher(MODE_ECB);
  // Encrypts a block as it stands, without adding padding, so the test chooses the final bytes
  // that padDecrypt will find. padEncrypt could not produce these blocks.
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
    // Valid padding is a last byte of 1 to 16 repeated that many times. 0 and 17 fall outside the
    // range; in the third case the count 3 is in range, but byte 13 holds 2 and not 3.
    EXPECT_EQ(padDecrypt(&ecb, &keys.dec, sealed.data(), 16, out.data()), AES_BAD_DATA);
    // The padding is judged before anything is written, so a refused call leaves the output as it
    // was.
    EXPECT_EQ(out, Bytes(16, 0xEE));
  }
  Bytes out(32);
  // 20 bytes is not a whole number of blocks. The padded form refuses it, whereas the block calls
  // round down; a length of 0 returns 0 in both.
  EXPECT_EQ(padDecrypt(&ecb, &keys.dec, kSp800Plain.data(), 20, out.data()), AES_BAD_DATA);
  EXPECT_EQ(padDecrypt(&ecb, &keys.dec, kSp800Plain.data(), 0, out.data()), 0);
}

TEST_P(AesModes, CopiedKeyKeepsItsSchedule) {
  cipherInstance ecb = Cipher(MODE_ECB);
  Bytes expected(16);
  keyInstance copy;
  {
    Keys keys(kSp800Key);
    ASSERT_EQ(blockEncrypt(&ecb, &keys.enc, kSp800Plain.data(), 128, expected.data()), 128);
    // The source dies at the end of this scope, so the copy has to own its schedule. One that
    // still referred to the source would be reading freed storage below.
    copy = keys.enc;
  }
  // Copy construction is tried beside assignment, since a class can define the two separately.
  keyInstance second(copy);
  for (keyInstance* key : {&copy, &second}) {
    Bytes out(16);
    ASSERT_EQ(blockEncrypt(&ecb, key, kSp800Plain.data(), 128, out.data()), 128);
    EXPECT_EQ(out, expected);
  }
}

// SP 800-38A F.5.1 (CTR-AES128) the way the counter modes run it: one ECB
// block call per counter block, the keystream combined with the plaintext,
// on a key instance made again over an earlier key.
TEST_P(AesModes, Sp800_38aCounterModeOneBlockCallPerCounterBlock) {
  const Bytes expected = Hex(
      "874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
      "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee");
  keyInstance key;
  // The first key exists only to be replaced. Its bytes are a temporary that is gone after this
  // statement, so the instance must take what it needs during the call.
  ASSERT_EQ(makeKey(&key, DIR_ENCRYPT, 128, Bytes(16, 0x77).data()), AES_SUCCESS);
  ASSERT_EQ(makeKey(&key, DIR_ENCRYPT, 128, kSp800Key.data()), AES_SUCCESS);
  cipherInstance ecb = Cipher(MODE_ECB);
  Bytes counter = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  Bytes out(kSp800Plain.size());
  for (size_t b = 0; b < 4; ++b) {
    Bytes stream(16);
    ASSERT_EQ(blockEncrypt(&ecb, &key, counter.data(), 128, stream.data()), 128);
    for (size_t i = 0; i < 16; ++i) out[16 * b + i] = kSp800Plain[16 * b + i] ^ stream[i];
    // Adds one to a big-endian counter. The loop moves left only while a byte wraps to 0: the
    // ending fe ff becomes ff 00 with one carry, and the next step just turns 00 into 01. The test
    // on i ends the loop after byte 0.
    for (size_t i = 16; i-- > 0 && ++counter[i] == 0;) {
    }
  }
  EXPECT_EQ(out, expected);
  // In place, and a partial block after the whole one left alone.
  Bytes block = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff 0102");
  ASSERT_EQ(blockEncrypt(&ecb, &key, block.data(), 200, block.data()), 128);
  // The encrypted counter block is the first keystream block, so combining it with the plaintext
  // has to give the first expected ciphertext block.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(block[i] ^ kSp800Plain[i], expected[i]);
  EXPECT_EQ(block[16], 0x01);
  EXPECT_EQ(block[17], 0x02);
}

const Bytes kFipsPlain = Hex("00112233445566778899aabbccddeeff");

// FIPS-197 appendix C: the example keys of each length.
struct CoreCase {
  const char* key;
  // Checked against what key setup returns, then passed to the block functions, which must be told
  // how many round keys to run through.
  int rounds;
  const char* cipher;
};
const CoreCase kAppendixC[] = {
    {"000102030405060708090a0b0c0d0e0f", 10, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", 12, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 14,
     "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(AesCore, Fips197AppendixCThroughTheCore) {
  for (const CoreCase& k : kAppendixC) {
    SCOPED_TRACE(k.key);
    const Bytes key = Hex(k.key);
    const int bits = static_cast<int>(8 * key.size());
    // A schedule takes 4 words for each round and 4 more: 44 for 10 rounds, 52 for 12 and 60 for
    // 14. A shorter key leaves the end of the array unset.
    uint32_t enc[AES_SCHEDULE_WORDS];
    uint32_t dec[AES_SCHEDULE_WORDS];
    ASSERT_EQ(rijndaelKeySetupEnc(enc, key.data(), bits), k.rounds);
    ASSERT_EQ(rijndaelKeySetupDec(dec, key.data(), bits), k.rounds);
    Bytes block = kFipsPlain;
    // Input and output are the same block, so the core has to read all of it before it writes.
    rijndaelEncrypt(enc, k.rounds, block.data(), block.data());
    EXPECT_EQ(block, Hex(k.cipher));
    rijndaelDecrypt(dec, k.rounds, block.data(), block.data());
    EXPECT_EQ(block, kFipsPlain);
  }
}

TEST(AesCore, KeyExpansionOfAppendixA) {
  // The last word of each expansion, and the decryption schedule opening
  // with the last round key and closing with the cipher key.
  struct Case {
    const char* key;
    uint32_t lastWord;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", 0xb6630ca6},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", 0x01002202},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 0x706c631e},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    const Bytes key = Hex(k.key);
    uint32_t enc[AES_SCHEDULE_WORDS];
    uint32_t dec[AES_SCHEDULE_WORDS];
    const int rounds = rijndaelKeySetupEnc(enc, key.data(), static_cast<int>(8 * key.size()));
    ASSERT_EQ(rijndaelKeySetupDec(dec, key.data(), static_cast<int>(8 * key.size())), rounds);
    // The last word sits at 4 * rounds + 3, which is index 43 for a 128-bit key and 59 for a
    // 256-bit one.
    EXPECT_EQ(enc[4 * rounds + 3], k.lastWord);
    // Key bytes are packed with the first one on top: 2b 7e 15 16 becomes 0x2b7e1516, whatever the
    // byte order of the machine.
    EXPECT_EQ(enc[0], uint32_t{key[0]} << 24 | uint32_t{key[1]} << 16 | uint32_t{key[2]} << 8 | key[3]);
    for (int c = 0; c < 4; ++c) {
      // Round keys are stored in reverse for decryption. With 10 rounds, dec[0..3] equals
      // enc[40..43] and dec[40..43] equals enc[0..3].
      EXPECT_EQ(dec[c], enc[4 * rounds + c]);
      EXPECT_EQ(dec[4 * rounds + c], enc[c]);
    }
  }
  uint32_t unused[AES_SCHEDULE_WORDS];
  // 0 rounds is how key setup reports a length it does not support.
  EXPECT_EQ(rijndaelKeySetupEnc(unused, kSp800Key.data(), 160), 0);
  EXPECT_EQ(rijndaelKeySetupDec(unused, kSp800Key.data(), 64), 0);
}

TEST(AesBlockCipher, MakeKeyFillsTheInstance) {
  const Bytes long_key = Hex(kAppendixC[2].key);
  keyInstance key;
  // The longer key goes in first, so that the 128-bit key after it has 16 old key bytes and a
  // longer schedule to replace.
  ASSERT_EQ(makeKey(&key, DIR_DECRYPT, 256, long_key.data()), AES_SUCCESS);
  ASSERT_EQ(makeKey(&key, DIR_DECRYPT, 128, kSp800Key.data()), AES_SUCCESS);
  EXPECT_EQ(key.direction, DIR_DECRYPT);
  EXPECT_EQ(key.keyLen, 128);
  EXPECT_EQ(key.Nr, 10);
  // The bytes of the key made before are gone.
  Bytes material(key.keyMaterial, key.keyMaterial + AES_KEY_MATERIAL_BYTES);
  Bytes expected = kSp800Key;
  // Filled up with zeros past the 16 real bytes, so the comparison fails if any byte of the
  // 256-bit key remains.
  expected.resize(AES_KEY_MATERIAL_BYTES, 0);
  EXPECT_EQ(material, expected);
  uint32_t enc[AES_SCHEDULE_WORDS];
  uint32_t dec[AES_SCHEDULE_WORDS];
  rijndaelKeySetupEnc(enc, kSp800Key.data(), 128);
  rijndaelKeySetupDec(dec, kSp800Key.data(), 128);
  // rk is the schedule of the key's own direction and ek the encryption one, held even in a
  // decryption key. 44 words are the 11 round keys of 10 rounds; words past these are not
  // compared.
  EXPECT_EQ(std::memcmp(key.rk, dec, 44 * sizeof(uint32_t)), 0);
  EXPECT_EQ(std::memcmp(key.ek, enc, 44 * sizeof(uint32_t)), 0);

  // A refused key leaves the instance as it was.
  EXPECT_EQ(makeKey(&key, DIR_ENCRYPT, 160, long_key.data()), AES_BAD_KEY_MAT);
  EXPECT_EQ(makeKey(&key, 2, 128, long_key.data()), AES_BAD_KEY_DIR);
  // The arguments must be checked before any field is written, or a refused call would leave a mix
  // of the old key and the new.
  EXPECT_EQ(key.direction, DIR_DECRYPT);
  EXPECT_EQ(key.keyLen, 128);
}

// SP 800-38A appendix F: the four-block examples of ECB and CBC, and the
// sixteen bits of CFB1, for each key length.
struct Sp800Case {
  const char* key;
  const char* ecb;
  const char* cbc;
  // The first sixteen ciphertext bits, packed with the earliest bit highest: 0x68 stands for 0, 1,
  // 1, 0, 1, 0, 0, 0.
  uint8_t cfb1[2];
};
const Sp800Case kSp800Cases[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c",
     "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4",
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7",
     {0x68, 0xb3}},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "bd334f1d6e45f25ff712a214571fa5cc 974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e 9a4b41ba738d6c72fb16691603c18e0e",
     "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd",
     {0x93, 0x59}},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f3eed1bdb5d2a03c064b5a7e3db181f8 591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d 23304b7a39f9f3ff067d8d8f9e24ecc7",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b",
     {0x90, 0x29}},
};

TEST_P(AesModes, Sp800_38aVectorsOfEveryKeyLength) {
  for (const Sp800Case& k : kSp800Cases) {
    SCOPED_TRACE(k.key);
    Keys keys(Hex(k.key));
    for (uint8_t mode : {MODE_ECB, MODE_CBC}) {
      SCOPED_TRACE(int(mode));
      const Bytes expected = Hex(mode == MODE_ECB ? k.ecb : k.cbc);
      // ECB is given a vector too and must ignore it, otherwise its published blocks would not
      // come out.
      cipherInstance c = Cipher(mode, kSp800Iv);
      Bytes out(64);
      ASSERT_EQ(blockEncrypt(&c, &keys.enc, kSp800Plain.data(), 512, out.data()), 512);
      EXPECT_EQ(out, expected);
      cipherInstance d = Cipher(mode, kSp800Iv);
      // Decrypts the published ciphertext and not the output above, so a fault in encryption
      // cannot hide one in decryption.
      ASSERT_EQ(blockDecrypt(&d, &keys.dec, expected.data(), 512, out.data()), 512);
      EXPECT_EQ(out, kSp800Plain);
    }
    // The first sixteen bits of CFB1 depend on the first sixteen only.
    cipherInstance c = Cipher(MODE_CFB1, kSp800Iv);
    Bytes out(16);
    // One whole block is the least a call will process, though just two bytes of the result are
    // compared.
    ASSERT_EQ(blockEncrypt(&c, &keys.enc, kSp800Plain.data(), 128, out.data()), 128);
    EXPECT_EQ(out[0], k.cfb1[0]);
    EXPECT_EQ(out[1], k.cfb1[1]);
    // The filler after the two known bytes can be anything, because a CFB1 plaintext bit depends
    // on its own ciphertext bit and those before it, never on later ones.
    Bytes sealed(16, 0xC3);
    sealed[0] = k.cfb1[0];
    sealed[1] = k.cfb1[1];
    cipherInstance d = Cipher(MODE_CFB1, kSp800Iv);
    ASSERT_EQ(blockDecrypt(&d, &keys.dec, sealed.data(), 128, out.data()), 128);
    EXPECT_EQ(out[0], kSp800Plain[0]);
    EXPECT_EQ(out[1], kSp800Plain[1]);
  }
}

// OpenSSL's EVP cipher of a mode and key length, kept across updates.
class EvpStream {
 public:
  // Any mode other than ECB and CBC is taken as CFB1. The key length picks the variant, with
  // everything but 128 and 192 bits treated as 256.
  EvpStream(uint8_t mode, const Bytes& key, const uint8_t* iv, bool encrypt, bool padding)
      : ctx_(EVP_CIPHER_CTX_new()) {
    const int bits = static_cast<int>(8 * key.size());
    const EVP_CIPHER* cipher = nullptr;
    if (mode == MODE_ECB)
      cipher = bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    else if (mode == MODE_CBC)
      cipher = bits == 128 ? EVP_aes_128_cbc() : bits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    else
      cipher = bits == 128 ? EVP_aes_128_cfb1() : bits == 192 ? EVP_aes_192_cfb1() : EVP_aes_256_cfb1();
    EXPECT_EQ(EVP_CipherInit_ex(ctx_, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0), 1);
    // OpenSSL pads by default, and when decrypting it then holds back the last block until the
    // final call. Padding has to be off for Update to return as many bytes as the unpadded block
    // calls.
    EXPECT_EQ(EVP_CIPHER_CTX_set_padding(ctx_, padding ? 1 : 0), 1);
  }
  ~EvpStream() { EVP_CIPHER_CTX_free(ctx_); }
  // The context is freed in the destructor, so a copy would free it a second time.
  EvpStream(const EvpStream&) = delete;
  EvpStream& operator=(const EvpStream&) = delete;

  Bytes Update(const Bytes& in) {
    // With padding on, OpenSSL can hold bytes over from an earlier update and write up to a block
    // more than it was given, hence the 16 spare bytes. The buffer is then cut to the count it
    // reports.
    Bytes out(in.size() + 16);
    int n = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx_, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  // Appends what the final call produces to the output of Update. For 17 padded bytes, Update
  // returns 16 and this adds 16 more, 32 in all.
  Bytes Final(Bytes out) {
    const size_t at = out.size();
    out.resize(at + 16);
    int n = 0;
    EXPECT_EQ(EVP_CipherFinal_ex(ctx_, out.data() + at, &n), 1);
    out.resize(at + static_cast<size_t>(n));
    return out;
  }

 private:
  EVP_CIPHER_CTX* ctx_;
};

// The generator is taken by reference so that successive calls draw different bytes. The callers
// seed it with constants, so a failing case comes back on the next run.
Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (unsigned char& c : b) c = static_cast<unsigned char>(rng());
  return b;
}

// Writes two digits a byte, high half first, because cipherInit reads text where OpenSSL takes raw
// bytes: 0xab becomes "ab".
std::string IvText(const Bytes& iv) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : iv) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// Random keys, vectors and data; each instance is used for three calls of
// different lengths, so the chaining state left between calls is checked
// too: CBC encryption starts again from the instance's vector, CBC
// decryption and CFB1 continue.
TEST_P(AesModes, EveryModeAndKeyLengthAgreesWithOpenSsl) {
  std::mt19937 rng(20261219);
  for (int bits : {128, 192, 256}) {
    for (uint8_t mode : {MODE_ECB, MODE_CBC, MODE_CFB1}) {
      for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(testing::Message() << bits << " bits, mode " << int(mode) << ", trial " << trial);
        const Bytes key = Random(rng, static_cast<size_t>(bits / 8));
        const Bytes iv = Random(rng, 16);
        Keys keys(key);
        const std::string ivText = IvText(iv);
        cipherInstance enc = Cipher(mode, ivText.c_str());
        cipherInstance dec = Cipher(mode, ivText.c_str());
        // Made once for all three runs, matching the module's own decryption instance, which also
        // carries its state from run to run.
        EvpStream evpDec(mode, key, iv.data(), false, false);
        for (int blocks : {1, 5, 9}) {
          const Bytes plain = Random(rng, static_cast<size_t>(16 * blocks));
          // Made again for each run, to begin where the module will. CBC encryption begins from
          // the original vector every time; CFB1 begins from the register left by the last run, so
          // enc.IV has to be read before blockEncrypt changes it.
          EvpStream evpEnc(mode, key, mode == MODE_CFB1 ? enc.IV : iv.data(), true, false);
          const Bytes expected = evpEnc.Update(plain);
          Bytes out(plain.size());
          ASSERT_EQ(blockEncrypt(&enc, &keys.enc, plain.data(), 128 * blocks, out.data()),
                    128 * blocks);
          EXPECT_EQ(out, expected);
          Bytes back(plain.size());
          ASSERT_EQ(blockDecrypt(&dec, &keys.dec, expected.data(), 128 * blocks, back.data()),
                    128 * blocks);
          EXPECT_EQ(back, evpDec.Update(expected));
          // Past the first call the CBC decryption chains from a block the
          // encryption did not.
          if (mode != MODE_CBC || blocks == 1) {
            // The single-block run comes first, so CBC is compared with the plaintext once. In the
            // later runs its first block differs, yet it still has to match OpenSSL, which chains
            // in the same way.
            EXPECT_EQ(back, plain);
          }
        }
      }
    }
  }
}

TEST_P(AesModes, PaddedFormsAgreeWithOpenSsl) {
  std::mt19937 rng(1197);
  for (int bits : {128, 192, 256}) {
    for (uint8_t mode : {MODE_ECB, MODE_CBC}) {
      const Bytes key = Random(rng, static_cast<size_t>(bits / 8));
      const Bytes iv = Random(rng, 16);
      const std::string ivText = IvText(iv);
      Keys keys(key);
      for (int n : {1, 15, 16, 17, 31, 32, 47, 100}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, mode " << int(mode) << ", " << n);
        const Bytes plain = Random(rng, static_cast<size_t>(n));
        EvpStream evpEnc(mode, key, iv.data(), true, true);
        const Bytes expected = evpEnc.Final(evpEnc.Update(plain));
        cipherInstance enc = Cipher(mode, ivText.c_str());
        Bytes sealed(static_cast<size_t>(n + 16));
        ASSERT_EQ(padEncrypt(&enc, &keys.enc, plain.data(), n, sealed.data()),
                  static_cast<int>(expected.size()));
        // Drops the unused room, so that both the comparison and the in-place decryption see
        // exactly the sealed bytes.
        sealed.resize(expected.size());
        EXPECT_EQ(sealed, expected);
        // Decrypted in place.
        cipherInstance dec = Cipher(mode, ivText.c_str());
        ASSERT_EQ(padDecrypt(&dec, &keys.dec, sealed.data(), static_cast<int>(sealed.size()),
                             sealed.data()),
                  n);
        // Just the first n bytes are compared; what the buffer holds after them is not part of the
        // result.
        EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + n), plain);
        if (mode == MODE_CBC) {
          // Compared with OpenSSL's ciphertext because the module's own copy has been decrypted
          // over. Removing padding moves the vector just as an unpadded CBC decryption does.
          EXPECT_EQ(Bytes(dec.IV, dec.IV + 16), Bytes(expected.end() - 16, expected.end()));
        }
      }
    }
  }
}

TEST_P(AesModes, InPlaceMatchesSeparateBuffers) {
  std::mt19937 rng(7);
  for (uint8_t mode : {MODE_ECB, MODE_CBC, MODE_CFB1}) {
    SCOPED_TRACE(int(mode));
    Keys keys(Random(rng, 24));
    const Bytes plain = Random(rng, 80);
    cipherInstance a = Cipher(mode, kSp800Iv);
    cipherInstance b = Cipher(mode, kSp800Iv);
    Bytes separate(plain.size());
    // 640 bits are five blocks, one more than the instructions take at a time, so both a full
    // group and a single block are run in place.
    ASSERT_EQ(blockEncrypt(&a, &keys.enc, plain.data(), 640, separate.data()), 640);
    Bytes inPlace = plain;
    ASSERT_EQ(blockEncrypt(&b, &keys.enc, inPlace.data(), 640, inPlace.data()), 640);
    EXPECT_EQ(inPlace, separate);
    cipherInstance c = Cipher(mode, kSp800Iv);
    // CBC is the demanding case here: each block needs the ciphertext before it, which this call
    // is overwriting.
    ASSERT_EQ(blockDecrypt(&c, &keys.dec, inPlace.data(), 640, inPlace.data()), 640);
    EXPECT_EQ(inPlace, plain);
  }
}

// The round tables and the AES instructions under the same round keys, on
// runs of one to nine blocks (the instructions take four at a time).
TEST(AesEngines, TablesAndInstructionsGiveTheSameBlocks) {
  if (!aesInstructionsAvailable()) GTEST_SKIP() << "missing capability: AES instructions";
  const bool before = aesInstructionsInUse();
  std::mt19937 rng(42);
  for (int bits : {128, 192, 256}) {
    // Nine blocks make two groups of four and one left over; the shorter runs cover every
    // remainder.
    for (int blocks = 1; blocks <= 9; ++blocks) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << blocks << " blocks");
      Keys keys(Random(rng, static_cast<size_t>(bits / 8)));
      const Bytes data = Random(rng, static_cast<size_t>(16 * blocks));
      Bytes core(data.size());
      Bytes coreBack(data.size());
      for (int b = 0; b < blocks; ++b) {
        // The core handles one block at a time and gives the reference for both engines. It works
        // from the schedules inside the key instances, so a difference below lies in the engine or
        // the block loop and not in the key.
        rijndaelEncrypt(keys.enc.rk, keys.enc.Nr, &data[16 * b], &core[16 * b]);
        // Decrypts the random data itself, not the ciphertext above: any sixteen bytes are a valid
        // block to decrypt.
        rijndaelDecrypt(keys.dec.rk, keys.dec.Nr, &data[16 * b], &coreBack[16 * b]);
      }
      for (bool instructions : {false, true}) {
        ASSERT_EQ(aesUseInstructions(instructions), instructions);
        cipherInstance ecb = Cipher(MODE_ECB);
        Bytes out(data.size());
        ASSERT_EQ(blockEncrypt(&ecb, &keys.enc, data.data(), 128 * blocks, out.data()), 128 * blocks);
        EXPECT_EQ(out, core);
        ASSERT_EQ(blockDecrypt(&ecb, &keys.dec, data.data(), 128 * blocks, out.data()), 128 * blocks);
        EXPECT_EQ(out, coreBack);
      }
    }
  }
  // This test does not use the fixture, so it puts the engine back itself.
  aesUseInstructions(before);
}

TEST(AesEngines, InstructionsAreTheDefaultWhereThereAreAny) {
  // Reads the engine as it stands, so it depends on every test that ran earlier in the process
  // having put back its choice.
  EXPECT_EQ(aesInstructionsInUse(), aesInstructionsAvailable());
  const bool before = aesInstructionsInUse();
  EXPECT_FALSE(aesUseInstructions(false));
  // Asking for instructions the processor lacks returns false and is not an error.
  EXPECT_EQ(aesUseInstructions(true), aesInstructionsAvailable());
  aesUseInstructions(before);
}

TEST(AesBlockCipher, StateFailuresOfEveryOperation) {
  Keys keys(kSp800Key);
  keyInstance never;
  // One buffer serves all the refused calls, and the check near the end shows that none of them
  // wrote to it.
  Bytes out(32, 0xEE);
  const Bytes in(32, 0x11);
  cipherInstance ecb = Cipher(MODE_ECB);
  // A key instance never made, for each operation.
  EXPECT_EQ(blockDecrypt(&ecb, &never, in.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(padEncrypt(&ecb, &never, in.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  // The direction is set by hand so that it agrees with the operation, and the refusal has to come
  // from the missing schedule.
  never.direction = DIR_DECRYPT;
  EXPECT_EQ(padDecrypt(&ecb, &never, in.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(blockDecrypt(&ecb, nullptr, in.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(blockDecrypt(nullptr, &keys.dec, in.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(padEncrypt(nullptr, &keys.enc, in.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(padDecrypt(nullptr, &keys.dec, in.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  // A mode no operation knows.
  cipherInstance odd = Cipher(MODE_ECB);
  // cipherInit refuses unknown modes, so the field is changed afterwards to reach the check inside
  // each operation.
  odd.mode = 7;
  EXPECT_EQ(blockEncrypt(&odd, &keys.enc, in.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(blockDecrypt(&odd, &keys.dec, in.data(), 128, out.data()), AES_BAD_CIPHER_STATE);
  EXPECT_EQ(padEncrypt(&odd, &keys.enc, in.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  // CFB1 has no padded form, in either direction.
  cipherInstance cfb = Cipher(MODE_CFB1);
  EXPECT_EQ(padDecrypt(&cfb, &keys.dec, in.data(), 16, out.data()), AES_BAD_CIPHER_STATE);
  // Nowhere to write.
  EXPECT_EQ(blockEncrypt(&ecb, &keys.enc, in.data(), 128, nullptr), AES_BAD_CIPHER_STATE);
  // A missing output is a state error, while missing input, below, counts as no data and returns
  // 0.
  EXPECT_EQ(padEncrypt(&ecb, &keys.enc, in.data(), 16, nullptr), AES_BAD_CIPHER_STATE);
  // No data.
  EXPECT_EQ(padEncrypt(&ecb, &keys.enc, nullptr, 16, out.data()), 0);
  // Empty input gives no output at all, not a block of sixteen 16s as PKCS #7 padding would.
  EXPECT_EQ(padEncrypt(&ecb, &keys.enc, in.data(), 0, out.data()), 0);
  EXPECT_EQ(padDecrypt(&ecb, &keys.dec, nullptr, 16, out.data()), 0);
  EXPECT_EQ(out, Bytes(32, 0xEE));
  EXPECT_EQ(cipherInit(nullptr, MODE_ECB, nullptr), AES_BAD_CIPHER_STATE);
}

TEST_P(AesModes, PaddingAloneAndRefusedPaddingInCbc) {
  Keys keys(kSp800Key);
  // A block of sixteen 16s decrypts to nothing.
  cipherInstance ecb = Cipher(MODE_ECB);
  // Made with the plain block call, since padEncrypt returns 0 for empty input and never yields a
  // block of padding alone.
  const Bytes padding(16, 16);
  Bytes sealed(16);
  ASSERT_EQ(blockEncrypt(&ecb, &keys.enc, padding.data(), 128, sealed.data()), 128);
  Bytes out(16, 0xEE);
  // 0 here is a plaintext length and a success; bad padding returns AES_BAD_DATA instead.
  EXPECT_EQ(padDecrypt(&ecb, &keys.dec, sealed.data(), 16, out.data()), 0);

  // Refused padding in CBC writes nothing and leaves the vector.
  cipherInstance cbc = Cipher(MODE_CBC, kSp800Iv);
  Bytes plain = kSp800Plain;
  // The text fills its four blocks, so byte 63 is where the padding count is read, and 0 is not a
  // valid count.
  plain[63] = 0;
  Bytes chain(64);
  ASSERT_EQ(blockEncrypt(&cbc, &keys.enc, plain.data(), 512, chain.data()), 512);
  cipherInstance d = Cipher(MODE_CBC, kSp800Iv);
  Bytes back(64, 0xEE);
  EXPECT_EQ(padDecrypt(&d, &keys.dec, chain.data(), 64, back.data()), AES_BAD_DATA);
  // The first three blocks hold good text, and even they are not delivered: the last block has to
  // be checked before any output.
  EXPECT_EQ(back, Bytes(64, 0xEE));
  // A successful call would have left the last ciphertext block here. After a refusal the instance
  // can be used again from the same start.
  EXPECT_EQ(Bytes(d.IV, d.IV + 16), Hex(kSp800Iv));
}

}  // namespace
