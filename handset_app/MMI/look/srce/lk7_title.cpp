// The title bar and the softkey bar.
#include "handset_app/MMI/look/srce/lk7_title.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

extern "C" {
// Draws the title and softkey bars and slides titles that are too wide for their window. A wide
// title is laid out as a column of wrapped lines on page 1, and lk_TitleScrollStep copies a window
// of it to page 0, one row further each time, while rearming the sliding timer. The offset,
// rectangle and line count below are the state of that one slide, so DrawTitle must have set them
// before a step runs. Reg_Draw_Title also keeps the title as a screen item, whose hooks save and
// resume the slide. Softkeys pass from ids to labels or icons and end in lk_DrawSoftkeyBar.
uint16_t TitleScrollOffset = kLkTitleFirstOffset;
// Target on page 0 and also the size of the piece taken from page 1. It stays empty until a title
// first needs to slide.
LookRect TitleScrollRect = {};
// Number of wrapped lines on page 1; it decides where the offset wraps.
uint16_t TitleLineCount = 0;
// 1 when the latest left label given as text was the Select or OK text, ignoring case.
uint8_t SoftkeyLeftIsSelect = 0;
}
// Nonzero suppresses the mute icon that SoftkeysById would place in the middle.
uint8_t gv_lk_NoMuteSymbol = 0;

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint8_t kTitleFont = 4;
constexpr uint8_t kSoftkeyFont = 4;
constexpr uint16_t kBoxedTitleColour = 0x632C;
constexpr uint16_t kTitleCentred = 0x495;
constexpr uint16_t kTitleColumn = 0x496;
constexpr uint16_t kTitleColumnStyle3 = 0x491;
constexpr uint16_t kSoftkeyLeft = 0x91;
constexpr uint16_t kSoftkeyRight = 0x191;
constexpr uint16_t kSoftkeyMiddle = 0x95;
constexpr uint8_t kSoftkeyIconRaster = 8;
constexpr uint8_t kMiddleIconRaster = 7;
constexpr int kTitleLineHeight = 14;
constexpr int kSoftkeyTextY = 112;
constexpr int kSoftkeyTextHeight = 14;
constexpr int kSoftkeyRoom = 110;
constexpr int kSoftkeyCutWidth = 50;
constexpr uint8_t kScrollPage = 1;

struct Style {
  LookRect bar;        // width 0: no bar
  bool bottom_line;
  uint16_t bar_colour;
  LookRect window;
  int limit;           // 0: never scrolls
};

// The limit equals the window width in every style that can slide. Style 2 has no bar and a window
// 28 pixels high, and its limit of 0 keeps it centred and still. Style 3 takes the default
// geometry and differs only in the write options of the column.
Style StyleOf(uint8_t style) {
  switch (style) {
    case 1: return {{13, 18, 102, 16}, false, kBoxedTitleColour, {15, 19, 98, 14}, 98};
    case 2: return {{0, 0, 0, 0}, false, 0, {2, 2, 124, 28}, 0};
    case 4: return {{10, 0, 108, 20}, true, TitleColor, {12, 2, 104, 14}, 104};
    case 5: return {{10, 0, 108, 20}, true, TitleColor, {25, 2, 91, 14}, 91};
    default: return {{0, 0, 128, 20}, true, TitleColor, {2, 2, 124, 14}, 124};
  }
}

bool UiOn() { return gv_ui_print_flag.load(std::memory_order_relaxed) != 0; }

void CopyCut(char* out, size_t size, const char* text) {
  out[0] = '\0';
  if (text == nullptr) return;
  std::strncpy(out, text, size - 1);
  out[size - 1] = '\0';
  // Never end inside a character.
  size_t n = std::strlen(out);
  while (n > 0 && (static_cast<uint8_t>(out[n - 1]) & 0xC0) == 0x80) --n;
  // After the loop the last byte looked at is either plain or a lead byte. A lead byte followed by
  // too few bytes is removed with its remainder: a text ending in E2 82 has 2 of 3 bytes, so it is
  // ended at E2. A complete character is left alone.
  if (n > 0 && static_cast<uint8_t>(out[n - 1]) >= 0xC0) {
    const uint8_t lead = static_cast<uint8_t>(out[n - 1]);
    const size_t need = lead >= 0xE0 ? 3 : 2;
    if (std::strlen(out) - (n - 1) < need) out[n - 1] = '\0';
  }
}

uint16_t Width(const char* text, uint8_t font) {
  return text == nullptr || text[0] == '\0' ? 0 : CountImagLength(text, static_cast<uint16_t>(std::strlen(text)), font);
}

// The text must not be null, since its length is taken here; callers pass their local buffers.
void Write(int x, int y, int w, int h, uint8_t font, const char* text, uint16_t options, uint8_t page) {
  lk4_10WriteWindow1(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                     static_cast<int16_t>(h), font, text, static_cast<uint16_t>(std::strlen(text)), options, 0, 0,
                     page);
}

// An empty rectangle is skipped, which is how a style without a bar gets no background.
void Fill(uint8_t page, const LookRect& r, uint16_t colour) {
  if (r.width > 0 && r.height > 0) FillBoxPageInvalid(page, r.x, r.y, r.width, r.height, colour);
}

// ---- Title item --------------------------------------------------------------------

void TitleSave(void* data) {
  // Keeps the row reached in the item, so that TitleRestore can go on from there, and halts the
  // slide meanwhile.
  static_cast<LkTitleItem*>(data)->offset = TitleScrollOffset;
  lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
}

void CopyScrollRows() {
  const LookRect& r = TitleScrollRect;
  // Nothing has been laid out on page 1 while the rectangle is empty.
  if (r.width <= 0 || r.height <= 0) return;
  // Both pages use the same x, so only the source row moves: the offset is the row of page 1 that
  // appears at the top of the window.
  lk4_CopyScreenRect(0, r.x, r.y, r.width, r.height, kScrollPage, r.x, TitleScrollOffset, r.width, r.height);
}

void TitleRestore(void* data) {
  auto* item = static_cast<LkTitleItem*>(data);
  DrawTitle(item->text, item->style, 0);
  // DrawTitle stops the timer first and starts it again only for a title that is too wide, so a
  // running timer here means this title slides. It has also reset the offset, so the saved one is
  // put back after the call and its rows are copied at once.
  if (RtkTimerExtractValue(MMI_TITLE_SLIDING_TIMER) != 0 && item->offset != kLkTitleFirstOffset) {
    TitleScrollOffset = item->offset;
    CopyScrollRows();
  }
}

void TitleCleanUp(void* data, uint8_t, uint8_t) {
  *static_cast<LkTitleItem*>(data) = LkTitleItem{};
  // Without this a pending step would copy rows of a title whose item is already gone.
  lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
}

// The hooks the context manager gets along with each title item attached by Reg_Draw_Title.
constexpr LkScreenKind kTitleKind{kLkRestoreTitle, TitleSave, TitleRestore, TitleCleanUp, nullptr, nullptr, nullptr};

// ---- Softkeys ------------------------------------------------------------------------

uint16_t IconWidth(uint8_t icon) {
  const LkIconRow* row = lk_IconRow(icon);
  return icon == 0 || row == nullptr ? 0 : static_cast<uint16_t>(std::max<int16_t>(row->width, 0));
}
int IconY(uint8_t icon) {
  const LkIconRow* row = lk_IconRow(icon);
  // Centres the icon on the text row: one 10 pixels high starts at 112 + (14 - 10) / 2 = 114. An
  // unknown icon counts as height 0.
  return kSoftkeyTextY + (kSoftkeyTextHeight - (row != nullptr ? row->height : 0)) / 2;
}

// A text cut to 50 pixels with "." appended.
void CutLabel(char* text) {
  // Only whole fitting bytes are kept, and the "." comes on top of the 50 pixels. The buffer needs
  // a spare byte for it when nothing was removed.
  const size_t n = lk_FitLineBytes(kSoftkeyCutWidth, FontSizeTable[kSoftkeyFont], FontStyleTable[kSoftkeyFont], text);
  text[std::min(n, std::strlen(text))] = '\0';
  std::strcat(text, ".");
}

// Id 152 counts as an exit only when the caller allows it; the other ids always do.
bool IsExitId(uint16_t id, bool with_152) {
  static constexpr uint16_t kExit[] = {46, 12, 21, 29, 34, 39, 56, 71, 76, 81, 89, 100, 107, 117, 119, 133, 152};
  for (uint16_t e : kExit) {
    if (e == id && (with_152 || e != 152)) return true;
  }
  return false;
}

void SoftkeysById(uint8_t selector, uint16_t left_id, uint16_t right_id, bool refresh) {
  const char* left = lk_get_sofk(left_id);
  const char* right = lk_get_sofk(right_id);
  uint8_t left_icon = 0, right_icon = 0, middle_icon = 0;
  // Selector 20 turns only id 46 into the exit icon, on either side. Every other selector checks
  // the right key alone, against the full exit list, with 152 counted only when the bar is drawn
  // without refresh.
  if (selector == 20) {
    // The comma joins both assignments under the one condition: the label has to become null,
    // because a text wins over an icon in the bar.
    if (left_id == 46) left = nullptr, left_icon = kLkIconExit;
    if (right_id == 46) right = nullptr, right_icon = kLkIconExit;
  } else if (IsExitId(right_id, !refresh)) {
    right = nullptr;
    right_icon = kLkIconExit;
  }
  if (selector == 0 && gv_Mute != 0 && gv_lk_NoMuteSymbol == 0) middle_icon = kLkIconMute;
  lk_DrawSoftkeyBar(left, left_icon, right, right_icon, nullptr, middle_icon, refresh ? 1 : 0);
}

}  // namespace

extern "C" {

void DrawTitle(const char* text, uint8_t style, uint8_t refresh) {
  char buffer[kLkTitleMaxBytes + 1];
  CopyCut(buffer, sizeof buffer, text);
  // Stopped before anything is drawn, so that the slide of the previous title cannot go on over a
  // new one that fits.
  lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
  const Style s = StyleOf(style);
  Fill(0, s.bar, s.bar_colour);
  if (s.bottom_line) FillBoxPageInvalid(0, s.bar.x, 19, s.bar.width, 1, TitleBottomLineColor);
  const uint16_t width = Width(buffer, kTitleFont);
  // A width equal to the limit already slides: in the default style 123 pixels are centred and 124
  // are not.
  if (s.limit == 0 || width < s.limit) {
    Write(s.window.x, s.window.y, s.window.width, s.window.height, kTitleFont, buffer, kTitleCentred, 0);
  } else {
    const uint16_t wrap = static_cast<uint16_t>(s.bar.width - 4);
    LkTextStyle ts{};
    ts.font = FontSizeTable[kTitleFont];
    ts.style = FontStyleTable[kTitleFont];
    ts.mode = kLkWrapWords;
    // At least one line is assumed, so the column on page 1 never shrinks to nothing.
    const uint16_t n = std::max<uint16_t>(lk_CountTextLines(wrap, ts, buffer), 1);
    TitleLineCount = n;
    const uint16_t colour = style == 1 ? TitleAltColor : TitleColor;
    // The column has 15 empty rows above the text and 15 below, so the text can slide in and out
    // of the window. Two lines take 28 + 30 = 58 rows, with the text in rows 15 to 42.
    FillBoxPageInvalid(kScrollPage, s.bar.x, 0, s.bar.width, static_cast<int16_t>(kTitleLineHeight * n + 30), colour);
    const uint16_t options = style == 3 ? kTitleColumnStyle3 : kTitleColumn;
    // The working screen is page 1 only for this one write and must go back to 0, or the drawing
    // that follows would still be set to the hidden page.
    lcd_SetWorkingScreen(kScrollPage);
    Write(s.window.x, 15, s.window.width, kTitleLineHeight * n, kTitleFont, buffer, options, kScrollPage);
    lcd_SetWorkingScreen(0);
    // Puts the first line on the visible page at once, as the first step comes only when the timer
    // has run.
    Write(s.window.x, style == 1 ? 20 : s.window.y, s.window.width, kTitleLineHeight, kTitleFont, buffer, options, 0);
    // One pixel wider than the window on each side, without letting x go below 0: the default
    // window at x 2 and width 124 gives x 1 and width 126.
    TitleScrollRect = LookRect{static_cast<int16_t>(s.window.x == 0 ? 0 : s.window.x - 1), s.window.y,
                               static_cast<int16_t>(s.window.width + 2), 15};
    TitleScrollOffset = kLkTitleFirstOffset;
    // Starts the chain; from here on each lk_TitleScrollStep rearms the timer itself.
    lk_StartMmiTimerTicks(MMI_TITLE_SLIDING_TIMER, kLkTitleStepTicks, 1, 100);
  }
  if (refresh == 1) lk4_9LcdInvalidate(0, 0, kLcdWidth, kLkTitleBarHeight, 0, 0);
}

void Reg_Draw_Title(const char* text, uint8_t style, uint8_t refresh) {
  LkTitleItem item{};
  CopyCut(item.text, sizeof item.text, text);
  item.offset = kLkTitleFirstOffset;
  item.style = style;
  // The screen keeps one title item: a new title replaces it.
  auto* stored = static_cast<LkTitleItem*>(lk6_FindRestoreData(kLkRestoreTitle, 255));
  if (stored != nullptr) {
    *stored = item;
  } else {
    lk6_AttachScreenItem(kTitleKind, &item, sizeof item);
    // Attaching gives no pointer here, so the stored copy is looked up again; if it is not found,
    // the local item is still drawn, but there is nothing to restore later.
    stored = static_cast<LkTitleItem*>(lk6_FindRestoreData(kLkRestoreTitle, 255));
  }
  DrawTitle(stored != nullptr ? stored->text : item.text, style, refresh);
}

// Draws without storing an item, so TitleRestore does not bring this title back. The first
// parameter is unused.
void lk_DrawTitleText(uint32_t, uint16_t text_id, uint8_t style, uint8_t refresh) {
  DrawTitle(lk_get_text(text_id), style, refresh);
}

void lk_DrawSoftkeyBar(const char* left, uint8_t left_icon, const char* right, uint8_t right_icon,
                       const char* middle, uint8_t middle_icon, uint8_t refresh) {
  auto lock = lcd_LockScreen();  // the MMS viewer's task draws its title bar too
  // Compared before any shortening, since a label cut to end in "." would no longer match. A null
  // left label, as with an icon, keeps the earlier value.
  if (left != nullptr) {
    SoftkeyLeftIsSelect =
        strcasecmp(left, lk_get_sofk(kLkSoftkeySelect)) == 0 || strcasecmp(left, lk_get_sofk(kLkSoftkeyOk)) == 0 ? 1
                                                                                                          : 0;
  }
  // One byte for the terminator and one for the "." of CutLabel; CopyCut is given one byte less so
  // that this room stays free.
  char l[kLkSoftkeyMaxBytes + 2], r[kLkSoftkeyMaxBytes + 2], m[kLkSoftkeyMaxBytes + 2];
  CopyCut(l, kLkSoftkeyMaxBytes + 1, left);
  CopyCut(r, kLkSoftkeyMaxBytes + 1, right);
  CopyCut(m, kLkSoftkeyMaxBytes + 1, middle);
  if (UiOn()) {
    tra1_3trace(kTraceId, "S_skl(%s)", l);
    tra1_3trace(kTraceId, "S_skr(%s)", r);
    tra1_3trace(kTraceId, "S_sketc(%s)", m);
    tra1_3trace(kTraceId, "Icon(%d, %d, %d)", left_icon, right_icon, middle_icon);
  }
  // The bar is cleared in any case, so a call with no labels and no icons leaves it empty.
  FillBoxPageInvalid(0, 0, kLkSoftkeyBarY, kLcdWidth, kLkSoftkeyBarHeight, SoftColor);
  const bool lt = l[0] != '\0', rt = r[0] != '\0', mt = m[0] != '\0';
  if (lt || rt || mt || left_icon != 0 || right_icon != 0 || middle_icon != 0) {
    int lw = lt ? Width(l, kSoftkeyFont) : IconWidth(left_icon);
    int rw = rt ? Width(r, kSoftkeyFont) : IconWidth(right_icon);
    const int mw = mt ? Width(m, kSoftkeyFont) : IconWidth(middle_icon);
    // The middle item is never shortened; the sides share what it leaves. With a middle of 10 the
    // room is 100 and each half 50, so widths 70 and 40 lead to a cut on the left only.
    if (lw + rw > kSoftkeyRoom - mw) {
      const int half = (kSoftkeyRoom - mw) / 2;
      if (lt && lw > half) CutLabel(l);
      if (rt && rw > half) CutLabel(r);
      // Measured again because the middle item is placed by the final widths of both sides.
      lw = lt ? Width(l, kSoftkeyFont) : IconWidth(left_icon);
      rw = rt ? Width(r, kSoftkeyFont) : IconWidth(right_icon);
    }
    if (lt) {
      Write(4, kSoftkeyTextY, 120, kSoftkeyTextHeight, kSoftkeyFont, l, kSoftkeyLeft, 0);
    } else if (left_icon != 0) {
      lk_DrawIconAt(left_icon, 4, static_cast<int16_t>(IconY(left_icon)), kSoftkeyIconRaster);
    }
    if (rt) {
      Write(4, kSoftkeyTextY, 120, kSoftkeyTextHeight, kSoftkeyFont, r, kSoftkeyRight, 0);
    } else if (right_icon != 0) {
      // Counted back from 124, the right edge of the label window (4 + 120).
      lk_DrawIconAt(right_icon, static_cast<int16_t>(124 - IconWidth(right_icon)),
                    static_cast<int16_t>(IconY(right_icon)), kSoftkeyIconRaster);
    }
    // The middle item is centred between the two sides, not on the screen. With sides of 30 and 40
    // the room is 50 from x 34, and an icon 10 wide lands at 34 + 20 = 54.
    const int room = 120 - lw - rw;
    if (mt) {
      Write(lw + 4, kSoftkeyTextY, room, kSoftkeyTextHeight, kSoftkeyFont, m, kSoftkeyMiddle, 0);
    } else if (middle_icon != 0) {
      lk_DrawIconAt(middle_icon, static_cast<int16_t>(lw + 4 + (room - IconWidth(middle_icon)) / 2),
                    static_cast<int16_t>(IconY(middle_icon)), kMiddleIconRaster);
    }
  }
  if (UiOn()) tra1_3trace(kTraceId, "DrawSoftkey End");
  if (refresh == 1) lk4_9LcdInvalidate(0, kLkSoftkeyBarY, kLcdWidth, kLkSoftkeyBarHeight, 0, 0);
}

// Unlike Reg_Draw_Title this stores no screen item; it only passes the call on.
void Reg_Draw_Softkey(const char* left, uint8_t left_icon, const char* right, uint8_t right_icon,
                      const char* middle, uint8_t middle_icon, uint8_t refresh) {
  lk_DrawSoftkeyBar(left, left_icon, right, right_icon, middle, middle_icon, refresh);
}

// Draws the bar without invalidating it at the end, and lets id 152 show as the exit icon.
void SoftkeyDisplayInvalid(uint8_t selector, uint16_t left_id, uint16_t right_id) {
  SoftkeysById(selector, left_id, right_id, false);
}

// Same path with the final invalidation, but here id 152 keeps its label.
void lk_DrawSoftkeysById(uint8_t selector, uint16_t left_id, uint16_t right_id) {
  SoftkeysById(selector, left_id, right_id, true);
}

}  // extern "C"

void lk_TitleScrollStep(bool skip) {
  // Chosen from the offset before it advances: at the first offset the opening line rests for the
  // long pause, and all other rows follow at the short step.
  const uint32_t ticks = TitleScrollOffset == kLkTitleFirstOffset ? kLkTitlePauseTicks : kLkTitleStepTicks;
  RtkStopTimer(MMI_TITLE_SLIDING_TIMER);  // a running one would keep its time
  lk_StartMmiTimerTicks(MMI_TITLE_SLIDING_TIMER, ticks, 1, ticks == kLkTitlePauseTicks ? 2000 : 100);
  // A skipped step draws nothing but still rearms the timer and advances the offset, so the next
  // drawn step jumps ahead.
  if (!skip) {
    CopyScrollRows();
    const LookRect& r = TitleScrollRect;
    if (r.width > 0 && r.height > 0) {
      lk4_9LcdInvalidate(static_cast<uint16_t>(r.x), static_cast<uint16_t>(r.y), static_cast<uint16_t>(r.width),
                         static_cast<uint16_t>(r.height), 0, 0);
    }
  }
  ++TitleScrollOffset;
  // Wraps to 0 and not to the first offset: row 0 of page 1 is blank, so the window empties and
  // the text rises into it again. With two lines the wrap comes 28 rows after the first offset.
  if (TitleScrollOffset >= kTitleLineHeight * TitleLineCount + kLkTitleFirstOffset) TitleScrollOffset = 0;
}

namespace {
char g_next_editor_title[kLkTitleMaxBytes + 1];
// A separate copy, so that setting the next title does not change the text a caller still holds
// from lk7_TakeNextEditorTitle.
char g_taken_editor_title[kLkTitleMaxBytes + 1];
// Tells a title set to empty text apart from no title set.
bool g_next_editor_title_set = false;
}  // namespace

void lk7_SetNextEditorTitle(const char* text) {
  // A null text is stored as an empty title, a long one is cut to the buffer, and a second call
  // before the take replaces the first.
  std::snprintf(g_next_editor_title, sizeof g_next_editor_title, "%s", text != nullptr ? text : "");
  g_next_editor_title_set = true;
}

// Hands a title out once: null is returned until another is set. The pointer stays valid, but its
// text changes with the next successful take.
const char* lk7_TakeNextEditorTitle() {
  if (!g_next_editor_title_set) return nullptr;
  g_next_editor_title_set = false;
  std::memcpy(g_taken_editor_title, g_next_editor_title, sizeof g_taken_editor_title);
  return g_taken_editor_title;
}
