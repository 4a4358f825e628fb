// The menu screen of a list level: the level's title, the item page (a
// numbered, icon or preview list of five rows), the value box of the
// highlighted item, the scrollbar and the level's softkey pair; the
// preview of a sound or theme menu.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_menu_icon.h"
#include "handset_app/MMI/look/srce/lk_menu_pages.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/toolkit/lk_shade.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

namespace {

// Draws a menu level from gs_lk_Menu and its current LkMenuLevel. lk_DrawMenuScreen hands level 0
// to the icon menu; for a deeper level it draws title, list, value box and softkeys, then
// invalidates the whole screen. The three list drawers share DrawPage and differ in their heights
// and icon callback. Drawing the highlighted row leaves its text and position in globals that the
// value box reads, so the list has to come before lk_DisplayMenuValue. Drawing a preview page can
// also change the colour theme or start a melody.
constexpr int16_t kPageTop = 20;
constexpr int16_t kPageHeight = 90;
constexpr int16_t kRowHeight = 18;
constexpr int16_t kTextX = 18;
constexpr int16_t kRowWidth = 110;
constexpr int16_t kSelectedWidth = 104;
constexpr uint8_t kRowFont = 4;
constexpr uint16_t kRowOptions = 0x81;
constexpr int16_t kScrollbarX = 122;
constexpr int16_t kScrollbarWidth = 6;
constexpr uint16_t kNumberIcons = 61;
constexpr uint16_t kManyItemsIcon = 43;
constexpr uint8_t kNumberedItemsMax = 20;
constexpr uint16_t kPreviewMarkedIcon = 44;
constexpr uint16_t kPreviewIcon = 45;
constexpr uint16_t kFirstSelectedRowIcon = 188;
constexpr uint16_t kLastSelectedRowIcon = 190;
constexpr uint8_t kMenuSoftkeySelector = 1;

// The theme menu carries a menu id above 4095 in its kept text id.
constexpr uint16_t kThemeMenuIdMin = 4096;
constexpr uint16_t kSkinTitleText = 686;
constexpr uint8_t kThemeSoftkeySelector = 20;
constexpr uint16_t kThemeSoftkeyLeft = 47;
constexpr uint16_t kThemeSoftkeyRight = 46;

// The sound preview: the melody family of each attribute, the volume in
// HEE_SOUNDSET_BITFIELDS, the rest before a melody starts.
constexpr uint8_t kCarKitMelodyVolume = 5;
constexpr uint8_t kPreviewMelodyMode = 5;
constexpr uint32_t kPreviewRestTicks = 52;
constexpr uint8_t kMelodyHeld = 4;

// Non-zero keeps a list redraw from reaching SoundPreview; the theme preview does not look at it.
uint8_t g_sound_preview_suppressed = 0;

struct Row {
  uint8_t index;  // item index
  int16_t y;      // top of the row's text
  bool selected;
};

// A row's text; a static item of an icon list has its icon in byte 0 and
// its text from byte 2.
const char* ItemText(uint8_t n) {
  // While a dynamic list is attached the static slots are not consulted, even for an index past
  // the list's count, which gives an empty text.
  const LkMenuList* list = gs_lk_Menu.list;
  if (list != nullptr) {
    if (n < list->count && list->items != nullptr && list->items[n].text != nullptr) return list->items[n].text;
    return "";
  }
  if (n >= kLkMenuItemRows) return "";
  const char* slot = gs_lk_Menu.items[n];
  // Both leading bytes have to be non-zero before two are skipped; otherwise slot + 2 could lie
  // behind the terminator. A slot of one character is returned whole.
  if ((lk_CurrentMenuLevel().flags & LK_MENU_INDEX) != 0 && slot[0] != '\0' && slot[1] != '\0') return slot + 2;
  return slot;
}

void Write(int16_t x, int16_t y, int16_t w, int16_t h, const char* text, size_t max, uint16_t options) {
  lk4_10WriteWindow1(x, y, w, h, kRowFont, text, static_cast<uint16_t>(strnlen(text, max)), options, 0, 0, 0);
}

uint8_t Count() { return gs_lk_Menu.MaxItemMenu; }

// Steps 1 to 3 and 5 of a page: the background, the separators, each row's
// text (the highlighted one on the active bar) and the washed-out rows;
// `icon` draws the row's icon.
template <typename Icon>
void DrawPage(int16_t text_height, int16_t bar_height, Icon icon) {
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  const uint8_t count = Count();
  FillBoxColorInvalid(0, kPageTop, 128, kPageHeight, ListNormalColor);
  // The separators lie at y 37, 55, 73, 91 and 109, the last on the bottom line of the page (20 +
  // 90 - 1).
  for (int r = 0; r < kLkMenuWindowRows; ++r) {
    FillBoxColorInvalid(0, static_cast<int16_t>(37 + kRowHeight * r), 128, 1, ListOneLineColor);
  }
  for (uint8_t r = 0; r < kLkMenuWindowRows && r < count; ++r) {
    // The list wraps round: with 6 items and MenuId 4, row 3 shows item (4 + 3) % 6 = 1 at y 75.
    // The loop's r < count keeps a short list from repeating and an empty one from reaching the
    // modulo.
    const Row row{static_cast<uint8_t>((l.MenuId + r) % count), static_cast<int16_t>(21 + kRowHeight * r),
                  r == l.ScrollDspIndex};
    const char* text = ItemText(row.index);
    if (row.selected) {
      // The bar starts one pixel above the text. A height of 17 ends just above the row's
      // separator, while the 18 of the icon list covers it, which works because the separators are
      // drawn earlier.
      FillBoxColorInvalid(0, static_cast<int16_t>(row.y - 1), 128, bar_height, ListActiveColor);
      // The text goes into the global first, since lk_ScrollSelectedItemText takes no text
      // argument and reads it from there.
      std::snprintf(gv_lk_SelectedItemText, sizeof gv_lk_SelectedItemText, "%s", text);
      lk_ScrollSelectedItemText(row.y, kSelectedWidth);
    } else {
      Write(kTextX, row.y, kRowWidth, text_height, text, kLkMenuItemTextSize - 1, kRowOptions);
    }
    icon(row);
    // Availability is asked by item number, counted from 1. The highlighted text moves on
    // MMI_DISP_TIMER, so the timer is stopped lest a later step draw the text again over its
    // shading.
    if (lk_IsMenuItemAvailable(static_cast<uint16_t>(row.index + 1)) == 0) {
      lk_ShadeScreen(LookRect{17, static_cast<int16_t>(20 + kRowHeight * r), 105, 17}, 0, 1);
      lk_StopMmiTimer(MMI_DISP_TIMER);
    }
  }
  DisplayScrollbar(LkListRect{kScrollbarX, kPageTop, kScrollbarWidth, kPageHeight},
                   ScrollbarState{1, count, kLkMenuWindowRows,
                                  static_cast<uint16_t>(count != 0 ? (l.MenuId + l.ScrollDspIndex) % count : 0),
                                  l.MenuId});
}

void NumberedIcon(const Row& row) {
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  if (Count() > kNumberedItemsMax) {
    lk_DrawIconAt(kManyItemsIcon, 0, static_cast<int16_t>(row.y), 7);
    return;
  }
  const int16_t y = static_cast<int16_t>(row.y + 1);
  lk_DrawIconAt(row.selected ? ActiveItemBulletImage : ItemBulletImage, 2, y, 7);
  // The number is drawn after the bullet, at the same place, so it lands on top. With a
  // number_base of 0 the third item takes icon 61 + 0 + 2 = 63.
  lk_DrawIconAt(static_cast<uint16_t>(kNumberIcons + l.number_base + row.index), 2, y, row.selected ? 7 : 8);
}

// The item's icon: byte 0 of a static item slot, or the dynamic item's
// marker.
void ItemIcon(const Row& row) {
  uint16_t id = 0;
  const LkMenuList* list = gs_lk_Menu.list;
  if (list != nullptr) {
    if (row.index < list->count && list->items != nullptr) id = list->items[row.index].marker;
  } else if (row.index < kLkMenuItemRows) {
    // Without the cast, a byte above 127 would turn negative where char is signed: 188 would
    // become 65468 in id and miss the range test below.
    id = static_cast<uint8_t>(gs_lk_Menu.items[row.index][0]);
  }
  const bool row_icon = id >= kFirstSelectedRowIcon && id <= kLastSelectedRowIcon;
  lk_DrawIconAt(id, 0, row.y, row.selected && row_icon ? 8 : 7);
}

void PreviewIcon(const Row& row) {
  const bool marked = ItemText(row.index)[0] == '*';
  lk_DrawIconAt(marked ? kPreviewMarkedIcon : kPreviewIcon, 0, row.y, 7);
}

// The first matching flag wins, in the order B, C, D. The result is the number of the family's
// first melody, to which the item index is added: flag C and the third item give 151 + 2 = 153.
uint8_t MelodyBase(uint16_t flags) {
  if ((flags & LK_MENU_PREVIEW_B) != 0) return 134;
  if ((flags & LK_MENU_PREVIEW_C) != 0) return 151;
  if ((flags & LK_MENU_PREVIEW_D) != 0) return 161;
  return 1;
}

uint8_t PreviewVolume() {
  if (gv_MmiCarKitState.load() != 0) return kCarKitMelodyVolume;
  return mel_vol;
}

void ThemePreview() {
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  // This changes the theme in force, not a local copy: ThemeOptions and the theme's value text in
  // the value box follow ColorThemeIndex too. The former index is not kept here.
  ColorThemeIndex = l.ScrollDspIndex;
  lk_ApplyColorTheme();
  const char* title = lk_get_text(kSkinTitleText);
  DrawTitle(title != nullptr ? title : "", 0, 0);
  SoftkeyDisplayInvalid(kThemeSoftkeySelector, kThemeSoftkeyLeft, kThemeSoftkeyRight);
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}

// Works in two steps. A plain redraw only starts the rest timer; a call with play 1, or one that
// finds preview_tone set, starts the melody. preview_tone is cleared on use, so setting it once
// gives one melody.
void SoundPreview(uint8_t play) {
  LkMenuLevel& l = lk_CurrentMenuLevel();
  if ((l.flags & kLkMenuSilentPreviewFlags) != 0) {
    const uint8_t* block = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
    // The volume is bits 1 to 3 of byte 1: 0x0B gives (0x0B >> 1) & 7 = 5. mel_vol is shared and
    // keeps the new value; when the block is missing it stays as it was.
    if (block != nullptr) mel_vol = static_cast<uint8_t>((block[1] >> 1) & 0x07);
  }
  if (play == 1 || gs_lk_Menu.preview_tone != 0) {
    gs_lk_Menu.preview_tone = 0;
    const uint8_t n = Count() != 0 ? static_cast<uint8_t>((l.MenuId + l.ScrollDspIndex) % Count()) : 0;
    hmel1_21SendStopMessage(0, 3);
    hmel1_20SendStartMessage_chk(static_cast<uint8_t>(MelodyBase(l.flags) + n), PreviewVolume(), kPreviewMelodyMode);
  } else if (l.MenuStartId != kMelodyHeld) {
    // The rest begins anew on each such redraw, so moving quickly through the list puts the melody
    // off until the highlight settles.
    lk_StopMmiTimer(MMI_USER_DELAY);
    lk_StartMmiTimerTicks(MMI_USER_DELAY, kPreviewRestTicks, 1, 400);
  }
}

}  // namespace

void lk_DrawMenuListNumbered() { DrawPage(16, 17, NumberedIcon); }

void lk_DrawMenuListIcons() { DrawPage(14, 18, ItemIcon); }

void lk_DrawMenuListPreview(uint8_t play) {
  DrawPage(16, 17, PreviewIcon);
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  // The theme test comes first, so a text id from 4096 up leads to the theme preview whatever the
  // preview flags say.
  if (l.extra_text >= kThemeMenuIdMin) {
    ThemePreview();
  } else if ((l.flags & kLkMenuPreviewFlags) != 0 && g_sound_preview_suppressed == 0) {
    SoundPreview(play);
  }
}

void lk_SuppressSoundPreview(uint8_t on) { g_sound_preview_suppressed = on; }

void lk_DrawMenuList() {
  const uint16_t flags = lk_CurrentMenuLevel().flags;
  // A level with both flags is drawn as a preview list, because this test comes before
  // LK_MENU_INDEX.
  if ((flags & LK_MENU_UNNUMBERED) != 0) {
    lk_DrawMenuListPreview(0);
  } else if ((flags & LK_MENU_INDEX) != 0) {
    lk_DrawMenuListIcons();
  } else {
    lk_DrawMenuListNumbered();
  }
}

void lk_DrawSubMenuTitle() {
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  if ((l.flags & LK_MENU_COPIED_TITLE) != 0) {
    tra1_3trace(27, "SubMenuTitle : v_Text(%s)", l.title_text);
    DrawTitle(l.title_text, 0, 0);
    return;
  }
  // The text of the item chosen in the parent level, else the menu's own.
  uint16_t id = 0;
  const uint8_t level = gs_lk_Menu.CurrentMenu;
  if (level > 0 && level < kLkMenuLevelCount) {
    const LkMenuLevel& parent = lk_MenuLevel(static_cast<uint8_t>(level - 1));
    // The parent of level 1 is the icon menu, whose choice is kept in its tab and not in the
    // level's MenuId and ScrollDspIndex. The modulo below keeps the index inside item_texts, and a
    // zero found there falls back to the menu's own title.
    const uint8_t chosen = level == 1 ? lk_IconMenuEntry(lk_CurrentIconMenuTab())
                                      : static_cast<uint8_t>(parent.MenuId + parent.ScrollDspIndex);
    id = parent.item_texts[chosen % kLkMenuLevelTexts];
  }
  const char* text = id != 0 ? lk_get_text(id) : lk_MenuTitleText(l);
  if (text == nullptr) text = "";
  tra1_3trace(27, "SubMenuTitle *2* : v_Text(%s)", text);
  DrawTitle(text, 0, 0);
}

void lk_DrawMenuSoftkeys() {
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  SoftkeyDisplayInvalid(kMenuSoftkeySelector, l.icons[0], l.icons[1]);
}

void lk_DrawMenuScreen() {
  if (gs_lk_Menu.CurrentMenu == 0) {
    lk_DrawIconMenuScreen();
    return;
  }
  lk_DrawSubMenuTitle();
  lk_DrawMenuList();
  lk_DisplayMenuValue(0);
  lk_DrawMenuSoftkeys();
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}

// Keeps the same order as a list level, with the value box after the menu it belongs to. It
// invalidates the screen itself, so lk_DrawMenuScreen returns straight after calling it.
void lk_DrawIconMenuScreen() {
  lk_DrawIconMenuHeader();
  lk_DisplayIconMenu();
  lk_DisplayMenuValue(0);
  lk_DrawMenuSoftkeys();
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}
