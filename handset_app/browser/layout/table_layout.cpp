/*
 * Lays a table out as a grid: it places the cells in rows and columns, finds the column widths,
 * flows each cell into its box and then shifts contents vertically. TableLayout drives this
 * through TableGeometry, TableColumnWidths and TableCellsVAlign, in that order, because each step
 * reads what the one before left in the TableRecord. The record's lists sit behind memory handles
 * and are looked up again after calls that may allocate. LayoutGlobals is the shared state; it is
 * changed freely along the way and put back from snapshots. A table that cannot be laid out yields
 * -1, and its children are then walked as plain flow.
 */
#include "handset_app/browser/layout/table_layout.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "platform/browserkit/css_engine.h"

namespace {

void Assert(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleTables, line, what);
}

int Id(const char* name) { return CssTableId(name, std::strlen(name)); }

StyleContext ContextOf(const LayoutGlobals* g) { return LayoutStyleContext(g); }

StyleFont FontOf(const LayoutGlobals* g) { return StyleFont{nullptr, static_cast<int16_t>(g->style.size)}; }

// A zeroed array of 16-bit values in document memory, freed with its owner.
class Shorts {
 public:
  // At least one entry is allocated even for a count of 0, so ok() tells a failed allocation apart
  // from an empty array.
  explicit Shorts(int count) : count_(count) {
    mid_ = DocMemAllocMID(static_cast<uint32_t>(std::max(count, 1)) * sizeof(int16_t));
    if (mid_ != kNoMID) std::memset(HZN32GetMIDData(mid_), 0, HZN32GetMIDSize(mid_));
  }
  ~Shorts() { DocMemFreeMID(mid_); }
  Shorts(const Shorts&) = delete;
  Shorts& operator=(const Shorts&) = delete;
  bool ok() const { return mid_ != kNoMID; }
  int count() const { return count_; }
  // The address is taken from the handle on each use, so growing the array cannot leave a stale
  // pointer inside this class. A pointer a caller got from data() does not outlive a grow().
  int16_t* data() const { return static_cast<int16_t*>(HZN32GetMIDData(mid_)); }
  int16_t& operator[](int i) const { return data()[i]; }
  // Grows to a count, the new entries 0; false when there is no room.
  bool grow(int count) {
    if (count <= count_) return true;
    // On failure the count is left as it was, and the old entries can still be used.
    if (DocMemResizeMID(mid_, static_cast<uint32_t>(count) * sizeof(int16_t)) != 0) return false;
    std::fill(data() + count_, data() + count, int16_t{0});
    count_ = count;
    return true;
  }
  // Hands the handle over.
  HZN32MID release() {
    HZN32MID mid = mid_;
    // The destructor then finds no handle, so the block belongs to the new holder alone.
    mid_ = kNoMID;
    return mid;
  }

 private:
  HZN32MID mid_ = kNoMID;
  int count_ = 0;
};

// The pointer holds until the cell list is next resized; after TableCellAdd it has to be fetched
// again.
TableCell* Cells(const TableRecord* t) {
  return t->cells != kNoMID ? static_cast<TableCell*>(HZN32GetMIDData(t->cells)) : nullptr;
}
const TableRow* Rows(const TableRecord* t) {
  return t->rows != kNoMID ? static_cast<const TableRow*>(HZN32GetMIDData(t->rows)) : nullptr;
}
int16_t* Widths(const TableRecord* t) {
  return t->colWidths != kNoMID ? static_cast<int16_t*>(HZN32GetMIDData(t->colWidths)) : nullptr;
}

// Appends one record to a list handle.
template <typename T>
int Append(HZN32MID* list, int16_t* count, const T& record) {
  // The list grows by exactly one record per call. The count is raised after the record is stored,
  // so a failed allocation leaves both list and count as they were.
  const uint32_t size = static_cast<uint32_t>(*count + 1) * sizeof(T);
  if (*list == kNoMID) {
    *list = DocMemAllocMID(size);
    if (*list == kNoMID) return 0;
  } else if (DocMemResizeMID(*list, size) != 0) {
    return 0;
  }
  static_cast<T*>(HZN32GetMIDData(*list))[*count] = record;
  ++*count;
  return 1;
}

// Spreads a total over entries in proportion to their weights, the
// remainder of each share carried to the next; the products stay in 32
// bits and the shares are held to 16.
class Shares {
 public:
  // The sum is held to at least 1 so that next() cannot divide by zero.
  Shares(int32_t total, int32_t weightSum) : total_(total), sum_(std::max<int32_t>(weightSum, 1)) {}
  int16_t next(int32_t weight) {
    // With a total of 10 and three weights of 1, run_ goes 10, 11, 12 and the shares are 3, 3 and
    // 4. Carrying the remainder makes the shares add up to the total once the weights passed in
    // add up to the sum.
    run_ += total_ * weight;
    const int32_t share = run_ / sum_;
    run_ -= share * sum_;
    return Clamp16(share);
  }

 private:
  int32_t total_;
  int32_t sum_;
  int32_t run_ = 0;
};

bool BordersAnySide(const LayoutTableData& d) {
  return d.border[0] != 0 || d.border[1] != 0 || d.border[2] != 0 || d.border[3] != 0;
}

// Runs an element's start handler as the walk would.
void StartOf(LayoutGlobals* g, ElementRef element) {
  // Without a display list, as while measuring, countAtStart keeps its old value.
  if (DisplayList* dl = ListOf(g->list)) g->countAtStart = static_cast<uint16_t>(dl->m_numElems);
  g->current = element;
  LayoutElementHandlerOf(element.kind).start(g, element);
}

// Searches by row number and gives null for a row without a record, in which case callers skip the
// row's start handler.
const TableRow* RowRecord(const TableRecord* t, int16_t row) {
  const TableRow* rows = Rows(t);
  for (int i = 0; rows != nullptr && i < t->numRowRecords; ++i)
    if (rows[i].row == row) return &rows[i];
  return nullptr;
}

// The grid's placement pass over one row's cells.
struct GridBuilder {
  LayoutGlobals* g;
  TableRecord* t;
  // For each column, the number of rows it is still taken for, the current row included. It grows
  // as cells reach further right, and starts with one entry.
  Shorts occupancy{1};
  int16_t columns = 0;
  bool spans = false, rowSpans = false, failed = false;

  void Row(ElementRef row) {
    // One row has passed for each cell reaching down from above. A rowspan of 2 stores 2; the next
    // row lowers it to 1, so the column is still taken, and the row after that finds it free.
    for (int c = 0; c < occupancy.count(); ++c)
      if (occupancy[c] > 0) --occupancy[c];
    const int16_t number = t->rowCount;
    if (!TableRowAdd(t, TableRow{number, row})) failed = true;
    const StyleContext context = ContextOf(g);
    int16_t next = 0;
    for (ElementRef cell = NodeFirstChild(row, g->doc); !ElementRefEmpty(cell) && next <= kTableMaxColumn;
         cell = NodeNextSibling(cell, g->doc)) {
      if (!IsCell(cell.kind)) continue;
      while (next < occupancy.count() && occupancy[next] > 0) ++next;
      int found = 0;
      int16_t colspan = StyleNumber(&context, cell.pos, Id("colspan"), &found);
      // A missing, zero or negative span becomes 1, and the upper limits bound how far one cell
      // can stretch the grid.
      colspan = std::clamp<int16_t>(colspan, 1, kTableMaxColspan);
      int16_t rowspan = StyleNumber(&context, cell.pos, Id("rowspan"), &found);
      rowspan = std::clamp<int16_t>(rowspan, 1, kTableMaxRowspan);
      if (colspan > 1) spans = true;
      if (rowspan > 1) rowSpans = true;
      // The two -1 values are display list indexes: the cell has no drawables until TableLayout
      // has flowed it.
      TableCell record{number, next, colspan, rowspan, -1, -1, 0, 0, cell,
                       StyleHasValue(&context, cell.pos, Id("nowrap"))};
      if (!TableCellAdd(t, record)) {
        failed = true;
        return;
      }
      if (!occupancy.grow(next + colspan)) {
        failed = true;
        return;
      }
      // A wide cell may run over a column that a cell above still holds, since only its first
      // column was checked to be free. The larger count wins, so the longer hold is not cut short.
      for (int c = next; c < next + colspan; ++c) occupancy[c] = std::max(occupancy[c], rowspan);
      next = static_cast<int16_t>(next + colspan);
    }
    // A row without cells still counts, so row numbers and row records stay in step.
    ++t->rowCount;
    columns = std::max(columns, next);
  }

  // Row groups are entered one level deep: inside a group, a further group matches no branch and
  // is skipped. Cells are not descended into here, so the rows of a nested table are not mixed in.
  void Walk(ElementRef parent, bool group) {
    for (ElementRef child = NodeFirstChild(parent, g->doc); !ElementRefEmpty(child) && !failed;
         child = NodeNextSibling(child, g->doc)) {
      if (child.kind == kKindTableRowGroup && !group) {
        Walk(child, true);
      } else if (child.kind == kKindTableCaption) {
        // The first caption met before any row is kept; later ones are ignored.
        if (t->rowCount == 0 && ElementRefEmpty(t->caption)) t->caption = child;
      } else if (child.kind == kKindTableRow) {
        Row(child);
      }
    }
  }

  // Places the cells again in the columns where some cell starts.
  void Collapse() {
    TableCell* cells = Cells(t);
    Shorts started(columns);
    if (!started.ok()) return;
    // Marks the columns where a cell begins. A column covered by colspans alone stays 0 and is
    // dropped. A row with a colspan of 3 followed by a plain cell, as the whole table, shrinks
    // from 4 columns to 2.
    for (int i = 0; i < t->numCells; ++i)
      if (cells[i].column < columns) started[cells[i].column] = 1;
    int16_t n = 0;
    for (int c = 0; c < columns; ++c) n = static_cast<int16_t>(n + started[c]);
    // Every column has a cell starting in it, so the placement stands as it is.
    if (n >= columns) return;
    Shorts taken(n);
    if (!taken.ok()) return;
    int16_t row = -1, next = 0;
    for (int i = 0; i < t->numCells; ++i) {
      cells = Cells(t);
      TableCell& cell = cells[i];
      if (cell.row != row) {
        // The same countdown as occupancy, now over the new column numbers. It relies on the cells
        // being listed row by row.
        for (int c = 0; c < n; ++c)
          if (taken[c] > 0) --taken[c];
        row = cell.row;
        next = 0;
      }
      while (next < n && taken[next] > 0) ++next;
      if (next >= n) {
        Assert(false, __LINE__, "column < numCols");
        continue;
      }
      const bool lastOfRow = i + 1 == t->numCells || cells[i + 1].row != cell.row;
      int16_t span = cell.colspan;
      if (span > 1) {
        // The last cell of a row may keep its span as far as the new grid reaches. Other cells
        // give up one column for each dropped column they covered, so the cells after them keep
        // their place.
        if (lastOfRow && cell.rowspan == 1) {
          if (next + span > n) span = static_cast<int16_t>(n - next);
        } else {
          for (int c = cell.column; c < cell.column + cell.colspan && c < columns; ++c)
            if (started[c] == 0) --span;
        }
      }
      // next is below n here, so the upper bound is at least 1 and the clamp is valid. The old
      // column was read for the last time just above; from here the record holds the new one.
      span = std::clamp<int16_t>(span, 1, static_cast<int16_t>(n - next));
      cell.colspan = span;
      cell.column = next;
      for (int c = next; c < next + span; ++c) taken[c] = std::max(taken[c], cell.rowspan);
      next = static_cast<int16_t>(next + span);
    }
    columns = n;
  }
};

// The shares of a distribution given to the columns `pick` selects.
template <typename Pick>
void Spread(int16_t* widths, int columns, int32_t total, int32_t weightSum, int16_t add, Pick pick) {
  // The weights are the widths themselves, replaced in place. Each column is tested and weighed
  // before its own entry is written, so the selection still sees the old value.
  Shares shares(total, weightSum);
  for (int c = 0; c < columns; ++c)
    if (pick(c)) widths[c] = Clamp16(int32_t{shares.next(widths[c])} + add);
}

// The width a border property of a measured cell's side adds.
int16_t SideBorder(const StyleContext* context, ElementRef cell, const char* width, const char* style,
                   const char* colour, const LayoutGlobals* g) {
  if (!StyleHasValue(context, cell.pos, Id(width)) && !StyleHasValue(context, cell.pos, Id(style)) &&
      !StyleHasValue(context, cell.pos, Id(colour)))
    return 0;
  const StyleFont font = FontOf(g);
  int relative = 0, found = 0;
  const int16_t w = StyleLength(context, cell.pos, Id(width), &font, kLengthBorderWidth, &relative, &found, 0, 0);
  // A border named by style or colour alone, or with a relative or non-positive width, counts as
  // 2.
  return found && relative == 0 && w > 0 ? w : 2;
}

// The alignment of a text-align or align value (left 0, center 1, right 2).
bool AlignOf(const std::string& value, uint32_t* align) {
  // Case is ignored. For another value the target is left untouched, so callers can preset a
  // default.
  if (strcasecmp(value.c_str(), "left") == 0) *align = 0;
  else if (strcasecmp(value.c_str(), "center") == 0) *align = 1;
  else if (strcasecmp(value.c_str(), "right") == 0) *align = 2;
  else return false;
  return true;
}

// Lays a caption out over the table's width, centred.
bool CaptionLayout(ElementRef caption, HZN32MID list, LayoutGlobals* g, int16_t left, int16_t width, int boxHint) {
  const int16_t savedLeft = g->left, savedRight = g->right;
  const uint32_t savedAlign = g->textAlign;
  g->left = left;
  g->right = Clamp16(int32_t{left} + width);
  g->textAlign = 1;
  const int ok = LayoutFlowRange(caption, list, g, nullptr, nullptr, 0, boxHint);
  g->textAlign = savedAlign;
  // Ends the caption's last line while its own bounds still hold; they are put back afterwards,
  // also when the flow failed.
  LayoutLineBreak(list, g, 0, 1, 1, 0, 0);
  g->left = savedLeft;
  g->right = savedRight;
  return ok != 0;
}

}  // namespace

int TableCellAdd(TableRecord* t, const TableCell& cell) { return Append(&t->cells, &t->numCells, cell); }

int TableRowAdd(TableRecord* t, const TableRow& row) { return Append(&t->rows, &t->numRowRecords, row); }

void TableRecordFree(TableRecord* t) {
  DocMemFreeMID(t->cells);
  DocMemFreeMID(t->rows);
  DocMemFreeMID(t->colWidths);
  // The cleared handles and counts leave an empty record, with nothing in it pointing at freed
  // memory.
  t->cells = t->rows = t->colWidths = kNoMID;
  t->numCells = t->numRowRecords = 0;
}

int StyleCssBorderGiven(ElementRef table, LayoutGlobals* g) {
  static const char* const kNames[] = {
      "border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
      "border-top-style", "border-right-style", "border-bottom-style", "border-left-style",
      "border-top-color", "border-right-color", "border-bottom-color", "border-left-color"};
  const StyleContext context = ContextOf(g);
  for (const char* name : kNames)
    if (StyleHasValue(&context, table.pos, Id(name))) return 1;
  return 0;
}

void TableBorderAttrs(ElementRef table, int16_t, LayoutGlobals* g) {
  LayoutTableData& d = g->tableData;
  // One CSS border property is enough to leave all the border attributes unread. The flag also
  // makes TableGeometry leave spacing and padding as they are.
  if (StyleCssBorderGiven(table, g)) {
    d.flags = static_cast<uint8_t>(d.flags | kTableCssBorders);
    return;
  }
  const StyleContext context = ContextOf(g);
  int found = 0;
  const int16_t border = StyleNumber(&context, table.pos, Id("border"), &found);
  // A missing or negative border attribute gives 0 on all four sides. The flag below records that
  // the attribute was there, even for a border of 0.
  const int16_t width = found ? std::max<int16_t>(border, 0) : 0;
  for (int16_t& side : d.border) side = width;
  if (found) d.flags = static_cast<uint8_t>(d.flags | kTableBorderAttr);
  uint32_t colour = 0;
  // The mere presence of bordercolor shuts out the light and dark colours, even when its value
  // cannot be parsed as a colour.
  if (std::optional<std::string> v = StyleLookupNamed(&context, table.pos, "bordercolor")) {
    if (StyleColorText(v->c_str(), &colour)) {
      g->borderColour = colour;
      d.flags = static_cast<uint8_t>(d.flags | kTableBorderColourGiven);
    }
  } else {
    if (std::optional<std::string> light = StyleLookupNamed(&context, table.pos, "bordercolorlight"))
      if (StyleColorText(light->c_str(), &colour)) g->lightColour = colour;
    if (std::optional<std::string> dark = StyleLookupNamed(&context, table.pos, "bordercolordark"))
      if (StyleColorText(dark->c_str(), &colour)) g->darkColour = colour;
  }
}

// Everything in the table's width besides the column contents. With 3 columns, spacing 2, padding
// 1, left and right borders of 1 from the attribute and no table padding, it is 2 * 4 + 1 * 2 * 3
// + 2 + 2 * 3 = 22. Side arrays run top, bottom, left, right. The last term stands for the 2 that
// TableLayout adds to each cell as cellBorder.
int16_t TableChromeWidth(const TableRecord* t, const LayoutGlobals* g) {
  const LayoutTableData& d = g->tableData;
  const int32_t cols = t->columns;
  int32_t w = int32_t{d.cellSpacing} * (cols + 1) + int32_t{d.cellPadding} * 2 * cols + d.padding[2] + d.padding[3];
  if (d.border[2] != 0 || d.border[3] != 0) {
    w += int32_t{d.border[2]} + d.border[3];
    if ((d.flags & kTableBorderAttr) != 0) w += 2 * cols;
  }
  return Clamp16(w);
}

void TableGridBuild(ElementRef table, TableRecord* t, LayoutGlobals* g) {
  GridBuilder b{g, t};
  if (!b.occupancy.ok()) return;
  b.Walk(table, false);
  Assert(b.occupancy.count() == std::max<int>(b.columns, 1), __LINE__, "occupancy size == numCols");
  if (t->rowCount > 0 && b.columns > 0 && !b.failed) {
    TableCell* cells = Cells(t);
    // Rowspans are cut at the last row, so row + rowspan - 1 is a valid row for later steps: a
    // span of 5 in row 1 of 3 becomes 2. This comes before Collapse, which treats cells of rowspan
    // 1 differently.
    if (b.rowSpans)
      for (int i = 0; i < t->numCells; ++i)
        cells[i].rowspan = std::min<int16_t>(cells[i].rowspan, static_cast<int16_t>(t->rowCount - cells[i].row));
    // Without colspans each column has a cell starting in it, so there is nothing to drop.
    if (b.spans) b.Collapse();
  }
  // Zero columns tells TableLayout to give the table up.
  t->columns = b.failed ? 0 : b.columns;
}

void TableGeometry(TableRecord* t, ElementRef table, int16_t contentWidth, int16_t* specified, HZN32MID,
                   LayoutGlobals* g) {
  const StyleContext context = ContextOf(g);
  const StyleFont font = FontOf(g);
  int relative = 0, found = 0;
  const int16_t width = StyleLength(&context, table.pos, Id("width"), &font, kLengthPixels, &relative, &found,
                                    contentWidth, 0);
  *specified = found && width > 0 ? std::min(width, contentWidth) : 0;
  // 0 stands for no usable width; a width beyond the content width was cut down to it.
  t->specifiedWidth = *specified;
  LayoutTableData& d = g->tableData;
  if ((d.flags & kTableCssBorders) == 0) {
    int16_t displayWidth = 0, displayHeight = 0;
    browser_DevOps().DevGetDisplaySize(&displayWidth, &displayHeight);
    // Relative spacing and padding are taken from the smaller of content and display width, so a
    // very wide content area does not inflate them.
    const int32_t base = std::min(contentWidth, displayWidth);
    d.cellSpacing =
        StyleLength(&context, table.pos, Id("cellspacing"), &font, kLengthPixels, &relative, &found, base, kTableSpace);
    d.cellPadding = StyleLength(&context, table.pos, Id("cellpadding"), &font, kLengthPixels, &relative, &found, base, 1);
  }
  TableGridBuild(table, t, g);
  // Needs both the spacing and padding read above and the column count from the grid, so it comes
  // last.
  t->chromeWidth = TableChromeWidth(t, g);
}

// Leaves the widths in t->colWidths, or no handle when they could not be found; that handle is
// what TableLayout checks. The returned sum is taken before the columns are narrowed or widened,
// so it can differ from the stored widths.
int16_t TableColumnWidths(ElementRef table, TableRecord* t, int16_t available, int16_t* contentWidth,
                          int16_t* specified, LayoutGlobals* g, int boxHint) {
  const int columns = t->columns;
  DocMemFreeMID(t->colWidths);
  t->colWidths = kNoMID;
  if (columns <= 0) return 0;
  const LayoutGlobals first = *g;
  Shorts widths(columns), fixed(columns);
  if (!widths.ok() || !fixed.ok()) return 0;
  const HZN32MID list = g->list;
  // Without a list the handlers and flows below measure and add no drawables to the table's list.
  g->list = kNoMID;
  StartOf(g, table);
  g->flags |= kFlowMeasuring;
  // Taken after the table's start handler, so each row starts from the table's style and not from
  // that of the row before.
  const LayoutGlobals second = *g;
  int16_t m = kTableMinColumnWidth;
  const StyleContext context = ContextOf(g);
  int16_t row = -1;
  bool failed = false;
  for (int i = 0; i < t->numCells && !failed; ++i) {
    // A copy, because the flow below may allocate while the cell is in use.
    const TableCell cell = Cells(t)[i];
    if (cell.row != row) {
      row = cell.row;
      if (const TableRow* record = RowRecord(t, row)) {
        LayoutSnapshotRestore(g, &second);
        StartOf(g, record->element);
        // The minimum column width follows the widest font met at the start of a row, plus 2.
        m = std::max<int16_t>(m, Clamp16(int32_t{FontMetricsW(&g->style).width} + 2));
      }
    }
    if (cell.column < 0 || cell.column >= columns) {
      // The rest of the row is passed over as well.
      Assert(false, __LINE__, "cell column < numCols");
      while (i + 1 < t->numCells && Cells(t)[i + 1].row == row) ++i;
      continue;
    }
    const StyleFont font = FontOf(g);
    int relative = 0, found = 0;
    int16_t w = StyleLength(&context, cell.element.pos, Id("width"), &font, kLengthPixels, &relative, &found,
                            *contentWidth, 0);
    const bool isFixed = found && w > 0;
    if (isFixed) {
      // A relative cell width needs something to be relative to, so a table without its own width
      // then claims the whole content width.
      if (*specified == 0 && relative) *specified = *contentWidth;
    } else if (g->inTable < 2) {
      const int16_t x = g->x, y = g->y, left = g->left, right = g->right, cellsInRow = g->cellsInRow;
      const uint8_t inTable = g->inTable;
      const uint32_t noWrap = g->noWrap;
      const int16_t spacing = g->tableData.cellSpacing;
      const LineRecord line = g->line;
      // The cell is measured as if it stood alone: no table around it, no spacing and its own
      // nowrap. All that was changed is put back below, before a failure is acted on.
      g->inTable = 0;
      g->tableData.cellSpacing = 0;
      g->noWrap = static_cast<uint32_t>(cell.nowrap);
      g->cellsInRow = 1;
      int16_t running = 0, widest = 0;
      const int ok = LayoutFlowRange(cell.element, kNoMID, g, &running, &widest, 0, boxHint);
      int32_t measured = widest;
      measured += SideBorder(&context, cell.element, "border-left-width", "border-left-style", "border-left-color", g);
      measured +=
          SideBorder(&context, cell.element, "border-right-width", "border-right-style", "border-right-color", g);
      w = Clamp16(measured);
      g->x = x;
      g->y = y;
      g->left = left;
      g->right = right;
      g->cellsInRow = cellsInRow;
      g->inTable = inTable;
      g->noWrap = noWrap;
      g->tableData.cellSpacing = spacing;
      g->line = line;
      if (!ok) failed = true;
    } else {
      // From inTable 2 up the contents are not measured and the cell claims the whole content
      // width, which bounds the repeated measuring of nested tables.
      w = *contentWidth;
    }
    if (failed) break;
    const int last = std::min<int>(cell.column + cell.colspan, columns);
    int32_t sum = 0;
    for (int c = cell.column; c < last; ++c) sum += widths[c];
    const int span = last - cell.column;
    // A spanning cell is divided by the widths its columns already have, or evenly when they are
    // all 0. A cell of 80 over columns of 30 and 10 asks for 60 and 20; one of 20 asks for 15 and
    // 5, and the columns stay at 30 and 10.
    Shares shares(w, sum == 0 || span == 1 ? span : sum);
    for (int c = cell.column; c < last; ++c) {
      const int16_t share = span == 1 ? w : shares.next(sum == 0 ? 1 : widths[c]);
      widths[c] = std::max(widths[c], share);
      if (isFixed) fixed[c] = std::max(fixed[c], widths[c]);
    }
  }
  // Undoes the start handlers and the measuring flag whether or not measuring worked.
  LayoutSnapshotRestore(g, &first);
  g->list = list;
  if (failed) return 0;

  int32_t used = 0;
  for (int c = 0; c < columns; ++c)
    if (widths[c] > 0) ++used;
  // The least the non-empty columns can take. Columns of width 0 reserve nothing.
  const int32_t reserve = int32_t{m} * used;
  int32_t room = int32_t{*contentWidth} - t->chromeWidth;
  if (room < reserve) {
    // A table that claims the full content width may outgrow it, up to the available width. With
    // chrome 20, reserve 60 and a content width of 70, it is raised to 80 when 100 are available.
    if (*specified == *contentWidth && *specified != 0) {
      *contentWidth = Clamp16(std::min<int32_t>(t->chromeWidth + reserve, available));
      *specified = *contentWidth;
      room = int32_t{*contentWidth} - t->chromeWidth;
    }
    if (room < reserve) {
      // The next thing to give way is decoration: side borders, side padding, spacing and cell
      // padding drop to at most 1. The state was restored above, so these smaller values last, and
      // TableLayout copies tableData after this call to pick them up.
      LayoutTableData& d = g->tableData;
      for (int16_t* v : {&d.cellSpacing, &d.cellPadding, &d.border[2], &d.border[3], &d.padding[2], &d.padding[3]})
        *v = std::min<int16_t>(*v, 1);
      t->chromeWidth = TableChromeWidth(t, g);
      room = int32_t{*contentWidth} - t->chromeWidth;
    }
    // No widths are stored, so the table falls back to plain flow.
    if (room < reserve) return 0;
  }
  // With no specified width this is minus the chrome, so a non-negative chrome rules out the
  // widening branch below.
  const int32_t target = int32_t{*specified} - t->chromeWidth;
  int32_t fixedSum = 0, fixedCount = 0, total = 0;
  for (int c = 0; c < columns; ++c) {
    if (fixed[c] < 1) {
      if (widths[c] >= 1 && widths[c] < m) widths[c] = m;
    } else {
      fixed[c] = std::max(fixed[c], m);
      // A fixed column returns to its fixed width even where a later measured cell had widened it,
      // but not below the minimum.
      widths[c] = fixed[c];
      fixedSum += fixed[c];
      ++fixedCount;
    }
    total += widths[c];
  }
  total = std::max<int32_t>(total, 1);
  Assert(fixedSum <= total, __LINE__, "fixedSum <= total");
  const int32_t minimums = int32_t{m} * (columns - fixedCount);
  if (room < total) {
    // Fixed widths are given up when they do not fit beside the minimums. Each non-empty column
    // then gets the minimum plus a share of the rest: with room 100, minimum 10 and widths 150 and
    // 50, the 80 left split into 60 and 20, giving 70 and 30.
    if (fixedCount == 0 || room - minimums < fixedSum) {
      Spread(widths.data(), columns, room - reserve, total, m, [&](int c) { return widths[c] > 0; });
    } else if (total == fixedSum) {
      // Cannot hold here: the room covers fixedSum and the minimums, yet is less than total, so
      // total must exceed fixedSum.
      Assert(false, __LINE__, "total != fixedSum");
    } else {
      // The fixed columns keep their widths, and the others share what is left above their
      // minimums.
      Spread(widths.data(), columns, room - fixedSum - minimums, total - fixedSum, m,
             [&](int c) { return fixed[c] < 1 && widths[c] > 0; });
    }
  } else if (total < target) {
    // Widening spares the fixed columns unless there is nothing else to widen. For a target of 200
    // with 80 fixed, flexible columns of 30 and 10 grow to 90 and 30.
    if (total == fixedSum)
      Spread(widths.data(), columns, target, total, 0, [](int) { return true; });
    else
      Spread(widths.data(), columns, target - fixedSum, total - fixedSum, 0, [&](int c) { return fixed[c] < 1; });
  }
  t->colWidths = widths.release();
  return Clamp16(total);
}

// The align attribute is either one keyword for the table, stored in align, or a string of column
// letters, returned as a handle the caller must release. found is 1 in both cases, so the caller
// tells them apart by the handle.
HZN32MID TableAlign(ElementRef table, LayoutGlobals* g, uint32_t* align, uint32_t* valign, int* found) {
  *found = 0;
  const StyleContext context = ContextOf(g);
  int32_t code = 0;
  if (StyleVerticalAlign(&context, table.pos, &code, Id("valign"))) *valign = static_cast<uint32_t>(code);
  std::optional<std::string> value = StyleValueText(&context, table.pos, kAttrAlign);
  if (!value || value->empty()) return kNoMID;
  *found = 1;
  if (AlignOf(*value, align)) return kNoMID;
  return MemNewStringMID(value->c_str());
}

void TableColumnAlign(HZN32MID letters, int index, uint32_t* align) {
  if (letters == kNoMID) return;
  const char* text = static_cast<const char*>(HZN32GetMIDData(letters));
  // Cells beyond the end of the string keep the alignment they came with. For LRC, index 1 gives
  // right and index 3 changes nothing.
  if (index < 0 || static_cast<size_t>(index) >= std::strlen(text)) return;
  switch (text[index]) {
    case 'C': case 'c': *align = 1; break;
    case 'R': case 'r': *align = 2; break;
    default: *align = 0; break;
  }
}

void TableRowAlign(const TableRecord* t, int16_t row, LayoutGlobals* g, uint32_t* valign, int* alignFound,
                   uint32_t* align) {
  *valign = 4;
  *alignFound = 0;
  // Here the record is taken by position, not searched for, which holds while records are added in
  // row order; the check below guards that.
  const TableRow* rows = Rows(t);
  if (rows == nullptr || row < 0 || row >= t->numRowRecords) return;
  const TableRow& record = rows[row];
  if (record.row != row || record.element.kind != kKindTableRow) {
    Assert(false, __LINE__, "row record is the tr of the row");
    return;
  }
  const StyleContext context = ContextOf(g);
  int32_t code = 0;
  // The valign attribute comes first and the vertical-align property second; with neither, the 4
  // set above stands, which TableCellsVAlign treats as centred.
  if (StyleVerticalAlign(&context, record.element.pos, &code, Id("valign")) ||
      StyleVerticalAlign(&context, record.element.pos, &code, kPropVerticalAlign))
    *valign = static_cast<uint32_t>(code);
  if (std::optional<std::string> value = StyleValueText(&context, record.element.pos, kAttrAlign))
    if (AlignOf(*value, align)) *alignFound = 1;
}

void CaptionAlign(ElementRef caption, LayoutGlobals* g, int* bottom) {
  const StyleContext context = ContextOf(g);
  *bottom = StyleAttrEquals(&context, caption.pos, kAttrAlign, "bottom", nullptr);
}

// Runs once all row bottoms are known, since a cell with a rowspan depends on rows laid out after
// it. It stretches cell backgrounds to the bottom of the cell's last row and moves contents down
// inside the free space.
void TableCellsVAlign(const TableRecord* t, HZN32MID list, LayoutGlobals* g, int16_t tableTop,
                      const int16_t* rowBottoms) {
  DisplayList* dl = ListOf(list);
  if (dl == nullptr) return;
  const LayoutTableData& d = g->tableData;
  const TableCell* cells = Cells(t);
  for (int i = 0; i < t->numCells; ++i) {
    const TableCell& cell = cells[i];
    const int lastRow = cell.row + cell.rowspan - 1;
    if (lastRow >= t->rowCount || cell.contentIndex < 0) continue;
    if (cell.boxIndex >= 0 && cell.boxIndex < dl->m_numElems) {
      DrawableHeader* box = DrawableAt(DispListItemAt(dl, cell.boxIndex));
      if (box != nullptr && box->m_type == kTypeBackground) box->m_height = Clamp16(int32_t{rowBottoms[lastRow]} - box->m_y);
    }
    if (cell.valign != 4 && cell.valign != 6 && cell.valign != 7) continue;
    int32_t space = 0;
    if (cell.row > 0) {
      if (rowBottoms[cell.row - 1] < 1) continue;
      // With the row above ending at 40, this one at 100 and spacing 2, the space is 58. Contents
      // 18 high move down by 20 for code 4 and by 40 for codes 6 and 7.
      space = int32_t{rowBottoms[lastRow]} - rowBottoms[cell.row - 1] - d.cellSpacing;
    } else {
      space = int32_t{rowBottoms[lastRow]} - tableTop - d.border[0] - d.padding[0] - d.cellSpacing;
    }
    const int32_t shift = cell.valign == 4 ? (space - cell.contentHeight) / 2 : space - cell.contentHeight;
    if (shift < 1) continue;
    // A cell's drawables run from its contentIndex up to the box or contents of the next cell that
    // has any, or to the end of the list. This holds because cells are flowed in list order. The
    // cell's own box lies before contentIndex and stays put.
    int end = dl->m_numElems;
    for (int k = i + 1; k < t->numCells; ++k)
      if (cells[k].contentIndex >= 0) {
        end = std::min<int>(cells[k].boxIndex >= 0 ? cells[k].boxIndex : cells[k].contentIndex, end);
        break;
      }
    for (int k = cell.contentIndex; k < end; ++k) DrawableMoveY(DispListItemAt(dl, k), Clamp16(shift));
  }
}

int16_t TableLayout(ElementRef table, HZN32MID list, LayoutGlobals* g, int boxHint) {
  // Too deep a table gives 0 and not -1, so TableInlineLayout does not walk its children as plain
  // flow either.
  if (g->tableDepth >= kTableMaxDepth) return 0;
  const HZN32MID outerList = g->list;
  g->list = list;
  LayoutLineBreak(list, g, 0, 1, 1, 1, 0);
  if (g->textIndent != 0 && g->x >= g->textIndent) g->x = static_cast<int16_t>(g->x - g->textIndent);
  ++g->tableDepth;
  const int16_t depth = g->tableDepth;
  // Taken after the depth was raised, so restoring it brings back the raised depth, which the end
  // of the function checks and lowers.
  const LayoutGlobals snapshot = *g;
  const int16_t contentWidth = Clamp16(int32_t{g->right} - g->left);
  TableRecord t{};
  // Stays -1 on each early return from the lambda below; the cleanup after the lambda runs on all
  // of those paths.
  int32_t result = -1;
  int32_t columnSum = 0;
  HZN32MID letters = kNoMID;
  Shorts* rowBottoms = nullptr;

  g->marqueeElement = 0;
  TableBorderAttrs(table, contentWidth, g);
  g->boxIndex = -1;
  // Cleared before the start handler, so a box found there later is this table's and not one of a
  // surrounding table.
  g->tableData.box.set(kNoMID);
  StartOf(g, table);
  const LayoutTableData& d = g->tableData;
  g->right = Clamp16(int32_t{g->right} - d.margin[2] - d.margin[3]);
  g->left = Clamp16(int32_t{g->left} + d.margin[2]);
  g->y = Clamp16(int32_t{g->y} + d.margin[0]);
  int16_t innerWidth = Clamp16(int32_t{contentWidth} - d.margin[2] - d.margin[3]);
  int16_t specified = 0;
  [&] {
    TableGeometry(&t, table, innerWidth, &specified, list, g);
    if (t.rowCount <= 0 || t.columns <= 0) return;
    TableColumnWidths(table, &t, contentWidth, &innerWidth, &specified, g, boxHint);
    if (Widths(&t) == nullptr) return;
    // The table's own spacing, padding and borders (a row's start may
    // change the state's).
    const LayoutTableData tab = g->tableData;
    for (int c = 0; c < t.columns; ++c) columnSum += Widths(&t)[c];
    t.columnSum = Clamp16(columnSum);
    // Measured only: the width the columns and their chrome take.
    if (list == kNoMID || columnSum < 0) {
      result = 0;
      return;
    }
    // Placed by its alignment.
    uint32_t align = g->textAlign, valign = 4;
    int alignFound = 0;
    letters = TableAlign(table, g, &align, &valign, &alignFound);
    // Column letters say nothing about the table itself, so it then follows the surrounding
    // alignment.
    if (!alignFound || letters != kNoMID) align = snapshot.textAlign;
    // In bounds 200 wide, columns of 120 and chrome of 20 leave 60: a centred table moves in by
    // 30, a right-aligned one by 60. An overfull table stays at the left edge.
    const int32_t free = int32_t{g->right} - g->left - columnSum - t.chromeWidth;
    int32_t offset = align == 1 ? free / 2 : align == 2 ? free : 0;
    if (offset < 0) offset = 0;
    g->left = Clamp16(g->left + offset);
    if (DrawableHeader* box = DrawableAt(g->tableData.box.get())) box->m_x = g->left;
    t.chromeWidth = TableChromeWidth(&t, g);
    const int16_t tableLeft = g->left;
    const int16_t outerWidth = Clamp16(columnSum + t.chromeWidth);
    int captionBottom = 0;
    if (!ElementRefEmpty(t.caption)) CaptionAlign(t.caption, g, &captionBottom);
    if (!ElementRefEmpty(t.caption) && !captionBottom && !CaptionLayout(t.caption, list, g, tableLeft, outerWidth, boxHint))
      return;
    const int16_t tableTop = g->y;

    const int16_t cellBorder = (tab.flags & kTableBorderAttr) != 0 && BordersAnySide(tab) ? 2 : 0;
    g->y = Clamp16(int32_t{g->y} + tab.border[0] + tab.padding[0] + tab.cellSpacing);
    g->left = Clamp16(int32_t{g->left} + tab.cellSpacing);
    g->right = Clamp16(int32_t{g->right} - tab.cellSpacing);
    rowBottoms = new Shorts(t.rowCount);
    if (!rowBottoms->ok()) return;
    Shorts& bottoms = *rowBottoms;
    const uint32_t surroundingAlign = snapshot.textAlign;
    // Index of the next cell to lay out. It moves along with the row and column loops, which works
    // because the cell list is ordered by row and then column.
    int next = 0;
    for (int16_t r = 0; r < t.rowCount; ++r) {
      const int16_t rowTop = g->y;
      const LayoutGlobals rowSnapshot = *g;
      if (const TableRow* record = RowRecord(&t, r)) StartOf(g, record->element);
      g->left = Clamp16(int32_t{tableLeft} + tab.padding[2] + tab.border[2] + tab.cellSpacing);
      // Starts from what cells with a rowspan ending in this row already need. An untouched bottom
      // is 0, and the minimum of border and padding then takes over.
      int32_t rowHeight = std::max<int32_t>(int32_t{bottoms[r]} - rowTop, cellBorder + 2 * int32_t{tab.cellPadding});
      uint32_t rowValign = 4, rowAlign = surroundingAlign;
      int rowAlignFound = 0;
      TableRowAlign(&t, r, g, &rowValign, &rowAlignFound, &rowAlign);
      if (!rowAlignFound) rowAlign = surroundingAlign;
      g->cellsInRow = 0;
      int indexInRow = 0;
      for (int16_t c = 0; c < t.columns; ++c) {
        const TableCell* cells = Cells(&t);
        if (next < t.numCells && cells[next].row == r && cells[next].column == c) {
          const TableCell cell = cells[next];
          // Header cells are centred unless the table or the row gave an alignment. Column
          // letters, applied next, override both and go by the cell's position in its row, not by
          // its grid column.
          g->textAlign = cell.element.kind == kKindTableHeader && !alignFound && !rowAlignFound ? 1 : rowAlign;
          TableColumnAlign(letters, indexInRow, &g->textAlign);
          const StyleContext context = ContextOf(g);
          int32_t valignCode = static_cast<int32_t>(rowValign);
          if (!StyleVerticalAlign(&context, cell.element.pos, &valignCode, Id("valign")))
            StyleVerticalAlign(&context, cell.element.pos, &valignCode, kPropVerticalAlign);
          // The cell's right edge takes in border and padding for each column covered, and the
          // spacing between them. Widths 30 and 20 with border 2, padding 1 and spacing 3 give 34
          // + 24 + 3 = 61.
          int32_t right = g->left;
          for (int k = c; k < c + cell.colspan && k < t.columns; ++k) {
            right += int32_t{Widths(&t)[k]} + cellBorder + 2 * int32_t{tab.cellPadding};
            if (k > c) right += tab.cellSpacing;
          }
          g->right = Clamp16(right);
          // Reset for each cell, so a box index seen after the flow belongs to this cell.
          g->boxIndex = -1;
          g->tableDepth = depth;
          const uint32_t noWrap = g->noWrap;
          if (cell.nowrap) g->noWrap = 1;
          const int before = ListOf(list)->m_numElems;
          if (!LayoutFlowRange(cell.element, list, g, nullptr, nullptr, 0, boxHint)) return;
          g->noWrap = noWrap;
          if (BordersAnySide(g->tableData) && g->boxIndex < 0)
            g->boxIndex = static_cast<int16_t>(layout_Neighbours().LayoutCellBoxAdd(
                g, cell.element.pos, cell.element.kind, Clamp16(right - g->left)));
          // Looked up afresh, because the flow may have allocated since the copy was made.
          TableCell& stored = Cells(&t)[next];
          stored.boxIndex = g->boxIndex;
          stored.contentIndex = g->boxIndex >= 0 ? static_cast<int16_t>(g->boxIndex + 1) : static_cast<int16_t>(before);
          stored.valign = valignCode;
          LayoutLineBreak(list, g, 0, 1, 1, 0, 0);
          // Measured after the line break, so the cell's last line is included.
          stored.contentHeight = std::max<int16_t>(stored.contentHeight, Clamp16(int32_t{g->y} - rowTop));
          // A cell spanning several rows does not raise its first row. Its need goes into the
          // bottom of its last row and counts when that row is reached.
          if (stored.rowspan == 1) rowHeight = std::max<int32_t>(rowHeight, stored.contentHeight);
          const int lastRow = r + stored.rowspan - 1;
          if (lastRow < t.rowCount) bottoms[lastRow] = std::max(bottoms[lastRow], g->y);
          ++next;
          ++indexInRow;
        }
        // Done for each column, also one held by a span from above or from the left, so the next
        // cell starts at the row's top and at its own left edge.
        g->x = 0;
        g->y = rowTop;
        g->left = Clamp16(int32_t{g->left} + Widths(&t)[c] + tab.cellSpacing + 2 * int32_t{tab.cellPadding} + cellBorder);
      }
      // A cell the grid could not place is left out.
      while (next < t.numCells && Cells(&t)[next].row <= r) ++next;
      if (rowHeight < 0) rowHeight = kLayoutMaxY;
      LayoutSnapshotRestore(g, &rowSnapshot);
      // Written before the next row starts; TableCellsVAlign reads the bottom of the row above as
      // the top limit of a cell.
      bottoms[r] = std::max<int16_t>(bottoms[r], Clamp16(rowTop + rowHeight));
      LayoutLineBreak(list, g, Clamp16(rowTop + rowHeight + tab.cellSpacing), 1, 0, 0, 0);
      ++g->rowsDone;
    }
    // Comes before the bottom caption is added: the last cell's drawables are taken to reach the
    // end of the list, and a caption there would be moved along with them.
    TableCellsVAlign(&t, list, g, tableTop, bottoms.data());
    g->left = Clamp16(int32_t{g->left} - tab.cellSpacing);
    g->right = Clamp16(int32_t{g->right} + tab.cellSpacing);
    g->current = table;
    LayoutElementHandlerOf(table.kind).end(g, table);
    if (DrawableHeader* box = DrawableAt(g->tableData.box.get())) {
      if (box->m_type == kTypeBackground) {
        // The table's background gets its final place and size here, since its height is not known
        // until the rows are done.
        box->m_y = tableTop;
        box->m_width = outerWidth;
        box->m_height = Clamp16(int32_t{g->y} - tableTop - tab.margin[1]);
      }
    }
    LayoutLineBreak(list, g, 0, 1, 1, 1, 0);
    if (!ElementRefEmpty(t.caption) && captionBottom &&
        !CaptionLayout(t.caption, list, g, tableLeft, outerWidth, boxHint))
      return;
    result = 0;
  }();
  delete rowBottoms;
  if (letters != kNoMID) HZN32MemDecUseCount(letters);
  // The position and the row count are results of the layout, so they are carried past the restore
  // that undoes everything else.
  const int16_t y = g->y, rowsDone = g->rowsDone;
  LayoutSnapshotRestore(g, &snapshot);
  g->y = y;
  g->rowsDone = rowsDone;
  Assert(g->tableDepth == depth, __LINE__, "tableDepth == depth");
  --g->tableDepth;
  g->list = outerList;
  const int16_t chrome = t.chromeWidth;
  TableRecordFree(&t);
  if (result < 0) return -1;
  return Clamp16(columnSum + chrome);
}

namespace {

// A table laid out as a whole; its children are walked as plain flow only
// when it could not be.
int TableInlineLayout(LayoutGlobals* g, ElementRef element) {
  const uint32_t noWrap = g->noWrap;
  // A nowrap setting around the table must not reach its cells; each cell sets its own.
  g->noWrap = 0;
  const int16_t result = TableLayout(element, g->list, g, 0);
  g->noWrap = noWrap;
  if (result >= 0) return 0;
  LayoutLineBreak(g->list, g, 0, 0, 0, 1, 0);
  return 1;
}

}  // namespace

void TableHandlersInstall() {
  // Starts from the handler already installed and replaces one entry. The start and end handlers
  // stay, and TableLayout calls them itself.
  LayoutElementHandler h = LayoutElementHandlerOf(kKindTable);
  h.inlineLayout = TableInlineLayout;
  LayoutSetElementHandler(kKindTable, h);
}
