#include <chrono>
#include <thread>

#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/heci/heci_defence.h"
#include "handset_app/hw/hw_start.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"

namespace {

using handset_testing::DefenceRecorder;
using plat::board::Op;
using plat::devices::kPmuReadRegisters;
using plat::devices::kPmuWriteRegister;

void WaitPmuHandle() {
  for (int i = 0; i < 10000 && pmu_Handle() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class PmuRegisterTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    gv_hw_HeciTaskNumber = 0;
    pmu_ = plat::board::FindDevice("/dev/pmu");
    ASSERT_EQ(pmu_StartInterruptThread(), 0);
    WaitPmuHandle();
    ASSERT_GE(pmu_Handle(), 0);
  }
  void TearDown() override {
    pmu_StopInterruptThread();
    HwFixture::TearDown();
  }
  size_t Count(unsigned long request) {
    size_t n = 0;
    for (const auto& c : pmu_->Calls()) n += c.op == Op::kIoctl && c.request == request;
    return n;
  }

  std::shared_ptr<plat::board::Device> pmu_;
  DefenceRecorder recorder_;
};

TEST_F(PmuRegisterTest, RegistersAreWrittenAndReadSinglyAndInBlocks) {
  const uint8_t values[] = {184, 7, 9};
  ASSERT_EQ(pmu_WriteRegisters(27, values, 3), 1);
  EXPECT_EQ(plat::devices::PmuRegister(29), 9);
  uint8_t one = 0;
  ASSERT_EQ(pmu_ReadRegisters(27, &one, 1), 1);
  EXPECT_EQ(one, 184);
  uint8_t block[3] = {};
  ASSERT_EQ(pmu_ReadRegisters(27, block, 3), 1);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 3), std::vector<uint8_t>(values, values + 3));
  EXPECT_EQ(pmu_ReadRegisters(27, nullptr, 3), 0);
  EXPECT_EQ(pmu_WriteRegisters(27, nullptr, 3), 0);
  EXPECT_TRUE(DefenceRecorder::All().empty());

  pmu_PrepareRestart();
  EXPECT_EQ(plat::devices::PmuRestartControls(), 1);
  EXPECT_EQ(LnkStubPassValue2(0x1234), 0x1234u);
}

TEST_F(PmuRegisterTest, FailuresAreReportedWithTheirOwnCodes) {
  uint8_t buf[33] = {};
  // A block above 32 never reaches the driver.
  size_t reads = Count(kPmuReadRegisters);
  EXPECT_EQ(pmu_ReadRegisterBlock(0, buf, 33), -1);
  EXPECT_EQ(pmu_ReadRegisterBlock(0, nullptr, 2), -1);
  EXPECT_EQ(pmu_ReadRegister(0, nullptr), -1);
  EXPECT_EQ(Count(kPmuReadRegisters), reads);

  pmu_->InjectFault(Op::kIoctl, kPmuReadRegisters, EIO, 2);
  EXPECT_EQ(pmu_ReadRegister(3, buf), -1);
  EXPECT_EQ(pmu_ReadRegisterBlock(3, buf, 4), -1);
  pmu_->InjectFault(Op::kIoctl, kPmuWriteRegister, EIO, 1);
  const uint8_t v[] = {1, 2};
  EXPECT_EQ(pmu_WriteRegisters(20, v, 2), 0);  // stops at the first failure
  EXPECT_EQ(Count(kPmuWriteRegister), 1u);  // the refused one only
  EXPECT_EQ(DefenceRecorder::Codes(),
            (std::vector<uint32_t>{kHeciDefBlockArgs, kHeciDefBlockArgs, kHeciDefReadNull, kHeciDefReadRegister,
                                   kHeciDefBlockRead, kHeciDefWriteRegister}));
  for (const auto& r : DefenceRecorder::All()) EXPECT_EQ(r.first, DIN3_NO_BLOCKING);
}

// A PMU that records the registers it is asked to write.
class RecordingPmu : public plat::board::Device {
 public:
  RecordingPmu() : Device("/dev/pmu") {}
  long Ioctl(plat::board::OpenFile&, unsigned long request, uintptr_t arg) override {
    if (request != kPmuWriteRegister) return 0;
    plat::devices::PmuWriteRecord rec;
    if (int e = plat::board::CopyFromUser(&rec, arg, sizeof rec)) return e;
    std::lock_guard<std::mutex> lk(mu);
    written.push_back(rec.reg);
    return 0;
  }
  unsigned Poll(plat::board::OpenFile&) override { return 0; }
  std::mutex mu;
  std::vector<uint32_t> written;
};

TEST_F(PmuRegisterTest, RegisterNumbersOfABlockWriteWrapAt256) {
  pmu_StopInterruptThread();
  ASSERT_TRUE(plat::board::UnregisterDevice("/dev/pmu"));
  auto fake = std::make_shared<RecordingPmu>();
  ASSERT_TRUE(plat::board::RegisterDevice(fake));
  ASSERT_EQ(pmu_StartInterruptThread(), 0);
  WaitPmuHandle();
  const uint8_t v[] = {1, 2, 3};
  EXPECT_EQ(pmu_WriteRegisters(254, v, 3), 1);
  pmu_StopInterruptThread();
  plat::board::UnregisterDevice("/dev/pmu");
  std::lock_guard<std::mutex> lk(fake->mu);
  EXPECT_EQ(fake->written, (std::vector<uint32_t>{254, 255, 0}));
}

}  // namespace
