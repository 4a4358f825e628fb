// The handset booted whole by tools/run-handset: test screens of the
// script image opened through the debug shell's "mccstart", moved with the
// navigation keys of the board's keypad, each shot with boardctl and
// compared with its golden picture (HANDSET_UPDATE_GOLDEN=1 writes them).
// A report and a confirmation opened over the menu give way back to it, as
// a report does over a list.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/support/board_keys.h"
#include "tests/support/own_address.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using namespace handset_testing::board_keys;

// Kind 4 (the up key) draws the idle screen again.
constexpr const char* kRedrawIdle = kUp;

class ScreensRun : public ::testing::Test {
 protected:
  void Line(const std::string& line) { script_ += line + "\n"; }
  void Key(const char* name) {
    Line(std::string("board key press ") + name);
    Line("sleep 0.5");
  }
  // The handset registers by itself; the test screens open over its
  // registered idle screen.
  void WaitRegistered() {
    Line("wait ras send rcf");
    Line("sleep 1");
  }
  void Open(const char* screen) {
    Line(std::string("mccstart ") + screen);
    Line("sleep 1");
  }
  // A shot of the panel, compared after the run.
  void Shot(const std::string& name, const std::string& golden = "") {
    Line("board screenshot " + dir_.path() + "/" + name + ".png 1");
    shots_.push_back({name, golden.empty() ? name : golden});
  }
  bool Run(const std::string& scenario = "", const std::string& sim_card = "") {
    if (!dir_.ok()) return false;
    // The edit cursor stays as drawn, so that shots do not depend on its
    // blink phase.
    std::ofstream(dir_.path() + "/script") << "cursorhold on\n" << script_;
    std::vector<std::string> args = {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset",
                                      "--no-build", "--root", dir_.path() + "/root", "--call-server", "--state",
                                      dir_.path() + "/state", "--script", dir_.path() + "/script", "--address",
                                      handset_testing::OwnAddress()};
    if (!sim_card.empty()) args.insert(args.end(), {"--sim-card", sim_card});
    // The switch's clock sets the handset's: a fixed one, the shots' time.
    std::ofstream(dir_.path() + "/scenario") << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}]}.\n" << scenario;
    args.insert(args.end(), {"--scenario", dir_.path() + "/scenario"});
    const handset_testing::RunResult r = handset_testing::RunProgram(args, dir_.path());
    out_ = r.out + r.err;
    return r.status == 0;
  }
  void CompareShots() {
    for (const auto& [name, golden] : shots_) {
      SCOPED_TRACE(name);
      plat::png::Picture565 got;
      std::string err;
      ASSERT_TRUE(plat::png::ReadRgb565(dir_.path() + "/" + name + ".png", &got, &err)) << err << "\n" << out_;
      look_testing::ExpectGoldenPicture(golden, got, scratch_.path());
    }
    if (HasFailure()) ADD_FAILURE() << "run-handset:\n" << out_;
  }

  handset_testing::TempDir dir_{"e2e-screens"};
  handset_testing::TempDir scratch_{"e2e-screens-shots"};
  std::string script_, out_;
  std::vector<std::pair<std::string, std::string>> shots_;
};

TEST_F(ScreensRun, MenusReportsAndConfirmationsOpenMoveAndGiveWayBack) {
  WaitRegistered();
  Open("test_menu");
  Shot("e2e_menu");
  Key(kDown);
  Key(kDown);
  Shot("e2e_menu_down");
  Key(kUp);
  Shot("e2e_menu_moved");
  // A report over the menu; Back ends it and the menu comes back as it was.
  Open("test_report");
  Shot("e2e_report");
  Key(kBack);
  Shot("e2e_menu_after_report", "e2e_menu_moved");
  Open("test_confirm");
  Shot("e2e_confirm");
  Key(kBack);
  Shot("e2e_menu_after_confirm", "e2e_menu_moved");
  // Choosing an item shows its report; its end returns to the menu.
  Key(kSelect);
  Shot("e2e_menu_chosen");
  Key(kBack);
  Shot("e2e_menu_after_choice", "e2e_menu_moved");
  // The icon menu: the keys move the highlight inside its page; a
  // report over it gives way back.
  Open("test_icon_menu");
  Key(kDown);  // the blink stops when the highlight moves
  Line("sleep 2");  // the entry animation is over
  Shot("e2e_icon_menu");
  Open("test_report");
  Key(kBack);
  Line("sleep 3");  // the position bar's blink and the entry animation are over
  Shot("e2e_icon_menu_after_report", "e2e_icon_menu");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The volume popup moved by the navigation keys, a check list ticked and
// moved, and a report over the list that gives way back to it.
TEST_F(ScreensRun, APopupAndACheckListMoveAndTheListComesBackAfterAReport) {
  WaitRegistered();
  Open("test_popup");
  Key(kUp);
  Key(kUp);
  Shot("e2e_volume_popup");
  Key(kBack);
  Open("test_list");
  Shot("e2e_list");
  Key(kSelect);
  Key(kDown);
  Key(kDown);
  Key(kSelect);
  Key(kUp);
  Shot("e2e_list_ticked");
  Open("test_report");
  Key(kBack);
  Shot("e2e_list_after_report", "e2e_list_ticked");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The dial and PIN editors: digits pressed on the keypad go through the
// editor process and come back onto the screen.
TEST_F(ScreensRun, EditorsEchoTheDigitsPressed) {
  WaitRegistered();
  Open("test_dial_editor");
  for (const char* k : {"0", "6", "1", "2"}) Key(k);
  Shot("e2e_dial_editor");
  Key(kBack);
  Open("test_pin_editor");
  for (const char* k : {"4", "7", "1", "1"}) Key(k);
  Shot("e2e_pin_editor");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The booted handset with nothing typed: its start-up, "Searching" while
// the gatekeeper's answer waits (the left softkey "Restart"), then its
// idle screen with the clock, date line and extension; the left softkey
// opens the main menu, Messages its menu, Back leaves both; a digit
// shows the dial screen, where Back takes the digit away and, with none
// left, goes back. The real-time clock is set first so that the
// clock and date are the golden pictures'.
TEST_F(ScreensRun, BootedHandsetRegistersAndShowsItsIdleScreenMenuAndDialScreen) {
  Line("wait ras request grq n=1");
  // 2027-01-04 09:30:00 as the real-time clock counts it (seconds since
  // 1970), in PMU registers 6 (low byte) to 9.
  for (const char* reg : {"9 107", "8 59", "7 102", "6 152"}) Line(std::string("board pmu reg ") + reg);
  Key(kRedrawIdle);
  Shot("e2e_idle_searching");
  Line("wait ras send rcf");
  Line("sleep 1");
  Key(kRedrawIdle);
  Shot("e2e_idle_registered");
  Key(kLeftSoft);
  Shot("e2e_main_menu");
  Key(kDown);
  Key(kDown);
  Key(kSelect);
  Shot("e2e_sms_menu");
  Key(kBack);
  Key(kBack);
  Shot("e2e_idle_after_menu", "e2e_idle_registered");
  Key("5");
  Shot("e2e_dial");
  Key(kBack);  // the digit taken away
  Key(kBack);  // no digit left: back to idle
  Shot("e2e_idle_after_dial", "e2e_idle_registered");
  ASSERT_TRUE(Run("{grq, 1, [{delay, 4000}, confirm]}.\n")) << out_;
  CompareShots();
}

// The PIN entry on the booted handset: the digits typed with the board's
// keys show masked, OK sends the code to SPE (its length traced, never the
// digits), the card takes it, and the running handset stays registered:
// a code taken starts nothing again. The PUK entry opens the same way.
TEST_F(ScreensRun, ThePinEntryTakesThePinTypedOnTheKeypad) {
  for (const char* reg : {"9 107", "8 59", "7 102", "6 152"}) Line(std::string("board pmu reg ") + reg);
  WaitRegistered();
  Line("printonall");
  Open("mcc_sec_pin_entry");
  for (const char* k : {"7", "1", "5", "8"}) Key(k);
  Shot("e2e_pin_entry");
  Key(kLeftSoft);
  Line("sleep 2");
  Key(kRedrawIdle);
  Shot("e2e_pin_verified", "e2e_idle_registered");
  // The PUK entry's first screen, the unblocking code masked as typed.
  Open("mcc_sec_puk_entry");
  for (const char* k : {"1", "2", "3", "4", "5", "6", "7", "8"}) Key(k);
  Shot("e2e_puk_entry");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
  EXPECT_NE(out_.find("ACC> PIN sent (4 digits)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("SPE verify of code 1, cause 2"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("7158"), std::string::npos);
}

// A card whose PIN is enabled in the board at boot: the start-up asks for
// it by itself, the PIN typed with the board's keys (masked) goes to the
// card and is verified. The card is the one the handset saw last, so the
// SIM profile process keeps the handset's profiles (and copies them to the
// card): the handset joins its network, registers and shows its extension.
TEST_F(ScreensRun, ACardWithItsPinEnabledAsksForItAtStartUp) {
  for (const char* reg : {"9 107", "8 59", "7 102", "6 152"}) Line(std::string("board pmu reg ") + reg);
  // Nothing but the screen tells that the PIN is asked, and the handset
  // waits on it without end: the keys go after a time that covers a slow
  // start, and the screen shot shows they reached the PIN entry.
  Line("printonall");
  Line("sleep 15");
  for (const char* k : {"1", "2", "3", "4"}) Key(k);
  Shot("e2e_pin_at_start_up", "e2e_pin_entry");
  Key(kLeftSoft);
  WaitRegistered();
  Key(kRedrawIdle);
  Shot("e2e_pin_card_registered", "e2e_idle_registered");
  ASSERT_TRUE(Run("", HANDSET_TOP "/data/sim/card.txt")) << out_;
  CompareShots();
  EXPECT_NE(out_.find("ACC> PIN sent (4 digits)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("SPE verify of code 1, cause 2"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("1234"), std::string::npos);
  EXPECT_NE(out_.find("Same SIM card detected"), std::string::npos) << out_;
}

// The phonebook on the booted handset: the main menu opens it, a contact
// is added with the keys (its name predicted from one key per letter, its
// number), found again by its name typed the same way, then deleted, after
// which the search finds nothing.
TEST_F(ScreensRun, APhonebookContactIsAddedFoundByNameAndDeleted) {
  WaitRegistered();
  Key(kLeftSoft);  // the main menu
  Key(kDown);
  Key(kSelect);
  Shot("e2e_dir_menu");
  // Add contact: the name "Ada" (2, 3, 2), then the number.
  Key(kDown);
  Key(kDown);
  Key(kSelect);
  for (const char* k : {"2", "3", "2"}) Key(k);
  Line("sleep 1");
  Shot("e2e_dir_add_name");
  Key(kLeftSoft);
  for (const char* k : {"4", "7", "1", "1"}) Key(k);
  Shot("e2e_dir_add_number");
  Key(kLeftSoft);
  Shot("e2e_dir_saved");
  Line("sleep 3");
  // Search: "Ada" finds Ada.
  Key(kLeftSoft);
  Key(kDown);
  Key(kSelect);
  Key(kSelect);
  for (const char* k : {"2", "3", "2"}) Key(k);
  Line("sleep 1");
  Key(kLeftSoft);
  Line("sleep 1");
  Shot("e2e_dir_found");
  // Delete it, confirmed.
  Key(kLeftSoft);
  Shot("e2e_dir_delete_confirm");
  Key(kLeftSoft);
  Shot("e2e_dir_deleted");
  Line("sleep 3");
  // The same search now finds nothing.
  Key(kLeftSoft);
  Key(kDown);
  Key(kSelect);
  Key(kSelect);
  for (const char* k : {"2", "3", "2"}) Key(k);
  Line("sleep 1");
  Key(kLeftSoft);
  Line("sleep 1");
  Shot("e2e_dir_not_found");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The keypad lock on the booted handset: the lock's report, the locked
// idle screen with its Unlock softkey, the hint after another key, the
// hint after Unlock, and "*" then unlocks with its report; the idle
// screen is the registered one again.
TEST_F(ScreensRun, TheKeypadLocksAndUnlocksWithUnlockThenStar) {
  for (const char* reg : {"9 107", "8 59", "7 102", "6 152"}) Line(std::string("board pmu reg ") + reg);
  WaitRegistered();
  Line("mccstart mcc_lk_keypad_lock");
  Line("sleep 0.3");
  Shot("e2e_keypad_locked");
  Line("sleep 3");
  Shot("e2e_locked_idle");
  Key("5");
  Shot("e2e_unlock_and_star");
  Key(kLeftSoft);
  Shot("e2e_unlock_hint");
  Key(kStar);
  Shot("e2e_keypad_unlocked");
  Line("sleep 3");
  Key(kRedrawIdle);
  Shot("e2e_idle_after_unlock", "e2e_idle_registered");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The contact list and the deletion of every contact on the booted
// handset: two contacts saved through the debug shell are listed one at a
// time; delete all cancelled keeps them, confirmed leaves none.
TEST_F(ScreensRun, TheContactListAndDeleteAllWithItsConfirmation) {
  WaitRegistered();
  Line("pbsave Ada 4711");
  Line("pbsave Bob 4712");
  Line("sleep 1");
  Open("mcc_dir_list");
  Shot("e2e_dir_list");
  Key(kDown);
  Shot("e2e_dir_list_next");
  Key(kBack);
  Open("mcc_dir_delete_all");
  Shot("e2e_dir_delete_all_confirm");
  Key(kBack);
  Open("mcc_dir_list");
  Shot("e2e_dir_list_kept", "e2e_dir_list");
  Key(kBack);
  Open("mcc_dir_delete_all");
  Key(kLeftSoft);
  Shot("e2e_dir_all_deleted");
  Line("sleep 3");
  Line("mccstart mcc_dir_list");
  Line("sleep 0.3");
  Shot("e2e_dir_no_contacts");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

}  // namespace
