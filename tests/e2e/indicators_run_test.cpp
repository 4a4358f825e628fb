// The handset booted whole by tools/run-handset: the indicator bar's
// battery follows the battery handler's level and the charger, the
// headset's mark its plug (each shot with boardctl and compared with its
// golden picture, HANDSET_UPDATE_GOLDEN=1 writes them), and the display
// lights at start-up and at each key, then dims after the lighting time
// (boardctl lights, read again and again).
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

// The lighting time of the default settings, 15 s, in reads of the light
// half a second apart: reads over 30 s.
constexpr int kReads = 60;
constexpr int kLitReads = 24;  // 12 s: the light still on

class IndicatorsRun : public handset_testing::BootedScreensRun {
 protected:
  IndicatorsRun() : BootedScreensRun("e2e-indicators") {}
  // The main light's reads (true: on) between the line that holds `from`
  // and the next one that holds `to`.
  std::vector<bool> Lit(const std::string& from, const std::string& to) const {
    std::vector<bool> out;
    std::istringstream in(out_);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (line.find(from) != std::string::npos) inside = true;
      else if (inside && line.find(to) != std::string::npos) break;
      else if (inside && line.rfind("main light ", 0) == 0) out.push_back(line.rfind("main light on", 0) == 0);
    }
    return out;
  }
};

// The battery at 4200 mV is full; charging at 3750 mV shows the charging
// mark and the handler's level while charging (two cells); off the
// charger its new measure shows half; 3550 mV is
// low (one red cell); the headset's mark while it is plugged in.
TEST_F(IndicatorsRun, TheBatteryFollowsTheHandlersLevelAndTheCharger) {
  WaitClock();
  Key(kUp);  // the idle screen drawn again, with the switch's clock
  Shot("e2e_battery_full");
  Line("board battery 3750");
  Line("board charger in");
  Line("sleep 12");  // the handler's first measure while charging
  Shot("e2e_battery_charging");
  // Off the charger the handler measures again at once.
  Line("board charger out");
  Line("sleep 3");
  Shot("e2e_battery_half");
  Line("board battery 3550");
  Line("board charger in");
  Line("sleep 2");
  Line("board charger out");
  Line("sleep 3");
  Shot("e2e_battery_low");
  Line("board headset in");
  Line("sleep 2");
  Shot("e2e_battery_low_headset");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// Lit from the start-up; a key lights the dimmed display again for the
// lighting time, after which it dims.
TEST_F(IndicatorsRun, TheDisplayLightsAtStartAndAtEachKeyAndDimsAfterTheLightingTime) {
  Line("board clock");
  for (int i = 0; i < 10; ++i) {
    Line("board lights");
    Line("sleep 0.5");
  }
  Line("wait ras send rcf");
  for (int i = 0; i < kReads; ++i) {
    Line("board lights");
    Line("sleep 0.5");
  }
  Line(std::string("board key press ") + kUp);
  Line("board battery");
  for (int i = 0; i < kReads; ++i) {
    Line("board lights");
    Line("sleep 0.5");
  }
  Line("board battery");
  ASSERT_TRUE(Run()) << out_;

  const std::vector<bool> start = Lit("boardctl clock", "seen \"ras send rcf\"");
  ASSERT_FALSE(start.empty()) << out_;
  EXPECT_NE(std::find(start.begin(), start.end(), true), start.end()) << "never lit at start-up\n" << out_;
  // By 30 s after the registration the start-up light has dimmed.
  const std::vector<bool> before = Lit("seen \"ras send rcf\"", "boardctl key press");
  ASSERT_EQ(before.size(), static_cast<size_t>(kReads)) << out_;
  EXPECT_FALSE(before.back()) << "still lit 30 s after the start\n" << out_;
  // The key lights it at once, for the lighting time, then it dims.
  const std::vector<bool> after = Lit("boardctl battery", "boardctl battery");
  ASSERT_EQ(after.size(), static_cast<size_t>(kReads)) << out_;
  for (int i = 0; i < kLitReads; ++i) EXPECT_TRUE(after[i]) << "read " << i << "\n" << out_;
  EXPECT_FALSE(after.back()) << "still lit 30 s after the key\n" << out_;
}

}  // namespace
