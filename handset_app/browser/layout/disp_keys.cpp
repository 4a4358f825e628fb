/*
 * Turns key presses and window events into focus moves, scrolling, activation and redraws of a
 * display list. DispListHandleEvent is the way in: it answers window events itself, offers keys to
 * the focused drawable, and lets the list act on what the drawable did not use. The handlers share
 * the focus index and the viewport offset, which is 0 at the top and goes negative as the content
 * moves up. After an offset change the arrays are rebuilt before anything is drawn. In a
 * DispResult made here, a first value of 1 marks the event as used and 0 leaves it to the caller.
 */
#include "handset_app/browser/layout/disp_keys.h"

#include <algorithm>
#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/marquee.h"
#include "handset_app/browser/layout/regions.h"
#include "handset_app/browser/core/navbase/events.h"

namespace {

// Bounds the passes of DispListNextTabIndex. Each pass looks for one tab index value, so a search
// that starts at value 1 looks no further than value 12.
constexpr int kHighestTabRounds = 12;

// The focus also takes the values -1 and m_numElems as starting points for a search, so it need
// not name a drawable.
HZN32MID Focused(const DisplayList* dl) { return DispListItemAt(dl, dl->focus); }

bool Focusable(HZN32MID d) {
  const DrawableHeader* h = DrawableAt(d);
  return h != nullptr && (h->m_flags & kDrawFocusable) != 0;
}

// An index of -1 for both the old and the new focus asks for the whole list instead of a pair.
void RedrawAll(DisplayList* dl) { DispListMoveFocus(dl, -1, -1, nullptr, 1); }

// Redraws the old and new focus when the offset stayed, else everything.
void RedrawMove(DisplayList* dl, int old, int16_t oldOffset) {
  // Two drawables are enough only while the page has not scrolled. An unchanged focus takes the
  // full redraw too, as there is no pair to swap.
  if (dl->viewport.offset == oldOffset && old != dl->focus) {
    DispListMoveFocus(dl, old, dl->focus, nullptr, 1);
  } else {
    RedrawAll(dl);
  }
}

// Shows the pressed look without changing the focus or any stored state, so the next ordinary
// redraw removes it. f must name an existing drawable, because its header is read straight away;
// both callers have found it focusable.
void DrawPressed(DisplayList* dl, HZN32MID f) {
  const DrawableHeader* h = DrawableAt(f);
  if ((h->m_flags & kDrawInMarquee) != 0 || (dl->flags & kListEntryMode) != 0) return;
  DispDrawParams p{};
  DispListDrawParamsFill(dl, 1, dl->focus, &p);
  p.state = kDrawStatePressed;
  layout_Neighbours().DrawableDraw(f, &p);
}

int16_t ScrollLine(const DisplayList* dl) {
  // A pixel step applies to page lists only, and 0 means none is set; in both other cases the step
  // is one text line.
  const int32_t pixels = layout_Neighbours().ScrollPixels();
  return pixels != 0 && dl->kind == kListKindPage ? static_cast<int16_t>(pixels) : DispListLineStep(dl);
}

bool IsForward(int key) { return key == kKeyRight || key == kKeyDown; }

// At the end of the content: the focus may leave the list, or wrap in a
// window with a kind.
void AtTheEnd(DisplayList* dl, int key, int navigate) {
  const bool leave = (dl->flags & kListFocusMayLeave) != 0 ||
                     (layout_Neighbours().TopWindowAllowsLeave() && dl->kind != kListKindSelect &&
                      dl->kind != kListKindMultiWindow);
  // A page that the focus may not leave matches neither branch. Its focus stays, and
  // DispListLineScroll then reports that nothing moved.
  if (leave) {
    DispListFindNextFocus(dl, key, 1, 0, navigate, 0, 0);
  } else if (dl->kind != kListKindPage) {
    // The search starts just outside the list, so the item at the far end is the first candidate.
    // With 5 drawables a backward key starts from 5 and meets index 4 first; a forward key starts
    // from -1 and meets index 0.
    dl->focus = static_cast<int16_t>(IsForward(key) ? -1 : dl->m_numElems);
    DispListFindNextFocus(dl, key, 1, 1, navigate, 0, 0);
  }
}

// Toggles the item the focus stands for; 1 when other drawables of its
// group changed. A close request for a pop-up list goes to close.
int ToggleItem(DisplayList* dl, int* close) {
  int owner = dl->focus;
  const bool throughHighlight = TypeOf(Focused(dl)) == kTypeHighlight;
  // A highlight only stands for a list item, so the item to toggle is its owner, not the focused
  // drawable.
  if (throughHighlight) owner = DispListOwnerOfFocus(dl);
  HZN32MID d = DispListItemAt(dl, owner);
  const uint32_t t = TypeOf(d);
  if (t != kTypeListItem && t != kTypeRadio && t != kTypeCheckBox) return 0;
  ButtonData* b = GetButtonData(d);
  uint32_t kind = 0;
  const uint32_t group = ListItemMarkerKind(d, &kind);
  if (kind == kSelectMultiple) {
    if (dl->kind == kListKindSelect && close != nullptr) *close = 1;
    // Only an item reached through its highlight is flipped here. One that holds the focus itself
    // is left alone, since DispListActivateFocus passes it on to DrawableActivate.
    if (throughHighlight) b->checked = b->checked ? 0 : 1;
    return 0;
  }
  HZN32MID name = b->name.get();
  // The loop also visits the chosen item, so it may be checked only afterwards; the other way
  // round its own mark could be cleared again.
  for (int i = 0; i < dl->m_numElems; ++i) ListItemUncheckGroup(DispListItemAt(dl, i), group, name);
  if (throughHighlight) b->checked = 1;
  return t == kTypeRadio || kind == kSelectRadio ? 1 : 0;
}

}  // namespace

void DispListMarqueeReset(DisplayList* dl) {
  layout_Neighbours().UIMarqueeStop();
  dl->marquee = {0, 0, 4};
}

// Tells whether keys currently belong to an open option list or to a field being edited. Access
// keys and the symbol key are refused during that time.
int DispListFocusInEntry(const DisplayList* dl) {
  HZN32MID f = Focused(dl);
  if (TypeOf(f) == kTypeListSelect) return ListSelectOpenFlag(f);
  return InputIsEditing(f);
}

// Scrolls just far enough to show the line with the cursor and returns 1 when it set a new offset;
// the caller must then redraw. The visible range runs from vp.y - offset to vp.y + height -
// offset.
int DispListShowInput(DisplayList* dl) {
  HZN32MID f = Focused(dl);
  if (TypeOf(f) != kTypeInput) return 0;
  DispViewport& vp = dl->viewport;
  const int32_t top = InputCursorY(f) + vp.y;
  const int32_t line = InputLineStep(f) - kLineSpacing;
  if (top < 0) return 0;
  int32_t offset = 0;
  if (top < vp.y - vp.offset) {
    // The cursor line is above the view and becomes its top line. With vp.y 20, offset -50 and a
    // cursor at 30, top is 50, less than 70, and the offset becomes -30.
    offset = vp.y - top;
  } else if (top + line > vp.y + vp.height - vp.offset) {
    // The cursor line is below the view and becomes its bottom line. With vp.y 20, height 100,
    // offset 0, a cursor at 150 and a line of 15, the offset becomes 120 - 170 - 15 = -65, which
    // shows content 65 to 165.
    offset = vp.y + vp.height - top - line;
  } else {
    return 0;
  }
  // The content never starts below the top of the view, and the lower bound keeps the value within
  // 16 bits before it is narrowed.
  vp.offset = static_cast<int16_t>(std::clamp<int32_t>(offset, INT16_MIN, 0));
  DispListRebuildArrays(dl);
  return 1;
}

void DispListSetKeyDirection(DisplayList* dl, int16_t eventClass, int key) {
  // Both bits are cleared first, so at most one is set afterwards, and an event that is no
  // direction key leaves neither. Only a direction key goes on to start the key repeat.
  dl->flags = static_cast<uint16_t>(dl->flags & ~(kListBackKey | kListForwardKey));
  if (eventClass != 1) return;
  if (key == kKeyLeft || key == kKeyUp) {
    dl->flags |= kListBackKey;
  } else if (key == kKeyRight || key == kKeyDown) {
    dl->flags |= kListForwardKey;
  } else {
    return;
  }
  layout_Neighbours().UIKeyRepeatStart();
}

// Called after the offset was changed. A focus that is still visible is kept; otherwise the arrays
// must be rebuilt for the new offset before the search can rely on them.
void DispListStepInFocus(DisplayList* dl, int key, int navigate) {
  HZN32MID f = Focused(dl);
  if (f != kNoMID && DispListIsItemVisible(dl, f, &dl->viewport, 1, dl->focus)) return;
  DispListRebuildArrays(dl);
  DispListFindNextFocus(dl, key, 1, 0, navigate, 0, 0);
}

// Tries to move the focus within the view first and scrolls by a line only when that fails.
// Returns 0 when neither focus nor scroll position changed, which the key handler answers with a
// refusal.
int DispListLineScroll(DisplayList* dl, int key, int navigate) {
  const int32_t line = ScrollLine(dl);
  const int old = dl->focus;
  const int16_t oldOffset = dl->viewport.offset, oldX = dl->viewport.scrollX;
  if (navigate) dl->flags |= kListFocusSettled;
  DispViewport& vp = dl->viewport;
  if (DispListFindNextFocus(dl, key, 0, 0, navigate, 0, 0) == 0 || dl->focus == old) {
    if (IsForward(key)) {
      // The content still hidden below the view. With content 300, height 100 and offset -190 it
      // is 10; a line of 16 would overshoot, so the offset stops at -200, the last position.
      const int32_t rest = vp.contentHeight + vp.offset - vp.height;
      if (rest > 0) {
        if (rest < line) {
          vp.offset = static_cast<int16_t>(vp.offset - rest);
          DispListStepInFocus(dl, key, navigate);
        } else {
          vp.offset = static_cast<int16_t>(vp.offset - line);
          // Less than a line's height is left after this step, so the end is as good as reached
          // and the focus is brought into view now.
          if (rest - line < line - kLineSpacing) DispListStepInFocus(dl, key, navigate);
        }
      } else {
        AtTheEnd(dl, key, navigate);
      }
    } else if (vp.offset < 0) {
      // The last step back is cut short at the top: from -10 a line of 16 would give 6, so the
      // offset becomes 0.
      vp.offset = static_cast<int16_t>(vp.offset + line > 0 ? 0 : vp.offset + line);
      if (vp.offset == 0) DispListStepInFocus(dl, key, navigate);
    } else {
      AtTheEnd(dl, key, navigate);
    }
  }
  if (dl->focus != old) DispListMarqueeReset(dl);
  if (vp.offset == oldOffset && vp.scrollX == oldX) {
    if (dl->focus == old) return 0;
    DispListMoveFocus(dl, old, dl->focus, nullptr, 1);
    return 1;
  }
  DispListRebuildArrays(dl);
  // Scrolling may have brought a new candidate into view, so a focus that has not moved yet gets a
  // second search with the rebuilt arrays.
  if (dl->focus == old) {
    DispListFindNextFocus(dl, key, 0, 0, navigate, 0, 0);
    if (dl->focus != old) DispListMarqueeReset(dl);
  }
  if (navigate && (dl->flags & kListNoSmoothScroll) == 0) {
    const BrowserDevOps& ops = browser_DevOps();
    // The device gets the distance moved, old minus new: from offset -32 to -48 it is 16. The full
    // redraw has to fall between the begin and end calls, and the focus pair is drawn only after
    // the end.
    ops.DevBeginScroll(vp.x, vp.y, vp.width, std::min(vp.contentHeight, vp.height),
                       static_cast<int16_t>(oldX - vp.scrollX), static_cast<int16_t>(oldOffset - vp.offset));
    RedrawAll(dl);
    ops.DevEndScroll();
    if (dl->focus != old) DispListMoveFocus(dl, old, dl->focus, nullptr, 1);
  } else {
    RedrawAll(dl);
  }
  return 1;
}

// Carries out what selecting the focused drawable means for its type. Links and object targets are
// not followed here: the result 0 hands them to the caller.
DispResult DispListActivateFocus(DisplayList* dl) {
  DispListMarqueeReset(dl);
  if (!DispListHasFocus(dl)) return {0, 0};
  const LayoutNeighbours& n = layout_Neighbours();
  HZN32MID f = Focused(dl);
  const DrawableHeader* h = DrawableAt(f);
  switch (h->m_type) {
    case kTypeHighlight: {
      int close = 0;
      if (ToggleItem(dl, &close)) {
        RedrawAll(dl);
      } else {
        DispListMoveFocus(dl, dl->focus, dl->focus, nullptr, 1);
      }
      // The value belongs to the item, so it is stored under the owner's index and not under that
      // of the highlight.
      DispListStoreValue(dl, DispListOwnerOfFocus(dl));
      return {close, 0};
    }
    case kTypeImage:
      return {GetImageData(f)->link == 0 ? 1 : 0, 0};
    case kTypeInput: case kTypeCheckBox: case kTypeRadio: case kTypeListSelect: case kTypeListItem: {
      if (!DispListIsFocused(dl, f, dl->focus)) return {0, 0};
      // The scroll to the cursor comes first because the field's rectangle below is computed from
      // the offset it may change.
      int redraw = DispListShowInput(dl), moveOn = 0, change = 0, value = 0;
      // The focus is not a highlight here, so this call can clear the marks of a group but never
      // sets one on the item.
      ToggleItem(dl, nullptr);
      if (h->m_type == kTypeListSelect) {
        // An opened list is drawn over the page; a closed one leaves the
        // focused option's target (or a refresh) to the window manager.
        redraw = 1;
        value = ListSelectActivate(f, &dl->viewport) ? 0 : 1;
      } else if (h->m_type == kTypeInput) {
        const DispViewport& vp = dl->viewport;
        // Converts from content to screen position. The vertical offset is negative and is added,
        // while scrollX is subtracted: with vp.y 20, m_y 150 and offset -65 the field starts at
        // 105.
        const InputRect rect{static_cast<int16_t>(vp.x + h->m_x - vp.scrollX),
                             static_cast<int16_t>(vp.y + h->m_y + vp.offset), h->m_width, h->m_height};
        // A field left by the select key passes the key on to the page's
        // soft key.
        value = InputActivate(f, &rect);
        redraw = value || redraw;
      } else {
        value = n.DrawableActivate(f, &redraw, &moveOn, &change);
      }
      DispListRelayoutItem(dl, dl->focus, dl->focus, change, -1);
      DispListStoreValue(dl, dl->focus);
      const int16_t offset = dl->viewport.offset;
      // The drawable asked for the focus to move on, which is done as if the right key had been
      // pressed. If that scrolled the page, redrawing the focused drawable alone would not do.
      if (moveOn) {
        DispListLineScroll(dl, kKeyRight, 0);
        if (dl->viewport.offset != offset) redraw = 1;
      }
      DispListStartAnimations(dl);
      if (redraw || change != 0) {
        // A changed height shifts what follows, so the arrays must be current before the full
        // redraw.
        if (change != 0) DispListRebuildArrays(dl);
        RedrawAll(dl);
      } else {
        DispListMoveFocus(dl, dl->focus, dl->focus, nullptr, 1);
      }
      // Turns the value round: 0 becomes 1, used, and 1 becomes 0, left to the caller. Other
      // values also give 0.
      return {value == 0 || value == 1 ? 1 - value : 0, 0};
    }
    case kTypeReset:
      DispListResetForm(dl, DrawableForm(f));
      RedrawAll(dl);
      return {1, 0};
    case kTypeObject:
      return {GetObjectData(f)->target == 0 ? 1 : 0, 0};
    default:
      return {0, 0};
  }
}

// Returns 1 when it starts a marquee, which uses up the right key. While one is running it returns
// 0, so a second press goes on to DispListLineScroll.
int DispListMarqueeOnFocus(DisplayList* dl, int index, int key) {
  if ((dl->flags & kListAnimating) == 0 || key != kKeyRight) return 0;
  if (TypeOf(DispListItemAt(dl, index)) == kTypeListItem) {
    const int hl = DispListStartsHighlight(dl, index);
    if (hl >= 0) index = hl;
  }
  HZN32MID d = DispListItemAt(dl, index);
  if (!Focusable(d)) return 0;
  const uint32_t t = TypeOf(d);
  // Only text broken over more than one line needs to run; a marquee drawable qualifies without
  // this test.
  const bool lines = t == kTypeHighlight ? MarqueeSecondValue(d) > 1
                     : DrawableRun(d) != nullptr ? DrawableRun(d)->m_numBreaks > 1
                                                 : false;
  const LayoutNeighbours& n = layout_Neighbours();
  if ((!lines && t != kTypeMarquee) || n.UIMarqueeRunning()) return 0;
  dl->marquee.passes = 0;
  n.UIMarqueeStart(index);
  return 1;
}

// Returns 0 only when the key has no letters. A search without a match still returns 1, after
// restoring the focus and refusing the key.
int DispListJumpToLetter(DisplayList* dl, int key) {
  int count = 0;
  const DevKeyMapEntry* keys = browser_DevOps().DevGetSymbolList(&count);
  const char* letters = nullptr;
  for (int i = 0; keys != nullptr && i < count; ++i) {
    // The loop does not stop at a match, so the last entry for the key wins.
    if (keys[i].digit != nullptr && keys[i].digit[0] == key) letters = keys[i].sequence;
  }
  if (letters == nullptr) return 0;
  const int start = dl->focus;
  for (int steps = 0; steps < dl->m_numElems; ++steps) {
    if (DispListFindNextFocus(dl, kKeyDown, 1, 0, 0, 0, 0) == 0 || !DispListHasFocus(dl)) {
      // Past the last candidate the search starts again from the top, so items before the starting
      // one are tried too. Coming back to start ends the round.
      dl->focus = -1;
      DispListFindNextFocus(dl, kKeyDown, 1, 0, 0, 0, 0);
    }
    if (!DispListHasFocus(dl) || dl->focus == start) break;
    HZN32MID f = Focused(dl);
    const int covered = TypeOf(f) == kTypeHighlight ? DispListCoverCount(f) : 0;
    // A highlight follows the drawables it covers: with the focus at 9 and 3 covered, indices 6 to
    // 9 are looked at.
    for (int i = dl->focus - covered; i <= dl->focus; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (TypeOf(d) != kTypeString) continue;
      if (DrawTextStartsWithKey(DrawableRun(d), letters)) {
        DispListRevealFocus(dl, 0);
        DispListMoveFocus(dl, start, dl->focus, nullptr, 1);
        return 1;
      }
      // Only the first string of the group is compared; later strings of the same item do not
      // count.
      break;
    }
  }
  dl->focus = static_cast<int16_t>(start);
  Refuse(key);
  return 1;
}

int DispListFindAccessKey(const DisplayList* dl, int key) {
  const LayoutNeighbours& n = layout_Neighbours();
  for (int i = 0; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h == nullptr) continue;
    // A marker qualifies even when it is disabled or cannot take the focus. If several drawables
    // are bound to the key, the first in list order is returned.
    const bool candidate =
        ((h->m_flags & kDrawFocusable) != 0 && (h->m_flags & kDrawDisabled) == 0) || (h->m_flags & kDrawMarker) != 0;
    if (candidate && n.AccessKeyBound(dl, h->m_element, key)) return i;
  }
  return -1;
}

DispResult DispListAccessKey(DisplayList* dl, int key) {
  // During entry the key is refused, so that it cannot pull the focus out of an open list or
  // field.
  if (DispListFocusInEntry(dl)) {
    Refuse(key);
    return {1, 0};
  }
  const int found = DispListFindAccessKey(dl, key);
  if (found < 0) {
    Refuse(key);
    return {1, 0};
  }
  const int old = dl->focus;
  const int16_t offset = dl->viewport.offset;
  // The focus is set before scrolling and activating, since both work on dl->focus. The old index
  // and offset are saved above to choose the smaller redraw.
  dl->focus = static_cast<int16_t>(found);
  DispListMarqueeReset(dl);
  DispListScrollToFocus(dl, 1, 1);
  RedrawMove(dl, old, offset);
  return DispListActivateFocus(dl);
}

// Moves the focus to the next drawable in tab order and returns 1, or 0 when there is none. With
// tab indices 2, 1, 0, 1 and the focus at index 1, successive calls go to index 3, then 0, then 2:
// value 0 comes after the highest.
int DispListNextTabIndex(DisplayList* dl) {
  if (DispListHasFocus(dl) && Focusable(Focused(dl))) {
    dl->tabPosition = dl->focus;
    HZN32MID f = Focused(dl);
    if (TypeOf(f) == kTypeInput && InputIsEditing(f)) {
      // A field being edited is closed and its value stored before the focus leaves it, or the
      // entry would stay open behind the new focus.
      InputActivate(f, nullptr);
      DispListStoreValue(dl, dl->focus);
    }
  }
  dl->flags |= kListFocusSettled;
  if (dl->tabPosition == dl->m_numElems) return 0;
  int32_t v = 1;
  if (dl->tabPosition >= 0) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, dl->tabPosition));
    v = h != nullptr ? h->m_tabIndex : 1;
  }
  const int32_t first = v;
  for (int round = 0; round < kHighestTabRounds; ++round) {
    bool anyFocusable = false;
    // The first pass continues after the current position to find later drawables with the same
    // value; each further pass takes the next value from the top.
    for (int i = round == 0 ? dl->tabPosition + 1 : 0; i < dl->m_numElems; ++i) {
      const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
      if (h == nullptr || (h->m_flags & kDrawFocusable) == 0) continue;
      anyFocusable = true;
      if (h->m_tabIndex != v) continue;
      dl->focus = dl->tabPosition = static_cast<int16_t>(i);
      DispListRevealFocus(dl, 0);
      return 1;
    }
    // The first pass may start behind the last focusable drawable, so only a pass over the whole
    // list proves that there is none.
    if (round > 0 && !anyFocusable) return 0;
    v = v + 1 > dl->highestTabIndex ? 0 : v + 1;
    // Back at the starting value, so the values in between have been tried.
    if (v == first) return 0;
  }
  return 0;
}

DispResult DispListHandleEvent(DisplayList* dl, int16_t eventClass, uint32_t code) {
  if (dl == nullptr) return {0, 0};
  const LayoutNeighbours& n = layout_Neighbours();
  // The key is in the low byte of the code; the held flag lies outside it and is tested
  // separately.
  const int key = static_cast<int>(code & 0xFF);
  const bool held = (code & kKeyHeld) != 0;
  if (eventClass == 1) dl->flags |= kListFocusSettled;
  switch (eventClass) {
    case 46:
      if (dl->kind == kListKindPage) {
        DispListAvailableSize(&dl->viewport.width, &dl->viewport.height, 0, 0, 0);
        RedrawAll(dl);
      }
      return {1, 0};
    case 103:
      // The layout work is not done here but posted as event 100, which runs one relayout step.
      return {1, EventPost(100, 0)};
    case 104:
      if (DispListShowInput(dl)) RedrawAll(dl);
      return {1, 0};
    case 100: {
      const int result = LayoutRelayoutStep(dl);
      // Partly laid out content is shown as it grows; the step's result is handed on only once the
      // layout is complete and bit 0x4 is clear.
      if ((result & 0x4) != 0 || !LayoutIsComplete(dl)) {
        RedrawAll(dl);
        return {1, 0};
      }
      return {1, result};
    }
    default:
      break;
  }
  DispListSetKeyDirection(dl, eventClass, key);
  HZN32MID f = Focused(dl);
  const bool focusable = Focusable(f);
  if (eventClass == 1 && key == kListKeySymbol && DispListFocusInEntry(dl)) {
    Refuse(key);
    return {-1, 0};
  }
  if (focusable && eventClass == 1 && !held && key == kListKeySoftRight) return {1, 0};
  // An unheld soft key only shows the pressed look. Activation further down is reached with the
  // held flag set, or when the focus is not focusable.
  if (focusable && eventClass == 1 && !held && key == kListKeySoftLeft) {
    DrawPressed(dl, f);
    return {1, 0};
  }
  // An open option list does not take this path; it gets the accept key through
  // ListSelectHandleKey below.
  if (focusable && eventClass == 1 && key == kListKeyAccept && ListSelectIsClosed(f)) {
    DispListMarqueeReset(dl);
    DrawPressed(dl, f);
    return DispListActivateFocus(dl);
  }
  if (f != kNoMID) {
    int change = 0, step = 0, follow = 0, redraw = 0, relayout = 0;
    const bool input = TypeOf(f) == kTypeInput;
    int used = 0;
    if (TypeOf(f) == kTypeListSelect) {
      int close = 0, focusMove = 0;
      used = ListSelectHandleKey(f, code, &change, &follow, &close, &focusMove);
      redraw = close;
    } else if (input) {
      int16_t inputChange = 0;
      used = InputHandleEvent(f, static_cast<uint16_t>(eventClass), code, &inputChange, &relayout, &step, nullptr);
      change = inputChange;
    } else {
      used = n.DrawableHandleKey(f, static_cast<int>(code), &change, &step);
    }
    if (used) {
      // The drawable used the key. The order matters: content is shifted for the new height, the
      // arrays are rebuilt, the value is stored, and only then is the cursor scrolled into view
      // and drawn.
      DispListRelayoutItem(dl, dl->focus, dl->focus, change, -1);
      const bool entry = DispListFocusInEntry(dl) != 0;
      if (entry) DispListStopAnimations(dl);
      if (change != 0) DispListRebuildArrays(dl);
      DispListStoreValue(dl, dl->focus);
      // With a step pending the focus is about to leave the field, so its cursor is not scrolled
      // into view.
      const int shown = step == 0 ? DispListShowInput(dl) : 0;
      if (!entry) DispListStartAnimations(dl);
      if (!ListSelectIsClosed(f)) {
        // The open option list draws itself.
      } else if (redraw || shown || change != 0 || relayout || (dl->flags & kListEntryMode) != 0) {
        if (input) GetInputData(f)->editFlags = static_cast<uint8_t>(GetInputData(f)->editFlags & ~kInputLineMoved);
        RedrawAll(dl);
      } else {
        DispListMoveFocus(dl, dl->focus, dl->focus, nullptr, 0);
      }
      if (step > 0) {
        DispListMarqueeReset(dl);
        DispListLineScroll(dl, kKeyRight, 0);
      } else if (step < 0) {
        DispListLineScroll(dl, kKeyLeft, 0);
      }
      // An option's target is left to the window manager to follow.
      return {follow ? 0 : 1, 0};
    }
  }
  if (eventClass != 1) return {0, 0};
  if (key == kListKeySoftLeft) {
    if ((dl->flags & kListNoSelectActivation) != 0) return {0, 0};
    return DispListActivateFocus(dl);
  }
  if (key == kListKeyAccept) return (dl->flags & kListNoSelectActivation) == 0 ? DispListActivateFocus(dl) : DispResult{0, 0};
  DispViewport& vp = dl->viewport;
  if (key == kKeyVolumeUp || key == kKeyVolumeDown) {
    int32_t line = DispListLineStep(dl);
    if (vp.kind != kListKindSoftkeyMenu && vp.kind != kListKindPage) line += 2 * kInsetOption;
    // A page is a little less than the view, so one line stays visible as context. With height
    // 100, a line step of 16 and a spacing of 2 the offset moves by 86.
    const int32_t page = vp.height + kLineSpacing - line;
    vp.offset = static_cast<int16_t>(std::clamp<int32_t>(vp.offset + (key == kKeyVolumeDown ? -page : page), -32768, 0));
    DispListClampScroll(dl, 1);
    DispListMarqueeReset(dl);
    DispListFindNextFocus(dl, key, 0, 0, 0, 0, 0);
    DispListRebuildArrays(dl);
    RedrawAll(dl);
    return {1, 0};
  }
  if (key == kKeyHome || key == kKeyEnd) {
    const int old = dl->focus;
    const int16_t offset = vp.offset;
    // The end is the view height minus the content height: 100 - 300 gives -200. Content that fits
    // the view is not moved.
    if (vp.height < vp.contentHeight) vp.offset = static_cast<int16_t>(key == kKeyHome ? 0 : vp.height - vp.contentHeight);
    DispListClampScroll(dl, 0);
    dl->focus = static_cast<int16_t>(key == kKeyHome ? 0 : dl->m_numElems);
    DispListFindNextFocus(dl, key == kKeyHome ? kKeyDown : kKeyUp, 1, 0, 0, 0, 0);
    DispListRebuildArrays(dl);
    RedrawMove(dl, old, offset);
    return {1, 0};
  }
  // Reached only when the focused drawable did not use the digit itself.
  if (key == '#' || key == '*' || (key >= '0' && key <= '9')) return DispListAccessKey(dl, key);
  if (key == kKeyTab) {
    if (DispListNextTabIndex(dl)) {
      RedrawAll(dl);
      return {1, 0};
    }
    return {0, 0};
  }
  if (key == kKeyUp || key == kKeyDown || key == kKeyLeft || key == kKeyRight) {
    // The marquee has the first claim on the key, then the focus and the scroll. The key counts as
    // used even when it is refused.
    if (!DispListMarqueeOnFocus(dl, dl->focus, key) && !DispListLineScroll(dl, key, 1)) Refuse(key);
    return {1, 0};
  }
  return {0, 0};
}

// Returns a fixed action code for the soft key. 0 means there is none, including the case where
// the field's entry or the element's title supplies its own label.
int DispListActionCode(DisplayList* dl, int level) {
  HZN32MID f = Focused(dl);
  if (level > 0 || f == kNoMID || !DispListIsFocused(dl, f, dl->focus)) return 0;
  const LayoutNeighbours& n = layout_Neighbours();
  const bool entry = DispListFocusInEntry(dl) != 0;
  if (entry && TypeOf(f) == kTypeInput) {
    HZN32MID e = GetInputEntry(f);
    if (n.EntryModeUpdate(e)) {
      HZN32MID label = n.EntryLabel(e, level);
      if (label != kNoMID) {
        // Only the label's existence matters here, so the handle is freed at once.
        HZN32FreeMID(label);
        return 0;
      }
    }
  } else {
    HZN32MID title = n.ElementAttribute(DrawableElement(f), "title");
    if (title != kNoMID) {
      HZN32FreeMID(title);
      return 0;
    }
  }
  if (DispListFocusOnTitle(dl, -1)) return kActionSelect;
  switch (TypeOf(f)) {
    case kTypeInput: return entry ? kActionSelect : kActionEdit;
    case kTypeCheckBox: return kActionToggle;
    case kTypeListSelect: return ListSelectFocusedLabel(f);
    case kTypeListItem: return GetButtonData(f)->markerKind == kSelectMultiple ? kActionToggle : kActionChoose;
    case kTypeRadio: return kActionChoose;
    case kTypeMarquee: return 0;
    case kTypeImage: return GetImageData(f)->link != 0 ? kActionSelect : 0;
    case kTypeObject: return GetObjectData(f)->pluginInfo && GetObjectData(f)->target == 0 ? 0 : kActionSelect;
    default: return kActionSelect;
  }
}

// Returns the index of the first enabled drawable whose attribute equals name exactly, or -1. A
// type of 0 accepts every type.
int DispListFindByName(const DisplayList* dl, const char* name, uint32_t type, const char* attribute) {
  if (name == nullptr) return -1;
  const LayoutNeighbours& n = layout_Neighbours();
  for (int i = 0; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h == nullptr || (h->m_flags & kDrawDisabled) != 0 || (type != 0 && h->m_type != type)) continue;
    HZN32MID value = n.ElementAttribute(h->m_element, attribute);
    if (value == kNoMID) continue;
    const bool same = std::strcmp(static_cast<const char*>(HZN32GetMIDData(value)), name) == 0;
    // Freed only after the comparison, which reads the text in place, and before either way out of
    // the loop body.
    HZN32FreeMID(value);
    if (same) return i;
  }
  return -1;
}

// Returns 1 when the element is a submit button, or a reset button if reset is set. A visible
// button fills form and a hidden one fills word; the other output is left untouched, so callers
// should preset both.
int DispListFormOf(const DisplayList* dl, WbxmlPos element, int reset, WbxmlPos* form, uint32_t* word) {
  for (int i = 0; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    const DrawableHeader* h = DrawableAt(d);
    if (h == nullptr || h->m_element != element) continue;
    const uint32_t button = reset ? kTypeReset : kTypeSubmit;
    const uint32_t hidden = reset ? kTypeInputHiddenReset : kTypeInputHiddenSubmit;
    if (h->m_type == button) {
      if (form != nullptr) *form = DrawableForm(d);
      return 1;
    }
    if (h->m_type == hidden) {
      if (word != nullptr) *word = GetHiddenData(d)->word;
      return 1;
    }
    // The first drawable of the element decides; later ones of the same element are not looked at.
    return 0;
  }
  return 0;
}

void DispListOtherEvent(DisplayList*, uint32_t) {
  BrowserAssertFailed(kModuleDisplayList, static_cast<uint16_t>(__LINE__), "!\"I AM NOT IMPLEMENTED\"");
}
