// The simulated DSP's live echo path: the board's acoustic path from
// earpiece to microphone, applied in the 10 ms loop, cancelled by the
// DSP's canceller as the host's parameter block steers it; the levels and
// coefficients it writes to the echo area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "platform/board/clock.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/sim_dsp.h"

#include "platform/kernel/kapi.h"

namespace {

namespace sim = plat::dsp;

int g_dev;
irqreturn_t CountIrq(int, void*, struct pt_regs*) { return IRQ_HANDLED; }

class SimDspEchoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::board::Clock::SetVirtual(true);
    sim::SimReset();
    block_ = static_cast<char*>(dma_alloc_coherent(nullptr, sim::kSharedSize, &bus_, 0));
    ASSERT_NE(block_, nullptr);
    ctl_ = block_ + sim::kControlArea * sim::kAreaSize;
    sim::RegWrite32(sim::kRegWindow0, (bus_ & ~0x1FFFU) | 6);
    ASSERT_EQ(request_irq(IRQ_SV1160_DSP, CountIrq, SA_INTERRUPT, "dspisr", &g_dev), 0);
  }
  void TearDown() override {
    sim::AcousticPathSet(sim::AcousticPath{});
    sim::RegWrite8(sim::kRegReset, sim::kResetHold);
    free_irq(IRQ_SV1160_DSP, &g_dev);
    dma_free_coherent(nullptr, sim::kSharedSize, block_, bus_);
    plat::board::Clock::SetVirtual(false);
  }
  int16_t Level(size_t off) { return static_cast<int16_t>(sim::ShmGet16(block_ + sim::kEchoArea * sim::kAreaSize, off)); }
  // One command through the ring, taken at the doorbell.
  void Command(uint16_t cmd) {
    const unsigned w = sim::ShmGet16(ctl_, sim::kCtlCmdWrite);
    sim::ShmPut16(ctl_, sim::kCtlCmdRing + w * sim::kRingEntrySize, cmd);
    sim::ShmPut16(ctl_, sim::kCtlCmdWrite, static_cast<uint16_t>((w + 1) % sim::kRingEntries));
    sim::RegWrite8(sim::kRegDoorbell, sim::kDoorbellRing);
  }
  void SetModeControl(uint16_t bits) {
    sim::ShmPut16(ctl_, sim::kCtlModeControl, bits);
    Command(sim::kCmdModeControl);
  }
  // The canceller's parameters in the host's block, the board running its
  // frames.
  void StartWithCanceller() {
    sim::ShmPut16(block_, sim::kEchoModeControl, 1);
    sim::ShmPut16(block_, sim::kEchoNoCoefs, 128);
    sim::ShmPut16(block_, sim::kEchoUStep, 2000);
    sim::ShmPut16(block_, sim::kEchoDtdHang, 80);
    sim::ShmPut16(block_, sim::kEchoDtdThresh, 80);
    sim::ShmPut16(block_, sim::kEchoNlpGain, 64);
    sim::RegWrite8(sim::kRegReset, sim::kResetRun);
    // The host's connect starts the frames.
    Command(sim::kCmdConnect);
    ASSERT_EQ(sim::ShmGet16(ctl_, sim::kCtlProcessId), sim::kRunningMark);
  }
  // A frame of far-end noise in both halves of the earpiece buffer, then
  // the frame's board time.
  void FarFrame() {
    for (unsigned h = 0; h < 2; ++h) {
      for (size_t i = 0; i < sim::kNbFrameSamples; ++i) {
        lp_ = 0.7 * lp_ + noise_(rng_);
        sim::ShmPut16(ctl_, sim::NbSampleOffset(sim::kCtlEgress, h, i), static_cast<uint16_t>(static_cast<int16_t>(lp_)));
      }
    }
    plat::board::Clock::Advance(sim::kFrameNanos);
  }
  std::mt19937 rng_{3};
  std::normal_distribution<double> noise_{0, 2500};
  double lp_ = 0;
  char* block_ = nullptr;
  dma_addr_t bus_ = 0;
  char* ctl_ = nullptr;
};

TEST_F(SimDspEchoTest, TheCancellerAdaptsOnTheBoardsAcousticPath) {
  sim::AcousticPath path;
  path.on = true;
  path.delay = 24;
  path.gainDb = -8;
  path.fir = {1.0, 0.4, -0.2, 0.05};
  ASSERT_TRUE(sim::AcousticPathSet(path));
  StartWithCanceller();
  SetModeControl(sim::kModeEcho);

  double erleSum = 0;
  int erleFrames = 0;
  for (int f = 0; f < 500; ++f) {
    FarFrame();
    if (f % 20 == 19 && Level(sim::kEchoOnlineOut) < Level(sim::kEchoFarOut)) {
      sim::ShmPut16(block_, sim::kEchoTransferFlag, 1);
    }
    if (f >= 400) {
      erleSum += (Level(sim::kEchoFarIn) - Level(sim::kEchoFarOut)) / 16.0;
      ++erleFrames;
    }
  }
  const double erle = erleSum / erleFrames;
  std::printf("ERLE on the board's acoustic path: %.1f dB\n", erle);
  EXPECT_GE(erle, 25.0);
  EXPECT_EQ(sim::ShmGet16(block_, sim::kEchoTransferFlag), 0);  // taken
  // The sent set holds the path: its peak at the delay after the frame
  // the earpiece played.
  int peak = 0;
  int16_t best = 0;
  for (int k = 0; k < 128; ++k) {
    const auto c = static_cast<int16_t>(sim::ShmGet16(block_ + sim::kEchoArea * sim::kAreaSize, sim::kEchoOfflineCoefs + 2 * k));
    if (c > best) {
      best = c;
      peak = k;
    }
  }
  EXPECT_EQ(peak, path.delay);
}

// The canceller runs only while modeControl has its echo bit: without it
// the echo area keeps no levels however the block is set, and once the
// host sets the bit the canceller takes the frames up.
TEST_F(SimDspEchoTest, TheCancellerWaitsForTheEchoBitOfModeControl) {
  sim::AcousticPath path;
  path.on = true;
  path.delay = 24;
  path.gainDb = -8;
  path.fir = {1.0};
  ASSERT_TRUE(sim::AcousticPathSet(path));
  StartWithCanceller();
  SetModeControl(0x0010);
  for (int f = 0; f < 50; ++f) FarFrame();
  EXPECT_EQ(Level(sim::kEchoFarIn), 0);
  EXPECT_EQ(Level(sim::kEchoFarOut), 0);
  SetModeControl(0x0010 | sim::kModeEcho);
  for (int f = 0; f < 50; ++f) FarFrame();
  EXPECT_NE(Level(sim::kEchoFarIn), 0);
  // Cleared again, the levels stay where the last processed frame left them.
  SetModeControl(0x0010);
  FarFrame();
  const int16_t kept = Level(sim::kEchoFarIn);
  for (int f = 0; f < 20; ++f) FarFrame();
  EXPECT_EQ(Level(sim::kEchoFarIn), kept);
}

TEST(AcousticPath, RefusesBadPaths) {
  sim::AcousticPath p;
  p.on = true;
  p.delay = 5000;
  p.fir = {1.0};
  EXPECT_FALSE(sim::AcousticPathSet(p));
  p.delay = 10;
  p.fir.clear();
  EXPECT_FALSE(sim::AcousticPathSet(p));
  p.fir.assign(600, 0.1);
  EXPECT_FALSE(sim::AcousticPathSet(p));
  EXPECT_TRUE(sim::AcousticPathSet(sim::AcousticPath{}));
}

}  // namespace
