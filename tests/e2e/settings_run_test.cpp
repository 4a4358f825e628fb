// The settings screens on a handset booted whole by tools/run-handset:
// Settings opens its menus (sound, display, clock and date, call server,
// factory reset), each shot with boardctl and compared with its golden
// picture (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <initializer_list>
#include <string>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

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

}  // namespace
