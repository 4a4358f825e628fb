/*
 * Turns an element's styles and attributes into box metrics and keeps the box drawables in step
 * with the layout's running state. BoxStyleGet is the core: BoxOpen calls it, narrows the flow
 * edges and appends a background or span; BoxClose calls it again, gives borders and paddings back
 * and settles the drawable's size. Links work the same way, with a span and a key appended
 * together by LinkSpanOpen and closed by AnchorLinkEnd. The methods share LayoutGlobals, so the
 * order of changes to its edges, y, style and table data matters. The rest covers labels, page
 * titles, local pictures and motion image attributes.
 */
#include "handset_app/browser/layout/element_boxes.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/table_layout.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "platform/browserkit/url_resolve.h"

namespace {

void Assert(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleLayoutWalk, line, what);
}

// A colour property or attribute ("transparent" is no colour).
bool ColourOf(const LayoutGlobals* g, WbxmlPos element, const char* name, uint32_t* colour) {
  // A missing value and "transparent" both return before *colour is written, so the caller's
  // earlier colour stays. The comparison ignores case.
  const auto v = LayoutStyleNamed(g, element, name);
  if (!v || strcasecmp(v->c_str(), "transparent") == 0) return false;
  return StyleColorText(v->c_str(), colour) != 0;
}

// Returns 0 both for a missing length and for a given 0; found tells them apart. Callers that must
// keep an inherited value, such as a cell's padding from its table, have to test it.
int16_t Length(const LayoutGlobals* g, WbxmlPos element, const char* name, int kind, int32_t base, int* found) {
  const StyleContext context = LayoutStyleContext(g);
  const StyleFont font = LayoutStyleFont(g);
  int given = 0;
  const int16_t v = StyleLength(&context, element, LayoutStyleId(name), &font, kind, nullptr, &given, base, 0);
  if (found != nullptr) *found = given;
  return given ? v : 0;
}

// These tables and kSideColourFlags share one side order: top, bottom, left, right. The same index
// runs through the margin, padding and border arrays, which the kSide constants also index, so a
// reorder has to change them together.
constexpr const char* kMarginNames[4] = {"margin-top", "margin-bottom", "margin-left", "margin-right"};
constexpr const char* kPaddingNames[4] = {"padding-top", "padding-bottom", "padding-left", "padding-right"};
constexpr const char* kBorderWidthNames[4] = {"border-top-width", "border-bottom-width", "border-left-width",
                                              "border-right-width"};
constexpr const char* kBorderStyleNames[4] = {"border-top-style", "border-bottom-style", "border-left-style",
                                              "border-right-style"};
constexpr const char* kBorderColourNames[4] = {"border-top-color", "border-bottom-color", "border-left-color",
                                               "border-right-color"};
constexpr uint8_t kSideColourFlags[4] = {kBoxColourTop, kBoxColourBottom, kBoxColourLeft, kBoxColourRight};

// Whether a side has any border property (width, style or colour).
bool SideGiven(const LayoutGlobals* g, WbxmlPos element, int side) {
  return LayoutStyleNamed(g, element, kBorderWidthNames[side]) || LayoutStyleNamed(g, element, kBorderStyleNames[side]) ||
         LayoutStyleNamed(g, element, kBorderColourNames[side]);
}

// A missing or unknown value repeats in both directions.
uint32_t RepeatOf(const std::optional<std::string>& v) {
  if (ValueIs(v, "repeat-x")) return kRepeatX;
  if (ValueIs(v, "repeat-y")) return kRepeatY;
  if (ValueIs(v, "no-repeat")) return kRepeatNone;
  if (ValueIs(v, "stretch")) return kRepeatStretch;
  return kRepeatBoth;
}

// The element's parent row (for a cell).
ElementRef RowOf(const LayoutGlobals* g, ElementRef cell) {
  // Gives an empty reference when the parent is not a row, so callers test row.pos before they
  // read the row's styles.
  ElementRef row = NodeParent(cell, g->doc);
  return row.kind == 79 ? row : ElementRef{};
}

// Gives up the context before the image it was made from, then clears both handles so that a later
// release of the same box finds nothing to give up twice.
void DropImage(BoxStyle* box) {
  if (box->context) ImageCtxDiscard(box->context.get());
  box->context.set(kNoMID);
  if (box->image) HZN32MemDecUseCount(box->image.get());
  box->image.set(kNoMID);
}

// The index of the element's box drawable: the last box made for it.
int BoxIndexOf(const DisplayList* dl, WbxmlPos element, int from) {
  // Searches from the end, so a later box of the same element wins over an earlier one. Link spans
  // are passed over because LinkSpanOpen gives them the link's element position, which could
  // otherwise match an element that also has a box of its own. Returns -1 for no list or no match.
  if (dl == nullptr) return -1;
  for (int i = dl->m_numElems - 1; i >= std::max(from, 0); --i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h != nullptr && (h->m_type == kTypeBackground || h->m_type == kTypeSpan) && h->m_element == element &&
        BoxStyleOf(DispListItemAt(dl, i))->drawStyle != kBoxStyleLinkSpan)
      return i;
  }
  return -1;
}

}  // namespace

// The 88-byte record in the drawable is read in place as a BoxStyle, so changes through the
// pointer alter the drawable itself. Null for a kind that has no box part.
BoxStyle* BoxStyleOf(HZN32MID drawable) {
  BoxData* data = GetBoxData(drawable);
  return data != nullptr ? reinterpret_cast<BoxStyle*>(data->record) : nullptr;
}

// Decides two things: BoxStyleGet skips margins, borders, paddings and sizes for inline kinds, and
// BoxOpen gives them a span in place of a background.
int ElementIsInline(uint8_t kind) {
  if (kind >= 30 && kind <= 42) return 1;
  if (kind >= 50 && kind <= 68) return 1;
  switch (kind) {
    case 24: case 21: case kKindAnchor: case kKindA: case kKindTransparent: case 48: case 102:
      return 1;
    default:
      return 0;
  }
}

// Fills the box, margins and paddings, and returns 1 when the element needs a drawable. It also
// writes to g: the running style, the border colour and the table data can change, which is why
// BoxClose saves and restores them around its call. With atStart 0, backgrounds, images and what a
// cell takes from its table and row are left out.
int BoxStyleGet(ElementRef element, LayoutGlobals* g, BoxStyle* box, int16_t margins[4], int16_t paddings[4],
                int atStart, int, int loadImages, int16_t available) {
  // Whatever the box held is overwritten without a release, so callers pass one that owns no image
  // or context.
  std::memset(box, 0, sizeof *box);
  for (int s = 0; s < 4; ++s) margins[s] = paddings[s] = 0;
  const uint8_t kind = element.kind;
  const WbxmlPos e = element.pos;
  if (kind == 79 || kind == 82) return 0;
  bool imageValue = false;
  bool needed = false;
  if (atStart && kind == 95) return 1;
  // The smaller, non-bold style is set in g itself and so carries on to the item's content. Shades
  // alternate with the item count: 3 takes the odd shade, 4 the even one.
  if (atStart && kind == 93) {
    g->style.size = 8;
    g->style.flags &= ~kTextBold;
    box->background = (g->rssItemCount & 1) != 0 ? kRssOddShade : kRssEvenShade;
    box->flags |= kBoxBackgroundGiven;
    for (int s = 0; s < 4; ++s) paddings[s] = kRssItemPadding;
    needed = true;
  } else {
    if (atStart) {
      // "bgcolor" is tried when "background-color" gives no colour, which includes "transparent".
      if (ColourOf(g, e, "background-color", &box->background) || ColourOf(g, e, "bgcolor", &box->background))
        box->flags |= kBoxBackgroundGiven;
      if (loadImages) {
        int functionForm = 0;
        // Remembers that a value was given even if no image comes of it; the box then still counts
        // as needed at the end.
        imageValue = LayoutStyleNamed(g, e, "background-image").has_value();
        HZN32MID image = layout_Neighbours().ImageValueLoad(g, e, "background-image", &functionForm);
        // A value in function form in "background-image" rules out the "background" fallback.
        if (!functionForm) {
          if (LayoutStyleNamed(g, e, "background")) imageValue = true;
          if (image == kNoMID) image = layout_Neighbours().ImageValueLoad(g, e, "background", nullptr);
        }
        box->image.set(image);
      }
    }
    // Cells take the table's padding, borders and colour, and their row's
    // background.
    if (IsCell(kind) && atStart) {
      const LayoutTableData& t = g->tableData;
      // The table's padding is a starting value; a padding of the cell's own replaces it further
      // down, side by side.
      for (int s = 0; s < 4; ++s) paddings[s] = t.cellPadding;
      const bool bordered = t.border[0] > 0 || t.border[1] > 0 || t.border[2] > 0 || t.border[3] > 0;
      // With the table's border attribute and a border on some side, a cell gets 1 on its four
      // sides, however wide the table's own border is.
      if ((t.flags & kTableBorderAttr) != 0 && bordered)
        for (int s = 0; s < 4; ++s) box->borderWidth[s] = 1;
      for (int s = 0; s < 4; ++s) {
        // A side with just a style or colour gets this far but finds no width, so it keeps the 1
        // or 0 set above.
        if (!SideGiven(g, e, s)) continue;
        int found = 0;
        const int16_t w = Length(g, e, kBorderWidthNames[s], kLengthBorderWidth, 0, &found);
        if (found) box->borderWidth[s] = w;
      }
      const uint32_t colour = g->borderColour != kBorderColourNotGiven ? g->borderColour : 0;
      for (uint32_t& c : box->borderColour) c = colour;
      const ElementRef row = RowOf(g, element);
      // The row's background is used when the cell has none, since BoxStyleGet returns early for a
      // row and a row gets no colour there.
      if ((box->flags & kBoxBackgroundGiven) == 0 && row.pos != 0 &&
          (ColourOf(g, row.pos, "background-color", &box->background) ||
           ColourOf(g, row.pos, "bgcolor", &box->background)))
        box->flags |= kBoxBackgroundGiven;
      if (loadImages && !box->image && row.pos != 0) {
        int functionForm = 0;
        HZN32MID image = layout_Neighbours().ImageValueLoad(g, row.pos, "background-image", &functionForm);
        if (image == kNoMID && !functionForm) image = layout_Neighbours().ImageValueLoad(g, row.pos, "background", nullptr);
        if (image != kNoMID) imageValue = true;
        box->image.set(image);
      }
    }
    if (kind == kKindTable) {
      if (g->tableDepth == 0) layout_Neighbours().TableBorderAttrs(g, e);
      if (atStart) {
        for (int s = 0; s < 4; ++s) box->borderWidth[s] = g->tableData.border[s];
        if (g->borderColour == kBorderColourNotGiven) {
          // Light top and left edges against dark bottom and right ones give the table a raised
          // look when no border colour was given.
          box->borderColour[kSideTop] = box->borderColour[kSideLeft] = g->lightColour;
          box->borderColour[kSideBottom] = box->borderColour[kSideRight] = g->darkColour;
        } else {
          for (uint32_t& c : box->borderColour) c = g->borderColour;
        }
      }
    }
    // The background image's context and repeat mode.
    if (atStart && box->image) {
      Assert(!box->context, __LINE__, "pBox->m_context == kNoMID");
      box->context.set(ImageCtxGet(box->image.get(), kImageNaturalSize, kImageNaturalSize));
      // An image without a context is released at once, so past this point a box has both or
      // neither. imageValue stays set, so the drawable can still be made.
      if (!box->context) {
        HZN32MemDecUseCount(box->image.get());
        box->image.set(kNoMID);
      }
      auto repeat = LayoutStyleNamed(g, e, "background-repeat");
      // A cell may be showing its row's image, so the row's repeat mode applies when the cell has
      // none.
      if (!repeat && IsCell(kind)) {
        const ElementRef row = RowOf(g, element);
        if (row.pos != 0) repeat = LayoutStyleNamed(g, row.pos, "background-repeat");
      }
      box->repeat = RepeatOf(repeat);
    }
    if (!ElementIsInline(kind)) {
      // The default border colour, then each side's own.
      bool haveDefault = true;
      uint32_t fallback = 0;
      if ((kind == kKindTable || IsCell(kind)) && (g->tableData.flags & kTableBorderColourGiven) != 0) {
        fallback = g->borderColour;
      } else if (ColourOf(g, e, "color", &fallback)) {
        // The element's text colour also becomes the running border colour, which tables and cells
        // inside it then pick up.
        g->borderColour = fallback;
      } else if (kind != kKindTable && !IsCell(kind)) {
        fallback = g->style.colour;
      } else {
        // Tables and cells keep the side colours set above; just a side's own colour replaces
        // them.
        haveDefault = false;
      }
      for (int s = 0; s < 4; ++s) {
        uint32_t c = 0;
        if (ColourOf(g, e, kBorderColourNames[s], &c)) {
          box->borderColour[s] = c;
          // The flag marks a colour given for this very side, as opposed to one filled in from the
          // fallback.
          box->flags |= kSideColourFlags[s];
        } else if (haveDefault) {
          box->borderColour[s] = fallback;
        }
      }
      if (const auto position = LayoutStyleNamed(g, e, "background-position")) {
        const StyleFont font = LayoutStyleFont(g);
        box->position = StyleBackgroundPositionText(position->c_str(), available, 0, &font, kLengthPixels, nullptr,
                                                    &box->positionFlags);
      }
      if (kind == kKindBody || kind == kKindDocumentRoot) {
        const auto attachment = LayoutStyleNamed(g, e, "background-attachment");
        if (attachment && StyleIsFixedText(attachment->c_str())) box->pageFlags |= kBoxFixed;
        box->pageFlags |= kind == kKindBody ? kBoxBody : kBoxHtml;
      }
      if (kind != kKindTable) {
        for (int s = 0; s < 4; ++s) {
          int found = 0;
          const int16_t p = Length(g, e, kPaddingNames[s], kLengthPixels, available, &found);
          // Replaced only when found, so that a cell without its own padding keeps the table's.
          // Margins need no such test because they start at 0.
          if (found) paddings[s] = p;
          margins[s] = Length(g, e, kMarginNames[s], kLengthPixels, available, nullptr);
        }
        // Cells take no height from here. A negative height counts as none.
        if (!IsCell(kind)) box->height = std::max<int16_t>(Length(g, e, "height", kLengthPixels, 0, nullptr), 0);
        if (kind != kKindExpandedSelect) {
          int found = 0;
          const int16_t w = Length(g, e, "width", kLengthPixels, available, &found);
          // A width narrower than the room is reached by widening the margins, since the box has
          // no width of its own here. With 240 available and a width of 101, 139 is left over:
          // centred, the left margin grows by 70 and the right by 69, so the odd pixel goes left.
          // Otherwise one side takes the whole 139.
          if (found && w > 0 && w < available) {
            const int16_t rest = Clamp16(int32_t{available} - w);
            if (g->textAlign == 1) {
              margins[kSideLeft] = Clamp16(int32_t{margins[kSideLeft]} + rest - rest / 2);
              margins[kSideRight] = Clamp16(int32_t{margins[kSideRight]} + rest / 2);
            } else if (g->textAlign == 2) {
              margins[kSideLeft] = Clamp16(int32_t{margins[kSideLeft]} + rest);
            } else {
              margins[kSideRight] = Clamp16(int32_t{margins[kSideRight]} + rest);
            }
          }
        }
        for (int s = 0; s < 4; ++s) {
          int found = 0;
          const int16_t w = Length(g, e, kBorderWidthNames[s], kLengthBorderWidth, 0, &found);
          // The test for found keeps the border a cell took from its table; a negative width
          // becomes 0.
          if (found) box->borderWidth[s] = std::max<int16_t>(w, 0);
        }
      } else {
        int16_t widths[4] = {0, 0, 0, 0};
        if ((g->tableData.flags & kTableCssBorders) == 0) {
          for (int s = 0; s < 4; ++s) {
            widths[s] = std::max<int16_t>(Length(g, e, kBorderWidthNames[s], kLengthBorderWidth, 0, nullptr), 0);
            // A border already in the table data beats the style's: style 2 and table 1 give 1,
            // style 2 and table 0 give 2.
            if (g->tableData.border[s] != 0) widths[s] = g->tableData.border[s];
          }
          if (widths[0] == 0 && widths[1] == 0 && widths[2] == 0 && widths[3] == 0)
            for (int s = 0; s < 4; ++s) widths[s] = g->tableData.border[s];
        } else {
          for (int s = 0; s < 4; ++s)
            widths[s] = std::max<int16_t>(Length(g, e, kBorderWidthNames[s], kLengthBorderWidth, 0, nullptr), 0);
        }
        for (int s = 0; s < 4; ++s) {
          box->borderWidth[s] = widths[s];
          // Stored back because cells test the table's borders to decide on their own, so the
          // table has to come through here before its cells.
          g->tableData.border[s] = widths[s];
        }
        for (int s = 0; s < 4; ++s) {
          int found = 0;
          const int16_t p = Length(g, e, kPaddingNames[s], kLengthPixels, available, &found);
          if (found) paddings[s] = p;
          margins[s] = Length(g, e, kMarginNames[s], kLengthPixels, available, nullptr);
        }
      }
    }
  }
  // Too wide: paddings go first, then margins, then borders.
  auto sides = [&](const int16_t* v) { return int32_t{v[kSideLeft]} + v[kSideRight]; };
  // Only the left and right sides are cleared; top and bottom keep their values. With 100
  // available, margins of 30+30, paddings of 20+20 and borders of 5+5 make 110, so the paddings
  // go; the remaining 70 fits, and margins and borders stay.
  if (sides(margins) + sides(paddings) + sides(box->borderWidth) > available)
    paddings[kSideLeft] = paddings[kSideRight] = 0;
  if (sides(margins) + sides(box->borderWidth) > available) margins[kSideLeft] = margins[kSideRight] = 0;
  if (sides(paddings) + sides(box->borderWidth) > available)
    box->borderWidth[kSideLeft] = box->borderWidth[kSideRight] = 0;
  for (int s = 0; s < 4; ++s) {
    g->tableData.margin[s] = margins[s];
    g->tableData.padding[s] = paddings[s];
  }
  if ((box->flags & kBoxBackgroundGiven) != 0) g->style.background = box->background;
  const bool bordered = box->borderWidth[0] > 0 || box->borderWidth[1] > 0 || box->borderWidth[2] > 0 ||
                        box->borderWidth[3] > 0;
  // Margins and paddings alone do not call for a drawable: they move the flow but leave nothing to
  // draw.
  return needed || (box->flags & kBoxBackgroundGiven) != 0 || imageValue || box->image || bordered || box->height > 0
             ? 1
             : 0;
}

// Margins are taken before the drawable is made, borders and paddings after it, so the box covers
// its border and padding but not its margin. From edges 0 and 240 with margins of 10, borders of 1
// and paddings of 4 on both sides, the box is 220 wide and its content runs from 15 to 225.
// Without a list, only the edges and y move.
void BoxOpen(ElementRef element, HZN32MID list, LayoutGlobals* g) {
  BoxStyle box{};
  int16_t m[4], p[4];
  const int16_t available = Clamp16(std::max<int32_t>(int32_t{g->right} - g->left, 0));
  const int needed = BoxStyleGet(element, g, &box, m, p, 1, 0, ListOf(list) != nullptr, available);
  if (ListOf(list) == nullptr) DropImage(&box);
  g->left = Clamp16(int32_t{g->left} + m[kSideLeft]);
  g->right = Clamp16(int32_t{g->right} - m[kSideRight]);
  SetY(g, int32_t{g->y} + m[kSideTop]);
  if (ListOf(list) != nullptr && needed) {
    const bool span = ElementIsInline(element.kind) != 0;
    LayoutPen pen = LayoutPenOf(g);
    pen.block = static_cast<uint16_t>(g->cellsInRow);
    HZN32MID d = DrawableNew(&pen, span ? kTypeSpan : kTypeBackground, element.pos);
    if (d == kNoMID) {
      DropImage(&box);
    } else {
      DrawableHeader* h = DrawableAt(d);
      // A block's box starts at 0 and spans the full width between the edges, while a span starts
      // at the pen and gets what is left of the line: edges 10 and 230 with x at 50 give 170.
      // BoxClose may shorten the span.
      if (!span) h->m_x = 0;
      h->m_width = Clamp16(std::max<int32_t>(span ? int32_t{g->right} - g->left - g->x : int32_t{g->right} - g->left, 0));
      h->m_height = 0;
      if (element.kind == kKindListItem) h->m_flags |= kDrawMarker;
      if (element.kind == kKindBody && (box.pageFlags & kBoxFixed) != 0)
        h->m_y = Clamp16(int32_t{kInsetProper} + m[kSideTop] + box.borderWidth[kSideTop] + p[kSideTop]);
      *BoxStyleOf(d) = box;
      DisplayList* dl = ListOf(list);
      if (!DispListAddItem(dl, d)) {
        // The drawable took over the image and context with the copy above. Dropping them through
        // it clears its handles before it is freed.
        DropImage(BoxStyleOf(d));
        DrawableFree(d, kNoMID);
      } else {
        dl = ListOf(list);
        const int index = dl->m_numElems - 1;
        if (element.kind == kKindTable) g->tableData.box.set(d);
        // Remembers where the table's or cell's box sits in the list, or -1 when the last item is
        // not the drawable just added.
        if (element.kind == kKindTable || IsCell(element.kind))
          g->boxIndex = static_cast<int16_t>(DispListItemAt(dl, dl->m_numElems - 1) == d ? index : -1);
      }
    }
  } else {
    DropImage(&box);
  }
  g->left = Clamp16(int32_t{g->left} + box.borderWidth[kSideLeft] + p[kSideLeft]);
  g->right = Clamp16(int32_t{g->right} - box.borderWidth[kSideRight] - p[kSideRight]);
  SetY(g, int32_t{g->y} + box.borderWidth[kSideTop] + p[kSideTop]);
}

// Measures from the box's top to the bottom given: a top of 30 and a bottom of 75 give 45. A
// bottom above the top gives 0.
void BoxSetHeight(HZN32MID list, int index, int16_t bottom) {
  DrawableHeader* h = DrawableAt(DispListItemAt(ListOf(list), index));
  if (h != nullptr) h->m_height = Clamp16(std::max<int32_t>(int32_t{bottom} - h->m_y, 0));
}

void BoxGrowWidth(HZN32MID list, int index, int16_t width) {
  DrawableHeader* h = DrawableAt(DispListItemAt(ListOf(list), index));
  if (h != nullptr && h->m_width < width) h->m_width = width;
}

void BoxClose(ElementRef element, HZN32MID list, LayoutGlobals* g, int16_t startY) {
  BoxStyle box{};
  int16_t m[4], p[4];
  int16_t available = Clamp16(std::max<int32_t>(int32_t{g->right} - g->left, 0));
  // BoxOpen narrowed g's edges, so lengths worked out against them could differ from those at the
  // start. The saved edges are used when there are any.
  if (const SavedGlobals* s = LayoutClosingSaved())
    available = Clamp16(std::max<int32_t>(int32_t{s->right} - s->left, 0));
  // The metrics are those the start found; the text style and border
  // colour it set stay as they are.
  const TextStyle style = g->style;
  const uint32_t borderColour = g->borderColour;
  const LayoutTableData tableData = g->tableData;
  // Asks for no images, so this box owns nothing and needs no release.
  BoxStyleGet(element, g, &box, m, p, 0, 1, 0, available);
  g->style = style;
  g->borderColour = borderColour;
  g->tableData = tableData;
  // Side margins are not given back here. The bottom margin is added last, after the height is
  // set, so it lies below the box and not inside it.
  g->left = Clamp16(int32_t{g->left} - box.borderWidth[kSideLeft] - p[kSideLeft]);
  g->right = Clamp16(int32_t{g->right} + box.borderWidth[kSideRight] + p[kSideRight]);
  SetY(g, int32_t{g->y} + box.borderWidth[kSideBottom] + p[kSideBottom]);
  DisplayList* dl = ListOf(list);
  const int index = BoxIndexOf(dl, element.pos, 0);
  if (index >= 0) {
    DrawableHeader* h = DrawableAt(DispListItemAt(dl, index));
    // A body's box covers at least the viewport's width, except in a nested page.
    if (element.kind == kKindBody && g->kind != kLayoutNestedPage) BoxGrowWidth(list, index, dl->viewport.width);
    if (h->m_type == kTypeSpan) {
      // A span reaches to the right end of what it holds on its line.
      int32_t right = h->m_x;
      bool oneLine = true;
      for (int i = index + 1; i < dl->m_numElems; ++i) {
        const DrawableHeader* c = DrawableAt(DispListItemAt(dl, i));
        if (c == nullptr || c->m_type == kTypeKey || c->m_type == kTypeHighlight) continue;
        if (c->m_y != h->m_y) oneLine = false;
        right = std::max<int32_t>(right, int32_t{c->m_x} + c->m_width);
      }
      // A span at x 10 holding items that end at 40 and 65 becomes 55 wide. If something in it
      // sits at another y, the width from BoxOpen stays. Keys and highlights do not count.
      if (oneLine) h->m_width = Clamp16(right - h->m_x);
    }
    BoxSetHeight(list, index, std::max(g->y, startY));
    // Comes after the sizes are set, because index may no longer point at this box once the range
    // is reordered.
    DispListOrderRange(list, g, index, ListOf(list)->m_numElems - index);
  }
  SetY(g, int32_t{g->y} + m[kSideBottom]);
}

// ---- Links ----

void LinkStart(ElementRef element, HZN32MID list, LayoutGlobals* g) {
  // Fragment targets are recorded for an anchor without a link too; the span and key need one.
  FragmentTargetsAdd(list, g, element);
  if (g->link != 0) LinkSpanOpen(g->link, list, g, g->cellsInRow);
}

// Appends the link's span and then its key. AnchorLinkEnd looks for the span directly before the
// key, so nothing may be added between them. If the span cannot be made, the key is still added
// and the link goes on without one.
void LinkSpanOpen(WbxmlPos link, HZN32MID list, LayoutGlobals* g, int16_t column) {
  DisplayList* dl = ListOf(list);
  if (dl == nullptr) return;
  LayoutPen pen = LayoutPenOf(g);
  pen.block = static_cast<uint16_t>(column);
  HZN32MID d = DrawableNew(&pen, kTypeSpan, link);
  if (d != kNoMID) {
    BoxStyle* box = BoxStyleOf(d);
    box->drawStyle = kBoxStyleLinkSpan;
    box->background = browser_DevOps().DevGetClearColor(static_cast<int>(DispListKindStyle(dl->kind)));
    DrawableAt(d)->m_height = 0;
    if (!DispListAddItem(dl, d)) DrawableFree(d, kNoMID);
  }
  LinkKeyAdd(list, g, column, link);
  g->lineFlags |= kLineLinkOpen;
}

// Closes the most recent key in the list and returns the element of the first key found from its
// old place on, or kWbxmlNoElement. The open flag is cleared even when there is no list.
WbxmlPos AnchorLinkEnd(HZN32MID list, LayoutGlobals* g) {
  g->lineFlags = static_cast<uint8_t>(g->lineFlags & ~kLineLinkOpen);
  DisplayList* dl = ListOf(list);
  if (dl == nullptr) return kWbxmlNoElement;
  const int count = dl->m_numElems;
  int key = count - 1;
  while (key >= 0 && DrawableAt(DispListItemAt(dl, key))->m_type != kTypeKey) --key;
  if (key < 0) {
    DispListOrderRange(list, g, 1, count - 1);
    return kWbxmlNoElement;
  }
  // The link's span, made just before its key, reaches to what it holds
  // on its line.
  if (key > 0) {
    HZN32MID spanMID = DispListItemAt(dl, key - 1);
    DrawableHeader* span = DrawableAt(spanMID);
    // The item before the key may be something else when the span could not be added, so both type
    // and draw style are checked.
    if (span->m_type == kTypeSpan && BoxStyleOf(spanMID)->drawStyle == kBoxStyleLinkSpan) {
      int32_t right = span->m_x, bottom = span->m_y;
      for (int i = key + 1; i < count; ++i) {
        const DrawableHeader* c = DrawableAt(DispListItemAt(dl, i));
        // Items on other lines are left out. For a span at x 10, y 50, items on that line ending
        // at x 70 with a height of 16 give a width of 60 and a height of 16.
        if (c->m_y != span->m_y) continue;
        right = std::max<int32_t>(right, int32_t{c->m_x} + c->m_width);
        bottom = std::max<int32_t>(bottom, int32_t{c->m_y} + c->m_height);
      }
      span->m_width = Clamp16(right - span->m_x);
      span->m_height = Clamp16(bottom - span->m_y);
    }
  }
  // Must run before the reordering, while key still points at the key. With 8 items and the key at
  // 5, the link covers 2 items and the reordered range, key included, has 3.
  LinkRangeClose(list, g, key, count - key - 1);
  DispListOrderRange(list, g, key, count - key);
  dl = ListOf(list);
  // The key may have moved behind boxes of the range.
  for (int i = key; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    if (DrawableAt(d)->m_type == kTypeKey) return GetKeyData(d)->element;
  }
  return kWbxmlNoElement;
}

void ClearForBlockChild(ElementRef element, HZN32MID list, LayoutGlobals* g) {
  const uint8_t k = element.kind;
  // Just these kinds move below floats; for others the flow carries on beside them.
  if (!(k == kKindTable || k == 77 || (k >= 31 && k <= 36) || k == kKindLabelledButton || k == 91)) return;
  const DisplayList* dl = ListOf(list);
  int16_t left = 0, right = 0;
  const int16_t below = FloatClearance(dl, g->y, &left, &right, 0);
  if (below != 0) LayoutLineBreak(list, g, below, 1, 0, 1, 0);
}

int TextInFieldCheck(ElementRef element, HZN32MID list, LayoutGlobals* g) {
  if (element.kind != kKindNbsp && element.kind != kKindText) return 0;
  // Returns 0, leaving the text to the caller, unless the flow is inside a quote context.
  if ((g->flags & kFlowQuoteContext) == 0) return 0;
  return QuoteTextAttach(element, list, g);
}

void LabelForSet(ElementRef label, LayoutGlobals* g) {
  const auto target = LayoutStyleNamed(g, label.pos, "for");
  // A label without "for" becomes its own target.
  g->labelTarget = target ? layout_Neighbours().LabelForResolve(g, label.pos, target->c_str()) : label.pos;
}

// ---- The page ----

void PageTitleSet(DisplayList* dl, LayoutGlobals* g, WbxmlPos element, int useDefault) {
  if (dl == nullptr || dl->kind != kLayoutPage) return;
  const bool titled = (dl->flags & kListTitlePassed) != 0;
  if (useDefault) {
    // The default empties the title once, and only if none was passed before. A title found below
    // is passed whatever came earlier and replaces it.
    if (!titled) {
      CallDevSetTitle("");
      dl->flags |= kListTitlePassed;
    }
    return;
  }
  ElementRef e{element, 0, 0};
  NodeClassify(&e, g->doc);
  auto title = LayoutStyleNamed(g, e.pos, "title");
  if (!title && e.kind == kKindDocumentRoot) {
    // A deck's title is its first card's.
    for (ElementRef c = NodeFirstChild(e, g->doc); !ElementRefEmpty(c) && !title; c = NodeNextSibling(c, g->doc))
      if (c.kind == kKindBody) title = LayoutStyleNamed(g, c.pos, "title");
  }
  // The flag stays unset here, so a later call for the default can still clear the title.
  if (!title) return;
  CallDevSetTitle(title->c_str());
  dl->flags |= kListTitlePassed;
}

// Walks the tree in document order with its own stack. It returns 1 when exactly one select was
// met before the walk ended.
int SingleSelectPage(LayoutGlobals* g, WbxmlPos element) {
  if (g->doc == nullptr || element == 0) return 0;
  ElementRef root{element, 0, 0};
  NodeClassify(&root, g->doc);
  int selects = 0;
  std::vector<ElementRef> work{root};
  while (!work.empty()) {
    const ElementRef e = work.back();
    work.pop_back();
    // The first anchor, input or labelled button ends the walk but keeps the count: a select
    // followed by an input gives 1, an input followed by a select gives 0.
    if (e.kind == kKindAnchor || e.kind == kKindInput || e.kind == kKindLabelledButton) break;
    if (e.kind == kKindSelect) {
      if (++selects > 1) return 0;
      continue;
    }
    std::vector<ElementRef> children;
    for (ElementRef c = NodeFirstChild(e, g->doc); !ElementRefEmpty(c); c = NodeNextSibling(c, g->doc))
      children.push_back(c);
    // Pushed in reverse so that the first child is taken next, which keeps document order.
    work.insert(work.end(), children.rbegin(), children.rend());
  }
  return selects == 1 ? 1 : 0;
}

// Returns 1 for a "pict:" object whose picture the device cannot supply. A picture that is found
// gives 0, as does data without the prefix, so 0 does not mean that the object is no local
// picture.
int ObjectIsLocalPicture(WbxmlPos object, const WmlDeckReader* page) {
  std::string data;
  if (page == nullptr || !WmlDeckAttributeNamed(page, object, "data", &data)) return 0;
  if (data.compare(0, 5, "pict:") != 0) return 0;
  const BrowserDevOps& ops = browser_DevOps();
  const int code = ops.DevLocalSrcIndex(data.c_str() + 5);
  int32_t size = 0;
  const bool has = code != 0 && ops.DevGetLocalSrcImage(code, &size) != nullptr && size > 0;
  return has ? 0 : 1;
}

// ---- Motion images ----

namespace {

bool NamedAny(const uint8_t* name, const char* a, const char* b) {
  if (name == nullptr) return false;
  const char* n = reinterpret_cast<const char*>(name);
  return strcasecmp(n, a) == 0 || strcasecmp(n, b) == 0;
}

// An attribute's value from its inline strings.
std::string AttributeValue(const WbxmlReader& reader, const WbxmlAttribute* a) {
  std::string value;
  for (uint32_t k = 0; k < a->partCount; ++k) {
    const WbxmlPart* part = reader.AttributePart(a, k);
    // Parts that are not strings are skipped, so the value holds just the literal text, joined in
    // order.
    if (part != nullptr && part->kind == WbxmlPartKind::kString && part->data != nullptr)
      value.append(reinterpret_cast<const char*>(part->data), part->length);
  }
  return value;
}

// A URL against the base given, else against the page's base.
HZN32MID Resolve(const LayoutGlobals* g, const std::string& url, const char* base) {
  if (base != nullptr) {
    // The first call only measures: a result of 20 needs 21 bytes with the terminator, and the
    // second call writes it. A negative result falls through to the page's base. The caller owns
    // the handle returned.
    const long n = UrlResolve(base, url.c_str(), nullptr, 0);
    if (n >= 0) {
      HZN32MID mid = DocMemAllocMID(static_cast<uint32_t>(n) + 1);
      if (mid == kNoMID) return kNoMID;
      UrlResolve(base, url.c_str(), static_cast<char*>(HZN32GetMIDData(mid)), static_cast<size_t>(n) + 1);
      return mid;
    }
  }
  return layout_Neighbours().DocResolveUrl(LayoutDocPage(g->doc), url.c_str());
}

}  // namespace

// Works in two ways. With requestAll it requests each motion image it can resolve and leaves url
// empty; otherwise it resolves the one at index, counted from 0, into url. An index past the last
// leaves url at kNoMID.
int MotionFramesLoad(const LayoutGlobals* g, WbxmlPos element, HZN32MID* url, int* flashLevel, int index,
                     const char* baseUrl, int requestAll, int copyright, uint32_t imageReference) {
  if (url != nullptr) *url = kNoMID;
  if (flashLevel != nullptr) *flashLevel = 0;
  const WmlDeckReader* page = LayoutDocPage(g->doc);
  const WbxmlElement* el = page != nullptr ? page->reader.Element(element) : nullptr;
  if (el == nullptr) return 1;
  int count = 0;
  bool flashSeen = false;
  for (uint32_t i = 0; i < el->attributeCount; ++i) {
    const WbxmlAttribute* a = page->reader.Attribute(element, i);
    // Attributes with a token are skipped; those looked for here are matched by their literal
    // names.
    if (a == nullptr || a->token != 0) continue;
    if (NamedAny(a->name, "motion", "mtn")) {
      // A motion image without a flash attribute gets level 1. The check on flashSeen keeps a
      // level that came earlier, so the order of the two attributes does not matter.
      if (!flashSeen && flashLevel != nullptr && count == 0) *flashLevel = 1;
      const std::string value = AttributeValue(page->reader, a);
      if (requestAll) {
        HZN32MID resolved = Resolve(g, value, baseUrl);
        if (resolved != kNoMID) {
          int status = 0;
          layout_Neighbours().ShowRequestImage(resolved, copyright ? kRequestCopyrighted : 0, imageReference, g->page,
                                               &status);
          HZN32MemDecUseCount(resolved);
        }
      } else if (count == index && url != nullptr) {
        *url = Resolve(g, value, baseUrl);
      }
      ++count;
    } else if (NamedAny(a->name, "flash", "fsh")) {
      flashSeen = true;
      const std::string value = AttributeValue(page->reader, a);
      // Only the first character counts: "3" gives 3, "25" gives 2, and "7" or an empty value
      // gives 1.
      if (flashLevel != nullptr) *flashLevel = !value.empty() && value[0] >= '0' && value[0] <= '3' ? value[0] - '0' : 1;
    }
  }
  // An element without motion attributes counts as one frame, so a result of 1 does not prove that
  // there is a motion image.
  return std::max(count, 1);
}

void MotionFramesRequest(const LayoutGlobals* g, WbxmlPos element, const char* baseUrl, uint32_t imageReference,
                         int copyright) {
  MotionFramesLoad(g, element, nullptr, nullptr, 0, baseUrl, 1, copyright, imageReference);
}

// The link is cleared so that the children are laid out outside it. The snapshot is taken before
// the indent and handed back after the last child.
void ChildrenLayoutIndented(ElementRef element, HZN32MID list, LayoutGlobals* g, int boxHint) {
  const LayoutGlobals snapshot = *g;
  g->left = Clamp16(int32_t{g->left} + kChildIndent);
  g->link = 0;
  for (ElementRef c = NodeFirstChild(element, g->doc); !ElementRefEmpty(c); c = NodeNextSibling(c, g->doc))
    LayoutFlowRange(c, list, g, nullptr, nullptr, 0, boxHint);
  LayoutSnapshotRestore(g, &snapshot);
}

// Ends the open link's span and starts another for the same link, so each stretch has its own span
// and key. AnchorLinkEnd clears the open flag and LinkSpanOpen sets it again.
void LinkSpanBreak(LayoutGlobals* g) {
  if ((g->lineFlags & kLineLinkOpen) == 0 || g->list == kNoMID) return;
  AnchorLinkEnd(g->list, g);
  LinkSpanOpen(g->link, g->list, g, g->cellsInRow);
}

void BoxRelease(HZN32MID drawable) {
  BoxStyle* box = BoxStyleOf(drawable);
  if (box == nullptr) return;
  const LayoutNeighbours& neighbours = layout_Neighbours();
  // Unlike DropImage, this does not test the handles, so both neighbour functions also get kNoMID
  // for a box without an image.
  neighbours.ImageCtxDiscard(box->context.get());
  box->context.set(kNoMID);
  neighbours.ImageStoreRelease(box->image.get());
  box->image.set(kNoMID);
}

void ElementBoxesFillNeighbours(LayoutNeighbours* n) { n->ObjectIsLocalPicture = ObjectIsLocalPicture; }
