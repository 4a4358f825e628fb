// The simulated DSP on its own: big-endian words in the shared block, the
// reset register starting and stopping the firmware, the command ring
// served into the status ring with the DSP's interrupt raised, and GSM-AMR
// through the control area against opencore-amrnb run here directly.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/board/clock.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/board_side.h"
#include "platform/kernel/kapi.h"

namespace {

namespace sim = plat::dsp;

int g_dev;

irqreturn_t CountIrq(int, void*, struct pt_regs*) { return IRQ_HANDLED; }

class SimDspTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Frames run only when a test moves the clock.
    plat::board::Clock::SetVirtual(true);
    sim::SimReset();
    block_ = dma_alloc_coherent(nullptr, sim::kSharedSize, &bus_, 0);
    ASSERT_NE(block_, nullptr);
    ctl_ = static_cast<char*>(block_) + sim::kControlArea * sim::kAreaSize;
    sim::RegWrite32(sim::kRegWindow0, (bus_ & ~0x1FFFU) | 6);
    ASSERT_EQ(request_irq(IRQ_SV1160_DSP, CountIrq, SA_INTERRUPT, "dspisr", &g_dev), 0);
  }
  void TearDown() override {
    sim::RegWrite8(sim::kRegReset, sim::kResetHold);
    EXPECT_FALSE(sim::SimRunning());
    free_irq(IRQ_SV1160_DSP, &g_dev);
    dma_free_coherent(nullptr, sim::kSharedSize, block_, bus_);
    plat::board::Clock::SetVirtual(false);
  }
  void Post(uint16_t code, uint16_t op1, uint16_t op2, uint16_t ack) {
    unsigned w = sim::ShmGet16(ctl_, sim::kCtlCmdWrite);
    size_t e = sim::kCtlCmdRing + w * sim::kRingEntrySize;
    sim::ShmPut16(ctl_, e, code);
    sim::ShmPut16(ctl_, e + 2, op1);
    sim::ShmPut16(ctl_, e + 4, op2);
    sim::ShmPut16(ctl_, e + 6, ack);
    sim::ShmPut16(ctl_, sim::kCtlCmdWrite, static_cast<uint16_t>((w + 1) % sim::kRingEntries));
    sim::RegWrite8(sim::kRegDoorbell, sim::kDoorbellRing);
  }
  bool WaitTaken() {
    for (int i = 0; i < 20000; ++i) {
      if (sim::ShmGet16(ctl_, sim::kCtlCmdRead) == sim::ShmGet16(ctl_, sim::kCtlCmdWrite)) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  }
  void* block_ = nullptr;
  dma_addr_t bus_ = 0;
  char* ctl_ = nullptr;
};

using Serial = std::array<uint16_t, sim::kAmrSerialWords>;
using Speech = std::array<int16_t, sim::kAmrSpeechSamples>;
using Frame = std::vector<uint8_t>;

// The codec run in the test: storage-format frames (table-of-contents
// byte, core bytes).
class Opencore {
 public:
  explicit Opencore(int dtx) : enc_(Encoder_Interface_init(dtx)), dec_(Decoder_Interface_init()) {}
  ~Opencore() {
    Encoder_Interface_exit(enc_);
    Decoder_Interface_exit(dec_);
  }
  Opencore(const Opencore&) = delete;
  Opencore& operator=(const Opencore&) = delete;
  // By value: the encoder works on its input in place.
  Frame Encode(int mode, Speech in) {
    std::array<uint8_t, 64> b{};
    int n = Encoder_Interface_Encode(enc_, static_cast<enum Mode>(mode), in.data(), b.data(), 0);
    return Frame(b.begin(), b.begin() + n);
  }
  Speech Decode(const Frame& f) {
    std::array<uint8_t, 64> b{};
    std::copy(f.begin(), f.end(), b.begin());
    Speech out{};
    Decoder_Interface_Decode(dec_, b.data(), out.data(), 0);
    return out;
  }

 private:
  void* enc_;
  void* dec_;
};

// The serial a storage-format frame stands for.
Serial SerialOf(const Frame& f, uint16_t mode) {
  Serial s{};
  const unsigned ft = (f[0] >> 3) & 0x0F;
  if (ft < 8)
    s[0] = sim::kAmrTxSpeechGood;
  else if (ft == 8)
    s[0] = (f[5] & 0x10) ? sim::kAmrTxSidUpdate : sim::kAmrTxSidFirst;
  else
    s[0] = sim::kAmrTxNoData;
  // MR122's last byte ends in four padding bits.
  for (size_t i = 0; i < std::min<size_t>((f.size() - 1) * 8, 244); ++i) s[1 + i] = (f[1 + i / 8] >> (7 - i % 8)) & 1;
  s[245] = mode;
  return s;
}

// The serial the receiving side hands the decoder for a sent one.
Serial Received(Serial s) {
  switch (s[0]) {
    case sim::kAmrTxSidFirst:
      s[0] = sim::kAmrRxSidFirst;
      break;
    case sim::kAmrTxSidUpdate:
      s[0] = sim::kAmrRxSidUpdate;
      break;
    case sim::kAmrTxNoData:
      s[0] = sim::kAmrRxNoData;
      break;
    default:
      s[0] = sim::kAmrRxSpeechGood;
  }
  return s;
}

Speech Tone(int frame) {
  Speech s{};
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(static_cast<size_t>(frame) * s.size() + i) / 8000.0;
    s[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 1000.0 * t)));
  }
  return s;
}

class SimDspAmrTest : public SimDspTest {
 protected:
  void SetUp() override {
    SimDspTest::SetUp();
    sim::RegWrite8(sim::kRegReset, sim::kResetRun);
  }
  void Command(uint16_t code, uint16_t op1) {
    Post(code, op1, 0, 0);
    EXPECT_TRUE(WaitTaken());
  }
  Serial Encode(uint16_t mode, const Speech& in) {
    sim::ShmPutSamples(ctl_, sim::kCtlAmrVoice, in.data(), in.size());
    Command(sim::kCmdAmrEncode, mode);
    Serial s{};
    for (size_t i = 0; i < s.size(); ++i) s[i] = sim::ShmGet16(ctl_, sim::kCtlAmrSerial + 2 * i);
    return s;
  }
  Speech Decode(const Serial& s) {
    for (size_t i = 0; i < s.size(); ++i) sim::ShmPut16(ctl_, sim::kCtlAmrSerial + 2 * i, s[i]);
    std::fill_n(ctl_ + sim::kCtlAmrVoice, 2 * sim::kAmrSpeechSamples, 0x12);
    Command(sim::kCmdAmrDecode, 0);
    Speech out{};
    sim::ShmGetSamples(ctl_, sim::kCtlAmrVoice, out.data(), out.size());
    return out;
  }
};

class SimDspAmrModeTest : public SimDspAmrTest, public ::testing::WithParamInterface<int> {};

// The output against the input delayed by the codec: the best ratio of
// signal to difference in dB.
double BestSnr(const std::vector<int16_t>& in, const std::vector<int16_t>& out, size_t from) {
  double best = -100.0;
  for (size_t lag = 0; lag < 200; ++lag) {
    double sig = 0, err = 0;
    for (size_t i = from; i + lag < out.size(); ++i) {
      double d = static_cast<double>(in[i]) - out[i + lag];
      sig += static_cast<double>(in[i]) * in[i];
      err += d * d;
    }
    best = std::max(best, 10.0 * std::log10(sig / std::max(err, 1.0)));
  }
  return best;
}

// Amplitude of the 1 kHz component.
double Amplitude1k(const std::vector<int16_t>& x, size_t from) {
  double re = 0, im = 0;
  for (size_t i = from; i < x.size(); ++i) {
    re += x[i] * std::cos(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 8000.0);
    im += x[i] * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 8000.0);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(x.size() - from);
}

TEST_P(SimDspAmrModeTest, ToneCodesAsTheReferenceCodecAndComesBackClose) {
  const auto mode = static_cast<uint16_t>(GetParam());
  Command(sim::kCmdAmrEncInit, 0);
  Command(sim::kCmdAmrDecInit, 0);
  Opencore ref(0);
  constexpr int kFrames = 50;
  std::vector<int16_t> in, out;
  for (int f = 0; f < kFrames; ++f) {
    const Speech s = Tone(f);
    const Serial serial = Encode(mode, s);
    const Frame frame = ref.Encode(mode, s);
    ASSERT_EQ(frame.size(), (sim::kAmrCoreBits[mode] + 7) / 8 + 1);
    ASSERT_EQ(serial, SerialOf(frame, mode)) << "frame " << f;
    const Speech back = Decode(serial);
    ASSERT_EQ(back, ref.Decode(frame)) << "frame " << f;
    in.insert(in.end(), s.begin(), s.end());
    out.insert(out.end(), back.begin(), back.end());
  }
  // Past the first 10 frames, where the coder settles.
  const size_t from = 1600;
  EXPECT_GT(BestSnr(in, out, from), 6.0);
  EXPECT_NEAR(Amplitude1k(out, from), 8000.0, 1600.0);
}

INSTANTIATE_TEST_SUITE_P(EachMode, SimDspAmrModeTest, ::testing::Range(0, static_cast<int>(sim::kAmrModes)));

TEST_F(SimDspAmrTest, DtxIsOffUntilAskedForThenSilenceGivesSidAndNoData) {
  const Speech silence{};
  // No start command yet: DTX off, speech frames throughout.
  Opencore plain(0);
  for (int f = 0; f < 30; ++f) {
    const Frame frame = plain.Encode(7, silence);
    const Serial serial = Encode(7, silence);
    ASSERT_EQ(serial, SerialOf(frame, 7)) << "frame " << f;
    ASSERT_EQ(serial[0], sim::kAmrTxSpeechGood);
    ASSERT_EQ(Decode(serial), plain.Decode(frame));
  }

  Command(sim::kCmdAmrEncInit, 1);
  Command(sim::kCmdAmrDecInit, 0);
  Opencore dtx(1);
  std::set<uint16_t> types;
  for (int f = 0; f < 40; ++f) {
    const Speech s = f < 10 ? Tone(f) : silence;
    const Frame frame = dtx.Encode(4, s);
    const Serial serial = Encode(4, s);
    ASSERT_EQ(serial, SerialOf(frame, 4)) << "frame " << f;
    // Comfort noise as the reference makes it.
    ASSERT_EQ(Decode(Received(serial)), dtx.Decode(frame)) << "frame " << f;
    types.insert(serial[0]);
  }
  EXPECT_EQ(types, (std::set<uint16_t>{sim::kAmrTxSpeechGood, sim::kAmrTxSidFirst, sim::kAmrTxSidUpdate,
                                       sim::kAmrTxNoData}));

  // A stopped DSP forgets its coders: DTX is off again.
  sim::RegWrite8(sim::kRegReset, sim::kResetHold);
  sim::RegWrite8(sim::kRegReset, sim::kResetRun);
  Opencore fresh(0);
  for (int f = 0; f < 20; ++f) ASSERT_EQ(Encode(4, silence), SerialOf(fresh.Encode(4, silence), 4)) << "frame " << f;
}

// Each receive frame type decodes as the reference decodes the storage
// frame it stands for: degraded speech as good, bad speech and a bad SID
// concealed, an onset as no data.
TEST_F(SimDspAmrTest, ReceiveFrameTypesDecodeAsTheReference) {
  Command(sim::kCmdAmrDecInit, 0);
  Opencore dtx(1), ref(0);
  std::vector<std::pair<Frame, Serial>> frames;
  for (int f = 0; f < 30; ++f) {
    Speech in = f < 12 ? Tone(f) : Speech{};
    Frame fr = dtx.Encode(7, in);
    frames.emplace_back(fr, SerialOf(fr, 7));
  }
  auto storage = [](Frame fr, uint16_t type) {
    if (type == sim::kAmrRxSpeechBad || type == sim::kAmrRxSidBad) fr[0] &= static_cast<uint8_t>(~0x04);
    if (type == sim::kAmrRxOnset || type == sim::kAmrRxNoData) fr = Frame{static_cast<uint8_t>(15 << 3 | 0x04)};
    return fr;
  };
  for (size_t f = 0; f < frames.size(); ++f) {
    Serial serial = Received(frames[f].second);
    const uint16_t sent = frames[f].second[0];
    // Every other speech frame degraded or bad, every other SID bad.
    if (sent == sim::kAmrTxSpeechGood && f % 2 == 1)
      serial[0] = f % 4 == 1 ? sim::kAmrRxSpeechDegraded : sim::kAmrRxSpeechBad;
    if ((sent == sim::kAmrTxSidFirst || sent == sim::kAmrTxSidUpdate) && f % 2 == 1) serial[0] = sim::kAmrRxSidBad;
    if (sent == sim::kAmrTxNoData && f % 3 == 0) serial[0] = sim::kAmrRxOnset;
    SCOPED_TRACE("frame " + std::to_string(f) + " type " + std::to_string(serial[0]));
    ASSERT_EQ(Decode(serial), ref.Decode(storage(frames[f].first, serial[0])));
  }
}

TEST_F(SimDspAmrTest, MalformedSerialDecodesToSilenceAndLeavesTheDecoderAsItWas) {
  Opencore ref(0);
  const Frame first = ref.Encode(7, Tone(0)), second = ref.Encode(7, Tone(1));
  const Speech firstBack = ref.Decode(first), secondBack = ref.Decode(second);
  ASSERT_EQ(Decode(SerialOf(first, 7)), firstBack);

  struct Case {
    const char* what;
    size_t word;
    uint16_t value;
  };
  const Case cases[] = {
      {"frame type 8", 0, 8},         {"frame type 0xFFFF", 0, 0xFFFF}, {"mode 8", 245, 8},
      {"mode 0x8000", 245, 0x8000},   {"first bit 2", 1, 2},            {"last bit 0xFFFF", 244, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Serial bad = SerialOf(second, 7);
    bad[c.word] = c.value;
    EXPECT_EQ(Decode(bad), Speech{});
  }
  // A mode above MR122 encodes to no data.
  const Serial none = Encode(9, Tone(0));
  EXPECT_EQ(none[0], sim::kAmrTxNoData);
  EXPECT_EQ(none[245], 9);
  EXPECT_TRUE(std::all_of(none.begin() + 1, none.end() - 1, [](uint16_t w) { return w == 0; }));

  // The decoder never saw the bad frames.
  EXPECT_EQ(Decode(SerialOf(second, 7)), secondBack);
}

TEST_F(SimDspTest, WordsAreBigEndianInTheBlock) {
  sim::ShmPut16(ctl_, 0x212, 0x1234);
  EXPECT_EQ(static_cast<unsigned char>(ctl_[0x212]), 0x12);
  EXPECT_EQ(static_cast<unsigned char>(ctl_[0x213]), 0x34);
  EXPECT_EQ(sim::ShmGet16(ctl_, 0x212), 0x1234);
}

TEST_F(SimDspTest, HeldFirmwareTakesNothingAndReleasedFirmwareServesTheRings) {
  // Held, the firmware has no thread: nothing can take the command, which
  // waits for the release (its answer comes first then).
  Post(sim::kCmdVersion, 0, 0, 0);
  EXPECT_FALSE(sim::SimRunning());
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlCmdRead), 0);
  EXPECT_EQ(sim::SimCommandsTaken(), 0U);

  unsigned long irqs = plat::kernel::IrqCount(IRQ_SV1160_DSP);
  sim::RegWrite8(sim::kRegReset, sim::kResetRun);
  Post(sim::kCmdConnect, 0, 0, 0);
  Post(sim::kCmdDataWrite, 0xE545, 0x0A80, 1);
  Post(sim::kCmdModeControl, 0, 0, 0);
  ASSERT_TRUE(WaitTaken());
  plat::kernel::SyncIrqs();
  EXPECT_GT(plat::kernel::IrqCount(IRQ_SV1160_DSP), irqs);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlProcessId), sim::kRunningMark);
  EXPECT_EQ(sim::SimDataWord(0xE545), 0x0A80);
  // Version answer first, then the one acknowledgement asked for.
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusWrite), 2);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusRing), sim::kStatusVersion);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusRing + 2), 2);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusRing + 8), sim::kStatusAck);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusRing + 14), 0);
  EXPECT_EQ(sim::SimCommandsTaken(), 4U);
}

// The doorbell write returns with the ring taken and the answer posted:
// the board clock stands still, no frame has run, nothing is waited for.
TEST_F(SimDspTest, DoorbellTakesThePostedCommandsBeforeItReturns) {
  sim::RegWrite8(sim::kRegReset, sim::kResetRun);
  const plat::board::Nanos now = plat::board::Clock::Now();
  unsigned long irqs = plat::kernel::IrqCount(IRQ_SV1160_DSP);
  Post(sim::kCmdConnect, 0, 0, 0);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlCmdRead), 1);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlProcessId), sim::kRunningMark);
  for (uint16_t i = 0; i < 3; ++i) {
    Post(sim::kCmdDataWrite, static_cast<uint16_t>(0xE5D0 + i), static_cast<uint16_t>(100 + i), 1);
    ASSERT_EQ(sim::ShmGet16(ctl_, sim::kCtlCmdRead), sim::ShmGet16(ctl_, sim::kCtlCmdWrite)) << i;
    EXPECT_EQ(sim::SimDataWord(static_cast<uint16_t>(0xE5D0 + i)), 100 + i);
    EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusWrite), i + 1);
    EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusRing + i * sim::kRingEntrySize), sim::kStatusAck);
  }
  plat::kernel::SyncIrqs();
  EXPECT_GT(plat::kernel::IrqCount(IRQ_SV1160_DSP), irqs);
  EXPECT_EQ(sim::SimFrames(), 0U);
  EXPECT_EQ(plat::board::Clock::Now(), now);
  EXPECT_EQ(sim::SimCommandsTaken(), 4U);
}

// The host fills the half the DSP has just left at each frame; the
// earpiece plays that half from the next frame on, and the microphone's
// frame is in the half the host reads at the same frame.
TEST_F(SimDspTest, TheHalfTheHostFillsPlaysFromTheNextFrame) {
  sim::RegWrite8(sim::kRegReset, sim::kResetRun);
  Post(sim::kCmdConnect, 0, 0, 0);
  std::vector<int16_t> mic;
  for (int f = 0; f < 6; ++f)
    for (size_t i = 0; i < sim::kNbFrameSamples; ++i) mic.push_back(static_cast<int16_t>(1000 + f));
  sim::MicPlay(mic);
  sim::EarpieceRecordStart();
  constexpr int kFrames = 5;
  for (int f = 0; f < kFrames; ++f) {
    plat::board::Clock::Advance(sim::kFrameNanos);
    const unsigned half = (sim::ShmGet16(ctl_, sim::kCtlAudioIsrCount) & 1U) ^ 1U;
    EXPECT_EQ(static_cast<int16_t>(sim::ShmGet16(ctl_, sim::NbSampleOffset(sim::kCtlIngress, half, 0))), 1000 + f);
    for (size_t i = 0; i < sim::kNbFrameSamples; ++i)
      sim::ShmPut16(ctl_, sim::NbSampleOffset(sim::kCtlEgress, half, i), static_cast<uint16_t>(100 * (f + 1)));
  }
  const std::vector<int16_t> ear = sim::EarpieceRecordStop();
  sim::MicStop();
  ASSERT_EQ(ear.size(), kFrames * sim::kNbFrameSamples);
  EXPECT_EQ(ear[0], 0);  // nothing written before the first frame
  for (int f = 1; f < kFrames; ++f) {
    EXPECT_EQ(ear[f * sim::kNbFrameSamples], 100 * f) << f;
    EXPECT_EQ(ear[(f + 1) * sim::kNbFrameSamples - 1], 100 * f) << f;
  }
}

TEST_F(SimDspTest, FullStatusRingDropsNewEntriesInsteadOfOverwriting) {
  sim::RegWrite8(sim::kRegReset, sim::kResetRun);
  for (int i = 0; i < 40; ++i) sim::SimPostStatus(28, static_cast<uint16_t>(i), 0, 0);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusWrite), 31);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusRing + 2), 0);
}

}  // namespace
