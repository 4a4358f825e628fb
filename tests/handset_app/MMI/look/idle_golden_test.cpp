// The idle screen's services and the indicator bar: the "Searching"
// indication, the refresh timer, the one-line fit, the missed-call notice
// and the indicator slots with their flash timer and registration LED.
// Screens that test scripts draw are shot with `boardctl screenshot` and
// compared with golden pictures.
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/MMI/look/srce/lk_organizer.h"
#include "handset_app/MMI/look/srce/lk_calc_screen.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/layouts/edp_layouts.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/hw/hw_start.h"

#include <chrono>
#include <thread>
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"
#include "tests/handset_app/MMI/look/panel.h"
#include "tests/support/spawn.h"

namespace looktest {
namespace {

// Runs the idle screen, indicator, organizer and editor code inside the test kernel against an
// emulated panel, then checks return values, global state, timers and pictures. SetUp puts the
// shared globals into a known state and loads the scripts that Run starts by name. Tests then call
// the services directly, or pass editor answers through Deliver, and ExpectGolden flushes the page
// and compares a screenshot. The state under test is global, so a test that binds services, sets
// day flags or writes store blocks has to put them back itself.
class IdleTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function. Without this check the
    // panel and the tables would be set up on a kernel that did not start.
    if (HasFatalFailure()) return;
    look_testing::OpenClearedPanel();
    lk_idle_ResetItems();
    lk_InitIndicatorTable();
    gv_net_RegState = gv_net_RegIndication = gv_net_State = 0;
    gv_call_MissedCount = 0;
    gs_look.v_flag = 0;
    gs_look.v_UpdateIdleScreen = 0;
    SetBackground(0);
    Load(kScripts);
  }
  void TearDown() override {
    // The timers and the live context go before the base TearDown, so that no timer started by a
    // test is still running when the fixture below is taken down.
    lk_StopMmiTimer(MMI_IDLE_SEARCH_TIMER);
    lk_StopMmiTimer(MMI_IDLE_IN_TIMER);
    lk_StopMmiTimer(MMI_INDICATOR_FLASH_TIMER);
    lk6_ClearOneContext(kLkLiveContext, 0);
    lcd_CloseDevice();
    OpsKernelTest::TearDown();
  }
  // The background kind is byte 0 of block 0x0F54, written straight into the RAM image. Kind 4 is
  // the one that makes a search request ask for a redraw as well.
  static void SetBackground(uint8_t kind) { hfd2_30ReadBlockNameInRamImage(0x0F54)[0] = kind; }
  static void SetLine(const char* text) {
    // snprintf cuts a text that is longer than the field and still terminates it, which
    // DrawNetworkLine needs for its strlen.
    std::snprintf(gs_lk_Idle.network_line, sizeof gs_lk_Idle.network_line, "%s", text);
  }
  static std::string Line() { return gs_lk_Idle.network_line; }
  static void ClearAll() { FillBoxColor(0, 0, kLcdWidth, kLcdHeight, 0xFFFF); }
  // The name must match a "script NAME" line in kScripts. The result of the interpreter is
  // returned, but the tests look at state and pictures instead.
  uint8_t Run(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }
  static void DrawNetworkLine() {
    // The strip from y 16 to 31 is whitened first, otherwise a short name such as "4711" would be
    // drawn over the remains of a longer text.
    FillBoxColor(0, 16, 128, 16, 0xFFFF);
    lk4_10WriteWindow1(0, 18, 128, 14, 4, gs_lk_Idle.network_line,
                       static_cast<uint16_t>(std::strlen(gs_lk_Idle.network_line)), 0x04, 0, 0, 0);
  }

  plat::png::Picture565 Shoot() {
    // Drawing goes to the page memory, so the whole page is flushed before the screenshot is
    // taken.
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    return look_testing::Screenshot(root_);
  }
  // Compares with golden/NAME.png; HANDSET_UPDATE_GOLDEN=1 writes it.
  void ExpectGolden(const std::string& name) {
    const plat::png::Picture565 got = Shoot();
    // A failure here leaves ExpectGolden before the comparison, but the calling test goes on with
    // its next line.
    ASSERT_EQ(got.width, kLcdWidth);
    look_testing::ExpectGoldenPicture(name, got, root_);
  }

  // The first two scripts end in MCC_GETKEY, after their drawing is done. pin_entry stops earlier,
  // in MCC_EDIT, where it waits for the answers that a test hands over with Deliver.
  static constexpr const char* kScripts =
      "script idle_base notrack\n"
      "  MCC_CLEAR_DISPLAYINVALID att2=0x1A\n"
      "  MCC_FILLSCREEN_INVALID att1=0 att2=32 att3=128 att4=78 att5=0xD7DF\n"
      "  MCC_ICON att1=9 att2=1\n"
      "  MCC_ICON att1=2 att2=1\n"
      "  MCC_ICON att1=15 att2=1\n"
      "  MCC_ICON att1=21 att2=1\n"
      "  MCC_DISPLAY_INDICATOR att1=1 att2=0\n"
      "  MCC_SKDISPLAY att1=1 att3=49 att4=12\n"
      "  MCC_GETKEY\n"
      "script indicators notrack\n"
      "  MCC_CLEAR_DISPLAYINVALID att2=0x1A\n"
      "  MCC_ICON att1=6 att2=1\n"
      "  MCC_ICON att1=4 att2=1\n"
      "  MCC_ICON att1=12 att2=1\n"
      "  MCC_ICON att1=25 att2=1\n"
      "  MCC_ICON att1=14 att2=1\n"
      "  MCC_ICON att1=13 att2=1\n"
      "  MCC_ICON att1=16 att2=1\n"
      "  MCC_ICON att1=23 att2=1\n"
      "  MCC_ICON att1=18 att2=1\n"
      "  MCC_ICON att1=22 att2=1\n"
      "  MCC_DISPLAY_INDICATOR att1=1 att2=0\n"
      "  MCC_GETKEY\n"
      "script pin_entry notrack\n"
      "  MCC_CLEAR_DISPLAYINVALID att2=0x1A\n"
      "  MCC_DISP_TITLE att2=46 att3=0 att4=0\n"
      "  MCC_SKDISPLAY att1=1 att3=26 att4=15\n"
      "  MCC_EDIT att2=7 att3=0xFFFF att4=46\n"
      "  MCC_EXIT\n";

  // An answer of the editor process, delivered as the dispatcher would.
  static uint8_t Deliver(RtkMessageId id, const void* body, size_t size) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(size)));
    // The message types begin with the RtkMessage header, so the copy skips that part of the body
    // and the header is filled in below. The size must be at least sizeof(RtkMessage), or the
    // subtraction wraps to a huge length.
    std::memcpy(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage),
                static_cast<const uint8_t*>(body) + sizeof(RtkMessage), size - sizeof(RtkMessage));
    m->op = id;
    m->tx = RtkAddress(0, PID_EDP);
    m->rx = RtkAddress(0, PID_MMI);
    RtkReceived r{};
    r.message = m;
    r.kind = kRtkReceivedMessage;
    lk2_30SaveMessage(&p_mes, &r);
    // The interpreter runs in this call, on the test's own thread, so the new state can be checked
    // as soon as Deliver returns.
    const uint8_t result = lk_RunInterpreter();
    RtkReleaseMemory(m);
    // The event is emptied once its message has been released, so that a later run does not find
    // this answer again.
    p_mes = LkEvent{};
    return result;
  }
};

TEST_F(IdleTest, TheSearchIndicationIsAskedForOnlyWhileUnregistered) {
  // Registration state 2 or a set registration indication hands the argument 7 back unchanged.
  // Network state 2 answers 1 without asking for a search. The last three rows do ask
  // (search_state 1): background 4 also requests a redraw, and screen tag 23 also clears the
  // working screen.
  struct Case {
    uint8_t reg_state, reg_indication, net_state, background, tag;
    uint8_t result, search_state, redraw, working;
  } const cases[] = {
      {2, 0, 0, 0, 0, 7, 0, 0, 9},  {0, 1, 0, 0, 0, 7, 0, 0, 9},  {0, 0, 2, 0, 0, 1, 0, 0, 9},
      {0, 0, 0, 0, 0, 1, 1, 0, 9},  {0, 0, 0, 4, 0, 1, 1, 1, 9},  {0, 0, 0, 0, 23, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The search state set by one row would otherwise still be there for the next.
    lk_idle_ResetItems();
    gs_look.v_UpdateIdleScreen = 0;
    gv_net_RegState = c.reg_state;
    gv_net_RegIndication = c.reg_indication;
    gv_net_State = c.net_state;
    SetBackground(c.background);
    gs_lk_Idle.idle_screen_tag = c.tag;
    // 9 is a mark: it must survive in the first five rows and become 0 in the row with tag 23.
    gs_lk_Idle.working_screen = 9;
    EXPECT_EQ(lk_idle_RequestSearchIndication(7), c.result);
    EXPECT_EQ(gs_lk_Idle.search_state, c.search_state);
    EXPECT_EQ(gs_look.v_UpdateIdleScreen, c.redraw);
    EXPECT_EQ(gs_lk_Idle.working_screen, c.working);
  }
}

TEST_F(IdleTest, SearchingReplacesTheNetworkLineForTwoSecondsAndTheOldNameComesBack) {
  SetLine("Orvex");
  lk_idle_ShowSearchingText();
  EXPECT_EQ(Line(), lk_get_text(kLkTextSearching));
  EXPECT_EQ(gs_lk_Idle.search_state, kLkSearchShown);
  // A freshly started timer reads one tick more than its period, which is why the test lets
  // kLkSearchTicks + 1 ticks pass before it looks for the expiry.
  EXPECT_EQ(RtkTimerExtractValue(MMI_IDLE_SEARCH_TIMER), kLkSearchTicks + 1);
  Ticks(kLkSearchTicks + 1);
  const auto expiries = Expiries(1);
  ASSERT_FALSE(expiries.empty());
  EXPECT_EQ(expiries.back(), MMI_IDLE_SEARCH_TIMER);
  // The saved name wins over the argument while the indication is shown. The call also ends the
  // indication, so the same call two lines on finds nothing to restore.
  EXPECT_STREQ(lk_idle_StopSearchingText("unused"), "Orvex");
  EXPECT_EQ(gs_lk_Idle.search_state, kLkSearchNone);
  // Nothing shown: the argument comes back.
  EXPECT_STREQ(lk_idle_StopSearchingText("unused"), "unused");
}

TEST_F(IdleTest, SearchingShownTwiceStaysUntilANameArrives) {
  SetLine("Orvex");
  lk_idle_ShowSearchingText();
  // The second call sets the state back to none but leaves "Searching" on the line. The saved name
  // must stay "Orvex"; saving again would store the word "Searching" as the network name.
  lk_idle_ShowSearchingText();
  EXPECT_EQ(gs_lk_Idle.search_state, kLkSearchNone);
  EXPECT_STREQ(gs_lk_Idle.saved_network_line, "Orvex");
  EXPECT_STREQ(lk_idle_StopSearchingText("unused"), "unused");
  EXPECT_EQ(Line(), lk_get_text(kLkTextSearching));
  // A name that arrives while "Searching" is shown is kept.
  lk_idle_ResetItems();
  SetLine("Orvex");
  lk_idle_ShowSearchingText();
  SetLine("4711");
  // The line no longer holds the "Searching" text, so the current "4711" is returned and not the
  // saved "Orvex".
  EXPECT_STREQ(lk_idle_StopSearchingText("unused"), "4711");
  // Registered: no indication at all.
  lk_idle_ResetItems();
  SetLine("4711");
  gv_net_RegState = 2;
  // With registration state 2 the call changes neither the line nor the timer.
  lk_idle_ShowSearchingText();
  EXPECT_EQ(Line(), "4711");
  EXPECT_EQ(RtkTimerExtractValue(MMI_IDLE_SEARCH_TIMER), 0u);
}

TEST_F(IdleTest, ARedrawRequestStartsTheRefreshTimerUnlessTheHandsetSwitchesOff) {
  gs_look.v_flag = FL_SWITCH_OFF;
  // Switching off blocks the request in two separate ways, by the flag in v_flag and by off_mode.
  // In both cases the answer is 0, and the first case also checks that no timer runs and no update
  // is asked for.
  EXPECT_EQ(lk_idle_RequestRedraw(), 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_IDLE_IN_TIMER), 0u);
  EXPECT_EQ(gs_look.v_UpdateIdleScreen, 0);
  gs_look.v_flag = 0;
  gs_lk_Idle.off_mode = 1;
  EXPECT_EQ(lk_idle_RequestRedraw(), 0);
  gs_lk_Idle.off_mode = 0;
  gs_lk_Idle.refresh_hold = 1;
  // An accepted request answers 1, marks the refresh as pending, drops an earlier hold and starts
  // the timer.
  EXPECT_EQ(lk_idle_RequestRedraw(), 1);
  EXPECT_EQ(gs_lk_Idle.refresh_tag, kLkRefreshPending);
  EXPECT_EQ(gs_lk_Idle.refresh_hold, 0);
  EXPECT_EQ(gs_lk_Idle.refresh_request, 0);
  EXPECT_EQ(gs_look.v_UpdateIdleScreen, 1);
  EXPECT_EQ(RtkTimerExtractValue(MMI_IDLE_IN_TIMER), kLkRefreshTicks + 1);
  lk_StopMmiTimer(MMI_IDLE_IN_TIMER);
  // An alert that held the refresh gives it back after 2 s.
  lk_idle_StartAlertTimeoutTimer();
  // The tag is still kLkRefreshPending from the request above, so the alert timeout starts
  // nothing. Only after the tag is set to kLkRefreshHeldByAlert does the same call clear it and
  // start the longer or shorter alert period.
  EXPECT_EQ(RtkTimerExtractValue(MMI_IDLE_IN_TIMER), 0u);
  gs_lk_Idle.refresh_tag = kLkRefreshHeldByAlert;
  lk_idle_StartAlertTimeoutTimer();
  EXPECT_EQ(gs_lk_Idle.refresh_tag, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_IDLE_IN_TIMER), kLkAlertRefreshTicks + 1);
}

TEST_F(IdleTest, ATextFitsOneLineUpTo128Pixels) {
  auto width = [](const std::string& s) {
    return lk_TextWidthCapped(s.c_str(), static_cast<uint16_t>(s.size()), kLkIdleLineFont);
  };
  // Texts of exactly 128 and 129 pixels from two characters' widths.
  std::string fits, over;
  // The search makes no assumption about the font. It puts n copies of a small letter first and
  // fills up with a capital until the next one would pass 129 pixels. With widths of 7 and 9, for
  // example, 8 + 8 letters give 56 + 72 = 128 pixels. The limit of 60 characters ends the filling
  // even if a letter had no width.
  for (char a = 'a'; a <= 'z' && (fits.empty() || over.empty()); ++a) {
    for (char b = 'A'; b <= 'Z' && (fits.empty() || over.empty()); ++b) {
      for (int n = 0; n < 40; ++n) {
        std::string s(static_cast<size_t>(n), a);
        while (width(s + b) <= 129 && s.size() < 60) s += b;
        if (fits.empty() && width(s) == 128) fits = s;
        if (over.empty() && width(s) == 129) over = s;
      }
    }
  }
  // If the font offers no text of exactly 128 or 129 pixels, the test fails here and does not go
  // on to check the limit with an empty string.
  ASSERT_FALSE(fits.empty());
  ASSERT_FALSE(over.empty());
  EXPECT_EQ(lk_idle_TextFitsOneLine(fits.c_str()), 1);
  EXPECT_EQ(lk_idle_TextFitsOneLine(over.c_str()), 0);
  // The empty text counts as fitting.
  EXPECT_EQ(lk_idle_TextFitsOneLine(""), 1);
}

TEST_F(IdleTest, BatteryInformationStaysPendingWhileRequestedAndNotLocked) {
  // Neither the flag nor the request is set yet, so nothing is pending.
  EXPECT_EQ(lk_IsBatteryInfoPending(), 0);
  gs_look.v_flag = FL_DISPLAY_BATTERY_INFO;
  gs_lk_Idle.battery_info_request = 1;
  EXPECT_EQ(lk_IsBatteryInfoPending(), 1);
  gs_lk_Idle.battery_info_lock = 1;
  // The question has a side effect: when it finds the lock set, it also clears the flag and the
  // request. The two checks below depend on this call having been made.
  EXPECT_EQ(lk_IsBatteryInfoPending(), 0);
  EXPECT_EQ(gs_look.v_flag.load() & FL_DISPLAY_BATTERY_INFO, 0u);
  EXPECT_EQ(gs_lk_Idle.battery_info_request, 0);
}

TEST_F(IdleTest, NoMissedCallNoticeWithoutCallsOrOnALockedKeypad) {
  Run("idle_base");
  lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
  // The copy is taken after the flush, so it holds the finished idle screen. Both calls below, one
  // with a count of 0 and one with 3 calls on a locked keypad, must leave the page identical to
  // it.
  std::vector<uint16_t> before(vScreenMem, vScreenMem + kLcdPagePixels);
  lk_idle_ShowMissedCalls();
  gv_call_MissedCount = 3;
  gs_look.v_flag = FL_KEYPAD_LOCKED;
  lk_idle_ShowMissedCalls();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), vScreenMem));
}

TEST_F(IdleTest, TheIdleScreenShowsSearchingAndTheIndicators) {
  Run("idle_base");
  SetLine("Orvex");
  lk_idle_ShowSearchingText();
  // lk_idle_ShowSearchingText changes the text of the line, not the picture, so the line is drawn
  // separately.
  DrawNetworkLine();
  ExpectGolden("idle_searching");
  EXPECT_STREQ(lk_idle_StopSearchingText(nullptr), "Orvex");
  // DrawNetworkLine reads gs_lk_Idle.network_line, so the second picture depends on the stop call
  // having put "Orvex" back there and not merely returned it.
  DrawNetworkLine();
  ExpectGolden("idle_network_name");
}

TEST_F(IdleTest, MissedCallsAreCountedInTheNotice) {
  Run("idle_base");
  SetLine("4711");
  DrawNetworkLine();
  gv_call_MissedCount = 1;
  lk_idle_ShowMissedCalls();
  ExpectGolden("idle_missed_call");
  // The base screen is drawn again so that the first notice does not show through under the
  // second. The counts 1 and 12 cover the notice for a single call and for several.
  Run("idle_base");
  DrawNetworkLine();
  gv_call_MissedCount = 12;
  lk_idle_ShowMissedCalls();
  ExpectGolden("idle_missed_calls");
}

// ---- Indicators ------------------------------------------------------------------

TEST_F(IdleTest, IndicatorTypesSetTheirSlotsAndSteps) {
  // Several types share one slot and differ in the step: types 0, 2, 3 and 4 use slot 13, and 17
  // and 18 use slot 10. Types 5, 26, 36 and 41 have no indicator and give slot 0 with step 0. Type
  // 6 also gives slot 0, so the step tells the two apart.
  struct Case {
    uint8_t type, slot, step;
  } const cases[] = {
      {0, 13, 1}, {2, 13, 3}, {3, 13, 4}, {4, 13, 4}, {6, 0, 1}, {11, 0, 6}, {12, 1, 1}, {13, 3, 1},
      {14, 4, 1}, {15, 5, 1}, {17, 10, 2}, {18, 10, 1}, {19, 7, 1}, {20, 12, 1}, {22, 12, 3}, {23, 8, 1},
      {25, 2, 1}, {37, 14, 1}, {40, 14, 4}, {5, 0, 0}, {26, 0, 0}, {36, 0, 0}, {41, 0, 0},
  };
  for (const Case& c : cases) {
    // 99 is not an expected result, so an output that the call leaves unwritten shows up as a
    // failure.
    uint8_t slot = 99, step = 99;
    lk_IndicatorOfType(c.type, &slot, &step);
    EXPECT_EQ(slot, c.slot) << int(c.type);
    EXPECT_EQ(step, c.step) << int(c.type);
  }
  LkSmsServices sms{};
  // The step of type 16 comes from the bound SMS service and not from a fixed value, so the 3
  // returned here must come out as the step.
  sms.voicemail_step = [] { return uint8_t{3}; };
  lk_BindSmsServices(sms);
  uint8_t slot = 0, step = 0;
  lk_IndicatorOfType(16, &slot, &step);
  EXPECT_EQ(slot, 6);
  EXPECT_EQ(step, 3);
  // The binding is global and would otherwise still answer in later tests.
  lk_ResetSmsServices();
}

TEST_F(IdleTest, SlotsClampTheirStepsAndTheFieldGaugeStaysOn) {
  lk_ConvertIndicator(1, 1);
  // Switching type 0 off leaves slot 13 on, at step 2 from type 1. The gauge keeps its last value
  // where other slots go dark.
  lk_ConvertIndicator(0, 0);
  EXPECT_EQ(gs_lk_Indicators[13].state, kLkIndicatorOn);
  EXPECT_EQ(gs_lk_Indicators[13].current_step, 2);
  // The arguments are slot, state, step and number of flash steps. Step 9 is cut to 4 for slot 13,
  // and 9 flash steps are cut to 5 for slot 6.
  lk_SetIndicator(13, 1, 9, 0);
  EXPECT_EQ(gs_lk_Indicators[13].current_step, 4);
  lk_SetIndicator(6, 2, 0, 9);
  EXPECT_EQ(gs_lk_Indicators[6].flash_steps, 5);
  // Type 18 wins over type 17.
  lk_ConvertIndicator(18, 1);
  // Both types use slot 10, type 18 with step 1 and type 17 with step 2. The step must still be 1
  // after this call.
  lk_ConvertIndicator(17, 1);
  EXPECT_EQ(gs_lk_Indicators[10].current_step, 1);
  // Off at network state 2 shows the logout indicator steady.
  gv_net_State = 2;
  // Switching type 18 off does not darken the slot while the network state is 2; it changes to
  // step 2. The same call at network state 0 turns it off.
  lk_ConvertIndicator(18, 0);
  EXPECT_EQ(gs_lk_Indicators[10].state, kLkIndicatorOn);
  EXPECT_EQ(gs_lk_Indicators[10].current_step, 2);
  gv_net_State = 0;
  lk_ConvertIndicator(18, 0);
  EXPECT_EQ(gs_lk_Indicators[10].state, kLkIndicatorOff);
  // 7 is none of the states used here (off, on, flashing), and the slot stays off.
  lk_ConvertIndicator(15, 7);
  EXPECT_EQ(gs_lk_Indicators[5].state, kLkIndicatorOff);
}

TEST_F(IdleTest, OneTimerFlashesEverySlotUntilTheLastStops) {
  lk_ConvertIndicator(16, 2);  // voicemail, step 0: one flash step
  LkSmsServices sms{};
  sms.voicemail_step = [] { return uint8_t{2}; };
  lk_BindSmsServices(sms);
  // The number of flash steps is the service's step plus one: 2 gives 3, for the steps 0, 1 and 2.
  lk_ConvertIndicator(16, 2);
  EXPECT_EQ(gs_lk_Indicators[6].state, kLkIndicatorFlashing);
  EXPECT_EQ(gs_lk_Indicators[6].flash_steps, 3);
  EXPECT_EQ(RtkTimerExtractValue(MMI_INDICATOR_FLASH_TIMER), kLkIndicatorFlashTicks + 1);
  Ticks(10);
  // A second flashing slot with no new flash cycle keeps the timer's phase.
  lk_SetIndicator(12, 2, 0, 0);
  // Ten ticks have passed, and the second slot must not restart the countdown, or the slot already
  // flashing would lose its rhythm.
  EXPECT_EQ(RtkTimerExtractValue(MMI_INDICATOR_FLASH_TIMER), kLkIndicatorFlashTicks + 1 - 10);
  gs_lk_Indicators[6].current_step = 0;
  // The flash step is called directly instead of waiting for the timer. With 3 flash steps the
  // three calls go 0 to 1, 1 to 2 and 2 back to 0.
  lk_FlashIndicators();
  EXPECT_EQ(gs_lk_Indicators[6].current_step, 1);
  lk_FlashIndicators();
  lk_FlashIndicators();
  EXPECT_EQ(gs_lk_Indicators[6].current_step, 0);
  // The field gauge skips its empty step.
  lk_SetIndicator(13, 2, 2, 3);
  // Slot 13 stands at step 2 of 3, so the next step would wrap to 0. It goes on to 1 instead.
  lk_FlashIndicators();
  EXPECT_EQ(gs_lk_Indicators[13].current_step, 1);
  lk_SetIndicator(13, 1, 2, 0);
  lk_SetIndicator(12, 0, 0, 0);
  // Slots 13 and 12 no longer flash, but slot 6 still does, so the timer must run on. It stops
  // when slot 6 is switched off as well.
  EXPECT_NE(RtkTimerExtractValue(MMI_INDICATOR_FLASH_TIMER), 0u);
  lk_SetIndicator(6, 0, 0, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_INDICATOR_FLASH_TIMER), 0u);
  lk_ResetSmsServices();
}

TEST_F(IdleTest, SharedPlacesHideEachOther) {
  // Types 13, 15 and 14 use slots 3, 5 and 4. The two rows differ in type 14 alone, so the
  // pictures show what it covers.
  struct Case {
    std::vector<uint8_t> on;
    const char* golden;
  } const cases[] = {
      {{13, 15, 14}, "indicators_mms_memory"},
      {{13, 15}, "indicators_mms"},
  };
  for (const Case& c : cases) {
    lk_InitIndicatorTable();
    for (uint8_t type : c.on) lk_ConvertIndicator(type, 1);
    FillBoxColor(0, 0, 128, 128, 0x0000);
    lk_DrawIndicatorBar(1, 0);
    ExpectGolden(c.golden);
  }
  // The table is not reset before the script, so types 13 and 15 are still on from the last row
  // when it starts.
  Run("indicators");
  ExpectGolden("indicators_all");
}


// ---- Organizer displays ------------------------------------------------------------

void SetClock(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute) {
  // The interrupt thread is started by the first test that needs the clock. Later calls find a
  // valid handle and go straight to writing the time.
  if (pmu_Handle() < 0) {
    gv_hw_HeciTaskNumber = 0;  // the interrupt thread forwards nothing
    ASSERT_EQ(pmu_StartInterruptThread(), 0);
    // The thread opens its handle some time after the start call returns, so the loop polls once a
    // millisecond, for about ten seconds at the least, before it gives up.
    for (int i = 0; i < 10000 && pmu_Handle() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(pmu_Handle(), 0);
  }
  // The clock record holds a two-digit year, so 2026 is written as 26. The weekday is worked out
  // from the full year before the century is dropped.
  ASSERT_EQ(clk_WriteRtc(RtcRecord{0, minute, hour, lk_DayOfWeek(year, month, day), day, month,
                                   static_cast<uint8_t>(year % 100)}),
            1);
}

TEST_F(IdleTest, MonthsStepAcrossTheYearsWithTheYearWrapping) {
  // Years run from 1 to 9999 and wrap at both ends: December 9999 plus one month is January of
  // year 1, and January of year 1 minus one month is December 9999.
  struct Case {
    uint16_t year;
    uint8_t month;
    int step;
    uint16_t want_year;
    uint8_t want_month;
  } const cases[] = {
      {9999, 12, 1, 1, 1}, {1, 1, -1, 9999, 12}, {2026, 12, 1, 2027, 1}, {2027, 1, -1, 2026, 12}, {2026, 5, 1, 2026, 6},
  };
  for (const Case& c : cases) {
    uint16_t y = c.year;
    uint8_t m = c.month;
    lk_StepMonth(&y, &m, c.step);
    EXPECT_EQ(y, c.want_year);
    EXPECT_EQ(m, c.want_month);
  }
}

TEST_F(IdleTest, WorldTimeOffsetsCountDaylightSavingAndCarryAcrossDays) {
  gs_lk_WorldTime = LkWorldTime{};
  gs_lk_WorldTime.local = 2;      // Paris
  gs_lk_WorldTime.selected = 19;  // New York
  gs_lk_WorldTime.dst[19] = 1;
  // New York is six hours behind Paris (-5 against +1). Its daylight saving adds one hour, which
  // leaves -5.
  EXPECT_EQ(lk_WorldTimeDifference(), -5);
  struct Case {
    int hours;
    const char* text;
  } const texts[] = {{0, "+ 0"}, {9, "+ 9"}, {10, "+10"}, {-1, "- 1"}, {-5, "- 5"}, {-10, "-10"}, {12, "+12"}};
  // The sign comes first and the number takes two places, filled with a space, so offsets of one
  // and two digits have the same length.
  for (const Case& c : texts) {
    char out[8];
    lk_FormatZoneOffset(out, sizeof out, c.hours);
    EXPECT_STREQ(out, c.text);
  }
  // The rows cover the wrap at both ends of the calendar, the leap day (1 March 2024, 2 o'clock,
  // minus 3 is 29 February, 23 o'clock), a change within one day, and a 30-day month (30 April, 20
  // + 12 = 32, is 1 May, 8 o'clock).
  struct Carry {
    RtcDateRecord date;
    uint8_t hour;
    int add;
    uint16_t year;
    uint8_t month, day, want_hour;
  } const carries[] = {
      {{9999, 12, 31, 0}, 23, 2, 1, 1, 1, 1},     {{1, 1, 1, 0}, 0, -1, 9999, 12, 31, 23},
      {{2024, 3, 1, 0}, 2, -3, 2024, 2, 29, 23},  {{2026, 12, 28, 0}, 7, -5, 2026, 12, 28, 2},
      {{2026, 4, 30, 0}, 20, 12, 2026, 5, 1, 8},
  };
  for (const Carry& c : carries) {
    RtcDateRecord d = c.date;
    RtcTimeRecord t{0, 30, c.hour, 0, 0};
    lk_AddHours(&d, &t, c.add);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
    EXPECT_EQ(t.hour, c.want_hour);
  }
}

TEST_F(IdleTest, AtMidnightOnTheFirstTheShownPreviousMonthMovesOn) {
  SetClock(2027, 1, 1, 0, 0);
  RtcDateRecord shown{2026, 12, 5, 0};
  // The clock stands at 00:00 on the first, and the shown December is the month just ended, so it
  // moves to January together with the year. The October record below is not the previous month
  // and stays.
  lk_CalendarAdvanceMonth(&shown);
  EXPECT_EQ(shown.year, 2027);
  EXPECT_EQ(shown.month, 1);
  EXPECT_EQ(shown.day_of_week, 1);
  RtcDateRecord other{2026, 10, 5, 0};
  lk_CalendarAdvanceMonth(&other);
  EXPECT_EQ(other.month, 10);
  SetClock(2027, 1, 1, 0, 1);
  // One minute past midnight nothing moves. The 9 is a mark that shows the weekday field was not
  // rewritten either.
  RtcDateRecord later{2026, 12, 5, 9};
  lk_CalendarAdvanceMonth(&later);
  EXPECT_EQ(later.month, 12);
  EXPECT_EQ(later.day_of_week, 9);
}

TEST_F(IdleTest, TheIdleCalendarDrawsTheDateLineAndTheMonth) {
  SetClock(2026, 12, 28, 7, 15);
  gv_org_TimeFormat = 0;
  std::memset(ga_org_DayFlags, 0, kOrgDayFlagBytes);
  // There are four flag bytes to a day, so day n starts at 4 * (n - 1): the 24th at byte 92, and
  // the 31st at byte 120. The second entry sets that day's third byte.
  ga_org_DayFlags[4 * 23] = 1;      // the 24th
  ga_org_DayFlags[4 * 30 + 2] = 2;  // the 31st
  Run("idle_base");
  gs_lk_IdleCalendar = {2026, 12, kLkCalendarWhole};
  lk_DisplayIdleCalendar();
  EXPECT_EQ(gs_lk_IdleCalendar.mode, kLkCalendarWhole);
  ExpectGolden("idle_calendar");
  // Only the date line, with "Searching" asked for.
  Run("idle_base");
  SetLine("4711");
  // This only asks for the indication (search_state 1). lk_DisplayIdleCalendar is what carries it
  // out, so the check for kLkSearchShown has to follow the drawing.
  lk_idle_RequestSearchIndication(0);
  gs_lk_IdleCalendar.mode = kLkCalendarLine;
  lk_DisplayIdleCalendar();
  EXPECT_EQ(gs_lk_Idle.search_state, kLkSearchShown);
  DrawNetworkLine();
  ExpectGolden("idle_date_line_searching");
  // The day flags are shared by the calendar tests, so the marks are removed again.
  std::memset(ga_org_DayFlags, 0, kOrgDayFlagBytes);
}

TEST_F(IdleTest, TheMonthViewOfSeptember1752SkipsTheLostDays) {
  std::memset(ga_org_DayFlags, 0, kOrgDayFlagBytes);
  ga_org_DayFlags[4 * 2] = 3;  // the third cell: the 14th
  ClearAll();
  gs_lk_MonthView = LkMonthView{};
  gs_lk_MonthView.year = 1752;
  gs_lk_MonthView.month = 9;
  gs_lk_MonthView.selected = 3;
  // redraw is set once, for the first drawing. It is not set again before the second, which is how
  // that call comes to repaint the changed parts alone.
  gs_lk_MonthView.redraw = 2;
  lk_DisplayCalendarMonth();
  // 2 September 1752 was followed by the 14th, so 11 of the 30 days are missing and 19 remain.
  // Cells and dates therefore part from the third cell on. The month began on a Tuesday, counted
  // as 2.
  EXPECT_EQ(gs_lk_MonthView.days, 19);
  EXPECT_EQ(gs_lk_MonthView.first_weekday, 2);
  ExpectGolden("month_1752_09");
  // The selection moves: only the cells and counters are redrawn.
  gs_lk_MonthView.selected = 4;
  lk_DisplayCalendarMonth();
  ExpectGolden("month_1752_09_moved");
  std::memset(ga_org_DayFlags, 0, kOrgDayFlagBytes);
}

TEST_F(IdleTest, TheWorldTimeAndTheCountdownScreens) {
  SetClock(2026, 12, 28, 7, 15);
  gv_org_DateFormat = 0;
  gv_org_TimeFormat = 0;
  ClearAll();
  gs_lk_WorldTime = LkWorldTime{};
  gs_lk_WorldTime.local = 2;
  gs_lk_WorldTime.selected = 19;
  // With a difference of -5 hours, 7:15 in Paris is 2:15 on the same day in New York.
  gs_lk_WorldTime.dst[19] = 1;
  lk_DisplayWorldTime();
  ExpectGolden("world_time_new_york");
  ClearAll();
  gs_lk_Countdown = LkCountdown{};
  // The countdown is held in hundredths of a second: one hour is 360000 and 30 minutes are 180000.
  // The extra 99 must be cut off and not rounded up, so the text is 01:30:00 and not 01:30:01.
  gs_lk_Countdown.preset = 1 * 360000 + 30 * 6000 + 99;
  gs_lk_Countdown.redraw_picture = gs_lk_Countdown.redraw_time = gs_lk_Countdown.redraw_softkeys = 1;
  lk_DisplayCountdownTimer();
  ExpectGolden("countdown");
  char text[12];
  lk_FormatCountdown(text, sizeof text, gs_lk_Countdown.preset);
  EXPECT_STREQ(text, "01:30:00");
}

// ---- Edit display ---------------------------------------------------------------

LkEditLayout Layout(LookRect frame, LookRect text, uint8_t frame_flag, uint8_t scrollbar, LkTextStyle style) {
  LkEditLayout l{};
  const uint16_t f[4] = {static_cast<uint16_t>(frame.x), static_cast<uint16_t>(frame.y),
                         static_cast<uint16_t>(frame.width), static_cast<uint16_t>(frame.height)};
  const uint16_t t[4] = {static_cast<uint16_t>(text.x), static_cast<uint16_t>(text.y),
                         static_cast<uint16_t>(text.width), static_cast<uint16_t>(text.height)};
  // The layout keeps its rectangles as four 16-bit numbers in the order x, y, width, height, and
  // its style as raw bytes. The arrays above must keep that order, and the coordinates must not be
  // negative, because the casts would wrap them.
  std::memcpy(l.frame, f, sizeof f);
  std::memcpy(l.text, t, sizeof t);
  l.frame_flag = frame_flag;
  l.scrollbar_flag = scrollbar;
  l.cursor_kind = kLkCursorLine;
  std::memcpy(l.style, &style, sizeof style);
  return l;
}

LkEditLayout PlainLayout() {
  LkTextStyle style{};
  style.font = 2;
  style.valign = kLkAlignTop;
  style.mode = kLkWrapChars;
  // The text area is 2 pixels in from the frame on the left and on the right (2 + 124 + 2 = 128).
  // Wrapping by characters makes a long text run over several lines.
  return Layout({0, 20, 128, 90}, {2, 20, 124, 90}, 0, 1, style);
}

LkEditLayout CodeLayout() {
  LkTextStyle style{};
  style.font = 3;
  style.valign = kLkAlignMiddle;
  style.halign = 1;
  style.mode = kLkWrapSingle;
  // The box is centred on the screen, with 11 + 106 + 11 = 128 pixels. Frame and text share one
  // rectangle, and the text stays on a single line.
  return Layout({11, 84, 106, 20}, {11, 84, 106, 20}, 1, 0, style);
}

TEST_F(IdleTest, ALabelTooWideIsCutAndTheSingleLineFollowsTheCursor) {
  // The text is cut in place, so it has to be a writable array and not a literal. The return value
  // is the length that was kept.
  char fits[] = "Options";
  EXPECT_EQ(lk_PackedString(fits, 100, 4), 7u);
  EXPECT_STREQ(fits, "Options");
  char wide[] = "ABCDEFGHIJKLMNOPQRST";
  const size_t kept = lk_PackedString(wide, 50, 4);
  EXPECT_LT(kept, 20u);
  EXPECT_GT(kept, 0u);
  EXPECT_LE(lk_TextWidthCapped(wide, static_cast<uint16_t>(kept), 4), 50);
  EXPECT_EQ(lk_PackedString(nullptr, 50, 4), 0u);
  // A line that starts at 5 and shows 10 characters covers positions 5 to 14. Position 14 changes
  // nothing, 15 moves the start to 15 - 10 + 1 = 6, and a position before the start becomes the
  // new start.
  struct Case {
    uint16_t first, shown, position, want;
  } const cases[] = {{5, 10, 4, 4}, {5, 10, 14, 5}, {5, 10, 15, 6}, {0, 10, 9, 0}, {3, 10, 0, 0}};
  for (const Case& c : cases) {
    uint16_t first = c.first;
    lk_ScrollToCursorSingle(&first, c.shown, c.position);
    EXPECT_EQ(first, c.want) << c.position;
  }
  // Whether 12 is an exit key depends on the second argument: it is one with 0 and not with 20,
  // while 46 is one even with 20.
  EXPECT_TRUE(lk_IsExitSoftkey(12, 0));
  EXPECT_FALSE(lk_IsExitSoftkey(12, 20));
  EXPECT_TRUE(lk_IsExitSoftkey(46, 20));
  EXPECT_FALSE(lk_IsExitSoftkey(49, 0));
}

TEST_F(IdleTest, TheCursorMovesBetweenLinesButNotPastTheEnds) {
  LkEditDisplay d{};
  d.cursor_override = 255;
  const char* text = "Meeting at ten in the large room of the second floor";
  lk_InitEditDisplay(&d, PlainLayout(), text, 3, 0);
  // The moves below need several lines, and items[1] is read, so the test stops here if the text
  // did not wrap.
  ASSERT_GE(d.lines.line_count, 3);
  EXPECT_EQ(lk_MoveCursorLine(&d, 4), 0);
  EXPECT_EQ(lk_MoveCursorLine(&d, 7), 0);
  EXPECT_EQ(lk_MoveCursorLine(&d, 5), 1);
  // The cursor keeps its column: it was 3 characters into the first line and must be 3 into the
  // second.
  EXPECT_EQ(d.cursor.position, d.lines.items[1].start + 3);
  while (lk_MoveCursorLine(&d, 5) == 1) {
  }
  EXPECT_EQ(d.lines.cursor_line, d.lines.line_count - 1);
  EXPECT_EQ(lk_MoveCursorLine(&d, 5), 0);
  // The reset stops the cursor timer that lk_InitEditDisplay started. TearDown does not stop that
  // timer, so a test that opens an edit display has to do this itself.
  lk_ResetEditDisplay(&d);
  EXPECT_EQ(RtkTimerExtractValue(MMI_DISPLAY_CURSOR), 0u);
}

TEST_F(IdleTest, AnEditorScreenWithItsTextCursorAndInputSoftkeys) {
  ClearAll();
  Reg_Draw_Title(lk_get_text(46), 0, 0);
  LkEditDisplay d{};
  d.cursor_override = 255;
  // The text is 27 characters long, so the cursor stands behind the last one. The count given to
  // the softkeys below is the same number.
  lk_InitEditDisplay(&d, PlainLayout(), "Meeting at ten in room 4711", 27, 0);
  EXPECT_NE(RtkTimerExtractValue(MMI_DISPLAY_CURSOR), 0u);
  lk_DrawEditDisplay(&d);
  LkInputSoftkeys k{};
  k.editor_type = 26;
  k.editor_kind = 19;
  k.input_mode = 2;
  k.shift_state = 1;
  k.count = 27;
  k.left_id = 49;
  k.right_id = 12;
  k.has_text = true;
  InputSoftkey_Display(k, 0);
  ExpectGolden("edit_text");
  lk_ResetEditDisplay(&d);

  // A code entry: the digits masked, centred in the framed box.
  ClearAll();
  // The display object is used again after its reset. kLkDisplaySecret masks the digits in the
  // picture.
  lk_InitEditDisplay(&d, CodeLayout(), "1234", 4, kLkDisplaySecret);
  lk_DrawEditDisplay(&d);
  LkInputSoftkeys code{};
  code.editor_kind = 1;
  code.left_id = 26;
  code.right_id = 15;
  code.has_text = true;
  InputSoftkey_Display(code, 0);
  ExpectGolden("edit_code");
  lk_ResetEditDisplay(&d);
}

TEST_F(IdleTest, AnEmptyBannerSettingShowsTheBuiltInText) {
  // A block of zeros counts as no setting, and the built-in text is used.
  std::memset(hfd2_30ReadBlockNameInRamImage(0x0F09), 0, 64);
  ClearAll();
  EXPECT_STREQ(lk_LoadBannerText(1), kLkDefaultBanner);
  ExpectGolden("banner_default");
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(0x0F09);
  const char owner[] = "Ada";
  for (size_t i = 0; i < 3; ++i) {
    // The block stores two bytes for each character, high byte first, so "A" is 0x00 0x41. "Ada"
    // takes six bytes, and the zeros left from the memset end the text.
    block[2 * i] = 0;
    block[2 * i + 1] = static_cast<uint8_t>(owner[i]);
  }
  EXPECT_STREQ(lk_LoadBannerText(0), "Ada");
  std::memset(block, 0, 64);
}

TEST_F(IdleTest, ThePinEditorOpenedByAScriptShowsItsDigitsMasked) {
  Run("pin_entry");
  // The script halts until the editor process confirms that the editor is open. The confirmation
  // must come before the echo, because it moves the state on to MCC_EDIT_S.
  ASSERT_EQ(gs_look.s_me.state, MCC_EDIT_START_S);
  EdpInitCnf cnf{};
  cnf.editor_id = 1;
  cnf.cursor = 0;
  cnf.cursor_type = 255;
  Deliver(APPI_EDP_INIT_EDITOR_CNF, &cnf, sizeof cnf);
  ASSERT_EQ(gs_look.s_me.state, MCC_EDIT_S);
  EdpEchoInd echo{};
  echo.editor_id = 1;
  echo.cursor_type = 255;
  echo.last_key_info = 1;
  std::snprintf(echo.text, sizeof echo.text, "4711");
  echo.length = 4;
  echo.cursor = 4;
  Deliver(APPI_EDP_EDITOR_ECHO_IND, &echo, sizeof echo);
  // The editor keeps the digits in the clear; they are masked when they are drawn, which the
  // picture checks.
  EXPECT_STREQ(gs_Editor.text, "4711");
  ExpectGolden("edit_pin_script");
  lk2_ClearEditorDisplay();
}

TEST_F(IdleTest, TheStopwatchKeepsItsLapsAndTheAlarmScreensShowTheAlarm) {
  gv_org_TimeFormat = 0;
  ClearAll();
  gs_lk_Stopwatch = LkStopwatch{};
  lk_SetGlobalTimerMicroseconds(0);
  lk_DisplayStopwatch(1);
  EXPECT_NE(RtkTimerExtractValue(MMI_STOPWATCH_TIMER), 0u);
  // The global timer is set by hand so that the laps are exact. A lap is kept in hundredths of a
  // second, so 12340000 microseconds become 1234.
  lk_SetGlobalTimerMicroseconds(12'340'000);  // 12.34 s
  lk_DisplayStopwatch(2);
  lk_SetGlobalTimerMicroseconds(75'010'000);  // 1:15.01
  lk_DisplayStopwatch(3);
  EXPECT_EQ(gs_lk_Stopwatch.laps[0], 1234u);
  // Laps count from the start and not from the lap before: 75.01 s is stored as 7501, not as the
  // difference of 6267.
  EXPECT_EQ(gs_lk_Stopwatch.laps[1], 7501u);
  ExpectGolden("stopwatch_laps");
  lk_DisplayStopwatch(5);
  EXPECT_EQ(RtkTimerExtractValue(MMI_STOPWATCH_TIMER), 0u);

  // The alarm is set for 6:45 on chosen days. 0x3E has bits 1 to 5 set, which makes five days.
  const OrgAlarm weekdays{1, 6, 45, 2, kOrgAlarmOnDays, 0x3E};
  ASSERT_TRUE(HEE_WriteAlarm(1, &weekdays));
  ClearAll();
  lk_DisplayAlarm(1);
  ExpectGolden("alarm_weekdays");
  ClearAll();
  lk_DisplayAlarmOut(LkAlertRecord{0, 1, 0, 0});
  ExpectGolden("alarm_ringing");
  const OrgAlarm off{};
  // Alarm 1 is in the store, which outlives this test, so it is overwritten with an empty one.
  HEE_WriteAlarm(1, &off);
  // The answer follows from the interpreter's state, so setting the state is enough and no alert
  // has to be opened.
  gs_look.s_me.state = MCC_DISP_TIME_OUT_S;
  EXPECT_EQ(lk_IsAlertScreen(), 1);
  gs_look.s_me.state = MCC_GETKEY_S;
  EXPECT_EQ(lk_IsAlertScreen(), 0);
}

TEST_F(IdleTest, TheCalculatorAndTheConverterScreens) {
  ClearAll();
  lk_DisplayCalculator(LkCalculatorView{"12*(3+4)", '7', 0, 1, 2});
  ExpectGolden("calculator");
  ClearAll();
  lk_DisplayConverter(LkConverterView{1, 1, 0, 3, "2.5", '#'});
  ExpectGolden("converter_length");
  EXPECT_EQ(lk_ConverterUnitCount(0), 13);
  EXPECT_EQ(lk_ConverterUnitCount(5), 2);
  // Category 6 has no units and gives 0.
  EXPECT_EQ(lk_ConverterUnitCount(6), 0);
}

TEST_F(IdleTest, TheEntryViewOfAToDoAndOfACall) {
  gv_org_DateFormat = 0;
  gv_org_TimeFormat = 0;
  OrgRecord todo{};
  todo.kind = 1;
  todo.year = 2026;
  todo.month = 12;
  todo.day = 31;
  todo.hour = 18;
  todo.minute = 30;
  // The alarm has its own time, here 18:00, half an hour before the entry's 18:30. The call entry
  // further down has no alarm and leaves its minute at 0.
  todo.alarm_on = 1;
  todo.alarm_hour = 18;
  todo.alarm_minute = 0;
  todo.tone = 1;
  ClearAll();
  lk_DrawMemo(todo, 0, 2, 5);
  ExpectGolden("memo_todo");
  OrgRecord call{};
  call.kind = 2;
  call.year = 2027;
  call.month = 1;
  call.day = 4;
  call.hour = 9;
  std::snprintf(call.number, sizeof call.number, "4712");
  ClearAll();
  lk_DrawMemo(call, 1, 1, 1);
  ExpectGolden("memo_call_from_alarm");
  // No entry: nothing is drawn.
  ClearAll();
  lk_DisplayMemo(0);
  lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
  // The page was cleared to white, so one pixel in the middle that is still 0xFFFF stands for a
  // picture that was not drawn.
  EXPECT_EQ(vScreenMem[64 * kLcdWidth + 64], 0xFFFF);
}

TEST_F(IdleTest, TheStoredMessageEditorIsEndedOnceAndItsStoreCleared) {
  gs_lk_TsnEditor = LkTsnEditorStore{};
  // started is 0, so the call must leave the editor alone.
  lk_DestroyTSNEditor();  // not started: nothing
  EXPECT_EQ(gs_Editor.active, 0);
  gs_lk_TsnEditor = LkTsnEditorStore{56, 3, 1, 0};
  EXPECT_EQ(lk_GetTypeTsnContext(), 0);
  // No stored context holds the editor, so it is closed and the whole store is cleared, including
  // its type.
  lk_DestroyTSNEditor();
  EXPECT_EQ(gs_lk_TsnEditor.started, 0);
  EXPECT_EQ(gs_lk_TsnEditor.editor_type, 0);
  EXPECT_EQ(gs_Editor.active, 0);  // closed again
  // Held by a stored context: only that context is discarded.
  gs_lk_TsnEditor = LkTsnEditorStore{56, 3, 1, 2};
  EXPECT_EQ(lk_GetTypeTsnContext(), 2);
  lk_DestroyTSNEditor();
  EXPECT_EQ(gs_lk_TsnEditor.started, 0);
  // With context 2 holding the editor, started is cleared but the type 56 stays. This is the
  // visible difference from the direct case above.
  EXPECT_EQ(gs_lk_TsnEditor.editor_type, 56);
  EXPECT_EQ(gs_Editor.active, 0);
}

}  // namespace
}  // namespace looktest
