// The settings screens on a handset booted whole by tools/run-handset:
// Settings opens its menus (sound, display, clock and date, call server,
// factory reset); settings chosen by keys are in the section files after
// a reboot, the screens speak the chosen language, and the factory reset
// puts the defaults back and restarts. Each screen is shot with boardctl
// and compared with its golden picture (HANDSET_UPDATE_GOLDEN=1 writes
// them).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/eep/image/catalogue.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "tests/e2e/booted_screens_fixture.h"
#include "tests/e2e/ring_levels.h"
#include "tests/support/board_keys.h"
#include "tests/support/text_match.h"

namespace {

using namespace handset_testing::board_keys;
namespace blk = eep::block;

class SettingsRun : public handset_testing::BootedScreensRun {
 protected:
  SettingsRun() : BootedScreensRun("e2e-settings") {}
  // The Settings menu from the registered idle: the main menu's fourth
  // item.
  void OpenSettings() {
    Key(kLeftSoft);
    for (int i = 0; i < 3; ++i) Key(kDown);
    Key(kSelect);
  }
  // Item `n` (1 up) of the menu on screen.
  void Item(int n) {
    for (int i = 1; i < n; ++i) Key(kDown);
    Key(kSelect);
  }
  // From the registered idle, the Settings menu's items `path` in turn.
  void Open(std::initializer_list<int> path) {
    OpenSettings();
    for (int n : path) Item(n);
  }
  // Digits typed into the editor on screen.
  void Type(const std::string& digits) {
    for (char c : digits) Key(std::string(1, c).c_str());
  }
  // The store's report, then back in the menu.
  void Saved() { Line("sleep 2.5"); }
  // The run so far, then the handset booted again on the same root
  // folder for the script that follows.
  bool RunAndBootAgain() {
    const bool ok = Run();
    script_.clear();
    return ok;
  }
  // Bytes of a block as its section file holds them.
  std::vector<uint8_t> Stored(uint16_t block, size_t at, size_t n) const {
    uint16_t offset = 0, size = 0;
    if (!eep::LocateBlock(block, &offset, &size) || at + n > size) return {};
    const std::string file =
        handset_testing::ReadWholeFile(dir_.path() + "/root/data/eep/" + eep::kSections[eep::SectionOf(block)].file);
    if (file.size() < offset + at + n) return {};
    return std::vector<uint8_t>(file.begin() + offset + at, file.begin() + offset + at + n);
  }
  // The display's state lines ("board lcd state") of the last run, in
  // order: {light on, contrast}.
  std::vector<std::pair<bool, int>> LcdStates() const {
    std::vector<std::pair<bool, int>> states;
    size_t at = 0;
    while ((at = out_.find("initialised yes, ", at)) != std::string::npos) {
      const size_t end = out_.find('\n', at);
      const std::string line = out_.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at += 1;
      int contrast = -1;
      const size_t c = line.find("contrast ");
      if (c != std::string::npos) contrast = std::atoi(line.c_str() + c + 9);
      states.emplace_back(line.find("light on") != std::string::npos, contrast);
    }
    return states;
  }
  uint8_t StoredByte(uint16_t block, size_t at) const {
    const std::vector<uint8_t> b = Stored(block, at, 1);
    return b.empty() ? 0xEE : b[0];
  }
  // The keys each call of the handset's line sent the switch, a text a
  // call (each off hook starts one).
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    const std::string log = handset_testing::ReadWholeFile(dir_.path() + "/state/call-server.log");
    size_t at = 0;
    while (at < log.size()) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      at = end + 1;
      if (line.find("switch uplink ext=4711 ") == std::string::npos) continue;
      if (line.find("hook off") != std::string::npos) calls.emplace_back();
      const size_t key = line.find(" key ");
      if (key != std::string::npos && !calls.empty() && line.find(" press", key) != std::string::npos) {
        calls.back() += line[key + 5];
      }
    }
    return calls;
  }
  // The digits and symbols typed into the editor on screen.
  void Dial(const std::string& text) {
    for (char c : text) {
      if (c == '*') Key(kStar);
      else if (c == '#') Key(kHash);
      else Key(std::string(1, c).c_str());
    }
  }
  // The switch's display line "a=TEXT" in a downlink frame, as the log's
  // hexadecimal.
  static std::string SwitchLine(const std::string& text) {
    std::string hex;
    for (char c : "a=" + text) {
      char h[3];
      std::snprintf(h, sizeof h, "%02X", static_cast<unsigned char>(c));
      hex += h;
    }
    return hex;
  }
};

TEST_F(SettingsRun, SettingsOpensItsMenus) {
  WaitClock();
  OpenSettings();
  Shot("e2e_set_menu");
  Item(1);
  Shot("e2e_set_sound_menu");
  Item(1);
  Line("sleep 0.5");
  Shot("e2e_set_ring_volume");
  Key(kUp);
  Shot("e2e_set_ring_volume_up");
  // Back leaves the volume as it was, in the sound menu; Back there
  // leaves the menus.
  Key(kBack);
  Line("sleep 0.5");
  Shot("e2e_set_sound_menu_again");
  Key(kBack);
  Open({1, 2});
  Shot("e2e_set_ringtone_menu");
  Key(kBack);
  Open({1, 3});
  Shot("e2e_set_key_tone_menu");
  Key(kBack);
  Open({1, 4});
  Shot("e2e_set_alert_menu");
  Key(kBack);

  Open({2});
  Shot("e2e_set_display_menu");
  Item(1);
  Shot("e2e_set_language_menu");
  Key(kBack);
  Open({2, 2});
  Shot("e2e_set_contrast");
  Key(kUp);
  Shot("e2e_set_contrast_up");
  Key(kBack);
  Key(kBack);
  Open({2, 3});
  Shot("e2e_set_backlight_menu");
  Key(kBack);

  Open({3});
  Shot("e2e_set_clock_menu");
  Item(1);
  Shot("e2e_set_date_editor");
  // Back on an empty entry leaves it, in the clock menu.
  Key(kBack);
  Shot("e2e_set_clock_menu_again");
  Key(kBack);

  Open({4});
  Shot("e2e_set_server_menu");
  Item(1);
  Shot("e2e_set_server_address");
  // Back leaves the address as it is, in the call-server menu.
  Key(kBack);
  Shot("e2e_set_server_address_back");
  Key(kEnd);
  Line("sleep 1");

  Open({7});
  Shot("e2e_set_factory_reset");
  Key(kBack);
  Shot("e2e_set_factory_reset_declined");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// Settings chosen by keys, then the handset booted again: each is in its
// section file, the screens speak the chosen language, and the typed date
// and time were the clock's until the switch set it again.
TEST_F(SettingsRun, ChosenSettingsSurviveAReboot) {
  WaitClock();
  Open({1, 1});
  for (int i = 0; i < 5; ++i) Key(kUp);
  Key(kSelect);
  Saved();
  Key(kBack);
  Open({1, 2});
  Item(3);
  Saved();
  Key(kBack);
  Open({1, 3});
  Item(3);
  Saved();
  Key(kBack);
  Open({1, 4});
  Item(3);
  Saved();
  Key(kBack);
  Open({2, 2});
  for (int i = 0; i < 3; ++i) Key(kUp);
  Key(kSelect);
  Saved();
  Key(kBack);
  Open({2, 3});
  Item(4);
  Saved();
  Key(kBack);
  Open({4, 1});
  Key(kSelect);
  Saved();
  Key(kBack);
  Open({3, 1});
  Type("05032027");
  Key(kSelect);
  Saved();
  Item(2);
  Type("1145");
  Key(kSelect);
  Saved();
  Key(kBack);
  Shot("e2e_set_idle_new_date");
  Open({2, 1});
  Item(4);
  Saved();
  Shot("e2e_set_language_german");
  Key(kBack);
  ASSERT_TRUE(RunAndBootAgain()) << out_;
  WaitClock();
  Line("board lcd state");
  OpenSettings();
  Shot("e2e_set_menu_german");
  Item(1);
  Shot("e2e_set_sound_menu_german");
  Key(kBack);
  // The 3-minute backlight: still on past the default's 15 s.
  Line("sleep 17");
  Line("board lcd state");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
  // Contrast 12 on the display (c + 56) from the start; the light on.
  const std::vector<std::pair<bool, int>> lcd = LcdStates();
  ASSERT_EQ(lcd.size(), 2u) << out_;
  EXPECT_EQ(lcd[0].second, 12 + 56);
  EXPECT_TRUE(lcd[1].first) << "the backlight's 3 minutes";

  // Ring volume 5: the working byte and the melody volume bits.
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_CALL_SETTINGS, 0), 5) << out_;
  EXPECT_EQ(StoredByte(blk::HEE_SOUNDSET_BITFIELDS, 1) >> 1 & 7, 5);
  // The third melody, the second key tone, vibrate then ring.
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_CALL_SETTINGS, 5) & 0x7F, 3);
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_SOUND_SETTINGS, 0), 2);
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_CALL_SETTINGS, 2), 2);
  // Contrast 12, the 3-minute backlight, German.
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_SCREEN_SETTINGS, 0), 12);
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_SCREEN_SETTINGS, 1), 3);
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_SCREEN_SETTINGS, 4), 3);
  // The call server the handset registered with again.
  EXPECT_EQ(Stored(blk::HEE_ORVEX_ADV_SETTINGS, 632, 4), (std::vector<uint8_t>{127, 0, 0, 1}));
}

// A call-server address typed in Settings > Call server and network is
// the one the handset registers with after a reboot: the next run leaves
// the settings as chosen and starts the simulator on that address (and the
// RAS port the first run's simulator had), where the handset finds it.
TEST_F(SettingsRun, ChosenServerAddressIsRegisteredWithAfterAReboot) {
  WaitClock();
  Open({4, 1});
  // 127.0.0.1 as run-handset wrote it: its last digit cleared, then 2.
  Key("dual");
  Key("2");
  Key(kSelect);
  Saved();
  Key(kBack);
  ASSERT_TRUE(RunAndBootAgain()) << out_;
  const std::vector<uint8_t> chosen = {127, 0, 0, 2};
  EXPECT_EQ(Stored(h323set::kAdvSettingsBlock, h323set::kCallServerListAt, 4), chosen) << out_;
  std::string ras_port;
  {
    std::istringstream ready(handset_testing::ReadWholeFile(dir_.path() + "/state/ready"));
    for (std::string word; ready >> word;) {
      if (word == "ras") ready >> ras_port;
    }
  }
  ASSERT_FALSE(ras_port.empty());
  // Registered (the simulator's confirmation) with nothing listening on
  // 127.0.0.1.
  extra_ = {"--keep-server", "--server-address", "127.0.0.2", "--ras-port", ras_port};
  WaitClock();
  ASSERT_TRUE(Run()) << out_;
  EXPECT_TRUE(handset_testing::Has(out_, "call-server simulator on 127.0.0.2, RAS port " + ras_port)) << out_;
  EXPECT_EQ(Stored(h323set::kAdvSettingsBlock, h323set::kRegisteredServerAt, 4), chosen) << out_;
}

// The factory reset once confirmed: the handset restarts with the
// defaults (English screens, the default contrast, no call server: it no
// longer registers).
TEST_F(SettingsRun, FactoryResetRestoresTheDefaultsAndRestarts) {
  WaitClock();
  Open({2, 2});
  Key(kUp);
  Key(kSelect);
  Saved();
  Key(kBack);
  Open({2, 1});
  Item(4);
  Saved();
  Key(kBack);
  Line("board lcd state");
  Open({7});
  Key(kSelect);
  Line("sleep 0.5");
  Shot("e2e_set_factory_resetting");
  Line("wait-boot starting handset_app (boot 2)");
  Line("sleep 6");
  Shot("e2e_set_idle_after_reset");
  Line("board lcd state");
  // The default 15-s backlight: off again after a key.
  Key(kLeftSoft);
  Key(kBack);
  Line("sleep 17");
  Line("board lcd state");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
  const std::vector<std::pair<bool, int>> lcd = LcdStates();
  ASSERT_EQ(lcd.size(), 3u) << out_;
  EXPECT_EQ(lcd[0].second, 10 + 56) << "contrast 10 before the reset";
  EXPECT_EQ(lcd[1].second, 9 + 56) << "the default contrast after it";
  EXPECT_FALSE(lcd[2].first) << "the default backlight time is over";
  const std::string boot = handset_testing::ReadWholeFile(dir_.path() + "/root/var/log/boot.log");
  EXPECT_TRUE(handset_testing::Has(boot, "boot: system stop requested")) << boot;
  // The default image's contrast (shown as 9) and English.
  EXPECT_NE(StoredByte(blk::HEE_ORVEX_SCREEN_SETTINGS, 0), 10) << out_;
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_SCREEN_SETTINGS, 4), 0);
  EXPECT_EQ(Stored(blk::HEE_ORVEX_ADV_SETTINGS, 0, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Feature codes from the supplementary-services menus are dialled to the
// switch: diverting off as it stands, diverting on with the number typed
// and confirmed. The call timers then show the last call's time, which
// the line's stored timer holds.
TEST_F(SettingsRun, FeatureCodesReachTheSwitchAndTheTimersShowTheLastCall) {
  WaitClock();
  Open({5});
  Shot("e2e_ss_menu");
  Item(2);
  Item(1);
  Shot("e2e_ss_divert_all_menu");
  Item(2);
  Line("wait " + SwitchLine("#21#"));
  Key(kEnd);
  Line("sleep 1");
  Open({5, 2, 1, 1});
  Dial("4712");
  Key(kSelect);
  Shot("e2e_ss_transfer_confirm");
  Key(kSelect);
  Line("wait " + SwitchLine("*21*4712#"));
  Line("sleep 3");
  Key(kEnd);
  Line("sleep 1.5");
  Open({6});
  Shot("e2e_aoc_timers_menu");
  Item(1);
  Line("sleep 0.5");
  // The seconds' last digit left out: the call's length is the run's.
  Shot("e2e_aoc_last_call", {{84, 38, 8, 11}});
  Key(kSelect);
  Key(kEnd);
  ASSERT_TRUE(Run()) << out_;
  EXPECT_EQ(Calls(), (std::vector<std::string>{"#21#", "*21*4712#"})) << out_;
  const std::vector<uint8_t> last = Stored(blk::HEE_SETTINGS_LASTCALLTIMEL1, 0, 4);
  ASSERT_EQ(last.size(), 4u);
  const uint32_t seconds = static_cast<uint32_t>(last[0]) << 24 | last[1] << 16 | last[2] << 8 | last[3];
  EXPECT_GE(seconds, 3u);
  EXPECT_LE(seconds, 9u);
  CompareShots();
}

// A language code typed in the dial editor and sent is checked by SPS and
// chooses the UI language: the country code 0049's German, then 0000's
// language of the country of the stored SIM identity, which is none for the
// handset's card (EF IMSI 09 05 03 ...: country word 0x50F0), so language
// 1, Italian; neither is dialled.
TEST_F(SettingsRun, LanguageCodeInTheDialEditorChoosesTheLanguage) {
  WaitClock();
  Dial("*#0049#");
  Shot("e2e_ss_language_code");
  Key(kSend);
  Line("sleep 1");
  OpenSettings();
  Shot("e2e_set_menu_german");
  Key(kBack);
  Line("sleep 0.5");
  ASSERT_TRUE(RunAndBootAgain()) << out_;
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_SCREEN_SETTINGS, 4), 3) << out_;
  WaitClock();
  Dial("*#0000#");
  Key(kSend);
  Line("sleep 1");
  OpenSettings();
  Shot("e2e_set_menu_italian");
  Key(kBack);
  ASSERT_TRUE(Run()) << out_;
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_SCREEN_SETTINGS, 4), 1) << out_;
  EXPECT_TRUE(Calls().empty()) << out_;
  CompareShots();
}

// Key tones chosen by keys sound once the handset is booted again: off
// (the default) the digits typed at the idle screen are silent; with the
// fourth tone chosen they are heard on the ringer's output after a reboot.
TEST_F(SettingsRun, ChosenKeyToneSoundsAfterAReboot) {
  const auto digits = [this](const std::string& name) {
    Line("board record start");
    Line("board record --loudspeaker start");
    Type("123");
    Line("board record stop " + dir_.path() + "/" + name + "-earpiece.wav");
    Line("board record --loudspeaker stop " + dir_.path() + "/" + name + "-loudspeaker.wav");
    Line("board audio status");
    Key(kEnd);
  };
  const auto level = [this](const std::string& name, const std::string& ringer) {
    return ring_testing::Measure(dir_.path() + "/" + name + "-" + ringer + ".wav", dir_.path()).rms_db;
  };
  WaitClock();
  digits("off");
  Open({1, 3});
  Item(5);
  Saved();
  Key(kEnd);
  ASSERT_TRUE(RunAndBootAgain()) << out_;
  const std::vector<std::string> off = ring_testing::Ringers(out_);
  ASSERT_EQ(off.size(), 1u) << out_;
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_SOUND_SETTINGS, 0), 4);
  WaitClock();
  digits("on");
  ASSERT_TRUE(Run()) << out_;
  const std::vector<std::string> on = ring_testing::Ringers(out_);
  ASSERT_EQ(on.size(), 1u) << out_;
  EXPECT_LT(level("off", off[0]), -100) << "no key tone";
  EXPECT_GT(level("on", on[0]), -70) << "the chosen key tone on the " << on[0];
}

// The ring volume's preview: each step on the volume screen plays the
// ringtone for the screen's 3-s delay on the ringer's output (recorded
// through boardctl, measured with sox), louder at 5 than at 1 by the
// difference of the ringer gains HAU gave the path; then it stops and the
// volume stays. Back leaves it silent and the stored volume as it was.
TEST_F(SettingsRun, RingVolumeIsPreviewedOnTheRingersOutput) {
  // Both outputs recorded, then the ringer's route and gains.
  const auto record = [this](const std::string& name) {
    Line("board record start");
    Line("board record --loudspeaker start");
    Line("sleep 2");
    Line("board record stop " + dir_.path() + "/" + name + "-earpiece.wav");
    Line("board record --loudspeaker stop " + dir_.path() + "/" + name + "-loudspeaker.wav");
    Line("board audio status");
    Line("board halaudio status");
  };
  WaitClock();
  Open({1, 1});
  Key(kUp);
  record("at1");
  for (int i = 0; i < 4; ++i) Key(kUp);
  record("at5");
  Line("sleep 2");
  record("rested");
  Shot("e2e_set_ring_volume_rested");
  Key(kBack);
  record("after");
  ASSERT_TRUE(Run()) << out_;
  const std::vector<std::string> ringers = ring_testing::Ringers(out_);
  const std::vector<std::map<int, int>> gains = ring_testing::Gains(out_);
  ASSERT_EQ(ringers.size(), 4u) << out_;
  ASSERT_EQ(gains.size(), 4u) << out_;
  ASSERT_TRUE(gains[0].count(2) == 1 && gains[1].count(2) == 1) << out_;
  const char* names[] = {"at1", "at5", "rested", "after"};
  ring_testing::Levels levels[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(ringers[i] == "earpiece" || ringers[i] == "loudspeaker") << ringers[i];
    levels[i] = ring_testing::Measure(dir_.path() + "/" + names[i] + "-" + ringers[i] + ".wav", dir_.path());
  }
  const ring_testing::Levels &at1 = levels[0], &at5 = levels[1];
  RecordProperty("volume_1_rms_db", std::to_string(at1.rms_db));
  RecordProperty("volume_5_rms_db", std::to_string(at5.rms_db));
  EXPECT_GT(at1.in_score, 0.6) << "the spectrum is the ringtone's score";
  EXPECT_GT(at5.in_score, 0.6);
  const int gain1 = gains[0].at(2), gain5 = gains[1].at(2);
  EXPECT_GT(gain5, gain1) << "the level table's gain at 5 against 1";
  EXPECT_NEAR(at5.rms_db - at1.rms_db, gain5 - gain1, 4.0)
      << at1.rms_db << " dB on the " << ringers[0] << " at 1, " << at5.rms_db << " dB on the " << ringers[1]
      << " at 5; ringer gain " << gain1 << " dB against " << gain5;
  EXPECT_LT(levels[2].rms_db, -100) << "the preview ends with the screen's delay";
  EXPECT_LT(levels[3].rms_db, -100) << "Back leaves no ringtone playing";
  EXPECT_EQ(StoredByte(blk::HEE_ORVEX_CALL_SETTINGS, 0), 0);
  CompareShots();
}

}  // namespace
