// Tables: the grid of rows and cells (row groups, captions, column and
// row spans), the table's width, borders, spacing and padding, the column
// widths from the cells' given widths and measured content, and the
// layout of each cell inside its columns with rows sized and cell content
// aligned vertically.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/layout/layout_walk.h"

// Limits of the grid.
inline constexpr int16_t kTableMaxColspan = 15;
inline constexpr int16_t kTableMaxRowspan = 1000;
inline constexpr int16_t kTableMaxColumn = 225;
// Tables laid out inside each other (tableDepth 0 to 4 on entry).
inline constexpr int16_t kTableMaxDepth = 5;
inline constexpr int16_t kTableMinColumnWidth = 6;

// Flags of the layout state's table data: the border attribute applied, a
// bordercolor attribute given, the table carries CSS borders.
inline constexpr uint8_t kTableBorderAttr = 0x01;
inline constexpr uint8_t kTableBorderColourGiven = 0x02;
inline constexpr uint8_t kTableCssBorders = 0x04;


struct TableCell {
  int16_t row;
  int16_t column;
  int16_t colspan;   // 1..15
  int16_t rowspan;   // 1..1000, cut to the rows below
  int16_t boxIndex;  // the cell box's display-list index, -1 none
  int16_t contentIndex;  // the first content index, -1 until laid out
  int16_t contentHeight;
  int32_t valign;
  ElementRef element;
  int32_t nowrap;
};

struct TableRow {
  int16_t row;
  ElementRef element;
};

struct TableRecord {
  int16_t specifiedWidth;  // 0 when not given
  int16_t numCells;
  int16_t numRowRecords;
  HZN32MID cells;      // TableCell[numCells]
  HZN32MID rows;       // TableRow[numRowRecords]
  HZN32MID colWidths;  // int16_t[columns]; none when the widths do not fit
  int16_t columnSum;
  int16_t columns;
  int16_t rowCount;
  int16_t chromeWidth;
  ElementRef caption;  // kind 0 when there is none
};

// Lays a table out at the pen (no list: measures only). The outer width,
// 0 when nested too deep, -1 when it cannot be laid out.
int16_t TableLayout(ElementRef table, HZN32MID list, LayoutGlobals* g, int boxHint);
// Reads width, spacing and padding, builds the grid and the chrome width.
void TableGeometry(TableRecord* t, ElementRef table, int16_t contentWidth, int16_t* specified, HZN32MID list,
                   LayoutGlobals* g);
void TableGridBuild(ElementRef table, TableRecord* t, LayoutGlobals* g);
// The column widths into the record (none when they do not fit); the
// total before the final distribution. The content and specified widths
// may be widened to the available width.
int16_t TableColumnWidths(ElementRef table, TableRecord* t, int16_t available, int16_t* contentWidth,
                          int16_t* specified, LayoutGlobals* g, int boxHint);
int16_t TableChromeWidth(const TableRecord* t, const LayoutGlobals* g);
void TableBorderAttrs(ElementRef table, int16_t contentWidth, LayoutGlobals* g);
// The table's alignment (found: 1 when given) and, for an align value
// that is none of left, right, center, the per-column letters.
HZN32MID TableAlign(ElementRef table, LayoutGlobals* g, uint32_t* align, uint32_t* valign, int* found);
// The alignment a column letter gives the cell at an index of its row
// (unchanged past the letters).
void TableColumnAlign(HZN32MID letters, int index, uint32_t* align);
void TableRowAlign(const TableRecord* t, int16_t row, LayoutGlobals* g, uint32_t* valign, int* alignFound,
                   uint32_t* align);
// 1 when the caption goes under the table.
void CaptionAlign(ElementRef caption, LayoutGlobals* g, int* bottom);
void TableCellsVAlign(const TableRecord* t, HZN32MID list, LayoutGlobals* g, int16_t tableTop,
                      const int16_t* rowBottoms);
int TableCellAdd(TableRecord* t, const TableCell& cell);
int TableRowAdd(TableRecord* t, const TableRow& row);
// Releases the record's lists.
void TableRecordFree(TableRecord* t);
// 1 when the table carries CSS borders (then its border attributes are
// not used).
int StyleCssBorderGiven(ElementRef table, LayoutGlobals* g);

// Sets the table kinds' rows of the element handler table.
void TableHandlersInstall();
