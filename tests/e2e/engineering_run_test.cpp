// Engineering codes typed on the idle screen of the booted handset: the
// editor process finds each code in MAT's action table, the MMI's editor
// interface module sends the action to MAT, and MAT runs it. After the run
// the stored settings show what the actions wrote: action 203 turns on the
// WEP record's enable byte (byte 17 of block 0x0F3C, which the access
// supervisor reads at its next start), action 165 the RAM-dump byte.
// Each action's result takes the screen until a key. The screen runs boot
// with the board's card of tests/support/sim_cards.h (no PIN; IMSI
// 262 10 0000000001), whose identity the access supervisor stores.
#include <gtest/gtest.h>

#include <fstream>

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
#include "tests/support/sim_cards.h"

namespace {

using namespace handset_testing::board_keys;

// Section 15's bytes of block 0x0F3C and 0x0F62 (the catalogue's offsets).
constexpr size_t kWepRecordAt = 871;
constexpr size_t kRamDumpAt = 2948;

class EngineeringRun : public handset_testing::BootedScreensRun {
 protected:
  EngineeringRun() : BootedScreensRun("e2e-engineering") {}
  // The action's code, the characters typed after it and "#".
  void Code(uint16_t action, const std::string& parameters = "") {
    Type(std::string(tat_ActionTable[action].code) + parameters + "#");
    Line("sleep 2");
  }
  void Type(const std::string& keys) {
    for (char k : keys) {
      Line(std::string("board key press ") + (k == '*' ? kStar : k == '#' ? kHash : std::string(1, k)));
      Line("sleep 0.3");
    }
  }
  // Boots with the board's card of a known IMSI instead of the default one.
  void WithCard() {
    std::ofstream(dir_.path() + "/card.txt") << handset_testing::WithProfileIdentity(handset_testing::kCardWithNames);
    extra_ = {"--sim-card", dir_.path() + "/card.txt"};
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

// The IMSI action shows the card's MCC and MNC; the SIM lock's status
// shows each lock off; End leaves each screen for the idle screen. The
// SIM service table list marks each service (the directory module keeps
// no copy of the card's table yet: none offered) and the reserved
// service 8 with "?".
TEST_F(EngineeringRun, ResultScreens) {
  WithCard();
  WaitClock();
  Code(3);
  Shot("e2e_eng_imsi");
  Key(kEnd);
  Code(127);
  Shot("e2e_eng_lock_status");
  Key(kEnd);
  Line("sleep 1");
  Shot("e2e_eng_back_to_idle");
  Line("mccstart mcc_ed_service_table");
  Line("sleep 1");
  Shot("e2e_eng_sst_list");
  for (int i = 0; i < 7; ++i) Key(kDown);
  Shot("e2e_eng_sst_list_reserved");
  Key(kEnd);
  Line("sleep 1");
  Line("mccstart mcc_ed_battery");
  Line("sleep 1");
  Shot("e2e_eng_battery");
  Key(kEnd);
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The network lock set up from the keypad and taken off again: refusals
// first (the service-provider lock needs the network lock; differing
// keys), then the lock from the card's identity, shown as "NCK : OFF" on
// the status screen, refused a second time; the security process takes
// the network control key from the test peer (the editor's text verified
// as category 64), which takes the lock off; the lock of a typed network
// code, then its depersonalisation.
TEST_F(EngineeringRun, NetworkLockRoad) {
  WithCard();
  WaitClock();
  const std::string key = "12345678";
  const auto step = [&](uint16_t action, const std::string& parameters, const std::string& shot,
                         const std::string& golden = "") {
    Code(action, parameters);
    Shot(shot, {}, golden);
    Key(kEnd);
  };
  step(132, key + "*" + key, "e2e_eng_perso_needs_network");
  step(128, key + "*87654321", "e2e_eng_perso_keys_differ");
  step(128, key + "*" + key, "e2e_eng_perso_network");
  step(127, "", "e2e_eng_lock_network");
  step(128, key + "*" + key, "e2e_eng_perso_already");
  // The control key typed into the idle screen's number editor and sent
  // to the security process by the peer.
  Type(key);
  Line("edp_activate 5");
  Line("sleep 2");
  Key(kEnd);
  step(127, "", "e2e_eng_lock_taken_off", "e2e_eng_lock_status");
  step(128, "26210*" + key + "*" + key, "e2e_eng_perso_network_typed", "e2e_eng_perso_network");
  step(129, key, "e2e_eng_perso_network_off");
  step(127, "", "e2e_eng_lock_status");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// Service codes of the editor process open the module's own screens: the
// watchdog error log (none stored: Down shows the same page) and the LCD
// brightness (the stored level 0 is outside 1..15: Up leaves it). The
// engineering menu's code says its screen is not available; a code
// without a branch leaves the number editor as it was. The audio path
// screen repeats each second and follows a headset plugged in meanwhile,
// until End; the accessory screen names the headset, and the idle screen
// then shows it.
TEST_F(EngineeringRun, ServiceScreens) {
  WaitClock();
  Type("*#5102*610#");
  Line("sleep 2");
  Shot("e2e_eng_watchdog_log");
  Key(kDown);
  Shot("e2e_eng_watchdog_log_down", {}, "e2e_eng_watchdog_log");
  Key(kEnd);
  Type("*#5102*946#");
  Line("sleep 2");
  Shot("e2e_eng_lcd_brightness");
  Key(kUp);
  Shot("e2e_eng_lcd_brightness_up", {}, "e2e_eng_lcd_brightness");
  Line("board lcd state");
  Key(kEnd);
  Type("*#5102*6047#");
  Line("sleep 0.5");
  Shot("e2e_eng_not_available");
  Line("sleep 3");
  Type("*#5102*70518#");
  Line("sleep 1");
  Shot("e2e_eng_no_branch");
  Code(93);
  Shot("e2e_eng_audio_path");
  Line("board headset in");
  Line("sleep 3");
  Shot("e2e_eng_audio_path_headset");
  Key(kEnd);
  Code(104);
  Shot("e2e_eng_accessories_headset");
  Key(kEnd);
  Line("sleep 2");
  Shot("e2e_eng_idle_headset");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
  // Up changed nothing on the display: the contrast is the display
  // setting's (level 9 of the default settings, + 56), not 56 + a level.
  const size_t state = out_.find("initialised yes, ");
  ASSERT_NE(state, std::string::npos) << out_;
  EXPECT_EQ(out_.compare(out_.find("contrast ", state), 11, "contrast 65"), 0) << out_.substr(state, 80);
}

}  // namespace
