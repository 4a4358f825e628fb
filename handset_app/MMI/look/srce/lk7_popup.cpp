// The popup box.
#include "handset_app/MMI/look/srce/lk7_popup.h"

#include <algorithm>
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/toolkit/lk_shade.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"

// Draws a popup in layers: the surroundings are shaded, then come the box frame, the title and the
// softkey strip. The wrapped text and the report icon have separate entry points that paint onto
// the box, so they belong after lk_DrawReportBox. The title goes through Reg_Draw_Title and so
// becomes a restorable item of the screen, while the box, labels and text are plain drawing that
// nothing here records. This flag is shared between calls and keeps a locked screen from being
// shaded again.
uint8_t gv_lk_ShadeOnce = 0;

namespace {

constexpr uint8_t kLabelFont = 7;
constexpr uint8_t kTextFont = 4;
constexpr int kLabelRoom = 100;
constexpr int kLabelHalf = 50;
constexpr int kLabelCut = 45;
constexpr uint32_t kSoftkeyBarFlag = 1u << 24;  // of v_flag2: the bar without labels

bool Empty(const char* t) { return t == nullptr || t[0] == '\0'; }

uint16_t Width(const char* t, uint8_t font) {
  return Empty(t) ? 0 : CountImagLength(t, static_cast<uint16_t>(std::strlen(t)), font);
}
// Icon 0 means no icon and counts as width 0, as does an unknown row; a negative table width is
// raised to 0 before the unsigned cast.
uint16_t IconWidth(uint8_t icon) {
  const LkIconRow* row = lk_IconRow(icon);
  return icon == 0 || row == nullptr ? 0 : static_cast<uint16_t>(std::max<int16_t>(row->width, 0));
}
int16_t IconHeight(uint8_t icon) {
  const LkIconRow* row = lk_IconRow(icon);
  return row == nullptr ? 0 : row->height;
}

// The longest prefix that fits 45 pixels, ended with ".".
void Cut(char* t) {
  const size_t n = lk_FitLineBytes(kLabelCut, FontSizeTable[kLabelFont], FontStyleTable[kLabelFont], t);
  // The fitted byte count is limited to the string length, so the terminator never lands behind
  // the text. The "." then needs one more byte, which is why the label buffers are two bytes
  // larger than the longest label.
  t[std::min(n, std::strlen(t))] = '\0';
  std::strcat(t, ".");
}

void Copy(char* out, const char* in) {
  out[0] = '\0';
  if (in == nullptr) return;
  std::strncpy(out, in, kLkSoftkeyMaxBytes);
  // strncpy writes no terminator when the input fills the whole bound, so it is set by hand.
  out[kLkSoftkeyMaxBytes] = '\0';
}

}  // namespace

void lk_DrawReportBox(const char* title, const char* left, uint8_t left_icon, const char* right,
                      uint8_t right_icon) {
  char l[kLkSoftkeyMaxBytes + 2], r[kLkSoftkeyMaxBytes + 2];
  Copy(l, left);
  Copy(r, right);
  lk_StopMmiTimer(MMI_ANIMATION_TIMER);
  lk_ClearInitFlag();
  gs_look.v_UpdateIdleScreen = 1;
  const bool locked = (gs_look.v_flag.load() & FL_KEYPAD_LOCKED) != 0;
  // An unlocked screen is shaded on every call. With the keypad locked only the first call shades,
  // as long as the flag stays set, so repeated boxes do not shade the same pixels again.
  if (!locked || gv_lk_ShadeOnce == 0) {
    lk_ShadeScreen(kLkPopupBox, 1, 1);
    if (locked) gv_lk_ShadeOnce = 1;
  }
  lk_DrawIcon(BoxFrameImage1, 0);
  if (!Empty(title)) {
    lk_DrawIcon(BoxFrameImage2, 0);
    Reg_Draw_Title(title, 1, 0);
  }
  const bool any = !Empty(l) || !Empty(r) || left_icon != 0 || right_icon != 0;
  if (any) {
    lk_DrawIcon(BoxFrameImage3, 0);
    const int lw = !Empty(l) ? Width(l, kLabelFont) : IconWidth(left_icon);
    const int rw = !Empty(r) ? Width(r, kLabelFont) : IconWidth(right_icon);
    // Labels are shortened only when both sides together are too wide, and then only the side over
    // its half. With widths 70 and 40 the sum 110 exceeds 100: the left is cut, the right stays
    // whole. Icons are never cut.
    if (lw + rw > kLabelRoom) {
      if (!Empty(l) && lw > kLabelHalf) Cut(l);
      if (!Empty(r) && rw > kLabelHalf) Cut(r);
    }
    if (!Empty(l)) {
      lk4_10WriteWindow1(13, 100, 102, 14, kTextFont, l, static_cast<uint16_t>(std::strlen(l)), 0x91, 0, 0, 0);
    } else if (left_icon != 0) {
      lk_DrawIconAt(left_icon, 13, static_cast<int16_t>(100 + (16 - IconHeight(left_icon)) / 2), 8);
    }
    if (!Empty(r)) {
      lk4_10WriteWindow1(13, 100, 102, 14, kTextFont, r, static_cast<uint16_t>(std::strlen(r)), 0x191, 0, 0, 0);
    } else if (right_icon != 0) {
      // The x is counted back from 115, the right edge of the label window (13 + 102), so an icon
      // ends where a right label would.
      lk_DrawIconAt(right_icon, static_cast<int16_t>(115 - IconWidth(right_icon)),
                    static_cast<int16_t>(100 + (14 - IconHeight(right_icon)) / 2), 8);
    }
  } else if (locked || (gs_look.v_flag2.load() & kSoftkeyBarFlag) != 0) {
    // With nothing to show, the strip picture is still drawn while the keypad is locked or the
    // look asks for an empty bar.
    lk_DrawIcon(BoxFrameImage3, 0);
  }
}

void lk_DrawWrappedText(const LookRect& box, const LkTextStyle& style, const char* text) {
  if (Empty(text)) return;
  LkLineTable table{};
  const size_t n = std::strlen(text);
  // The line table works on its own kernel-memory copy, so the caller's text stays untouched. If
  // the allocation fails nothing is drawn.
  table.text = static_cast<char*>(RtkGetDynMemory(static_cast<uint32_t>(n + 1)));
  if (table.text == nullptr) return;
  std::memcpy(table.text, text, n + 1);
  // Width and height travel in one word, width in the upper half: 100 by 40 becomes 0x00640028.
  // The 16-bit cast keeps a negative height from spilling into the width.
  kreLayoutText(static_cast<uint32_t>(box.width) << 16 | static_cast<uint16_t>(box.height), style, &table);
  const KreRect rect{static_cast<uint16_t>(box.x), static_cast<uint16_t>(box.y), static_cast<uint16_t>(box.width),
                     static_cast<uint16_t>(box.height)};
  kreDrawTextLines(rect, style, table, 0);
  kreReleaseLineTable(&table);
}

void lk_DrawReportIcon(uint8_t image_id) {
  lk_DrawIcon(image_id, 0);
  // A theme index beyond the table falls back to the first colour.
  const uint16_t colour = kLkReportColours[ColorThemeIndex < kLkColorThemes ? ColorThemeIndex : 0];
  const LookRect& a = kLkReportArea;
  auto lock = lcd_LockScreen();
  for (int y = a.y; y < a.y + a.height && y < kLcdHeight; ++y) {
    for (int x = a.x; x < a.x + a.width && x < kLcdWidth; ++x) {
      uint16_t& p = vScreenMem[y * kLcdWidth + x];
      // Pure black acts as the picture's see-through colour: every pixel of value 0 in the report
      // area becomes the report colour, whoever drew it. The icon must therefore be on the screen
      // before this loop, and black details inside the area do not survive.
      if (p == 0) p = colour;
    }
  }
}
