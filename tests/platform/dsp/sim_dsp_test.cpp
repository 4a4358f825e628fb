// The simulated DSP on its own: big-endian words in the shared block, the
// reset register starting and stopping the firmware, and the command ring
// served into the status ring with the DSP's interrupt raised.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/board/clock.h"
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

TEST_F(SimDspTest, WordsAreBigEndianInTheBlock) {
  sim::ShmPut16(ctl_, 0x212, 0x1234);
  EXPECT_EQ(static_cast<unsigned char>(ctl_[0x212]), 0x12);
  EXPECT_EQ(static_cast<unsigned char>(ctl_[0x213]), 0x34);
  EXPECT_EQ(sim::ShmGet16(ctl_, 0x212), 0x1234);
}

TEST_F(SimDspTest, HeldFirmwareTakesNothingAndReleasedFirmwareServesTheRings) {
  Post(sim::kCmdVersion, 0, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(sim::SimRunning());
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlCmdRead), 0);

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

TEST_F(SimDspTest, FullStatusRingDropsNewEntriesInsteadOfOverwriting) {
  sim::RegWrite8(sim::kRegReset, sim::kResetRun);
  for (int i = 0; i < 40; ++i) sim::SimPostStatus(28, static_cast<uint16_t>(i), 0, 0);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusWrite), 31);
  EXPECT_EQ(sim::ShmGet16(ctl_, sim::kCtlStatusRing + 2), 0);
}

}  // namespace
