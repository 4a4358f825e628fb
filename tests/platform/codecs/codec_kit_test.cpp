/*
 * Judges each codec by an outside measure: G.711 against the sox program, G.729A against bcg729
 * called directly, and G.726, G.722 and the loss concealment by signal-to-noise ratio against the
 * input. The codecs that keep state are fed frame by frame through one state, so carrying it from
 * call to call is tested as well. The G.711 test exchanges headerless files with sox in a
 * temporary directory and needs that program to run.
 */
#include "platform/codecs/codec_kit.h"

#include <gtest/gtest.h>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/speech_signal.h"
#include "tests/support/temp_root.h"

namespace {

using handset_testing::SnrDb;
using handset_testing::SpeechLike;

// Our G.711 against sox: the expansion is the same table, and sox's codes
// are at most one step from ours (sox rounds, the kit truncates).
TEST(CodecKitG711, AgreesWithSox) {
  handset_testing::TempDir dir("codec-kit");
  ASSERT_TRUE(dir.ok());
  const std::string d = dir.path();
  const std::vector<int16_t> pcm = SpeechLike(8000, 1000);
  ASSERT_TRUE(handset_testing::WriteRaw(d + "/in.raw", pcm.data(), pcm.size() * 2));
  struct Law {
    const char* sox;
    void (*compress)(int, const int16_t*, uint8_t*);
    void (*expand)(int, const uint8_t*, int16_t*);
    uint8_t invert;  // the bits the law inverts on the wire
  } laws[] = {{"u-law", tonware::g711UlawCompress, tonware::g711UlawExpand, 0xFF},
              {"a-law", tonware::g711AlawCompress, tonware::g711AlawExpand, 0x55}};
  // Raw files have no header, so sox must be told the format. The same options describe the input
  // when encoding and the output when decoding.
  const std::vector<std::string> raw16 = {"-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1"};
  for (const Law& law : laws) {
    SCOPED_TRACE(law.sox);
    std::vector<std::string> enc = {"sox"};
    enc.insert(enc.end(), raw16.begin(), raw16.end());
    enc.insert(enc.end(), {d + "/in.raw", "-t", "raw", "-r", "8000", "-e", law.sox, "-b", "8", "-c", "1", d + "/sox.g711"});
    handset_testing::RunTool(d, enc);
    const std::vector<uint8_t> soxCodes = handset_testing::ReadRaw(d + "/sox.g711");
    ASSERT_EQ(soxCodes.size(), pcm.size());
    std::vector<uint8_t> codes(pcm.size());
    law.compress(static_cast<int>(pcm.size()), pcm.data(), codes.data());
    for (size_t i = 0; i < codes.size(); ++i) {
      // Undoing the inversion makes the low seven bits count steps away from zero, so neighbouring
      // levels differ by 1. In A-law, 0xD4 and 0xD7 are 3 apart as sent but become 1 and 2 here.
      const int a = (codes[i] ^ law.invert) & 0x7F, b = (soxCodes[i] ^ law.invert) & 0x7F;
      // Close to zero, rounding and truncation can fall on different sides and give different
      // signs, so samples from -16 to 16 are not compared.
      if (std::abs(pcm[i]) > 16) {
        // The sign is bit 7, which the mask above removes from a and b, so it needs a check of its
        // own.
        ASSERT_EQ((codes[i] ^ soxCodes[i]) & 0x80, 0) << i;
        ASSERT_LE(std::abs(a - b), 1) << i;
      }
    }
    // sox expands our codes to the same samples as the kit.
    ASSERT_TRUE(handset_testing::WriteRaw(d + "/ours.g711", codes.data(), codes.size()));
    std::vector<std::string> dec = {"sox", "-t", "raw", "-r", "8000", "-e", law.sox, "-b", "8", "-c", "1",
                                    d + "/ours.g711"};
    dec.insert(dec.end(), raw16.begin(), raw16.end());
    dec.push_back(d + "/back.raw");
    handset_testing::RunTool(d, dec);
    const std::vector<uint8_t> soxBack = handset_testing::ReadRaw(d + "/back.raw");
    std::vector<int16_t> back(pcm.size());
    law.expand(static_cast<int>(codes.size()), codes.data(), back.data());
    // soxBack holds bytes and back holds 16-bit samples, hence the factor of two. The sizes must
    // match before memcmp reads both.
    ASSERT_EQ(soxBack.size(), back.size() * 2);
    EXPECT_EQ(std::memcmp(soxBack.data(), back.data(), soxBack.size()), 0);
    EXPECT_GT(SnrDb(pcm, back, 0, pcm.size()), 30.0);
  }
}

// Each rate of G.726 comes back with the quality its bit count gives.
TEST(CodecKitG726, RoundTripByRate) {
  const std::vector<int16_t> pcm = SpeechLike(8000, 2000);
  // Lowest accepted ratio in dB for each rate index. Every rate must also beat the one before it,
  // which is tracked in last.
  const double minSnr[4] = {5.0, 11.0, 16.0, 21.0};
  double last = 0.0;
  for (int rate = 0; rate < 4; ++rate) {
    SCOPED_TRACE(rate);
    tonware::G726State enc{}, dec{};
    tonware::g726_configure(&enc, rate);
    tonware::g726_configure(&dec, rate);
    std::vector<uint8_t> codes(pcm.size());
    std::vector<int16_t> back(pcm.size());
    // Each turn reads a full 40 samples, so the signal's length has to be a multiple of 40.
    for (size_t i = 0; i < pcm.size(); i += 40) {
      ASSERT_EQ(tonware::g726_encode(&enc, pcm.data() + i, codes.data() + i, 40), 40);
      ASSERT_EQ(tonware::g726_decode(&dec, codes.data() + i, back.data() + i, 40), 40);
    }
    // Each byte carries one code in its low bits. With 4 bits per code the mask is 15, and a byte
    // above 0x0F fails.
    const int mask = (1 << tonware::g726BitsPerCode(rate)) - 1;
    for (uint8_t c : codes) ASSERT_EQ(c & ~mask, 0);
    // The first 800 samples, 100 ms, are left out while the predictor and step size adapt.
    const double snr = SnrDb(pcm, back, 800, pcm.size() - 800);
    EXPECT_GT(snr, minSnr[rate]);
    EXPECT_GT(snr, last);
    last = snr;
  }
}

TEST(CodecKitG722, RoundTripAndModes) {
  const std::vector<int16_t> pcm = SpeechLike(16000, 1000);
  // The floors fall as the mode rises, because the G.722 decoder uses fewer bits of the lower band
  // in modes 2 and 3. The encoder is the same for all three, and only the decoder is given the
  // mode.
  const double minSnr[3] = {20.0, 15.0, 10.0};
  for (int mode = 1; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    tonware::G722EncState enc{};
    tonware::G722DecState dec{};
    tonware::g722_reset_state(&enc);
    tonware::g722_reset_state(&dec, mode);
    std::vector<uint8_t> octets(pcm.size() / 2);
    std::vector<int16_t> back(pcm.size());
    for (size_t i = 0; i < pcm.size(); i += 80) {
      // 80 samples become 40 octets, so the octet offset is half the sample offset: the frame at
      // sample 160 is written at octet 80.
      ASSERT_EQ(tonware::g722_encode(&enc, pcm.data() + i, octets.data() + i / 2, 80), 40);
      ASSERT_EQ(tonware::g722_decode(&dec, octets.data() + i / 2, back.data() + i, 40), 80);
    }
    // The QMF pair delays the signal.
    const int lag = handset_testing::BestLag(pcm, back, 60);
    EXPECT_GT(SnrDb(pcm, back, 1600, pcm.size() - 1600, lag), minSnr[mode - 1]);
  }
}

// A lost frame is filled from the history, close to what was lost.
TEST(CodecKitPlc, FillsInFromHistory) {
  std::vector<int16_t> pcm(8000);
  // 200 Hz at 8000 samples a second repeats every 40 samples, so the lost frame is exactly one
  // period and the history holds its match.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 200.0 * i / 8000));
  tonware::PlcState plc{};
  tonware::plcinit(&plc);
  std::vector<int16_t> out = pcm;
  // 100 good frames, passed with 0 as the last argument, build up the history.
  for (size_t i = 0; i < 4000; i += 40) tonware::do_plc(&plc, out.data() + i, 40, 0);
  // 80 bytes are the 40 samples of the lost frame. Left silent, it would score 0 dB, so passing 6
  // dB takes a real fill.
  std::memset(out.data() + 4000, 0, 80);
  tonware::do_plc(&plc, out.data() + 4000, 40, 1);
  EXPECT_GT(SnrDb(pcm, out, 4000, 40), 6.0);
}

// The kit's G.729A frames are bcg729's own, and silence with Annex B gives
// SIDs and untransmitted frames.
TEST(CodecKitG729, SameBitsAsBcg729AndVad) {
  const std::vector<int16_t> pcm = SpeechLike(8000, 2000);
  tonware::G729EncState enc{};
  tonware::G729DecState dec{};
  // The refused variant must leave the state usable, since the next line opens the same one.
  ASSERT_EQ(tonware::g729EncodeInit(&enc, 3), -1);
  ASSERT_EQ(tonware::g729EncodeInit(&enc, tonware::kG729Variant), 0);
  ASSERT_EQ(tonware::g729EncodeCfg(&enc, 1, 0), 0);
  ASSERT_EQ(tonware::g729DecodeInit(&dec, tonware::kG729Variant), 0);
  ASSERT_EQ(tonware::g729DecodeCfg(&dec, 1), 0);
  // The 0 turns voice activity detection off, matching the encoder settings above. With it on, the
  // two could send different frames.
  bcg729EncoderChannelContextStruct* ref = initBcg729EncoderChannel(0);
  bcg729DecoderChannelContextStruct* refDec = initBcg729DecoderChannel();
  std::vector<int16_t> back(pcm.size()), refBack(pcm.size());
  for (size_t i = 0; i < pcm.size(); i += 80) {
    uint8_t bits[10], refBits[10];
    uint8_t refLen = 0;
    // The kit counts a frame in bits, 80, where bcg729 counts bytes, 10. The same holds for the
    // two decoders below.
    ASSERT_EQ(tonware::g729Encoder(&enc, pcm.data() + i, bits), tonware::kG729VoiceBits);
    bcg729Encoder(ref, pcm.data() + i, refBits, &refLen);
    ASSERT_EQ(refLen, 10);
    ASSERT_EQ(std::memcmp(bits, refBits, 10), 0) << "frame " << i / 80;
    tonware::g729Decoder(&dec, bits, 80, 0, back.data() + i);
    bcg729Decoder(refDec, refBits, 10, 0, 0, 0, refBack.data() + i);
  }
  EXPECT_EQ(back, refBack);
  // The floor is low because this kind of codec models speech and does not follow the waveform
  // closely.
  EXPECT_GT(SnrDb(pcm, back, 800, pcm.size() - 800, handset_testing::BestLag(pcm, back, 80)), 3.0);
  closeBcg729EncoderChannel(ref);
  closeBcg729DecoderChannel(refDec);

  // Annex B on: quiet frames become SIDs or nothing.
  ASSERT_EQ(tonware::g729EncodeCfg(&enc, 1, 1), 0);
  // Three seconds, which is 300 frames of 80 samples.
  std::vector<int16_t> quiet(8000 * 3);
  uint32_t seed = 1;
  for (int16_t& s : quiet) {
    // A fixed seed gives the same noise on every run, and unsigned overflow wraps by definition.
    // The three bits kept run from 0 to 7, so samples lie between -4 and 3; the first one is 2.
    seed = seed * 1103515245u + 12345u;
    s = static_cast<int16_t>(static_cast<int>((seed >> 16) & 0x7) - 4);
  }
  int voice = 0, sid = 0, none = 0;
  for (size_t i = 0; i < quiet.size(); i += 80) {
    uint8_t bits[10];
    // The result tells the frame kinds apart: 80 bits for voice, 16 for a SID, 0 for nothing to
    // send.
    const int n = tonware::g729Encoder(&enc, quiet.data() + i, bits);
    voice += n == 80;
    sid += n == 16;
    none += n == 0;
    int16_t out[80];
    tonware::g729Decoder(&dec, bits, n, n == 0, out);
  }
  EXPECT_GE(sid, 1);
  // Out of 300 frames, more than 200 must go unsent. Up to 59 voice frames are allowed for the
  // detector to settle.
  EXPECT_GT(none, 200);
  EXPECT_LT(voice, 60);

  tonware::g729EncodeRelease(&enc);
  tonware::g729DecodeRelease(&dec);
  uint8_t bits[10];
  // After release the encoder must report 0 bits and not touch the closed channel.
  EXPECT_EQ(tonware::g729Encoder(&enc, pcm.data(), bits), 0);
}

// A state zeroed by its owner and set up again keeps its one channel.
TEST(CodecKitG729, ZeroedStateFindsItsChannel) {
  tonware::G729EncState enc{};
  for (int i = 0; i < 100; ++i) {
    // The wipe erases the channel number without a release, so init cannot learn from the contents
    // that this state already has one. Many rounds help show a channel lost on each turn.
    std::memset(&enc, 0, sizeof enc);
    ASSERT_EQ(tonware::g729EncodeInit(&enc, tonware::kG729Variant), 0) << i;
  }
  tonware::g729EncodeRelease(&enc);
}

}  // namespace
