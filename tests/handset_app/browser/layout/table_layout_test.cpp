#include "handset_app/browser/layout/table_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {


class TableTest : public layout_testing::PageLayoutFixture {
 protected:
  void TearDown() override {
    CloseDoc();
    PageLayoutFixture::TearDown();
  }

  void Open(const std::string& source) {
    CloseDoc();
    PageLayoutFixture::Open(source);
  }

  // Lays the page out; the flow width.
  int16_t Layout(int16_t width = 124) {
    DispListClear(List(), 0, 0);
    LayoutRequest request{};
    request.kind = kLayoutNestedPage;
    request.width = width;
    request.height = 100;
    request.fresh = 1;
    EXPECT_EQ(LayoutPage(list, ElementRef{}, &deck, &request), 1);
    return List()->viewport.width;
  }

  // One line per drawable: type, x on the page (its line's left edge and
  // its own x), y, width, height and a string's text.
  std::vector<std::string> Dump() const {
    std::vector<std::string> out;
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      const DrawableHeader* h = DrawableAt(d);
      std::ostringstream line;
      line << h->m_type << " " << h->m_lineLeft + h->m_x << " " << h->m_y << " " << h->m_width << " " << h->m_height;
      if (h->m_type == kTypeString) line << " \"" << DrawTextChars(DrawableRun(d)) << "\"";
      out.push_back(line.str());
    }
    return out;
  }
  static std::string Str(int x, int y, int w, int h, const std::string& text) {
    std::ostringstream line;
    line << kTypeString << " " << x << " " << y << " " << w << " " << h << " \"" << text << "\"";
    return line.str();
  }

  // A layout state over the open page (no list), for the table's parts.
  void Globals(int16_t width) {
    CloseDoc();
    doc = LayoutDocOpen(&deck);
    ASSERT_NE(doc, nullptr);
    LayoutGlobalsInit(&g, width, kLayoutNestedPage);
    g.doc = doc;
    globals = true;
  }
  void CloseDoc() {
    if (globals) LayoutGlobalsFree(&g);
    globals = false;
    LayoutDocClose(doc);
    doc = nullptr;
  }
  // The n-th element of a kind in document order.
  ElementRef Find(uint8_t kind, int n = 0) const {
    ElementRef found{};
    std::function<bool(ElementRef)> visit = [&](ElementRef e) {
      for (; !ElementRefEmpty(e); e = NodeNextSibling(e, doc)) {
        if (e.kind == kind && n-- == 0) {
          found = e;
          return true;
        }
        if (visit(NodeFirstChild(e, doc))) return true;
      }
      return false;
    };
    visit(LayoutDocRoot(doc));
    return found;
  }

  struct Grid {
    int columns, rows;
    std::vector<std::vector<int>> cells;  // row, column, colspan, rowspan
    bool caption;
  };
  Grid GridOf(const std::string& source) {
    Open(source);
    Globals(124);
    TableRecord t{};
    TableGridBuild(Find(kKindTable), &t, &g);
    Grid grid{t.columns, t.rowCount, {}, !ElementRefEmpty(t.caption)};
    const auto* cells = static_cast<const TableCell*>(HZN32GetMIDData(t.cells));
    for (int i = 0; i < t.numCells; ++i)
      grid.cells.push_back({cells[i].row, cells[i].column, cells[i].colspan, cells[i].rowspan});
    TableRecordFree(&t);
    return grid;
  }

  // The column widths of the page's first table at a content width.
  std::vector<int> Widths(const std::string& source, int16_t width, int16_t* specified = nullptr,
                          int16_t* content = nullptr, int16_t available = 0) {
    if (available == 0) available = width;
    Open(source);
    Globals(width);
    const ElementRef table = Find(kKindTable);
    TableRecord t{};
    int16_t spec = 0, inner = width;
    TableBorderAttrs(table, width, &g);
    TableGeometry(&t, table, width, &spec, kNoMID, &g);
    TableColumnWidths(table, &t, available, &inner, &spec, &g, 0);
    std::vector<int> out;
    if (t.colWidths != kNoMID)
      for (int c = 0; c < t.columns; ++c) out.push_back(static_cast<const int16_t*>(HZN32GetMIDData(t.colWidths))[c]);
    if (specified != nullptr) *specified = spec;
    if (content != nullptr) *content = inner;
    TableRecordFree(&t);
    return out;
  }

  int16_t MinColumn() const {
    TextStyle font{};
    FontRecordDefault(kKindBody, kLayoutNestedPage, &font);
    return static_cast<int16_t>(std::max<int>(kTableMinColumnWidth, FontMetricsW(&font).width + 2));
  }
  int16_t BodyW(const std::string& text) const {
    TextStyle font{};
    FontRecordDefault(kKindBody, kLayoutNestedPage, &font);
    int16_t w = 0, h = 0, b = 0;
    browser_DevOps().DevIFontTextMeasure(text.c_str(), static_cast<int32_t>(text.size()), &font, &w, &h, &b);
    return w;
  }

  LayoutDoc* doc = nullptr;
  LayoutGlobals g{};
  bool globals = false;
};

std::string Page(const std::string& body) { return "<html><body>" + body + "</body></html>"; }

TEST_F(TableTest, TheGridTakesSpansWithinTheirLimits) {
  struct Case {
    const char* what;
    std::string table;
    int columns, rows;
    std::vector<std::vector<int>> cells;
  };
  const Case cases[] = {
      {"a colspan of 0 counts as 1", "<tr><td colspan='0'>a</td><td>b</td></tr>", 2, 1, {{0, 0, 1, 1}, {0, 1, 1, 1}}},
      {"a colspan of 40 counts as 15", "<tr><td colspan='40'>a</td><td>b</td></tr><tr><td>c</td></tr>", 2, 2,
       // Only columns 0 and 15 start a cell: the grid collapses to them;
       // the first cell loses the 14 columns where nothing starts.
       {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}}},
      {"a rowspan of 5000 counts as 1000, cut to the rows below",
       "<tr><td rowspan='5000'>a</td><td>b</td></tr><tr><td>c</td></tr>", 2, 2, {{0, 0, 1, 2}, {0, 1, 1, 1}, {1, 1, 1, 1}}},
      {"row groups are entered once", "<thead><tr><td>a</td></tr></thead><tbody><tr><td>b</td><td>c</td></tr></tbody>", 2, 2,
       {{0, 0, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}}},
      {"the table collapses to the columns where cells start",
       "<tr><td colspan='3'>a</td></tr><tr><td colspan='3'>b</td></tr>", 1, 2, {{0, 0, 1, 1}, {1, 0, 1, 1}}},
      {"a last cell keeps a span that fits", "<tr><td>a</td><td colspan='2'>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr>",
       3, 2, {{0, 0, 1, 1}, {0, 1, 2, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 2, 1, 1}}},
      {"no rows", "<caption>c</caption>", 0, 0, {}},
  };
  for (const Case& c : cases) {
    const Grid grid = GridOf(Page("<table>" + c.table + "</table>"));
    EXPECT_EQ(grid.columns, c.columns) << c.what;
    EXPECT_EQ(grid.rows, c.rows) << c.what;
    EXPECT_EQ(grid.cells, c.cells) << c.what;
  }
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

TEST_F(TableTest, OnlyACaptionBeforeTheFirstRowIsKept) {
  EXPECT_TRUE(GridOf(Page("<table><caption>c</caption><tr><td>a</td></tr></table>")).caption);
  EXPECT_FALSE(GridOf(Page("<table><tr><td>a</td></tr><caption>c</caption></table>")).caption);
}

TEST_F(TableTest, ColumnWidthsFromContentAndGivenWidths) {
  const int m = MinColumn();
  const int w = BodyW("wide words");
  ASSERT_GT(w, m);
  // Auto widths: the measured content, narrow columns raised to the least
  // width.
  EXPECT_EQ(Widths(Page("<table><tr><td>wide words</td><td>i</td></tr></table>"), 120),
            (std::vector<int>{w, m}));
  // Fixed widths that fit are kept.
  EXPECT_EQ(Widths(Page("<table><tr><td width='40'>a</td><td width='30'>b</td></tr></table>"), 120),
            (std::vector<int>{40, 30}));
  // A spanning cell spreads over the columns it covers, the remainder
  // carried from column to column.
  EXPECT_EQ(Widths(Page("<table><tr><td colspan='3' width='41'>a</td></tr><tr><td>x</td><td>y</td><td>z</td></tr>"
                        "</table>"),
                   120),
            (std::vector<int>{13, 14, 14}));
  // A given table width grows the columns in proportion (chrome 7, target
  // 100), the fixed ones kept.
  ASSERT_EQ(m, 13);
  ASSERT_EQ(BodyW("bb"), 16);
  EXPECT_EQ(Widths(Page("<table width='107'><tr><td>a</td><td>bb</td></tr></table>"), 120),
            (std::vector<int>{44, 56}));
  EXPECT_EQ(Widths(Page("<table width='107'><tr><td width='20'>a</td><td>bb</td></tr></table>"), 120),
            (std::vector<int>{20, 80}));
  // Too little room: the auto column gives way while the fixed one fits.
  EXPECT_EQ(Widths(Page("<table><tr><td width='40'>a</td><td>" + std::string(60, 'w') + "</td></tr></table>"), 100),
            (std::vector<int>{40, 100 - 7 - 40}));
}

TEST_F(TableTest, FixedColumnsThatDoNotFitShrinkInProportionWithoutOverflow) {
  const int m = MinColumn();
  // Chrome: spacing 1 x 3 + padding 1 x 2 x 2 = 7.
  const int room = 120 - 7;
  // Widths whose products with the room pass 16 bits.
  const std::vector<int> widths =
      Widths(Page("<table><tr><td width='2000'>a</td><td width='1000'>b</td></tr></table>"), 120);
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(widths[0] + widths[1], room);
  const int share = room - 2 * m;
  EXPECT_EQ(widths[0], share * 2000 / 3000 + m);
  EXPECT_EQ(widths[1], room - widths[0]);
}

TEST_F(TableTest, AFullWidthTableWithTooLittleRoomTakesTheAvailableWidth) {
  const int m = MinColumn();
  std::string row;
  for (int i = 0; i < 6; ++i) row += "<td>x</td>";
  // Six columns need 6 m beside their chrome (spacing 7, padding 12): more
  // than the 60 pixels inside the margins, less than the 120 around them.
  const int chrome = 7 + 12;
  ASSERT_GT(chrome + 6 * m, 60);
  ASSERT_LE(chrome + 6 * m, 120);
  int16_t specified = 0, content = 0;
  const std::vector<int> widths =
      Widths(Page("<table width='100%'><tr>" + row + "</tr></table>"), 60, &specified, &content, 120);
  EXPECT_EQ(content, chrome + 6 * m);
  EXPECT_EQ(specified, content);
  EXPECT_EQ(widths, std::vector<int>(6, m));
  // Without the full width it fails where it stands.
  EXPECT_TRUE(Widths(Page("<table><tr>" + row + "</tr></table>"), 60, nullptr, nullptr, 120).empty());
}

TEST_F(TableTest, AWideTableLosesItsChromeBeforeItFails) {
  const int m = MinColumn();
  // Five columns that fit once spacing, padding and borders are 1.
  std::string row;
  for (int i = 0; i < 5; ++i) row += "<td>x</td>";
  const int16_t width = static_cast<int16_t>(5 * m + 6 + 10 + 2 + 10 + 1);
  const std::vector<int> widths =
      Widths(Page("<table border='3' cellspacing='5' cellpadding='5'><tr>" + row + "</tr></table>"), width);
  ASSERT_EQ(widths.size(), 5u);
  EXPECT_EQ(g.tableData.cellSpacing, 1);
  EXPECT_EQ(g.tableData.cellPadding, 1);
  EXPECT_EQ(g.tableData.border[2], 1);
  EXPECT_EQ(g.tableData.border[3], 1);
  // Past even that, there are no widths.
  row.clear();
  for (int i = 0; i < 40; ++i) row += "<td>x</td>";
  EXPECT_TRUE(Widths(Page("<table><tr>" + row + "</tr></table>"), 124).empty());
}

// The text alignment each cell starts with, in document order.
std::vector<uint32_t>& CellAligns() {
  static std::vector<uint32_t> aligns;
  return aligns;
}
void RecordCellAlign(uint8_t kind) {
  LayoutElementHandler h = LayoutElementHandlerOf(kind);
  h.start = [](LayoutGlobals* g, ElementRef) {
    if ((g->flags & kFlowMeasuring) == 0 && g->list != kNoMID) CellAligns().push_back(g->textAlign);
  };
  LayoutSetElementHandler(kind, h);
}

TEST_F(TableTest, CellsTakeTheirAlignmentFromTheTableTheRowAndTheirKind) {
  struct Case {
    const char* table;
    std::vector<uint32_t> aligns;  // left 0, centre 1, right 2
  };
  const Case cases[] = {
      // Letters align the first cells of every row; later cells keep the
      // row's alignment.
      {"<table align='LCR'><tr><td>1</td><td>2</td><td>3</td><td>4</td></tr><tr><td>5</td></tr></table>",
       {0, 1, 2, 0, 0}},
      {"<table align='lcr'><tr align='right'><td>1</td><td>2</td><td>3</td><td>4</td></tr></table>", {0, 1, 2, 2}},
      // Header cells are centred unless the table or the row aligns.
      {"<table><tr><th>h</th><td>d</td></tr></table>", {1, 0}},
      {"<table><tr align='right'><th>h</th><td>d</td></tr></table>", {2, 2}},
      {"<table align='left'><tr><th>h</th></tr></table>", {0}},
      {"<table align='center'><tr><th>h</th><td>d</td></tr></table>", {0, 0}},
  };
  for (const Case& c : cases) {
    LayoutResetElementHandlers();
    RecordCellAlign(kKindTableCell);
    RecordCellAlign(kKindTableHeader);
    CellAligns().clear();
    Open(Page(c.table));
    Layout();
    EXPECT_EQ(CellAligns(), c.aligns) << c.table;
  }
  LayoutResetElementHandlers();
}

TEST_F(TableTest, ColumnLettersGiveAlignmentsByTheCellsIndex) {
  HZN32MID letters = MemNewStringMID("CrLx");
  const uint32_t expected[] = {1, 2, 0, 0, 7, 7};
  for (int i = 0; i < 6; ++i) {
    uint32_t align = 7;
    TableColumnAlign(letters, i, &align);
    EXPECT_EQ(align, expected[i]) << i;
  }
  HZN32MemDecUseCount(letters);
}

// The texts of the page's strings.
std::vector<std::string> Texts(const DisplayList* dl) {
  std::vector<std::string> out;
  for (int i = 0; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    if (DrawableAt(d)->m_type == kTypeString) out.push_back(DrawTextChars(DrawableRun(d)));
  }
  return out;
}

TEST_F(TableTest, ASixthNestedTableIsNotShown) {
  std::string page = "x";
  for (int depth = 6; depth >= 1; --depth)
    page = "<table><tr><td>d" + std::to_string(depth) + page + "</td></tr></table>";
  Open(Page(page));
  Layout();
  EXPECT_EQ(Texts(List()), (std::vector<std::string>{"d1", "d2", "d3", "d4", "d5"}));
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

TEST_F(TableTest, ATableThatCannotBeFittedFlowsAsPlainContent) {
  std::string row;
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) {
    row += "<td>c" + std::to_string(i) + "</td>";
    texts.push_back("c" + std::to_string(i));
  }
  texts.push_back("after");
  Open(Page("<table><tr>" + row + "</tr></table><p>after</p>"));
  Layout();
  EXPECT_EQ(Texts(List()), texts);
  // The cells' texts follow each other on the lines of the flow.
  EXPECT_EQ(Dump()[0], Str(0, 0, W("c0"), LineHeight(), "c0"));
  EXPECT_TRUE(layout_testing::Asserts().empty());
  // A table without rows shows its caption as flow.
  Open(Page("<table><caption>c</caption></table>"));
  Layout();
  EXPECT_EQ(Texts(List()), std::vector<std::string>{"c"});
}

TEST_F(TableTest, AMeasuredTableGivesItsColumnsAndChrome) {
  Open(Page("<table><tr><td width='30'>a</td><td width='20'>b</td></tr></table>"));
  Globals(124);
  const ElementRef table = Find(kKindTable);
  // Spacing 1 x 3, padding 1 x 2 x 2.
  EXPECT_EQ(TableLayout(table, kNoMID, &g, 0), 30 + 20 + 7);
  EXPECT_EQ(g.tableDepth, 0);
  int16_t bar = 0, arrow = 0;
  DispListBarSize(&bar, &arrow);
  EXPECT_EQ(LayoutMeasureWidth(table, &deck, 0, kLayoutPopup), 57 + bar + 2 * DispListKindInset(kLayoutPopup));
}

// A cell's measuring walk meets a table: each of the table's columns takes
// the widest line of its cells (a br ends a line), at least "W" and the
// safety margin, and the table adds its spacing and padding (2 given).
TEST_F(TableTest, ATableInAMeasuredCellTakesItsCellsWidestLines) {
  struct Case {
    const char* cells;
    std::vector<std::string> columns;
  };
  const Case cases[] = {
      {"<td>aaaaa<br/>b</td><td>cc</td>", {"aaaaa", "cc"}},
      {"<td>a<br/>bbbbbb</td>", {"bbbbbb"}},
      {"<td>dd eee</td></tr><tr><td>f</td><td>gggggggg</td>", {"dd eee", "gggggggg"}},
  };
  for (const Case& c : cases) {
    layout_testing::Asserts().clear();
    Open(Page(std::string("<table><tr><td>z<table cellpadding='2'><tr>") + c.cells + "</tr></table></td></tr></table>"));
    Globals(124);
    const int16_t least = static_cast<int16_t>(W("W") + kWidthSafetyMargin);
    const int32_t columns = static_cast<int32_t>(c.columns.size());
    int32_t expected = kTableSpace * (columns + 1) + 2 * 2 * columns;
    for (const std::string& text : c.columns) expected += std::max(W(text), least);
    int16_t running = 0, widest = 0;
    EXPECT_EQ(LayoutFlowRange(Find(80), kNoMID, &g, &running, &widest, 0, 0), 1) << c.cells;
    EXPECT_EQ(widest, expected) << c.cells;
    EXPECT_EQ(g.inTable, 0) << c.cells;
    EXPECT_TRUE(layout_testing::Asserts().empty()) << c.cells;
  }
}

// Pages of tables, each drawable checked by hand against the grid, the
// column widths and the rows (the body font: "W" gives the least column
// width 13; lines 14 high). A cell's content stands inside its border
// and padding; its row holds the top padding and the content.
TEST_F(TableTest, PagesOfTablesAreLaidOutCellByCell) {
  struct Case {
    const char* what;
    const char* body;
    std::vector<std::string> dump;
  };
  const Case cases[] = {
      {"spans: a cell over two rows is centred in them, a cell over two columns takes both",
       "<table><tr><td rowspan='2'>tall</td><td>b</td></tr><tr><td>c</td></tr><tr><td colspan='2'>both</td></tr>"
       "</table>",
       {"23 2 10 19 14 \"tall\"", "23 25 2 8 14 \"b\"", "23 25 18 7 14 \"c\"", "23 2 34 29 14 \"both\""}},
      {"a fixed and an auto column with spacing 2 and padding 3",
       "<table cellspacing='2' cellpadding='3'><tr><td width='30'>f</td><td>auto text</td></tr></table>",
       {"23 5 5 4 14 \"f\"", "23 43 5 57 14 \"auto text\""}},
      {"a right-aligned table with its bold caption under it, broken in the table's 17 pixels",
       "<table align='right'><caption align='bottom'>under</caption><tr><td>r</td></tr></table>",
       {"23 94 2 5 14 \"r\"", "23 92 17 109 62 \"under\""}},
      {"cells aligned to the bottom, the top and (by default) the middle of their row",
       "<table><tr><td>one two three four</td><td valign='bottom'>b</td><td valign='top'>t</td><td>m</td></tr></table>",
       {"23 2 2 48 62 \"one two three four\"", "23 51 50 8 14 \"b\"", "23 70 2 5 14 \"t\"", "23 90 26 11 14 \"m\""}},
      {"a bordered table with a caption on top, between paragraphs",
       "<p>top</p><table border='1'><caption>cap</caption><tr><td>a</td><td>bb</td></tr>"
       "<tr><td colspan='2' valign='bottom'>wide cell text here</td></tr></table><p>after</p>",
       {"23 0 0 21 14 \"top\"", "4 1 31 109 53", "4 3 33 40 16", "4 44 33 64 16", "4 3 50 105 32",
        "23 1 17 25 14 \"cap\"", "23 5 35 8 14 \"a\"", "23 46 35 16 14 \"bb\"",
        "23 5 52 106 30 \"wide cell text here\"", "23 0 84 30 14 \"after\""}},
      {"the table collapses: columns that only spans make are dropped",
       "<table><tr><td colspan='3'>a</td></tr><tr><td colspan='3'>b</td></tr></table>",
       {"23 2 2 8 14 \"a\"", "23 2 18 8 14 \"b\""}},
  };
  for (const Case& c : cases) {
    layout_testing::Asserts().clear();
    Open(Page(c.body));
    ASSERT_EQ(Layout(), 109);
    EXPECT_EQ(Dump(), c.dump) << c.what;
    EXPECT_TRUE(layout_testing::Asserts().empty()) << c.what;
  }
}

}  // namespace
