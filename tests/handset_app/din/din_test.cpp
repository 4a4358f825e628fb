/*
 * Checks the defence reports and the watchdog calls on the emulated board. A non-blocking report
 * is printed; a blocking one is logged under "RTK" and counted, and the fourth requests a system
 * stop and, 10 virtual seconds later, a forced reset through the watchdog device. A restart
 * function or a sink can be installed in place of the normal handling, and each test that does so
 * puts the former one back. The count is shared by the whole process, so tests that expect certain
 * numbers need it fresh.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/din_defence.h"
#include "handset_app/din/watchdog.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "platform/board/device.h"

namespace {

using plat::board::Clock;
using plat::board::kSeconds;

class DefenceTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // Runs after the base setup. The expected log lines carry the running number, so a count left
    // over from another test would shift them.
    REQUIRE_FRESH_DEFENCE_COUNT();
  }
};

TEST_F(DefenceTest, NonBlockingReportIsOnlyPrinted) {
  testing::internal::CaptureStdout();
  din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x2e010700);
  din3_0GeneralDefense(7, 0x3c074a02);  // any severity but 1
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "NO_BLOCKING defense: 0x2E010700\nNO_BLOCKING defense: 0x3C074A02\n");
  EXPECT_TRUE(LogLines("RTK").empty());
  EXPECT_EQ(din3_BlockingCount(), 0);
}

TEST_F(DefenceTest, FourthBlockingReportStopsTheSystemThenResetsTheBoard) {
  // The forced reset goes through the handle opened here. Without it the reset would itself become
  // a blocking report and the board would not reset.
  wdt_Open();
  // The number in a line is the count before the report, so these three are 0 to 2 and the next
  // one, number 3, is the first to act.
  for (uint32_t code : {0x22010702u, 0x3d021d01u, 0x2e020103u}) din3_0GeneralDefense(DIN3_BLOCKING, code);
  EXPECT_EQ(LogLines("RTK"), (std::vector<std::string>{"BLOCKING (0) defense: 0x22010702",
                                                        "BLOCKING (1) defense: 0x3D021D01",
                                                        "BLOCKING (2) defense: 0x2E020103"}));
  EXPECT_TRUE(InitRequests().empty());

  din3_0GeneralDefense(DIN3_BLOCKING, 0x6e010203);
  EXPECT_EQ(LogLines("RTK").back(), "BLOCKING (3) defense: 0x6E010203");
  EXPECT_EQ(InitRequests(), std::vector<plat::os::InitRequest>{plat::os::InitRequest::kSystemStop});
  // The reset is the board clock's, 10 s later; the reporter did not wait.
  Clock::Advance(10 * kSeconds - 1);
  EXPECT_TRUE(Resets().empty());
  Clock::Advance(1);
  EXPECT_EQ(Resets(), std::vector<std::string>{"forced"});
  auto calls = plat::board::FindDevice("/dev/watchdog")->Calls();
  ASSERT_FALSE(calls.empty());
  // The same request that wdt_ForceReset makes in the watchdog test below.
  EXPECT_EQ(calls.back().request, 0x5783u);
}

// A restart whose own steps report blocking defences (its sends fail as
// the system stops) runs once, not again from inside itself.
TEST_F(DefenceTest, ARestartIsNotStartedAgainByItsOwnReports) {
  // Static because the restart is a plain function pointer, so its lambda cannot capture. It is
  // set to 0 again for when the test is repeated in one process.
  static int restarts = 0;
  restarts = 0;
  const Din3Restart before = din3_SetRestart([] {
    ++restarts;
    din3_0GeneralDefense(DIN3_BLOCKING, 0x8c07e5);
    din3_0GeneralDefense(DIN3_BLOCKING, 0x8c05e5);
  });
  // The report with i = 3 is the fourth and starts the restart. The two reports from inside it are
  // also past the limit, and without a guard they would call it again without end.
  for (int i = 0; i < 4; ++i) din3_0GeneralDefense(DIN3_BLOCKING, 0x22010702u + i);
  EXPECT_EQ(restarts, 1);
  din3_0GeneralDefense(DIN3_BLOCKING, 0x6e010203);  // a later report outside it restarts again
  EXPECT_EQ(restarts, 2);
  // The restart function is global, so the former one is put back for the tests that follow.
  din3_SetRestart(before);
}

// While a sink is installed it takes every report, blocking ones too:
// nothing is printed, logged, counted or restarted.
TEST_F(DefenceTest, AnInstalledSinkTakesTheReports) {
  static std::vector<std::pair<uint8_t, uint32_t>> taken;
  taken.clear();
  const Din3Sink before = din3_SetSink([](uint8_t severity, uint32_t code) { taken.emplace_back(severity, code); });
  testing::internal::CaptureStdout();
  // Five blocking reports are one more than it takes to restart, so an empty list of init requests
  // shows that the sink really held them back.
  for (int i = 0; i < 5; ++i) din3_0GeneralDefense(DIN3_BLOCKING, 0x22010702u + i);
  din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x2e010700);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(taken.size(), 6u);
  EXPECT_EQ(taken.back(), (std::pair<uint8_t, uint32_t>{DIN3_NO_BLOCKING, 0x2e010700}));
  EXPECT_TRUE(LogLines("RTK").empty());
  EXPECT_EQ(din3_BlockingCount(), 0);
  EXPECT_TRUE(InitRequests().empty());
  // Without it the report acts again.
  din3_SetSink(before);
  din3_0GeneralDefense(DIN3_BLOCKING, 0x6e010203);
  // The number 0 confirms that none of the five reports the sink took had been counted.
  EXPECT_EQ(LogLines("RTK"), std::vector<std::string>{"BLOCKING (0) defense: 0x6E010203"});
}

using WatchdogTest = hw_testing::HwFixture;

TEST_F(WatchdogTest, EachServiceCallIsOneIoctlOnTheSharedHandle) {
  struct Case {
    void (*call)();
    unsigned long request;
  };
  // The calls are compared with this table by position, so the order matters. The forced reset
  // stands last, and it is the only one that resets the board.
  const Case cases[] = {
      {wdt_Enable, 0x5780}, {din2_29StartWDTTimer, 0x5782}, {wdt_Disable, 0x5781}, {wdt_ForceReset, 0x5783}};
  wdt_Open();
  ASSERT_GE(wdt_Handle(), 0);
  auto dev = plat::board::FindDevice("/dev/watchdog");
  // Drops whatever wdt_Open did on the device, leaving exactly one recorded call for each service.
  dev->ClearCalls();
  for (const auto& c : cases) c.call();
  auto calls = dev->Calls();
  ASSERT_EQ(calls.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(calls[i].request, cases[i].request);
    EXPECT_EQ(calls[i].result, 0);
  }
  EXPECT_EQ(Resets(), std::vector<std::string>{"forced"});
}

TEST_F(WatchdogTest, CallsWithoutTheDeviceAreBlockingDefences) {
  REQUIRE_FRESH_DEFENCE_COUNT();
  din2_29StartWDTTimer();  // before wdt_Open: the handle is -1
  wdt_ForceReset();
  // With the device gone the open fails and the handle stays -1. This is the third report, still
  // one short of a restart, so the board is not reset.
  plat::board::UnregisterDevice("/dev/watchdog");
  wdt_Open();
  EXPECT_EQ(wdt_Handle(), -1);
  EXPECT_EQ(LogLines("RTK"), (std::vector<std::string>{hw_testing::BlockingLine(0, kWdtDefControl),
                                                        hw_testing::BlockingLine(1, kWdtDefForceReset),
                                                        hw_testing::BlockingLine(2, kWdtDefOpen)}));
  EXPECT_TRUE(Resets().empty());
}

}  // namespace
