/*
 * Paints one drawable at a time, choosing a draw rule by its type. layout_DrawableDraw turns the
 * caller's params and the list's viewport into a DrawContext and a DrawRequest, locks the drawable
 * and calls DrawableDrawRule. That shifts the drawable's line edges to screen x, runs the rule
 * DrawRuleOf gives, and puts the edges back, so the rules and the position helpers work only
 * inside that call. Whether an offscreen composition is set splits the work: backgrounds are
 * painted only into one, while highlights, frames, choices, inputs and selects draw only without
 * one. In a measuring pass a rule draws nothing and at most returns a horizontal extent.
 */
#include "handset_app/browser/layout/draw_rules.h"

#include <algorithm>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/autofill_list.h"
#include "handset_app/browser/layout/composite.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/input.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/line_box.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/layout/text_draw.h"

namespace {

bool Measuring(const DrawRequest* r) { return r->pass == kDrawPassMeasure; }

// Clears with the context's own style and colour, which layout_DrawableDraw took from the params
// and the list's background, so an erased area matches the page around it.
void Erase(const DrawContext& c, int16_t x, int16_t y, int16_t w, int16_t h) {
  browser_DevOps().DevClearAreaColor(x, y, w, h, c.clearStyle, c.clearColour);
}

// Style bits every rule passes on from the request and the drawable.
uint32_t CommonBits(const DrawableHeader* h, const DrawRequest* r) {
  // Focus, press and highlight come from the request and can differ from one draw to the next; the
  // selected and disabled looks come from the drawable's own flags.
  uint32_t s = 0;
  if ((r->flags & kRequestFocused) != 0) s |= kStyleFocusedBit;
  if ((r->flags & kRequestPressed) != 0) s |= kStylePressedBit;
  if ((r->flags & kRequestStyle1000) != 0) s |= kStyle1000;
  if ((r->flags & kRequestHighlighted) != 0) s |= kStyleHighlightedBit;
  if ((h->m_flags & kDrawSelectedLook) != 0) s |= kStyleSelectedLook;
  if ((r->flags & kRequestStyle800000) != 0) s |= kStyle800000;
  if ((h->m_flags & kDrawDisabled) != 0) s |= kStyleDisabledLook;
  return s;
}

// The results are zeroed first, so a glyph for which the device writes no size counts as 0 by 0
// and the callers' sums still hold.
void GlyphSize(int glyph, const TextStyle* style, int16_t* w, int16_t* h, int16_t* b) {
  *w = *h = *b = 0;
  browser_DevOps().DevSpecialMeasure(glyph, style, w, h, b);
}

// Both sides use the order top, bottom, left, right, so the entries carry over index by index.
BorderSides SidesOf(const LayoutBoxLook& look) {
  BorderSides b{};
  for (int i = 0; i < 4; ++i) {
    b.width[i] = look.border[i];
    b.colour[i] = look.borderColour[i];
  }
  b.sides = look.sides;
  return b;
}

void FillRect(HZN32MID composition, uint32_t colour, int16_t x, int16_t y, int16_t w, int16_t h) {
  // Callers subtract borders and insets without checking, so an empty or negative rectangle can
  // arrive here and is dropped.
  if (w <= 0 || h <= 0) return;
  // With a composition the rectangle goes into that; with kNoMID it goes straight to the device.
  if (composition != kNoMID) {
    CompositeAddRect(composition, colour, x, y, w, h);
  } else {
    browser_DevOps().DevClearAreaColor(x, y, w, h, 0, colour);
  }
}

// Images and objects share ReplacedDraw with these four types but get no button face, so this test
// separates them there.
bool IsButton(uint32_t type) {
  return type == kTypeButton || type == kTypeReset || type == kTypeSubmit || type == kTypeLabelledButton;
}

// Whether a run's lines can be drawn: its line records are all there.
bool RunDrawable(const DrawText* run) {
  // A run without lines passes, as no record will be read. Otherwise the block must hold at least
  // m_numBreaks records: a count of 3 needs 3 * sizeof(TextBreak) bytes, which keeps index 2, the
  // last one read, inside it.
  if (run == nullptr || run->m_numBreaks < 0) return false;
  if (run->m_numBreaks == 0) return true;
  const HZN32MID breaks = run->m_breaksMID.get();
  return breaks != kNoMID && HZN32GetMIDSize(breaks) >= static_cast<uint32_t>(run->m_numBreaks) * sizeof(TextBreak);
}

// Draws a run's lines when they can be.
int16_t RunDraw(const DrawText* run, const TextStyle* style, const DrawTextArgs& args) {
  // A run that cannot be drawn gives the same result as one drawn to its end, so callers need no
  // separate case.
  return RunDrawable(run) ? DrawTextDraw(run, style, args) : kDrawTextDone;
}

// The checked state of a check box, radio button or option.
bool Checked(HZN32MID d) { return DrawableCheckedState(d) != 0; }

}  // namespace

// ---- The helpers ----

void DrawOrigin(HZN32MID drawable, const DrawContext& c, DrawPoint* pos, DrawPoint* size) {
  const DrawableHeader* h = DrawableAt(drawable);
  // A background box is placed from its line's left edge (a table cell's,
  // an indented line's), which stands shifted by the list's x origin while
  // a rule runs; the other drawables from the list's origin.
  const int32_t left = h->m_type == kTypeBackground ? int32_t{h->m_lineLeft} : int32_t{c.originX};
  pos->x = Clamp16(left + h->m_x);
  // The scroll is 0 or negative and moves the content up: with an origin of 20, m_y 300 and a
  // scroll of -250 the drawable stands at 70. The sum is made in 32 bits and then clamped, so a
  // long page cannot wrap round.
  pos->y = Clamp16(int32_t{c.originY} + h->m_y + c.scroll);
  // The width of the line, not of the drawable. Both edges carry the same shift while a rule runs,
  // so it cancels out here.
  size->x = Clamp16(int32_t{h->m_lineRight} - h->m_lineLeft);
  size->y = 0;
}

// Gives the part of the free space that goes before the content: a slack of 15 gives 7 when
// centred and 15 when right aligned. With no slack, or any other alignment, the content stays at
// the left.
int16_t AlignShift(int16_t slack, int16_t, uint32_t alignment) {
  if (slack <= 0) return 0;
  if (alignment == kAlignCentre) return static_cast<int16_t>(slack / 2);
  if (alignment == kAlignRight) return slack;
  return 0;
}

// Adds the alignment shift to DrawOrigin's place. Only horizontal rules and inputs bring an
// alignment; for the other types it stays 0 and so does the shift. TextRunDraw calls DrawOrigin
// directly and passes the slack on to the text drawing instead.
void DrawableScreenPos(HZN32MID drawable, const DrawContext& c, DrawPoint* pos, DrawPoint* size) {
  DrawOrigin(drawable, c, pos, size);
  const DrawableHeader* h = DrawableAt(drawable);
  uint32_t alignment = 0;
  if (h->m_type == kTypeHrule) alignment = h->m_valign;
  if (h->m_type == kTypeInput) alignment = GetInputData(drawable)->align;
  pos->x = Clamp16(int32_t{pos->x} + AlignShift(h->m_slack, h->m_lineLeft, alignment));
}

// Paints each side as a filled strip inside the box, when it has both a width and its bit in
// sides. The strips run the full width or height, so they overlap in the corners, where left and
// right win by being painted last. For x 10, width 100 and a right border of 3, the right strip
// starts at 107.
void BorderSidesDraw(HZN32MID composition, int16_t x, int16_t y, int16_t width, int16_t height,
                     const BorderSides& b) {
  const int16_t top = b.width[0], bottom = b.width[1], left = b.width[2], right = b.width[3];
  if (top != 0 && (b.sides & kBorderSideTop) != 0) FillRect(composition, b.colour[0], x, y, width, top);
  if (bottom != 0 && (b.sides & kBorderSideBottom) != 0) {
    FillRect(composition, b.colour[1], x, Clamp16(int32_t{y} + height - bottom), width, bottom);
  }
  if (left != 0 && (b.sides & kBorderSideLeft) != 0) FillRect(composition, b.colour[2], x, y, left, height);
  if (right != 0 && (b.sides & kBorderSideRight) != 0) {
    FillRect(composition, b.colour[3], Clamp16(int32_t{x} + width - right), y, right, height);
  }
}

void GlyphBoxDraw(int16_t x, int16_t y, int16_t width, int16_t height, int glyph, uint32_t style, uint32_t colour) {
  const BrowserDevOps& ops = browser_DevOps();
  ops.DevClearAreaColor(x, y, width, height, style, colour);
  // kGlyphNone asks for the cleared box alone, which is how ReplacedDraw paints a button's face.
  if (glyph == kGlyphNone) return;
  TextStyle ts{};
  ts.flags = style;
  int16_t gw = 0, gh = 0, gb = 0;
  GlyphSize(glyph, &ts, &gw, &gh, &gb);
  // Centres the glyph: 8 wide in a box of 20 starts 6 in. One larger than the box starts at the
  // box's edge, as half the negative difference would put it outside on the left or above.
  const int32_t gx = gw > width ? x : x + (width - gw) / 2;
  const int32_t gy = gh > height ? y : y + (height - gh) / 2;
  ops.DevSpecialDraw(glyph, &ts, Clamp16(gx), Clamp16(gy));
}

// Returns 1 with the look filled in. For a type other than background or span, or without a box
// style, it returns 0 and leaves the caller's look untouched, so the look may be read only after a
// 1.
int layout_BoxLookOf(HZN32MID drawable, LayoutBoxLook* look) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || (h->m_type != kTypeBackground && h->m_type != kTypeSpan)) return 0;
  const BoxStyle* b = BoxStyleOf(drawable);
  if (b == nullptr) return 0;
  *look = LayoutBoxLook{};
  look->decoration = (b->flags & kBoxBackgroundGiven) != 0 ? 1 : 0;
  look->background = b->background;
  look->image = b->image.get();
  look->imageContext = b->context.get();
  // One word packs both positions, x in the upper 16 bits and y in the lower: 0x0032000A gives 50
  // and 10. The percent flags below decide whether these are percentages or distances.
  look->positionX = static_cast<int16_t>(b->position >> 16);
  look->positionY = static_cast<int16_t>(b->position & 0xFFFF);
  look->percentX = (b->positionFlags & kBackgroundPercentX) != 0 ? 1 : 0;
  look->percentY = (b->positionFlags & kBackgroundPercentY) != 0 ? 1 : 0;
  look->fixed = (b->pageFlags & kBoxFixed) != 0 ? 1 : 0;
  look->repeat = b->repeat;
  // Maps the box style's side constants to the order top, bottom, left, right, which SidesOf and
  // BorderSidesDraw index by. The two tables must stay in step, or a side's width would be paired
  // with another side's bit.
  const int order[4] = {kSideTop, kSideBottom, kSideLeft, kSideRight};
  const uint8_t bits[4] = {kBorderSideTop, kBorderSideBottom, kBorderSideLeft, kBorderSideRight};
  for (int i = 0; i < 4; ++i) {
    look->border[i] = b->borderWidth[order[i]];
    look->borderColour[i] = b->borderColour[order[i]];
    // A side counts as present only with a positive width, so sides is 0 for a box without
    // borders.
    if (look->border[i] > 0) look->sides |= bits[i];
  }
  return 1;
}

// ---- The rules ----

int16_t KeyDraw(HZN32MID, const DrawContext&, DrawRequest*) { return kDrawRuleDone; }

// Stands in for types that take part in the list but show nothing, such as hidden inputs and
// markers. Without it they would fall to the text rule.
int16_t NothingDraw(HZN32MID, const DrawContext&, DrawRequest*) { return kDrawRuleDone; }

// Paints the fill, then the picture, then the borders, each over the one before. It works only
// into a composition, so a direct draw of a background or span does nothing.
int16_t BackgroundDraw(HZN32MID d, const DrawContext& c, DrawRequest* r) {
  const DrawableHeader* h = DrawableAt(d);
  if (Measuring(r) || c.offscreen == kNoMID || (h->m_flags & kDrawHidden) != 0) return kDrawRuleDone;
  LayoutBoxLook look;
  if (!layout_BoxLookOf(d, &look)) return kDrawRuleDone;
  DrawPoint pos{}, size{};
  DrawableScreenPos(d, c, &pos, &size);
  // The rectangle holds x, y, width and height counted from the list's origin, so origin and
  // scroll are added here. A width of 0 or less means there is none.
  auto lineRect = [&](const int16_t* rect, auto&& paint) {
    if (rect[2] <= 0) return;
    paint(Clamp16(int32_t{c.originX} + rect[0]), Clamp16(int32_t{c.originY} + rect[1] + c.scroll), rect[2], rect[3]);
  };
  if ((look.decoration & 1) != 0) {
    auto fill = [&](int16_t x, int16_t y, int16_t w, int16_t hh) { FillRect(c.offscreen, look.background, x, y, w, hh); };
    fill(pos.x, pos.y, h->m_width, h->m_height);
    if (h->m_type == kTypeSpan) {
      lineRect(look.firstLine, fill);
      lineRect(look.lastLine, fill);
    }
  }
  if (look.image != kNoMID && look.imageContext != kNoMID) {
    uint16_t iw = 0, ih = 0;
    ImageCtxSize(look.imageContext, &iw, &ih);
    auto place = [&](int16_t x, int16_t y, int16_t w, int16_t hh) {
      // A percentage is taken of the space left over, not of the box: a picture 20 wide in a box
      // of 100 stands 40 in at 50 percent and 80 in, flush right, at 100 percent.
      int32_t px = look.percentX ? (int32_t{w} - iw) * look.positionX / 100 : look.positionX;
      int32_t py = look.percentY ? (int32_t{hh} - ih) * look.positionY / 100 : look.positionY;
      int32_t originY = y;
      // Only the vertical origin of a fixed picture is taken from the scroll; the horizontal one
      // still follows the box.
      if (look.fixed) {
        originY = -c.scroll;
        if (layout_Neighbours().SettingGetBool("browser:disable.title")) originY += DrawableAt(d)->m_y;
      }
      // The area starts as the whole box and is cut to one picture's size on each axis that does
      // not repeat. The picture's starting point goes to CompositeAddImage separately, so a
      // repeated picture keeps its phase although its area begins at the box's edge.
      int32_t ax = x, ay = y, aw = w, ah = hh;
      switch (look.repeat) {
        case 1: ay = originY + py; ah = ih; break;       // repeat-x
        case 2: ax = x + px; aw = iw; break;             // repeat-y
        case 3: break;                                   // stretched over the box
        case 4: ax = x + px; ay = originY + py; aw = iw; ah = ih; break;
        default: break;
      }
      CompositeAddImage(c.offscreen, look.image, look.imageContext, look.repeat, Clamp16(ax), Clamp16(ay), Clamp16(aw),
                        Clamp16(ah), 0, Clamp16(x + px), Clamp16(originY + py), 1, 0);
    };
    place(pos.x, pos.y, h->m_width, h->m_height);
    if (h->m_type == kTypeSpan) {
      lineRect(look.firstLine, place);
      lineRect(look.lastLine, place);
    }
  }
  BorderSidesDraw(c.offscreen, pos.x, pos.y, h->m_width, h->m_height, SidesOf(look));
  return kDrawRuleDone;
}

// Fills the area behind a focused link or marquee, or clears it again when the focus has left and
// an erase is asked for. With the link marker requested and no focus it draws the marker alone and
// leaves the area as it is.
int16_t HighlightDraw(HZN32MID d, const DrawContext& c, DrawRequest* r) {
  if (Measuring(r) || c.offscreen != kNoMID) return kDrawRuleDone;
  const BrowserDevOps& ops = browser_DevOps();
  const DrawableHeader* h = DrawableAt(d);
  DrawPoint pos{}, size{};
  DrawableScreenPos(d, c, &pos, &size);
  const bool focused = (r->flags & kRequestFocused) != 0;
  uint32_t colour = 0;
  DrawableFocusColour(d, &colour);
  uint32_t style = kStyleHighlightedBit | kStyleFocusedBit;
  // Marquees come through this rule too; the type test stands first so that their data is not read
  // as highlight data.
  if (h->m_type == kTypeHighlight && focused && GetHighlightData(d)->focusColour == 0) {
    // No colour of its own: the list's clear style.
    style = c.clearStyle | 1;
    colour = c.clearColour;
  }
  if ((r->flags & kRequestStyle800000) != 0) style |= kStyle800000;
  if ((r->flags & kRequestLinkMarker) != 0 && !focused) {
    TextStyle ts{};
    int16_t gw = 0, gh = 0, gb = 0;
    GlyphSize(kGlyphLinkMarker, &ts, &gw, &gh, &gb);
    const int16_t right = h->m_lineRight;
    // The marker ends at the line's right edge, which is already a screen x here because
    // DrawableDrawRule has shifted it.
    const int16_t mx = Clamp16(int32_t{right} - gw);
    Erase(c, mx, pos.y, gw, gh);
    ops.DevSpecialDraw(kGlyphLinkMarker, &ts, mx, pos.y);
    return kDrawRuleDone;
  }
  int32_t top = pos.y, bottom = int32_t{pos.y} + h->m_height;
  // Cuts the area to the visible band, and an edge that is cut is also pulled in by kInsetProper.
  // With a visible top of 20 and height of 200, an area from 10 to 310 becomes 20 + kInsetProper
  // to 220 - kInsetProper; an edge already inside the band stays where it is.
  const int32_t visTop = c.visibleTop, visBottom = int32_t{c.visibleTop} + c.visibleHeight;
  if (top < visTop) top = visTop + kInsetProper;
  if (bottom > visBottom) bottom = visBottom - kInsetProper;
  // An area wholly outside the band ends with its bottom at or above its top, and the device must
  // not be given a negative height.
  if (bottom <= top) return kDrawRuleDone;
  if (focused) {
    ops.DevClearAreaColor(pos.x, Clamp16(top), h->m_width, Clamp16(bottom - top), style, colour);
  } else if ((r->flags & kRequestPressed) == 0 && r->erase != 0) {
    Erase(c, pos.x, Clamp16(top), h->m_width, Clamp16(bottom - top));
  }
  return kDrawRuleDone;
}

// Serves horizontal rules and table frames, both drawn as a framed area of the device. The
// control's inset is taken off above and below: a height of 10 with an inset of 2 leaves 6,
// starting 2 lower.
int16_t TableFrameDraw(HZN32MID d, const DrawContext& c, DrawRequest* r) {
  if (Measuring(r) || c.offscreen != kNoMID) return kDrawRuleDone;
  const DrawableHeader* h = DrawableAt(d);
  DrawPoint pos{}, size{};
  DrawableScreenPos(d, c, &pos, &size);
  const int16_t inset = ControlInset(h->m_type);
  const HruleData* rule = h->m_type == kTypeHrule ? GetHruleData(d) : nullptr;
  // Only a horizontal rule has HruleData, so a table frame uses colour 0.
  const uint32_t colour = rule != nullptr ? rule->colour : 0;
  // An erase repeats the same area in the list's clear style instead of the focused frame style.
  const uint32_t style = r->erase != 0 ? c.clearStyle + kStyleAreaFrame : kStyleAreaFrame | kStyleFocusedBit;
  browser_DevOps().DevClearAreaColor(pos.x, Clamp16(int32_t{pos.y} + inset), h->m_width,
                                     Clamp16(int32_t{h->m_height} - 2 * inset), style, colour);
  return kDrawRuleDone;
}

int16_t ProgressDraw(HZN32MID d, const DrawContext& c, DrawRequest* r) {
  const DrawableHeader* h = DrawableAt(d);
  DrawPoint pos{}, size{};
  DrawableScreenPos(d, c, &pos, &size);
  if (Measuring(r)) return Clamp16(int32_t{pos.x} + h->m_width);
  const ProgressData* p = GetProgressData(d);
  // The product is made in 64 bits, since 50,000,000 * 100 no longer fits in 32; of a maximum of
  // 200,000,000 that gives 25. A value beyond the maximum, such as 7 of 5, is held at 100, and a
  // maximum of 0 gives 0 rather than a division by zero.
  const int percent = p->maximum != 0 ? static_cast<int>(std::min<uint64_t>(uint64_t{p->value} * 100 / p->maximum, 100)) : 0;
  browser_DevOps().DevProgressDraw(pos.x, pos.y, percent);
  return kDrawRuleDone;
}

// Draws one of three things: a check or radio glyph, a picture as bullet, or the marker text. The
// first that applies ends the rule.
int16_t ChoiceDraw(HZN32MID d, const DrawContext& c, DrawRequest* r) {
  const DrawableHeader* h = DrawableAt(d);
  if (Measuring(r) || c.offscreen != kNoMID || (h->m_flags & kDrawHidden) != 0) return kDrawRuleDone;
  const BrowserDevOps& ops = browser_DevOps();
  DrawPoint pos{}, size{};
  DrawableScreenPos(d, c, &pos, &size);
  ButtonData* b = GetButtonData(d);
  // A list item has no control type of its own, so its markerKind decides whether it looks like a
  // radio button, a check box or neither.
  const bool radio = h->m_type == kTypeRadio || (h->m_type == kTypeListItem && b->markerKind == kSelectRadio);
  const bool check = h->m_type == kTypeCheckBox || (h->m_type == kTypeListItem && b->markerKind == kSelectMultiple);
  uint32_t style = 0;
  if ((h->m_flags & kDrawSelectedLook) != 0) {
    style = (h->m_flags & kDrawDisabled) != 0 ? kStyleSelectedLook | kStyleDisabledLook : kStyleSelectedLook;
  } else if ((h->m_flags & kDrawDisabled) != 0) {
    style = kStyleDisabledLook;
  }
  if ((r->flags & kRequestFocused) != 0) style |= kStyleFocusedBit;
  if ((r->flags & kRequestPressed) != 0) style |= kStylePressedBit;
  if (radio || check) {
    const int glyph = radio ? (Checked(d) ? kGlyphRadioOn : kGlyphRadioOff) : (Checked(d) ? kGlyphCheckOn : kGlyphCheckOff);
    TextStyle ts{};
    ts.flags = style;
    int16_t gw = 0, gh = 0, gb = 0;
    GlyphSize(glyph, &ts, &gw, &gh, &gb);
    // The whole box is cleared, not just the glyph's own size, so nothing of the former state is
    // left around the new glyph.
    if (r->erase != 0) Erase(c, pos.x, pos.y, h->m_width, h->m_height);
    ops.DevSpecialDraw(glyph, &ts, pos.x, pos.y);
    return kDrawRuleDone;
  }
  if (b->image.get() != kNoMID && b->context.get() != kNoMID) {
    // A bullet stands where a number would: on its line from the line's left.
    pos.x = Clamp16(int32_t{h->m_lineLeft} + h->m_x);
    const ImageArea area{pos.x, pos.y, h->m_width, h->m_height};
    HZN32MID list = CompositeListNew(area, c.clearColour);
    // Without a composition the bullet is left out and the draw counts as done.
    if (list == kNoMID) return kDrawRuleDone;
    CompositeAddImage(list, b->image.get(), b->context.get(), 4, pos.x, pos.y, h->m_width, h->m_height,
                      style & kStyleFocusedBit, pos.x, pos.y, 1, b->focusColour);
    CompositeShow(list, 0);
    return kDrawRuleDone;
  }
  // The option's label in its font.
  TextStyle ts = b->style;
  // The state bits go into a local copy of the style, so focus or press does not stick to the
  // drawable after this draw. The bits are masked to those meant for text.
  ts.flags |= style & (kStyleFocusedBit | kStyleSelectedLook | kStylePressedBit | kStyleDisabledLook);
  // A focused option passes 0 for the erase, so drawing its text does not ask for the focus
  // highlight behind it to be wiped.
  DrawParams params{r->textFlag, (r->flags & kRequestFocused) != 0 ? 0 : static_cast<int32_t>(r->erase), r->selStart,
                    r->selEnd};
  DrawTextArgs args;
  args.origin = {h->m_lineLeft, pos.y};
  args.box = {size.x, 0};
  args.widthLeft = h->m_slack;
  args.params = &params;
  args.columnX = args.origin.x;
  args.firstLineX = h->m_x;
  RunDraw(&b->marker, &ts, args);
  return kDrawRuleDone;
}

// Draws pictures, buttons and objects in layers: the button face straight to the screen, then fill
// and picture through a buffer, and without a picture the placeholder glyph and label straight to
// the screen. It returns the right edge when measuring, when the box is too small and after the
// label; the other ways out return kDrawRuleDone.
int16_t ReplacedDraw(HZN32MID d, const DrawContext& c, DrawRequest* r) {
  const DrawableHeader* h = DrawableAt(d);
  DrawPoint pos{}, size{};
  DrawableScreenPos(d, c, &pos, &size);
  if (Measuring(r)) return Clamp16(int32_t{pos.x} + h->m_width);
  const BrowserDevOps& ops = browser_DevOps();
  const bool button = IsButton(h->m_type);
  ImageData* image = GetImageData(d);
  uint32_t style = 0;
  if ((h->m_flags & kDrawDisabled) != 0) style = button ? kStyleDisabledButton | kStyleButtonFace : kStyleDisabledLook;
  if (r->painted) {
    Erase(c, pos.x, pos.y, h->m_width, h->m_height);
    r->painted = 1;
    return kDrawRuleDone;
  }
  const bool focused = (r->flags & kRequestFocused) != 0, pressed = (r->flags & kRequestPressed) != 0;
  if (button) style |= kStyleButtonFace;
  if (focused) style |= kStyleFocusedBit;
  uint32_t frame = 0;
  if ((r->flags & kRequestHighlighted) != 0) {
    style |= kStyleHighlightedBit;
    // Becomes nonzero only for a highlighted draw: 0x20 alone, 0x23 when also focused and pressed,
    // 0x1023 with the selected look as well.
    frame = (h->m_flags & kDrawSelectedLook) != 0 ? 0x1020 : 0x20;
    if (focused) frame += 1;
    if (pressed) frame += 2;
  }
  if ((h->m_flags & kDrawSelectedLook) != 0) style |= kStyleSelectedLook;
  if ((r->flags & kRequestStyle100000) != 0) style |= kStyle100000;
  if ((r->flags & kRequestStyle1000) != 0) style |= kStyle1000;
  LayoutBoxLook look;
  const bool hasLook = layout_BoxLookOf(d, &look) != 0;
  int32_t x = pos.x, y = pos.y, w = h->m_width, hh = h->m_height;
  const bool ownBorder = hasLook && look.sides != 0;
  const uint32_t face = ops.DevGetClearColor(static_cast<int>(kStyleButtonFace));
  if (button && !ownBorder) {
    // The face's frame shows the focus and the press as a control's does.
    const uint32_t frameBits = (focused ? 1u : 0u) | (pressed ? 2u : 0u);
    GlyphBoxDraw(pos.x, pos.y, h->m_width, h->m_height, kGlyphNone, style | frameBits, face);
    // The content moves inside the face's frame by the inset on all four sides, so the size
    // shrinks by twice the inset.
    x += kInsetButton;
    y += kInsetButton;
    w -= 2 * kInsetButton;
    hh -= 2 * kInsetButton;
  }
  // The insets can use up a small button entirely. Leaving here keeps an empty or negative area
  // from reaching CompositeListNew.
  if (w <= 0 || hh <= 0) return Clamp16(int32_t{pos.x} + h->m_width);
  // The content through a buffer of its size.
  const ImageArea area{Clamp16(x), Clamp16(y), Clamp16(w), Clamp16(hh)};
  HZN32MID list = CompositeListNew(area, c.clearColour);
  if (list == kNoMID) return kDrawRuleDone;
  // The buffer starts cleared: a masked picture shows the clear colour.
  CompositeAddRect(list, c.clearColour, area.x, area.y, area.width, area.height);
  int32_t inX = x, inY = y, inW = w, inH = hh;
  if (hasLook) {
    BorderSides sides = SidesOf(look);
    if (focused && image->link != 0 && h->m_type == kTypeImage) {
      for (uint32_t& colour : sides.colour) colour = c.clearColour;
    }
    BorderSidesDraw(list, Clamp16(x), Clamp16(y), Clamp16(w), Clamp16(hh), sides);
    inX += look.border[2];
    inY += look.border[0];
    inW -= look.border[2] + look.border[3];
    inH -= look.border[0] + look.border[1];
  }
  // At most one fill goes behind the picture: the box's own background first, then the button
  // face, then the focus colour for a highlighted picture or object.
  if (hasLook && (look.decoration & 1) != 0) {
    CompositeAddRect(list, look.background, Clamp16(inX), Clamp16(inY), Clamp16(inW), Clamp16(inH));
  } else if (button) {
    CompositeAddRect(list, face, Clamp16(inX), Clamp16(inY), Clamp16(inW), Clamp16(inH));
  } else if (frame != 0) {
    CompositeAddRect(list, image->focusColour, Clamp16(inX), Clamp16(inY), Clamp16(inW), Clamp16(inH));
  }
  // A picture needs both its context and its image. When either is absent the rule goes on to the
  // label.
  if (image->context.get() != kNoMID && image->image.get() != kNoMID) {
    const int16_t pl = hasLook ? look.padding[2] : 0, pt = hasLook ? look.padding[0] : 0;
    const int16_t pr = hasLook ? look.padding[3] : 0, pb = hasLook ? look.padding[1] : 0;
    CompositeAddImage(list, image->image.get(), image->context.get(), 4, Clamp16(inX + pl), Clamp16(inY + pt),
                      Clamp16(inW - pl - pr), Clamp16(inH - pt - pb), style & (kStyleFocusedBit | kStyleDisabledLook),
                      Clamp16(inX + pl), Clamp16(inY + pt), 1, focused || pressed ? image->focusColour : 0);
    CompositeShow(list, 0);
    return kDrawRuleDone;
  }
  // The buffer is shown before the placeholder and label are drawn, because those go directly to
  // the device and showing it later would cover them.
  CompositeShow(list, 0);
  // An object with plug-in information gets neither placeholder nor label.
  if (h->m_type == kTypeObject && GetObjectData(d)->pluginInfo.get() != kNoMID) return kDrawRuleDone;
  // The alternate text with its placeholder.
  TextStyle ts{};
  // Without a list the font is chosen as for kind 0, an ordinary page.
  FontRecordDefault(static_cast<uint8_t>(h->m_type), c.list != nullptr ? c.list->kind : 0, &ts);
  ts.flags |= style & (kStyleFocusedBit | kStyleDisabledLook | kStyleSelectedLook);
  if (hasLook && (look.frame & 0x04) != 0 && !button) {
    BorderSides one{{1, 1, 1, 1}, {ts.colour, ts.colour, ts.colour, ts.colour}, kBorderSideTop | kBorderSideBottom | kBorderSideLeft | kBorderSideRight};
    BorderSidesDraw(kNoMID, Clamp16(inX), Clamp16(inY), Clamp16(inW), Clamp16(inH), one);
  }
  // The focus fill stays one unit inside the box on each side, so it needs more than 2 each way: 3
  // leaves 1, while 2 would leave nothing.
  if ((focused || pressed) && inW > 2 && inH > 2) {
    ops.DevClearAreaColor(Clamp16(inX + 1), Clamp16(inY + 1), Clamp16(inW - 2), Clamp16(inH - 2), style,
                          image->focusColour);
  }
  int32_t textX = inX;
  if (!button) {
    const bool object = h->m_type == kTypeObject;
    const bool off = layout_Neighbours().SettingGetBool("browser:disable.images") != 0;
    // Objects and images have a glyph each, and each has a second one for when pictures are
    // switched off in the settings.
    const int glyph = object ? (off ? kGlyphObjectOff : kGlyphObject) : (off ? kGlyphImageOff : kGlyphImage);
    int16_t gw = 0, gh = 0, gb = 0;
    GlyphSize(glyph, &ts, &gw, &gh, &gb);
    // A glyph that does not fit is left out and the label then starts at the left edge. One 16
    // wide at 10 moves the label to 26 + kBufferX.
    if (gw > 0 && gw <= inW && gh <= inH) {
      ops.DevSpecialDraw(glyph, &ts, Clamp16(inX), Clamp16(inY));
      textX = inX + gw + kBufferX;
    }
  }
  int16_t tw = 0, th = 0, tb = 0;
  const char* text = DrawTextChars(&image->label);
  const int32_t length = DrawTextLength(&image->label);
  if (length > 0) ops.DevIFontTextMeasure(text, length, &ts, &tw, &th, &tb);
  // The label is drawn only when its full measured width fits: starting at 30 with a width of 50
  // it ends at 80 and fits a box from 10 to 85. A longer one is left out altogether rather than
  // cut.
  if (length > 0 && textX + tw <= inX + inW) {
    DrawParams params{1, 0, -1, -1};
    DrawTextArgs args;
    args.origin = {Clamp16(textX), Clamp16(inY)};
    args.box = {Clamp16(inX + inW - textX), Clamp16(inH)};
    args.widthLeft = args.box.width;
    args.params = &params;
    args.columnX = args.origin.x;
    args.stopBelow = 1;
    RunDraw(&image->label, &ts, args);
  }
  return Clamp16(int32_t{pos.x} + h->m_width);
}

// Paints the field's area, then its text with the cursor, then the sign or list of remembered
// values. The order matters, as the area would cover anything drawn before it.
int16_t InputDraw(HZN32MID d, const DrawContext& c, DrawRequest* r) {
  if (Measuring(r) || c.offscreen != kNoMID) return kDrawRuleDone;
  const BrowserDevOps& ops = browser_DevOps();
  // Runs before the header and the input's data are fetched, so that whatever it changes is seen
  // by the rest of this draw.
  InputTrackCursor(d);
  const DrawableHeader* h = DrawableAt(d);
  InputData* in = GetInputData(d);
  DrawPoint pos{}, size{};
  DrawableScreenPos(d, c, &pos, &size);
  const bool focused = (r->flags & kRequestFocused) != 0, pressed = (r->flags & kRequestPressed) != 0;
  // Two separate style words are built: frame for the field's area and text for the characters in
  // it. The same state uses different bits in each.
  uint32_t frame = 0, text = 0;
  if ((h->m_flags & kDrawDisabled) != 0) {
    frame |= kStyleDisabledButton;
    text |= kStyleDisabledLook;
  }
  if (focused) {
    frame |= 1;
    text |= kStyleFocusedBit;
  }
  if (pressed) {
    frame |= 2;
    text |= kStylePressedBit;
  }
  const bool editing = (in->editFlags & kInputEditing) != 0;
  if (editing) text |= kStyle1000;
  if (r->erase != 0 && !editing) Erase(c, pos.x, pos.y, h->m_width, h->m_height);
  // The erase is used up in the caller's own request, so code after this sees it as done.
  r->erase = 0;
  if (editing) {
    if ((in->editFlags & kInputLineMoved) != 0) {
      // The flag works once: it is taken off before scrolling, so the next draw does not scroll
      // again unless the line has moved again. The scroll comes before firstLine is read below.
      in->editFlags = static_cast<uint8_t>(in->editFlags & ~kInputLineMoved);
      InputScrollToCursor(d);
    }
    ops.DevClearAreaColor(pos.x, pos.y, h->m_width, h->m_height, kStyleAreaEdit | frame, in->background);
  } else {
    ops.DevClearAreaColor(pos.x, pos.y, h->m_width, h->m_height, kStyleAreaFrame | 0x80 | frame, in->background);
  }
  TextStyle ts = in->style;
  ts.flags |= text;
  int insertNext = 0;
  // A cursor of -1 stands for none, used when the field is not being edited or has no entry. The
  // insert position then stays 0.
  const int32_t cursor = editing && in->entry.get() != kNoMID ? EntryGetTextAndCursor(in->entry.get(), &insertNext) : -1;
  DrawParams params{editing ? 0 : 1, 0, r->selStart, r->selEnd};
  DrawTextArgs args;
  // The text box lies inside the field by kInsetInput on every side, which is why width and height
  // lose twice the inset.
  args.origin = {Clamp16(int32_t{pos.x} + kInsetInput), Clamp16(int32_t{pos.y} + kInsetInput)};
  args.box = {Clamp16(int32_t{h->m_width} - 2 * kInsetInput), Clamp16(int32_t{h->m_height} - 2 * kInsetInput)};
  args.widthLeft = args.box.width;
  args.params = &params;
  args.columnX = args.origin.x;
  args.align = static_cast<int>(in->align);
  args.cursor = cursor;
  args.insert = insertNext;
  args.cursorWidth = editing ? in->cursorWidth : -1;
  // A negative first line is treated as the top of the text.
  args.firstLine = in->firstLine > 0 ? in->firstLine : 0;
  args.stopBelow = 1;
  RunDraw(&in->run, &ts, args);
  if (focused && c.list != nullptr) {
    // The remembered values: their list when open, else the sign that
    // there are some.
    const DispViewport& vp = c.list->viewport;
    // The field is passed relative to the viewport, the arguments after it in screen coordinates:
    // with a viewport x of 5 and a screen x of 45, the field's x is 40.
    const InputRect field{Clamp16(int32_t{pos.x} - vp.x), Clamp16(int32_t{pos.y} - vp.y), h->m_width, h->m_height};
    AutofillDrawIndicator(d, &field, vp.height, Clamp16(int32_t{pos.x} + h->m_width - kInsetInput), pos.y,
                          h->m_height);
  }
  return kDrawRuleDone;
}

// Has three forms: a closed pop-up as a box with an arrow and the current option, an open pop-up
// over the page, and a list standing in its place. The open forms move the options' own viewport
// to screen coordinates before drawing that inner list.
int16_t ListSelectDraw(HZN32MID d, const DrawContext& c, DrawRequest* r) {
  if (Measuring(r) || c.offscreen != kNoMID) return kDrawRuleDone;
  const BrowserDevOps& ops = browser_DevOps();
  // Held to the end, because h and s point into the drawable's block while the nested lists and
  // options are drawn.
  HZN32Lock pinned(d);
  const DrawableHeader* h = DrawableAt(d);
  ListSelect* s = ListSelectOf(d);
  if (s == nullptr) return kDrawRuleDone;
  DrawPoint pos{}, size{};
  DrawableScreenPos(d, c, &pos, &size);
  if (s->selectKind == kSelectPopup && !s->open) {
    uint32_t style = kStyleHighlightedBit;
    if ((r->flags & kRequestFocused) != 0) style |= 1;
    if ((r->flags & kRequestPressed) != 0) style |= 2;
    if ((h->m_flags & kDrawDisabled) != 0) style |= kStyleDisabledButton;
    ops.DevClearAreaColor(pos.x, pos.y, h->m_width, h->m_height, style, c.clearColour);
    int16_t gw = 0, gh = 0;
    GlyphSizeInset(&gw, &gh, kGlyphSelectArrow, kInsetScroll);
    // The arrow's box is placed against the right edge and takes the full height of the control,
    // with the glyph centred in it.
    GlyphBoxDraw(Clamp16(int32_t{pos.x} + h->m_width - gw), pos.y, gw, h->m_height, kGlyphSelectArrow, style,
                 c.clearColour);
    // The current option at the box's top, inside the insets: its item and
    // what follows it up to the next item (its label).
    const int shown = s->options.focus >= 0 ? s->options.focus : 0;
    HZN32MID option = DispListLockItem(&s->options, shown);
    if (option != kNoMID) {
      const DrawableHeader* oh = DrawableAt(option);
      DrawContext inner = c;
      inner.originX = Clamp16(int32_t{pos.x} + kInsetPopControl - oh->m_lineLeft);
      // The origin is chosen so that the option's own position cancels out: with the control at
      // 200 and the option's m_y at 90 it is 110 + kInsetPopControl, and adding 90 again lands at
      // 200 + kInsetPopControl. The scroll is 0 so that it cannot disturb this sum.
      inner.originY = Clamp16(int32_t{pos.y} + kInsetPopControl - oh->m_y);
      inner.scroll = 0;
      inner.list = &s->options;
      DispListUnlockItem(&s->options, shown);
      for (int i = shown; i < s->options.m_numElems; ++i) {
        HZN32MID part = DispListLockItem(&s->options, i);
        if (part == kNoMID) break;
        // A list item after the first one begins the next option and ends the loop: with items at
        // 4 and 7 and 4 shown, elements 4, 5 and 6 are drawn. The element that ends it is still
        // unlocked before the break.
        const bool next = i > shown && DrawableAt(part)->m_type == kTypeListItem;
        if (!next) {
          // Each part gets a new request that passes on only the focus; press and erase apply to
          // the control and not to the option's text.
          DrawRequest request;
          request.flags = static_cast<uint16_t>(r->flags & kRequestFocused);
          DrawableDrawRule(part, inner, &request);
        }
        DispListUnlockItem(&s->options, i);
        if (next) break;
      }
    }
    return kDrawRuleDone;
  }
  if (s->selectKind == kSelectPopup && s->inPlace == 0) {
    // The open pop-up over the page, framed, where the select action
    // placed it: below the control, else above it, else at the top.
    const int32_t viewTop = int32_t{h->m_y} + (c.list != nullptr ? c.list->viewport.offset : 0);
    const int32_t viewHeight = c.list != nullptr ? c.list->viewport.height : 0;
    const int32_t top = ListSelectPopupTop(viewTop, h->m_height, viewHeight, s->options.viewport.height);
    const int32_t inset = kInsetProper + DispListKindInset(s->options.kind);
    s->options.viewport.x = Clamp16(int32_t{pos.x} + inset);
    // pos.y less viewTop is the screen y of the view's top. With 70 and 50 that is 20, so a pop-up
    // placed at 80 in the view goes to 100 plus the inset.
    s->options.viewport.y = Clamp16(int32_t{pos.y} - viewTop + top + inset);
    // Comes after the viewport has moved and before the draw, since the visible arrays are worked
    // out from the viewport.
    DispListRebuildArrays(&s->options);
    DispListDrawAll(&s->options, nullptr);
    return kDrawRuleDone;
  }
  const int16_t inset = static_cast<int16_t>(kInsetProper + DispListKindInset(kListKindMultiWindow));
  s->options.viewport.x = Clamp16(int32_t{pos.x} + inset);
  s->options.viewport.y = Clamp16(int32_t{pos.y} + inset);
  DispListRebuildArrays(&s->options);
  // Passes the current focus as a move from no element, -1, to the focused one.
  DispListMoveFocus(&s->options, -1, s->options.focus, nullptr, 0);
  return kDrawRuleDone;
}

// Draws any type that has a text run, and is the rule for types DrawRuleOf does not name. A
// drawable without a run, or with incomplete line records, is passed over, which also protects the
// direct reads of the break table below.
int16_t TextRunDraw(HZN32MID d, const DrawContext& c, DrawRequest* r) {
  const DrawableHeader* h = DrawableAt(d);
  const DrawText* run = DrawableRun(d);
  if (run == nullptr || !RunDrawable(run)) return kDrawRuleDone;
  DrawPoint pos{}, size{};
  DrawOrigin(d, c, &pos, &size);
  // Only a string carries its own style; other types get the default font for their type and the
  // list's kind.
  const StringData* str = h->m_type == kTypeString ? GetStringData(d) : nullptr;
  TextStyle ts{};
  if (str != nullptr) ts = str->style;
  else FontRecordDefault(static_cast<uint8_t>(h->m_type), c.list != nullptr ? c.list->kind : 0, &ts);
  if (Measuring(r)) {
    // The end of the last line, from the line's left edge.
    if (run->m_numBreaks <= 0) return 0;
    const TextBreak* breaks = DrawTextBreaks(run);
    const int k = run->m_numBreaks - 1;
    // A negative stored width means it is not known yet, so the last line is measured now, from
    // the end of the line before it. With ends at 12 and 20, that is a length of 8 from offset 12.
    int16_t width = breaks[k].m_width;
    if (width < 0) {
      const int32_t start = k == 0 ? 0 : breaks[k - 1].m_end;
      int16_t th = 0, tb = 0;
      width = 0;
      browser_DevOps().DevIFontTextMeasure(DrawTextChars(run) + start, breaks[k].m_end - start, &ts, &width, &th, &tb);
    }
    // m_x counts only when the last line is also the first, since later lines start at the left
    // edge. With m_left 0, m_x 30 and a width of 45, a one-line run ends at 75 and a run of two
    // lines at 45.
    return Clamp16(int32_t{breaks[k].m_left} + (k == 0 ? h->m_x : 0) + width);
  }
  ts.flags |= CommonBits(h, r);
  DrawParams params{r->textFlag, static_cast<int32_t>(r->erase), r->selStart, r->selEnd};
  DrawTextArgs args;
  const int16_t left = h->m_lineLeft;
  args.origin = {left, pos.y};
  args.box = {size.x, 0};
  args.widthLeft = h->m_slack;
  args.params = &params;
  args.columnX = left;
  // The run's first line starts where the pen stood on the line.
  args.firstLineX = h->m_x;
  const int16_t end = DrawTextDraw(run, &ts, args);
  // The text drawing gives a screen x; taking the line's left edge off makes it comparable with
  // what the measuring pass returns. An end at 100 with the edge at 25 gives 75.
  return end == kDrawTextDone ? kDrawRuleDone : Clamp16(int32_t{end} - left);
}

// ---- The table by type ----

DrawRule DrawRuleOf(uint32_t type) {
  // A type not listed here goes to the text rule, which draws nothing when there is no run. A new
  // type with a look of its own therefore needs a case here.
  switch (type) {
    case kTypeKey: return KeyDraw;
    case kTypeBackground: case kTypeSpan: return BackgroundDraw;
    case kTypeHighlight: case kTypeMarquee: return HighlightDraw;
    case kTypeHrule: case kTypeTableFrame: return TableFrameDraw;
    case kTypeProgress: return ProgressDraw;
    case kTypeImage: case kTypeButton: case kTypeReset: case kTypeSubmit: case kTypeLabelledButton: case kTypeObject:
      return ReplacedDraw;
    case kTypeInput: return InputDraw;
    case kTypeCheckBox: case kTypeRadio: case kTypeListItem: return ChoiceDraw;
    case kTypeInputHidden: case kTypeInputHiddenSubmit: case kTypeInputHiddenReset: case kTypeBackSound:
    case kTypeMarker: case kTypeNothing:
      return NothingDraw;
    case kTypeListSelect: return ListSelectDraw;
    default: return TextRunDraw;
  }
}

// Wraps each rule in a temporary change to the drawable: its line edges hold screen positions
// while the rule runs and list positions otherwise. ListSelectDraw also calls it for an option's
// parts, each of which gets its own shift and restore.
int16_t DrawableDrawRule(HZN32MID d, const DrawContext& context, DrawRequest* request) {
  DrawableHeader* h = DrawableAt(d);
  if (h == nullptr) return kDrawRuleDone;
  DrawContext c = context;
  // The first word of the data behind the header is read only when the type has at least four
  // bytes there.
  const uint32_t firstWord = DrawableDataSize(h->m_type) >= 4 ? *reinterpret_cast<const uint32_t*>(h + 1) : 0;
  // Fixed drawables ignore the horizontal scroll: those without kDrawFollowsScroll, and marquees
  // or drawables inside one whose first data word is 0.
  const bool fixed = (h->m_flags & kDrawFollowsScroll) == 0 || (h->m_type == kTypeMarquee && firstWord == 0) ||
                     ((h->m_flags & kDrawInMarquee) != 0 && firstWord == 0);
  // With an origin of 10 and a scrollX of 40, the drawable is placed from -30. Only the local copy
  // of the context changes.
  if (!fixed) c.originX = Clamp16(int32_t{c.originX} - c.scrollX);
  const uint32_t type = h->m_type;
  // The old edges are kept rather than worked back from the shifted ones, because Clamp16 may have
  // cut those and subtracting would not give the old values.
  const int16_t left = h->m_lineLeft, right = h->m_lineRight;
  h->m_lineLeft = Clamp16(int32_t{left} + c.originX);
  h->m_lineRight = Clamp16(int32_t{right} + c.originX);
  const int16_t result = DrawRuleOf(type)(d, c, request);
  // The header is fetched again in case the rule's work has moved the block. Nothing may return
  // between the shift and this restore, or the next draw would shift the edges twice.
  h = DrawableAt(d);
  h->m_lineLeft = left;
  h->m_lineRight = right;
  return result;
}

// The entry point for drawing one drawable. Null params or no drawable means nothing is done;
// without a list the context keeps its default origin, scroll and clear colour.
void layout_DrawableDraw(HZN32MID drawable, const void* params) {
  const auto* p = static_cast<const DispDrawParams*>(params);
  if (p == nullptr || drawable == kNoMID) return;
  DrawContext c;
  c.clearStyle = p->styleFlags;
  if (const DisplayList* dl = p->list) {
    c.originX = dl->viewport.x;
    c.originY = dl->viewport.y;
    c.scroll = dl->viewport.offset;
    c.scrollX = dl->viewport.scrollX;
    c.visibleTop = dl->viewport.y;
    // A window other than a plain page may be taller than its content, so its visible height is
    // held to that: a height of 200 with content of 120 counts as 120. HighlightDraw cuts its area
    // by this.
    c.visibleHeight = dl->viewport.kind != 0 ? std::min(dl->viewport.height, dl->viewport.contentHeight)
                                             : dl->viewport.height;
    c.list = dl;
    c.clearColour = DispListBackground(dl);
  }
  c.offscreen = p->offscreen;
  DrawRequest r;
  r.erase = p->direct;
  r.flags = static_cast<uint16_t>(p->state & (kRequestFocused | kRequestPressed | kRequestLinkMarker |
                                              kRequestHighlighted | kRequestStyle1000 | kRequestStyle100000 |
                                              kRequestStyle800000));
  r.textFlag = static_cast<int32_t>(p->flag);
  r.selStart = p->selectionStart;
  r.selEnd = p->selectionEnd;
  // The rules keep header and data pointers across many calls, so the drawable stays locked until
  // its rule has returned.
  HZN32Lock pinned(drawable);
  DrawableDrawRule(drawable, c, &r);
}
