// The menu screen of a list level: the title band, five rows of 18 pixels
// with the highlighted row inverted, the scrollbar when the items do not
// fit, and the softkey pair of the level; the bands are drawn inverted.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_menu_icon.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_texts.h"

namespace {

constexpr int16_t kTitleHeight = 20;
constexpr int16_t kRowTop = 20;
constexpr int16_t kRowHeight = 18;
constexpr int16_t kSoftkeyTop = 110;
constexpr int16_t kSoftkeyHeight = 18;
constexpr int16_t kScreen = 128;
constexpr int16_t kTextX = 4;
constexpr int16_t kTextWidth = 116;
constexpr uint8_t kMenuFont = 7;
constexpr uint16_t kWhite = 0xFFFF;
// Softkey labels of the default pair: "Select" and "Back".
constexpr uint16_t kSelectLabel = 14;
constexpr uint16_t kBackLabel = 15;

const char* Label(uint16_t id) {
  const char* text = lk_get_sofk(id);
  return text != nullptr ? text : "";
}

void Text(int16_t x, int16_t y, int16_t w, int16_t h, const char* text) {
  lk4_10WriteWindow1(x, y, w, h, kMenuFont, text, static_cast<uint16_t>(std::strlen(text)), 0, 0, 0, 0);
}

const char* RowText(uint8_t n, char* buffer, size_t size) {
  const LkMenuList* list = gs_lk_Menu.list;
  const char* text = "";
  if (list != nullptr) {
    if (n < list->count && list->items != nullptr && list->items[n].text != nullptr) text = list->items[n].text;
  } else if (n < kLkMenuItemRows) {
    text = gs_lk_Menu.items[n];
  }
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  if ((l.flags & LK_MENU_NUMBERED) != 0 && (l.flags & kLkMenuPreviewFlags) == 0 && list == nullptr) {
    std::snprintf(buffer, size, "%u %s", static_cast<unsigned>(l.number_base + n + 1), text);
  } else {
    std::snprintf(buffer, size, "%s", text);
  }
  return buffer;
}

}  // namespace

void lk_DrawMenuSoftkeys() {
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  const uint16_t left = l.softkeys[0] != 0 ? l.softkeys[0] : kSelectLabel;
  const uint16_t right = l.softkeys[1] != 0 ? l.softkeys[1] : kBackLabel;
  FillBoxColorInvalid(0, kSoftkeyTop, kScreen, kSoftkeyHeight, kWhite);
  Text(2, kSoftkeyTop + 2, 60, kSoftkeyHeight - 2, Label(left));
  Text(70, kSoftkeyTop + 2, 56, kSoftkeyHeight - 2, Label(right));
  lk_InvertBoxInvalid(0, kSoftkeyTop, kScreen, kSoftkeyHeight);
}

void lk_DrawMenuScreen() {
  if (gs_lk_Menu.CurrentMenu == 0) {
    lk_DrawIconMenuScreen();
    return;
  }
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  const uint8_t max = gs_lk_Menu.MaxItemMenu;
  FillBoxColorInvalid(0, 0, kScreen, kScreen, kWhite);
  Text(kTextX, 2, kTextWidth, kTitleHeight - 2, lk_MenuTitleText(l));
  lk_InvertBoxInvalid(0, 0, kScreen, kTitleHeight - 1);
  char row[kLkMenuItemTextSize + 8];
  for (uint8_t r = 0; r < kLkMenuWindowRows && max != 0; ++r) {
    if (l.MenuId + r >= max && max <= kLkMenuWindowRows) break;
    const uint8_t n = static_cast<uint8_t>((l.MenuId + r) % max);
    const int16_t y = static_cast<int16_t>(kRowTop + kRowHeight * r);
    if (lk_IsMenuItemAvailable(static_cast<uint16_t>(n + 1)) == 0) continue;
    Text(kTextX, static_cast<int16_t>(y + 2), kTextWidth, kRowHeight - 2, RowText(n, row, sizeof row));
    if (r == l.ScrollDspIndex) lk_InvertBoxInvalid(0, y, kScreen - 6, kRowHeight);
  }
  if (max > kLkMenuWindowRows) {
    lk_DrawThemedScrollbar(static_cast<int16_t>((l.MenuId + l.ScrollDspIndex) % max), max, kLkMenuWindowRows,
                           kRowTop, kRowHeight * kLkMenuWindowRows);
  }
  lk_DrawMenuSoftkeys();
  lk4_InvalidateRect(0, 0, kScreen, kScreen, 0);
}
