// The media ciphers: the null cipher, the factory, ZRC's keystream rules,
// and AES-128 counter mode against an SRTP computation (zero master salt,
// no key derivation rate) from OpenSSL's ECB and counter modes.
#include "libmerrow/security/media_ciphers.h"

#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/security/encrypter_factory.h"
#include "tests/libmerrow/security/ctr_oracle.h"
#include "tests/libmerrow/security/hex_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using security_test::AesBlock;
using security_test::AesCtr;
using security_test::Hex;

const Bytes kMasterKey = Hex("2b3f4c92420bce57e3989dce43c2c7c5");

// Bytes step by 7 modulo 256, so neighbouring blocks differ and a keystream applied at the wrong
// offset is noticed.
Bytes Payload(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(7 * i + 5);
  return b;
}

// data.payload points into bytes, so bytes must not be resized after construction, and a copied
// Packet would still refer to the original's storage. Passing p.bytes.data() as the output makes a
// call work in place.
struct Packet {
  Bytes bytes;
  RTPPacketData data;
  Packet(uint32_t ssrc, uint16_t seq, uint32_t roc, Bytes payload) : bytes(std::move(payload)) {
    data.ssrc = ssrc;
    data.sequenceNumber = seq;
    data.rolloverCount = roc;
    data.payload = bytes.data();
    data.payloadLength = static_cast<uint32_t>(bytes.size());
  }
};

// What the cipher writes for the packet, into a buffer of its own.
Bytes Apply(Encrypter& cipher, const Packet& p, int expected = kEncrypterOk) {
  // A cipher that refuses the packet has to leave all of the 0xEE fill, which callers compare when
  // they expect an error.
  Bytes out(p.bytes.size(), 0xEE);
  EXPECT_EQ(cipher.Encrypt(out.data(), &p.data), expected);
  return out;
}

// SRTP's AES counter mode for the master key with a zero master salt.
Bytes SrtpReference(const Bytes& masterKey, uint32_t ssrc, uint64_t index, const Bytes& payload) {
  // SRTP derives the session key by encrypting a block made of label, index and salt; for the
  // encryption key, with salt and index zero, that block is all zero.
  const Bytes sessionKey = AesBlock(masterKey, Bytes(16, 0));
  Bytes saltInput(16, 0);
  // Label 2 selects the session salt. The label sits just before the 48-bit index, at byte 7 of
  // the block.
  saltInput[7] = 0x02;
  Bytes iv = AesBlock(masterKey, saltInput);
  // The salt has 14 bytes; the last two bytes of the block count the cipher blocks and start at
  // zero.
  iv[14] = iv[15] = 0;
  for (int i = 0; i < 4; ++i) iv[4 + i] ^= static_cast<unsigned char>(ssrc >> (24 - 8 * i));
  // The packet index goes in big-endian at bytes 8 to 13. Rollover 1 with sequence 0x1234 XORs in
  // 00 00 00 01 12 34.
  for (int i = 0; i < 6; ++i) iv[8 + i] ^= static_cast<unsigned char>(index >> (40 - 8 * i));
  return AesCtr(sessionKey, iv, payload);
}

TEST(NullAlgorithm, CopiesOrLeavesThePayload) {
  NullAlgorithm null;
  EXPECT_EQ(null.Initialize(nullptr, 0), kEncrypterOk);
  Packet p(1, 2, 3, Payload(33));
  EXPECT_EQ(Apply(null, p), p.bytes);
  const Bytes before = p.bytes;
  // Output and payload are the same buffer here, which must come through unchanged.
  EXPECT_EQ(null.Encrypt(p.bytes.data(), &p.data), kEncrypterOk);
  EXPECT_EQ(null.Decrypt(p.bytes.data(), &p.data), kEncrypterOk);
  EXPECT_EQ(p.bytes, before);
}

TEST(EncrypterFactory, ChoosesByAlgorithmAndRefusesUnknownChoices) {
  // The factory returns plain pointers, and the unique_ptr takes over deleting the cipher.
  std::unique_ptr<Encrypter> n(EncrypterFactory::CreateNullAlgorithm());
  std::unique_ptr<Encrypter> z(EncrypterFactory::CreateZRCAlgorithm());
  std::unique_ptr<Encrypter> a(EncrypterFactory::CreateAES128CTR());
  EXPECT_NE(dynamic_cast<NullAlgorithm*>(n.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZRCAlgorithm*>(z.get()), nullptr);
  EXPECT_NE(dynamic_cast<AES128CTRAlgorithm*>(a.get()), nullptr);

  MediaEncryptParams params{};
  std::copy(kMasterKey.begin(), kMasterKey.end(), params.key);
  params.keyLength = 16;
  struct Case {
    uint32_t algorithm;
    uint32_t keyLength;
    const char* expected;  // null: refused
  } cases[] = {
      {0, 16, "null"}, {1, 16, "zrc"}, {2, 16, "aes"}, {1, 5, "zrc"},
      {7, 16, nullptr}, {3, 16, nullptr}, {2, 8, nullptr}, {1, 0, nullptr}, {1, 17, nullptr}, {0, 17, nullptr},
  };
  // Algorithms 0, 1 and 2 are known; 3 and 7 are refused. AES takes no 8-byte key, ZRC takes 5
  // bytes but not 0, and a length of 17 is refused even for the null cipher, which has no use for
  // a key.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.algorithm << "/" << k.keyLength);
    params.algorithm = k.algorithm;
    params.keyLength = k.keyLength;
    std::unique_ptr<Encrypter> cipher(EncrypterFactory::Create(params));
    if (k.expected == nullptr) {
      EXPECT_EQ(cipher, nullptr);
      continue;
    }
    ASSERT_NE(cipher, nullptr);
    const std::string kind = dynamic_cast<NullAlgorithm*>(cipher.get()) ? "null"
                             : dynamic_cast<ZRCAlgorithm*>(cipher.get()) ? "zrc"
                             : dynamic_cast<AES128CTRAlgorithm*>(cipher.get()) ? "aes" : "?";
    EXPECT_EQ(kind, k.expected);
    // Initialised: it takes a packet.
    Packet p(1, 2, 0, Payload(8));
    Bytes out(8);
    EXPECT_EQ(cipher->Encrypt(out.data(), &p.data), kEncrypterOk);
  }
}

TEST(ZrcAlgorithm, KeystreamDependsOnKeySequenceAndRolloverLowByte) {
  ZRCAlgorithm zrc;
  ASSERT_EQ(zrc.Initialize(kMasterKey.data(), 16), kEncrypterOk);
  const Bytes payload = Payload(160);
  const Bytes base = Apply(zrc, Packet(0x1111, 0x1234, 5, payload));
  EXPECT_NE(base, payload);
  EXPECT_EQ(Apply(zrc, Packet(0x1111, 0x1234, 5, payload)), base);
  // 5 + 256 is 0x105, whose low byte is again 5, so the keystream repeats.
  EXPECT_EQ(Apply(zrc, Packet(0x1111, 0x1234, 5 + 256, payload)), base);
  EXPECT_EQ(Apply(zrc, Packet(0x2222, 0x1234, 5, payload)), base);  // the SSRC plays no part
  EXPECT_NE(Apply(zrc, Packet(0x1111, 0x1234, 6, payload)), base);
  EXPECT_NE(Apply(zrc, Packet(0x1111, 0x1235, 5, payload)), base);
  // 0x1235 changed the low byte of the sequence number; 0x1334 changes the high one, so both must
  // enter the keystream.
  EXPECT_NE(Apply(zrc, Packet(0x1111, 0x1334, 5, payload)), base);
  ZRCAlgorithm other;
  // The same key bytes cut to 15 must give another keystream.
  ASSERT_EQ(other.Initialize(kMasterKey.data(), 15), kEncrypterOk);
  EXPECT_NE(Apply(other, Packet(0x1111, 0x1234, 5, payload)), base);
  // A shorter payload is a prefix of the same keystream.
  const Bytes head = Apply(zrc, Packet(0x1111, 0x1234, 5, Bytes(payload.begin(), payload.begin() + 20)));
  EXPECT_EQ(head, Bytes(base.begin(), base.begin() + 20));
}

TEST(ZrcAlgorithm, DecryptRestoresInPlace) {
  ZRCAlgorithm zrc;
  ASSERT_EQ(zrc.Initialize(kMasterKey.data(), 16), kEncrypterOk);
  // Sequence number and rollover count are both at their maximum.
  Packet p(9, 0xFFFF, 0xFFFFFFFF, Payload(300));
  const Bytes plain = p.bytes;
  ASSERT_EQ(zrc.Encrypt(p.bytes.data(), &p.data), kEncrypterOk);
  EXPECT_NE(p.bytes, plain);
  ASSERT_EQ(zrc.Decrypt(p.bytes.data(), &p.data), kEncrypterOk);
  EXPECT_EQ(p.bytes, plain);
}

TEST(MediaCiphers, RefuseWithoutKeyOrPayloadAndWriteNothing) {
  ZRCAlgorithm zrc;
  AES128CTRAlgorithm aes;
  const Packet p(1, 2, 3, Payload(40));
  EXPECT_EQ(Apply(zrc, p, kEncrypterNotInitialized), Bytes(40, 0xEE));
  EXPECT_EQ(Apply(aes, p, kEncrypterNotInitialized), Bytes(40, 0xEE));
  // A failed Initialize must leave the cipher without a key, as the next line checks.
  EXPECT_EQ(zrc.Initialize(kMasterKey.data(), 0), kEncrypterBadKeyLength);
  EXPECT_EQ(Apply(zrc, p, kEncrypterNotInitialized), Bytes(40, 0xEE));
  // 15 and 17 are the neighbours of the one accepted length, and 32 would be a valid AES key size
  // but not for AES-128. The 32-byte buffer covers each length tried.
  for (unsigned int bad : {0u, 8u, 15u, 17u, 32u}) {
    SCOPED_TRACE(bad);
    const Bytes key(32, 0x42);
    EXPECT_EQ(aes.Initialize(key.data(), bad), kEncrypterBadKeyLength);
    EXPECT_EQ(Apply(aes, p, kEncrypterNotInitialized), Bytes(40, 0xEE));
  }
  // A bad key after a good one leaves no key behind.
  ASSERT_EQ(aes.Initialize(kMasterKey.data(), 16), kEncrypterOk);
  EXPECT_EQ(aes.Initialize(kMasterKey.data(), 32), kEncrypterBadKeyLength);
  EXPECT_EQ(Apply(aes, p, kEncrypterNotInitialized), Bytes(40, 0xEE));

  ASSERT_EQ(aes.Initialize(kMasterKey.data(), 16), kEncrypterOk);
  ASSERT_EQ(zrc.Initialize(kMasterKey.data(), 16), kEncrypterOk);
  RTPPacketData empty;
  unsigned char out[4] = {9, 9, 9, 9};
  // The casts give the list a single element type, the common base.
  for (Encrypter* cipher : {static_cast<Encrypter*>(&zrc), static_cast<Encrypter*>(&aes)}) {
    EXPECT_EQ(cipher->Encrypt(out, &empty), kEncrypterNoPayload);
    EXPECT_EQ(cipher->Decrypt(out, nullptr), kEncrypterNoPayload);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 9));
    // A payload of no bytes is taken and nothing changes.
    Packet none(1, 2, 3, Bytes());
    // data() of an empty vector may be null, which would count as a missing payload. Pointing at
    // out tests a present payload of length zero.
    none.data.payload = out;
    EXPECT_EQ(cipher->Encrypt(out, &none.data), kEncrypterOk);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 9));
  }
}

TEST(Aes128Ctr, MatchesSrtpWithAZeroMasterSalt) {
  AES128CTRAlgorithm aes;
  ASSERT_EQ(aes.Initialize(kMasterKey.data(), 16), kEncrypterOk);
  struct Case {
    uint32_t ssrc;
    uint16_t seq;
    uint32_t roc;
    size_t length;
  } cases[] = {
      {0xdeadbeef, 0x1234, 1, 37}, {0, 0, 0, 16}, {0x12345678, 0xFFFF, 0xFFFF, 160}, {1, 1, 0, 1},
      // Several block calls; and past 65536 blocks, where the counter
      // carries out of its low 16 bits.
      {0x0BADF00D, 9, 3, 1500}, {5, 7, 0, 65536 * 16 + 40},
  };
  // 37 bytes end 5 bytes into a third block. The longest payload takes 65539 blocks, so the carry
  // runs into byte 13 of the counter, where the low byte of the packet index sits.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.ssrc << "/" << k.seq << "/" << k.roc);
    const Packet p(k.ssrc, k.seq, k.roc, Payload(k.length));
    // Widening before the shift keeps the top 16 bits of a 32-bit rollover count.
    const uint64_t index = (uint64_t{k.roc} << 16) | k.seq;
    EXPECT_EQ(Apply(aes, p), SrtpReference(kMasterKey, k.ssrc, index, p.bytes));
  }
  // The values of that computation by the OpenSSL command line.
  const Bytes payload =
      Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a3");
  EXPECT_EQ(Apply(aes, Packet(0xdeadbeef, 0x1234, 1, payload)),
            Hex("ed649b644954dccf01a45780722554aced4895cb52d567e7df10ac940d3e953dba2be1f8a4"));
}

// Random packets of many sizes, up to several runs of counter blocks, in
// place and into a buffer of their own, on the round tables and on the AES
// instructions, against OpenSSL's counter mode.
TEST(Aes128Ctr, RandomPacketsMatchOpenSslOnEveryEngine) {
  // The engine choice outlives this test, so it is saved here and put back at the end.
  const bool before = aesInstructionsInUse();
  std::mt19937 rng(20261228);
  for (bool instructions : {false, true}) {
    if (instructions && !aesInstructionsAvailable()) continue;
    // The return value tells which engine is now in use; without this check a run could silently
    // test the other one.
    ASSERT_EQ(aesUseInstructions(instructions), instructions);
    SCOPED_TRACE(instructions ? "instructions" : "tables");
    Bytes key(16);
    for (unsigned char& b : key) b = static_cast<unsigned char>(rng());
    // Built after the switch, so that its key is set up under the chosen engine.
    AES128CTRAlgorithm aes;
    ASSERT_EQ(aes.Initialize(key.data(), 16), kEncrypterOk);
    // Steps of 1 to 23 bytes mix whole and partial last blocks.
    for (size_t length = 1; length <= 600; length += 1 + rng() % 23) {
      Bytes payload(length);
      for (unsigned char& b : payload) b = static_cast<unsigned char>(rng());
      Packet p(static_cast<uint32_t>(rng()), static_cast<uint16_t>(rng()),
               static_cast<uint32_t>(rng()), payload);
      SCOPED_TRACE(testing::Message() << length << " bytes, " << p.data.ssrc << "/"
                                      << p.data.sequenceNumber << "/" << p.data.rolloverCount);
      const uint64_t index = (uint64_t{p.data.rolloverCount} << 16) | p.data.sequenceNumber;
      const Bytes expected = SrtpReference(key, p.data.ssrc, index, payload);
      EXPECT_EQ(Apply(aes, p), expected);
      // Has to follow the separate-buffer call, because it overwrites the payload that call reads.
      ASSERT_EQ(aes.Encrypt(p.bytes.data(), &p.data), kEncrypterOk);
      EXPECT_EQ(p.bytes, expected);
    }
  }
  aesUseInstructions(before);
}

TEST(Aes128Ctr, PacketIndexAndDecryption) {
  AES128CTRAlgorithm aes;
  ASSERT_EQ(aes.Initialize(kMasterKey.data(), 16), kEncrypterOk);
  const Bytes payload = Payload(50);
  // The same sequence number under rollover 0 and 1 means packet indexes 100 and 65636, hence
  // different keystreams.
  EXPECT_NE(Apply(aes, Packet(7, 100, 0, payload)), Apply(aes, Packet(7, 100, 1, payload)));
  EXPECT_NE(Apply(aes, Packet(7, 100, 0, payload)), Apply(aes, Packet(8, 100, 0, payload)));
  Packet p(7, 100, 1, payload);
  ASSERT_EQ(aes.Encrypt(p.bytes.data(), &p.data), kEncrypterOk);
  ASSERT_EQ(aes.Decrypt(p.bytes.data(), &p.data), kEncrypterOk);
  EXPECT_EQ(p.bytes, payload);

  RTPPacketData d;
  d.sequenceNumber = 0x1234;
  d.rolloverCount = 0x00ABCDEF;
  // The rollover count fills the upper 32 of the 48 bits and the sequence number the lower 16; the
  // result is right-aligned in a 128-bit value, printed as 32 digits.
  EXPECT_EQ(std::string(d.Get48bitSeqNum().HexString()), "0000000000000000000000abcdef1234");
}

}  // namespace
