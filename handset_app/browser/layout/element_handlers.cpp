/*
 * Applies an element's style to the shared layout state when it opens and undoes or completes it
 * when it closes, with one start and one end function serving kinds 1 to 255. The start settles
 * alignment, font and wrapping, breaks the line as the kind asks, then opens the box and after it
 * links, quote marks, tables and cells. The end breaks the line again, closes what the start
 * opened and, outside measuring, closes the box. In a measuring walk, tables and cells also gather
 * column widths in tableData and cellData; the enclosing table's and cell's values come back from
 * the saved globals at the end.
 */
#include "handset_app/browser/layout/element_handlers.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/form_controls.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/table_layout.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"

namespace {

// Passes a failed condition on as a report. MeasuredTableEnd tests its condition again afterwards,
// so a return from here cannot lead to an index out of range.
void Assert(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleLayoutWalk, line, what);
}

// A walk without a display list counts as measuring too, so table widths are gathered and BoxClose
// is left out.
bool Measuring(const LayoutGlobals* g) { return (g->flags & kFlowMeasuring) != 0 || g->list == kNoMID; }

void Break(LayoutGlobals* g, int16_t minY, int force, int clearFloats, int gap, int optionInset = 0) {
  LayoutLineBreak(g->list, g, minY, force, clearFloats, gap, optionInset);
}

// The lowest bottom of the floats of the asked sides that span y.
int32_t FloatBottom(const DisplayList* dl, int32_t y, bool left, bool right) {
  // A negative firstFloat means the list holds no floats. The result 0 stands for "no float here",
  // which LayoutClearValue takes as its signal to stop.
  if (dl == nullptr || dl->firstFloat < 0) return 0;
  int32_t bottom = 0;
  for (int i = dl->firstFloat; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h == nullptr || (h->m_type != kTypeImage && h->m_type != kTypeObject)) continue;
    // Float value 3 answers a request for the left side and 4 one for the right; images and
    // objects with other values are passed over.
    if (!((h->m_float == 3 && left) || (h->m_float == 4 && right))) continue;
    // The top row belongs to the float and its bottom does not: one at y 10 with height 20 matches
    // 10 to 29 and yields 30, so asking again at 30 no longer finds it.
    if (y < h->m_y || y >= int32_t{h->m_y} + h->m_height) continue;
    bottom = std::max<int32_t>(bottom, int32_t{h->m_y} + h->m_height);
  }
  return bottom;
}

// The page-wide paragraph mode (1 nowrap, 2 wrap) of the document being
// laid out.
struct ParagraphMode {
  const LayoutDoc* doc = nullptr;
  int mode = 0;
};
// Holds the mode of one document at a time; laying out another document starts again from 0.
ParagraphMode g_paragraph;

// Returns a pointer into g_paragraph so that WhiteSpaceApply can use the page-wide mode across
// elements. The document root resets it, which keeps a second layout of the same document from
// inheriting the first one's mode.
int* ParagraphModeOf(const LayoutGlobals* g, uint8_t kind) {
  if (g_paragraph.doc != g->doc || kind == kKindDocumentRoot) g_paragraph = {g->doc, 0};
  return &g_paragraph.mode;
}

// The text of a device resource.
std::string ResourceText(int id) {
  int32_t length = 0;
  const void* bytes = browser_DevOps().DevGetResource(id, &length);
  if (bytes == nullptr || length <= 0) return {};
  std::string text(static_cast<const char*>(bytes), static_cast<size_t>(length));
  // The resource may carry a terminator within its length; the text is cut at the first one so
  // that it does not count as a character.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// A quote mark: joined to the string before it on the line when asked,
// else a string of its own.
void QuoteMark(LayoutGlobals* g, int resource, bool attach) {
  const std::string mark = ResourceText(resource);
  if (mark.empty() || ListOf(g->list) == nullptr) return;
  // When joining fails, the mark falls through to a string of its own and is not lost.
  if (attach && DispListAppendText(g->list, g, mark.c_str())) return;
  DispListAddText(g->list, g, mark.c_str(), 0);
}

// The position of the "link" child of an RSS channel or item.
uint32_t RssLinkOf(const LayoutGlobals* g, ElementRef element) {
  const WmlDeckReader* page = LayoutDocPage(g->doc);
  // Looks at direct children only and takes the first match; 0 means there is no link.
  for (ElementRef c = NodeFirstChild(element, g->doc); !ElementRefEmpty(c); c = NodeNextSibling(c, g->doc))
    if (page != nullptr && WmlDeckTagNamed(page, c.pos, "link")) return c.pos;
  return 0;
}

// Yields the array of the current table and derives its entry count from the block's byte size.
// With no array the result is null and the count 0. Fetch the pointer again after a resize, since
// the block may move.
int16_t* ColumnWidths(const LayoutGlobals* g, int* count) {
  *count = 0;
  if (!g->tableData.colWidths) return nullptr;
  HZN32MID mid = g->tableData.colWidths.get();
  *count = static_cast<int>(HZN32GetMIDSize(mid) / sizeof(int16_t));
  return static_cast<int16_t*>(HZN32GetMIDData(mid));
}

// The entries start at zero because a zero width marks a column without content, which
// MeasuredTableEnd does not raise to the minimum. Gives kNoMID when the allocation fails;
// otherwise MeasuredTableEnd drops the use count.
HZN32MID NewColumnWidths(int count) {
  HZN32MID mid = DocMemAllocMID(static_cast<uint32_t>(count) * sizeof(int16_t));
  if (mid != kNoMID) std::memset(HZN32GetMIDData(mid), 0, static_cast<size_t>(count) * sizeof(int16_t));
  return mid;
}

// ---- Measured tables ----

void MeasuredTableStart(LayoutGlobals* g, ElementRef table) {
  // Must run while tableData still describes the enclosing table, before the lines below overwrite
  // it.
  TableCellMaxUpdate(g);
  ++g->inTable;
  LayoutTableData& t = g->tableData;
  t.curCol = 0;
  t.numCols = 0;
  int16_t displayWidth = 0, displayHeight = 0;
  browser_DevOps().DevGetDisplaySize(&displayWidth, &displayHeight);
  const int32_t content = std::max<int32_t>(int32_t{g->right} - g->left, 0);
  // A percentage width refers to the content width but at most the display's: 300 pixels of
  // content on a 240 pixel display give 240. A display size of 0 is ignored.
  const int32_t base = displayWidth > 0 ? std::min<int32_t>(content, displayWidth) : content;
  const StyleContext context = LayoutStyleContext(g);
  const StyleFont font = LayoutStyleFont(g);
  int found = 0;
  const int16_t width = StyleLength(&context, table.pos, LayoutStyleId("width"), &font, kLengthPixels, nullptr, &found,
                                    base, 0);
  t.colWidths.set(kNoMID);
  // A table has either a given width or an array of column widths. With a given width the cells
  // are not measured, and MeasuredTableEnd reports that width unchanged.
  if (found && width > 0) {
    t.width = width;
  } else {
    t.width = 0;
    t.colWidths.set(NewColumnWidths(kMeasuredTableColumns));
  }
  int given = 0;
  const int16_t border = StyleNumber(&context, table.pos, LayoutStyleId("border"), &given);
  if (given) {
    for (int16_t& b : t.border) b = border;
    t.flags |= kTableBorderAttr;
  }
  const int16_t spacing = StyleNumber(&context, table.pos, LayoutStyleId("cellspacing"), &given);
  // A missing cellspacing takes the default, whereas a missing cellpadding or border leaves the
  // value already in tableData.
  t.cellSpacing = given ? spacing : kTableSpace;
  const int16_t padding = StyleNumber(&context, table.pos, LayoutStyleId("cellpadding"), &given);
  if (given) t.cellPadding = padding;
}

void MeasuredCellStart(LayoutGlobals* g, ElementRef cell) {
  // Counted even outside a table: MeasuredTableEnd uses the saved count to tell whether the table
  // lies inside a cell.
  ++g->cellsEntered;
  if (g->inTable == 0) return;
  g->cellData.width = 0;
  g->cellData.widthGiven = 0;
  g->cellData.colspan = 1;
  LayoutTableData& t = g->tableData;
  // No array means the table's width was given or the allocation failed; the cell then keeps width
  // 0 and colspan 1.
  if (!t.colWidths) return;
  // A row start sets curCol to -1, so its first cell becomes column 0. numCols keeps the widest
  // row: rows of two and four cells give 4.
  ++t.curCol;
  t.numCols = std::max<int16_t>(t.numCols, Clamp16(int32_t{t.curCol} + 1));
  int count = 0;
  ColumnWidths(g, &count);
  if (count < t.numCols) {
    // Grows a few entries ahead so that not every further cell resizes: column 8 asks for 13
    // entries. If the resize fails the array stays short, and the summing in MeasuredTableEnd
    // stops at its real size.
    const int grown = t.curCol + 5;
    HZN32MID mid = t.colWidths.get();
    if (DocMemResizeMID(mid, static_cast<uint32_t>(grown) * sizeof(int16_t)) == 0) {
      int16_t* widths = static_cast<int16_t*>(HZN32GetMIDData(mid));
      for (int i = count; i < grown; ++i) widths[i] = 0;
    }
  }
  const auto value = LayoutStyleNamed(g, cell.pos, "width");
  if (value) {
    const int16_t number = StyleNumberText(value->c_str(), 0);
    const bool percent = value->find('%') != std::string::npos;
    g->cellData.width = number;
    g->cellData.widthGiven = 1;
    if (percent && number != 0 && t.width == 0) {
      // Setting a width here makes MeasuredTableEnd report g->right for the table in place of the
      // sum of its columns.
      t.width = g->right;
      const int32_t ep = int32_t{g->right} * number;
      // Divides by 100 through rounded binary fractions, as 1/4096 + 1/512 + 1/128 is about 0.01.
      // For 50% of 240, ep is 12000 and the terms are 3 + 23 + 94 = 120.
      int32_t pixels = (ep + 2048) / 4096 + (ep + 256) / 512 + (ep + 64) / 128;
      pixels -= t.cellSpacing;
      pixels -= 2 * int32_t{t.cellPadding};
      const bool bordered = t.border[0] != 0 || t.border[1] != 0 || t.border[2] != 0 || t.border[3] != 0;
      // Spacing, padding on both sides and 2 pixels of border come out of the cell's share: 120
      // with spacing 2, padding 1 and a border leaves 114. The result is held at 1 or more.
      if (bordered) pixels -= 2;
      g->cellData.width = Clamp16(std::max<int32_t>(pixels, 1));
    }
  }
  if (const auto span = LayoutStyleNamed(g, cell.pos, "colspan")) {
    const int16_t n = StyleNumberText(span->c_str(), 0);
    // Any number outside 1 to kTableMaxColspan, zero included, becomes kTableMaxColspan, so the
    // colspan is never 0 when MeasuredCellEnd uses it.
    g->cellData.colspan = n >= 1 && n <= kTableMaxColspan ? n : kTableMaxColspan;
  }
}

void MeasuredTableEnd(LayoutGlobals* g, const SavedGlobals* s) {
  LayoutTableData& t = g->tableData;
  int16_t tableWidth = t.width;
  if (t.width == 0) {
    int count = 0;
    int16_t* widths = ColumnWidths(g, &count);
    const int16_t w = FontMetricsW(&g->style).width;
    int32_t sum = 0;
    const int cols = std::min<int>(t.numCols, count);
    for (int i = 0; i < cols; ++i) {
      // A column with content is at least as wide as a "W" in the current font plus the margin;
      // empty columns stay 0.
      if (widths[i] != 0) widths[i] = std::max<int16_t>(widths[i], Clamp16(int32_t{w} + kWidthSafetyMargin));
      sum += widths[i];
    }
    // Adds the space around the columns, with one more gap than there are columns. Widths 40 and
    // 60 with spacing 2, side borders of 1 and padding 1 give 100 + 6 + 6 + 4 = 116.
    sum += int32_t{t.cellSpacing} * (t.numCols + 1);
    if (t.border[kSideLeft] != 0 || t.border[kSideRight] != 0)
      sum += int32_t{t.border[kSideLeft]} + t.border[kSideRight] + 2 * t.numCols;
    sum += 2 * int32_t{t.cellPadding} * t.numCols;
    tableWidth = Clamp16(sum);
  }
  // The array is released here, before tableData is overwritten with the enclosing table's and the
  // handle is gone.
  if (t.colWidths) HZN32MemDecUseCount(t.colWidths.get());
  t.colWidths.set(kNoMID);
  if (s == nullptr) return;
  g->inTable = s->inTable;
  const LayoutTableData& outer = s->tableData;
  // Only a measured table around it has a current column; a table met by a
  // cell's own measuring walk hands its width on through the carry.
  if (s->inTable != 0 && s->cellsEntered != 0 && outer.colWidths) {
    int count = static_cast<int>(HZN32GetMIDSize(outer.colWidths.get()) / sizeof(int16_t));
    auto* widths = static_cast<int16_t*>(HZN32GetMIDData(outer.colWidths.get()));
    Assert(outer.curCol >= 0 && outer.curCol < count, __LINE__, "curCol < numColWidths");
    if (outer.curCol >= 0 && outer.curCol < count)
      widths[outer.curCol] = std::max<int16_t>(widths[outer.curCol], Clamp16(int32_t{tableWidth} + outer.width));
  } else if (outer.width == 0) {
    // Widths add up as long as nothing resets the carry: nested tables of 50 and 70 leave 120.
    g->nestedWidth = Clamp16(int32_t{g->nestedWidth} + tableWidth);
  } else {
    g->nestedWidth = 0;
  }
  // Comes last; the width stored above went through the array's handle, so restoring the saved
  // record does not undo it.
  g->tableData = outer;
}

void MeasuredCellEnd(LayoutGlobals* g, const SavedGlobals* s) {
  if (g->inTable != 0 && g->tableData.colWidths) {
    // Runs before curCol moves on, while it still names the column this cell started in.
    TableCellMaxUpdate(g);
    Assert(g->cellData.colspan != 0, __LINE__, "pGlobals->cellData.colspan != 0");
    // Skips the further columns the cell covers: from column 0 with colspan 3, curCol becomes 2
    // and the next cell starts at 3.
    g->tableData.curCol = Clamp16(int32_t{g->tableData.curCol} + g->cellData.colspan - 1);
  }
  if (s != nullptr) {
    // Restored only after the colspan of the closing cell has been used.
    g->cellData = s->cellData;
    g->cellsEntered = s->cellsEntered;
  }
}

// Kinds whose text indent is added to x at their start.
bool IndentsAtStart(uint8_t k) {
  switch (k) {
    case 11: case 12: case 13: case 14: case 15: case 16: case kKindParagraph: case 19: case 22: case 25: case 26:
    case kKindDocumentRoot: case kKindBody: case 69: case 73: case 75: case 80: case 81: case 102:
      return true;
    default:
      return false;
  }
}

void AddIndent(LayoutGlobals* g) { g->x = Clamp16(int32_t{g->x} + g->textIndent); }

}  // namespace

int DisplayIsMarquee(const LayoutGlobals* g, ElementRef element) {
  if (element.kind == kTypeMarquee) return 1;
  const auto display = LayoutStyleNamed(g, element.pos, "display");
  return display && strcasecmp(display->c_str(), "-wap-marquee") == 0 ? 1 : 0;
}

// Returns 1 for a recognised value, "none" included, and sets y to the position below the floats,
// or 0 if none is in the way. An unknown or missing value returns 0. The style property is asked
// first, and the attribute only when there is no property.
int LayoutClearValue(ElementRef element, int16_t* y, HZN32MID list, LayoutGlobals* g) {
  *y = 0;
  auto value = LayoutStyleNamed(g, element.pos, "clear");
  // Remembers the source because the word for both sides differs: "both" in the property, "all" in
  // the attribute.
  bool property = value.has_value();
  if (!value) {
    std::string attribute;
    const WmlDeckReader* page = LayoutDocPage(g->doc);
    if (page != nullptr && WmlDeckAttributeNamed(page, element.pos, "clear", &attribute)) value = attribute;
  }
  if (!value) return 0;
  const char* v = value->c_str();
  bool left = false, right = false;
  if (strcasecmp(v, "left") == 0) {
    left = true;
  } else if (strcasecmp(v, "right") == 0) {
    right = true;
  } else if (strcasecmp(v, property ? "both" : "all") == 0) {
    left = right = true;
  } else if (strcasecmp(v, "none") == 0) {
    return 1;
  } else {
    return 0;
  }
  const DisplayList* dl = ListOf(list);
  // Below every float of those sides, also those that start where another
  // ends.
  int32_t at = g->y, below = 0;
  // Each round moves to the bottom just found: floats spanning 0 to 30 and 30 to 50 lead from 0 to
  // 30 to 50. The guard bounds the number of rounds.
  for (int guard = 0; guard < 64; ++guard) {
    const int32_t next = FloatBottom(dl, at, left, right);
    if (next == 0 || next <= at) break;
    below = at = next;
  }
  *y = Clamp16(below);
  return 1;
}

void LayoutAlignChanged(HZN32MID list, ElementRef element, LayoutGlobals* g) {
  // A cell met outside any table being laid out does not change the alignment.
  if (IsCell(element.kind) && g->tableDepth == 0) return;
  const StyleContext context = LayoutStyleContext(g);
  int32_t align = static_cast<int32_t>(g->textAlign);
  if (StyleAlign(&context, element.pos, element.kind, &align) && align >= 0 && align <= 2 &&
      static_cast<uint32_t>(align) != g->textAlign) {
    // The break comes before the new value is stored, so the text already on the line is closed
    // under the old alignment.
    LayoutLineBreak(list, g, 0, 0, 0, 0, 0);
    g->textAlign = static_cast<uint32_t>(align);
  }
  int32_t valign = 0;
  if (StyleVerticalAlign(&context, element.pos, &valign, kPropVerticalAlign)) g->valign = static_cast<uint32_t>(valign);
}

// The order of the steps matters: the style is settled first, then the line is broken, and only
// then is the box opened, so that the box starts at the new position. Links and quote marks
// follow, which puts them inside the box.
void LayoutElementStart(LayoutGlobals* g, ElementRef e) {
  const HZN32MID list = g->list;
  const bool measuring = Measuring(g);
  const uint8_t k = e.kind;
  const StyleContext context = LayoutStyleContext(g);
  // 1. Alignment, font, white space, indent and line height.
  LayoutAlignChanged(list, e, g);
  LinkColours links{kDefaultLinkColor, kDefaultVLinkColor, kDefaultLinkColor, 0};
  DisplayList* dl = ListOf(list);
  // The page's own link colours replace the defaults when there is a display list.
  if (dl != nullptr) links = {dl->linkColour, dl->visitedColour, dl->activeColour, 0};
  LinkState state;
  state.colours = &links;
  // Only the body passes its colours for change; they are written back to the display list below,
  // where later elements pick them up.
  if (ElementFontApply(&context, e.pos, k, &g->style, k == kKindBody ? &links : nullptr, &state, nullptr) != 0)
    g->blink = 1;
  if (k == kKindBody && (dl = ListOf(list)) != nullptr) {
    dl->linkColour = links.link;
    dl->visitedColour = links.visited;
    dl->activeColour = links.active;
  }
  // Reduced to 0 or 1 so that the comparison with the value before shows a real change of mode.
  int noWrap = g->noWrap != 0 ? 1 : 0;
  const int before = noWrap;
  WhiteSpaceApply(&context, e.pos, k, &noWrap, ParagraphModeOf(g, k));
  // Taken after ElementFontApply has updated g->style, so lengths relative to the font use the
  // element's own.
  const StyleFont font = LayoutStyleFont(g);
  int found = 0;
  const int16_t indent = StyleLength(&context, e.pos, LayoutStyleId("text-indent"), &font, kLengthPixels, nullptr,
                                     &found, std::max<int32_t>(int32_t{g->right} - g->left, 0), 0);
  if (found) g->textIndent = indent;
  const int16_t lineHeight = StyleLength(&context, e.pos, LayoutStyleId("line-height"), &font, kLengthLineHeight,
                                         nullptr, &found, FontHeightOf(&g->style, 1), 0);
  if (found && lineHeight > 0) {
    g->lineHeight = lineHeight;
    g->pendingLineHeight = 1;
  }
  if (noWrap != before) {
    // Closes the line under the old wrapping mode before the new one takes effect.
    Break(g, 0, 0, 0, 0);
    g->noWrap = static_cast<uint32_t>(noWrap);
  }
  const bool marquee = DisplayIsMarquee(g, e) != 0;
  if (marquee) Break(g, 0, 0, 0, 0);
  // 2. By kind.
  int16_t clearY = 0;
  switch (k) {
    case 11: case 12: case 13: case 14: case 15: case 16: case kKindParagraph: case 22: case 75: {
      // A clear value forces the break and places the next line at clearY or below; without one
      // this is an ordinary break.
      const int has = LayoutClearValue(e, &clearY, list, g);
      Break(g, clearY, has, 0, 0);
      g->x = 0;
      break;
    }
    case 25:
      // A form inside an open form is ignored, and g->form keeps the outer one.
      if ((g->flags & kFlowInForm) == 0) {
        g->form = e.pos;
        g->flags |= kFlowInForm;
        Break(g, 0, 0, 0, 0);
      }
      break;
    case 26: case 77:
      Break(g, 0, 0, 0, 1);
      break;
    case kKindAnchor:
      if ((g->flags & kFlowLinkPending) != 0 && g->noWrap != 0) Break(g, 0, 0, 0, 0);
      g->flags |= kFlowLinkPending | kFlowInAnchor;
      g->link = e.pos;
      break;
    case 48: g->blink = 1; break;
    case 65: g->valign = 5; break;
    case 66: g->valign = 2; break;
    case 69: {
      const int has = LayoutClearValue(e, &clearY, list, g);
      // The break is asked to clear floats only when the element has no clear value of its own;
      // otherwise clearY decides.
      Break(g, clearY, 1, has ? 0 : 1, 0);
      g->x = 0;
      g->left = Clamp16(int32_t{g->left} + kQuoteLag);
      // A quotation with a cite becomes the current link itself.
      if (LayoutStyleNamed(g, e.pos, "cite")) g->link = e.pos;
      break;
    }
    case 70: case 71: case 73: case kKindExpandedSelect:
      Break(g, 0, 0, 0, 1);
      break;
    case kKindListItem:
      g->flags |= kFlowInListItem;
      Break(g, 0, 1, 0, 0);
      break;
    case 7: case 19: case kKindBody:
      Break(g, 0, 0, 1, 0);
      break;
    case 79:
      Break(g, 0, 0, 1, g->tableDepth == 0 ? 1 : 0);
      // MeasuredCellStart adds 1 before using the column, so the row's first cell lands on 0.
      if (measuring) g->tableData.curCol = -1;
      break;
    case 86:
      if (g->noWrap == 0) {
        g->textAlign = 1;
        Break(g, 0, 0, 0, 0);
      }
      break;
    case kKindTitle:
      // Outside an item this is the channel's title and gets its own size, colour and weight; an
      // item's title keeps the current font.
      if ((g->flags & kFlowInRssItem) == 0) {
        g->style.size = kRssTitleSize;
        g->style.colour = kRssGrey;
        g->style.flags |= kTextBold;
        g->textAlign = 1;
      } else {
        g->textAlign = 0;
      }
      Break(g, 0, 0, 0, 0);
      // The link child of the enclosing channel or item, found at its start, is what the title
      // leads to; LinkStart below opens it.
      g->link = g->rssLink;
      break;
    case 93:
      Break(g, 0, 0, 0, 0);
      g->flags |= kFlowInRssItem;
      ++g->rssItemCount;
      g->rssLink = RssLinkOf(g, e);
      break;
    case 95:
      Break(g, 0, 0, 0, 0);
      g->flags |= kFlowInChannel;
      g->rssLink = RssLinkOf(g, e);
      break;
    case 96:
      Break(g, 0, 0, 0, 0);
      g->textAlign = (g->flags & kFlowInChannel) != 0 && (g->flags & kFlowInRssItem) == 0 ? 1 : 2;
      g->style.size = kRssSmallSize;
      g->style.colour = kRssGrey;
      break;
    case 97:
      Break(g, 0, 0, 0, 0);
      if ((g->flags & kFlowInChannel) != 0 && (g->flags & kFlowInRssItem) == 0) {
        g->textAlign = 1;
      } else {
        g->left = Clamp16(int32_t{g->left} + kRssDescriptionIndent);
      }
      g->style.size = kRssSmallSize;
      break;
    case 102:
      LabelForSet(e, g);
      break;
    default:
      break;
  }
  // 3. Fragment targets, the box, the count at the start.
  if (ListOf(list) != nullptr) {
    // Comparing the count before and after shows whether the element produced target drawables;
    // only then are its targets registered.
    const int count = ListOf(list)->m_numElems;
    FragmentTargetDrawables(list, g, e);
    if (ListOf(list)->m_numElems > count) FragmentTargetsAdd(list, g, e);
  }
  BoxOpen(e, list, g);
  // Counted after the targets and the box were added, so these do not pass for content of the
  // element.
  if (DisplayList* d = ListOf(list)) g->countAtStart = static_cast<uint16_t>(d->m_numElems);
  // What already stands on the line keeps its metrics: the line is still
  // to be closed, and an element opened after its last text must not
  // leave it without height.
  if (LineRecordHasMetrics(&g->line)) {
    LineSlotRaise(&g->line, kLineHeightAsked, g->lineHeight);
  } else {
    LineRecordReset(&g->line, g->lineHeight);
  }
  // 4. A marquee, while the page has room for one more.
  if (marquee && g->marqueeCount < layout_Neighbours().MarqueeLimit()) {
    // The count is not lowered at the element's end, so the limit covers all marquees together.
    // One beyond it still gets its line breaks but no marquee state.
    ++g->marqueeCount;
    g->noWrap = 1;
    g->marqueeElement = e.pos;
    AddIndent(g);
  }
  // 5. By kind again.
  switch (k) {
    case kKindAnchor: case kKindTitle:
      LinkStart(e, list, g);
      return;
    case kKindQuote:
      if (LayoutStyleNamed(g, e.pos, "cite")) g->link = e.pos;
      // The opening mark is a string of its own, while the closing mark in LayoutElementEnd is
      // joined to the text before it where possible.
      QuoteMark(g, kResOpenQuote, false);
      break;
    case kKindTable:
      if (measuring) MeasuredTableStart(g, e);
      break;
    default:
      break;
  }
  if (IsCell(k) && measuring) MeasuredCellStart(g, e);
  // Done after the breaks, so the indent applies to the line the element's content starts on.
  if (IndentsAtStart(k) || k == kKindListItem) AddIndent(g);
}

void LayoutElementEnd(LayoutGlobals* g, ElementRef e) {
  const HZN32MID list = g->list;
  const bool measuring = Measuring(g);
  const uint8_t k = e.kind;
  const SavedGlobals* s = LayoutClosingSaved();
  // The top of the element for its height and its box; without saved globals the current position
  // stands in.
  const int16_t startY = s != nullptr ? s->yAtStart : g->y;
  switch (k) {
    case 7: case kKindParagraph: case 22: case 75:
      Break(g, 0, 0, 1, 1);
      break;
    case 11: case 12: case 13: case 14: case 15: case 16: {
      Break(g, 0, 0, 1, 1);
      const StyleContext context = LayoutStyleContext(g);
      const StyleFont font = LayoutStyleFont(g);
      int found = 0;
      const int16_t height =
          StyleLength(&context, e.pos, LayoutStyleId("height"), &font, kLengthPixels, nullptr, &found, 0, 0);
      // Moves down only when the content is shorter than the asked height: from 100 with height 40
      // and content ending at 120, y becomes 140.
      if (found && height > 0 && g->y < int32_t{startY} + height) SetY(g, int32_t{startY} + height);
      break;
    }
    case 25:
      g->flags &= ~kFlowInForm;
      g->form = 0;
      Break(g, 0, 0, 1, 1);
      break;
    case 19: case kKindDocumentRoot: case kKindBody: case 69: case 70: case 71: case 73: case 86:
      Break(g, 0, 0, 1, 1);
      break;
    case 26: case 77:
      Break(g, 0, 0, 0, 1);
      break;
    case kKindAnchor:
      // The link is ended while the anchor flags are still set.
      AnchorLinkEnd(list, g);
      g->flags &= ~(kFlowInAnchor | kFlowLinkPending);
      break;
    case kKindQuote:
      QuoteMark(g, kResCloseQuote, true);
      break;
    case kKindExpandedSelect:
      // Drops the use count and clears the handle together, so it is not released a second time.
      if (g->listMID != kNoMID) HZN32MemDecUseCount(g->listMID);
      g->listMID = kNoMID;
      break;
    case kKindListItem: {
      const bool select = g->listType >= kSelectDefault && g->listType != kMarkerNone;
      Break(g, 0, 0, 0, 0, select ? 1 : 0);
      break;
    }
    case kKindTable: case 96: case 97:
      Break(g, 0, 0, 1, 1);
      // Follows the break, so the last line is closed before the table's width is added up.
      if (k == kKindTable && measuring) MeasuredTableEnd(g, s);
      break;
    case 80: case 81:
      Break(g, 0, 0, 1, g->tableDepth == 0 ? 1 : 0);
      // The break above closes the cell's last line first, so its width can still count for the
      // column.
      if (measuring) MeasuredCellEnd(g, s);
      break;
    case kKindTitle:
      AnchorLinkEnd(list, g);
      Break(g, 0, 0, 0, 0);
      break;
    case 95:
      // Also clears the item flag, so an item left open does not outlast its channel.
      g->flags &= ~(kFlowInChannel | kFlowInRssItem);
      Break(g, 0, 0, 0, 0);
      break;
    case 93:
      g->flags &= ~kFlowInRssItem;
      Break(g, 0, 0, 0, 0);
      break;
    default:
      break;
  }
  if (DisplayIsMarquee(g, e)) {
    Break(g, 0, 0, 0, 0);
    g->marqueeElement = 0;
  }
  // Runs last, after the breaks and the height adjustment, because the box has to reach down to
  // the final y.
  if (!measuring) BoxClose(e, list, g, startY);
}

// Reads each row and changes only start and end, leaving its other fields alone. Kind 0 is left
// out. Handlers set earlier for these kinds are replaced, so special ones must be installed
// afterwards.
void LayoutElementHandlersInstall() {
  for (int k = 1; k < 256; ++k) {
    LayoutElementHandler row = LayoutElementHandlerOf(static_cast<uint8_t>(k));
    row.start = LayoutElementStart;
    row.end = LayoutElementEnd;
    LayoutSetElementHandler(static_cast<uint8_t>(k), row);
  }
}
