// The menu opcodes on assembled scripts: moving through a menu with the
// navigation keys (wrap-around, the window of five rows), digits, the two
// sets of positions, hidden items, the menu stack and its bound, dynamic
// menus, and the assembler's checks of the walks back.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_menu_icon.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/look_fixture.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"
#include "tests/handset_app/MMI/look/service_recorder.h"
#include "tools/mccasm/mcc_asm.h"

namespace looktest {
namespace {

constexpr uint8_t kDown = 5;
constexpr uint8_t kUp = 4;
constexpr uint8_t kChoose = 14;

// A level-1 menu of seven items; item n's script marks net task 100 + n
// and returns to the menu. Item 3's operation is 0xFFFF.
constexpr const char* kMenu =
    "script menu notrack\n"
    "  MCC_MENU att2=354 att3=7 att4=1\n"
    "  MCC_NAVIGSA att1=cal att2=1 att5=46 link=c0\n"
    "  MCC_NAVIGA att1=cal att2=2 att5=47 link=c1\n"
    "  MCC_NAVIGA att1=cal att2=3 att5=48 link=c2\n"
    "  MCC_NAVIGA att1=cal att2=0xFFFF att5=239 link=c3\n"
    "  MCC_NAVIGA att1=cal att2=5 att5=359 link=c4\n"
    "  MCC_NAVIGA att1=cal att2=6 att5=481 link=c5\n"
    "  MCC_NAVIGEA att1=cal att2=7 att5=482 link=c6\n"
    "  MCC_TASK att1=net att2=99\n"
    "  MCC_RETMENU att1=1\n"
    "c0: MCC_TASK att1=net att2=100\n  MCC_RETMENU att1=1\n"
    "c1: MCC_TASK att1=net att2=101\n  MCC_RETMENU att1=1\n"
    "c2: MCC_TASK att1=net att2=102\n  MCC_RETMENU att1=1\n"
    "c3: MCC_TASK att1=net att2=103\n  MCC_RETMENU att1=1\n"
    "c4: MCC_TASK att1=net att2=104\n  MCC_GETKEY att3=0xFFFF\n  MCC_RETMENU att1=1\n"
    "c5: MCC_TASK att1=net att2=105\n  MCC_RETMENU att1=1\n"
    "c6: MCC_TASK att1=net att2=106\n  MCC_GETKEY att3=0xFFFF\n  MCC_RETMENU att1=1\n";

class MenuTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    gs_look.v_flag = 0;
    lk_ResetMenuModel();
  }
  void TearDown() override {
    lk_ResetMenuModel();
    gs_look.v_flag = 0;
    OpsKernelTest::TearDown();
  }
  uint8_t Start(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }
  const LkMenuLevel& Level(uint8_t set, uint8_t level) { return gs_lk_Menu.sets[set].levels[level]; }
  // The highlighted item (MenuId + ScrollDspIndex).
  unsigned Highlighted() {
    const LkMenuLevel& l = lk_CurrentMenuLevel();
    return l.MenuId + l.ScrollDspIndex;
  }
  // The look engine's defences (the kernel's refusals of the screen
  // refreshes to HSC, which this kernel does not host, left out).
  std::vector<std::pair<uint8_t, uint32_t>> LookDefences() {
    std::vector<std::pair<uint8_t, uint32_t>> out;
    for (const auto& d : Defences()) {
      if ((d.second >> 24) == 0x86) out.push_back(d);
    }
    return out;
  }
  // Whether the timer's expiry reached the MMI process (other timers may
  // expire before it).
  bool Expired(RtkTimerId id) {
    for (size_t n = 1; n <= 8; ++n) {
      const auto e = Expiries(n);
      if (std::find(e.begin(), e.end(), id) != e.end()) return true;
      if (e.size() < n) return false;
    }
    return false;
  }
  // The highlighted record's index in the menu script.
  long Record() { return me().p_mcc - Script("menu"); }

  FakeModules fakes_;
  ServiceRecorder services_;
};

TEST_F(MenuTest, TheKeysMoveTheHighlightThroughAWindowOfFiveRowsWithWrapAround) {
  Load(kMenu);
  ASSERT_EQ(Start("menu"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  EXPECT_EQ(gs_lk_Menu.CurrentMenu, 1);
  EXPECT_EQ(gs_lk_Menu.MaxItemMenu, 7);
  EXPECT_EQ(Record(), 1);
  struct Step {
    uint8_t key;
    uint8_t menu_id;
    uint8_t row;
  };
  // Item 3 is hidden (operation 0xFFFF with the option word 0): moves pass it.
  const Step steps[] = {
      {kDown, 0, 1}, {kDown, 0, 2}, {kDown, 0, 4}, {kDown, 1, 4}, {kDown, 2, 4},  // item 6
      {kDown, 0, 0},                                                              // wraps to item 0
      {kUp, 2, 4},                                                                // back to item 6
      {kUp, 2, 3}, {kUp, 2, 2}, {kUp, 2, 0},                                      // item 2, 3 passed
  };
  for (const Step& s : steps) {
    ASSERT_EQ(FakeModules::DeliverKey(s.key), MCC_TAKEN);
    EXPECT_EQ(lk_CurrentMenuLevel().MenuId, s.menu_id);
    EXPECT_EQ(lk_CurrentMenuLevel().ScrollDspIndex, s.row);
    EXPECT_EQ(Record(), 1 + static_cast<long>(Highlighted() % 7));
    EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  }
  const auto log = services_.Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "tone 81"), static_cast<long>(std::size(steps)));
}

TEST_F(MenuTest, DigitsChooseNumberedItemsWithinTheCount) {
  Load(kMenu);
  ASSERT_EQ(Start("menu"), MCC_TAKEN);
  services_.Take();
  // 8 is past the seven items, 4 names the hidden item: both refused.
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 8), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 4), MCC_TAKEN);
  EXPECT_EQ(services_.Take(), (std::vector<std::string>{"tone 110", "tone 110"}));
  EXPECT_EQ(Highlighted(), 0u);
  EXPECT_EQ(me().menu_depth, 0);
  // 7 chooses item 6, shown on row 4 of a window starting at item 2.
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 7), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{106}));
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  EXPECT_EQ(me().menu_depth, 1);
  EXPECT_EQ(GetSelectedIndex(), 6);
  // Back in the menu on the chosen item.
  EXPECT_EQ(FakeModules::DeliverKey(kChoose), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  EXPECT_EQ(me().menu_depth, 0);
  EXPECT_EQ(lk_CurrentMenuLevel().MenuId, 2);
  EXPECT_EQ(lk_CurrentMenuLevel().ScrollDspIndex, 4);
  EXPECT_EQ(Record(), 7);
}

TEST_F(MenuTest, LeavingRunsTheRecordsAfterTheItems) {
  Load(kMenu);
  ASSERT_EQ(Start("menu"), MCC_TAKEN);
  // The menu stack is empty: MCC_RETMENU ends the script.
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyEnd), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{99}));
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
}

TEST_F(MenuTest, InACallTheMenuKeepsItsOwnPositions) {
  Load(kMenu);
  ASSERT_EQ(Start("menu"), MCC_TAKEN);
  FakeModules::DeliverKey(kDown);
  FakeModules::DeliverKey(kDown);
  gs_look.v_flag.fetch_or(FL_INCALL);
  ASSERT_EQ(Start("menu"), MCC_TAKEN);
  EXPECT_EQ(Highlighted(), 0u);
  FakeModules::DeliverKey(kDown);
  EXPECT_EQ(Level(1, 1).ScrollDspIndex, 1);
  EXPECT_EQ(Level(0, 1).ScrollDspIndex, 2);
  gs_look.v_flag.fetch_and(~FL_INCALL);
  EXPECT_EQ(lk_CurrentMenuLevel().ScrollDspIndex, 2);
}

TEST_F(MenuTest, TheTitleOpcodeCopiesAUiTextIntoTheLevelsTitleSlotOfTheCallSet) {
  // Level 1 takes the copied title (flag 0x200); level 0 copies nothing.
  Load("script titled notrack\n"
       "  MCC_TITLE att2=239 att3=1\n"
       "  MCC_TITLE att2=239 att3=0\n"
       "  MCC_MENU att2=354 att3=2 att4=0x201\n"
       "  MCC_NAVIGSA att1=cal att2=1 att5=46 link=c0\n"
       "  MCC_NAVIGEA att1=cal att2=2 att5=47 link=c0\n"
       "  MCC_EXIT\n"
       "c0: MCC_RETMENU att1=1\n");
  const std::string text = gs_lk_TextServices.lk_get_text(239);
  ASSERT_FALSE(text.empty());
  const std::string expected = text.substr(0, kLkMenuTitleTextMax);
  for (const uint32_t call : {0u, static_cast<uint32_t>(FL_INCALL)}) {
    lk_ResetMenuModel();
    gs_look.v_flag = call;
    ASSERT_EQ(Start("titled"), MCC_TAKEN);
    const uint8_t set = call != 0 ? 1 : 0;
    EXPECT_EQ(std::string(Level(set, 1).title_text), expected);
    EXPECT_EQ(std::string(lk_MenuTitleText(lk_CurrentMenuLevel())), expected);
    EXPECT_EQ(Level(1 - set, 1).title_text[0], '\0');
    EXPECT_EQ(Level(set, 0).title_text[0], '\0');
  }
  EXPECT_STREQ(CopyMenuTextTitle("level zero", 0), "level zero");
}

TEST_F(MenuTest, AHiddenPathHidesItsItemInMenusOfTypeOne) {
  Load(kMenu);
  const int32_t rows[][kLkHiddenPathLength] = {{1, 2, -1}};
  lk_SetHiddenPaths(rows, 1);
  ASSERT_EQ(Start("menu"), MCC_TAKEN);
  EXPECT_EQ(lk_IsMenuItemAvailable(2), 1);  // menu type 0 shows every item
  lk_SetMenuType(1);
  EXPECT_EQ(lk_IsMenuItemAvailable(2), 0);
  EXPECT_EQ(lk_IsMenuItemAvailable(3), 1);
  FakeModules::DeliverKey(kDown);
  EXPECT_EQ(Highlighted(), 2u);  // item 1 (path 1, 2) passed
  gs_look.v_flag.fetch_or(FL_INCALL);
  EXPECT_EQ(lk_IsMenuItemAvailable(2), 1);
}

TEST_F(MenuTest, AChoicePastTheTwentyEntriesOfTheMenuStackIsRefused) {
  // Each choice opens the same menu again, one stack entry deeper.
  Load("script deep notrack\n"
       "  MCC_MENU att2=354 att3=1 att4=1\n"
       "  MCC_NAVIGSA att1=cal att2=1 att5=46 link=deep\n"
       "  MCC_NAVIGEA att1=cal att2=2 att5=47 link=deep\n"
       "  MCC_RETMENU att1=1\n");
  ASSERT_EQ(Start("deep"), MCC_TAKEN);
  for (int i = 0; i < kLkMenuStackSize; ++i) ASSERT_EQ(FakeModules::DeliverKey(kChoose), MCC_TAKEN);
  EXPECT_EQ(me().menu_depth, kLkMenuStackSize);
  EXPECT_TRUE(LookDefences().empty());
  services_.Take();
  EXPECT_EQ(FakeModules::DeliverKey(kChoose), MCC_TAKEN);
  EXPECT_EQ(me().menu_depth, kLkMenuStackSize);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  ASSERT_EQ(LookDefences().size(), 1u);
  EXPECT_EQ(LookDefences()[0], (std::pair<uint8_t, uint32_t>{DIN3_NO_BLOCKING, kLkDefMenuStackFull}));
  EXPECT_EQ(services_.Take(), (std::vector<std::string>{"tone 81", "tone 110"}));
}

TEST_F(MenuTest, TheStackOpcodesChangeNothingBeyondTheDepth) {
  Load("script s notrack\n"
       "  MCC_REDUCE_MENU_STACK att1=3\n"
       "  MCC_REDUCE_CALL_STACK att1=3\n"
       "  MCC_GETKEY att3=0xFFFF\n");
  me().menu_depth = 2;
  ASSERT_EQ(Start("s"), MCC_TAKEN);
  EXPECT_EQ(me().menu_depth, 2);
  EXPECT_EQ(me().call_depth, 0);
}

// A dynamic menu with update events; the chosen item's script returns.
constexpr const char* kDynamic =
    "script dyn notrack\n"
    "  MCC_TASK att1=net att2=50\n"
    "ind: MCC_DYNMENU_INDICATOR\n"
    "  MCC_DYNMENU att2=354 att4=2\n"
    "  MCC_SET_UPDATE_EVENT att3=0 att4=0 att5=0x2621\n"
    "  MCC_NAVIGSD att1=cal att2=1 link=chosen\n"
    "  MCC_EXIT_TO_ROOT\n"
    "chosen: MCC_TASK att1=net att2=51\n"
    "  MCC_GETKEY att3=0xFFFF\n"
    "  MCC_RETMENU att1=1\n";

TEST_F(MenuTest, AnEmptyDynamicListIsRefusedBeforeItsDivision) {
  Load(kDynamic);
  const LkMenuList empty{0, 0, nullptr};
  gp_CurMenuList = &empty;
  EXPECT_EQ(Start("dyn"), MCC_TO_ROOT);
  ASSERT_EQ(LookDefences().size(), 1u);
  EXPECT_EQ(LookDefences()[0], (std::pair<uint8_t, uint32_t>{DIN3_NO_BLOCKING, kLkDefMenuEmptyList}));
}

TEST_F(MenuTest, ADynamicListIsChosenFromAndBuiltAgainOnReturn) {
  Load(kDynamic);
  const LkMenuListItem items[] = {{0, "Ann"}, {kLkMenuHiddenMarker, "Bob"}, {0, "Cid"}, {0, "Dan"}};
  const LkMenuList list{4, 0, items};
  gp_CurMenuList = &list;
  ASSERT_EQ(Start("dyn"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIGSD_S);
  FakeModules::DeliverKey(kDown);
  EXPECT_EQ(Highlighted(), 2u);  // the hidden item is passed
  FakeModules::DeliverKey(kChoose);
  EXPECT_EQ(GetSelectedIndex(), 2);
  EXPECT_EQ(me().menu_stack[0].state, MCC_DYNMENU_INDICATOR);
  // The return rebuilds the menu from the indicator (task 50 is not run again).
  FakeModules::DeliverKey(kChoose);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{50, 51}));
  EXPECT_EQ(get_current_me_state(), MCC_NAVIGSD_S);
  EXPECT_EQ(me().menu_depth, 0);
}

TEST_F(MenuTest, AReturnToTheSceneStartStopsAtTheScriptsStart) {
  Load("script m notrack\n"
       "  MCC_TASK att1=net att2=1\n"
       "  MCC_MENU att2=354 att3=2 att4=1\n"
       "  MCC_NAVIGSA att1=cal att2=1 att5=46 link=back\n"
       "  MCC_NAVIGEA att1=cal att2=2 att5=47 link=back\n"
       "  MCC_EXIT\n"
       "script back notrack\n"
       "  MCC_SCEN_BEGIN\n"
       "  MCC_RETMENU att1=1 att2=1\n");
  const HandlerOverride scene(MCC_SCEN_BEGIN, [](LkMeState* m) {
    lk_NextRecord(m);
    return static_cast<uint8_t>(MCC_CONTINUE);
  });
  ASSERT_EQ(Start("m"), MCC_TAKEN);
  FakeModules::DeliverKey(kChoose);
  // No MCC_SCEN_BEGIN in the menu's script: it starts again from its first record.
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1, 1}));
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  ASSERT_EQ(LookDefences().size(), 1u);
  EXPECT_EQ(LookDefences()[0].second, kLkDefMenuRecordOutside);
}

TEST_F(MenuTest, AnAlertPreviewPlaysWhileItsItemIsHighlighted) {
  Load("script alert notrack\n"
       "  MCC_MENU att2=354 att3=4 att4=0x1002\n"
       "  MCC_NAVIGSA att1=set att2=18 att5=46 link=x\n"
       "  MCC_NAVIGA att1=set att2=18 att5=47 link=x\n"
       "  MCC_NAVIGA att1=set att2=18 att5=48 link=x\n"
       "  MCC_NAVIGEA att1=set att2=18 att5=239 link=x\n"
       "  MCC_RETMENU att1=1\n"
       "x: MCC_RETMENU att1=1\n");
  lk_SetMenuType(1);  // no path hides the rows
  ASSERT_EQ(Start("alert"), MCC_TAKEN);
  services_.Take();
  // Row 3 runs the previewed alert: its timer for 192 ticks; moves onto a
  // preview item play no key tone.
  FakeModules::DeliverKey(kUp);
  EXPECT_EQ(Highlighted(), 3u);
  EXPECT_EQ(gs_lk_Menu.preview_running, 1);
  EXPECT_TRUE(services_.Take().empty());
  Ticks(192);
  EXPECT_EQ(Expiries(1), (std::vector<RtkTimerId>{MMI_INCOMING_ALERT_SET_MENU_TIMER}));
  // Digits are not item numbers in a preview menu.
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 1), MCC_TAKEN);
  EXPECT_EQ(services_.Take(), (std::vector<std::string>{"tone 110"}));
}

struct Played {
  int melody, volume, mode;
  bool operator==(const Played&) const = default;
};
std::vector<Played>& PlayedMelodies() {
  static std::vector<Played> played;
  return played;
}

// A sound menu (a preview list of choice items) plays the highlighted
// item's melody once the highlight rests: melody base + item, at the ring
// volume of HEE_SOUNDSET_BITFIELDS (5 with a car kit).
TEST_F(MenuTest, ASoundMenuPlaysTheHighlightedMelodyOnceTheHighlightRests) {
  PlayedMelodies().clear();
  hs_InstallServices(HsMelodyServices{
      .hmel_StartMelody = [](int id, int volume, int mode) { PlayedMelodies().push_back({id, volume, mode}); },
  });
  Load("script sounds notrack\n"
       "  MCC_MENU att2=354 att3=3 att4=0x2031\n"
       "  MCC_ENAVIGSA att1=cal att2=1 att5=46 link=x\n"
       "  MCC_ENAVIGA att1=cal att2=2 att5=47 link=x\n"
       "  MCC_ENAVIGEA att1=cal att2=3 att5=48 link=x\n"
       "  MCC_RETMENU att1=1\n"
       "x: MCC_RETMENU att1=1\n");
  uint8_t* ring = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
  ASSERT_NE(ring, nullptr);
  ring[1] = static_cast<uint8_t>(4 << 1);
  ASSERT_EQ(Start("sounds"), MCC_TAKEN);
  EXPECT_TRUE(PlayedMelodies().empty());
  Ticks(52);
  EXPECT_TRUE(Expired(MMI_USER_DELAY));
  FakeModules::DeliverTimer(MMI_USER_DELAY);
  EXPECT_EQ(PlayedMelodies(), (std::vector<Played>{{151, 4, 5}}));
  FakeModules::DeliverKey(kDown);
  EXPECT_EQ(PlayedMelodies().size(), 1u);  // not before the highlight rests
  gv_MmiCarKitState = 1;
  FakeModules::DeliverTimer(MMI_USER_DELAY);
  EXPECT_EQ(PlayedMelodies().back(), (Played{152, 5, 5}));
  gv_MmiCarKitState = 0;
  hs_InstallServices(HsMelodyServices{});
}

// In a volume preview menu the volume keys change the volume and the
// highlighted melody plays again at once.
TEST_F(MenuTest, TheVolumeKeysOfAVolumePreviewMenuReplayTheMelody) {
  PlayedMelodies().clear();
  hs_InstallServices(HsMelodyServices{
      .hmel_StartMelody = [](int id, int volume, int mode) { PlayedMelodies().push_back({id, volume, mode}); },
  });
  Load("script volume notrack\n"
       "  MCC_MENU att2=354 att3=2 att4=0x0131\n"
       "  MCC_ENAVIGSA att1=cal att2=1 att5=46 link=x\n"
       "  MCC_ENAVIGEA att1=cal att2=2 att5=47 link=x\n"
       "  MCC_RETMENU att1=1\n"
       "x: MCC_RETMENU att1=1\n");
  mel_vol = 3;
  ASSERT_EQ(Start("volume"), MCC_TAKEN);
  FakeModules::DeliverKey(kLkKeyVolUp);
  EXPECT_EQ(mel_vol, 4);
  EXPECT_EQ(PlayedMelodies(), (std::vector<Played>{{1, 4, 5}}));
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  hs_InstallServices(HsMelodyServices{});
}

// A menu whose last item is there only while its module's if entry
// answers 1 and shows its module's text when the module gives one: left
// out, the menu is one shorter (moves, digits and leaving as without it).
TEST_F(MenuTest, AModulesLastItemIsShownOnlyWhileItsModuleSaysSoWithItsText) {
  static const char* g_text = nullptr;
  struct Case {
    const char* name;
    uint8_t shown;
    const char* text;      // the module's text entry's answer
    const char* expected;  // the last slot ("" left out)
  };
  const std::string ui_text = gs_lk_TextServices.lk_get_text(48);
  const Case cases[] = {
      {"left out", 0, "Card", ""},
      {"shown with the module's text", 1, "Card", "Card"},
      {"shown with its own text", 1, nullptr, ui_text.c_str()},
      {"shown, an empty module text", 1, "", ui_text.c_str()},
  };
  Load("script menu notrack\n"
       "  MCC_MENU att2=354 att3=3 att4=1\n"
       "  MCC_NAVIGSA att1=cal att2=1 att5=46 link=c0\n"
       "  MCC_NAVIGA att1=cal att2=2 att5=47 link=c1\n"
       "  MCC_NAVIGEA att1=stk att2=0 att4=3 att5=48 link=c2\n"
       "  MCC_TASK att1=net att2=99\n"
       "  MCC_EXIT\n"
       "c0: MCC_TASK att1=net att2=100\n  MCC_EXIT\n"
       "c1: MCC_TASK att1=net att2=101\n  MCC_EXIT\n"
       "c2: MCC_TASK att1=net att2=102\n  MCC_EXIT\n");
  MmiModuleEntry stk = *lk_GetMmiModule(LK_MOD_STK);
  stk.text = [](const MccRecord*) { return g_text; };
  lk_BindMmiModule(LK_MOD_STK, stk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_text = c.text;
    fakes_.SetCondition(LK_MOD_STK, 0, {c.shown});
    fakes_.ClearCalls();
    lk_ResetMenuModel();
    ASSERT_EQ(Start("menu"), MCC_TAKEN);
    const uint8_t count = c.shown != 0 ? 3 : 2;
    EXPECT_EQ(gs_lk_Menu.MaxItemMenu, count);
    EXPECT_EQ(lk_CurrentMenuLevel().count, count);
    if (c.shown != 0) {
      EXPECT_EQ(std::string(gs_lk_Menu.items[2]), c.expected);
    }
    // Up from the first item wraps to the last shown one.
    EXPECT_EQ(FakeModules::DeliverKey(kUp), MCC_TAKEN);
    EXPECT_EQ(Highlighted(), count - 1u);
    // The digit of the item left out is refused; a shown one is chosen.
    EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 3), MCC_TAKEN);
    EXPECT_EQ(fakes_.Tasks(), c.shown != 0 ? std::vector<uint16_t>{102} : std::vector<uint16_t>{});
    if (c.shown == 0) {
      // Leaving runs the records after every item, the left-out one too.
      EXPECT_EQ(FakeModules::DeliverKey(kLkKeyEnd), MCC_TAKEN);
      EXPECT_EQ(fakes_.Tasks(), std::vector<uint16_t>{99});
    }
    EXPECT_TRUE(LookDefences().empty());
  }
}

// A module's item text goes into its slot, cut to 32 bytes; a flag of 0
// or a slot past the table copies nothing.
TEST_F(MenuTest, AModulesItemTextIsCopiedIntoItsSlot) {
  const std::string long_text(40, 'x');
  lk_CopyMenuItemText(long_text.c_str(), 1, 2);
  EXPECT_EQ(std::string(gs_lk_Menu.items[2]), std::string(32, 'x'));
  lk_CopyMenuItemText("Other", 0, 2);
  EXPECT_EQ(std::string(gs_lk_Menu.items[2]), std::string(32, 'x'));
  lk_CopyMenuItemText("Last", 1, kLkMenuItemRows - 1);
  EXPECT_STREQ(gs_lk_Menu.items[kLkMenuItemRows - 1], "Last");
  lk_CopyMenuItemText("Past", 1, kLkMenuItemRows);
}

// The theme menu (a preview list with a menu id above 4095) shows the
// theme of the highlighted row while it is highlighted.
TEST_F(MenuTest, TheThemeMenuAppliesTheHighlightedTheme) {
  Load("script themes notrack\n"
       "  MCC_MENU att2=686 att3=3 att4=0x31 att5=4096\n"
       "  MCC_ENAVIGSA att1=cal att2=1 att5=861 link=x\n"
       "  MCC_ENAVIGA att1=cal att2=2 att5=862 link=x\n"
       "  MCC_ENAVIGEA att1=cal att2=3 att5=863 link=x\n"
       "  MCC_RETMENU att1=1\n"
       "x: MCC_RETMENU att1=1\n");
  ColorThemeIndex = 3;
  ASSERT_EQ(Start("themes"), MCC_TAKEN);
  EXPECT_EQ(ColorThemeIndex, 0);
  const uint16_t first = ListActiveColor;
  FakeModules::DeliverKey(kDown);
  FakeModules::DeliverKey(kDown);
  EXPECT_EQ(ColorThemeIndex, 2);
  EXPECT_NE(ListActiveColor, first);
  ColorThemeIndex = 0;
  lk_ApplyColorTheme();
}

constexpr const char* kMainMenu =
    "script main notrack\n"
    "  MCC_MENU att2=354 att3=3 att4=0\n"
    "  MCC_NAVIGSA att1=cal att2=1 att5=1356 link=jump\n"
    "  MCC_NAVIGA att1=cal att2=2 att5=730 link=jump\n"
    "  MCC_NAVIGEA att1=cal att2=3 att5=2067 link=jump\n"
    "  MCC_EXIT\n"
    "jump: MCC_JUMPMAIN\n"
    "  MCC_EXIT\n"
    "script mcc_net_scan_screen notrack\n"
    "  MCC_TASK att1=net att2=7\n"
    "  MCC_RETMENU att1=1\n";

// A digit in the main menu chooses that entry of the current page, within
// the page's entries; back in the main menu the page's operation numbers
// come from its definition table again.
TEST_F(MenuTest, AMainMenuDigitChoosesAnEntryOfThePage) {
  Load(kMainMenu);
  ASSERT_EQ(Start("main"), MCC_TAKEN);
  FakeModules::DeliverKey(7);
  FakeModules::DeliverKey(7);
  ASSERT_EQ(lk_MenuLevel(0).MenuId, 2);  // the settings page: five entries
  services_.Take();
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyDigit, 6), MCC_TAKEN);
  EXPECT_EQ(services_.Take(), (std::vector<std::string>{"tone 110"}));
  EXPECT_TRUE(fakes_.Tasks().empty());
  std::fill(std::begin(gs_lk_Menu.operations), std::end(gs_lk_Menu.operations), 0xABCD);
  FakeModules::DeliverKey(kLkKeyDigit, 3);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{7}));
  EXPECT_EQ(lk_IconMenuEntry(lk_CurrentIconMenuTab()), 2);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  EXPECT_EQ(gs_lk_Menu.CurrentMenu, 0);
  const uint16_t page[] = {949, 686, 647, 3036, 1371, 0};
  EXPECT_TRUE(std::equal(std::begin(page), std::end(page), gs_lk_Menu.operations));
}

// Each main-menu item shows its entry animation in the header; its frames
// follow on the animation timer.
TEST_F(MenuTest, TheMainMenuAnimatesTheCurrentItem) {
  Load(kMainMenu);
  ASSERT_EQ(Start("main"), MCC_TAKEN);
  EXPECT_EQ(AnimationTimerId, 1);
  EXPECT_EQ(gs_lk_Menu.main_menu_timer_id, 0);
  FakeModules::DeliverKey(7);
  EXPECT_EQ(AnimationTimerId, 2);
  EXPECT_EQ(gs_lk_Menu.main_menu_timer_id, 1);
  Ticks(lk_AnimationTicks(700));
  EXPECT_TRUE(Expired(MMI_ANIMATION_TIMER));
  // Three frames follow the first, then the animation ends on it.
  for (int step = 1; step <= 3; ++step) {
    EXPECT_EQ(ani_timer_display(&me()), 1);
    EXPECT_EQ(TimerV, step);
  }
  EXPECT_EQ(ani_timer_display(&me()), 0);
  EXPECT_EQ(AnimatedImageId, 0);
}

// The two moving rules: paged lists (flags 0x20 or 0x40) move the row and
// the page, other lists roll their items under a highlight that stays.
TEST_F(MenuTest, PagedListsMoveTheRowAndOtherListsRollTheItems) {
  struct Case {
    uint16_t flags;
    uint8_t count;
    bool down;
    uint8_t first, row;          // before
    uint8_t want_first, want_row;  // after
  };
  const Case cases[] = {
      {LK_MENU_NUMBERED, 9, false, 0, 0, 4, 4},    // the page wraps to the end
      {LK_MENU_NUMBERED, 9, false, 3, 0, 2, 0},    // the page moves up
      {LK_MENU_UNNUMBERED, 7, true, 2, 4, 0, 0},   // from the last item back to the top
      {LK_MENU_UNNUMBERED, 7, true, 1, 4, 2, 4},   // the page moves down
      {LK_MENU_NUMBERED, 3, false, 0, 0, 0, 2},    // a short list: the row wraps
      {LK_MENU_NUMBERED, 3, true, 0, 2, 0, 0},
      {0, 7, true, 6, 2, 0, 2},                    // rolling: the first item wraps, the row stays
      {0, 7, false, 0, 2, 6, 2},
      {0, 3, true, 1, 1, 2, 1},
  };
  for (const Case& c : cases) {
    LkMenuLevel l{};
    l.flags = c.flags;
    l.MenuId = c.first;
    l.ScrollDspIndex = c.row;
    gs_lk_Menu.MaxItemMenu = c.count;
    if (c.down) {
      lk_MenuScrollDown(l);
    } else {
      lk_MenuScrollUp(l);
    }
    EXPECT_EQ(l.MenuId, c.want_first) << "flags " << c.flags << " count " << int{c.count} << " down " << c.down;
    EXPECT_EQ(l.ScrollDspIndex, c.want_row) << "flags " << c.flags << " count " << int{c.count};
  }
  LkMenuLevel empty{};
  gs_lk_Menu.MaxItemMenu = 0;
  lk_MenuScrollDown(empty);
  empty.flags = LK_MENU_NUMBERED;
  lk_MenuScrollUp(empty);
  EXPECT_EQ(LookDefences(), (std::vector<std::pair<uint8_t, uint32_t>>{
                                {DIN3_NO_BLOCKING, kLkDefScrollDownRollingEmpty},
                                {DIN3_NO_BLOCKING, kLkDefScrollUpPagedEmpty}}));
}

// Level 11 sets up the main menu from the icon-menu table named by the low
// byte of the link, with the default icon pair.
TEST_F(MenuTest, LevelElevenSetsUpTheMainMenuFromTheNamedTable) {
  Load(
      "script eleven notrack\n"
      "  MCC_MENU att2=354 att3=3 att4=11\n"
      "  MCC_NAVIGSA att1=cal att2=1 att5=1356 link=done\n"
      "  MCC_NAVIGA att1=cal att2=2 att5=730 link=done\n"
      "  MCC_NAVIGEA att1=cal att2=3 att5=2067 link=done\n"
      "done: MCC_EXIT\n");
  // The assembler writes no icon pairs: the test gives the link its table.
  const_cast<MccRecord*>(Script("eleven"))->p_link = 1;
  ASSERT_EQ(Start("eleven"), MCC_TAKEN);
  EXPECT_EQ(gs_lk_Menu.CurrentMenu, 0);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  EXPECT_EQ(Level(0, 0).icons[0], 83);
  EXPECT_EQ(Level(0, 0).icons[1], 15);
  // The one-row table: one page of three entries.
  EXPECT_EQ(gs_lk_IconMenu[0].tabs[0].count, 3);
  EXPECT_EQ(gs_lk_IconMenu[0].tabs[1].count, 0);
  uint16_t text = 0;
  const char* script = nullptr;
  ASSERT_TRUE(lk_GetMenuDefinition(0, 1, &text, &script));
  EXPECT_EQ(text, 949);
}

// Entering a level makes its count and level current, remembers the level
// before, and copies a dynamic menu's texts into the item slots.
TEST_F(MenuTest, EnteringALevelMakesItCurrentAndCopiesTheDynamicTexts) {
  const std::string long_text(60, 'x');
  const LkMenuListItem items[] = {{0, "First"}, {0, long_text.c_str()}};
  const LkMenuList list{2, 0, items};
  gs_lk_Menu.CurrentMenu = 1;
  gs_lk_Menu.list = &list;
  lk_EnterMenuLevel(0, 0, 2, 3, 1, 0);
  EXPECT_EQ(gs_lk_Menu.CurrentMenu, 3);
  EXPECT_EQ(gs_lk_Menu.previous_menu, 1);
  EXPECT_EQ(gs_lk_Menu.MaxItemMenu, 2);
  EXPECT_EQ(Level(0, 3).MenuId, 1);
  EXPECT_STREQ(gs_lk_Menu.items[0], "First");
  EXPECT_EQ(std::string(gs_lk_Menu.items[1]), std::string(kLkMenuDynamicTextMax, 'x'));
  // Kept texts are not copied over.
  std::snprintf(gs_lk_Menu.items[0], sizeof gs_lk_Menu.items[0], "%s", "Kept");
  lk_EnterMenuLevel(0, 0, 2, 3 | LK_MENU_KEEP_TEXTS, 0, 0);
  EXPECT_STREQ(gs_lk_Menu.items[0], "Kept");
  EXPECT_EQ(Level(0, 3).MenuId, 0);
  // An index menu without a dynamic menu keeps its first item on a re-entry.
  gs_lk_Menu.list = nullptr;
  gs_lk_Menu.sets[0].levels[4].MenuId = 2;
  lk_EnterMenuLevel(0, 0, 9, 4 | LK_MENU_INDEX, 5, kLkEnterReentry);
  EXPECT_EQ(Level(0, 4).MenuId, 2);
  lk_EnterMenuLevel(0, 0, 9, 4 | LK_MENU_INDEX, 5, 0);
  EXPECT_EQ(Level(0, 4).MenuId, 5);
}

// Leaving a level stops the title-sliding and animation timers, clears the
// animation and enters the open level again with its stored count.
TEST_F(MenuTest, LeavingALevelStopsItsTimersAndEntersItAgain) {
  Load(kMenu);
  ASSERT_EQ(Start("menu"), MCC_TAKEN);
  gs_lk_Menu.MaxItemMenu = 2;
  AnimationTimerId = 5;
  lk_StartMmiTimerTicks(MMI_TITLE_SLIDING_TIMER, 4, 1, 30);
  lk_StartMmiTimerTicks(MMI_ANIMATION_TIMER, 4, 1, 30);
  lk_StopMenuTimers();
  EXPECT_EQ(AnimationTimerId, 0);
  EXPECT_EQ(gs_lk_Menu.MaxItemMenu, 7);
  EXPECT_EQ(gs_lk_Menu.CurrentMenu, 1);
  // A later timer is the latch: the stopped ones never expire before it.
  lk_StartMmiTimerTicks(MMI_USER_DELAY, 8, 1, 60);
  Ticks(8);
  ASSERT_TRUE(Expired(MMI_USER_DELAY));
  const auto e = Expiries(1);
  EXPECT_EQ(std::count(e.begin(), e.end(), MMI_TITLE_SLIDING_TIMER), 0);
  EXPECT_EQ(std::count(e.begin(), e.end(), MMI_ANIMATION_TIMER), 0);
}

// ---- Menus stored with their context ------------------------------------------

constexpr const char* kSecondMenu =
    "script second notrack\n"
    "  MCC_MENU att2=359 att3=3 att4=2\n"
    "  MCC_NAVIGSA att1=cal att2=1 att5=524 link=s0\n"
    "  MCC_NAVIGA att1=cal att2=2 att5=525 link=s0\n"
    "  MCC_NAVIGEA att1=cal att2=3 att5=558 link=s0\n"
    "  MCC_RETMENU att1=1\n"
    "s0: MCC_RETMENU att1=1\n";

class MenuContextTest : public MenuTest {
 protected:
  void TearDown() override {
    lk6_2ClearContext(kLkStackInCall);
    lk6_2ClearContext(kLkStackNoCall);
    lk6_ClearOneContext(kLkLiveContext, 0);
    MenuTest::TearDown();
  }
};

TEST_F(MenuContextTest, EachStoredMenuComesBackOnItsItemWithItsOwnTexts) {
  Load(std::string(kMenu) + kSecondMenu);
  ASSERT_EQ(Start("menu"), MCC_TAKEN);
  FakeModules::DeliverKey(kDown);
  FakeModules::DeliverKey(kDown);
  lk6_0StoreContext(kLkStackNoCall, 1);
  ASSERT_EQ(Start("second"), MCC_TAKEN);
  FakeModules::DeliverKey(kDown);
  EXPECT_STREQ(gs_lk_Menu.items[0], "On");
  lk6_0StoreContext(kLkStackNoCall, 1);
  // A third screen in between, then the two menus come back in turn.
  lk2_11init_menu_edit_fsm();
  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  EXPECT_EQ(gs_lk_Menu.CurrentMenu, 2);
  EXPECT_EQ(Highlighted(), 1u);
  EXPECT_STREQ(gs_lk_Menu.items[1], "Off");
  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  EXPECT_EQ(gs_lk_Menu.CurrentMenu, 1);
  EXPECT_EQ(Highlighted(), 2u);
  EXPECT_EQ(Record(), 3);
  EXPECT_STREQ(gs_lk_Menu.items[0], "Last call time");
  EXPECT_EQ(me().menu_saved, nullptr);
  // The menu goes on: item 3 is passed.
  FakeModules::DeliverKey(kDown);
  EXPECT_EQ(Highlighted(), 4u);
}

TEST_F(MenuContextTest, AStoredDynamicMenuIsBuiltAgainFromTheCurrentList) {
  Load(kDynamic);
  const LkMenuListItem first[] = {{0, "Ann"}, {0, "Bob"}, {0, "Cid"}};
  const LkMenuList list{3, 0, first};
  gp_CurMenuList = &list;
  ASSERT_EQ(Start("dyn"), MCC_TAKEN);
  FakeModules::DeliverKey(kDown);
  FakeModules::DeliverKey(kDown);
  lk6_0StoreContext(kLkStackNoCall, 1);
  lk2_11init_menu_edit_fsm();
  // The owner's list shrank meanwhile.
  const LkMenuList shorter{2, 0, first};
  gp_CurMenuList = &shorter;
  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIGSD_S);
  EXPECT_EQ(gs_lk_Menu.MaxItemMenu, 2);
  EXPECT_EQ(Highlighted(), 1u);  // kept, within the shorter list
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{50}));
  EXPECT_EQ(me().menu_saved, nullptr);
}

// The validator's problems for a script text (empty when it passes).
std::string Problems(const char* text) {
  std::vector<uint8_t> image;
  std::vector<std::string> problems;
  if (!MccAssemble({MccSource{"t.mcc", text}}, &image, &problems)) return "not assembled";
  std::string error;
  const LkScriptImage* loaded = lk_LoadScriptImage(image.data(), image.size(), &error);
  if (loaded == nullptr) return error;
  MccValidate(*loaded, &problems);
  lk_UnloadScriptImages();
  std::string all;
  // The context opcodes are not this test's: MCC_SCEN_BEGIN may be unbuilt.
  for (const auto& p : problems) {
    if (p.find("not built") == std::string::npos) all += p + "\n";
  }
  return all;
}

TEST(MenuScriptCheck, TheValidatorRefusesWalksWithoutTheirMarker) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"script a notrack\n  MCC_DYNMENU att4=2\n  MCC_NAVIGSD att1=cal link=x\nx: MCC_EXIT\n",
       "no MCC_DYNMENU_INDICATOR before it"},
      {"script a notrack\n  MCC_SET_UPDATE_EVENT att3=1 att4=1\n  MCC_EXIT\n",
       "no MCC_DYNMENU_INDICATOR before it"},
      {"script a notrack\n  MCC_RETMENU att1=1 att2=1\n", "no MCC_SCEN_BEGIN before it"},
      {"script a notrack\n  MCC_DYNMENU_INDICATOR\n  MCC_SET_UPDATE_EVENT att3=5 att4=0\n  MCC_EXIT\n",
       "update cell out of range"},
  };
  for (const Case& c : cases) EXPECT_NE(Problems(c.text).find(c.problem), std::string::npos) << Problems(c.text);
  EXPECT_EQ(Problems("script a notrack\n  MCC_SCEN_BEGIN\n  MCC_DYNMENU_INDICATOR\n"
                     "  MCC_DYNMENU att4=2\n  MCC_NAVIGSD att1=cal link=x\n"
                     "x: MCC_RETMENU att1=1 att2=1\n"),
            "");
}

}  // namespace
}  // namespace looktest
