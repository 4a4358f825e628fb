// GSM-AMR's four entry points against the booted simulated DSP, checked
// against opencore-amrnb run here directly, and their errors when the DSP
// takes no commands.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <vector>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/lhapi/amr/lhapi_amr.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"
#include "platform/dsp/sim_dsp.h"

namespace {

using plat::board::Clock;
namespace sim = plat::dsp;

using Serial = std::array<int16_t, 246>;
using Speech = std::array<int16_t, 160>;

class DspAmrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    ASSERT_EQ(bosInit(), BOS_STATUS_OK);
    sim::SimReset();
    ASSERT_EQ(dspInit(DSP_CONFIG_BASE), 0);
    enc_ = Encoder_Interface_init(0);
    dec_ = Decoder_Interface_init();
  }
  void TearDown() override {
    Encoder_Interface_exit(enc_);
    Decoder_Interface_exit(dec_);
    dspCleanup();
    EXPECT_FALSE(sim::SimRunning());
    EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
    EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
    Clock::SetVirtual(false);
  }
  // The reference's storage-format frame (table-of-contents byte, core
  // bytes); the encoder works on its input in place.
  std::vector<uint8_t> RefEncode(int mode, Speech in) {
    std::array<uint8_t, 64> b{};
    int n = Encoder_Interface_Encode(enc_, static_cast<enum Mode>(mode), in.data(), b.data(), 0);
    return std::vector<uint8_t>(b.begin(), b.begin() + n);
  }
  Speech RefDecode(const std::vector<uint8_t>& f) {
    std::array<uint8_t, 64> b{};
    std::copy(f.begin(), f.end(), b.begin());
    Speech out{};
    Decoder_Interface_Decode(dec_, b.data(), out.data(), 0);
    return out;
  }
  void* enc_ = nullptr;
  void* dec_ = nullptr;
  int state_ = 0;
};

Speech Tone(int frame) {
  Speech s{};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(frame * 160 + static_cast<int>(i)) / 8000.0;
    s[i] = static_cast<int16_t>(std::lround(6000.0 * std::sin(2.0 * M_PI * 1000.0 * t)));
  }
  return s;
}

// The serial's bits packed eight to a byte, most significant first.
std::vector<uint8_t> Packed(const Serial& s, size_t bytes) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes * 8 && i < 244; ++i) out[i / 8] |= static_cast<uint8_t>((s[1 + i] & 1) << (7 - i % 8));
  return out;
}

TEST_F(DspAmrTest, EntryPointsCodeFramesAsTheReferenceCodec) {
  ASSERT_EQ(gsmamr_Speech_Encode_Frame_init(&state_, 0), 0);
  ASSERT_EQ(gsmamr_Speech_Decode_Frame_init(&state_), 0);
  constexpr int kMode = 5;  // MR795
  for (int f = 0; f < 20; ++f) {
    const Speech in = Tone(f);
    Serial serial{};
    ASSERT_EQ(gsmamr_Speech_Encode_Frame(&state_, kMode, in.data(), serial.data()), 0);
    const std::vector<uint8_t> frame = RefEncode(kMode, in);
    EXPECT_EQ(serial[0], sim::kAmrTxSpeechGood);
    EXPECT_EQ(serial[245], kMode);
    ASSERT_EQ(Packed(serial, frame.size() - 1), std::vector<uint8_t>(frame.begin() + 1, frame.end())) << "frame " << f;
    Speech out{};
    ASSERT_EQ(gsmamr_Speech_Decode_Frame(&state_, serial.data(), out.data()), 0);
    ASSERT_EQ(out, RefDecode(frame)) << "frame " << f;
  }

  // With DTX, silence ends in SID and no-data frames.
  ASSERT_EQ(gsmamr_Speech_Encode_Frame_init(&state_, 1), 0);
  bool sid = false, none = false;
  const Speech silence{};
  for (int f = 0; f < 20; ++f) {
    Serial serial{};
    ASSERT_EQ(gsmamr_Speech_Encode_Frame(&state_, kMode, silence.data(), serial.data()), 0);
    sid = sid || serial[0] == sim::kAmrTxSidFirst;
    none = none || serial[0] == sim::kAmrTxNoData;
  }
  EXPECT_TRUE(sid);
  EXPECT_TRUE(none);
}

TEST_F(DspAmrTest, DspTakingNoCommandsFailsEachEntryPointAndLeavesTheBuffers) {
  sim::SimSetTakeCommands(false);
  Serial serial;
  serial.fill(0x5A5A);
  Speech speech;
  speech.fill(0x1234);
  const Serial serialBefore = serial;
  const Speech speechBefore = speech;
  testing::internal::CaptureStderr();
  EXPECT_EQ(gsmamr_Speech_Encode_Frame_init(&state_, 0), -ETIMEDOUT);
  EXPECT_EQ(gsmamr_Speech_Encode_Frame(&state_, 7, speech.data(), serial.data()), -ETIMEDOUT);
  EXPECT_EQ(gsmamr_Speech_Decode_Frame_init(&state_), -ETIMEDOUT);
  EXPECT_EQ(gsmamr_Speech_Decode_Frame(&state_, serial.data(), speech.data()), -ETIMEDOUT);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(serial, serialBefore);
  EXPECT_EQ(speech, speechBefore);
}

}  // namespace
