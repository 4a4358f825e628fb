// The icon menu of the top menu level: its header, page, position bar and
// highlight moves.
#include "handset_app/MMI/look/srce/lk_menu_icon.h"

#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_menu_pages.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"


namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kTickCurrent = 0xF800;
constexpr uint16_t kTickOther = 0x8410;
constexpr uint8_t kRowFont = 4;
constexpr uint8_t kHeaderFont = 7;
constexpr uint16_t kHeaderOptions = 0x496;
constexpr uint16_t kRowOptions = 0x81;
constexpr size_t kHeaderTextMax = 144;
constexpr int16_t kRowTop = 46;
constexpr int16_t kRowHeight = 16;
constexpr int16_t kSelectedWidth = 104;
constexpr int16_t kRowWidth = 110;
constexpr uint16_t kNumberIcons = 61;
constexpr uint16_t kManyEntriesIcon = 43;
constexpr uint8_t kNumberedEntriesMax = 20;
// The bar and page sequence lasts four expiries of 52 ticks: steps 1 to 3 redraw the bar, and the
// fourth, 208 ticks after the start, brings the page back.
constexpr uint32_t kHighlightTicks = 52;
constexpr uint8_t kHighlightSteps = 4;
uint8_t g_highlight_count = 0;
bool g_highlight_running = false;

// Caps the tick count of the page view, so a MaxItemMenu above kLkIconMenuTabs adds no further
// ticks.
uint8_t Tabs() { return gs_lk_Menu.MaxItemMenu < kLkIconMenuTabs ? gs_lk_Menu.MaxItemMenu : kLkIconMenuTabs; }

void Icon(uint16_t id, int16_t x, int16_t y, uint8_t raster) { lk_DrawIconAt(id, x, y, raster); }

// The length goes to the window writer explicitly; strnlen cuts it at max, so a text without a NUL
// in its first max bytes is not read past them.
void Write(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t font, const char* text, size_t max, uint16_t options) {
  lk4_10WriteWindow1(x, y, w, h, font, text, static_cast<uint16_t>(strnlen(text, max)), options, 0, 0, 0);
}

}  // namespace

// Draws one blink phase. The parity of a picks the ticks in the current colour: a = 1 or 3 lights
// ticks 1, 3, 5, and a = 2 lights 0, 2, 4. The tab really open plays no part here.
void lk_DrawMenuPositionBar(uint8_t a) {
  FillBoxColorInvalid(0, 41, 128, 5, kWhite);
  const uint8_t count = gs_lk_Menu.MaxItemMenu;
  // A count of 0 or above 128 gives a width of 0 and ends in the defence, with the bar's
  // background already cleared.
  const int w = count != 0 ? 128 / count : 0;
  if (w == 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefPositionBarNoItems);
    return;
  }
  // The pixels the division leaves over are split to centre the ticks. With 3 items w is 42 and
  // rem 2, so ticks 40 wide start at x 2, 44 and 86.
  const int rem = 128 % count;
  for (int i = 0; i < count; ++i) {
    const bool agree = (i & 1) == (a & 1);
    FillBoxColorInvalid(static_cast<int16_t>(rem / 2 + w * i + 1), 42, static_cast<int16_t>(w - 2), 3,
                        agree ? kTickCurrent : kTickOther);
  }
}

void lk_DrawIconMenuHeader() {
  FillBoxColorInvalid(0, 0, 128, 41, TitleColor);
  const uint8_t entry = lk_MenuLevel(0).MenuId;
  if (entry > 12) return;
  // Entries 0 to 9 take the item slot of their own number, while 10 to 12 take slots 1 to 3, so
  // entry 11 shows slot 2. A higher entry has already returned with only the background filled.
  const uint8_t slot = entry <= 9 ? entry : static_cast<uint8_t>(entry - 9);
  if (slot < kLkMenuItemRows) Write(10, 2, 108, 48, kHeaderFont, gs_lk_Menu.items[slot], kHeaderTextMax, kHeaderOptions);
  Icon(242, 1, 2, 7);
  Icon(243, 118, 2, 7);
}

// Redraws the bar, the rows and the scrollbar from the tab's first and row. The header is not
// drawn and the screen not invalidated as a whole; lk_IconMenuHighlightStep does the latter after
// its call.
void lk_DisplayIconMenu() {
  lk_StopMmiTimer(MMI_ICON_TIMER);
  lk_StopMmiTimer(MMI_DISP_TIMER);
  FillBoxColorInvalid(0, 41, 128, 5, kWhite);
  lk_DrawIcon(186, 0);
  lk_DrawIcon(187, 0);
  const uint8_t tabs = Tabs();
  // The ticks share 118 pixels and start at x 6: with 3 tabs w is 39 and rem 1, giving x 6, 45 and
  // 84. Without tabs the defence is raised, but the rows below are still drawn.
  const int w = tabs != 0 ? 118 / tabs : 0;
  if (w == 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefIconMenuNoTabs);
  } else {
    const int rem = 118 % tabs;
    const uint8_t current = lk_MenuLevel(0).MenuId;
    for (int i = 0; i < tabs; ++i) {
      FillBoxColorInvalid(static_cast<int16_t>(rem / 2 + w * i + 6), 42, static_cast<int16_t>(w - 2), 3,
                          i == current ? kTickCurrent : kTickOther);
    }
  }
  LkIconMenuTab& tab = lk_CurrentIconMenuTab();
  // Cleared first, so that positions past this tab's count hold 0 and not ids of the tab shown
  // before.
  std::memset(gv_MenuValueIds, 0, sizeof gv_MenuValueIds);
  for (uint8_t i = 0; i < tab.count && i < kLkMenuValueIds; ++i) gv_MenuValueIds[i] = tab.values[i];

  FillBoxColorInvalid(0, kRowTop, 122, 64, ListNormalColor);
  for (int r = 0; r < kLkIconMenuRows; ++r) {
    // Each line is the last pixel row of its 16-pixel entry row: the first entry covers y 46 to
    // 61, with its line at 61.
    FillBoxColorInvalid(0, static_cast<int16_t>(61 + kRowHeight * r), 122, 1, ListOneLineColor);
  }
  // The bound on tab.count keeps a short tab from repeating entries and an empty one from a modulo
  // by 0. The modulo keeps the index in the tab: with count 6 and first 4 the rows would be
  // entries 4, 5, 0, 1.
  for (uint8_t r = 0; r < kLkIconMenuRows && r < tab.count; ++r) {
    const uint8_t entry = static_cast<uint8_t>((tab.first + r) % tab.count);
    const int16_t y = static_cast<int16_t>(47 + kRowHeight * r);
    const bool selected = r == tab.row;
    if (selected) {
      // Filled 15 pixels high, one less than the row, so the dividing line under it stays visible.
      FillBoxColorInvalid(0, static_cast<int16_t>(kRowTop + kRowHeight * r), 128, 15, ListActiveColor);
      FillBoxPageInvalid(1, 0, 0, 128, 32, ListActiveColor);
      // lk_ScrollSelectedItemText is given only a position and a width, so the text is placed in
      // the shared buffer before the call. A text that is too long is cut and still ends with a
      // NUL.
      std::snprintf(gv_lk_SelectedItemText, sizeof gv_lk_SelectedItemText, "%s", tab.texts[entry]);
      lk_ScrollSelectedItemText(y, kSelectedWidth);
    } else {
      Write(18, y, kRowWidth, 14, kRowFont, tab.texts[entry], kLkIconMenuTextSize - 1, kRowOptions);
    }
    // Up to 20 entries have number icons, 61 for entry 0 to 80 for entry 19, drawn over the
    // bullet. A longer tab uses one common icon for all its rows.
    if (tab.count > kNumberedEntriesMax) {
      Icon(kManyEntriesIcon, 0, y, 7);
    } else {
      Icon(selected ? ActiveItemBulletImage : ItemBulletImage, 2, y, 7);
      Icon(static_cast<uint16_t>(kNumberIcons + entry), 2, y, selected ? 7 : 8);
    }
  }
  DisplayScrollbar(LkListRect{122, kRowTop, 6, 64},
                   ScrollbarState{1, tab.count, kLkIconMenuRows, lk_IconMenuEntry(tab), tab.first});
}

// Changes the tab's position only; drawing is left to the caller. The highlight climbs inside the
// window first, then the window slides, and from the top entry it wraps to the last page: with
// count 6, first 0 and row 0 become 2 and 3, which is entry 5.
void lk_IconMenuPrevItem() {
  LkIconMenuTab& tab = lk_CurrentIconMenuTab();
  if (tab.count == 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefIconMenuEmptyTab);
    return;
  }
  if (tab.count > kLkIconMenuRows) {
    if (tab.row > 0) {
      --tab.row;
    } else if (tab.first > 0) {
      --tab.first;
    } else {
      tab.row = kLkIconMenuRows - 1;
      tab.first = static_cast<uint8_t>(tab.count - kLkIconMenuRows);
    }
  } else {
    // All entries fit, so the window stays at 0 and only the row wraps: with 3 entries, row 0 goes
    // to row 2.
    tab.first = 0;
    tab.row = tab.row == 0 ? static_cast<uint8_t>(tab.count - 1) : static_cast<uint8_t>(tab.row - 1);
  }
}

void lk_IconMenuNextItem() {
  LkIconMenuTab& tab = lk_CurrentIconMenuTab();
  if (tab.count == 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefIconMenuEmptyTab);
    return;
  }
  if (tab.count > kLkIconMenuRows) {
    // The last entry has to be tested before the bottom row: with count 6, first 2 and row 3 the
    // sum reaches 6 and the position returns to the top instead of sliding the window past the
    // end.
    if (tab.first + tab.row + 1 >= tab.count) {
      tab.first = 0;
      tab.row = 0;
    } else if (tab.row + 1 < kLkIconMenuRows) {
      ++tab.row;
    } else {
      tab.first = static_cast<uint8_t>((tab.first + 1) % tab.count);
      tab.row = kLkIconMenuRows - 1;
    }
  } else {
    tab.first = 0;
    tab.row = tab.row + 1 >= tab.count ? 0 : static_cast<uint8_t>(tab.row + 1);
  }
}

namespace {

void SwitchTab(bool next) {
  LkMenuLevel& l = lk_MenuLevel(0);
  const uint8_t tabs = gs_lk_Menu.MaxItemMenu;
  // Must come before the modulo below, which would divide by 0.
  if (tabs == 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, next ? 0x86090028 : 0x86090024);
    return;
  }
  // Both directions wrap: with 4 tabs, next goes from 3 to 0 and previous from 0 to 3.
  l.MenuId = next ? static_cast<uint8_t>((l.MenuId + 1) % tabs)
                  : static_cast<uint8_t>(l.MenuId == 0 ? tabs - 1 : l.MenuId - 1);
  l.ScrollDspIndex = 0;
  LkIconMenuTab& tab = lk_CurrentIconMenuTab();
  tab.first = 0;
  tab.row = 0;
  tra1_3trace(27, next ? "ScrollDown: MenuId = %d, MaxItemMenu = %d" : "ScrollUp: MenuId = %d, MaxItemMenu = %d",
              l.MenuId, tabs);
}

}  // namespace

void lk_IconMenuPrevTab() { SwitchTab(false); }
void lk_IconMenuNextTab() { SwitchTab(true); }

void lk_StartIconMenuHighlight() {
  g_highlight_count = 0;
  g_highlight_running = true;
  lk_StartMmiTimerTicks(MMI_DMENU_TIMER, kHighlightTicks, 1, 400);
}

void lk_StopIconMenuHighlight() {
  g_highlight_running = false;
  lk_StopMmiTimer(MMI_DMENU_TIMER);
}

void lk_IconMenuHighlightStep() {
  // An expiry already queued when the highlight was stopped is dropped.
  if (!g_highlight_running || gs_lk_Menu.CurrentMenu != 0) return;
  // A timer run is armed for one expiry at a time, so the steps go on only while this function
  // starts it again.
  ++g_highlight_count;
  if (g_highlight_count < kHighlightSteps) {
    lk_StartMmiTimerTicks(MMI_DMENU_TIMER, kHighlightTicks, 1, 400);
    lk_DrawMenuPositionBar(g_highlight_count);
  } else {
    g_highlight_count = 0;
    g_highlight_running = false;
    // The page redraw also replaces the alternating ticks with the single tick of the open tab.
    lk_DisplayIconMenu();
    lk_DisplayMenuValue(0);
  }
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}

void lk_StartIconMenuAnimation() {
  // Stopped before the checks, so an item without an animation also ends the one running for the
  // item before it.
  lk_StopMmiTimer(MMI_ANIMATION_TIMER);
  const uint8_t id = static_cast<uint8_t>(kLkImageMenuEntryFirst + lk_MenuLevel(0).MenuId);
  // The range test comes first, so t_DspImage is not indexed with an id past the menu images. One
  // frame or none needs no timer.
  if (id > kLkImageMenuEntryLast || t_DspImage[id].frame_count <= 1) return;
  AnimationTimerId = id;
  AnimatedImageId = id;
  TimerV = 0;
  LkAnimFrame& f = gs_lk_AnimFrame;
  lk_LoadImageFrame(id, 0, &f);
  lk_DrawAnimFrame(f, kLkImageMenuEntryRaster, 0);
  // The first frame stays (its period ends a replay); the others follow.
  LkAnimFrame next{};
  lk_LoadImageFrame(id, 1, &next);
  // The second frame is loaded only for its period, which becomes the stored frame's period and
  // the time until the first timer expiry.
  f.period = next.period;
  lk_StartMmiTimerTicks(MMI_ANIMATION_TIMER, lk_AnimationTicks(next.period), 1, next.period);
}
