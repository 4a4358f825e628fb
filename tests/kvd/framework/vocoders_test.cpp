/*
 * Runs the vocoders through encode and decode without a network or jitter control, and judges the
 * result by SNR, level or exact samples. The fixture owns a small payload store: Put copies
 * encoded words into a block and names it in a packet record, and Loop joins encoder, Put and
 * decoder frame by frame. Tests hand the decoder the store before configuring it, and the decoder
 * has to give back the block of each frame it plays. Where a codec's payload has another size, the
 * test lays the store out again with a fitting block length.
 */
#include "kvd/framework/vocoders/vocoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/support/speech_signal.h"

namespace {

using handset_testing::SnrDb;
using handset_testing::SpeechLike;

// A payload store the released frames' blocks come from, as the jitter
// control fills it.
class Vocoder : public ::testing::Test {
 protected:
  // The default block of 20 words holds 40 bytes, one G.711 frame of 40 samples.
  void SetUp() override { jbStoreInit(&store_, mem_, sizeof mem_ / sizeof mem_[0], 20); }

  // Builds the record the decoders read: the class sits in the high byte of the type with the code
  // below it, and the block index in the high byte of the second word, so block 3 is written as
  // 0x0300. The n words must fit the block length the store was laid out with.
  JB_PACKET Put(int cls, int code, const uint16_t* words, int n) {
    const int index = jbStoreAlloc(&store_);
    EXPECT_GE(index, 0);
    memcpy(jbStoreBlock(&store_, index), words, static_cast<size_t>(n) * 2);
    return JB_PACKET{static_cast<uint16_t>(cls << 8 | code), static_cast<uint16_t>(index << 8), 0, 0};
  }

  // The concealment method goes into the top four bits of the first word: method 0 gives 0x0301
  // and method 2 gives 0x2301.
  static PVE_CONFIG Config(int method) { return PVE_CONFIG{static_cast<uint16_t>(method << 12 | 0x301), 0x1000, {}}; }

  // Encodes n samples in encoder frames, decodes each frame as released
  // voice (or SID) frames; a frame listed in `lost` is repeated instead.
  std::vector<int16_t> Loop(const PVE_VOCODER& v, void* enc, void* dec, const std::vector<int16_t>& pcm, int frame,
                            const std::vector<size_t>& lost = {}) {
    // The output starts as zeros, and a tail shorter than one frame is neither encoded nor
    // decoded, so it stays zero.
    std::vector<int16_t> out(pcm.size());
    for (size_t i = 0, k = 0; i + static_cast<size_t>(frame) <= pcm.size(); i += static_cast<size_t>(frame), ++k) {
      uint16_t payload[80] = {};
      int len = 0;
      // A lost frame is encoded too, so the encoder's state moves on as it would at a sender that
      // knows nothing of the loss.
      const int r = v.encode(enc, pcm.data() + i, payload, 0, &len);
      AJC_DECINT di{};
      di.numCurrPkt = 1;
      const bool isLost = std::find(lost.begin(), lost.end(), k) != lost.end();
      if (isLost) {
        // A repeat carries no payload, so no block is taken from the store for it; the same holds
        // for the comfort noise case below.
        di.pkt1.type = JB_CLASS_REPEAT << 8;
      } else if (r == PVE_ENC_VOICE) {
        // The length is in bytes and Put wants words, rounded up: 15 bytes make 8 words.
        di.pkt1 = Put(JB_CLASS_VOICE, 0, payload, (len + 1) / 2);
      } else if (r == PVE_ENC_SID) {
        di.pkt1 = Put(JB_CLASS_SID, 0x42, payload, (len + 1) / 2);
      } else {
        di.pkt1.type = JB_CLASS_CNG << 8;
      }
      v.decode(dec, &di, out.data() + i);
      // The decoder must have returned the frame's block by now. Checking after each frame names
      // the first one that leaks, before the store runs dry.
      EXPECT_EQ(store_.inUse, 0) << "frame " << k;
    }
    return out;
  }

  uint16_t mem_[1024];
  JB_PAYLOAD_STORE store_;
};

TEST_F(Vocoder, TableHoldsTheKitsCodecsOnly) {
  // The position is the vocoder number, so the order matters. A nullptr marks a number without a
  // codec, and positions past the end of this list are expected to be null as well.
  const PVE_VOCODER* want[PVE_NUM_VOCODERS] = {&vocoder_g711_NB, &vocoder_g726,      &vocoder_g729, nullptr,
                                               nullptr,          nullptr,            &vocoder_linPCM_NB,
                                               &vocoder_g711_WB, &vocoder_linPCM_WB, nullptr,
                                               &vocoder_g722,    nullptr,            nullptr, nullptr,
                                               &vocoder_gsmamr};
  for (int v = 0; v < PVE_NUM_VOCODERS; ++v) EXPECT_EQ(hsgvocoders[v], want[v]) << v;
}

// The waveform coders, narrow and wide band: their frame, payload and
// quality, and a lost frame concealed by the framework's repeat.
TEST_F(Vocoder, WaveformCodersByType) {
  // Each row is a 5 ms frame: 80 samples at 16 kHz or 40 at 8 kHz. Linear samples take two bytes,
  // G.711 takes one, and G.722 puts two samples into one byte.
  struct {
    const PVE_VOCODER* v;
    int type, rate, samples, bytes;
    double minSnr;
  } cases[] = {{&vocoder_g711_WB, 36, 16000, 80, 80, 30.0}, {&vocoder_g711_WB, 37, 16000, 80, 80, 30.0},
               {&vocoder_linPCM_NB, 13, 8000, 40, 80, 100.0}, {&vocoder_linPCM_WB, 39, 16000, 80, 160, 100.0},
               {&vocoder_g722, 40, 16000, 80, 40, 15.0}};
  // Wideband linear frames are the largest here: 160 bytes need blocks of 80 words.
  jbStoreInit(&store_, mem_, sizeof mem_ / sizeof mem_[0], 80);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::vector<int16_t> pcm = SpeechLike(c.rate, 500);
    alignas(8) unsigned char enc[sizeof(PVE_G722_ENC) + sizeof(PVE_G711_ENC)] = {};
    // The store pointer is written over the first bytes of this buffer, so a decoder state used
    // here has to begin with its store pointer.
    alignas(8) unsigned char dec[sizeof(PVE_G722_DEC) + sizeof(PVE_G711_DEC)] = {};
    *reinterpret_cast<JB_PAYLOAD_STORE**>(dec) = &store_;
    const PVE_CONFIG cfg = Config(PVE_CONCEAL_FRAMEWORK);
    c.v->encCfg(enc, &cfg, c.type, 1);
    c.v->decCfg(dec, &cfg, c.type, 1);
    uint16_t payload[80];
    int len = 0;
    EXPECT_EQ(c.v->encode(enc, pcm.data(), payload, 0, &len), PVE_ENC_VOICE);
    EXPECT_EQ(len, c.bytes);
    // The trial encode has moved the encoder's state on. Configuring both sides again starts them
    // in step, which an adaptive coder such as G.722 needs.
    c.v->encCfg(enc, &cfg, c.type, 1);
    c.v->decCfg(dec, &cfg, c.type, 1);
    std::vector<int16_t> out = Loop(*c.v, enc, dec, pcm, c.samples, {20});
    const size_t lostAt = 20 * static_cast<size_t>(c.samples);
    // G.722 delays the signal in its band filters, so its lag is searched up to 60 samples; the
    // other types are compared without shift. Ending 200 samples before the lost frame keeps the
    // concealed part out even at the largest lag.
    const int lag = c.type == 40 ? handset_testing::BestLag(pcm, out, 60) : 0;
    EXPECT_GT(SnrDb(pcm, out, 0, lostAt - 200, lag), c.minSnr);
    // The repeat is the previous frame 3 dB down.
    EXPECT_NEAR(handset_testing::RmsDb(out.data() + lostAt, static_cast<size_t>(c.samples)) -
                    handset_testing::RmsDb(out.data() + lostAt - c.samples, static_cast<size_t>(c.samples)),
                -3.0, 0.2);
  }
}

TEST_F(Vocoder, G711LoopAndDeletePair) {
  const std::vector<int16_t> pcm = SpeechLike(8000, 500);
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    PVE_G711_ENC enc{};
    PVE_G711_DEC dec{};
    dec.store = &store_;
    const PVE_CONFIG cfg = Config(PVE_CONCEAL_FRAMEWORK);
    vocoder_g711_NB.encCfg(&enc, &cfg, type, 1);
    vocoder_g711_NB.decCfg(&dec, &cfg, type, 1);
    const std::vector<int16_t> out = Loop(vocoder_g711_NB, &enc, &dec, pcm, 40);
    EXPECT_GT(SnrDb(pcm, out, 0, pcm.size()), 30.0);

    // A delete pair: only the second frame is heard; the repeat after it
    // fades from the second.
    uint16_t a[20], b[20];
    int len = 0;
    vocoder_g711_NB.encode(&enc, pcm.data() + 800, a, 0, &len);
    EXPECT_EQ(len, 40);
    vocoder_g711_NB.encode(&enc, pcm.data() + 840, b, 0, &len);
    AJC_DECINT di{};
    // The frame to be dropped comes first and the one to be heard second. Both hold a block, and
    // both blocks must be returned although only one frame is played.
    di.pkt1 = Put(JB_CLASS_DELETE, type, a, 20);
    di.pkt2 = Put(JB_CLASS_VOICE, type, b, 20);
    di.numCurrPkt = 2;
    int16_t pair[40], single[40], repeat[40];
    vocoder_g711_NB.decode(&dec, &di, pair);
    EXPECT_EQ(store_.inUse, 0);
    di = AJC_DECINT{};
    di.pkt1 = Put(JB_CLASS_VOICE, type, b, 20);
    di.numCurrPkt = 1;
    vocoder_g711_NB.decode(&dec, &di, single);
    // G.711 codes each sample by itself, so the second frame decoded alone gives the same 40
    // samples whatever came before it.
    EXPECT_EQ(std::memcmp(pair, single, sizeof pair), 0);
    di = AJC_DECINT{};
    di.pkt1.type = JB_CLASS_REPEAT << 8;
    di.numCurrPkt = 1;
    vocoder_g711_NB.decode(&dec, &di, repeat);
    // The repeat is scaled by 23198 / 32768, about 0.708 or 3 dB down, with 0x4000 added for
    // rounding: a sample of 1000 becomes 708.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(repeat[i], (single[i] * 23198 + 0x4000) >> 15) << i;
  }
}

TEST_F(Vocoder, RepeatWithoutConcealmentIsSilence) {
  const PVE_CONFIG none = Config(0);
  AJC_DECINT di{};
  di.pkt1.type = JB_CLASS_REPEAT << 8;
  di.numCurrPkt = 1;
  int16_t out[40];
  PVE_G711_DEC g711{};
  g711.store = &store_;
  vocoder_g711_NB.decCfg(&g711, &none, 0, 1);
  // Fills the samples with 0x0101, so the zeros checked below must have been written by the
  // decoder.
  memset(out, 1, sizeof out);
  vocoder_g711_NB.decode(&g711, &di, out);
  for (int16_t s : out) EXPECT_EQ(s, 0);
  PVE_G726_DEC g726{};
  g726.store = &store_;
  vocoder_g726.decCfg(&g726, &none, 4, 1);
  memset(out, 1, sizeof out);
  vocoder_g726.decode(&g726, &di, out);
  for (int16_t s : out) EXPECT_EQ(s, 0);
}

// G.711 concealment methods 2 and 3 (the latter served as 2) fill a lost
// frame from the history.
TEST_F(Vocoder, G711AppendixIConcealment) {
  const std::vector<int16_t> pcm = SpeechLike(8000, 600, 12000, false);
  for (int method : {PVE_CONCEAL_G711APPI, PVE_CONCEAL_BV}) {
    SCOPED_TRACE(method);
    PVE_G711_ENC enc{};
    PVE_G711_DEC dec{};
    dec.store = &store_;
    const PVE_CONFIG cfg = Config(method);
    vocoder_g711_NB.encCfg(&enc, &cfg, 0, 1);
    vocoder_g711_NB.decCfg(&dec, &cfg, 0, 1);
    const std::vector<int16_t> out = Loop(vocoder_g711_NB, &enc, &dec, pcm, 40, {60});
    // The filled frame starts at sample 60 * 40 = 2400. It is made from earlier speech and cannot
    // match sample by sample, so only its level is held to within 6 dB below the original.
    EXPECT_GT(handset_testing::RmsDb(out.data() + 2400, 40), handset_testing::RmsDb(pcm.data() + 2400, 40) - 6.0);
  }
}

TEST_F(Vocoder, G726PackingAndLoop) {
  // RFC 3551: least significant bits first.
  const uint8_t codes4[4] = {0x1, 0x2, 0x3, 0x4};
  uint16_t w[2] = {};
  g726BytePack(codes4, 4, 4, w);
  // The first codeword takes the low half of its byte, so 1 and 2 make 0x21, and 3 and 4 make
  // 0x43. The first byte then goes into the high half of the word.
  EXPECT_EQ(w[0], 0x2143);
  const std::vector<int16_t> pcm = SpeechLike(8000, 1000);
  // Bytes for 40 samples at 2 to 5 bits each; 3 bits give 120 bits, or 15 bytes.
  const int bytes[4] = {10, 15, 20, 25};
  for (int type = 2; type <= 5; ++type) {
    SCOPED_TRACE(type);
    const int bits = type;  // 2 to 5 bits per codeword
    uint8_t codes[40], back[40];
    // The step of 7 is odd, so 40 codewords pass through every value of each width, up to the 32
    // values of 5 bits.
    for (int i = 0; i < 40; ++i) codes[i] = static_cast<uint8_t>((i * 7 + 3) & ((1 << bits) - 1));
    uint16_t words[13] = {};
    g726BytePack(codes, 40, bits, words);
    g726ByteUnPack(words, 40, bits, back);
    EXPECT_EQ(std::memcmp(codes, back, 40), 0);
    PVE_G726_ENC enc{};
    PVE_G726_DEC dec{};
    dec.store = &store_;
    jbStoreInit(&store_, mem_, sizeof mem_ / sizeof mem_[0], 13);
    const PVE_CONFIG cfg = Config(PVE_CONCEAL_FRAMEWORK);
    vocoder_g726.encCfg(&enc, &cfg, type, 1);
    vocoder_g726.decCfg(&dec, &cfg, type, 1);
    uint16_t payload[13];
    int len = 0;
    EXPECT_EQ(vocoder_g726.encode(&enc, pcm.data(), payload, 0, &len), PVE_ENC_VOICE);
    EXPECT_EQ(len, bytes[type - 2]);
    // Only the encoder ran above, so it alone is set back to match the freshly configured decoder.
    vocoder_g726.encCfg(&enc, &cfg, type, 1);
    const std::vector<int16_t> out = Loop(vocoder_g726, &enc, &dec, pcm, 40);
    // The first 800 samples are left out while the coder adapts. The floor rises by 4 dB per bit,
    // from 3 dB at 2 bits to 15 dB at 5 bits.
    EXPECT_GT(SnrDb(pcm, out, 800, pcm.size() - 800), 3.0 + 4.0 * (type - 2));
  }
}

TEST_F(Vocoder, G729LoopAndComfortNoise) {
  // A G.729 frame is 80 bits, which is 10 bytes or 5 words.
  jbStoreInit(&store_, mem_, sizeof mem_ / sizeof mem_[0], 5);
  const std::vector<int16_t> pcm = SpeechLike(8000, 1500);
  PVE_G729_ENC enc{};
  PVE_G729_DEC dec{};
  dec.store = &store_;
  const PVE_CONFIG cfg = Config(0);
  vocoder_g729.encCfg(&enc, &cfg, 6, 1);
  vocoder_g729.decCfg(&dec, &cfg, 6, 1);
  const std::vector<int16_t> out = Loop(vocoder_g729, &enc, &dec, pcm, 80);
  EXPECT_GT(SnrDb(pcm, out, 800, pcm.size() - 800, handset_testing::BestLag(pcm, out, 80)), 3.0);
  // Annex B (encoder word 0x0206): quiet input gives SIDs and nothing,
  // and the decoder keeps comfort noise going.
  vocoder_g729.encCfg(&enc, &cfg, 0x0206, 1);
  std::vector<int16_t> quiet(8000 * 2);
  uint32_t seed = 9;
  // Noise from a fixed seed, so each run sees the same input, with samples from -4 to 3.
  for (int16_t& s : quiet) {
    seed = seed * 1103515245u + 12345u;
    s = static_cast<int16_t>(static_cast<int>((seed >> 16) & 0x7) - 4);
  }
  int sids = 0, none = 0;
  for (size_t i = 0; i < quiet.size(); i += 80) {
    uint16_t payload[5];
    // Starting at -1 makes sure that the encoder itself sets the length to 0 for a silent frame.
    int len = -1;
    const int r = vocoder_g729.encode(&enc, quiet.data() + i, payload, 0, &len);
    if (r == PVE_ENC_SID) {
      EXPECT_EQ(len, 2);
      ++sids;
    }
    if (r == PVE_ENC_SILENCE) {
      EXPECT_EQ(len, 0);
      ++none;
    }
  }
  EXPECT_GE(sids, 1);
  // The 16000 samples make 200 frames, so more than half of them must send nothing.
  EXPECT_GT(none, 100);
  const std::vector<int16_t> cn = Loop(vocoder_g729, &enc, &dec, quiet, 80);
  // Measured over the second half. The lower bound rules out a decoder that falls to digital
  // silence, the upper one a decoder that plays loud noise.
  EXPECT_GT(handset_testing::RmsDb(cn.data() + 8000, 8000), -90.0);
  EXPECT_LT(handset_testing::RmsDb(cn.data() + 8000, 8000), -40.0);
  // The kit states inside both structures are released by hand, since the structures are plain
  // locals and do not do it themselves.
  tonware::g729EncodeRelease(&enc.kit);
  tonware::g729DecodeRelease(&dec.kit);
}

}  // namespace
