// Display text items, the softkey label rules, the popup labels and the
// text conversions, on screen memory.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk8_mcc_display.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"

namespace looktest {
namespace {

// Display items, softkey labels, icons and images are drawn into vScreenMem, and the tests check
// single pixels, item records and timers. Some tests call the toolkit directly, and others load a
// small script and run it up to a record that waits. Registered items belong to the live context,
// from which they can be found again, stored with the screen or sent timer events. The fixture
// therefore starts with zeroed screen memory and the theme colours set, and clears the live
// context at the end.
class ToolkitItemsTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it is checked here
    // before going on.
    if (HasFatalFailure()) return;
    std::memset(vScreenMem, 0, sizeof vScreenMem);
    lk_ApplyColorTheme();
  }
  void TearDown() override {
    // The items registered by a test are dropped before the base fixture is taken down.
    lk6_ClearOneContext(kLkLiveContext, 0);
    OpsKernelTest::TearDown();
  }
};

TEST_F(ToolkitItemsTest, DisplayTextRectanglesFollowFrameAndScrollbar) {
  struct Case {
    LookRect rect;
    uint8_t frame, scroll;
    LookRect inner, bar;
  };
  // With a frame the text moves in by 4 and down by 2, and its height shrinks from 90 to 86. The
  // scrollbar begins where the text ends, at 4 + 116 = 120. Without a frame only 2 pixels on the
  // left are taken, and scroll mode 2 gives the same rectangles as mode 0, with no bar.
  const Case cases[] = {
      {{0, 20, 128, 90}, 1, 1, {4, 22, 116, 86}, {120, 22, 6, 86}},
      {{10, 30, 100, 40}, 0, 0, {12, 30, 98, 40}, {0, 0, 0, 0}},
      {{10, 30, 100, 40}, 0, 2, {12, 30, 98, 40}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    LkDisplayText d{};
    d.frame = c.frame;
    d.scroll_mode = c.scroll;
    d.style.font = 10;
    d.style.mode = kLkWrapWords;
    lk_TextDisplay(c.rect.x, c.rect.y, c.rect.width, c.rect.height, 0, &d, 0xFF, "text", 0);
    EXPECT_EQ(std::vector<int>({d.inner.x, d.inner.y, d.inner.width, d.inner.height}),
              std::vector<int>({c.inner.x, c.inner.y, c.inner.width, c.inner.height}));
    EXPECT_EQ(std::vector<int>({d.scrollbar.x, d.scrollbar.y, d.scrollbar.width, d.scrollbar.height}),
              std::vector<int>({c.bar.x, c.bar.y, c.bar.width, c.bar.height}));
    lk_FreeDisplayText(&d);
  }
}

// Code 4 scrolls up and 5 down. The result is the code when the text moved and 0 when it did not,
// as for code 7, which is neither.
TEST_F(ToolkitItemsTest, LinesScrollAroundTheText) {
  LkDisplayText d{};
  // Ten lines with four visible make 10 - 4 = 6 the last first line, so scrolling up from 0 wraps
  // to 6, and down from 6 wraps to 0.
  d.lines.line_count = 10;
  d.lines.visible_lines = 4;
  EXPECT_EQ(lk_ScrollDisplayText(&d, 4), 4);  // up from the first: the last page
  EXPECT_EQ(d.lines.first_visible, 6);
  // The scrollbar has its own first line, which must follow that of the text.
  EXPECT_EQ(d.bar.first, 6);
  EXPECT_EQ(lk_ScrollDisplayText(&d, 5), 5);  // down from the last page: the start
  EXPECT_EQ(d.lines.first_visible, 0);
  EXPECT_EQ(lk_ScrollDisplayText(&d, 5), 5);
  EXPECT_EQ(d.lines.first_visible, 1);
  EXPECT_EQ(lk_ScrollDisplayText(&d, 7), 0);
  d.lines.line_count = 3;  // fewer lines than fit: down does nothing
  d.lines.first_visible = 0;
  EXPECT_EQ(lk_ScrollDisplayText(&d, 5), 0);
}

TEST_F(ToolkitItemsTest, AHiddenTextDrawsNothingButIsHeld) {
  auto* d = static_cast<LkDisplayText*>(lk6_look_dsptext_register());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(d)[0], 1);
  // A background other than 0 would show in the zeroed screen memory if the item were drawn.
  d->back_colour = 0x1234;
  d->style.font = 10;
  lk_TextDisplay(0, 20, 128, 40, 1, d, 0xFF, "hidden", 1);
  for (int i = 0; i < kLcdPagePixels; ++i) ASSERT_EQ(vScreenMem[i], 0) << i;
  // Registered with the screen: stored and discarded with it.
  lk6_0StoreContext(kLkStackNoCall, 0);
  // Storing the screen takes the item out of the live context, so it is no longer found there.
  // Clearing the stack below then discards the stored copy.
  EXPECT_EQ(lk6_FindRestoreData(kLkRestoreDisplayText, 255), nullptr);
  lk6_2ClearContext(kLkStackNoCall);
}

// The codes are small negative numbers seen as 16 bits: -32 is 0xFFE0 and -29 is 0xFFE3. The code
// -25 gives 0, and an ordinary colour such as 0x1234 comes back unchanged.
TEST_F(ToolkitItemsTest, ThemeColourCodesResolveToTheColourSet) {
  EXPECT_EQ(lk_ResolveThemeColour(static_cast<uint16_t>(-32)), TitleColor);
  EXPECT_EQ(lk_ResolveThemeColour(static_cast<uint16_t>(-30)), SoftColor);
  EXPECT_EQ(lk_ResolveThemeColour(static_cast<uint16_t>(-29)), ListNormalColor);
  EXPECT_EQ(lk_ResolveThemeColour(static_cast<uint16_t>(-25)), 0);
  EXPECT_EQ(lk_ResolveThemeColour(0x1234), 0x1234);
  LkDisplayText d{};
  lk_ApplyDisplayTextPreset(&d, 9);
  // The preset leaves a resolved colour in the item, not a theme code.
  EXPECT_EQ(d.back_colour, TitleColor);
  EXPECT_EQ(d.rect.width, 128);
}

TEST_F(ToolkitItemsTest, SoftkeyLabelsAreCutOnlyWhenTheyCollide) {
  // Wide labels: each past half of the room is cut to 50 pixels and ".".
  const std::string wide = "Connections";
  // The test needs a label wider than the 50 pixels it is cut to, so the width in font 4 is
  // checked first.
  ASSERT_GT(CountImagLength(wide.c_str(), static_cast<uint16_t>(wide.size()), 4), 55);
  lk_DrawSoftkeyBar(wide.c_str(), 0, wide.c_str(), 0, nullptr, 0, 0);
  // The flag follows the left label: it is 0 for this text and 1 for softkey label 14.
  EXPECT_EQ(SoftkeyLeftIsSelect, 0);
  lk_DrawSoftkeyBar(lk_get_sofk(14), 0, "Back", 0, nullptr, 0, 0);
  EXPECT_EQ(SoftkeyLeftIsSelect, 1);
  lk_DrawSoftkeyBar(nullptr, 0, nullptr, 0, nullptr, 0, 0);  // left unchanged without a left text
  EXPECT_EQ(SoftkeyLeftIsSelect, 1);
  // Six empty labels still repaint the bar.
  for (int x = 0; x < kLcdWidth; ++x) EXPECT_EQ(vScreenMem[115 * kLcdWidth + x], SoftColor) << x;
}

TEST_F(ToolkitItemsTest, TextConversions) {
  uint8_t out[16];
  // The filler 0xEE shows which bytes a conversion leaves alone.
  std::memset(out, 0xEE, sizeof out);
  ConvAsc2Ucs(reinterpret_cast<const uint8_t*>("AB"), out, 5);
  // Two letters become four bytes with the high byte first. The fifth byte keeps its filler, so no
  // half character and no end mark is written there.
  EXPECT_EQ(std::vector<int>(out, out + 5), std::vector<int>({0x00, 0x41, 0x00, 0x42, 0xEE}));
  // The middle character is 0x0142, outside one byte. ConvUcs2Asc keeps its low byte 0x42, while
  // ConvUcs2AscFF writes 0xFF in its place. Both stop at the zero character and return 3.
  const uint8_t ucs[] = {0x00, 0x41, 0x01, 0x42, 0x00, 0x43, 0x00, 0x00};
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(ConvUcs2Asc(ucs, out, sizeof ucs), 3);
  EXPECT_EQ(out[1], 0x42);
  EXPECT_EQ(ConvUcs2AscFF(ucs, out, sizeof ucs), 3);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(ConvUcs2Asc(ucs, out, 2), 1);  // bounded by the byte length
  // 0xFFFF ends this text, so the z after it is not copied even though the count of 4 covers it.
  // The output is zeroed first so that it can be read as a string.
  const uint16_t p9[] = {'x', 'y', 0xFFFF, 'z'};
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(ConvUcs2AscP9(p9, out, 4), out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "xy");
}

TEST_F(ToolkitItemsTest, TheMessageBoxCutsLinesOfFifteen) {
  // 40 characters: lines of 15, 15 and 10 centred on y 49 (25, 41, 57).
  lk_DrawTextBox("0123456789012345678901234567890123456789", 0);
  // Counts the pixels that are not white in a strip of 16 rows, from x 15 to 114.
  auto ink = [](int y0) {
    int n = 0;
    for (int y = y0; y < y0 + 16; ++y)
      for (int x = 15; x < 115; ++x) n += vScreenMem[y * kLcdWidth + x] != kLcdWhite ? 1 : 0;
    return n;
  };
  EXPECT_GT(ink(25), 0);
  EXPECT_GT(ink(41), 0);
  EXPECT_GT(ink(57), 0);
  // The last line has 10 characters against 15, so it must show less ink.
  EXPECT_LT(ink(57), ink(41));
  std::memset(vScreenMem, 0, sizeof vScreenMem);
  lk_DrawTextBox("", 0);
  // An empty text draws no box at all: the pixel keeps the 0 just written.
  EXPECT_EQ(vScreenMem[20 * kLcdWidth + 20], 0);
}

TEST_F(ToolkitItemsTest, DisplayOpcodesFillClearAndLabel) {
  // Each script ends in MCC_GETKEY, which waits, so the picture is still there to be checked when
  // the start call returns.
  Load("script clear_whole notrack\n  MCC_CLEAR_DISPLAYINVALID att2=0x1A\n  MCC_GETKEY\n"
       "script clear_rows notrack\n  MCC_CLEAR_DISPLAYINVALID att2=0x61\n  MCC_GETKEY\n"
       "script clear_below notrack\n  MCC_CLEAR_DISPLAYINVALID att2=0xA1\n  MCC_GETKEY\n"
       "script box_theme notrack\n  MCC_SETFMT att2=10 att3=30 att4=20 att5=20\n"
       "  MCC_BOXFILL att1=1 att2=0xFFF7 att3=0\n  MCC_GETKEY\n"
       "script box_plain notrack\n  MCC_SETFMT att2=10 att3=30 att4=20 att5=20\n"
       "  MCC_BOXFILL att1=0 att2=0xFFF7 att3=0\n  MCC_GETKEY\n"
       "script keys notrack\n  MCC_SKDISPLAY att1=1 att3=49 att4=21\n  MCC_GETKEY\n");
  struct Case {
    const char* script;
    int x, y;
    uint16_t colour;
  };
  // Window 0x61 whitens 16 rows from 6 * 16 = 96, so 95 and 112 keep the old colour. Window 0xA1
  // would begin at 160, below the 128 rows, and leaves row 127 alone. For MCC_BOXFILL att1 decides
  // how 0xFFF7 is read: with 1 as a theme code, with 0 as a plain colour.
  const Case cases[] = {
      {"clear_whole", 0, 0, kLcdWhite},   {"clear_whole", 127, 127, kLcdWhite},
      {"clear_rows", 5, 96, kLcdWhite},   {"clear_rows", 5, 111, kLcdWhite},
      {"clear_rows", 5, 95, 0x1234},      {"clear_rows", 5, 112, 0x1234},
      {"clear_below", 5, 127, 0x1234},    {"box_theme", 15, 35, ClockBackColor},
      {"box_plain", 15, 35, 0xFFF7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The fill is neither white nor a box colour, so untouched pixels can be told apart.
    std::fill_n(vScreenMem, kLcdPagePixels, 0x1234);
    lk2_12start_menu_edit_fsm(Script(c.script), nullptr);
    EXPECT_EQ(vScreenMem[c.y * kLcdWidth + c.x], c.colour) << c.x << "," << c.y;
  }
  // "Exit" on the right reads "Back"; the record keeps the id it named.
  lk2_12start_menu_edit_fsm(Script("keys"), nullptr);
  EXPECT_EQ(gs_lk_CurrentSoftkeys.right, 21);
  EXPECT_EQ(gs_lk_CurrentSoftkeys.selector, 1);
}

TEST_F(ToolkitItemsTest, AScrollTextWaitsForAKeyOfItsMask) {
  Load("script scroll notrack\n  MCC_SCROLL_TEXT att1=0 att2=0x0004 att3=0\n  MCC_EXIT\n");
  // The script names no text; what it scrolls is the content of the edit buffer, which must be
  // written before the script starts.
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer("A text that waits for a key");
  lk2_12start_menu_edit_fsm(Script("scroll"), nullptr);
  EXPECT_EQ(me().state, MCC_SCROLL_TEXT_S);
  // The scroll text is registered with the live context while the script waits, so it can be found
  // there.
  EXPECT_NE(lk6_FindRestoreData(kLkRestoreDisplayText, 255), nullptr);
  // A key outside the mask stays; a non-indication is held.
  p_mes = LkEvent{};
  p_mes.v_OpType = APPI_EDP_KEY_INFO_IND;
  p_mes.msg_class = LK_CLASS_IND;
  p_mes.key_code = 9;
  // The event counts as taken although it changes nothing: the script stays in its waiting state
  // and does not move on to MCC_EXIT.
  EXPECT_EQ(lk_RunInterpreter(), MCC_TAKEN);
  EXPECT_EQ(me().state, MCC_SCROLL_TEXT_S);
}

TEST_F(ToolkitItemsTest, IconsLoadIntoTheImageVariables) {
  // The icon to load is named by this global; the argument of DisplayIcon is only kept in
  // IconTimerV.
  IconTimerId = kLkIconExit;
  EXPECT_EQ(DisplayIcon(7), 3);
  EXPECT_EQ(IconTimerV, 7);
  EXPECT_EQ(Iwidth, 12);
  EXPECT_EQ(Iheight, 13);
  // The size is in bytes with two per pixel, so 12 by 13 gives 312. The loop below holds each row
  // of the icon table to the same rule.
  EXPECT_EQ(Isize, 12 * 13 * 2);
  EXPECT_EQ(Irop, 0);
  IconTimerId = kLkIconMute;
  DisplayIcon(0);
  EXPECT_EQ(Ix_pos, 64);
  EXPECT_EQ(Iy_pos, 110);
  for (int id = 0; id < kLkIconCount; ++id) {
    const LkIconRow& r = kLkIconTable[id];
    EXPECT_EQ(r.size, r.width * r.height * 2) << id;
  }
}

TEST_F(ToolkitItemsTest, TheAnimatedIconStepsAndStops) {
  Load("script start notrack\n  MCC_DSPANIMICON att1=1 att2=3\n  MCC_GETKEY\n"
       "script again notrack\n  MCC_DSPANIMICON att1=1 att2=3\n  MCC_GETKEY\n"
       "script stop notrack\n  MCC_DSPANIMICON att1=0 att2=3\n  MCC_GETKEY\n");
  lk2_12start_menu_edit_fsm(Script("start"), nullptr);
  EXPECT_EQ(AnimIconTimerId, 3);
  EXPECT_EQ(RtkTimerExtractValue(MMI_ICON_TIMER), 90u);  // 700 ms
  // The icon's top row is 81, so its centre is 7 pixels further down and 7 from the left. The
  // screen memory was zero before.
  EXPECT_NE(vScreenMem[(81 + 7) * kLcdWidth + 7], 0);    // the first frame's centre
  // Ten ticks take the timer from 90 to 80. Had the second start begun the icon anew, the timer
  // would read 90 again.
  Ticks(10);
  lk2_12start_menu_edit_fsm(Script("again"), nullptr);  // the same icon: nothing changes
  EXPECT_EQ(RtkTimerExtractValue(MMI_ICON_TIMER), 80u);
  // Seven steps over five frames go past the last one and round to the first. Each step sets the
  // timer again, hence the full 90 below.
  for (int i = 0; i < 7; ++i) lk_AnimatedIconStep();  // through the five frames and round
  EXPECT_EQ(AnimIconTimerId, 3);
  EXPECT_EQ(RtkTimerExtractValue(MMI_ICON_TIMER), 90u);
  lk2_12start_menu_edit_fsm(Script("stop"), nullptr);
  EXPECT_EQ(AnimIconTimerId, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_ICON_TIMER), 0u);
  // Kinds that start past the five frames end at once.
  gv_lk_AnimIconKind = 2;
  // Selecting fails for such a kind and clears the running flag, so a caller must look at the
  // result before it counts on a picture.
  EXPECT_FALSE(lk_SelectAnimatedIcon(0));
  EXPECT_EQ(gv_lk_AnimIconRunning, 0);
}

// A restart draws the first frame of the kind again and times the next;
// a kind code whose kind has no frames ends the animated icon, as a stop does.
TEST_F(ToolkitItemsTest, TheAnimatedIconRestartsFromItsFirstFrameAndStops) {
  // A kind in force but not running is the starting point, so the restart itself must set the
  // running flag, draw and start the timer.
  gv_lk_AnimIconKind = 1;
  gv_lk_AnimIconRunning = 0;
  lk_RestartAnimatedIcon(4, "");  // code 4 keeps the kind in force
  EXPECT_EQ(gv_lk_AnimIconKind, 1);
  EXPECT_EQ(gv_lk_AnimIconRunning, 1);
  EXPECT_EQ(RtkTimerExtractValue(MMI_ICON_TIMER), 90u);  // 700 ms
  EXPECT_NE(vScreenMem[(81 + 7) * kLcdWidth + 7], 0);
  lk_RestartAnimatedIcon(0, "");  // kind 3 starts past the frames
  EXPECT_EQ(gv_lk_AnimIconKind, 0);
  EXPECT_EQ(gv_lk_AnimIconRunning, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_ICON_TIMER), 0u);
  // A stop ends a running icon whatever its kind.
  gv_lk_AnimIconKind = 1;
  lk_RestartAnimatedIcon(4, "");
  ASSERT_EQ(gv_lk_AnimIconRunning, 1);
  // Code 4 kept the kind on a restart, but a stop sets the kind to 0 in any case, along with the
  // running flag and the timer.
  lk_StopAnimatedIcon(4);
  EXPECT_EQ(gv_lk_AnimIconKind, 0);
  EXPECT_EQ(gv_lk_AnimIconRunning, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_ICON_TIMER), 0u);
}

TEST_F(ToolkitItemsTest, RegisteredImagesStepOnTheirOwnTimer) {
  // Image 31: three compiled-in frames of 100 ms.
  ASSERT_EQ(t_DspImage[31].frame_count, 3);
  // The slot returned is the key with which the record is found again among the restore data.
  const uint8_t slot = lk9_image_register(3, 31, 0x1234, 0, 0);
  auto* r = static_cast<LkImageRecord*>(lk6_FindRestoreData(kLkRestoreImage, slot));
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->timer_slot, 0);
  LkEvent e{};
  e.kind = 1;
  // Events carry a timer id while the record keeps a slot, so the slot is translated first.
  e.timer_id = lk2_GetTimerIdOfSlot(static_cast<uint8_t>(r->timer_slot));
  std::vector<int> frames;
  for (int i = 0; i < 4; ++i) {
    // The result 1 means that a registered item took the event; 0 below means that none did.
    EXPECT_EQ(lk6_DispatchEventToRestoreProcs(&e), 1);
    frames.push_back(r->frame);
  }
  // The first event moves from frame 0 to 1, and after frame 2 the image starts again at 0.
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 0, 1}));
  // Picks another slot than the image's own, going from 7 back to 1 because slot 0 means no timer.
  // The image must ignore that timer and stay on frame 1.
  e.timer_id = lk2_GetTimerIdOfSlot(static_cast<uint8_t>(r->timer_slot == 7 ? 1 : r->timer_slot + 1));
  EXPECT_EQ(lk6_DispatchEventToRestoreProcs(&e), 0);
  EXPECT_EQ(r->frame, 1);
  // A still image gets no timer; raster 7 over 0xFFFF fills no background.
  std::fill_n(vScreenMem, kLcdPagePixels, 0x4321);
  const uint8_t still = lk9_image_register(3, 40, 0xFFFF, 7, 0);
  auto* s = static_cast<LkImageRecord*>(lk6_FindRestoreData(kLkRestoreImage, still));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->timer_slot, 0);
  // Draws the record's current frame at its own position.
  cur_frame(s);
  EXPECT_EQ(vScreenMem[(s->y + 1) * kLcdWidth + s->x + 1], 0x4321);  // its white corner sees through
  char text[8];
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The hour is dropped, so the text is 02:05,
  // and the result is its length, 5. A null buffer gives 0.
  EXPECT_EQ(lk_FormatMinSec(text, 3725), 5);
  EXPECT_STREQ(text, "02:05");
  EXPECT_EQ(lk_FormatMinSec(nullptr, 1), 0);
}

}  // namespace
}  // namespace looktest
