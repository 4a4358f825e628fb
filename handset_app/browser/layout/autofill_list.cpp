#include "handset_app/browser/layout/autofill_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_keys.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/markup/autofill/autofill_store.h"

namespace {

constexpr uint16_t kKeyClass = 1;
constexpr int kKeyPageUp = 226;
constexpr int kKeyPageDown = 227;
constexpr int kFileAutofill = 30757;

// Set when the last placement found no room beside the field.
int g_noRoom = 0;

int32_t MaxChars(const InputData* in) {
  EntryLock lock(in->entry.get());
  return lock.get() != nullptr ? lock.get()->maxChars : 0;
}

// The field's text as the entry formats it.
std::string FieldText(const InputData* in) {
  HZN32MID mid = in->entry.get() != kNoMID ? EntryGetFormattedText(in->entry.get(), 1) : kNoMID;
  if (mid == kNoMID) return {};
  const uint32_t size = HZN32GetMIDSize(mid);
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  std::string text(data, size != 0 ? strnlen(data, size) : 0);
  HZN32MemDecUseCount(mid);
  return text;
}

const char* Value(const InputData* in, int slot, size_t* length) {
  HZN32MID w = AutofillListValue(in->autofill.get(), slot);
  if (w == kNoMID) return nullptr;
  const uint32_t size = HZN32GetMIDSize(w);
  const char* text = static_cast<const char*>(HZN32GetMIDData(w));
  *length = size != 0 ? strnlen(text, size) : 0;
  return *length < size ? text : nullptr;
}

DisplayList* AutoList(InputData* in) {
  return in->autolist ? static_cast<DisplayList*>(HZN32GetMIDData(in->autolist.get())) : nullptr;
}

// The suggestions' display list, made when the field has none.
DisplayList* EnsureAutoList(HZN32MID input) {
  if (!InputDataOf(input)->autolist) {
    HZN32MID mid = DocMemAllocMID(sizeof(DisplayList));
    if (mid == kNoMID) return nullptr;
    InputDataOf(input)->autolist.set(mid);
    DispListInit(AutoList(InputDataOf(input)), kListKindSelect, nullptr, 0);
  }
  DisplayList* dl = AutoList(InputDataOf(input));
  if (!dl->elements) {
    const int16_t focus = dl->focus;
    const DispViewport vp = dl->viewport;
    DispListInit(dl, kListKindSelect, nullptr, 0);
    dl = AutoList(InputDataOf(input));
    dl->focus = focus;
    dl->viewport.x = vp.x;
    dl->viewport.y = vp.y;
  }
  return dl;
}

// The list with its items built when it has none.
DisplayList* BuiltAutoList(HZN32MID input);

void ClearAutoList(InputData* in) {
  if (DisplayList* dl = AutoList(in)) DispListClear(dl, 1, 0);
}

int16_t LineHeight(const TextStyle* style) {
  int16_t w = 0, h = 0, b = 0;
  browser_DevOps().DevIFontTextMeasure("A", 1, style, &w, &h, &b);
  return h;
}

// One item per shown suggestion, each a copy of its text, one line each.
void BuildItems(HZN32MID input, DisplayList* dl) {
  InputData* in = InputDataOf(input);
  const int16_t step = static_cast<int16_t>(LineHeight(&in->style) + 2 * kInsetOption + kBufferY);
  int16_t y = 0, widest = 0;
  for (int slot = 0; slot < AUTODB_MAX_VALUES_PER_FIELD; ++slot) {
    in = InputDataOf(input);
    size_t length = 0;
    const char* text = Value(in, slot, &length);
    if (text == nullptr || (in->mask & (1u << slot)) == 0) continue;
    const std::string copy(text, length);
    LayoutPen pen;
    pen.style = in->style;
    pen.y = y;
    HZN32MID d = DrawableNew(&pen, kTypeString, kWbxmlNoElement);
    if (d == kNoMID) break;
    HZN32Lock pinned(d);
    StringData* s = GetStringData(d);
    DrawTextInit(&s->run, copy.c_str());
    s->style = InputDataOf(input)->style;
    s->style.flags &= ~kTextInput;
    int16_t w = 0, h = 0, b = 0;
    browser_DevOps().DevIFontTextMeasure(copy.c_str(), static_cast<int32_t>(copy.size()), &s->style, &w, &h, &b);
    // One line: the run breaks only at its end.
    int16_t x = kInsetInput, top = static_cast<int16_t>(y + kInsetOption);
    TextBox box{};
    const TextStyle look = s->style;
    DrawTextBreakLines(&s->run, kNoMID, &x, &top, static_cast<int16_t>(kInsetInput + w + 1), &look, kInsetInput, &box,
                       nullptr, 0, 1, 0, 0, 0);
    DrawableHeader* hd = DrawableAt(d);
    hd->m_x = kInsetOption;
    hd->m_width = static_cast<int16_t>(w + 2 * kInsetInput);
    hd->m_height = static_cast<int16_t>(step - kBufferY);
    hd->m_flags |= kDrawFocusable;
    widest = std::max(widest, hd->m_width);
    dl = AutoList(InputDataOf(input));
    if (!DispListAddItem(dl, d)) {
      DrawableFree(d, kNoMID);
      break;
    }
    y = static_cast<int16_t>(y + step);
  }
  dl = AutoList(InputDataOf(input));
  dl->viewport.contentHeight = y;
  dl->viewport.height = y;
  dl->viewport.width = static_cast<int16_t>(widest + 2 * kInsetProper);
  DispListRebuildArrays(dl);
}

DisplayList* BuiltAutoList(HZN32MID input) {
  DisplayList* dl = EnsureAutoList(input);
  if (dl == nullptr) return nullptr;
  if (dl->m_numElems == 0) BuildItems(input, dl);
  return AutoList(InputDataOf(input));
}

void Assert(bool ok, int line, const char* text) {
  if (!ok) BrowserAssertFailed(kFileAutofill, static_cast<uint16_t>(line), text);
}

// The room below and above a field in a view.
void Rooms(const InputRect* field, int16_t viewHeight, int32_t* below, int32_t* above) {
  *below = static_cast<int32_t>(viewHeight) - field->y - field->height - 2 * kInsetInput;
  *above = field->y;
}

}  // namespace

void AutofillLoad(HZN32MID input) {
  InputData* in = InputDataOf(input);
  if (in == nullptr) return;
  AutofillReleaseValues(in->autofill.get());
  in->autofill.set(kNoMID);
  HZN32MID values = in->autofillKey ? AutofillGetValues(in->autofillKey.get()) : kNoMID;
  in = InputDataOf(input);
  in->autofill.set(values);
  in->mask = 0;
  int vanished = 0;
  AutofillFilter(input, &vanished);
}

uint16_t AutofillVisibleMask(HZN32MID input) {
  const InputData* in = InputDataOf(input);
  return in != nullptr ? in->mask : 0;
}

void AutofillFilter(HZN32MID input, int* vanished) {
  if (vanished != nullptr) *vanished = 0;
  InputData* in = InputDataOf(input);
  if (in == nullptr) return;
  const uint16_t old = in->mask;
  uint16_t mask = 0;
  if (in->autofill) {
    const std::string typed = FieldText(in);
    const size_t L = typed.size();
    const bool masked = InputMasked(in);
    const int32_t maxChars = MaxChars(in);
    for (int slot = 0; slot < AUTODB_MAX_VALUES_PER_FIELD; ++slot) {
      size_t length = 0;
      const char* stored = Value(in, slot, &length);
      if (stored == nullptr) continue;
      const std::string w(stored, length);
      // A suggestion shorter than the typed text cannot begin with it.
      bool shown = L == 0 || (!masked && length >= L && std::memcmp(w.data(), typed.data(), L) == 0);
      shown = shown && EntryValidateText(in->entry.get(), w.c_str()) != 0 &&
              (maxChars <= 0 || static_cast<int32_t>(browser_DevOps().DevITextCharLen(w.c_str())) <= maxChars);
      Assert(slot < AUTODB_MAX_VALUES_PER_FIELD, __LINE__, "index < AUTODB_MAX_VALUES_PER_FIELD");
      Assert(slot < 16, __LINE__, "index < 16");
      if (shown) mask = static_cast<uint16_t>(mask | 1u << slot);
      in = InputDataOf(input);
    }
    if (mask != old) ClearAutoList(in);
    in = InputDataOf(input);
    if (vanished != nullptr) *vanished = (old & ~mask) != 0 ? 1 : 0;
    in->mask = mask;
    if (mask == 0) {
      int redraw = 0;
      AutofillClose(input, 0, &redraw);
    } else if (L > 0) {
      AutofillOpen(input);
    }
    return;
  }
  in->mask = 0;
  if (old != 0) ClearAutoList(in);
}

int AutofillOpen(HZN32MID input) {
  InputData* in = InputDataOf(input);
  if (in == nullptr || (in->autofillFlags & kAutofillFocusRect) == 0 || in->mask == 0) return 0;
  in->open = 1;
  return 1;
}

namespace {

// Closes the list; with take, the focused suggestion replaces the field's
// text (laid out again when relayout is set). 1 when it was open.
int CloseList(HZN32MID input, int take, int relayout, int* redraw) {
  if (redraw != nullptr) *redraw = 0;
  InputData* in = InputDataOf(input);
  if (in == nullptr) return 0;
  const int wasOpen = in->open ? 1 : 0;
  DisplayList* dl = AutoList(in);
  if (take && wasOpen && dl != nullptr && DispListHasFocus(dl)) {
    HZN32MID item = DispListItemAt(dl, dl->focus);
    const DrawableHeader* h = DrawableAt(item);
    Assert(h != nullptr && (h->m_type == kTypeListItem || h->m_type == kTypeString || h->m_type == kTypeHighlight),
           __LINE__, "type == kTypeListItem || type == kTypeString || type == kTypeHighlight");
    if (h != nullptr && h->m_type == kTypeString) {
      const std::string text = DrawTextChars(&GetStringData(item)->run);
      EntryReplaceText(InputDataOf(input)->entry.get(), text.c_str());
      if (relayout) {
        int16_t change = 0;
        int again = 0;
        InputRelayout(input, &change, &again);
      }
      if (redraw != nullptr) *redraw = 1;
    }
  }
  in = InputDataOf(input);
  in->open = 0;
  if ((dl = AutoList(in)) != nullptr) {
    DispListClear(dl, 1, 0);
    dl->focus = -1;
  }
  return wasOpen;
}

}  // namespace

int AutofillClose(HZN32MID input, int take, int* redraw) { return CloseList(input, take, 1, redraw); }

int AutofillIsOpen(HZN32MID input) {
  const InputData* in = InputDataOf(input);
  return in != nullptr && in->open ? 1 : 0;
}

int AutofillHasFocus(HZN32MID input) {
  InputData* in = InputDataOf(input);
  return in != nullptr && in->open && DispListHasFocus(AutoList(in)) ? 1 : 0;
}

void AutofillHandleEvent(HZN32MID input, uint16_t eventClass, uint32_t code, int* used) {
  *used = 0;
  InputData* in = InputDataOf(input);
  if (in == nullptr || eventClass != kKeyClass) return;
  int key = static_cast<int>(code & 0xFF);
  if (key == kKeyUp || key == kKeyDown || key == kKeyPageUp || key == kKeyPageDown) {
    if (in->open && in->mask != 0) {
      DisplayList* dl = BuiltAutoList(input);
      if (dl == nullptr) return;
      if (key == kKeyPageUp) key = kKeyUp;
      if (key == kKeyPageDown) key = kKeyDown;
      const int old = dl->focus;
      const DispResult r = DispListHandleEvent(dl, kKeyClass, static_cast<uint32_t>(key));
      *used = r.used == 1 || dl->focus != old ? 1 : 0;
      return;
    }
    if (FieldText(in).empty() && (in->autofillFlags & kAutofillFocusRect) != 0 && in->mask != 0) {
      AutofillOpen(input);
      in = InputDataOf(input);
      if (in->open) {
        DisplayList* dl = BuiltAutoList(input);
        if (dl == nullptr) return;
        dl->focus = -1;
        DispListHandleEvent(dl, kKeyClass, static_cast<uint32_t>(kKeyRight));
        if (!DispListHasFocus(dl) && dl->m_numElems > 0) DispListSetFocus(dl, 0);
        *used = 1;
      }
    }
    return;
  }
  if (key == kKeyLeave || (key == static_cast<int>(kKeyClear) && AutofillHasFocus(input))) {
    int redraw = 0;
    AutofillClose(input, 0, &redraw);
    *used = 1;
  }
}

void AutofillPlaceList(HZN32MID input, const InputRect* field, int closeFirst, int16_t viewHeight) {
  InputData* in = InputDataOf(input);
  if (in == nullptr || field == nullptr) return;
  int redraw = 0;
  if (closeFirst) AutofillClose(input, 0, &redraw);
  in = InputDataOf(input);
  int32_t below = 0, above = 0;
  Rooms(field, viewHeight, &below, &above);
  const bool under = below > above;
  const int32_t room = std::max(below, above);
  in->autofillFlags = static_cast<uint8_t>(under ? in->autofillFlags & ~kAutofillAbove : in->autofillFlags | kAutofillAbove);
  if (room <= kAutofillMinRoom || InputMasked(in)) {
    g_noRoom = 1;
    AutofillClose(input, 0, &redraw);
    return;
  }
  g_noRoom = 0;
  DisplayList* dl = BuiltAutoList(input);
  if (dl == nullptr) return;
  in = InputDataOf(input);
  const int16_t full = dl->viewport.contentHeight;
  dl->viewport.height = static_cast<int16_t>(std::min<int32_t>(full, room));
  if (full <= room) {
    dl->viewport.x = field->x;
    dl->viewport.y = static_cast<int16_t>(under ? field->y + field->height + kInsetInput : field->y - full);
  } else {
    AutofillClose(input, 0, &redraw);
  }
}

void AutofillDrawIndicator(HZN32MID input, const InputRect* field, int16_t viewHeight, int16_t x, int16_t y,
                           int16_t height) {
  InputData* in = InputDataOf(input);
  if (in == nullptr || field == nullptr) return;
  int32_t below = 0, above = 0;
  Rooms(field, viewHeight, &below, &above);
  const bool under = below > above;
  DisplayList* dl = AutoList(in);
  if (in->open && dl != nullptr && dl->m_numElems > 0) {
    DispListStepInFocus(dl, 0, 0);
    return;
  }
  if (!FieldText(in).empty() || (in->autofillFlags & kAutofillFocusRect) == 0 ||
      AutofillListCount(in->autofill.get()) == 0 || g_noRoom) {
    return;
  }
  const int glyph = under ? kGlyphAutofillBelow : kGlyphAutofillAbove;
  int16_t w = 0, h = 0, b = 0;
  browser_DevOps().DevSpecialMeasure(glyph, nullptr, &w, &h, &b);
  browser_DevOps().DevSpecialDraw(glyph, nullptr, static_cast<int16_t>(x - w),
                                  static_cast<int16_t>(y + (height - h) / 2));
}

int AutofillNoRoom() { return g_noRoom; }

void AutofillCollectForm(HZN32MID list) {
  auto page = [list] { return static_cast<const DisplayList*>(HZN32GetMIDData(list)); };
  if (list == kNoMID || page() == nullptr) return;
  for (int i = 0; i < page()->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(page(), i);
    InputData* in = InputDataOf(d);
    if (in == nullptr || in->entry.get() == kNoMID || !in->autofillKey || InputMasked(in)) continue;
    const std::string text = FieldText(in);
    bool blank = true;
    for (const char* p = text.c_str(); *p != '\0' && blank; ++p) blank = browser_DevOps().DevITextIsSpace(p) != 0;
    if (blank) continue;
    AutofillRemember(MemDuplicateMID(InputDataOf(d)->autofillKey.get()), MemNewStringMID(text.c_str()));
  }
}

void AutofillInstall() {
  BrowserNeighbours kit = browser_Neighbours();
  kit.AutofillFlush = ::AutofillFlush;
  kit.FormFillClearAll = ::AutofillClearAll;
  browser_InstallNeighbours(kit);
  LayoutNeighbours n = layout_Neighbours();
  n.AutofillLoad = ::AutofillLoad;
  n.AutofillRefresh = [](HZN32MID input) {
    int vanished = 0;
    AutofillFilter(input, &vanished);
    if (vanished) layout_Neighbours().UIRequestScreenCheck();
  };
  n.AutofillOpen = [](HZN32MID input, int16_t, int16_t, int16_t width, int16_t height) {
    InputData* in = InputDataOf(input);
    if (in == nullptr) return 0;
    if (width > 0 && height > 0) in->autofillFlags |= kAutofillFocusRect;
    return ::AutofillOpen(input);
  };
  // Editing ends: the focus rectangle goes with the list; the field
  // lays a taken value out itself.
  n.AutofillClose = [](HZN32MID input) {
    InputData* in = InputDataOf(input);
    if (in == nullptr) return 0;
    in->autofillFlags = static_cast<uint8_t>(in->autofillFlags & ~kAutofillFocusRect);
    int copied = 0;
    CloseList(input, 1, 0, &copied);
    return copied;
  };
  n.AutofillHandleEvent = [](HZN32MID input, uint16_t eventClass, uint32_t code) {
    int used = 0;
    ::AutofillHandleEvent(input, eventClass, code, &used);
    return used;
  };
  layout_InstallNeighbours(n);
}
