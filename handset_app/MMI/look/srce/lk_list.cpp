// The display list and the scrollbar.
#include "handset_app/MMI/look/srce/lk_list.h"

#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"

// Builds a list of items, lays it out in a rectangle, draws it with its scrollbar and handles
// selection and ticks. The usual order is SetCurList, CreateList, AddList for the texts and icons,
// lk_PrepareDisplayList for the geometry and start position, then lk_DisplayList. Navigation and
// tick actions change the list and mark what to redraw; the next lk_DisplayList paints it. Texts
// too wide for their window are drawn once into a strip page and slid past by timer. An item array
// may also belong to a stored screen, so release goes through lk_IsListArrayStored first.
LkDspList DspList{};
uint16_t CurListIndex = kLkNoListIndex;
uint16_t CurListChoice = kLkNoListIndex;

namespace {

constexpr uint8_t kListFont = 4;
constexpr int16_t kIconColumn = 16;
constexpr int16_t kScrollbarWidth = 6;
constexpr uint16_t kNumberIcons = 61;
constexpr uint16_t kMaxNumbered = 20;
constexpr int16_t kValueBoxHeight = 20;
constexpr uint16_t kStripCap = 256;
// Slide times in ticks of 1/128 s: about 100 ms before the first step, 1000 ms at either end and
// 70 ms between steps.
constexpr uint32_t kSlideStartTicks = 13;
constexpr uint32_t kSlidePauseTicks = 128;
constexpr uint32_t kSlideStepTicks = 9;
constexpr uint16_t kValueBoxTextOption = 129;
constexpr uint16_t kListTextOption = 129;
constexpr uint16_t kListWhiteTextOption = 145;
constexpr uint16_t kBlack = 0x0000;
constexpr uint16_t kWhite = 0xFFFF;

bool IsChoice(uint8_t t) { return t == 3 || t == 7 || t == 8 || t == 9 || t == 11; }
bool IsCheck(uint8_t t) { return t == 4 || t == 5 || t == 13 || t == 14; }
bool IsNumbered(uint8_t t) { return t == 1 || t == 6 || t == 12; }

// The copy belongs to the caller, here a list item, and goes back through RtkReleaseMemory. Block
// sizes are 16 bits, so a text of 65535 characters or more gives null, as does a failed
// allocation.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  if (n + 1 > 0xFFFF) return nullptr;
  auto* block = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(n + 1)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, text, n + 1);
  return block;
}

void ReleaseItems(LkDspList* list) {
  if (list->items == nullptr) return;
  for (uint16_t i = 0; i < list->count; ++i) {
    DspListItem& item = list->items[i];
    // Text 1 is the list's own only without keep_pointers; text 2 is a copy in both cases.
    if (item.text1 != nullptr && list->keep_pointers == 0) RtkReleaseMemory(item.text1);
    if (item.text2 != nullptr) RtkReleaseMemory(item.text2);
    item = DspListItem{};
  }
  // The live screen's list record no longer refers to the array.
  for (LkRestoreSlot& slot : gs_look.s_me.restore) {
    if (slot.kind != kLkRestoreList) continue;
    LkDspList saved;
    // The slot keeps the list as raw data, so it is copied out, changed and copied back.
    std::memcpy(&saved, slot.data, sizeof saved);
    if (saved.items != list->items) continue;
    saved.items = nullptr;
    saved.count = 0;
    std::memcpy(slot.data, &saved, sizeof saved);
  }
  // Freed after the restore records are searched, since that search compares against this pointer.
  RtkReleaseMemory(list->items);
  list->items = nullptr;
}

uint16_t ItemIcon(const LkDspList& list, uint16_t index) {
  const DspListItem& item = list.items[index];
  const uint8_t t = list.type & 0x0F;
  if (t == 2) return item.icon;
  if (IsChoice(list.type)) return item.tick != 0 ? 44 : 45;
  if (IsCheck(list.type)) return item.tick != 0 ? 46 : 47;
  // Item 0 gets icon 61 and item 19 icon 80; a numbered list of more than 20 items falls back to
  // icon 43 for its rows.
  if (IsNumbered(list.type) && list.count <= kMaxNumbered) return static_cast<uint16_t>(kNumberIcons + index);
  return 43;
}

// The value box of the selected item's text 2, below (1) or above (2) the
// row; its height, or 0 when there is none.
int16_t DrawValueBox(LkDspList& list, uint16_t index, int16_t x, int16_t y, int16_t width, int16_t row_height,
                     uint8_t side) {
  const char* text = list.items[index].text2;
  if (text == nullptr || text[0] == '\0' || side == 0) return 0;
  int16_t tw = static_cast<int16_t>(CountImagLength(text, static_cast<uint16_t>(std::strlen(text)), kListFont));
  // In a row 122 wide, a text 100 wide is cut to 86; the box is then 96 wide and starts 26 pixels
  // in, flush with the right end of the row.
  if (tw > width - 38) tw = static_cast<int16_t>(width - 36);
  const int16_t bw = static_cast<int16_t>(tw + 10);
  const int16_t bx = static_cast<int16_t>(x + width - bw);
  // The box is 20 high and overlaps the row by two pixels on either side: below, it starts at the
  // row's last two lines; above, it runs from y - 18 to y + 1.
  const int16_t by = static_cast<int16_t>(side == 1 ? y + row_height - 2 : y - 18);
  lk_DrawIconAt(ValueBoxLeftImage, bx, by, 7);
  lk_DrawIconAt(ValueBoxRightImage, static_cast<int16_t>(bx + bw - 3), by, 7);
  const int16_t lx = static_cast<int16_t>(bx + 2);
  const int16_t lw = static_cast<int16_t>(bw - 4);
  DrawHLine(lx, by, lw, 1, ValueBoxLineColor);
  FillBoxColorInvalid(lx, static_cast<int16_t>(by + 1), lw, 17, ValueBoxColor);
  DrawHLine(lx, static_cast<int16_t>(by + 18), lw, 1, ValueBoxLineColor);
  DrawHLine(lx, static_cast<int16_t>(by + 19), lw, 1, ValueBoxShadowColor);
  // Records where text 2 stands on the screen, with the width after cutting.
  list.text2_rect = LkListRect{static_cast<int16_t>(bx + 5), static_cast<int16_t>(by + 2), tw, 16};
  lk4_10WriteWindow1(list.text2_rect.x, list.text2_rect.y, tw, 16, kListFont, text,
                     static_cast<uint16_t>(std::strlen(text)), kValueBoxTextOption, 0, 0, 0);
  return kValueBoxHeight;
}

int16_t DrawItem(LkDspList& list, uint16_t index, int16_t y, bool selected, uint8_t side = 0) {
  const LkListRect& t = list.text_area;
  const int16_t width = static_cast<int16_t>(t.x + t.width - list.icon_column.x);
  // One pixel less than the row height, which spares the separator line at the bottom of the row.
  if (selected) FillBoxColorInvalid(list.icon_column.x, y, width, kLkListRowHeight - 1, ListActiveColor);
  if (list.icon_column.width != 0) lk_DrawIconAt(ItemIcon(list, index), list.icon_column.x, static_cast<int16_t>(y + 1), 0);
  const char* text = list.items[index].text1;
  const LkListRect window{static_cast<int16_t>(t.x + 2), static_cast<int16_t>(y + 2), static_cast<int16_t>(t.width - 2),
                          kLkListRowHeight - 2};
  if (selected) list.text1_rect = window;
  if (text != nullptr && text[0] != '\0') {
    lk4_10WriteWindow1(window.x, window.y, window.width, window.height, kListFont, text,
                       static_cast<uint16_t>(std::strlen(text)), selected ? lk_ListTextOptions() : kListTextOption, 0,
                       0, 0);
  }
  // Other rows stop here, so text 2 appears for the selected item alone.
  if (!selected) return kLkListRowHeight;
  return static_cast<int16_t>(kLkListRowHeight +
                              DrawValueBox(list, index, list.icon_column.x, y, width, kLkListRowHeight, side));
}

uint16_t Rows(const LkDspList& list) {
  const int rows = list.text_area.height / kLkListRowHeight;
  // At least one row, even in an area lower than a row, because the scrolling sums rely on it.
  return static_cast<uint16_t>(rows < 1 ? 1 : rows);
}

// Scrolls by the least amount that brings the current item into view: with 5 rows, first 0 and
// current 7, first becomes 3.
void PlaceFirst(LkDspList* list) {
  const uint16_t rows = Rows(*list);
  if (list->current < list->first) list->first = list->current;
  if (list->current >= list->first + rows) list->first = static_cast<uint16_t>(list->current - rows + 1);
}

// The frame is not marked, because moving the selection does not paint over it.
void MarkRedraw(LkDspList* list) {
  list->redraw_all = 1;
  list->redraw_current = 1;
  list->redraw_scrollbar = 1;
}

}  // namespace

uint16_t lk_ListTextOptions() {
  // Themes 2 and 3 take the white text option, matching the white ink lk_DrawScrollTextStrip picks
  // for them.
  return ColorThemeIndex == 2 || ColorThemeIndex == 3 ? kListWhiteTextOption : kListTextOption;
}

// Call it before CreateList and lk_PrepareDisplayList, which take the start position from these
// two globals.
void SetCurList(uint16_t index) {
  CurListIndex = index;
  CurListChoice = index;
}

namespace {

bool HoldsItems(const void* data, const void* items) {
  LkDspList saved;
  std::memcpy(&saved, data, sizeof saved);
  return saved.items == items;
}

}  // namespace

// True when a stored screen's list record points at this same array, which means the array must
// not be freed here.
bool lk_IsListArrayStored(const DspListItem* items) {
  if (items == nullptr) return false;
  return lk6_IsItemStored(kLkRestoreList, HoldsItems, items);
}

void CreateList(LkDspList* list, uint8_t type, uint8_t count, uint8_t keep_pointers) {
  // A count of 0 leaves the old list and its items as they were.
  if (count == 0) return;
  // The array of a stored screen's list is that screen's own.
  if (!lk_IsListArrayStored(list->items)) ReleaseItems(list);
  // Drops the pointer also where the array was left to a stored screen, so a failed allocation
  // below ends with an empty list.
  list->items = nullptr;
  list->count = 0;
  const size_t bytes = sizeof(DspListItem) * count + 1;
  auto* items = static_cast<DspListItem*>(RtkGetMemory(static_cast<uint16_t>(bytes)));
  if (items == nullptr) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefListNoMemory);
    return;
  }
  std::memset(static_cast<void*>(items), 0, bytes);
  list->items = items;
  list->type = type;
  list->keep_pointers = keep_pointers;
  list->count = count;
  // This may still be kLkNoListIndex or past the end; lk_PrepareDisplayList brings it into range.
  list->current = CurListIndex;
  CurListChoice = CurListIndex;
}

// Field 2 sets text 1, field 3 text 2 and field 4 the icon; other fields are ignored. The old text
// is released before the new one is copied, so the argument must not be the item's own current
// copy.
void AddList(LkDspList* list, uint16_t index, uint8_t field, const char* text, uint8_t icon) {
  if (list->items == nullptr || index >= list->count) return;
  DspListItem& item = list->items[index];
  switch (field) {
    case 2:
      if (item.text1 != nullptr && list->keep_pointers == 0) RtkReleaseMemory(item.text1);
      item.text1 = nullptr;
      // With keep_pointers the caller's string itself is stored and has to outlive the list.
      if (text != nullptr) item.text1 = list->keep_pointers != 0 ? const_cast<char*>(text) : CopyText(text);
      break;
    case 3:
      if (item.text2 != nullptr) RtkReleaseMemory(item.text2);
      item.text2 = text != nullptr ? CopyText(text) : nullptr;
      break;
    case 4:
      item.icon = icon;
      break;
    default:
      break;
  }
}

void lk_PrepareDisplayList(LkDspList* list) {
  // Style 1 takes a 2-pixel border on each side, the thickness lk_DrawListFrame draws.
  const int16_t o = list->frame_style == 1 ? 2 : 0;
  const int16_t c = (list->type & 0x0F) == 10 ? 0 : kIconColumn;
  const LkListRect& r = list->rect;
  list->icon_column = LkListRect{static_cast<int16_t>(r.x + o), static_cast<int16_t>(r.y + o), c, kLkListRowHeight};
  // A plain list 128 wide splits into 16 for icons, 106 for text and 6 for the scrollbar; with the
  // frame the text gets 102.
  list->text_area = LkListRect{static_cast<int16_t>(r.x + o + c), static_cast<int16_t>(r.y + o),
                               static_cast<int16_t>(r.width - c - 2 * o - kScrollbarWidth),
                               static_cast<int16_t>(r.height - 2 * o)};
  list->second_area = LkListRect{list->text_area.x, list->text_area.y, static_cast<int16_t>(list->text_area.width - 20),
                                 kLkListRowHeight};
  list->scrollbar_rect = LkListRect{static_cast<int16_t>(list->text_area.x + list->text_area.width),
                                    static_cast<int16_t>(r.y + o), kScrollbarWidth, static_cast<int16_t>(r.height - 2 * o)};
  // No index, or one past the end, starts at the first item.
  list->current = CurListIndex == kLkNoListIndex || CurListIndex >= list->count ? 0 : CurListIndex;
  if (IsChoice(list->type) && CurListIndex != kLkNoListIndex && CurListChoice != kLkNoListIndex &&
      list->items != nullptr) {
    // With equal globals the tick goes to the start item, otherwise to the remembered choice.
    const uint16_t ticked = CurListIndex == CurListChoice ? list->current : CurListChoice;
    if (ticked < list->count) list->items[ticked].tick = 1;
    // A two-item choice list opens with the cursor on the other row: with index and choice both 0,
    // item 0 is ticked and item 1 selected.
    if (list->count == 2) list->current = list->current == 0 ? 1 : 0;
  }
  for (uint16_t i = 0; list->items != nullptr && i < list->count; ++i) list->items[i].row_height = kLkListRowHeight;
  // Starting from 0 puts a far item on the last visible row, not in the middle.
  list->first = 0;
  PlaceFirst(list);
  // The visible count is 0 for now; lk_DisplayList fills it in when it draws the rows.
  list->scrollbar = ScrollbarState{1, list->count, 0, list->current, list->first};
  lk_StartListTextScroll(list);
}

// Moves the window over the strip by one pixel, turns round at 0 and at the limit, and rearms the
// timer. With limit 3 the offsets run 0, 1, 2, 3, 2, 1, 0, with the long pause at 0 and 3. The
// offset and step belong to the caller and must persist between calls.
void lk_SlideTextStep(uint8_t& offset, uint8_t limit, int16_t& step, const LkListRect& rect, uint8_t strip,
                      uint32_t timer) {
  offset = static_cast<uint8_t>(offset + step);
  lk4_CopyScreenRect(0, rect.x, rect.y, rect.width, rect.height, static_cast<uint8_t>(kLkFirstStripPage + strip), offset,
                     0, rect.width, rect.height);
  lk4_InvalidateRect(0, static_cast<uint16_t>(rect.y), kLcdWidth, static_cast<uint16_t>(rect.height), 0);
  uint32_t ticks = kSlideStepTicks;
  // The first call comes with offset and step both 0; it lands here, sets the direction and waits
  // one pause before the text moves.
  if (offset == 0) {
    step = 1;
    ticks = kSlidePauseTicks;
  } else if (offset >= limit) {
    step = -1;
    ticks = kSlidePauseTicks;
  }
  lk_StartMmiTimerTicks(timer, ticks, 1, ticks == kSlidePauseTicks ? 1000 : 70);
}

// Value 2 paints strip 0 in the selected row's colours and 3 paints strip 1 in the value box's;
// others draw nothing. The colours have to match what the slide steps copy over.
void lk_DrawScrollTextStrip(const char* text, uint8_t font, uint8_t which) {
  if (text == nullptr) return;
  const int n = static_cast<int>(std::strlen(text));
  if (which == 2) {
    const uint16_t ink = ColorThemeIndex == 2 || ColorThemeIndex == 3 ? kWhite : kBlack;
    lk4_DrawStringCopy(text, n, font, 0, ListActiveColor, ink);
  } else if (which == 3) {
    lk4_DrawStringCopy(text, n, font, 1, ValueBoxColor, kBlack);
  }
}

void lk_StartListTextScroll(LkDspList* list) {
  // Both timers stop before the offsets are cleared, so a slide begun for the previous item does
  // not go on with the new one.
  lk_StopMmiTimer(MMI_LIST_TEXT_SLIDING);
  lk_StopMmiTimer(MMI_LIST_VALUE_SLIDING);
  list->scroll_offset1 = list->scroll_limit1 = 0;
  list->scroll_offset2 = list->scroll_limit2 = 0;
  list->scroll_step1 = list->scroll_step2 = 0;
  if (list->items == nullptr || list->current >= list->count) return;
  const DspListItem& item = list->items[list->current];
  if (item.text1 != nullptr && item.text1[0] != '\0') {
    const uint16_t w = lk_TextWidthCapped(item.text1, static_cast<uint16_t>(std::strlen(item.text1)), kListFont);
    if (list->text_area.width - 2 < w) {
      lk_DrawScrollTextStrip(item.text1, kListFont, 2);
      // The limit brings the end of the text to the window's right edge: 150 pixels in an area of
      // 106 give 46, and 46 plus the 104 visible pixels make 150.
      list->scroll_limit1 = static_cast<uint8_t>(w - list->text_area.width + 2);
      lk_StartMmiTimerTicks(MMI_LIST_TEXT_SLIDING, kSlideStartTicks, 1, 100);
    }
  }
  if (item.text2 != nullptr && item.text2[0] != '\0') {
    uint16_t w = CountImagLength(item.text2, static_cast<uint16_t>(std::strlen(item.text2)), kListFont);
    // The width is capped before the limit is worked out, so the slide stops at column 256 of the
    // strip.
    if (w > kStripCap) w = kStripCap;
    if (list->second_area.width - 2 < w) {
      lk_DrawScrollTextStrip(item.text2, kListFont, 3);
      list->scroll_limit2 = static_cast<uint8_t>(w - list->second_area.width + 2);
      lk_StartMmiTimerTicks(MMI_LIST_VALUE_SLIDING, kSlideStartTicks, 1, 100);
    }
  }
}

void lk_DisplayList(LkDspList* list) {
  // An empty list returns before the redraw marks are cleared, so they still hold once items
  // exist.
  if (list->count == 0 || list->items == nullptr) return;
  const uint16_t rows = Rows(*list);
  const LkListRect& t = list->text_area;
  const int16_t left = list->icon_column.x;
  const int16_t width = static_cast<int16_t>(t.x + t.width - left);
  if (list->redraw_all != 0) {
    FillBoxColorInvalid(left, t.y, width, t.height, ListNormalColor);
    for (int j = 1; j <= t.height / kLkListRowHeight; ++j) {
      DrawHLine(left, static_cast<int16_t>(t.y + kLkListRowHeight * j - 1), width, 1, ListOneLineColor);
    }
    uint16_t placed = 0;
    for (uint16_t i = list->first; i < list->count && placed < rows; ++i, ++placed) {
      // The current item is left for last, because its value box reaches over the neighbouring row
      // and would be painted over.
      if (i != list->current) DrawItem(*list, i, static_cast<int16_t>(t.y + kLkListRowHeight * placed), false);
    }
    // Counted on a full redraw alone, and the scrollbar below uses it, so the first display of a
    // list needs redraw_all.
    list->visible = placed;
  }
  if (list->redraw_current != 0 || list->redraw_all != 0) {
    const int16_t y = static_cast<int16_t>(t.y + kLkListRowHeight * (list->current - list->first));
    // The value box goes above the row when the list ends less than a row
    // below it.
    const char* second = list->items[list->current].text2;
    const bool has_second = second != nullptr && second[0] != '\0';
    const uint8_t side = has_second && list->rect.y + list->rect.height - (y + kLkListRowHeight) < kLkListRowHeight ? 2 : 1;
    DrawItem(*list, list->current, y, true, side);
  }
  if (list->redraw_scrollbar != 0) {
    list->scrollbar.current = list->current;
    list->scrollbar.first = list->first;
    list->scrollbar.visible = list->visible;
    DisplayScrollbar(list->scrollbar_rect, list->scrollbar);
  }
  if (list->redraw_frame != 0 && list->frame_style == 1) lk_DrawListFrame(list->rect);
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
  list->redraw_all = list->redraw_current = list->redraw_scrollbar = list->redraw_frame = 0;
}

uint8_t lk_NavigateDisplayList(LkDspList* list, uint8_t key) {
  // Key 4 goes up and key 5 down, both wrapping: up from item 0 of 3 gives item 2. Other keys
  // return 0 and leave the list alone.
  if (list->count == 0 || (key != 4 && key != 5)) return 0;
  if (key == 4) {
    list->current = list->current == 0 ? static_cast<uint16_t>(list->count - 1) : static_cast<uint16_t>(list->current - 1);
  } else {
    list->current = list->current + 1 >= list->count ? 0 : static_cast<uint16_t>(list->current + 1);
  }
  PlaceFirst(list);
  // Runs after the move, since the slide limits and strips are those of the new current item.
  lk_StartListTextScroll(list);
  MarkRedraw(list);
  return key;
}

uint8_t lk_ListCheckAction(LkDspList* list, uint8_t action, uint8_t key_value) {
  if (list->items == nullptr) return 0;
  // 255 means that no item was picked.
  uint16_t index = 255;
  if (action == 3) {
    // The key value counts from 1, so 1 picks item 0 and 12 picks item 11; lists that are not
    // numbered ignore it.
    if (IsNumbered(list->type) && key_value >= 1 && key_value <= 12) index = static_cast<uint16_t>(key_value - 1);
  } else if (action == 8 || action == 14) {
    index = list->current;
  }
  if (index == 255 || index >= list->count) return 0;
  list->current = index;
  PlaceFirst(list);
  DspListItem* items = list->items;
  const uint16_t n = list->count;
  if (list->type == 4 || list->type == 13 || list->type == 14) {
    items[index].tick = items[index].tick != 0 ? 0 : 1;
    if (list->type != 4) {
      if (index == 0) {
        // In types 13 and 14 item 0 stands for the whole list, and its new tick is copied to the
        // rest.
        for (uint16_t i = 1; i < n; ++i) items[i].tick = items[0].tick;
      } else {
        uint16_t ticked = 0;
        for (uint16_t i = 1; i < n; ++i) ticked = static_cast<uint16_t>(ticked + (items[i].tick != 0 ? 1 : 0));
        // With four items, ticking the last open one of items 1 to 3 makes the count 3 and ticks
        // item 0; unticking one leaves 2 and clears it.
        if (ticked == n - 1) items[0].tick = 1;
        else if (ticked > 0) items[0].tick = 0;
      }
    }
  } else if (list->type == 5) {
    if (index == 0) {
      const bool was = items[0].tick != 0;
      // In type 5, ticking item 0 ticks the rest except item 1, its opposite; unticking it clears
      // the list.
      for (uint16_t i = 0; i < n; ++i) items[i].tick = (!was && i != 1) ? 1 : 0;
    } else if (index == 1) {
      const bool was = items[1].tick != 0;
      for (uint16_t i = 0; i < n; ++i) items[i].tick = 0;
      // The old state was read before the loop cleared it, so choosing a ticked item 1 leaves
      // nothing ticked.
      if (!was) items[1].tick = 1;
    } else {
      items[index].tick = items[index].tick != 0 ? 0 : 1;
      bool all = true, any = false;
      // Starts at 2, since items 0 and 1 sum up the others: item 0 is ticked when these all are,
      // and item 1 is cleared as soon as one is.
      for (uint16_t i = 2; i < n; ++i) {
        all = all && items[i].tick != 0;
        any = any || items[i].tick != 0;
      }
      items[0].tick = all ? 1 : 0;
      if (any && n > 1) items[1].tick = 0;
    }
  } else if (IsChoice(list->type)) {
    for (uint16_t i = 0; i < n; ++i) items[i].tick = i == index ? 1 : 0;
    // Remembered globally so that lk_PrepareDisplayList can tick the same row when the list is
    // built again.
    CurListChoice = index;
  }
  MarkRedraw(list);
  return 1;
}

void lk_ReleaseList(LkDspList* list) {
  // An array that a stored screen still refers to stays allocated; this list just forgets it.
  if (!lk_IsListArrayStored(list->items)) ReleaseItems(list);
  *list = LkDspList{};
}

void lk_DrawListFrame(const LkListRect& r) {
  constexpr uint16_t kFrameGrey = 0x8410, kFrameLight = 0xC618, kFrameDark = 0x0000;
  DrawBoxColorInvalid(r.x, r.y, r.width, r.height, 2, kFrameGrey);
  const int16_t across = static_cast<int16_t>(r.width - 3);
  const int16_t down = static_cast<int16_t>(r.height - 3);
  // Dark lines along the top and left and light ones along the bottom and right make the area look
  // sunken.
  DrawHLine(static_cast<int16_t>(r.x + 1), static_cast<int16_t>(r.y + 1), across, 1, kFrameDark);
  DrawVLine(static_cast<int16_t>(r.x + 1), static_cast<int16_t>(r.y + 1), down, 1, kFrameDark);
  DrawHLine(static_cast<int16_t>(r.x + 2), static_cast<int16_t>(r.y + r.height - 2), across, 1, kFrameLight);
  DrawVLine(static_cast<int16_t>(r.x + r.width - 2), static_cast<int16_t>(r.y + 2), down, 1, kFrameLight);
}

void DisplayScrollbar(const LkListRect& rect, const ScrollbarState& state) {
  if (rect.width == 0 || rect.height == 0 || state.kind != 1) return;
  uint16_t total = state.total;
  uint16_t visible = state.visible < total ? state.visible : total;
  // An empty list is treated as one visible item of one, which gives a full-length thumb and
  // avoids dividing by zero.
  if (total == 0) total = visible = 1;
  // On a bar 100 high with 5 of 20 items visible, the thumb is 25; the next line keeps it at 5
  // pixels or more in long lists.
  int thumb = visible < total ? rect.height * visible / total : rect.height;
  if (thumb < 5) thumb = 5;
  int y = rect.y + rect.height - thumb;
  // With that thumb and first at 3, the offset is 75 * 3 / 15 = 15. On the last page the bottom
  // position set above stands, so rounding leaves no gap under the thumb.
  if (state.first + visible < total && total > visible) y = rect.y + (rect.height - thumb) * state.first / (total - visible);
  FillBoxColorInvalid(rect.x, rect.y, rect.width, rect.height, ScrollTrackColor);
  DrawBoxColorInvalid(rect.x, rect.y, rect.width, rect.height, 1, ScrollTrackEdgeColor);
  FillBoxColorInvalid(rect.x, static_cast<int16_t>(y), rect.width, static_cast<int16_t>(thumb), ScrollThumbColor);
  DrawBoxColorInvalid(rect.x, static_cast<int16_t>(y), rect.width, static_cast<int16_t>(thumb), 1, ScrollThumbEdgeColor);
  DrawHLine(static_cast<int16_t>(rect.x + 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(rect.width - 2), 1,
            ScrollThumbLineColor);
}
