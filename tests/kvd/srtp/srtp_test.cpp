// The SRTP glue against RFC 3711: the key derivation and AES counter mode
// of Appendix B computed here with OpenSSL, then the packets the glue
// protects checked byte for byte and its sessions both ways.
#include "kvd/srtp/srtp_glue.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kvd::KVD_SRTP_PARMS;

Bytes Hex(const std::string& h) {
  Bytes b;
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

// AES-128 in counter mode from a 16-byte initial counter (RFC 3711 4.1.1).
Bytes Keystream(const Bytes& key, Bytes iv, size_t n) {
  Bytes out;
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(c, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(c, 0);
  while (out.size() < n) {
    uint8_t block[16];
    int len = 0;
    EVP_EncryptUpdate(c, block, &len, iv.data(), 16);
    out.insert(out.end(), block, block + 16);
    for (int i = 15; i >= 0 && ++iv[static_cast<size_t>(i)] == 0; --i) {
    }
  }
  EVP_CIPHER_CTX_free(c);
  out.resize(n);
  return out;
}

// The session key of a label (RFC 3711 4.3.1, key derivation rate 0).
Bytes Derive(const Bytes& masterKey, const Bytes& masterSalt, uint8_t label, size_t n) {
  Bytes iv(16, 0);
  std::copy(masterSalt.begin(), masterSalt.end(), iv.begin());
  iv[7] ^= label;
  return Keystream(masterKey, iv, n);
}

const Bytes kMasterKey = Hex("E1F97A0D3E018BE0D64FA32C06DE4139");
const Bytes kMasterSalt = Hex("0EC675AD498AFEEBB6960B3AABE6");

TEST(SrtpOracle, ReproducesAppendixB) {
  // B.2: the AES-CM keystream.
  const Bytes ks = Keystream(Hex("2B7E151628AED2A6ABF7158809CF4F3C"), Hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD0000"), 48);
  EXPECT_EQ(ks, Hex("E03EAD0935C95E80E166B16DD92B4EB4D23513162B02D0F72A43A2FE4A5F97AB41E95B3BB0A2E8DD477901E4FCA894C0"));
  // B.3: the key derivation.
  EXPECT_EQ(Derive(kMasterKey, kMasterSalt, 0, 16), Hex("C61E7A93744F39EE10734AFE3FF7A087"));
  EXPECT_EQ(Derive(kMasterKey, kMasterSalt, 2, 14), Hex("30CBBC08863D8C85D49DB34A9AE1"));
  EXPECT_EQ(Derive(kMasterKey, kMasterSalt, 1, 20), Hex("CEBE321F6FF7716B6FD4AB49AF256A156D38BAA4"));
}

KVD_SRTP_PARMS Parms(uint32_t cipher, uint32_t auth) {
  KVD_SRTP_PARMS p{};
  p.enable = 1;
  for (kvd::KVD_SRTP_POLICY* pol : {&p.ingress, &p.egress}) {
    pol->cipher = cipher;
    pol->auth = auth;
    memcpy(pol->key, kMasterKey.data(), 16);
    memcpy(pol->salt, kMasterSalt.data(), 14);
  }
  return p;
}

Bytes RtpPacket(uint16_t seq, uint32_t ssrc, size_t payload) {
  Bytes p = {0x80, 0x00, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0x12, 0x34,
             static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16), static_cast<uint8_t>(ssrc >> 8),
             static_cast<uint8_t>(ssrc)};
  for (size_t i = 0; i < payload; ++i) p.push_back(static_cast<uint8_t>(i * 37 + 5));
  return p;
}

class SrtpGlue : public ::testing::Test {
 protected:
  void SetUp() override { kvd::srtpInit(); }
  void TearDown() override { kvd::srtpShutdown(); }

  // Protects `in` on stream 0; -> the status, `out` the packet.
  int Protect(const Bytes& in, Bytes* out, int room = 1500) {
    out->assign(in.begin(), in.end());
    out->resize(static_cast<size_t>(room));
    int len = static_cast<int>(in.size());
    const int rc = kvd::srtpIngress(0, out->data(), &len, room);
    out->resize(static_cast<size_t>(len));
    return rc;
  }
};

// The protected packet is the RTP header, the payload under the derived
// keystream and the first 4 bytes of the HMAC-SHA1 tag.
TEST_F(SrtpGlue, ProtectsAsRfc3711Says) {
  const KVD_SRTP_PARMS p = Parms(KVD_SRTP_CIPHER_AES_CM_128, KVD_SRTP_AUTH_HMAC_SHA1_32);
  ASSERT_EQ(kvd::srtpSet(0, &p), 0);
  const uint32_t ssrc = 0xCAFEBABE;
  const Bytes cipherKey = Derive(kMasterKey, kMasterSalt, 0, 16);
  const Bytes authKey = Derive(kMasterKey, kMasterSalt, 1, 20);
  const Bytes salt = Derive(kMasterKey, kMasterSalt, 2, 14);
  for (uint16_t seq : {0x1234, 0x1235, 0x1240}) {
    SCOPED_TRACE(seq);
    const Bytes in = RtpPacket(seq, ssrc, 160);
    Bytes out;
    ASSERT_EQ(Protect(in, &out), 0);
    ASSERT_EQ(out.size(), in.size() + 4);
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 12, out.begin()));
    Bytes iv(16, 0);
    std::copy(salt.begin(), salt.end(), iv.begin());
    for (int i = 0; i < 4; ++i) iv[static_cast<size_t>(4 + i)] ^= static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    iv[12] ^= static_cast<uint8_t>(seq >> 8);
    iv[13] ^= static_cast<uint8_t>(seq);
    const Bytes ks = Keystream(cipherKey, iv, 160);
    for (size_t i = 0; i < 160; ++i) ASSERT_EQ(out[12 + i], in[12 + i] ^ ks[i]) << i;
    Bytes authed(out.begin(), out.end() - 4);
    authed.insert(authed.end(), {0, 0, 0, 0});  // roll-over counter
    uint8_t mac[20];
    unsigned macLen = 0;
    HMAC(EVP_sha1(), authKey.data(), 20, authed.data(), authed.size(), mac, &macLen);
    EXPECT_TRUE(std::equal(mac, mac + 4, out.end() - 4));
  }
}

TEST_F(SrtpGlue, UnprotectsRefusesTamperingAndReplay) {
  const KVD_SRTP_PARMS p = Parms(KVD_SRTP_CIPHER_AES_CM_128, KVD_SRTP_AUTH_HMAC_SHA1_32);
  ASSERT_EQ(kvd::srtpSet(0, &p), 0);
  const Bytes in = RtpPacket(7, 0x11223344, 20);
  Bytes wire;
  ASSERT_EQ(Protect(in, &wire), 0);
  Bytes rx = wire;
  int len = static_cast<int>(rx.size());
  ASSERT_EQ(kvd::srtpEgress(0, rx.data(), &len, 0), 0);
  rx.resize(static_cast<size_t>(len));
  EXPECT_EQ(rx, in);
  // The same packet again is a replay.
  rx = wire;
  len = static_cast<int>(rx.size());
  EXPECT_NE(kvd::srtpEgress(0, rx.data(), &len, 0), 0);
  // A changed byte fails authentication.
  Bytes next;
  ASSERT_EQ(Protect(RtpPacket(8, 0x11223344, 20), &next), 0);
  next[20] ^= 1;
  len = static_cast<int>(next.size());
  EXPECT_NE(kvd::srtpEgressRaw(0, next.data(), &len), 0);
  // RTCP is refused while SRTP is on.
  len = 8;
  EXPECT_EQ(kvd::srtpEgress(0, next.data(), &len, 1), -1);
}

TEST_F(SrtpGlue, OffNullAndRoom) {
  // Enable 0: everything passes unchanged, RTCP included.
  KVD_SRTP_PARMS off{};
  ASSERT_EQ(kvd::srtpSet(1, &off), 0);
  Bytes pkt = RtpPacket(1, 5, 40);
  const Bytes orig = pkt;
  int len = static_cast<int>(pkt.size());
  EXPECT_EQ(kvd::srtpIngress(1, pkt.data(), &len, len), 0);
  EXPECT_EQ(kvd::srtpEgress(1, pkt.data(), &len, 1), 0);
  EXPECT_EQ(pkt, orig);
  // Null cipher and null authentication: sessions, no change.
  const KVD_SRTP_PARMS nul = Parms(0, 0);
  ASSERT_EQ(kvd::srtpSet(0, &nul), 0);
  Bytes out;
  ASSERT_EQ(Protect(orig, &out), 0);
  EXPECT_EQ(out, orig);
  // No room for the tag: refused, the packet untouched.
  const KVD_SRTP_PARMS p = Parms(KVD_SRTP_CIPHER_AES_CM_128, KVD_SRTP_AUTH_HMAC_SHA1_32);
  ASSERT_EQ(kvd::srtpSet(0, &p), 0);
  EXPECT_EQ(Protect(orig, &out, static_cast<int>(orig.size()) + 3), -1);
  EXPECT_TRUE(std::equal(orig.begin(), orig.end(), out.begin()));
  EXPECT_EQ(Protect(orig, &out, static_cast<int>(orig.size()) + 4), 0);
  // Cleaned: protection needs a session again.
  kvd::srtpClean(0);
  EXPECT_EQ(Protect(orig, &out), -1);
}

// New keys replace the old sessions.
TEST_F(SrtpGlue, ModifyingReplacesTheSessions) {
  KVD_SRTP_PARMS p = Parms(KVD_SRTP_CIPHER_AES_CM_128, KVD_SRTP_AUTH_HMAC_SHA1_32);
  ASSERT_EQ(kvd::srtpSet(0, &p), 0);
  Bytes a;
  ASSERT_EQ(Protect(RtpPacket(1, 9, 20), &a), 0);
  p.ingress.key[0] ^= 0xFF;
  ASSERT_EQ(kvd::srtpSet(0, &p), 0);
  Bytes b;
  ASSERT_EQ(Protect(RtpPacket(1, 9, 20), &b), 0);
  EXPECT_NE(a, b);
}

}  // namespace
