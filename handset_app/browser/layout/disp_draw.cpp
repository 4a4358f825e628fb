/*
 * Paints a display list on the device: frame, backgrounds, drawables, focus look and scroll bar,
 * along with the geometry they share. A full redraw clears the frame, pushes a clip, composes the
 * backgrounds offscreen, then draws the foreground array with the focused item held back until
 * after its neighbours. Item redraws and full redraws meet in DispListMoveFocus, which picks one
 * from the indices it is given. The viewport's offset is zero or negative as content scrolls up,
 * so minus the offset is the first content row on screen. The rest handles image animation,
 * shifting drawables after a height change, float widths and softkey labels.
 */
#include "handset_app/browser/layout/disp_draw.h"

#include <algorithm>
#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/layout_ops.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/composite.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/regions.h"
#include "handset_app/browser/layout/text_style.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/layout/autofill_list.h"

namespace {

// Shared by all lists: DispListMoveFocus writes it when the focused drawable has a colour of its
// own, so otherwise the last colour found stays in force.
uint32_t g_focusColour = 0;

// Sizes a device glyph in the default style. Both results are zeroed before the device is asked,
// and the fifth value it reports is dropped.
void Measure(int glyph, int16_t* width, int16_t* height) {
  TextStyle style{};
  int16_t b = 0;
  *width = 0;
  *height = 0;
  browser_DevOps().DevSpecialMeasure(glyph, &style, width, height, &b);
}

bool InEntryMode(HZN32MID d) { return InputIsEditing(d) != 0; }

// Height of the band that shows content. Kind 0 uses the full viewport height, while other kinds
// shrink to short content: height 200 with content 120 gives 120.
int16_t Visible16(const DisplayList* dl) {
  const DispViewport& vp = dl->viewport;
  return vp.kind != 0 ? std::min(vp.height, vp.contentHeight) : vp.height;
}

// A drawable that only touches the visible band from outside it has
// nothing on screen: the device would paint it over what lies beyond.
bool OutsideBand(const DisplayList* dl, HZN32MID d) {
  const DrawableHeader* h = DrawableAt(d);
  // A missing drawable or one without height is not judged here, so it counts as inside and still
  // gets drawn.
  if (h == nullptr || h->m_height <= 0) return false;
  if (h->m_type == kTypeBackground || h->m_type == kTypeSpan || h->m_type == kTypeKey) return false;
  // With offset -50 and 100 visible rows the band is 50 to 150, bottom excluded: a drawable at 150
  // is outside, and so is one at 40 that is 10 high.
  const int32_t bandTop = -dl->viewport.offset;
  const int32_t bandBottom = bandTop + Visible16(dl);
  if (bandBottom <= bandTop) return false;  // no band set
  return h->m_y >= bandBottom || h->m_y + h->m_height <= bandTop;
}

// Draws one item while it is locked, so each way out after a successful lock has to unlock it.
// Passing a composition as `offscreen` hands it to the drawable through the parameters.
void Draw(const DisplayList* dl, int index, int direct, uint32_t state, HZN32MID offscreen = kNoMID) {
  HZN32MID d = DispListLockItem(dl, index);
  if (d == kNoMID) return;
  if (OutsideBand(dl, d)) {
    DispListUnlockItem(dl, index);
    return;
  }
  DispDrawParams p{};
  DispListDrawParamsFill(dl, direct, index, &p);
  // State and buffer are set after the fill, since DispListDrawParamsFill resets the whole
  // structure.
  p.state = state;
  p.offscreen = offscreen;
  layout_Neighbours().DrawableDraw(d, &p);
  DispListUnlockItem(dl, index);
}

HZN32MID Resource(int id) { return DispListResourceLabel(id); }

bool DrawnByAnother(const DrawableHeader* h) {
  return (h->m_flags & (kDrawFocusGroup | kDrawKeyGroup | kDrawInMarquee)) != 0;
}

// A highlight or marquee: the drawables it stands for (those just before
// it), in the focused look when it is focused; a highlight that is not
// the list's focus draws its own frame first, under them.
void DrawFocusText(const DisplayList* dl, int index, bool focused) {
  HZN32MID d = DispListItemAt(dl, index);
  const DrawableHeader* h = DrawableAt(d);
  if (h == nullptr) return;
  const bool marquee = h->m_type == kTypeMarquee;
  const int covered = h->m_type == kTypeHighlight ? GetHighlightData(d)->covered : 0;
  if (index != dl->focus && !marquee) Draw(dl, index, 1, focused ? kDrawStateFocused : 0);
  // The covered drawables end just before the index: index 7 covering 3 draws 4, 5 and 6. The
  // lower bound stops a large count from running below 0. A marquee has a count of 0 here and
  // draws itself afterwards.
  for (int i = std::max(index - covered, 0); i < index; ++i) {
    HZN32MID c = DispListItemAt(dl, i);
    if (c == kNoMID || !DispListIsItemVisible(dl, c, &dl->viewport, 0, i)) continue;
    Draw(dl, i, 1, focused ? kDrawStateFocused : 0);
  }
  if (marquee) Draw(dl, index, 1, focused ? kDrawStateFocused : 0);
}

// A key group: the drawables it covers (those just after it), with the
// state given and the focused look when focused.
void DrawKeyGroup(const DisplayList* dl, int index, bool focused, uint32_t state) {
  HZN32MID key = DispListItemAt(dl, index);
  if (DrawableAt(key) == nullptr || DrawableAt(key)->m_type != kTypeKey) return;
  const int count = GetKeyData(key)->extra;
  // The members follow the key: index 4 with a count of 3 draws 5, 6 and 7, cut short at the end
  // of the list.
  for (int i = index + 1; i <= index + count && i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    const DrawableHeader* h = DrawableAt(d);
    if (h == nullptr || !DispListIsItemVisible(dl, d, &dl->viewport, 0, i)) continue;
    // These belong to a highlight or marquee and are painted through DrawFocusText, so drawing
    // them here too would paint them twice. The key-group flag is not tested, because this loop is
    // what draws drawables that carry it.
    if ((h->m_flags & (kDrawFocusGroup | kDrawInMarquee)) != 0) continue;
    if (h->m_type == kTypeHighlight || h->m_type == kTypeMarquee) {
      DrawFocusText(dl, i, focused);
      continue;
    }
    // The `state` argument arrives as Draw's `direct` switch, so zero or nonzero is what counts;
    // the look comes from `focused` alone.
    Draw(dl, i, static_cast<int>(state), focused ? kDrawStateFocused : 0);
  }
}

// One entry of the visible arrays: key groups and highlights draw what
// they stand for; what another draws is left to it.
void DrawArrayItem(const DisplayList* dl, int index) {
  HZN32MID d = DispListItemAt(dl, index);
  const DrawableHeader* h = DrawableAt(d);
  if (h == nullptr) return;
  const bool focused = DispListIsFocused(dl, d, index) != 0;
  if (h->m_type == kTypeKey && !DrawnByAnother(h)) {
    DrawKeyGroup(dl, index, focused, 0);
  } else if ((h->m_type == kTypeHighlight || h->m_type == kTypeMarquee) && !DrawnByAnother(h)) {
    DrawFocusText(dl, index, focused);
  } else if (!DrawnByAnother(h)) {
    Draw(dl, index, 0, focused ? kDrawStateFocused : 0);
  }
}

}  // namespace

// When the device has no such resource, a newly made string takes its place before the adoption.
HZN32MID DispListResourceLabel(int id) {
  HZN32MID text = DevResourceToMID(id);
  if (text == kNoMID) text = MemNewStringMID("");
  return DocMemAdoptMID(text);
}

uint32_t DispListCurrentFocusColour() { return g_focusColour; }

// Bar width and arrow height come from the down-arrow glyph with kInsetScroll on both sides; an 8
// wide glyph and an inset of 1 would give 10. Layout, clipping and drawing all take the bar's size
// from here, so they agree on it.
void DispListBarSize(int16_t* width, int16_t* arrowHeight) {
  int16_t w = 0, h = 0;
  Measure(kGlyphArrowDown, &w, &h);
  *width = static_cast<int16_t>(w + 2 * kInsetScroll);
  *arrowHeight = static_cast<int16_t>(h + 2 * kInsetScroll);
}

// Works out the room left for content. Kind 0 starts from the display size and ignores the hints;
// other kinds start from the width hint and, if the height hint is 0, from the display height.
void DispListAvailableSize(int16_t* width, int16_t* height, int16_t kind, int16_t widthHint, int16_t heightHint) {
  int16_t w = 0, h = 0;
  browser_DevOps().DevGetDisplaySize(&w, &h);
  if (kind != 0) {
    const int16_t inset = DispListKindInset(kind);
    w = static_cast<int16_t>(widthHint - 2 * inset);
    if (heightHint != 0) h = heightHint;
    h = static_cast<int16_t>(h - 2 * inset);
    if (kind == 3) {
      h = static_cast<int16_t>(h - layout_Neighbours().PictureHeight(500) - 2 * kInsetPopControl);
    }
  }
  // kInsetProper comes off each dimension twice, here and again when the results are stored, once
  // for either side.
  h = static_cast<int16_t>(h - kInsetProper);
  int16_t bar = 0, arrow = 0;
  DispListBarSize(&bar, &arrow);
  // A select list's arrow glyph may be wider than the scroll bar, so the wider of the two is
  // reserved.
  if (kind == kListKindSelect) {
    int16_t gw = 0, gh = 0;
    Measure(kGlyphSelectArrow, &gw, &gh);
    bar = std::max<int16_t>(bar, static_cast<int16_t>(gw + 2 * kInsetScroll));
  }
  w = static_cast<int16_t>(w - bar - kInsetProper);
  *height = static_cast<int16_t>(h - kInsetProper);
  *width = static_cast<int16_t>(w - kInsetProper);
}

// Screen rectangle of the content plus its margins and the scroll bar, as x, y, width, height. The
// vertical part is cut to the display, while x and width are left as computed.
void DispListVisibleRect(const DisplayList* dl, int16_t rect[4]) {
  int16_t bar = 0, arrow = 0, dw = 0, dh = 0;
  DispListBarSize(&bar, &arrow);
  browser_DevOps().DevGetDisplaySize(&dw, &dh);
  const DispViewport& vp = dl->viewport;
  int32_t x = vp.x - kInsetProper, y = vp.y - kInsetProper;
  int32_t w = vp.width + bar + 2 * kInsetProper;
  int32_t h = 2 * kInsetProper + Visible16(dl);
  // Rows above the screen are taken off the height before y is moved: y -3 with height 100 becomes
  // y 0 with height 97.
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (y + h > dh) h = dh - y;
  // A list that starts below the display's bottom edge would otherwise end up with a negative
  // height.
  if (h < 0) h = 0;
  rect[0] = static_cast<int16_t>(x);
  rect[1] = static_cast<int16_t>(y);
  rect[2] = static_cast<int16_t>(w);
  rect[3] = static_cast<int16_t>(h);
}

// Intersects the rectangle with the visible one in place. For example x 10, width 50 against x 30,
// width 100 gives x 30, width 30; rectangles that do not meet get a size of 0 instead of a
// negative one.
void DispListClipToVisible(const DisplayList* dl, int16_t rect[4]) {
  int16_t v[4];
  DispListVisibleRect(dl, v);
  const int32_t left = std::max(rect[0], v[0]), top = std::max(rect[1], v[1]);
  const int32_t right = std::min(rect[0] + rect[2], v[0] + v[2]);
  const int32_t bottom = std::min(rect[1] + rect[3], v[1] + v[3]);
  rect[0] = static_cast<int16_t>(left);
  rect[1] = static_cast<int16_t>(top);
  rect[2] = static_cast<int16_t>(std::max(0, right - left));
  rect[3] = static_cast<int16_t>(std::max(0, bottom - top));
}

// A negative coordinate leaves that axis unchanged, so one axis can be moved alone.
void DispListSetPosition(DisplayList* dl, int16_t x, int16_t y) {
  if (x >= 0) dl->viewport.x = x;
  if (y >= 0) dl->viewport.y = y;
}

void DispListComputeViewport(DisplayList* dl, int16_t position) {
  int16_t bar = 0, arrow = 0, dw = 0, dh = 0;
  DispListBarSize(&bar, &arrow);
  browser_DevOps().DevGetDisplaySize(&dw, &dh);
  const int32_t inset = DispListKindInset(dl->kind);
  const int32_t e = kInsetProper + inset;
  const int32_t f = inset + bar + kInsetProper;
  const int32_t lw = dl->viewport.width, lh = dl->viewport.height;
  // The top left corner, inside the frame, is the starting point; each position code replaces just
  // the axes it moves, and an unlisted code keeps both.
  int32_t x = e, y = e;
  switch (position) {
    case 2: x = dw - lw - f; break;
    case 3: y = dh - lh; break;
    case 4: x = dw - lw - f; y = dh - lh - e; break;
    case 5: y = e + layout_Neighbours().PictureHeight(500) + 2 * kInsetPopControl; break;
    // The bar counts as part of the width being centred: display 240, list 180 and bar 10 give x
    // 25.
    case 6: x = (dw - lw - bar) / 2; y = (dh - lh) / 2; break;
    case 8: x = (dw - lw - bar) / 2; y = dh - (e + lh); break;
    default: break;
  }
  // A list larger than the display would get a negative origin, so it is held at 0. The arrays are
  // rebuilt after the move because they depend on the viewport.
  dl->viewport.x = static_cast<int16_t>(std::max(0, x));
  dl->viewport.y = static_cast<int16_t>(std::max(0, y));
  DispListRebuildArrays(dl);
}

// Computes the bar without drawing it. The thumb's top is counted from the lower edge of the up
// arrow, not from the top of the bar. With no content the thumb fields stay 0.
DispScrollBar DispListScrollBarGeometry(const DispViewport* vp, int32_t total, int32_t above, int32_t below) {
  DispScrollBar bar{};
  int16_t width = 0, arrow = 0;
  DispListBarSize(&width, &arrow);
  bar.x = static_cast<int16_t>(vp->x + vp->width + kInsetProper);
  bar.top = static_cast<int16_t>(vp->y - kInsetProper);
  bar.width = width;
  bar.arrowHeight = arrow;
  const int32_t visible = vp->kind != 0 ? std::min(vp->height, vp->contentHeight) : vp->height;
  bar.height = static_cast<int16_t>(visible + 2 * kInsetProper);
  bar.track = bar.height - 2 * arrow;
  if (total <= 0) return bar;
  // The thumb takes the same share of the track as the visible rows take of the total: total 400,
  // 100 above, 100 below and a track of 80 give top 20 and length 40.
  bar.thumbTop = above * bar.track / total;
  bar.thumbLength = (total - above - below) * bar.track / total;
  // Very long content would shrink the thumb to nothing, so it keeps 6 rows and is pushed up if it
  // would leave the track: top 78 on a track of 80 becomes 74.
  if (bar.thumbLength < 6 && bar.track > 6) {
    bar.thumbLength = 6;
    if (bar.track < bar.thumbTop + 6) bar.thumbTop = bar.track - 6;
  }
  // Integer division can leave a gap at the end of the content. With total 300, 200 above and a
  // track of 80 it gives top 53 and length 26, so the top is set to 54 to touch the end.
  if (below == 0) bar.thumbTop = bar.track - bar.thumbLength;
  return bar;
}

void DispListScrollBar(const DispViewport* vp, int32_t total, int32_t above, int32_t below, uint32_t flags) {
  if (total <= 0) return;
  const BrowserDevOps& ops = browser_DevOps();
  const DispScrollBar b = DispListScrollBarGeometry(vp, total, above, below);
  if ((flags & kBarNone) == 0) {
    // The track is cleared first and the thumb painted last, as the thumb lies on top of it.
    ops.DevClearAreaColor(b.x, static_cast<int16_t>(b.top + b.arrowHeight), b.width, static_cast<int16_t>(b.track),
                          256, (flags >> 3) & 1);
    TextStyle style{};
    const int16_t downTop = static_cast<int16_t>(b.top + b.height - b.arrowHeight);
    ops.DevClearAreaColor(b.x, b.top, b.width, b.arrowHeight, (flags & kBarBackHeld) != 0 ? 1026 : 1024, 0);
    ops.DevSpecialDraw(kGlyphArrowUp, &style, static_cast<int16_t>(b.x + kInsetScroll),
                       static_cast<int16_t>(b.top + kInsetScroll));
    ops.DevClearAreaColor(b.x, downTop, b.width, b.arrowHeight, (flags & kBarForwardHeld) != 0 ? 1026 : 1024, 0);
    ops.DevSpecialDraw(kGlyphArrowDown, &style, static_cast<int16_t>(b.x + kInsetScroll),
                       static_cast<int16_t>(downTop + kInsetScroll));
    // When nothing lies above or below the view there is nothing to scroll, and the track stays
    // without a thumb.
    if ((above != 0 || below != 0) && b.thumbLength > 0) {
      ops.DevClearAreaColor(b.x, static_cast<int16_t>(b.top + b.thumbTop + b.arrowHeight), b.width,
                            static_cast<int16_t>(b.thumbLength), 512, 0);
    }
  } else {
    layout_Neighbours().FillBackground(b.x, b.top, b.width, b.height);
  }
  // The margin between content and bar is outside the bar's own rectangle, so it is painted
  // separately, whether or not the bar itself is shown.
  if (kInsetProper > 0) {
    ops.DevClearAreaColor(static_cast<int16_t>(b.x - kInsetProper), b.top, kInsetProper, b.height,
                          DispListKindStyle(vp->kind), 0);
  }
  layout_Neighbours().UIRequestScreenCheck();
}

void DispListDrawScrollBar(DisplayList* dl, uint32_t flags) {
  // Both held-key bits are cleared before the repaint so that neither key is drawn as held. The
  // old index -2 is out of range, so a valid focus is redrawn alone and an invalid one causes a
  // full redraw.
  if ((flags & kBarWithOptions) != 0) {
    dl->flags = static_cast<uint16_t>(dl->flags & ~(kListBackKey | kListForwardKey));
    DispListMoveFocus(dl, -2, dl->focus, nullptr, 0);
  }
  const DispViewport& vp = dl->viewport;
  // Content 400, offset -100 and height 200 leave 100 rows below. Content shorter than the view
  // would give a negative number, hence the floor of 0.
  const int32_t below = std::max<int32_t>(0, vp.contentHeight + vp.offset - vp.height);
  DispListScrollBar(&vp, vp.contentHeight, -vp.offset, below, flags);
}

// Paints the frame rectangle, which reaches past the visible rectangle by the kind's inset. Kind 0
// has no frame, and kind 7 gets one just when `force` is set. `second` is moved up 12 bits to
// share one style word with `first`.
void DispListClearFrame(const DisplayList* dl, uint32_t first, uint32_t second, int force) {
  if (dl->kind == 0) return;
  uint32_t style;
  switch (dl->kind) {
    case 2: case 3: case 5: style = kDevStylePopupFrame; break;
    case 7:
      if (!force) return;
      style = 0x200000;
      break;
    default: style = 4; break;
  }
  int16_t bar = 0, arrow = 0;
  DispListBarSize(&bar, &arrow);
  const DispViewport& vp = dl->viewport;
  const int32_t inset = DispListKindInset(dl->kind);
  browser_DevOps().DevClearAreaColor(
      static_cast<int16_t>(vp.x - kInsetProper - inset), static_cast<int16_t>(vp.y - kInsetProper - inset),
      static_cast<int16_t>(bar + vp.width + 2 * kInsetProper + 2 * inset),
      static_cast<int16_t>(2 * (inset + kInsetProper) + std::min(vp.contentHeight, vp.height)),
      style | first | (second * 0x1000), 0);
  layout_Neighbours().UIRequestScreenCheck();
}

uint32_t DispListBackground(const DisplayList* dl) {
  return browser_DevOps().DevGetClearColor(static_cast<int>(DispListKindStyle(dl->kind)));
}

void DispListDrawParamsFill(const DisplayList* dl, int direct, int index, DispDrawParams* params) {
  *params = DispDrawParams{};
  params->direct = direct ? 1 : 0;
  // DispListBlinkToggle flips this bit; drawables receive it as -1 when set and 0 when clear.
  params->blink = (dl->blink & 0x80) != 0 ? -1 : 0;
  params->styleFlags = DispListKindStyle(dl->kind);
  // -1 at both ends stands for no selection, and it remains so unless a marking mode is on.
  params->selectionStart = params->selectionEnd = -1;
  params->list = dl;
  if (dl->mark.markMode != 0) MarkRange(&dl->mark, index, &params->selectionStart, &params->selectionEnd);
}

// Clips drawing to `clip`, or to the list's visible rectangle when none is
// given (kept in `rect`); the token pops it.
static int PushClip(DisplayList* dl, const int16_t* clip, int16_t rect[4]) {
  if (clip != nullptr) {
    std::memcpy(rect, clip, 4 * sizeof(int16_t));
  } else {
    // The rectangle is also handed back to the caller: DispListDrawAll clears and composes the
    // same area it clips to.
    DispListVisibleRect(dl, rect);
  }
  return browser_DevOps().DevPushClipRect(rect[0], rect[1], rect[2], rect[3]);
}

void DispListDrawAll(DisplayList* dl, const int16_t* clip) {
  const BrowserDevOps& ops = browser_DevOps();
  // This has to come before the clip is pushed, because the frame lies outside the list's visible
  // rectangle and would be cut away.
  DispListClearFrame(dl, 0, 0, 0);
  int16_t rect[4];
  const int token = PushClip(dl, clip, rect);
  if (!dl->m_backMID || !dl->m_foreMID) {
    BrowserAssertFailed(kModuleDisplayList, static_cast<uint16_t>(__LINE__), "dl->m_backMID && dl->m_foreMID");
  }
  // The backgrounds and borders go through a composition of the clip,
  // filled with the list's colour, shown before the drawables over them.
  // It is copied to the screen whole, so it stops at the scroll bar's
  // strip, where nothing is laid out and the bar is not drawn again.
  const uint32_t background = DispListBackground(dl);
  // Clears the whole clip directly, which also covers the scroll bar's strip and the case where no
  // composition is made.
  ops.DevClearAreaColor(rect[0], rect[1], rect[2], rect[3], 0, background);
  const int16_t* back = DispListBack(dl);
  const int32_t contentRight = int32_t{dl->viewport.x} + dl->viewport.width + kInsetProper;
  // With viewport x 2, width 96, margins of 2 and a bar of 10, the clip runs from 0 to 110 but the
  // composition stops at 100.
  const int16_t width = static_cast<int16_t>(std::min<int32_t>(rect[2], contentRight - rect[0]));
  HZN32MID composition = back != nullptr && dl->backCount > 0 && width > 0
                             ? CompositeListNew(ImageArea{rect[0], rect[1], width, rect[3]}, background)
                             : kNoMID;
  if (composition != kNoMID) {
    CompositeAddRect(composition, background, rect[0], rect[1], width, rect[3]);
    for (int i = 0; i < dl->backCount; ++i) Draw(dl, back[i], 0, 0, composition);
    CompositeShow(composition, 0);
  }
  const int16_t* fore = DispListFore(dl);
  bool focusShown = false;
  int suggesting = -1;  // an input whose suggestion list is open: drawn last of all
  for (int i = 0; fore != nullptr && i < dl->foreCount; ++i) {
    const int index = fore[i];
    HZN32MID d = DispListItemAt(dl, index);
    const DrawableHeader* h = DrawableAt(d);
    // Tested before the focus, so an input that is both focused and showing suggestions is drawn
    // once, at the very end.
    if (h != nullptr && h->m_type == kTypeInput && AutofillIsOpen(d)) {
      suggesting = index;
      continue;
    }
    // The focused item waits until the others are done, so neighbours cannot paint over its focus
    // look. A focus that is not in the foreground array is not drawn at all.
    if (index == dl->focus) {
      focusShown = true;
      continue;
    }
    DrawArrayItem(dl, index);
  }
  if (focusShown) DrawArrayItem(dl, dl->focus);
  if (suggesting >= 0) {
    HZN32MID d = DispListItemAt(dl, suggesting);
    Draw(dl, suggesting, 0, DispListIsFocused(dl, d, suggesting) ? kDrawStateFocused : 0);
  }
  ops.DevPopClipRect(token);
}

void DispListDrawItem(DisplayList* dl, int index, const int16_t* clip) {
  HZN32MID d = DispListItemAt(dl, index);
  // Leaving before the clip is pushed keeps push and pop balanced.
  if (d == kNoMID || !DispListIsItemVisible(dl, d, &dl->viewport, 0, index)) return;
  const BrowserDevOps& ops = browser_DevOps();
  int16_t rect[4];
  const int token = PushClip(dl, clip, rect);
  // The low bit carries the focus and is taken off again for an unfocused item: a held back key
  // gives 33 or 32, a held forward key 65 or 64. Key groups, highlights and marquees get just the
  // focus flag, not this state.
  uint32_t state = (dl->flags & kListBackKey) != 0 ? 33 : (dl->flags & kListForwardKey) != 0 ? 65 : 1;
  const bool focused = DispListIsFocused(dl, d, index) != 0;
  if (!focused) state -= 1;
  const uint32_t type = TypeOf(d);
  if (type == kTypeKey) {
    DrawKeyGroup(dl, index, focused, 1);
  } else if (type == kTypeHighlight || type == kTypeMarquee) {
    DrawFocusText(dl, index, focused);
  } else {
    Draw(dl, index, 1, state);
  }
  ops.DevPopClipRect(token);
}

// Repaints after a focus change; dl->focus itself is the caller's to set. Indices 3 and 5 redraw
// both items, 3 and 3 redraw one, -1 and 5 redraw item 5, and -1 with -1 redraws everything,
// scroll bar included.
void DispListMoveFocus(DisplayList* dl, int oldIndex, int newIndex, const int16_t* clip, int notify) {
  // A pending fragment is focused as soon as the layout is complete, before anything is painted,
  // unless the focus has already settled.
  if (dl->anchors && dl->fragment && LayoutIsComplete(dl) && (dl->flags & kListFocusSettled) == 0) {
    DispListFocusAnchor(dl);
  }
  // Done ahead of the no-drawing exit, so the focus colour is kept up to date even while painting
  // is switched off.
  if (DispListHasFocus(dl)) {
    uint32_t colour = 0;
    if (DrawableFocusColour(DispListItemAt(dl, dl->focus), &colour)) g_focusColour = colour;
  }
  if ((dl->flags & kListNoDrawing) != 0) return;
  const bool oldValid = oldIndex >= 0 && oldIndex < dl->m_numElems;
  const bool newValid = newIndex >= 0 && newIndex < dl->m_numElems;
  bool full = !oldValid;
  if (oldValid) DispListDrawItem(dl, oldIndex, clip);
  if (newValid && newIndex != oldIndex) {
    DispListDrawItem(dl, newIndex, clip);
    full = false;
  }
  if (full) DispListDrawAll(dl, clip);
  if (notify) DispListMarqueeOnFocus(dl, dl->focus, kKeyRight);
  // The entry-mode flag is worked out afresh from the current focus, so leaving an input clears
  // it.
  dl->flags = static_cast<uint16_t>(dl->flags & ~kListEntryMode);
  if (InEntryMode(DispListItemAt(dl, dl->focus))) dl->flags |= kListEntryMode;
  if (full) DispListDrawScrollBar(dl, dl->flags & (kListBackKey | kListForwardKey));
}

void DispListBlinkToggle(DisplayList* dl) {
  dl->blink ^= 0x80;
  // Two indices outside the list ask for a full redraw, so that all visible drawables pick up the
  // new blink phase.
  DispListMoveFocus(dl, -1, -1, nullptr, 1);
}

void DispListStartAnimations(DisplayList* dl) {
  // A second call does nothing until DispListStopAnimations clears the flag, and a list still
  // being laid out is left for a later call.
  if ((dl->flags & kListAnimating) != 0 || !LayoutIsComplete(dl)) return;
  dl->flags |= kListAnimating;
  for (int i = 0; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    if (TypeOf(d) == kTypeInput) continue;
    if (DispListIsItemVisible(dl, d, &dl->viewport, 0, i)) {
      DrawableAnimate(d, 1, static_cast<uint32_t>(i));
    } else {
      DrawableStopAnimation(d);
    }
  }
}

void DispListAnimateImage(DisplayList* dl, int index) {
  if ((dl->flags & kListAnimating) == 0) return;
  HZN32MID d = DispListItemAt(dl, index);
  const uint32_t type = TypeOf(d);
  if (d == kNoMID || (type != kTypeImage && type != kTypeButton && type != kTypeReset && type != kTypeSubmit &&
                      type != kTypeLabelledButton))
    return;
  const ImageData* image = GetImageData(d);
  const HZN32MID context = image->context.get();
  const ImageContext* c = ImageCtxAt(context);
  if (c == nullptr) return;
  ImageArea area{0, 0, 0, 0};
  // Scaling is asked for just when both display dimensions are set; one alone is not enough.
  const int scaled = c->displayWidth != 0 && c->displayHeight != 0 ? 1 : 0;
  ImageCtxAnimate(&area, image->image.get(), context, static_cast<uint32_t>(index), 0, scaled);
  // An empty area means the step changed nothing, so the redraw is spared. Otherwise the whole
  // drawable is repainted, not the changed area alone.
  if (area.width == 0 || area.height == 0) return;
  DispListDrawItem(dl, index, nullptr);
  layout_Neighbours().UIRequestScreenCheck();
}

void DispListStopAnimations(DisplayList* dl) {
  if ((dl->flags & kListAnimating) == 0) return;
  dl->flags = static_cast<uint16_t>(dl->flags & ~kListAnimating);
  for (int i = 0; i < dl->m_numElems; ++i) DrawableStopAnimation(DispListItemAt(dl, i));
  dl->marquee = {0, 0, 4};
  layout_Neighbours().UIMarqueeStop();
}

// Opens an update that DispListUpdateDone closes: animations stop and the card timer's remaining
// time is put aside in the list.
void DispListUpdate(DisplayList* dl) {
  DispListStopAnimations(dl);
  dl->cardTimerRest = layout_Neighbours().CardTimerTake();
}

void DispListUpdateDone(DisplayList* dl) {
  DispListStartAnimations(dl);
  // The saved time is zeroed once used, so a second call cannot restart the timer with it.
  if (dl->cardTimerRest != 0) {
    layout_Neighbours().CardTimerRestart(dl->cardTimerRest);
    dl->cardTimerRest = 0;
  }
  if ((dl->flags & kListNoBlocks) == 0) EventPostEx(100, 0, 0);
}

// Sums the widths of the floats that cross row y, top row included and bottom row excluded, and
// returns the lowest bottom among them, or 0 if there are none. Two left floats, 40 and 30 wide,
// ending at 60 and 80, give left 70 and return 80. Either width pointer may be null.
int32_t DispListFloatExtent(const DisplayList* dl, int32_t y, int16_t* left, int16_t* right, int margin) {
  int32_t bottom = 0;
  int32_t l = 0, r = 0;
  // A negative firstFloat means the list has no floats; starting at the element count skips the
  // loop.
  for (int i = dl->firstFloat < 0 ? dl->m_numElems : dl->firstFloat; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h == nullptr || (h->m_type != kTypeImage && h->m_type != kTypeObject)) continue;
    if (h->m_float != 3 && h->m_float != 4) continue;
    if (y < h->m_y || y >= h->m_y + h->m_height) continue;
    bottom = std::max<int32_t>(bottom, h->m_y + h->m_height);
    (h->m_float == 3 ? l : r) += h->m_width;
  }
  // The margin goes only to a side that has a float, so a free side stays at 0.
  const int16_t extra = margin ? layout_Neighbours().FontMargin() : 0;
  if (left != nullptr) *left = static_cast<int16_t>(l != 0 ? l + extra : 0);
  if (right != nullptr) *right = static_cast<int16_t>(r != 0 ? r + extra : 0);
  return bottom;
}

// Moves the drawables after `last` by `change` rows and adjusts content height and scroll to
// match. With no change there is work left only if a float still crosses the bottom of the
// content.
void DispListRelayoutItem(DisplayList* dl, int index, int last, int change, int row) {
  if (change == 0 && DispListFloatExtent(dl, dl->viewport.contentHeight, nullptr, nullptr, 0) == 0) return;
  if (last < index) last = index;
  for (int i = last + 1; i < dl->m_numElems; ++i) {
    DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h != nullptr) h->m_y = static_cast<int16_t>(h->m_y + change);
  }
  DispViewport& vp = dl->viewport;
  if ((dl->flags & kListFocusSettled) != 0 &&
      ((row >= 0 && vp.offset < 0 && row < -vp.offset) || last < dl->focus)) {
    // Content changed above what the user sees or before the focus, so the scroll moves with it
    // and the view stays put: offset -100 and change 12 give -112.
    vp.offset = static_cast<int16_t>(vp.offset - change);
  }
  // The sum is formed in 32 bits and capped before it is stored in the 16-bit field. The scroll is
  // clamped afterwards, as shorter content may leave the old offset too far down.
  vp.contentHeight = static_cast<int16_t>(std::min<int32_t>(vp.contentHeight + change, kMaxContentHeight));
  DispListClampScroll(dl, 0);
}

int DispListFocusOnTitle(const DisplayList* dl, int index) {
  // A negative index stands for the current focus.
  if (index < 0) index = dl->focus;
  // A title passed on to the device is not the list's drawable 0.
  return index == 0 && (dl->flags & kListShowsTitle) != 0 && (dl->flags & kListTitlePassed) == 0 &&
                 DispListIsFocused(dl, DispListItemAt(dl, 0), 0)
             ? 1
             : 0;
}

// Finds the label for softkey level 0 or 1 by the first rule that matches: the list's softkey
// mode, then marking, then the focused drawable. The order matters, since the early rules also
// apply when nothing has the focus. kNoMID means that no rule here supplies a label.
HZN32MID DispListGetSoftkeyLabel(DisplayList* dl, int level) {
  const LayoutNeighbours& n = layout_Neighbours();
  const bool focused = DispListHasFocus(dl) != 0;
  if (level == 1 && focused && dl->softkeyMode == 2) return Resource(kLabelFixed);
  if (level == 0 && !focused && dl->softkeyMode != 0) return Resource(kLabelFixed);
  if (level == 1 && dl->softkeyMode != 0) return DocMemAdoptMID(MemNewStringMID(""));
  const uint8_t mode = dl->mark.markMode;
  // Marking modes 1 to 3 rely on consecutive resource ids: mode 2 takes kLabelMarkFirst + 1.
  if (mode >= 1 && mode <= 3) return Resource(level != 0 ? kLabelMarking : kLabelMarkFirst + mode - 1);
  if (mode == 4) return Resource(level != 0 ? kLabelMarking : kLabelFind);
  if (level > 1 || level < 0 || !focused) return kNoMID;
  HZN32MID d = DispListItemAt(dl, dl->focus);
  if (!DispListIsFocused(dl, d, dl->focus)) return kNoMID;
  const DrawableHeader* h = DrawableAt(d);
  const bool entry = InEntryMode(d);
  if (level == 0 && h->m_type == kTypeImage) return DocMemAdoptMID(MemNewStringMID(""));
  if (h->m_type == kTypeListSelect) {
    const ListSelect* s = ListSelectOf(d);
    if (s != nullptr && (s->open || s->selectKind != kSelectPopup)) return ListSelectSoftkeyLabel(d, level);
  }
  // The entry's own label wins while editing. If it has none, level 0 goes on to the editing label
  // in the switch and level 1 ends without a label.
  if (entry) {
    HZN32MID e = GetInputEntry(d);
    if (n.EntryModeUpdate(e)) {
      HZN32MID label = n.EntryLabel(e, level);
      if (label != kNoMID) return DocMemAdoptMID(label);
    }
  }
  if (level == 1) return kNoMID;
  if (!entry) {
    // An element's title attribute takes precedence over the label for its type, except during
    // editing.
    HZN32MID title = n.ElementAttribute(DrawableElement(d), "title");
    if (title != kNoMID) return DocMemAdoptMID(title);
  }
  if (DispListFocusOnTitle(dl, -1)) return Resource(kLabelSelect);
  // An option's highlight is labelled as the option it stands for.
  if (h->m_type == kTypeHighlight) {
    const int owner = DispListOwnerOfFocus(dl);
    const DrawableHeader* oh = owner >= 0 ? DrawableAt(DispListItemAt(dl, owner)) : nullptr;
    if (oh != nullptr && (oh->m_type == kTypeListItem || oh->m_type == kTypeCheckBox || oh->m_type == kTypeRadio)) {
      // Both variables change together, because the switch picks by `h` and then reads
      // type-specific data through `d`.
      d = DispListItemAt(dl, owner);
      h = oh;
    }
  }
  switch (h->m_type) {
    case kTypeInput:
      return Resource(entry ? kLabelEditing : kLabelEdit);
    case kTypeCheckBox:
      return Resource(DrawableCheckedState(d) ? kLabelUncheck : kLabelCheck);
    case kTypeListItem:
      // Where several options may be chosen, a checked one can be unchecked, so its label follows
      // its state; other list items offer just the check label.
      if (GetButtonData(d)->markerKind == kSelectMultiple) return Resource(DrawableCheckedState(d) ? kLabelUncheck : kLabelCheck);
      return Resource(kLabelCheck);
    case kTypeRadio:
      return Resource(kLabelCheck);
    case kTypeMarquee:
      return kNoMID;
    case kTypeHighlight:
      if (GetHighlightData(d)->link == 0) return kNoMID;
      break;
    case kTypeObject:
      if (GetObjectData(d)->pluginInfo && GetObjectData(d)->pluginFlag == 0) {
        return DocMemAdoptMID(MemNewStringMID(""));
      }
      break;
    case kTypeString:
      // In a softkey menu the focused string is itself the command, so its own text becomes the
      // label.
      if (dl->kind == kListKindSoftkeyMenu) {
        const DrawText* run = DrawableRun(d);
        return DocMemAdoptMID(MemNewStringMID(run != nullptr ? DrawTextChars(run) : ""));
      }
      break;
    default:
      break;
  }
  return Resource(kLabelSelect);
}
