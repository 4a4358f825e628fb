#include "tools/media_check/media_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using namespace media_check;

std::vector<uint8_t> Hex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

// RFC 3711 appendix B.3: the session encryption key and salt of a master
// key and salt at key derivation rate 0.
TEST(MediaCheckCipher, KeyDerivationMatchesTheRfcVectors) {
  const auto key = Hex("E1F97A0D3E018BE0D64FA32C06DE4139");
  const auto salt = Hex("0EC675AD498AFEEBB6960B3AABE6");
  SessionKeys k;
  ASSERT_TRUE(DeriveSessionKeys(key.data(), salt.data(), &k));
  EXPECT_EQ(ToHex(k.key.data(), 16), "C61E7A93744F39EE10734AFE3FF7A087");
  EXPECT_EQ(ToHex(k.salt.data(), 16), "30CBBC08863D8C85D49DB34A9AE10000");
}

// RFC 3711 appendix B.2: the AES counter-mode keystream of a session key
// and salt for SSRC 0, index 0, blocks 0 to 2 and 0xFEFF to 0xFF01.
TEST(MediaCheckCipher, CounterModeKeystreamMatchesTheRfcVectors) {
  SessionKeys k;
  const auto key = Hex("2B7E151628AED2A6ABF7158809CF4F3C");
  const auto salt = Hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD");
  std::copy(key.begin(), key.end(), k.key.begin());
  std::copy(salt.begin(), salt.end(), k.salt.begin());
  std::vector<uint8_t> stream(16 * 0xFF02);
  ASSERT_TRUE(AesCtr(k, 0, 0, stream.data(), stream.size()));
  EXPECT_EQ(ToHex(stream.data(), 48),
            "E03EAD0935C95E80E166B16DD92B4EB4D23513162B02D0F72A43A2FE4A5F97AB41E95B3BB0A2E8DD477901E4FCA894C0");
  EXPECT_EQ(ToHex(stream.data() + 16 * 0xFEFF, 48),
            "EC8CDF7398607CB0F2D21675EA9EA1E4362B7C3C6773516318A077D7FC5073AE6A2CC3787889374FBEB4C81B17BA6C44");
}

// The IV takes the SSRC at octets 4 to 7 and the 48-bit index at octets 8
// to 13: a zero salt and SSRC 1 give the keystream of the counter block
// 00000000 00000001 ...; index 1 that of ... 0001 0000.
TEST(MediaCheckCipher, CounterBlockHoldsTheSsrcAndTheIndex) {
  SessionKeys k;
  const auto key = Hex("2B7E151628AED2A6ABF7158809CF4F3C");
  std::copy(key.begin(), key.end(), k.key.begin());
  struct Case {
    uint32_t ssrc;
    uint64_t index;
    const char* block;
  } cases[] = {{1, 0, "00000000000000010000000000000000"},
               {0, 1, "00000000000000000000000000010000"},
               {0, uint64_t{1} << 16, "00000000000000000000000100000000"},
               {0xA1B2C3D4, 0x123456789ABC, "00000000A1B2C3D4123456789ABC0000"}};
  for (const Case& c : cases) {
    uint8_t data[16] = {}, want[16];
    ASSERT_TRUE(AesCtr(k, c.ssrc, c.index, data, 16));
    ASSERT_TRUE(AesBlock(k.key.data(), Hex(c.block).data(), want));
    EXPECT_EQ(ToHex(data, 16), ToHex(want, 16)) << c.block;
  }
}

TEST(MediaCheckCipher, ZrcKeystreamDependsOnTheSequenceAndTheRolloversLowOctet) {
  const auto key = Hex("00112233445566778899AABBCCDDEEFF");
  const ZrcState z = ZrcInit(key.data(), key.size());
  std::vector<uint8_t> zero(160, 0);
  auto stream = [&](uint16_t seq, uint32_t roc) {
    std::vector<uint8_t> d = zero;
    Zrc(z, seq, roc, d.data(), d.size());
    return d;
  };
  EXPECT_EQ(stream(7, 3), stream(7, 3));
  EXPECT_EQ(stream(7, 3), stream(7, 3 + 256));
  EXPECT_NE(stream(7, 3), stream(8, 3));
  EXPECT_NE(stream(7, 3), stream(7, 4));
  EXPECT_NE(stream(7, 3), zero);
  // Decryption is encryption.
  std::vector<uint8_t> d(zero.size(), 0x5A);
  Zrc(z, 1000, 0, d.data(), d.size());
  Zrc(z, 1000, 0, d.data(), d.size());
  EXPECT_EQ(d, std::vector<uint8_t>(zero.size(), 0x5A));
}

// A made-up classic pcap of raw IPv4 frames.
struct Pcap {
  std::string bytes;
  Pcap() {
    Put32(0xa1b2c3d4);
    Put16(2);
    Put16(4);
    Put32(0);
    Put32(0);
    Put32(65535);
    Put32(101);
  }
  void Put16(uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); }
  void Put32(uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
  void Add(uint32_t src, uint16_t sport, uint32_t dst, uint16_t dport, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f = {0x45, 0, 0, 0, 0, 0, 0x40, 0, 64, 17, 0, 0};
    for (uint32_t a : {src, dst})
      for (int i = 3; i >= 0; --i) f.push_back(static_cast<uint8_t>(a >> (8 * i)));
    const size_t udp = 8 + payload.size();
    f.insert(f.end(), {static_cast<uint8_t>(sport >> 8), static_cast<uint8_t>(sport), static_cast<uint8_t>(dport >> 8),
                       static_cast<uint8_t>(dport), static_cast<uint8_t>(udp >> 8), static_cast<uint8_t>(udp), 0, 0});
    f.insert(f.end(), payload.begin(), payload.end());
    f[2] = static_cast<uint8_t>(f.size() >> 8);
    f[3] = static_cast<uint8_t>(f.size());
    Put32(1);
    Put32(0);
    Put32(static_cast<uint32_t>(f.size()));
    Put32(static_cast<uint32_t>(f.size()));
    bytes.append(reinterpret_cast<const char*>(f.data()), f.size());
  }
};

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ssrc, const std::vector<uint8_t>& payload, uint32_t ts = 0) {
  std::vector<uint8_t> p = {0x80, 0, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
  for (int i = 3; i >= 0; --i) p.push_back(static_cast<uint8_t>(ts >> (8 * i)));
  for (int i = 3; i >= 0; --i) p.push_back(static_cast<uint8_t>(ssrc >> (8 * i)));
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// The stream's datagrams are read back, RTCP left out, and the rollover
// counted at the sequence number's wrap.
TEST(MediaCheckCapture, RtpIndexCountsTheRollover) {
  Pcap pcap;
  const uint32_t a = 0x7F000002, b = 0x7F000003;
  for (uint16_t seq : {uint16_t{65534}, uint16_t{65535}, uint16_t{0}, uint16_t{1}})
    pcap.Add(a, 5004, b, 5006, Rtp(seq, 0x1234, {1, 2, 3}));
  pcap.Add(a, 5005, b, 5007, {0x80, 200, 0, 6, 0, 0, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0});
  std::vector<Datagram> all;
  std::string err;
  ASSERT_TRUE(ReadPcap(pcap.bytes, &all, &err)) << err;
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].src, a);
  EXPECT_EQ(all[0].dport, 5006);
  const std::vector<RtpPacket> s = RtpStream(all);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].index, 65534u);
  EXPECT_EQ(s[2].index, 65536u);
  EXPECT_EQ(s[3].index, 65537u);
  EXPECT_EQ(s[3].payload, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(ReadPcap("\x0a\x0d\x0d\x0a pcapng", &all, &err));
}

// Decoded packets keep the time they were sent in: a gap the sender left
// (silence suppressed) stays silent, a G.729 payload of two frames and a
// comfort-noise frame counts three frames.
TEST(MediaCheckCapture, DecodedPacketsSitAtTheirTimestamps) {
  EXPECT_EQ(DecodedLength(Codec::kG711u, 160), 160u);
  EXPECT_EQ(DecodedLength(Codec::kG726_32, 80), 160u);
  EXPECT_EQ(DecodedLength(Codec::kG729ab, 22), 240u);
  std::vector<RtpPacket> stream(2);
  stream[0].ts = 0xFFFFFF00;  // the timestamp wraps between them
  stream[0].payload.assign(4, 0);
  stream[1].ts = 0xFFFFFF00 + 10;
  stream[1].payload.assign(2, 0);
  const std::vector<int16_t> pcm = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(OnTimeline(Codec::kG711u, stream, pcm), (std::vector<int16_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 5, 6}));
  // A packet whose timestamp lies far off is left out.
  stream[1].ts = 0x7FFFFF00;
  EXPECT_EQ(OnTimeline(Codec::kG711u, stream, pcm), (std::vector<int16_t>{1, 2, 3, 4}));
}

std::vector<int16_t> Voice(size_t n) {
  std::vector<int16_t> s(n);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    phase += 2 * M_PI * (140 + 40 * std::sin(2 * M_PI * 0.7 * t)) / 8000.0;
    double v = 0;
    for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
    s[i] = static_cast<int16_t>(5000 * (0.55 + 0.45 * std::sin(2 * M_PI * 3.1 * t)) * v);
  }
  return s;
}

// Two tones in turn under a syllable-rate envelope: the kind of signal the
// shipped floors were measured on (a synthetic voice's gliding harmonics
// keep less of their waveform through G.729, 0.59).
std::vector<int16_t> Tones(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    const double f = (i / 2400) % 2 == 0 ? 440 : 660;
    s[i] = static_cast<int16_t>(8000 * (0.6 + 0.4 * std::sin(2 * M_PI * 3.1 * t)) * std::sin(2 * M_PI * f * t));
  }
  return s;
}

// A delayed, scaled copy is found at its lag; the reference codecs keep
// what they carry above the floors the tool ships.
TEST(MediaCheckSpeech, AlignmentFindsTheLagAndCodecsStayAboveTheirFloors) {
  const std::vector<int16_t> sent = Voice(24000);
  std::vector<int16_t> got(1234, 0);
  for (int16_t v : sent) got.push_back(static_cast<int16_t>(v / 2));
  const SpeechResult r = AlignSpeech(sent, got, 4000);
  ASSERT_FALSE(r.windows.empty());
  for (const Window& w : r.windows) EXPECT_EQ(w.lag, 1234);
  EXPECT_GT(r.best.corr, 0.999);
  EXPECT_GT(r.best.snr, 40);

  std::string text;
  {
    FILE* f = std::fopen(MEDIA_CHECK_FLOORS, "r");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    text.assign(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  const auto floors = ReadFloors(text);
  for (Codec c : {Codec::kG711u, Codec::kG711a, Codec::kG726_32, Codec::kG729a, Codec::kG729ab}) {
    const auto f = floors.find(CodecName(c));
    ASSERT_NE(f, floors.end()) << CodecName(c);
    const std::vector<int16_t> tones = Tones(24000);
    const SpeechResult through = AlignSpeech(tones, Reference(c, tones), 400);
    const double value = f->second.metric == "corr" ? through.best.corr : through.best.snr;
    EXPECT_GE(value, f->second.value) << CodecName(c) << " corr " << through.best.corr << " snr " << through.best.snr;
  }
  // Noise does not pass for speech.
  std::vector<int16_t> noise(sent.size());
  uint32_t x = 1;
  for (auto& v : noise) v = static_cast<int16_t>((x = x * 1103515245 + 12345) >> 16);
  EXPECT_LT(AlignSpeech(sent, noise, 400).best.corr, 0.2);
}

// Clear payloads are told from the same payloads under the counter-mode
// cipher.
TEST(MediaCheckSpeech, ClearPayloadsAreToldFromCipheredOnes) {
  std::vector<int16_t> sent(4000, 0);  // silence, then speech
  const std::vector<int16_t> voice = Voice(16000);
  sent.insert(sent.end(), voice.begin(), voice.end());
  SessionKeys k;
  const auto key = Hex("00112233445566778899AABBCCDDEEFF");
  const uint8_t salt[14] = {};
  ASSERT_TRUE(DeriveSessionKeys(key.data(), salt, &k));
  for (Codec c : {Codec::kG711u, Codec::kG711a, Codec::kG726_32}) {
    const auto payloads = Encode(c, sent);
    ASSERT_EQ(payloads.size(), sent.size() / 160) << CodecName(c);
    size_t clear = 0, ciphered = 0;
    for (size_t i = 0; i < payloads.size(); ++i) {
      std::vector<uint8_t> p = payloads[i];
      std::vector<uint8_t> before;
      for (size_t j = i > 25 ? i - 25 : 0; j < i; ++j) before.insert(before.end(), payloads[j].begin(), payloads[j].end());
      clear += LooksLikeSpeech(c, p, before);
      ASSERT_TRUE(AesCtr(k, 0x1234, i, p.data(), p.size()));
      ciphered += LooksLikeSpeech(c, p, before);
    }
    EXPECT_EQ(clear, payloads.size()) << CodecName(c);
    EXPECT_EQ(ciphered, 0u) << CodecName(c);
  }
  // G.729: every frame the encoder makes keeps its pitch parity; two
  // ciphered frames keep theirs a quarter of the time.
  const auto frames = Encode(Codec::kG729a, sent);
  size_t clear = 0, ciphered = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    std::vector<uint8_t> p = frames[i];
    clear += LooksLikeSpeech(Codec::kG729a, p);
    ASSERT_TRUE(AesCtr(k, 0x1234, i, p.data(), p.size()));
    ciphered += LooksLikeSpeech(Codec::kG729a, p);
  }
  EXPECT_EQ(clear, frames.size());
  EXPECT_LT(ciphered, frames.size() * 2 / 5);
}

// The command line over a made-up capture: a direction under AES with two
// packets sent in the clear among the ciphered ones fails and lists them;
// the deciphered stream decodes to the speech that was sent; the other
// way, all ciphered, passes; a wrong key deciphers to no speech.
TEST(MediaCheckCommand, SrtpListsClearPacketsAndDeciphersTheRest) {
  handset_testing::TempDir dir("media-check");
  ASSERT_TRUE(dir.ok());
  const std::vector<int16_t> sent = Voice(16000);
  const auto payloads = Encode(Codec::kG711u, sent);
  const auto key = Hex("000102030405060708090A0B0C0D0E0F");
  const uint8_t zero[14] = {};
  SessionKeys k;
  ASSERT_TRUE(DeriveSessionKeys(key.data(), zero, &k));
  Pcap pcap;
  const uint32_t a = 0x7F000002, b = 0x7F000003;
  const uint32_t ssrc = 0xCAFEF00D;
  for (size_t i = 0; i < payloads.size(); ++i) {
    const auto seq = static_cast<uint16_t>(65500 + i);  // wraps within the call
    const uint64_t index = 65500 + i;
    std::vector<uint8_t> p = payloads[i];
    if (i != 30 && i != 31) AesCtr(k, ssrc, index, p.data(), p.size());
    pcap.Add(a, 4032, b, 4032, Rtp(seq, ssrc, p, static_cast<uint32_t>(160 * i)));
    std::vector<uint8_t> q = payloads[i];
    AesCtr(k, ssrc + 1, index, q.data(), q.size());
    pcap.Add(b, 4032, a, 4032, Rtp(seq, ssrc + 1, q, static_cast<uint32_t>(160 * i)));
  }
  const std::string file = dir.path() + "/call.pcap", wav = dir.path() + "/sent.wav";
  std::ofstream(file, std::ios::binary) << pcap.bytes;
  {
    std::string w = "RIFF....WAVEfmt ";
    auto put = [&w](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) w += static_cast<char>(v >> (8 * i));
    };
    put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
    w += "data";
    put(static_cast<uint32_t>(2 * sent.size()), 4);
    for (int16_t v : sent) put(static_cast<uint16_t>(v), 2);
    const uint32_t riff = static_cast<uint32_t>(w.size() - 8);
    for (int i = 0; i < 4; ++i) w[4 + static_cast<size_t>(i)] = static_cast<char>(riff >> (8 * i));
    std::ofstream(wav, std::ios::binary) << w;
  }
  auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {MEDIA_CHECK_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return handset_testing::RunProgram(argv, dir.path());
  };
  const std::string keyHex = "000102030405060708090A0B0C0D0E0F";
  const auto ab = run({"srtp", file, "--from", "127.0.0.2:4032", "--to", "127.0.0.3", "--cipher", "aes", "--key",
                       keyHex, "--out", dir.path() + "/ab.wav"});
  EXPECT_EQ(ab.status, 1) << ab.out << ab.err;
  EXPECT_NE(ab.out.find("clear seq=65530 ssrc=CAFEF00D octets=160"), std::string::npos) << ab.out;
  EXPECT_NE(ab.out.find("clear seq=65531 "), std::string::npos) << ab.out;
  EXPECT_NE(ab.out.find("srtp packets=100 ssrc=CAFEF00D payload_type=0 cipher=aes codec=g711u clear=2"),
            std::string::npos)
      << ab.out;
  const auto heard = run({"speech", wav, dir.path() + "/ab.wav", "--codec", "g711u"});
  EXPECT_EQ(heard.status, 0) << heard.out;
  const auto ba = run({"srtp", file, "--from", "127.0.0.3", "--to", "127.0.0.2", "--cipher", "aes", "--key", keyHex,
                       "--out", dir.path() + "/ba.wav"});
  EXPECT_EQ(ba.status, 0) << ba.out << ba.err;
  EXPECT_NE(ba.out.find(" clear=0"), std::string::npos) << ba.out;
  EXPECT_EQ(run({"speech", wav, dir.path() + "/ba.wav", "--codec", "g711u"}).status, 0);
  run({"srtp", file, "--from", "127.0.0.3", "--to", "127.0.0.2", "--cipher", "aes", "--key",
       "FF0102030405060708090A0B0C0D0E0F", "--out", dir.path() + "/wrong.wav"});
  EXPECT_EQ(run({"speech", wav, dir.path() + "/wrong.wav", "--codec", "g711u"}).status, 1);
  EXPECT_EQ(run({"srtp", file, "--from", "127.0.0.3", "--to", "127.0.0.2", "--cipher", "aes"}).status, 2);
}

}  // namespace
