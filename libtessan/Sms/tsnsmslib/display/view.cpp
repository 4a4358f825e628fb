/*
 * Moves the view window and the cursor over the lines that the display manager lays out. An editor
 * move changes the cursor in the tag list, lets DisplayMgr_UpdateCursor find the matching display
 * element and then scrolls until its line shows; the viewer's focus walk sets both positions
 * itself. SetTop changes the top line, and View_Update has to follow it, because it works out the
 * bottom line, the overflow and the cursor mode from there. The walks share one read position in
 * the display manager, so they set its start and direction before reading.
 */
#include "libtessan/Sms/tsnsmslib/display/view.h"

#include <algorithm>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/display/render.h"
#include "libtessan/Sms/tsnsmslib/display/softkey.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"

namespace {

// Bounds a loop that must end by the view's own rules.
constexpr int kPassLimit = 4096;
constexpr uint8_t kFocusUnderline = 0x40;

const TsnDeviceOps& Dev() { return tsn_DeviceOps(); }

uint8_t ModeOf(const DisplayView* v) { return v->tags != nullptr ? v->tags->mode : 0; }
bool IsEditor(const DisplayView* v) { return ModeOf(v) == kTagEditModeEditor; }
bool IsViewer(const DisplayView* v) { return ModeOf(v) == kTagEditModeViewer; }

uint16_t CursorLine(const DisplayView* v) {
  return v->cursor.element != nullptr && v->cursor.line != kDLNoLine ? v->cursor.line : 0;
}
// Index 0 is the place before the first tag; a missing element counts as the same place.
bool AtBof(const DisplayView* v) { return v->cursor.element == nullptr || v->cursor.element->index == 0; }

// The display's firstLine follows the top line here. view.firstLine is another field, the limit
// that View_ScrollUp does not pass.
void SetTop(DisplayView* v, uint16_t line, uint16_t offset) {
  v->view.topLine = line;
  v->view.topOffset = offset;
  v->firstLine = line;
}

uint16_t Measure(const uint16_t* text, uint16_t count, uint8_t font) {
  uint16_t w = 0, h = 0;
  if (text != nullptr && count > 0) Dev().DeviceTextMeasure(text, count, font, &w, &h);
  return w;
}

// The cursor after the character at `offset` of `tag` (text) or on the
// object `tag`; null: before the first tag.
void PlaceCursor(DisplayView* v, TInfo* tag, uint16_t offset) {
  if (v->tags == nullptr) return;
  v->tags->cursor = TagPosition{tag, offset, 0, 0};
}

// The cursor stands after a character, so the last one of the run is the target: textStart 10 and
// textLength 5 give offset 14. A run of length 0 is treated as length 1 and gives textStart
// itself.
void PlaceAfterLast(DisplayView* v, const DisplayItem& item) {
  const DLElement* e = item.element;
  if (e == nullptr || item.index == 0 || item.kind == kDLEof) {
    PlaceCursor(v, nullptr, 0);
  } else if (item.kind == kDLText) {
    const uint16_t n = e->textLength > 0 ? e->textLength : 1;
    PlaceCursor(v, e->tag, static_cast<uint16_t>(e->textStart + n - 1));
  } else {
    PlaceCursor(v, e->tag, 0);
  }
}

// In a text run this is the place after its first character, since an offset names the character
// before the cursor. A place before all text exists only as the null tag.
void PlaceAtFirst(DisplayView* v, const DisplayItem& item) {
  const DLElement* e = item.element;
  if (e == nullptr || item.index == 0 || item.kind == kDLEof) PlaceCursor(v, nullptr, 0);
  else PlaceCursor(v, e->tag, item.kind == kDLText ? e->textStart : 0);
}

// The offset of the character under the aim in a text run: the first
// whose right edge reaches it, so equal lines keep the cursor's column.
uint16_t CharUnderAim(const DisplayItem& item, uint16_t aim) {
  const DLElement* e = item.element;
  const uint16_t length = e->textLength;
  if (item.length == 0 || length == 0) return e->textStart;
  const uint16_t* text = e->tag->media.text + e->textStart;
  // Measures longer and longer prefixes. With x 0, characters 6 wide and aim 13 the right edges
  // are 6, 12 and 18, so i stops at 3 and the result is textStart + 2.
  for (uint16_t i = 1; i <= length; ++i) {
    if (item.x + Measure(text, i, item.format) >= aim) return static_cast<uint16_t>(e->textStart + i - 1);
  }
  return static_cast<uint16_t>(e->textStart + length - 1);
}

void PlaceUnderAim(DisplayView* v, const DisplayItem& item, uint16_t aim) {
  if (item.index == 0) PlaceCursor(v, nullptr, 0);
  else if (item.kind == kDLText) PlaceCursor(v, item.element->tag, CharUnderAim(item, aim));
  else PlaceCursor(v, item.element->tag, 0);
}

// The common end of an editor move.
EngineResult EndEditorMove(DisplayView* v, bool aim, bool* scrolled) {
  // The display cursor has to follow the tag cursor before scrolling looks up its line.
  EngineResult r = DisplayMgr_UpdateCursor(v);
  if (r != kEngineOk) return r;
  // Line moves pass false, so a run of them over short lines keeps the column it started from.
  if (aim) View_UpdateHorizontalAim(v);
  bool s = false;
  r = View_ScrollCursorIntoView(v, &s);
  if (scrolled != nullptr) *scrolled = s;
  View_UpdateSoftkeys(v);
  return r;
}

// The focus in viewer mode: the cursor's tag (null at the BOF and EOF).
TInfo* FocusTag(const DisplayView* v) { return v->tags != nullptr && !AtBof(v) ? v->tags->cursor.tag : nullptr; }

// XOR flips the underline bit, so text that is already underlined loses it while in focus: 0x40
// becomes 0 and the next flip brings 0x40 back. Each flip for a new focus therefore needs exactly
// one flip when the focus leaves. Objects and null tags are left alone.
void ToggleHighlight(TInfo* tag) {
  if (tag != nullptr && tag->baseType == kEmsBaseText && TagAccessor_IsFocusableTag(tag)) {
    tag->media.format = static_cast<uint8_t>(tag->media.format ^ kFocusUnderline);
  }
}

void RemoveFocusHighlight(DisplayView* v) {
  if (IsViewer(v)) ToggleHighlight(FocusTag(v));
}

// The tag cursor and the display cursor move together, because FocusTag reads both.
void CursorToBof(DisplayView* v) {
  PlaceCursor(v, nullptr, 0);
  v->cursor = DisplayPosition{DisplayMgr_GetBOF(v), 0, 0};
}

void TakeFocus(DisplayView* v, const DisplayItem& item) {
  // Has to run before PlaceCursor, while the tag cursor still names the old focus.
  RemoveFocusHighlight(v);
  ToggleHighlight(item.element->tag);
  if (v->render.animTimer != 0) {
    Dev().DeviceKillTimer(v->render.animTimer);
    v->render.animTimer = 0;
  }
  v->cursor = DisplayPosition{item.element, 0, item.line};
  PlaceCursor(v, item.element->tag, item.kind == kDLText ? item.element->textStart : 0);
  v->cursorMode = kCursorFocus;
  View_UpdateExtractableData(v);
}

// After a focus walk: a focus that left the view is dropped.
EngineResult CheckFocusVisible(DisplayView* v) {
  TInfo* focus = FocusTag(v);
  bool visible = false;
  if (focus != nullptr && v->cursor.element->tag == focus) {
    const DLElement* last = v->cursor.element;
    for (const DLElement* e = last; e != nullptr && e->valid != 0 && e->tag == focus && e->kind != kDLEof;
         e = DisplayMgr_GetNextDLElement(v, e)) {
      last = e;
    }
    visible = v->cursor.element->line <= v->view.bottomLine && last->line >= v->view.topLine;
  }
  if (visible) {
    View_UpdateExtractableData(v);
    return kEngineOk;
  }
  // The highlight goes first, since CursorToBof clears the tag it is found by.
  RemoveFocusHighlight(v);
  CursorToBof(v);
  Dev().DeviceFocusChange(0, nullptr);
  return kEngineOk;
}

// Reads item by item from the cursor, or from the edge of the view when nothing is in focus, until
// a focusable tag other than the current one turns up. The end of the message or a line outside
// the view ends the walk without a move, and CheckFocusVisible then decides whether the old focus
// stays.
EngineResult FocusWalk(DisplayView* v, bool forward, bool* moved) {
  *moved = false;
  TInfo* focus = FocusTag(v);
  const ViewWindow& w = v->view;
  bool skip_first;
  if (AtBof(v)) {
    if (forward) DisplayMgr_SetAtLineStart(v, w.topLine);
    else DisplayMgr_SetAtLineEnd(v, w.bottomLine);
    skip_first = false;
  } else {
    DisplayMgr_SetAtCursor(v);
    // The first item read is the cursor's own and must not count as a find.
    skip_first = true;
  }
  if (forward) DisplayMgr_SetReadForward(v);
  else DisplayMgr_SetReadBackward(v);
  uint16_t line = kDLNoLine;
  for (int guard = 0; guard < 0x10000; ++guard) {
    DisplayItem item{};
    const EngineResult r = DisplayMgr_Read(v, &item);
    if (r != kEngineOk) return r;
    if (line == kDLNoLine) line = item.line;
    if (skip_first) {
      skip_first = false;
      if ((!forward && item.index == 0) || (forward && item.kind == kDLEof)) break;
      continue;
    }
    if (forward && item.kind == kDLEof) break;
    if (!forward && item.index == 0) break;
    // These checks run only when the line changes, so the line the walk starts on is searched even
    // if it is cut off. A bottom line reached later must have no overflow, and a top line no
    // offset unless it is the only line in view.
    if (item.line != line) {
      line = item.line;
      if (forward && (line > w.bottomLine || (line == w.bottomLine && w.bottomOverflow != 0))) break;
      if (!forward && (line < w.topLine || (line == w.topLine && w.topOffset != 0 && w.topLine != w.bottomLine))) break;
    }
    TInfo* tag = item.element != nullptr ? item.element->tag : nullptr;
    // The comparison with focus skips further items of the same tag.
    if (tag != nullptr && tag != focus && TagAccessor_IsFocusableTag(tag)) {
      TakeFocus(v, item);
      *moved = true;
      break;
    }
    if (!forward && item.kind == kDLEof) continue;
  }
  return CheckFocusVisible(v);
}

// Scrolls while something scrolls.
EngineResult ScrollToEnd(DisplayView* v) {
  for (int i = 0; i < kPassLimit; ++i) {
    bool s = false;
    const EngineResult r = View_ScrollDown(v, &s);
    if (r != kEngineOk) return r;
    if (!s) break;
  }
  return kEngineOk;
}

// The EOF element, read forward from the bottom line.
EngineResult FindEof(DisplayView* v, DisplayItem* eof) {
  DisplayMgr_SetAtLineStart(v, v->view.bottomLine == kDLNoLine ? 0 : v->view.bottomLine);
  DisplayMgr_SetReadForward(v);
  for (int guard = 0; guard < 0x10000; ++guard) {
    const EngineResult r = DisplayMgr_Read(v, eof);
    if (r != kEngineOk) return r;
    if (eof->kind == kDLEof) return kEngineOk;
  }
  // No EOF within the bound is an error, so after kEngineOk the caller can rely on eof.
  return kEngineRefused;
}

}  // namespace

void View_Preset(DisplayView* v) {
  DL_Reset();
  const DeviceRect r = DL_GetAvailableRect();
  ViewWindow& w = v->view;
  w = ViewWindow{};
  w.width = DL_RectWidth(r);
  w.height = DL_RectHeight(r);
  // The step for scrolling inside a tall line is a fifth of the view: 20 for a height of 100.
  w.step = static_cast<uint16_t>(w.height / 5);
  // No line is laid out yet. View_Update takes this mark in topLine as the order to start at
  // view.firstLine, and the scroll functions do nothing while it stands.
  w.topLine = w.bottomLine = w.lastLine = kDLNoLine;
  v->width = w.width;
  v->firstLine = 0;
}

void View_SetCursorMode(DisplayView* v) {
  if (IsViewer(v)) v->cursorMode = kCursorFocus;
  else if (IsEditor(v)) v->cursorMode = v->selecting != 0 ? kCursorSelecting : kCursorText;
}

// Adds up line heights from topLine until the view is full or the message ends, which gives
// bottomLine, bottomOverflow and visibleLines. It has to run after a change of the top line, its
// offset or the layout.
EngineResult View_Update(DisplayView* v) {
  ViewWindow& w = v->view;
  if (w.topLine == kDLNoLine) SetTop(v, w.firstLine, 0);
  uint32_t sum = 0;
  uint16_t count = 0;
  for (uint16_t line = w.topLine;; ++line) {
    uint16_t h = 0;
    EngineResult r = DisplayMgr_GetLineHeight(v, line, &h);
    if (r == kEngineNoSuchLine) {
      if (count == 0) {
        // The top line lies past the end: the last line goes to the top.
        if (line == 0) return kEngineOk;
        SetTop(v, static_cast<uint16_t>(line - 1), 0);
        line = static_cast<uint16_t>(line - 2);
        continue;
      }
      // The message ends inside the view, so the last line is known; View_ScrollDown stops when
      // bottomLine equals it without overflow.
      w.bottomOverflow = 0;
      w.lastLine = w.bottomLine;
      break;
    }
    if (r != kEngineOk) return r;
    if (line == w.topLine) {
      r = DisplayMgr_GetLinePosition(v, line, &w.topY);
      if (r != kEngineOk) return r;
      w.topLineHeight = h;
    }
    sum += h;
    ++count;
    w.bottomLine = line;
    if (sum + 1 >= static_cast<uint32_t>(w.height) + w.topOffset) {
      // With height 100 and offset 0, a sum of 98 goes on to the next line, 99 ends here with
      // overflow 1 and 120 with overflow 22. The value is at least 1 on this path, so
      // View_ScrollDown knows it may go on.
      w.bottomOverflow = static_cast<uint16_t>(sum + 2 - (static_cast<uint32_t>(w.height) + w.topOffset));
      w.lastLine = kDLNoLine;
      break;
    }
    // Leaves before the 16-bit line number could wrap to 0 and start over.
    if (line == 0xFFFE) break;
  }
  w.visibleLines = count;
  const uint16_t cl = CursorLine(v);
  if (IsViewer(v) || IsEditor(v)) {
    // A cursor outside the visible lines is hidden, not moved.
    if (w.topLine <= cl && cl <= w.bottomLine) View_SetCursorMode(v);
    else v->cursorMode = kCursorHidden;
  }
  View_UpdateSoftkeys(v);
  return kEngineOk;
}

// In editor mode the third softkey works only when the cursor stands behind some tag and no
// selection runs.
void View_UpdateSoftkeys(DisplayView* v) {
  if (!IsEditor(v) || v->thirdSoftkey == nullptr) return;
  if (v->tags->cursor.tag != nullptr && v->selecting == 0) Softkey_Enable(v->thirdSoftkey);
  else Softkey_Disable(v->thirdSoftkey);
}

// The aim is the right edge of what stands before the cursor: x 10 and two characters of 6 give
// 22. An object adds its width plus 1, and at the beginning of the message only x remains.
void View_UpdateHorizontalAim(DisplayView* v) {
  DisplayItem item{};
  const uint16_t offset = DisplayMgr_GetCursor(v, &item);
  uint16_t add = 0;
  if (item.index == 0 || item.kind == kDLBof) {
    add = 0;
  } else if (item.kind == kDLText) {
    add = item.length == 0 ? 0 : Measure(item.text, std::min<uint16_t>(static_cast<uint16_t>(offset + 1), item.length), item.format);
  } else {
    add = static_cast<uint16_t>(item.width + 1);
  }
  v->view.aim = static_cast<uint16_t>(item.x + add);
}

EngineResult View_ScrollUp(DisplayView* v, bool* scrolled) {
  ViewWindow& w = v->view;
  *scrolled = false;
  if (w.topLine == kDLNoLine || (w.topLine <= w.firstLine && w.topOffset == 0)) return kEngineOk;
  if (w.topOffset != 0) {
    w.topOffset = w.topOffset > w.step ? static_cast<uint16_t>(w.topOffset - w.step) : 0;
  } else {
    const uint16_t line = static_cast<uint16_t>(w.topLine - 1);
    uint16_t h = 0;
    // The height is fetched before the top line changes, so a failure leaves the view where it
    // was.
    const EngineResult r = DisplayMgr_GetLineHeight(v, line, &h);
    if (r != kEngineOk) return r;
    w.topLineHeight = h;
    // A line taller than the view is entered from below. With height 100, step 20 and a line of
    // 150 the offset is 130, so its last 20 show, and the next call goes to 110.
    SetTop(v, line, h > w.height ? static_cast<uint16_t>(h - w.step) : 0);
  }
  *scrolled = true;
  return View_Update(v);
}

EngineResult View_ScrollDown(DisplayView* v, bool* scrolled) {
  ViewWindow& w = v->view;
  *scrolled = false;
  if (w.topLine == kDLNoLine || (w.bottomLine == w.lastLine && w.bottomOverflow == 0)) return kEngineOk;
  // A tall line moves by steps while more than one step of it is left. A line of 150 with step 20
  // goes from 0 up to 140; then only 10 is left and the next line becomes the top.
  if (w.topLineHeight > w.height && w.step < w.topLineHeight - w.topOffset) {
    w.topOffset = static_cast<uint16_t>(w.topOffset + w.step);
  } else {
    SetTop(v, static_cast<uint16_t>(w.topLine + 1), 0);
  }
  *scrolled = true;
  return View_Update(v);
}

// Works in passes, because uncovering a cut line at one edge can push the cursor line over the
// other. A pass whose last step scrolls nothing ends the function, and kPassLimit bounds it in any
// case.
EngineResult View_ScrollCursorIntoView(DisplayView* v, bool* scrolled) {
  ViewWindow& w = v->view;
  *scrolled = false;
  if (w.topLine == kDLNoLine) return kEngineOk;
  const bool viewer = IsViewer(v);
  for (int pass = 0; pass < kPassLimit; ++pass) {
    // Steps 1 and 2: bring the cursor line between the top and bottom lines.
    for (int i = 0; i < kPassLimit; ++i) {
      bool s = false;
      EngineResult r = kEngineOk;
      const uint16_t cl = CursorLine(v);
      if (cl < w.topLine) r = View_ScrollUp(v, &s);
      else if (cl > w.bottomLine) r = View_ScrollDown(v, &s);
      if (r != kEngineOk) return r;
      if (s) *scrolled = true;
      // With height 100 and a top line of 150 this holds for offsets over 50, where the end of the
      // tall line already shows and room is left below it.
      if (w.topLineHeight > w.height && w.topOffset > w.topLineHeight - w.height) break;
      if (!s) break;
    }
    // Step 3: a cut cursor line. A line that fills the view on its own
    // stays as it is.
    const uint16_t cl = CursorLine(v);
    if (cl == w.topLine && cl == w.bottomLine && w.topLineHeight > w.height) return kEngineOk;
    bool s = false;
    EngineResult r = kEngineOk;
    if (cl == w.bottomLine && w.bottomOverflow != 0) {
      for (int i = 0; i < kPassLimit && r == kEngineOk; ++i) {
        bool one = false;
        r = View_ScrollDown(v, &one);
        s = s || one;
        // The viewer takes one step in each pass; the editor goes on until the line is whole, is
        // no longer the bottom line or nothing scrolls.
        if (viewer || !one || w.bottomOverflow == 0 || CursorLine(v) != w.bottomLine) break;
      }
    } else if (cl == w.topLine && w.topOffset != 0) {
      for (int i = 0; i < kPassLimit && r == kEngineOk; ++i) {
        bool one = false;
        if (!viewer && cl == w.bottomLine && w.bottomOverflow != 0) r = View_ScrollDown(v, &one);
        else r = View_ScrollUp(v, &one);
        s = s || one;
        if (viewer || !one || w.topOffset == 0 || CursorLine(v) != w.topLine) break;
      }
    } else {
      return kEngineOk;
    }
    if (r != kEngineOk) return r;
    if (!s) return kEngineOk;
    *scrolled = true;
  }
  return kEngineOk;
}

EngineResult View_TopOfMessage(DisplayView* v) {
  if (IsEditor(v)) {
    SetTop(v, v->view.firstLine, 0);
    PlaceCursor(v, nullptr, 0);
    EngineResult r = DisplayMgr_UpdateCursor(v);
    if (r != kEngineOk) return r;
    r = View_Update(v);
    if (r != kEngineOk) return r;
    View_SetCursorMode(v);
    return EndEditorMove(v, true, nullptr);
  }
  if (!IsViewer(v)) return kEngineRefused;
  RemoveFocusHighlight(v);
  SetTop(v, v->view.firstLine, 0);
  const EngineResult r = View_Update(v);
  if (r != kEngineOk) return r;
  // With the cursor at the beginning, FocusWalk starts at the top visible line and takes the first
  // focusable object from there.
  CursorToBof(v);
  bool moved = false;
  return FocusWalk(v, true, &moved);
}

EngineResult View_BottomOfMessage(DisplayView* v) {
  if (!IsEditor(v) && !IsViewer(v)) return kEngineRefused;
  if (IsViewer(v)) RemoveFocusHighlight(v);
  EngineResult r = ScrollToEnd(v);
  if (r != kEngineOk) return r;
  DisplayItem eof{};
  r = FindEof(v, &eof);
  if (r != kEngineOk) return r;
  if (IsViewer(v)) {
    PlaceCursor(v, nullptr, 0);
    // The display cursor stands on the EOF without a tag, so the backward walk starts there and
    // skips the EOF as its first item.
    v->cursor = DisplayPosition{eof.element, 0, eof.line};
    bool moved = false;
    return FocusWalk(v, false, &moved);
  }
  DisplayItem before{};
  const DLElement* prev = DisplayMgr_GetPrevDLElement(v, eof.element);
  if (prev != nullptr) {
    // Makes the element before the EOF the one read next, which gives PlaceAfterLast its item. If
    // there is none, before stays empty and the cursor goes before the first tag.
    v->mgr.current = const_cast<DLElement*>(prev);
    r = DisplayMgr_Read(v, &before);
    if (r != kEngineOk) return r;
  }
  PlaceAfterLast(v, before);
  r = DisplayMgr_UpdateCursor(v);
  if (r != kEngineOk) return r;
  View_SetCursorMode(v);
  return EndEditorMove(v, true, nullptr);
}

EngineResult View_LeftOfLine(DisplayView* v) {
  if (!IsEditor(v)) return IsViewer(v) ? kEngineOk : kEngineRefused;
  const uint16_t line = DisplayMgr_SetAtCursor(v);
  // The cursor has no line to search, so only the common end of the move runs.
  if (line == kDLNoLine) return EndEditorMove(v, true, nullptr);
  DisplayMgr_SetReadBackward(v);
  DisplayItem first{};
  for (int guard = 0; guard < 0x10000; ++guard) {
    DisplayItem item{};
    const EngineResult r = DisplayMgr_Read(v, &item);
    if (r != kEngineOk) return r;
    if (item.line > line) return kEngineRefused;
    if (item.line != line) break;
    // Overwritten until the line ends, so the leftmost item is what remains.
    first = item;
    if (item.index == 0) break;
  }
  PlaceAtFirst(v, first);
  return EndEditorMove(v, true, nullptr);
}

EngineResult View_RightOfLine(DisplayView* v) {
  if (!IsEditor(v)) return IsViewer(v) ? kEngineOk : kEngineRefused;
  const uint16_t line = DisplayMgr_SetAtCursor(v);
  if (line == kDLNoLine) return EndEditorMove(v, true, nullptr);
  DisplayMgr_SetReadForward(v);
  DisplayItem last{}, before_last{};
  for (int guard = 0; guard < 0x10000; ++guard) {
    DisplayItem item{};
    const EngineResult r = DisplayMgr_Read(v, &item);
    if (r != kEngineOk) return r;
    if (item.line < line) return kEngineRefused;
    if (item.line != line) break;
    // Keeps the item before the last one, because the EOF ends the last line but is no place for
    // the cursor.
    before_last = last;
    last = item;
    if (item.kind == kDLEof) break;
  }
  PlaceAfterLast(v, last.kind == kDLEof ? before_last : last);
  return EndEditorMove(v, true, nullptr);
}

// Reading backward brings the items of the line above from right to left, so the first one whose
// left edge is not beyond the aim lies under it. The aim stays unchanged for the next line move.
EngineResult View_BackwardLine(DisplayView* v, bool* scrolled) {
  *scrolled = false;
  if (!IsEditor(v)) return IsViewer(v) ? View_Backward(v, scrolled) : kEngineRefused;
  const uint16_t line = DisplayMgr_SetAtCursor(v);
  if (line == kDLNoLine) return EndEditorMove(v, false, scrolled);
  DisplayMgr_SetReadBackward(v);
  const uint16_t aim = v->view.aim;
  uint16_t target = kDLNoLine;
  DisplayItem leftmost{};
  bool placed = false;
  for (int guard = 0; guard < 0x10000 && !placed; ++guard) {
    DisplayItem item{};
    const EngineResult r = DisplayMgr_Read(v, &item);
    if (r != kEngineOk) return r;
    if (item.line > line) return kEngineRefused;
    // Going up from the first line, or past its first item, puts the cursor before the first tag.
    if (item.index == 0) {
      PlaceCursor(v, nullptr, 0);
      placed = true;
      break;
    }
    if (item.line == line) continue;
    if (target == kDLNoLine) target = item.line;
    if (item.line != target) break;
    leftmost = item;
    if (item.kind == kDLEof) continue;
    // An object reaches 2 further to the left: with x 30 an aim of 28 still hits it.
    const int32_t left = item.kind == kDLText ? item.x : item.x - 2;
    if (left <= aim) {
      PlaceUnderAim(v, item, aim);
      placed = true;
    }
  }
  if (!placed) {
    if (target == kDLNoLine) PlaceCursor(v, nullptr, 0);
    else PlaceAtFirst(v, leftmost);
  }
  return EndEditorMove(v, false, scrolled);
}

EngineResult View_ForwardLine(DisplayView* v, bool* scrolled) {
  *scrolled = false;
  if (!IsEditor(v)) return IsViewer(v) ? View_Forward(v, scrolled) : kEngineRefused;
  const uint16_t line = DisplayMgr_SetAtCursor(v);
  if (line == kDLNoLine) return EndEditorMove(v, false, scrolled);
  DisplayMgr_SetReadForward(v);
  const uint16_t aim = v->view.aim;
  uint16_t target = kDLNoLine;
  DisplayItem on_cursor_line{}, last{};
  bool placed = false, any = false;
  for (int guard = 0; guard < 0x10000; ++guard) {
    DisplayItem item{};
    const EngineResult r = DisplayMgr_Read(v, &item);
    if (r != kEngineOk) return r;
    if (item.line < line) return kEngineRefused;
    if (item.line == line) {
      if (item.kind == kDLEof) return EndEditorMove(v, false, scrolled);  // the last line
      on_cursor_line = item;
      continue;
    }
    if (target == kDLNoLine) target = item.line;
    if (item.line != target || item.kind == kDLEof) break;
    last = item;
    any = true;
    // The extra 2 go beyond the width plus 1 that View_UpdateHorizontalAim uses: an object with x
    // 30 and width 16 gives aim 47 and edge 48, so the same object one line below is hit.
    const int32_t right = item.kind == kDLText ? item.x + item.width : item.x + item.width + 2;
    if (right > aim) {
      PlaceUnderAim(v, item, aim);
      placed = true;
      break;
    }
  }
  // The aim right of the whole line: after its last character (a line of
  // the EOF alone: after the cursor line's last).
  if (!placed) PlaceAfterLast(v, any ? last : on_cursor_line);
  return EndEditorMove(v, false, scrolled);
}

// The viewer tries the focus first, scrolls once only if no object was found, and may then look
// again in what came into view.
EngineResult View_Backward(DisplayView* v, bool* scrolled) {
  *scrolled = false;
  if (IsEditor(v)) {
    TagManager_Backward(v->tags);
    return EndEditorMove(v, true, scrolled);
  }
  if (!IsViewer(v)) return kEngineRefused;
  bool moved = false, s = false;
  EngineResult r = View_FocusBackward(v, &moved);
  if (r != kEngineOk) return r;
  if (!moved) {
    r = View_ScrollUp(v, &s);
    if (r != kEngineOk) return r;
    if (s && (CursorLine(v) >= v->view.topLine || AtBof(v))) {
      r = View_FocusBackward(v, &moved);
      if (r != kEngineOk) return r;
    }
  }
  *scrolled = s;
  if (!moved && !s && !AtBof(v)) Render_StartMediaPlaying(v);
  return kEngineOk;
}

EngineResult View_Forward(DisplayView* v, bool* scrolled) {
  *scrolled = false;
  if (IsEditor(v)) {
    TagManager_Forward(v->tags);
    return EndEditorMove(v, true, scrolled);
  }
  if (!IsViewer(v)) return kEngineRefused;
  bool moved = false, s = false;
  EngineResult r = View_FocusForward(v, &moved);
  if (r != kEngineOk) return r;
  if (!moved) {
    r = View_ScrollDown(v, &s);
    if (r != kEngineOk) return r;
    if (s && (CursorLine(v) < v->view.topLine || AtBof(v))) {
      r = View_FocusForward(v, &moved);
      if (r != kEngineOk) return r;
    }
  }
  *scrolled = s;
  // Neither the focus nor the view could move, so the call starts the media of the object still in
  // focus.
  if (!moved && !s && !AtBof(v)) Render_StartMediaPlaying(v);
  return kEngineOk;
}

EngineResult View_FocusForward(DisplayView* v, bool* moved) {
  if (!IsViewer(v)) {
    *moved = false;
    return kEngineRefused;
  }
  return FocusWalk(v, true, moved);
}

EngineResult View_FocusBackward(DisplayView* v, bool* moved) {
  if (!IsViewer(v)) {
    *moved = false;
    return kEngineRefused;
  }
  return FocusWalk(v, false, moved);
}

// Lists what can be taken out of the focused tag: the object itself, a sound saved with it, both
// or neither. An empty list goes to the device as count 0 with a null pointer.
void View_UpdateExtractableData(DisplayView* v) {
  DeviceFocusEntry list[2]{};
  int count = 0;
  const TInfo* tag = AtBof(v) ? nullptr : v->cursor.element->tag;
  if (tag != nullptr && TagAccessor_IsExtractableTag(tag)) {
    list[count++] = DeviceFocusEntry{EO_LookupMediaType(tag->baseType, tag->subType), tag->control};
  }
  if (tag != nullptr && TagAccessor_HasExtractableColocatedSound(tag)) {
    list[count++] = DeviceFocusEntry{kViewSoundMediaType, tag->soundControl};
  }
  Dev().DeviceFocusChange(count, count != 0 ? list : nullptr);
}

EngineResult View_GetSelectCursors(DisplayView* v, DisplayPosition* start, DisplayPosition* end) {
  if (v->selecting == 0) return kEngineIdle;
  // The anchor is kept as a tag position. Its display position is looked up on each call, since a
  // new layout can have moved it.
  const EngineResult r = DisplayMgr_GetDisplayInfo(v, &v->anchorTag, &v->anchor);
  if (r != kEngineOk) return r;
  const DisplayPosition& a = v->anchor;
  const DisplayPosition& c = v->cursor;
  const uint16_t ai = a.element != nullptr ? a.element->index : 0;
  const uint16_t ci = c.element != nullptr ? c.element->index : 0;
  if (TagManager_CursorsInSequence(ai, a.offset, ci, c.offset)) {
    *start = a;
    *end = c;
  } else {
    *start = c;
    *end = a;
  }
  return kEngineOk;
}
