// Engineering codes typed on the idle screen of the booted handset: the
// editor process finds each code in MAT's action table, the MMI's editor
// interface module sends the action to MAT, and MAT runs it. After the run
// the stored settings show what the actions wrote: action 203 turns on the
// WEP record's enable byte (byte 17 of block 0x0F3C, which the access
// supervisor reads at its next start), action 165 the RAM-dump byte.
// Each action's result takes the screen until a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/ids/tat/tat_tables.h"
#include "handset_app/eep/fmm/file_backend.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "platform/fs/root_fs.h"
#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

// Section 15's bytes of block 0x0F3C and 0x0F62 (the catalogue's offsets).
constexpr size_t kWepRecordAt = 871;
constexpr size_t kRamDumpAt = 2948;

class EngineeringRun : public handset_testing::BootedScreensRun {
 protected:
  EngineeringRun() : BootedScreensRun("e2e-engineering") {}
  void Code(uint16_t action) {
    const std::string code = std::string(tat_ActionTable[action].code) + "#";
    for (char k : code) {
      if (k == '*') Key(kStar);
      else if (k == '#') Key(kHash);
      else Key(std::string(1, k).c_str());
    }
    Line("sleep 2");
  }
  std::vector<uint8_t> Settings() {
    std::string err;
    if (!plat::fs::SetRoot(dir_.path() + "/root", &err)) {
      ADD_FAILURE() << err;
      return {};
    }
    eep::SectionOpenReport report{};
    eep::FileSectionBackend().open(&report);
    const uint8_t* image = eep::FileSectionBackend().read(eep::HEE_SETTINGS_SECTION);
    std::vector<uint8_t> bytes;
    if (image != nullptr) bytes.assign(image, image + eep::kSections[eep::HEE_SETTINGS_SECTION].size);
    eep::FileSectionBackend().close();
    return bytes;
  }
};

TEST_F(EngineeringRun, WepEnableAndRamDumpAreStored) {
  // Both bytes start at 0: each action turns its byte on.
  const uint8_t* defaults = eep::DefaultImage(eep::HEE_SETTINGS_SECTION);
  ASSERT_NE(defaults, nullptr);
  ASSERT_EQ(defaults[kWepRecordAt + kAccWepEnableAt], 0);
  ASSERT_EQ(defaults[kRamDumpAt], 0);
  WaitClock();
  Code(203);
  Key(kEnd);
  Code(165);
  Key(kEnd);
  // The flash writer's next save pass.
  Line("sleep 6");
  ASSERT_TRUE(Run()) << out_;
  const std::vector<uint8_t> settings = Settings();
  ASSERT_GT(settings.size(), kRamDumpAt) << out_;
  EXPECT_EQ(settings[kWepRecordAt + kAccWepEnableAt], 1) << out_;
  EXPECT_EQ(settings[kRamDumpAt], 1) << out_;
}

// The IMSI action shows the virtual card's MCC and MNC; the SIM lock's
// status shows each lock off; End leaves each screen for the idle screen.
TEST_F(EngineeringRun, ResultScreens) {
  WaitClock();
  Code(3);
  Shot("e2e_eng_imsi");
  Key(kEnd);
  Code(127);
  Shot("e2e_eng_lock_status");
  Key(kEnd);
  Line("sleep 1");
  Shot("e2e_eng_back_to_idle");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

}  // namespace
