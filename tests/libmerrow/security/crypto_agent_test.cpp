// DES blocks against the NIST known answers, the password keys, DES over
// buffers with a stolen tail, and the encrypted ClearToken answer.
#include "libmerrow/security/crypto_agent.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/security/des.h"
#include "tests/libmerrow/security/hex_bytes.h"
#include "tests/support/em_samples.h"

namespace {

using Bytes = std::vector<unsigned char>;
using security_test::Hex;

// One DES block through OpenSSL's triple DES (default provider) with the
// key three times: an oracle on another path than the module's.
Bytes TripleDesOracle(const Bytes& key, const Bytes& block) {
  Bytes k3;
  for (int i = 0; i < 3; ++i) k3.insert(k3.end(), key.begin(), key.end());
  Bytes out(block.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int outl = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, k3.data(), nullptr), 1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &outl, block.data(), static_cast<int>(block.size())),
            1);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

Bytes Des(const Bytes& key, const Bytes& block, bool encrypt = true) {
  char out[8] = {};
  const char* k = reinterpret_cast<const char*>(key.data());
  const char* in = reinterpret_cast<const char*>(block.data());
  EXPECT_TRUE(encrypt ? DesEncrypt(in, out, k) : DesDecrypt(in, out, k));
  return Bytes(out, out + 8);
}

Bytes PasswordKey(const char* password, int type) {
  char key[CCryptoAgent::KEY_BUFFER_SIZE];
  EXPECT_TRUE(CCryptoAgent::_filterPassword(password, key, type));
  return Bytes(key, key + 8);
}

TEST(Des, NistKnownAnswers) {
  ASSERT_TRUE(DesAvailable());
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      // Variable plaintext and variable key tables of SP 800-20.
      {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
      {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
      {"0101010101010101", "2000000000000000", "2e8653104f3834ea"},
      {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
      {"4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
      // "Now is t" under 0123456789ABCDEF.
      {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(Des(Hex(k.key), Hex(k.plain)), Hex(k.cipher));
    EXPECT_EQ(Des(Hex(k.key), Hex(k.cipher), false), Hex(k.plain));
  }
}

TEST(Des, ParityBitsAreIgnoredAndInPlaceWorks) {
  const Bytes plain = Hex("4e6f772069732074");
  EXPECT_EQ(Des(Hex("0022446688aaccee"), plain), Hex("3fa40e8a984d4815"));
  char block[8];
  for (int i = 0; i < 8; ++i) block[i] = static_cast<char>(plain[i]);
  const Bytes key = Hex("0123456789abcdef");
  ASSERT_TRUE(DesEncrypt(block, block, reinterpret_cast<const char*>(key.data())));
  EXPECT_EQ(Bytes(block, block + 8), Hex("3fa40e8a984d4815"));
}

TEST(CryptoAgent, PasswordKeys) {
  EXPECT_EQ(PasswordKey("ab", CCryptoAgent::TYPE_NEW), Hex("c2c4000000000000"));
  EXPECT_EQ(PasswordKey("ab", CCryptoAgent::TYPE_OLD), Hex("6162000000000000"));
  // Eight characters fold back: the old type's 8th onto the first byte.
  EXPECT_EQ(PasswordKey("abcdefgh", CCryptoAgent::TYPE_OLD), Hex("0962636465666700"));
  // The new type keeps eight bytes; a ninth character folds onto the first.
  EXPECT_EQ(PasswordKey("abcdefghi", CCryptoAgent::TYPE_NEW), Hex("10c4c6c8caccced0"));
  char key[CCryptoAgent::KEY_BUFFER_SIZE];
  std::fill(key, key + sizeof key, 'x');
  ASSERT_TRUE(CCryptoAgent::_filterPassword("ab", key, CCryptoAgent::TYPE_NEW));
  EXPECT_EQ(key[8], 0);
  EXPECT_FALSE(CCryptoAgent::_filterPassword("ab", key, 3));
  EXPECT_EQ(Bytes(key, key + 9), Bytes(9, 0));
}

TEST(CryptoAgent, WholeBlocksAreIndependentEcbBlocks) {
  char password[] = "secret";
  const Bytes key = PasswordKey(password, CCryptoAgent::TYPE_NEW);
  const Bytes data = Hex("00112233445566778899aabbccddeeff");
  Bytes out(16);
  unsigned int n = 0;
  ASSERT_EQ(CCryptoAgent::_encrypt(data.data(), password, 16, out.data(), n, CCryptoAgent::TYPE_NEW),
            0);
  EXPECT_EQ(n, 16u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), TripleDesOracle(key, Bytes(data.begin(), data.begin() + 8)));
  EXPECT_EQ(Bytes(out.begin() + 8, out.end()), TripleDesOracle(key, Bytes(data.begin() + 8, data.end())));
  ASSERT_EQ(CCryptoAgent::_decrypt(out.data(), password, 16, CCryptoAgent::TYPE_NEW), 0);
  EXPECT_EQ(out, data);
}

TEST(CryptoAgent, TailIsStolenFromTheLastWholeBlock) {
  char password[] = "pw";
  const Bytes data = Hex("000102030405060708090a0b0c0d0e0f101112131415");
  for (int type : {CCryptoAgent::TYPE_OLD, CCryptoAgent::TYPE_NEW}) {
    const Bytes key = PasswordKey(password, type);
    for (unsigned int n : {9u, 13u, 15u, 21u, 22u}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " length " << n);
      const Bytes plain(data.begin(), data.begin() + n);
      Bytes out(n, 0);
      unsigned int outLength = 0;
      ASSERT_EQ(CCryptoAgent::_encrypt(plain.data(), password, n, out.data(), outLength, type), 0);
      EXPECT_EQ(outLength, n);
      // The construction rebuilt from single blocks.
      const unsigned int r = n % 8;
      const unsigned int last = n - r - 8;
      Bytes expected;
      for (unsigned int i = 0; i + 8 <= n; i += 8) {
        const Bytes c = TripleDesOracle(key, Bytes(plain.begin() + i, plain.begin() + i + 8));
        expected.insert(expected.end(), c.begin(), c.end());
      }
      expected.insert(expected.end(), plain.begin() + n - r, plain.end());
      for (unsigned int i = 0; i < r; ++i) std::swap(expected[n - r + i], expected[last + i]);
      const Bytes stolen = TripleDesOracle(key, Bytes(expected.begin() + last, expected.begin() + last + 8));
      std::copy(stolen.begin(), stolen.end(), expected.begin() + last);
      EXPECT_EQ(out, expected);
      if (n == 13) {
        EXPECT_NE(Bytes(out.begin(), out.begin() + 8),
                  TripleDesOracle(key, Bytes(plain.begin(), plain.begin() + 8)));
      }
      ASSERT_EQ(CCryptoAgent::_decrypt(out.data(), password, n, type), 0);
      EXPECT_EQ(out, plain);
    }
  }
}

TEST(CryptoAgent, RefusesShortTailsAndUnknownTypes) {
  char password[] = "pw";
  Bytes buffer = Hex("01020304050607");
  Bytes out(8, 0xEE);
  unsigned int n = 99;
  EXPECT_EQ(CCryptoAgent::_encrypt(buffer.data(), password, 7, out.data(), n, CCryptoAgent::TYPE_NEW), -1);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(out, Bytes(8, 0xEE));
  EXPECT_EQ(CCryptoAgent::_decrypt(buffer.data(), password, 7, CCryptoAgent::TYPE_OLD), -1);
  EXPECT_EQ(buffer, Hex("01020304050607"));
  Bytes block = Hex("0102030405060708");
  EXPECT_EQ(CCryptoAgent::_encrypt(block.data(), password, 8, out.data(), n, 0), -1);
  EXPECT_EQ(CCryptoAgent::_decrypt(block.data(), password, 8, 3), -1);
  EXPECT_EQ(block, Hex("0102030405060708"));
  EXPECT_EQ(CCryptoAgent::_encrypt(block.data(), password, 0, out.data(), n, CCryptoAgent::TYPE_NEW), 0);
  EXPECT_EQ(n, 0u);
}

class ChallengeAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EmASN1InitLibrary(), sizeof(_EmASN1Context));
    ASSERT_EQ(EmASN1InitContext(&context_, EM_ASN1_PDUTYPE_H225_CLEARTOKEN), 0u);
  }
  void TearDown() override { EmASN1UnInitContext(&context_); }
  Bytes Encode(const EmClearToken& token) {
    uint8_t* buffer = nullptr;
    long length = 0;
    EXPECT_EQ(EmASN1EncodePDU(&context_, &token, &buffer, &length), 0u);
    Bytes out(buffer, buffer + length);
    EmASN1FreeBuf(&context_, buffer);
    return out;
  }
  _EmASN1Context context_{};
};

TEST_F(ChallengeAnswer, IsTheEncryptedEncodingOfTheToken) {
  // A context set up again releases the one before.
  ASSERT_EQ(CCryptoAgent::_initContext(), 0);
  ASSERT_EQ(CCryptoAgent::_initContext(), 0);
  samples::Token token;
  const Bytes encoding = Encode(token.token);
  ASSERT_GE(encoding.size(), 8u);
  char password[] = "1234";
  for (int type : {CCryptoAgent::TYPE_OLD, CCryptoAgent::TYPE_NEW}) {
    SCOPED_TRACE(type);
    unsigned char answer[CCryptoAgent::MAX_ANSWER_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(CCryptoAgent::_encryptChallenge(token.token, password, answer, length, type), 0u);
    ASSERT_EQ(length, encoding.size());
    Bytes expected(encoding.size());
    unsigned int n = 0;
    ASSERT_EQ(CCryptoAgent::_encrypt(encoding.data(), password, length, expected.data(), n, type), 0);
    EXPECT_EQ(Bytes(answer, answer + length), expected);
    ASSERT_EQ(CCryptoAgent::_decrypt(answer, password, length, type), 0);
    EXPECT_EQ(Bytes(answer, answer + length), encoding);
  }
}

TEST_F(ChallengeAnswer, AnEncodingLongerThanTheAnswerIsRefused) {
  samples::Token token;
  std::vector<uint32_t> arcs(300, 1);
  arcs[0] = 0;
  token.token.tokenOID = {static_cast<uint16_t>(arcs.size()), arcs.data()};
  ASSERT_GT(Encode(token.token).size(), CCryptoAgent::MAX_ANSWER_SIZE);
  char password[] = "1234";
  unsigned char answer[CCryptoAgent::MAX_ANSWER_SIZE];
  answer[0] = 0x55;
  unsigned int length = 7;
  EXPECT_EQ(CCryptoAgent::_encryptChallenge(token.token, password, answer, length,
                                            CCryptoAgent::TYPE_NEW),
            CCryptoAgent::E_ANSWER_TOO_LONG);
  EXPECT_EQ(answer[0], 0);
  EXPECT_EQ(length, 0u);
}

}  // namespace
