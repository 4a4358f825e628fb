// The organizer opcodes on small assembled scripts: the calendar's moves
// across months and years, the world time's zones, the stopwatch's
// phases, the countdown's zero preset, the ending keys and the
// indications that interrupt a screen.
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk_organizer.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"
#include "tests/handset_app/MMI/look/service_recorder.h"

namespace looktest {
namespace {

using Log = std::vector<std::string>;

constexpr uint8_t kHeld = kLkLongPress;
// Which keys end a screen differs: Back ends the calendar, the stopwatch and the countdown, while
// End leaves the world time but merely resets the stopwatch.
enum : uint8_t { kUp = 4, kDown = 5, kLeft = 6, kRight = 7, kSend = 8, kBack = 9, kSelect = 14, kEnd = 15 };

// Each of the four scripts opens one organizer screen followed by net task 1, so an empty task
// list means the script has not gone past its screen. The tests drive the screens by key codes and
// read the results from the global view structures. The recorded tones tell an accepted key (81)
// from a refused one (110).
class OrganizerOpsTest : public LookTest {
 protected:
  // gs_look is global and keeps its flags from test to test, so both are cleared before a screen
  // starts.
  void SetUp() override {
    LookTest::SetUp();
    gs_look.v_flag = 0;
    gs_look.v_flag2 = 0;
    Load("script calendar notrack\n"
         "  MCC_DISP_CALENDAR\n"
         "  MCC_TASK att1=net att2=1\n"
         "  MCC_GETKEY att3=0\n"
         "script worldtime notrack\n"
         "  MCC_DISP_WORLDTIME\n"
         "  MCC_TASK att1=net att2=1\n"
         "  MCC_GETKEY att3=0\n"
         "script stopwatch notrack\n"
         "  MCC_STOPWATCH\n"
         "  MCC_TASK att1=net att2=1\n"
         "  MCC_GETKEY att3=0\n"
         "script countdown notrack\n"
         "  MCC_DISP_TIMER\n"
         "  MCC_TASK att1=net att2=1\n"
         "  MCC_GETKEY att3=0\n");
  }
  uint8_t Start(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }
  // Writes the global month view directly. Call it before starting the script, as the calendar
  // opens on the date it finds there.
  static void Month(uint16_t year, uint8_t month, uint8_t day) {
    gs_lk_MonthView.year = year;
    gs_lk_MonthView.month = month;
    gs_lk_MonthView.selected = day;
    gs_lk_MonthView.redraw = 2;
  }
  FakeModules fakes_;
};

// A short press moves the selection by a day or a week and carries into the neighbouring month; a
// held key moves by a whole month (up, down) or year (left, right) and selects day 1. From 3
// January 2027, a week back is 31 + 3 - 7 = 27 December 2026; from 28 January, a week on is 35 -
// 31 = 4 February.
TEST_F(OrganizerOpsTest, CalendarMovesAcrossMonthsAndYears) {
  struct Case {
    uint16_t year;
    uint8_t month, day, key, press;
    uint16_t to_year;
    uint8_t to_month, to_day, level;
  };
  const Case cases[] = {
      {2027, 1, 3, kUp, 0, 2026, 12, 27, 2},     // back a week into December
      {2027, 1, 10, kUp, 0, 2027, 1, 3, 1},      // the selection only
      {2027, 1, 28, kDown, 0, 2027, 2, 4, 2},    // on into February
      {2027, 1, 24, kDown, 0, 2027, 1, 31, 1},
      {2027, 3, 1, kLeft, 0, 2027, 2, 28, 2},    // the last day of February
      {2027, 1, 31, kRight, 0, 2027, 2, 1, 2},
      {9999, 12, 20, kRight, kHeld, 1, 12, 1, 2},  // a year on: 9999 wraps to 1
      {9999, 12, 20, kDown, kHeld, 1, 1, 1, 2},    // a month on: January of year 1
      {1, 5, 9, kLeft, kHeld, 9999, 5, 1, 2},
      {2027, 6, 9, kUp, kHeld, 2027, 5, 1, 2},
  };
  for (const Case& c : cases) {
    Month(c.year, c.month, c.day);
    ASSERT_EQ(Start("calendar"), MCC_TAKEN);
    ASSERT_EQ(get_current_me_state(), MCC_NAVIG_CALENDAR);
    // Created after the start, so the log holds what the key caused and not what opening the
    // screen did.
    ServiceRecorder services;
    EXPECT_EQ(FakeModules::DeliverKey(c.key, 0, c.press), MCC_TAKEN);
    const LkMonthView& v = gs_lk_MonthView;
    EXPECT_EQ(v.year, c.to_year) << c.year << "-" << int(c.month) << "-" << int(c.day) << " key " << int(c.key);
    EXPECT_EQ(v.month, c.to_month) << c.year << "-" << int(c.month) << "-" << int(c.day) << " key " << int(c.key);
    EXPECT_EQ(v.selected, c.to_day) << c.year << "-" << int(c.month) << "-" << int(c.day) << " key " << int(c.key);
    EXPECT_EQ(services.Take(), (Log{"tone 81"}));
    EXPECT_EQ(get_current_me_state(), MCC_NAVIG_CALENDAR);
  }
  // An ending key goes on at the next record; another key is refused.
  Month(2027, 1, 4);
  ASSERT_EQ(Start("calendar"), MCC_TAKEN);
  ServiceRecorder services;
  FakeModules::DeliverKey(kSend);
  EXPECT_EQ(services.Take(), (Log{"tone 110"}));
  // The refused Send key must not have let the script go on; Back then does.
  EXPECT_TRUE(fakes_.Tasks().empty());
  FakeModules::DeliverKey(kBack);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
}

// Up and right step forward, down and left step back, and the ring closes at both ends. The
// selection goes from 0 down to 21, right to 0, up to 1 and left to 0.
TEST_F(OrganizerOpsTest, WorldTimeStepsThroughTheZonesBothWays) {
  gs_lk_WorldTime.selected = 0;
  ASSERT_EQ(Start("worldtime"), MCC_TAKEN);
  ASSERT_EQ(get_current_me_state(), MCC_NAVIG_WORLDTIME);
  FakeModules::DeliverKey(kDown);
  EXPECT_EQ(gs_lk_WorldTime.selected, kLkZoneCount - 1);  // zone 21
  FakeModules::DeliverKey(kRight);
  FakeModules::DeliverKey(kUp);
  EXPECT_EQ(gs_lk_WorldTime.selected, 1);
  FakeModules::DeliverKey(kLeft);
  EXPECT_EQ(gs_lk_WorldTime.selected, 0);
  EXPECT_TRUE(fakes_.Tasks().empty());
  FakeModules::DeliverKey(kEnd);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
}

// The first press starts the watch and the next four take the laps, so phases 1 to 5 each sound
// the accepting tone. Send and Select both work as the advancing key.
TEST_F(OrganizerOpsTest, StopwatchTakesFourLapsThenOnlyRefuses) {
  ASSERT_EQ(Start("stopwatch"), MCC_TAKEN);
  ASSERT_EQ(get_current_me_state(), MCC_STOPWATCH_S);
  ServiceRecorder services;
  for (uint8_t phase = 1; phase <= 5; ++phase) {
    FakeModules::DeliverKey(kSend);
    EXPECT_EQ(gs_lk_Stopwatch.phase, phase);
  }
  // Taking the log also empties it, so the next comparison sees the two refusals alone.
  EXPECT_EQ(services.Take(), (Log{"tone 81", "tone 81", "tone 81", "tone 81", "tone 81"}));
  // The sixth press is refused but moves on to phase 6; later ones only refuse.
  FakeModules::DeliverKey(kSelect);
  EXPECT_EQ(gs_lk_Stopwatch.phase, 6);
  FakeModules::DeliverKey(kSelect);
  EXPECT_EQ(gs_lk_Stopwatch.phase, 6);
  EXPECT_EQ(services.Take(), (Log{"tone 110", "tone 110"}));
  // End resets it and the screen stays; Back ends it.
  FakeModules::DeliverKey(kEnd);
  EXPECT_EQ(gs_lk_Stopwatch.phase, 0);
  EXPECT_EQ(get_current_me_state(), MCC_STOPWATCH_S);
  FakeModules::DeliverKey(kBack);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
}

// With nothing to count down, Send is refused and running stays 0. The screen itself remains
// usable, and Back still goes on to the next record.
TEST_F(OrganizerOpsTest, ACountdownWithAZeroPresetOnlyRefuses) {
  gs_lk_Countdown = LkCountdown{};
  gs_lk_Countdown.preset = 99;  // a zero preset
  ASSERT_EQ(Start("countdown"), MCC_TAKEN);
  ASSERT_EQ(get_current_me_state(), MCC_DISP_TIMER_S);
  ServiceRecorder services;
  FakeModules::DeliverKey(kSend);
  EXPECT_EQ(services.Take(), (Log{"tone 110"}));
  EXPECT_EQ(gs_lk_Countdown.running, 0);
  FakeModules::DeliverKey(kBack);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
}

// A confirmation leaves the screen up; a user alert indication abandons the script, so the next
// round can start another screen from the root.
TEST_F(OrganizerOpsTest, AnIndicationInterruptsAScreenAndOtherClassesAreHeld) {
  for (const char* screen : {"calendar", "worldtime", "stopwatch"}) {
    ASSERT_EQ(Start(screen), MCC_TAKEN);
    EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_CNF), MCC_TAKEN) << screen;
    EXPECT_NE(get_current_me_state(), MCC_ZERO_S) << screen;
    EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_USER_ALERT_IND), MCC_TO_ROOT) << screen;
    EXPECT_EQ(get_current_me_state(), MCC_ZERO_S) << screen;
  }
  // Giving way is not the same as ending: no script reached the record after its screen.
  EXPECT_TRUE(fakes_.Tasks().empty());
}

}  // namespace
}  // namespace looktest
