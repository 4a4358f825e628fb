// The handset booted whole by tools/run-handset: the main menu's
// Organiser item opens the organiser menu and its screens (calendar,
// entries, alarm, stopwatch, world time), moved with the board's keys;
// its Calls item on the board's own card reports "Not available"; its
// Settings item opens the settings menu, whose supplementary services
// dial the call server's feature codes and whose call timers show the
// stored times;
// each shot with boardctl and compared with its golden picture
// (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <string>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

class MainMenuRun : public handset_testing::BootedScreensRun {
 protected:
  MainMenuRun() : BootedScreensRun("e2e-main-menu") {}
  // The main menu from the registered idle (its left softkey), then its
  // item `n` (1 to 5) by the down key and Select.
  void OpenMainMenuItem(int n) {
    Key(kLeftSoft);
    for (int i = 1; i < n; ++i) Key(kDown);
    Key(kSelect);
  }
};

// Organiser: its menu; the calendar on today, a day on and a week on; no
// entries; the morning call; the stopwatch; the world time a zone on.
TEST_F(MainMenuRun, OrganiserOpensItsScreens) {
  WaitClock();
  OpenMainMenuItem(5);
  Shot("e2e_org_menu");
  Key(kSelect);
  Shot("e2e_org_calendar");
  Key("f13");  // right: the next day
  Key(kDown);  // a week on
  Shot("e2e_org_calendar_moved");
  Key(kBack);
  Shot("e2e_org_menu_again");
  Key(kDown);
  Key(kSelect);
  Shot("e2e_org_no_entries");
  Line("sleep 3");
  Key(kDown);
  Key(kSelect);
  Shot("e2e_org_alarm");
  Key(kBack);
  Key(kDown);
  Key(kSelect);
  Shot("e2e_org_stopwatch");
  Key(kBack);
  Key(kDown);
  Key(kSelect);
  Key(kUp);
  Shot("e2e_org_worldtime");
  Key(kBack);
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// Calls on the board's own card, whose lists the directory server never
// loads: "Not available" at once, then the main menu again.
TEST_F(MainMenuRun, CallsOnACardWithoutListsIsNotAvailable) {
  WaitClock();
  OpenMainMenuItem(1);
  Shot("e2e_calls_not_available");
  Line("sleep 3");
  Shot("e2e_calls_not_available_after");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// Settings: its menu and the supplementary services; Voice mail dials the
// server's feature code 400, whose digits reach the switch; then the
// diverting menu, and the call timers' menu.
TEST_F(MainMenuRun, SupplementaryServicesDialTheServersFeatureCode) {
  WaitClock();
  OpenMainMenuItem(4);
  Shot("e2e_settings_menu");
  for (int i = 0; i < 4; ++i) Key(kDown);
  Key(kSelect);
  Shot("e2e_ss_menu");
  Key(kSelect);
  Line("wait switch uplink ext=4711 key 4");
  Line("wait switch uplink ext=4711 key 0");
  Line("sleep 1");
  Key(kEnd);
  Line("sleep 1");
  OpenMainMenuItem(4);
  for (int i = 0; i < 4; ++i) Key(kDown);
  Key(kSelect);
  Key(kDown);
  Key(kSelect);
  Shot("e2e_ss_divert_menu");
  Key(kEnd);
  Line("sleep 1");
  OpenMainMenuItem(4);
  for (int i = 0; i < 5; ++i) Key(kDown);
  Key(kSelect);
  Shot("e2e_aoc_menu");
  Key(kBack);
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

}  // namespace
