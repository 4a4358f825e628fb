// The value box of a menu's highlighted item and the value providers: the
// box beside or above the row, a value wider than the box that scrolls,
// and ids that show nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/MMI/aoc/aoc.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "tests/handset_app/MMI/look/look_test_util.h"

namespace {

class MenuValueTest : public look_testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    lk_ResetMenuModel();
    lk_ApplyColorTheme();
    gs_look.v_flag2 = 0;
    std::memset(gv_MenuValueIds, 0, sizeof gv_MenuValueIds);
  }
  void TearDown() override {
    lk_ResetMenuModel();
    ScreenFixture::TearDown();
  }
  static uint16_t Pixel(int x, int y) { return vScreenMem[y * kLcdWidth + x]; }
  static int Width(const char* text) {
    return CountImagLength(text, static_cast<uint16_t>(std::strlen(text)), 4);
  }
};

TEST_F(MenuValueTest, TheProvidersShowTheirSettingsAndNothingOutsideTheirRanges) {
  struct Case {
    uint16_t id;
    const char* shown;
  };
  const Case cases[] = {
      {0x0503, "Pattern 1"},  // the colour theme's name
      {0x0405, ""},           // group 0x04 shows nothing
      {0x0D0A, ""},           // 3338 is no case
      {0x0508, ""},           // past the group's range
      {0x7701, ""},           // no such group
      {0, ""},
  };
  for (const Case& c : cases) {
    gv_MenuValueIds[3] = c.id;
    std::strcpy(v_DefaultDispText, "old");
    lk_GetMenuItemValue(3);
    EXPECT_STREQ(v_DefaultDispText, c.shown) << std::hex << c.id;
  }
  // The window's index can pass the 80-entry table: nothing is shown.
  for (uint16_t index : {80, 83}) {
    std::strcpy(v_DefaultDispText, "old");
    lk_GetMenuItemValue(index);
    EXPECT_STREQ(v_DefaultDispText, "");
  }
}

// The streaming profiles of block 0x1503: the fields of the profile in
// use, its password masked, then the shared text and number; with no
// profile in use its fields show nothing.
TEST_F(MenuValueTest, TheStreamingProviderShowsTheProfileInUse) {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(0x1503);
  ASSERT_NE(block, nullptr);
  uint8_t* profile = block + 148;  // the second profile
  std::strcpy(reinterpret_cast<char*>(profile), "Radio");
  std::strcpy(reinterpret_cast<char*>(profile + 32), "anna");
  std::strcpy(reinterpret_cast<char*>(profile + 48), "pw123");
  std::strcpy(reinterpret_cast<char*>(profile + 64), "rtsp.example.org");
  std::strcpy(reinterpret_cast<char*>(profile + 138), "554");
  std::strcpy(reinterpret_cast<char*>(block + 740), "shared");
  const uint8_t number[4] = {0, 0, 0x01, 0x2C};
  std::memcpy(block + 820, number, sizeof number);
  struct Case {
    uint16_t id;
    const char* in_use;
    const char* none;
  };
  const Case cases[] = {
      {0x0201, "Radio", ""}, {0x0202, "rtsp.example.org", ""}, {0x0203, "554", ""}, {0x0204, "anna", ""},
      {0x0205, "*****", ""}, {0x0206, "shared", "shared"},     {0x0207, "300", "300"},
  };
  for (uint8_t active : {1, 0}) {
    profile[144] = active;
    hfd2_31SaveBlockNameInRamImage(0x1503, block);
    for (const Case& c : cases) {
      gv_MenuValueIds[0] = c.id;
      lk_GetMenuItemValue(0);
      EXPECT_STREQ(v_DefaultDispText, active ? c.in_use : c.none) << std::hex << c.id;
    }
  }
}

// The groups whose settings the settings module owns are asked through
// the look's service table with their whole id.
TEST_F(MenuValueTest, TheSettingsModulesGroupsAreAskedThroughTheServiceTable) {
  const LkTextServices saved = gs_lk_TextServices;
  gs_lk_TextServices.set_GetMenuItemValue = [](uint16_t id, char* out, size_t size) {
    std::snprintf(out, size, "v%04x", static_cast<unsigned>(id));
  };
  struct Case {
    uint16_t id;
    const char* shown;
  };
  const Case cases[] = {
      {0x0808, "v0808"}, {0x0804, "v0804"}, {0x0809, "v0809"}, {0x080A, ""},  // Wi-Fi and provisioning
      {0x0C01, "v0c01"}, {0x0C2C, "v0c2c"}, {0x0C2D, ""},                     // H.323 and network
      {0x4001, "v4001"}, {0x400A, "v400a"}, {0x400B, ""},                     // security and call options
  };
  for (const Case& c : cases) {
    gv_MenuValueIds[0] = c.id;
    std::strcpy(v_DefaultDispText, "old");
    lk_GetMenuItemValue(0);
    EXPECT_STREQ(v_DefaultDispText, c.shown) << std::hex << c.id;
  }
  gs_lk_TextServices = saved;
}

// The Wi-Fi profile's cases are asked of the Wi-Fi supervisor's service
// table by their low byte, inside the group's range only.
TEST_F(MenuValueTest, TheWifiProfileGroupIsAskedOfTheWifiServices) {
  hs_InstallServices(HsWifiServices{.wifi_GetMenuItemValue = [](uint8_t item, char* out, size_t size) {
    std::snprintf(out, size, "w%u", static_cast<unsigned>(item));
  }});
  struct Case {
    uint16_t id;
    const char* shown;
  };
  const Case cases[] = {{0x0D01, "w1"}, {0x0D0F, "w15"}, {0x0D10, ""}, {0x0D00, ""}};
  for (const Case& c : cases) {
    gv_MenuValueIds[0] = c.id;
    std::strcpy(v_DefaultDispText, "old");
    lk_GetMenuItemValue(0);
    EXPECT_STREQ(v_DefaultDispText, c.shown) << std::hex << c.id;
  }
  hs_ResetNeighbourServices();
  gv_MenuValueIds[0] = 0x0D01;
  lk_GetMenuItemValue(0);
  EXPECT_STREQ(v_DefaultDispText, "");  // no Wi-Fi supervisor: nothing
}

// The option texts of settings block 0x0F1D: byte 0 over text 2884, the
// other bytes over their base texts, a value of 0 shown as 1.
TEST_F(MenuValueTest, TheOptionProviderReadsItsSettingsBlock) {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(0x0F1D);
  ASSERT_NE(block, nullptr);
  block[0] = 1;  // 2885
  block[2] = 0;  // 2887 + 1
  block[5] = 2;  // 2899 + 2
  hfd2_31SaveBlockNameInRamImage(0x0F1D, block);
  struct Case {
    uint16_t id;
    uint16_t text;
  };
  const Case cases[] = {{0x0A01, 2885}, {0x0A02, 2888}, {0x0A03, 2901}};
  // The texts by their ids.
  const LkTextServices saved = gs_lk_TextServices;
  gs_lk_TextServices.lk_get_text = [](uint16_t id) -> const char* {
    static char text[8];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(id));
    return text;
  };
  for (const Case& c : cases) {
    gv_MenuValueIds[0] = c.id;
    lk_GetMenuItemValue(0);
    EXPECT_STREQ(v_DefaultDispText, std::to_string(c.text).c_str()) << std::hex << c.id;
  }
  gs_lk_TextServices = saved;
}

// The providers of the call lists, network addresses, software upgrade and
// browser read their settings blocks; a password shows masked.
TEST_F(MenuValueTest, TheSettingsProvidersReadTheirBlocks) {
  const auto put = [](uint16_t id, const void* data, size_t n) {
    uint8_t* block = hfd2_30ReadBlockNameInRamImage(id);
    ASSERT_NE(block, nullptr) << std::hex << id;
    std::memcpy(block, data, n);
    hfd2_31SaveBlockNameInRamImage(id, block);
  };
  for (uint16_t i = 0; i < 20; ++i) {
    uint8_t entry[52] = {};
    entry[49] = i < 3 ? 1 : 0;  // three calls in the first list
    put(static_cast<uint16_t>(0x1F01 + i), entry, sizeof entry);
  }
  put(0x2104, "10.0.0.7", 9);
  put(0x2007, "secret", 7);
  const uint8_t protocol[2] = {0, 1};
  put(0x2003, protocol, sizeof protocol);
  const uint8_t feature = 0x08;
  put(0x1301, &feature, 1);
  const uint8_t timeout[2] = {0x01, 0x2C};
  put(0x1306, timeout, sizeof timeout);
  const uint8_t dhcp[2] = {0, 1};
  put(0x2102, dhcp, sizeof dhcp);
  const LkTextServices saved = gs_lk_TextServices;
  gs_lk_TextServices.lk_get_text = [](uint16_t id) -> const char* {
    static char text[8];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(id));
    return text;
  };
  struct Case {
    uint16_t id;
    const char* shown;
  };
  const Case cases[] = {
      {0x0101, "3"},        {0x0901, "10.0.0.7"}, {0x0B01, "2846"}, {0x0B05, "******"},
      {0x0E03, "2926"},     {0x0E04, "300"},      {0x0E01, "http://"}, {0x0104, ""},  // an empty home page; no price: no money
      {0x0801, "1111"},     {0x0804, ""},
  };
  for (const Case& c : cases) {
    gv_MenuValueIds[0] = c.id;
    lk_GetMenuItemValue(0);
    EXPECT_STREQ(v_DefaultDispText, c.shown) << std::hex << c.id;
  }
  // With a price the call meters show as money texts of the advice of charge.
  const uint8_t last_call[4] = {0, 0, 0, 12};
  put(0x0F13, last_call, sizeof last_call);
  const uint8_t saved_price[2] = {mv_AocPrice[0], mv_AocPrice[1]};
  char saved_currency[kAocCurrencySize];
  std::memcpy(saved_currency, mv_AocCurrency, sizeof saved_currency);
  mv_AocPrice[0] = 0;
  mv_AocPrice[1] = 1;
  std::snprintf(mv_AocCurrency, sizeof mv_AocCurrency, "%s", "EUR");
  char money[kAocCostTextSize];
  ASSERT_EQ(aoc_FormatCost(12, money, sizeof money), 1);
  gv_MenuValueIds[0] = 0x0104;
  lk_GetMenuItemValue(0);
  EXPECT_STREQ(v_DefaultDispText, money);
  mv_AocPrice[0] = saved_price[0];
  mv_AocPrice[1] = saved_price[1];
  std::memcpy(mv_AocCurrency, saved_currency, sizeof saved_currency);
  const uint8_t unknown[2] = {0, 7};
  put(0x2003, unknown, sizeof unknown);
  gv_MenuValueIds[0] = 0x0B01;
  lk_GetMenuItemValue(0);
  EXPECT_STREQ(v_DefaultDispText, "Unknown protocol");
  gs_lk_TextServices = saved;
}

// The ring volume of block 0x0F07 (bits 0 to 2 of byte 1, bit 7 of byte 2
// above them) as one of the five level symbols; with a car kit the fifth.
TEST_F(MenuValueTest, TheRingVolumeShowsItsLevelSymbol) {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(0x0F07);
  ASSERT_NE(block, nullptr);
  const uint8_t saved[3] = {block[0], block[1], block[2]};
  struct Case {
    uint8_t byte1, byte2, car_kit;
    const char* shown;
  };
  const Case cases[] = {
      {0x00, 0x00, 0, "\xEE\xA3\xA8"}, {0xF2, 0x7F, 0, "\xEE\xA3\xAA"}, {0x04, 0x00, 0, "\xEE\xA3\xAC"},
      {0x07, 0x00, 0, "\xEE\xA3\xAC"}, {0x00, 0x80, 0, "\xEE\xA3\xAC"}, {0x01, 0x00, 1, "\xEE\xA3\xAC"},
  };
  for (const Case& c : cases) {
    block[1] = c.byte1;
    block[2] = c.byte2;
    gv_MmiCarKitState = c.car_kit;
    gv_MenuValueIds[0] = 0x0310;
    lk_GetMenuItemValue(0);
    EXPECT_STREQ(v_DefaultDispText, c.shown) << int{c.byte1} << " " << int{c.byte2};
  }
  gv_MmiCarKitState = 0;
  std::memcpy(block, saved, sizeof saved);
}

// The shown value is cut to its 32 bytes between characters, and a
// password of the look's own providers shows one '*' a character.
TEST_F(MenuValueTest, AValueIsCutBetweenCharactersAndMaskedByCharacter) {
  const LkTextServices saved = gs_lk_TextServices;
  gs_lk_TextServices.set_GetMenuItemValue = [](uint16_t, char* out, size_t size) {
    std::snprintf(out, size, "%s\xC3\xA9\xC3\xA9", std::string(31, 'i').c_str());
  };
  gs_lk_Menu.CurrentMenu = 1;
  gv_MenuValueIds[0] = 0x0C01;
  lk_DisplayMenuValue(0);
  EXPECT_EQ(std::string(v_DefaultDispText).substr(0, 31), std::string(31, 'i'));
  EXPECT_EQ(std::strchr(v_DefaultDispText, '\xC3'), nullptr);
  gs_lk_TextServices = saved;

  uint8_t* block = hfd2_30ReadBlockNameInRamImage(0x2007);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "p\xC3\xA4\xE2\x82\xACs", 8);
  gv_MenuValueIds[0] = 0x0B05;
  lk_GetMenuItemValue(0);
  EXPECT_STREQ(v_DefaultDispText, "****");
}

TEST_F(MenuValueTest, TheBoxGoesBelowTheRowOrAboveAndAWideValueScrolls) {
  gs_lk_Menu.CurrentMenu = 1;
  std::strcpy(v_DefaultDispText, "Pattern 1");
  const int w = Width(v_DefaultDispText);
  ASSERT_LT(w, 84);
  // A row at y 93 on level 1: the box above it, at y 76.
  DisplayDefault(93, 84);
  EXPECT_EQ(Pixel(114 - w + 2, 76 - 3), ValueBoxLineColor);
  EXPECT_EQ(Pixel(114 - w + 2, 76 - 2), ValueBoxColor);
  EXPECT_EQ(Pixel(114 - w + 2, 76 + 15), ValueBoxShadowColor);
  // At y 40 it goes below the row.
  DisplayDefault(40, 84);
  EXPECT_EQ(Pixel(114 - w + 2, 58 - 3), ValueBoxLineColor);
  // A value wider than the box scrolls in a window 84 wide at x 30 + 4.
  std::strcpy(v_DefaultDispText, "Pattern 1 Pattern 2 Pattern");
  const int wide = Width(v_DefaultDispText);
  ASSERT_GT(wide, 84);
  DisplayDefault(40, 84);
  EXPECT_EQ(gs_lk_MovingValue.x, 34);
  EXPECT_EQ(gs_lk_MovingValue.width, 84);
  EXPECT_EQ(gs_lk_MovingValue.limit, wide - 84);
  lk_MenuTextScrollStep(MMI_DEFAULT_TIMER);
  lk_MenuTextScrollStep(MMI_DEFAULT_TIMER);
  EXPECT_EQ(gs_lk_MovingValue.offset, 1);
  // The second look flag word's bit 0x80000 and an empty value draw no box.
  FillBoxColorInvalid(0, 0, 128, 128, 0xFFFF);
  gs_look.v_flag2 = 0x80000;
  DisplayDefault(40, 84);
  gs_look.v_flag2 = 0;
  v_DefaultDispText[0] = '\0';
  DisplayDefault(40, 84);
  for (int x = 0; x < 128; ++x) EXPECT_EQ(Pixel(x, 58 - 2), 0xFFFF);
}

TEST_F(MenuValueTest, AHighlightedRowTooWideForItsWidthScrolls) {
  std::strcpy(gv_lk_SelectedItemText, "Waiting for 802.1X authentication");
  lk_ScrollSelectedItemText(39, 104);
  EXPECT_EQ(gv_lk_SelectedItemY, 39);
  EXPECT_EQ(gs_lk_MovingItemText.limit, Width(gv_lk_SelectedItemText) - 104);
  EXPECT_EQ(gs_lk_MovingItemText.x, 18);
  std::strcpy(gv_lk_SelectedItemText, "Skin");
  gs_lk_MovingItemText = LkMovingText{};
  lk_ScrollSelectedItemText(39, 104);
  EXPECT_EQ(gs_lk_MovingItemText.limit, 0);
}

}  // namespace
