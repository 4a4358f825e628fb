// The GSM-AMR vocoder wrapper on the booted simulated DSP, against
// opencore-amrnb's storage format run here directly.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/vocoders/vocoder.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"
#include "platform/dsp/sim_dsp.h"

namespace {

using plat::board::Clock;
namespace sim = plat::dsp;

class VocoderAmrTest : public ::testing::Test {
 protected:
  // Boots the DSP for every test here and requests no interrupt. dec_ is tied to the payload
  // store, from which decode takes the block that a packet names.
  void SetUp() override {
    Clock::SetVirtual(true);
    ASSERT_EQ(bosInit(), BOS_STATUS_OK);
    sim::SimReset();
    ASSERT_EQ(dspInit(DSP_CONFIG_BASE), 0);
    // The store is sized in 16-bit words: 512 words of memory and 16 to a block, the size of the
    // payload arrays that the tests copy in.
    jbStoreInit(&store_, mem_, sizeof mem_ / sizeof mem_[0], 16);
    dec_.store = &store_;
  }
  void TearDown() override {
    dspCleanup();
    EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
    EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
    Clock::SetVirtual(false);
  }
  uint16_t mem_[512];
  JB_PAYLOAD_STORE store_;
  PVE_AMR_ENC enc_{};
  PVE_AMR_DEC dec_{};
};

// One 20 ms frame at 8 kHz of a 440 Hz tone whose level swings between 0.2 and 1.0 of 6000. Time
// runs on from frame to frame (frame 1 starts at sample 160, 0.02 s), so there is no jump in the
// signal between frames.
std::array<int16_t, 160> Frame(int k) {
  std::array<int16_t, 160> s{};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(k * 160 + static_cast<int>(i)) / 8000.0;
    s[i] = static_cast<int16_t>(std::lround(6000.0 * std::sin(2.0 * M_PI * 440.0 * t) *
                                            (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * t))));
  }
  return s;
}

// Payload words hold the earlier byte in the high half: byte 2 is the top of w[1], byte 3 its low
// half.
uint8_t Byte(const uint16_t* w, int i) { return static_cast<uint8_t>((i & 1) == 0 ? w[i / 2] >> 8 : w[i / 2]); }

// Every mode: the payload is the storage format's frame with the wrapper's
// first byte, and decodes as the reference decodes it.
TEST_F(VocoderAmrTest, EveryModeMatchesTheStorageFormat) {
  const PVE_CONFIG cfg{0x0301, 0x1000, {}};
  for (int mode = 0; mode < 8; ++mode) {
    SCOPED_TRACE(mode);
    // A new reference pair for each mode, next to the freshly configured wrapper. Both codecs
    // carry state from frame to frame, so the results match only if both sides start from the same
    // point.
    void* refEnc = Encoder_Interface_init(0);
    void* refDec = Decoder_Interface_init();
    vocoder_gsmamr.encCfg(&enc_, &cfg, 18 + mode, 1);
    vocoder_gsmamr.decCfg(&dec_, &cfg, 18 + mode, 1);
    for (int k = 0; k < 10; ++k) {
      std::array<int16_t, 160> in = Frame(k);
      uint16_t payload[16] = {};
      int len = 0;
      ASSERT_EQ(vocoder_gsmamr.encode(&enc_, in.data(), payload, 0, &len), PVE_ENC_VOICE);
      ASSERT_EQ(len, gsmamr_wrap_modeToByteCntTbl[mode]);
      // The wrapper's first byte is the mode in the high four bits, 0x70 for mode 7. The storage
      // format has its own header there, so the comparison below starts at byte 1.
      EXPECT_EQ(Byte(payload, 0), mode << 4);
      std::array<uint8_t, 64> ref{};
      const int n = Encoder_Interface_Encode(refEnc, static_cast<enum Mode>(mode), in.data(), ref.data(), 0);
      ASSERT_EQ(n, len);
      for (int i = 1; i < len; ++i) ASSERT_EQ(Byte(payload, i), ref[static_cast<size_t>(i)]) << "frame " << k << " byte " << i;
      const int index = jbStoreAlloc(&store_);
      memcpy(jbStoreBlock(&store_, index), payload, sizeof payload);
      AJC_DECINT di{};
      // The high byte of the type is the class and the low byte the codec code, 18 to 25 for modes
      // 0 to 7. The block index goes in the high byte of the second word, so block 2 is 0x0200.
      di.pkt1 = JB_PACKET{static_cast<uint16_t>(JB_CLASS_VOICE << 8 | (18 + mode)), static_cast<uint16_t>(index << 8), 0, 0};
      di.numCurrPkt = 1;
      int16_t out[160], refOut[160];
      vocoder_gsmamr.decode(&dec_, &di, out);
      Decoder_Interface_Decode(refDec, ref.data(), refOut, 0);
      EXPECT_EQ(std::memcmp(out, refOut, sizeof out), 0) << "frame " << k;
      // decode hands the block back to the store; if it did not, the store would fill up over the
      // frames.
      EXPECT_EQ(store_.inUse, 0);
    }
    Encoder_Interface_exit(refEnc);
    Decoder_Interface_exit(refDec);
  }
}

// With DTX, silence gives SID frames (0x83, then 0x84 updates) and frames
// with nothing to send; the decoder plays comfort noise through them.
TEST_F(VocoderAmrTest, DtxSidsAndComfortNoise) {
  const PVE_CONFIG cfg{0x0301, 0x1000, {}};
  // Only the encoder gets the extra 0x0200; the decoder is set up with the plain code 25 and
  // learns of silence from the packet's class.
  vocoder_gsmamr.encCfg(&enc_, &cfg, 0x0200 | 25, 1);
  vocoder_gsmamr.decCfg(&dec_, &cfg, 25, 1);
  int first = 0, update = 0, none = 0;
  uint32_t seed = 5;
  for (int k = 0; k < 100; ++k) {
    int16_t in[160];
    for (int16_t& s : in) {
      // A fixed seed gives the same faint noise on each run: five bits less 16, so samples from
      // -16 to 15.
      seed = seed * 1103515245u + 12345u;
      s = static_cast<int16_t>(static_cast<int>((seed >> 16) & 0x1F) - 16);
    }
    uint16_t payload[16] = {};
    // Starts at -1 so that the zero length expected for an unsent frame must have been written by
    // encode.
    int len = -1;
    const int r = vocoder_gsmamr.encode(&enc_, in, payload, 0, &len);
    AJC_DECINT di{};
    di.numCurrPkt = 1;
    if (r == PVE_ENC_SID) {
      EXPECT_EQ(len, 6);
      first += Byte(payload, 0) == 0x83;
      update += Byte(payload, 0) == 0x84;
      const int index = jbStoreAlloc(&store_);
      memcpy(jbStoreBlock(&store_, index), payload, sizeof payload);
      di.pkt1 = JB_PACKET{static_cast<uint16_t>(JB_CLASS_SID << 8 | 0x44), static_cast<uint16_t>(index << 8), 0, 0};
    } else if (r == PVE_ENC_SILENCE) {
      EXPECT_EQ(len, 0);
      ++none;
      // Nothing was sent, so the packet names no block and its class alone asks for comfort noise.
      di.pkt1.type = JB_CLASS_CNG << 8;
    } else {
      const int index = jbStoreAlloc(&store_);
      memcpy(jbStoreBlock(&store_, index), payload, sizeof payload);
      di.pkt1 = JB_PACKET{static_cast<uint16_t>(JB_CLASS_VOICE << 8 | 25), static_cast<uint16_t>(index << 8), 0, 0};
    }
    int16_t out[160];
    vocoder_gsmamr.decode(&dec_, &di, out);
    EXPECT_EQ(store_.inUse, 0);
  }
  EXPECT_GE(first, 1);
  EXPECT_GE(update, 1);
  // Leaves room for the frames still coded as voice before DTX sets in, and for the SIDs sent in
  // between.
  EXPECT_GT(none, 50);
}

}  // namespace
