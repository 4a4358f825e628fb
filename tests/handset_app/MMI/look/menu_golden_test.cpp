// Screens started by scripts through the interpreter and shot from the
// panel: a menu on entry and after its window scrolled with the navigation
// keys, a report over the menu, and a confirmation.
#include <gtest/gtest.h>

#include <string>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_menu_icon.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/look_fixture.h"
#include "tests/handset_app/MMI/look/look_test_util.h"

namespace {

constexpr const char* kMenu =
    "script menu notrack\n"
    "  MCC_MENU att2=354 att3=7 att4=1\n"
    "  MCC_NAVIGSA att1=cal att2=1 att5=46 link=back\n"
    "  MCC_NAVIGA att1=cal att2=2 att5=47 link=back\n"
    "  MCC_NAVIGA att1=cal att2=3 att5=48 link=back\n"
    "  MCC_NAVIGA att1=cal att2=4 att5=239 link=back\n"
    "  MCC_NAVIGA att1=cal att2=5 att5=359 link=back\n"
    "  MCC_NAVIGA att1=cal att2=6 att5=481 link=back\n"
    "  MCC_NAVIGEA att1=cal att2=7 att5=482 link=back\n"
    "  MCC_RETMENU att1=1\n"
    "back: MCC_REPORT att1=5 att2=3 att4=239\n"
    "  MCC_CONFIRM att2=14 att3=15 att4=601 att5=0x0302\n"
    "  MCC_RETMENU att1=1\n";

class MenuGoldenTest : public look_testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    lcd_OpenDevice();
    lk_UnloadScriptImages();
    gs_look.s_me = LkMeState{};
    gs_look.v_flag = 0;
    lk2_11init_menu_edit_fsm();
    lk_ResetMenuModel();
    lk_ApplyColorTheme();  // as the MMI start does
  }
  void TearDown() override {
    lk_ResetMenuModel();
    lk_UnloadScriptImages();
    ScreenFixture::TearDown();
  }
  plat::png::Picture565 Shoot() {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    return look_testing::Screenshot(root_);
  }

  looktest::FakeModules fakes_;
};

TEST_F(MenuGoldenTest, AMenuItsReportAndAConfirmation) {
  ASSERT_NE(looktest::LoadTestScripts(kMenu), nullptr);
  ASSERT_EQ(lk2_12start_menu_edit_fsm(lk_FindScript("menu"), nullptr), MCC_TAKEN);
  ASSERT_EQ(get_current_me_state(), MCC_NAVIG_S);
  look_testing::ExpectGoldenPicture("menu_entry", Shoot(), root_);
  for (int i = 0; i < 6; ++i) looktest::FakeModules::DeliverKey(5);
  EXPECT_EQ(lk_CurrentMenuLevel().MenuId, 2);
  EXPECT_EQ(lk_CurrentMenuLevel().ScrollDspIndex, 4);
  look_testing::ExpectGoldenPicture("menu_scrolled", Shoot(), root_);
  // The chosen item reports over the menu, then asks for a confirmation.
  looktest::FakeModules::DeliverKey(14);
  ASSERT_EQ(get_current_me_state(), MCC_REPORT_S);
  look_testing::ExpectGoldenPicture("report_warning", Shoot(), root_);
  looktest::FakeModules::DeliverKey(15);
  ASSERT_EQ(get_current_me_state(), MCC_CONFIRM_S);
  look_testing::ExpectGoldenPicture("confirm", Shoot(), root_);
  // Confirmed: back in the menu on the chosen item.
  looktest::FakeModules::DeliverKey(14);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_S);
  EXPECT_EQ(lk_CurrentMenuLevel().MenuId + lk_CurrentMenuLevel().ScrollDspIndex, 6);
}

TEST_F(MenuGoldenTest, ACheckListWithTwoTickedItems) {
  SetCurList(kLkNoListIndex);
  ASSERT_NE(looktest::LoadTestScripts("script list notrack\n"
                                      "  MCC_SET_LIST att1=0 att2=20 att3=128 att4=90\n"
                                      "  MCC_CREATE_LIST att1=4 att2=7\n"
                                      "  MCC_ADD_LIST att1=0 att2=2 att4=46\n"
                                      "  MCC_ADD_LIST att1=1 att2=2 att4=47\n"
                                      "  MCC_ADD_LIST att1=2 att2=2 att4=48\n"
                                      "  MCC_ADD_LIST att1=3 att2=2 att4=239\n"
                                      "  MCC_ADD_LIST att1=4 att2=2 att4=359\n"
                                      "  MCC_ADD_LIST att1=5 att2=2 att4=481\n"
                                      "  MCC_ADD_LIST att1=6 att2=2 att4=482\n"
                                      "  MCC_DISP_LIST\n"
                                      "  MCC_NAVIG_LIST_CHECK\n"
                                      "  MCC_RELEASE_LIST\n"
                                      "  MCC_EXIT\n"),
            nullptr);
  FillBoxColorInvalid(0, 0, kLcdWidth, kLcdHeight, 0xFFFF);
  ASSERT_EQ(lk2_12start_menu_edit_fsm(lk_FindScript("list"), nullptr), MCC_TAKEN);
  looktest::FakeModules::DeliverKey(14);
  for (int i = 0; i < 3; ++i) looktest::FakeModules::DeliverKey(5);
  looktest::FakeModules::DeliverKey(14);
  EXPECT_EQ(DspList.current, 3);
  EXPECT_EQ(DspList.first, 0);
  look_testing::ExpectGoldenPicture("list_check", Shoot(), root_);
  looktest::FakeModules::DeliverKey(15);
  EXPECT_EQ(DspList.items, nullptr);
}

TEST_F(MenuGoldenTest, ALongListOfTheMessagingLibrarysPictures) {
  // Without the messaging library its rows have the picture icon and no
  // text; the long list shows eight entries in five rows.
  ASSERT_NE(looktest::LoadTestScripts("script long notrack\n  MCC_LONG_LIST\n  MCC_EXIT\n"), nullptr);
  FillBoxColorInvalid(0, 0, kLcdWidth, kLcdHeight, 0xFFFF);
  lk_SetLongListExtInfo(&DspLongList, LkListRect{0, 20, 128, 90}, 0, 1);
  lk_PutLongList(&DspLongList, LK_LONG_MMS_PICTURES, nullptr, 8, 0, 0);
  ASSERT_EQ(lk2_12start_menu_edit_fsm(lk_FindScript("long"), nullptr), MCC_TAKEN);
  for (int i = 0; i < 6; ++i) looktest::FakeModules::DeliverKey(5);
  EXPECT_EQ(DspLongList.current, 6);
  EXPECT_EQ(DspLongList.first, 2);
  look_testing::ExpectGoldenPicture("long_list", Shoot(), root_);
}

// A list menu's value box beside the highlighted row (the item's value id
// in att3 of its record), a hidden item washed out, and a sound menu's
// preview list with the current choice marked.
TEST_F(MenuGoldenTest, AListMenusValueBoxHiddenItemAndASoundMenu) {
  ASSERT_NE(looktest::LoadTestScripts("script values notrack\n"
                                      "  MCC_MENU att2=354 att3=4 att4=1\n"
                                      "  MCC_NAVIGSA att1=cal att2=1 att5=46 link=x\n"
                                      "  MCC_NAVIGA att1=cal att2=2 att3=0x0503 att5=686 link=x\n"
                                      "  MCC_NAVIGA att1=cal att2=0xFFFF att5=48 link=x\n"
                                      "  MCC_NAVIGEA att1=cal att2=4 att5=239 link=x\n"
                                      "  MCC_RETMENU att1=1\n"
                                      "x: MCC_RETMENU att1=1\n"
                                      "script sounds notrack\n"
                                      "  MCC_MENU att2=949 att3=3 att4=0x2031\n"
                                      "  MCC_ENAVIGSA att1=cal att2=1 att5=46 link=y\n"
                                      "  MCC_ENAVIGA att1=cal att2=2 att5=47 link=y\n"
                                      "  MCC_ENAVIGEA att1=cal att2=3 att5=48 link=y\n"
                                      "  MCC_RETMENU att1=1\n"
                                      "y: MCC_RETMENU att1=1\n"),
            nullptr);
  ASSERT_EQ(lk2_12start_menu_edit_fsm(lk_FindScript("values"), nullptr), MCC_TAKEN);
  EXPECT_STREQ(v_DefaultDispText, "");
  looktest::FakeModules::DeliverKey(5);
  EXPECT_STREQ(v_DefaultDispText, "Pattern 1");
  look_testing::ExpectGoldenPicture("menu_value_hidden", Shoot(), root_);
  // The hidden item is passed over.
  looktest::FakeModules::DeliverKey(5);
  EXPECT_EQ(lk_CurrentMenuLevel().ScrollDspIndex, 3);
  EXPECT_STREQ(v_DefaultDispText, "");

  lk2_11init_menu_edit_fsm();
  fakes_.SetCondition(0, 2, {1});  // the second sound is the current one
  ASSERT_EQ(lk2_12start_menu_edit_fsm(lk_FindScript("sounds"), nullptr), MCC_TAKEN);
  EXPECT_EQ(lk_CurrentMenuLevel().ScrollDspIndex, 1);
  look_testing::ExpectGoldenPicture("menu_sound_preview", Shoot(), root_);
}

// The main menu: one page per item, moved through with keys 4 and 5
// inside the page and 6 and 7 between pages; the highlighted entry's value
// in its box; choosing jumps into the entry's script with the page's
// position.
TEST_F(MenuGoldenTest, TheIconMenuItsPagesAndTheJumpIntoAnEntry) {
  ASSERT_NE(looktest::LoadTestScripts("script main notrack\n"
                                      "  MCC_MENU att2=354 att3=3 att4=0\n"
                                      "  MCC_NAVIGSA att1=cal att2=1 att5=1356 link=jump\n"
                                      "  MCC_NAVIGA att1=cal att2=2 att5=730 link=jump\n"
                                      "  MCC_NAVIGEA att1=cal att2=3 att5=2067 link=jump\n"
                                      "  MCC_EXIT\n"
                                      "jump: MCC_JUMPMAIN\n"
                                      "  MCC_EXIT\n"
                                      "script mcc_net_scan_screen notrack\n"
                                      "  MCC_TASK att1=net att2=7\n"
                                      "  MCC_EXIT\n"),
            nullptr);
  ASSERT_EQ(lk2_12start_menu_edit_fsm(lk_FindScript("main"), nullptr), MCC_TAKEN);
  ASSERT_EQ(get_current_me_state(), MCC_NAVIG_S);
  EXPECT_EQ(gs_lk_Menu.CurrentMenu, 0);
  EXPECT_EQ(lk_CurrentIconMenuTab().count, 3);
  look_testing::ExpectGoldenPicture("icon_menu_entry", Shoot(), root_);
  // Up from the first entry of a three-entry page wraps to its last.
  looktest::FakeModules::DeliverKey(4);
  EXPECT_EQ(lk_IconMenuEntry(lk_CurrentIconMenuTab()), 2);
  // Two pages on: the settings page, its second entry with its value.
  looktest::FakeModules::DeliverKey(7);
  looktest::FakeModules::DeliverKey(7);
  EXPECT_EQ(lk_MenuLevel(0).MenuId, 2);
  EXPECT_EQ(lk_IconMenuEntry(lk_CurrentIconMenuTab()), 0);
  looktest::FakeModules::DeliverKey(5);
  EXPECT_STREQ(v_DefaultDispText, "Pattern 1");
  look_testing::ExpectGoldenPicture("icon_menu_value", Shoot(), root_);
  looktest::FakeModules::DeliverKey(5);
  EXPECT_STREQ(v_DefaultDispText, "");
  looktest::FakeModules::DeliverKey(14);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{7}));
  EXPECT_EQ(lk_MenuLevel(0).MenuId, 2);
}

}  // namespace
