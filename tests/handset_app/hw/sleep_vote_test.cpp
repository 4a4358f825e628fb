#include <string>
#include <vector>

#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/hw_defence.h"
#include "handset_app/hw/hw_start.h"
#include "hw_test_util.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"

namespace {

class SleepVoteTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    hw_InitKernelMutexes();
    dpw_OpenPowerControl();
    plat::devices::ClearComctlRequests();
  }
  // The sleep controls sent so far: 'F' forbidden, 'A' allowed.
  static std::string Controls() {
    std::string out;
    for (const auto& r : plat::devices::ComctlRequests()) {
      if (r.request == plat::devices::kComctlSleep) out += r.arg == 0 ? 'F' : 'A';
    }
    return out;
  }
};

// A program that starts again after the power control was closed finds
// no voter left: its first voter forbids sleep again.
TEST_F(SleepVoteTest, TheVotesEndWithThePowerControl) {
  dpw0_1SleepModeForbiden(0x800000);
  EXPECT_EQ(Controls(), "F");
  dpw_ClosePowerControl();
  dpw_OpenPowerControl();
  plat::devices::ClearComctlRequests();
  dpw0_1SleepModeForbiden(0x800000);
  EXPECT_EQ(Controls(), "F");
  dpw0_2SleepModeAllowed(0x800000);
}

TEST_F(SleepVoteTest, OnlyTheFirstAndLastVoterReachThePowerDriver) {
  struct Step {
    char op;  // '+' forbid, '-' allow
    uint32_t bits;
    const char* controls;  // all controls sent up to this step
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"voters come and go", {{'+', 0x20, "F"}, {'+', 0x400, "F"}, {'-', 0x20, "F"}, {'-', 0x400, "FA"}}},
      {"bits 0, 1 and 3 keep nobody awake", {{'+', 0x0B, "F"}, {'+', 0x10, "FF"}, {'-', 0x10, "FFA"}, {'-', 0x0B, "FFAA"}}},
      {"withdrawing a bit never set", {{'-', 0x800, "A"}}},
      {"forbidding nothing", {{'+', 0, ""}, {'+', 0x800000, "F"}, {'+', 0, "F"}}},
      {"one call with several voters", {{'+', 0x2000 | 0x10000, "F"}, {'-', 0x2000, "F"}, {'-', 0x10000, "FA"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::devices::ClearComctlRequests();
    for (const auto& s : c.steps) {
      if (s.op == '+') {
        dpw0_1SleepModeForbiden(s.bits);
      } else {
        dpw0_2SleepModeAllowed(s.bits);
      }
      EXPECT_EQ(Controls(), s.controls) << s.op << std::hex << s.bits;
    }
    dpw0_2SleepModeAllowed(0xFFFFFFFF);  // the next case starts with no voter
  }
  EXPECT_TRUE(plat::devices::ComctlSleepAllowed());
}

TEST_F(SleepVoteTest, ARefusedControlIsReportedAndTheMaskStillChanges) {
  auto dev = plat::board::FindDevice("/dev/comctl");
  dev->InjectFault(plat::board::Op::kIoctl, plat::devices::kComctlSleep, EIO, 2);
  testing::internal::CaptureStdout();
  dpw0_1SleepModeForbiden(0x20);
  dpw0_2SleepModeAllowed(0x20);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "NO_BLOCKING defense: 0x3B000400\nNO_BLOCKING defense: 0x3B000300\n");
  // The vote went on all the same: a new voter is a first voter again.
  dpw0_1SleepModeForbiden(0x20);
  EXPECT_EQ(Controls(), "F");
}

TEST_F(SleepVoteTest, AMissingPowerDriverIsABlockingDefence) {
  REQUIRE_FRESH_DEFENCE_COUNT();
  dpw_ClosePowerControl();
  plat::board::UnregisterDevice("/dev/comctl");
  dpw_OpenPowerControl();
  EXPECT_EQ(LogLines("RTK"), std::vector<std::string>{hw_testing::BlockingLine(0, kDpwDefOpen)});
}

}  // namespace
