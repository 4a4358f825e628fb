// A handset booted whole by tools/run-handset beside the simulator, on a
// loopback address of its own and the switch's fixed clock (the shots'
// date and time): a script of board commands and pauses, screenshots
// taken with boardctl and compared with their golden pictures afterwards
// (HANDSET_UPDATE_GOLDEN=1 writes them).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/support/board_keys.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/support/own_address.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace handset_testing {

class BootedScreensRun : public ::testing::Test {
 protected:
  explicit BootedScreensRun(const char* name) : dir_(name), scratch_((std::string(name) + "-shots").c_str()) {}

  void Line(const std::string& line) { script_ += line + "\n"; }
  void Key(const char* name) {
    Line(std::string("board key press ") + name);
    Line("sleep 0.5");
  }
  // Registered, and the switch's first display frame, which sets the
  // clock, has been sent and taken.
  void WaitClock() {
    Line("wait ras send rcf");
    Line("wait switch downlink ext=4711");
    Line("sleep 1");
  }
  // The WAP menu: the main menu's eighth item.
  void OpenWap() {
    Key(board_keys::kLeftSoft);
    for (int i = 1; i < 8; ++i) Key(board_keys::kDown);
    Key(board_keys::kSelect);
  }
  // From the idle screen to a browsing session (WAP menu, Browser), once
  // the WAP control has confirmed it and its first page has had time.
  void StartBrowsing() {
    Line("tracetxon WCTR");
    OpenWap();
    Key(board_keys::kSelect);
    Line("wait-in " + dir_.path() + "/stderr MAPI_WCTR_ACTIVATE_HSER_CNF");
    Line("sleep 4.5");
  }
  // A shot compared outside `masks` (fields that change from run to run)
  // with the golden picture `golden` (empty: its own name).
  void Shot(const std::string& name, const std::vector<look_testing::MaskRect>& masks = {},
            const std::string& golden = "") {
    Line("board screenshot " + dir_.path() + "/" + name + ".png 1");
    shots_.push_back(name);
    goldens_.push_back(golden.empty() ? name : golden);
    masks_.push_back(masks);
  }
  bool Run() {
    if (!dir_.ok()) return false;
    std::ofstream(dir_.path() + "/script") << script_;
    std::ofstream(dir_.path() + "/scenario") << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}]}.\n";
    std::vector<std::string> args = {
        "env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset", "--no-build", "--root",
        dir_.path() + "/root", "--call-server", "--state", dir_.path() + "/state", "--script",
        dir_.path() + "/script", "--scenario", dir_.path() + "/scenario", "--address", OwnAddress()};
    args.insert(args.end(), extra_.begin(), extra_.end());
    const RunResult r = RunProgram(args, dir_.path());
    out_ = r.out + r.err;
    return r.status == 0;
  }
  void CompareShots() {
    for (size_t i = 0; i < shots_.size(); ++i) {
      const std::string& name = shots_[i];
      SCOPED_TRACE(name);
      plat::png::Picture565 got;
      std::string err;
      ASSERT_TRUE(plat::png::ReadRgb565(dir_.path() + "/" + name + ".png", &got, &err)) << err << "\n" << out_;
      look_testing::ExpectGoldenPicture(goldens_[i], got, scratch_.path(), masks_[i]);
    }
    if (HasFailure()) ADD_FAILURE() << "run-handset:\n" << out_;
  }

  TempDir dir_;
  TempDir scratch_;
  std::string script_, out_;
  // More of run-handset's options for the next runs.
  std::vector<std::string> extra_;
  std::vector<std::string> shots_, goldens_;
  std::vector<std::vector<look_testing::MaskRect>> masks_;
};

}  // namespace handset_testing
