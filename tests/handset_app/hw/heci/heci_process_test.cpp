#include <cstring>

#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/heci/heci_defence.h"
#include "handset_app/hw/shared_bytes.h"
#include "handset_app/ids/message_ids.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "handset_app/rtk/rtk_state.h"
#include "tests/handset_app/hw/heci/heci_fixture.h"

namespace {

using handset_testing::DefenceRecorder;
using plat::board::Op;
using plat::devices::PmuRaiseInterrupt;
using plat::devices::PmuRegister;
using plat::devices::PmuSetRegister;

class HeciTest : public heci_testing::HeciFixture {
 protected:
  std::vector<uint8_t> Masks() { return {PmuRegister(15), PmuRegister(16), PmuRegister(17)}; }
};

TEST_F(HeciTest, StartMasksEverySourceAndRequestsMoveTheMask) {
  EXPECT_EQ(Masks(), (std::vector<uint8_t>{0xff, 0xff, 0xff}));
  heci_EnableReq(kMutex, PID_ENV, kHeciPowerOnSources);
  EXPECT_EQ(Masks(), (std::vector<uint8_t>{0x8a, 0xfc, 0xff}));
  heci_DisableReq(kMutex, PID_ENV, 0x0004);
  EXPECT_EQ(Masks(), (std::vector<uint8_t>{0x8e, 0xfc, 0xff}));

  uint8_t data[2] = {184, 3};
  heci_WriteReq(kMutex, PID_ENV, kPmuRegBacklight, data, 1);
  EXPECT_EQ(PmuRegister(kPmuRegBacklight), 184);
  uint8_t back[2] = {};
  heci_ReadReq(kMutex, PID_ENV, kPmuRegMelodyLight, back, 2);
  EXPECT_EQ(back[1], 184);

  PmuSetRegister(kPmuRegOnKey, 0x81);
  heci_ModifyBitReq(kMutex, PID_ENV, kPmuRegOnKey, kPmuOnKeyAckBit, kHeciModifySet);
  EXPECT_EQ(PmuRegister(kPmuRegOnKey), 0x83);
  heci_ModifyBitReq(kMutex, PID_ENV, kPmuRegOnKey, 0x81, 0);
  EXPECT_EQ(PmuRegister(kPmuRegOnKey), 0x02);

  PmuSetRegister(kPmuRegStatusBits, 0x04);
  EXPECT_EQ(pmu_IsStatusBit1Set(), 0);
  EXPECT_EQ(pmu_IsStatusBit2Set(), 1);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

TEST_F(HeciTest, FailedRequestsAreReportedAndStillAnswered) {
  uint8_t buf[40] = {};
  heci_ReadReq(kMutex, PID_ENV, 0, buf, 33);  // returns: the mutex came back
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kHeciDefBlockArgs, kHeciDefReadReq}));
  auto pmu = plat::board::FindDevice("/dev/pmu");
  struct Case {
    unsigned long request;
    void (*call)(uint8_t* buf);
    std::vector<uint32_t> codes;
  };
  const Case cases[] = {
      {plat::devices::kPmuWriteRegister, [](uint8_t* b) { heci_WriteReq(kMutex, PID_ENV, 20, b, 2); },
       {kHeciDefWriteRegister, kHeciDefWriteReq}},
      {plat::devices::kPmuWriteRegister, [](uint8_t*) { heci_DisableReq(kMutex, PID_ENV, 1); },
       {kHeciDefWriteRegister, kHeciDefDisableMask}},
      {plat::devices::kPmuReadRegisters, [](uint8_t*) { heci_EnableReq(kMutex, PID_ENV, 1); },
       {kHeciDefBlockRead, kHeciDefEnableStatus}},
      {plat::devices::kPmuReadRegisters, [](uint8_t*) { heci_ModifyBitReq(kMutex, PID_ENV, 3, 1, 1); },
       {kHeciDefReadRegister, kHeciDefModifyRead}},
  };
  for (const Case& c : cases) {
    DefenceRecorder::Clear();
    pmu->InjectFault(Op::kIoctl, c.request, EIO, 1);
    c.call(buf);
    EXPECT_EQ(DefenceRecorder::Codes(), c.codes);
  }
  for (const auto& r : DefenceRecorder::All()) EXPECT_EQ(r.first, DIN3_NO_BLOCKING);
}

// The checked read says whether the registers came, and a failed read
// leaves the caller's bytes as they were.
TEST_F(HeciTest, CheckedReadReportsItsOutcome) {
  PmuSetRegister(kPmuRegBacklight, 184);
  uint8_t v[40] = {7};
  EXPECT_EQ(heci_TryReadReq(kMutex, PID_ENV, kPmuRegBacklight, v, 1), 0);
  EXPECT_EQ(v[0], 184);
  EXPECT_TRUE(DefenceRecorder::All().empty());

  v[0] = 7;
  plat::board::FindDevice("/dev/pmu")->InjectFault(Op::kIoctl, plat::devices::kPmuReadRegisters, EIO, 1);
  EXPECT_EQ(heci_TryReadReq(kMutex, PID_ENV, kPmuRegBacklight, v, 1), -1);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(heci_TryReadReq(kMutex, PID_ENV, 0, v, 33), -1);
  EXPECT_EQ(heci_TryReadReq(kMutex, PID_ENV, kPmuRegBacklight, v, 1), 0);  // the next read is served again
  EXPECT_EQ(v[0], 184);
  EXPECT_EQ(DefenceRecorder::Codes(),
            (std::vector<uint32_t>{kHeciDefReadRegister, kHeciDefReadReq, kHeciDefBlockArgs, kHeciDefReadReq}));
}

// A request whose block is shorter than its layout is refused: its count
// and mutex are never read from past the block's end.
TEST_F(HeciTest, ARequestShorterThanItsLayoutIsRefused) {
  uint8_t before = PmuRegister(kPmuRegBacklight);
  for (RtkMessageId id : {HECI_WRITE_REQ, HECI_READ_REQ, HECI_ENABLE_REQ, HECI_MODIFY_BIT_REQ}) {
    void* m = RtkGetMemory(10);
    std::memset(RtkParams(static_cast<RtkMessage*>(m)), 0xff, 2);
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_HECI), id, m);
  }
  Sync();
  EXPECT_EQ(DefenceRecorder::Codes(),
            (std::vector<uint32_t>{kHeciDefWriteReq, kHeciDefReadReq, kHeciDefEnableMask, kHeciDefModifyRead}));
  EXPECT_EQ(PmuRegister(kPmuRegBacklight), before);
  EXPECT_EQ(Masks(), (std::vector<uint8_t>{0xff, 0xff, 0xff}));
}

TEST_F(HeciTest, InterruptsOfMaskedSourcesAreNotDispatched) {
  heci_SetPmuHandler(1, Handler);
  heci_SetPmuHandler(4, Handler);
  heci_SetPmuHandler(9, Handler);
  heci_SetPmuHandler(20, Handler);
  heci_EnableReq(kMutex, PID_ENV, 0x0210);  // sources 4 and 9
  ASSERT_TRUE(PmuRaiseInterrupt(20));
  ASSERT_TRUE(PmuRaiseInterrupt(9));
  ASSERT_TRUE(PmuRaiseInterrupt(1));
  ASSERT_TRUE(PmuRaiseInterrupt(4));
  gv_hw_HeciTaskNumber = kHeciTask;  // pmu_IST forwards from now on
  RtkSetEvent(kHeciTask, kHeciEventPmu);
  EXPECT_EQ(WaitCalls(2), (std::vector<uint8_t>{4, 9}));  // lowest first
  Sync();
  EXPECT_EQ(Calls().size(), 2u);
  ASSERT_TRUE(PmuRaiseInterrupt(4));  // through pmu_IST
  EXPECT_EQ(WaitCalls(3), (std::vector<uint8_t>{4, 9, 4}));
}

TEST_F(HeciTest, EnablingASourceDropsItsPendingStatus) {
  heci_EnableReq(kMutex, PID_ENV, 0x0001);
  ASSERT_TRUE(PmuRaiseInterrupt(0));
  ASSERT_TRUE(PmuRaiseInterrupt(3));  // masked: status only
  heci_EnableReq(kMutex, PID_CYC, 0x0008);
  auto d = WaitDeliveries(1);
  Sync();
  d = Deliveries();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].pid, PID_ENV);
  EXPECT_EQ(d[0].op, HARI_ENV_LOWVOLT_IND);
  EXPECT_TRUE(d[0].params.empty());
}

TEST_F(HeciTest, ShippedHandlersReachTheClockAndTheEnvironment) {
  // Registers 6 to 12; the alarm indication carries 12, 11, 10, 8 and 7.
  for (int r = 6; r <= 12; ++r) PmuSetRegister(r, static_cast<uint8_t>(0x60 + r));
  heci_EnableReq(kMutex, PID_ENV, 0x0088);  // sources 3 and 7
  ASSERT_TRUE(PmuRaiseInterrupt(3));
  ASSERT_TRUE(PmuRaiseInterrupt(7));
  RtkSetEvent(kHeciTask, kHeciEventPmu);
  auto d = WaitDeliveries(2);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].pid, PID_CLK);
  EXPECT_EQ(d[0].op, CLK_RTCC_ALARM_INTERRUPT_IND);
  EXPECT_EQ(d[0].params, (std::vector<uint8_t>{0x6c, 0x6b, 0x6a, 0x68, 0x67}));
  EXPECT_EQ(d[1].pid, PID_ENV);
  EXPECT_EQ(d[1].op, HARI_ENV_LOWVOLT_IND);
  EXPECT_EQ(DefenceRecorder::All(),
            (std::vector<DefenceRecorder::Report>{{DIN3_NO_BLOCKING, kHeciDefLowVoltage}}));

  // The tick starts the clock's refresh timer: 192 ticks.
  heci_EnableReq(kMutex, PID_ENV, 0x0004);
  ASSERT_TRUE(PmuRaiseInterrupt(2));
  RtkSetEvent(kHeciTask, kHeciEventPmu);
  Sync();
  plat::board::Clock::Advance(191 * plat::devices::kRelTickNanos);
  Sync();
  EXPECT_EQ(Deliveries().size(), 2u);
  plat::board::Clock::Advance(plat::devices::kRelTickNanos);
  d = WaitDeliveries(3);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[2].pid, PID_CLK);
  EXPECT_EQ(d[2].kind, kRtkReceivedTimer);
  EXPECT_EQ(RtkTimerPid(d[2].timer), PID_CLK);
}

// The power key held: the hold flag that the keypad driver clears at the
// release is set, and the environment's hold timer runs 103 ticks.
TEST_F(HeciTest, PowerKeyHeldSetsTheHoldFlagAndStartsTheHoldTimer) {
  gv_hen_PowerKeyHoldFlag = 0;
  heci_EnableReq(kMutex, PID_ENV, 0x0040);  // source 6
  ASSERT_TRUE(PmuRaiseInterrupt(6));
  RtkSetEvent(kHeciTask, kHeciEventPmu);
  Sync();
  EXPECT_EQ(gv_hen_PowerKeyHoldFlag.load(), 1);
  plat::board::Clock::Advance(102 * plat::devices::kRelTickNanos);
  Sync();
  EXPECT_TRUE(Deliveries().empty());
  plat::board::Clock::Advance(plat::devices::kRelTickNanos);
  auto d = WaitDeliveries(1);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].pid, PID_ENV);
  EXPECT_EQ(d[0].kind, kRtkReceivedTimer);
  EXPECT_EQ(RtkTimerMessage(d[0].timer), 0x062C);
}

TEST_F(HeciTest, EventsAndMessagesWithoutWorkAreReported) {
  RtkSetEvent(kHeciTask, kHeciEventGpio);  // no line pending
  void* m = RtkGetMemory(sizeof(RtkMessage));
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_HECI), HARI_ENV_LOWVOLT_IND, m);
  Sync();
  EXPECT_EQ(DefenceRecorder::Codes(),
            (std::vector<uint32_t>{kHeciDefEventNoLines, kHeciDefUnexpected}));
}

// An event with both bits handles the PMU interrupt only.
TEST_F(HeciTest, AnEventWithBothBitsIsAPmuInterrupt) {
  heci_SetPmuHandler(4, Handler);
  heci_EnableReq(kMutex, PID_ENV, 0x0010);
  ASSERT_TRUE(PmuRaiseInterrupt(4));
  auto gpio = plat::board::FindDevice("/dev/gpioint");
  auto reads = [&] {
    size_t n = 0;
    for (const auto& c : gpio->Calls()) n += c.op == Op::kRead;
    return n;
  };
  size_t before = reads();
  void* e = RtkGetMemory(4);
  RtkHeaderOf(e)->events = 1u << kHeciEventPmu | 1u << kHeciEventGpio;
  rtk::PostBlock(kHeciTask, RtkHeaderOf(e), kRtkQueueTypeEvent, false, 0);
  EXPECT_EQ(WaitCalls(1), std::vector<uint8_t>{4});
  Sync();
  EXPECT_EQ(reads(), before);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

void Hooked(uint8_t) {}

TEST_F(HeciTest, HookSlotsSaveOneHandlerAndPutItBack) {
  heci_SetPmuHandler(10, Handler);
  heci_EnableReq(kMutex, PID_ENV, 0x0400);
  pmu_HookInterrupt(10, kMutex, PID_ENV, Hooked);
  pmu_HookInterrupt(10, kMutex, PID_ENV, Hooked);  // the slot is taken
  EXPECT_EQ(Masks()[1], 0xfb);                      // enabled again
  ASSERT_TRUE(PmuRaiseInterrupt(10));
  RtkSetEvent(kHeciTask, kHeciEventPmu);
  Sync();
  EXPECT_TRUE(Calls().empty());  // the hooked handler serves it
  pmu_UnhookInterrupt(10, kMutex, PID_ENV);
  pmu_UnhookInterrupt(10, kMutex, PID_ENV);  // nothing saved
  ASSERT_TRUE(PmuRaiseInterrupt(10));
  RtkSetEvent(kHeciTask, kHeciEventPmu);
  EXPECT_EQ(WaitCalls(1), std::vector<uint8_t>{10});
  EXPECT_EQ(DefenceRecorder::All(), (std::vector<DefenceRecorder::Report>{
                                        {DIN3_BLOCKING, kHeciDefHook + 0x200}, {DIN3_BLOCKING, kHeciDefUnhook + 0x200}}));
}

}  // namespace
