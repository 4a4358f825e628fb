/*
 * Runs the page layout end to end and one element at a time, checking the drawables and flow state
 * that result. A test hands markup to Open, then either calls Layout and compares Dump lines, or
 * calls Globals, which opens the document and prepares the state g so that elements can be found,
 * opened and closed by hand. Both ways write into the fixture's one display list. The callbacks
 * installed in SetUp record into static vectors and read one global image, so SetUp resets these
 * before each test. TearDown frees the state before the document it points to and expects no
 * recorded asserts.
 */
#include "handset_app/browser/layout/element_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {

// The neighbour entries the tests watch.
std::vector<std::string>& Titles() {
  // The callbacks below capture nothing, so what they record has to live outside the fixture
  // object. The vector outlives a single test, which is why SetUp clears it.
  static std::vector<std::string> titles;
  return titles;
}
std::vector<std::string>& Requested() {
  static std::vector<std::string> requested;
  return requested;
}
// The image the ImageValueLoad callback hands out; kNoMID makes it answer that there is none. A
// test that sets this holds one use count of its own, and drops it and puts kNoMID back before it
// ends.
HZN32MID g_backgroundImage = kNoMID;

class ElementHandlers : public layout_testing::PageLayoutFixture {
 protected:
  void SetUp() override {
    PageLayoutFixture::SetUp();
    Titles().clear();
    Requested().clear();
    g_backgroundImage = kNoMID;
    // The table is taken as a copy, changed in a few entries and installed again, so the entries
    // not named here stay as the base SetUp left them.
    BrowserDevOps ops = browser_DevOps();
    ops.DevSetTitle = [](const char* title) {
      // Null is recorded as "(none)", since a std::string cannot be built from a null pointer. It
      // also keeps a null title apart from the empty string that a cleared title gives.
      Titles().push_back(title != nullptr ? title : "(none)");
      return 0;
    };
    ops.DevGetResource = [](int id, int32_t* length) -> const void* {
      // The two marks get plain two-character texts, so a quote around "in" reads "<<in>>" in the
      // results. Other ids get null with a length of 0.
      const char* text = id == kResOpenQuote ? "<<" : id == kResCloseQuote ? ">>" : nullptr;
      *length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
      return text;
    };
    browser_InstallDevOps(ops);
    LayoutNeighbours n = layout_Neighbours();
    // Records the address and answers kNoMID with status 0, so no image arrives. What a test can
    // check is which addresses were asked for, and in what order.
    n.ShowRequestImage = [](HZN32MID url, uint32_t, uint32_t, const void*, int* status) -> HZN32MID {
      Requested().push_back(static_cast<const char*>(HZN32GetMIDData(url)));
      *status = 0;
      return kNoMID;
    };
    n.ImageValueLoad = [](LayoutGlobals*, uint32_t, const char*, int* functionForm) -> HZN32MID {
      // The caller may pass null when it does not want to know the form, so the pointer is tested
      // before it is written.
      if (functionForm != nullptr) *functionForm = 0;
      // Each answer adds a use count for the receiver. The test's own count stays untouched, so
      // the image lives on after a box has let go of it.
      return g_backgroundImage != kNoMID ? HZN32MemIncUseCount(g_backgroundImage) : kNoMID;
    };
    layout_InstallNeighbours(n);
    // Cleared last, so that TearDown sees asserts raised by the test itself and none from the
    // set-up.
    layout_testing::Asserts().clear();
  }
  void TearDown() override {
    // The text after EXPECT_TRUE is evaluated only on failure, that is when the list has an entry,
    // so front() is not called on an empty vector.
    EXPECT_TRUE(layout_testing::Asserts().empty()) << layout_testing::Asserts().front();
    // Tests that only call Layout never initialise g, so it is freed only when Globals ran. The
    // order is state, then document, then the base fixture, whose deck the document was opened
    // over.
    if (globalsUp) LayoutGlobalsFree(&g);
    LayoutDocClose(doc);
    PageLayoutFixture::TearDown();
  }

  int Count() const { return List()->m_numElems; }
  HZN32MID Item(int i) const { return DispListItemAt(List(), i); }
  DrawableHeader* At(int i) const { return DrawableAt(Item(i)); }

  // Lays the whole deck out into the fixture's list and returns LayoutPage's answer, which the
  // tests expect to be 1. It uses neither g nor doc, so Globals is not needed first.
  int Layout(int16_t kind = kLayoutNestedPage, int16_t width = 120) {
    LayoutRequest request{};
    request.kind = kind;
    request.width = width;
    request.height = 100;
    request.fresh = 1;
    return LayoutPage(list, ElementRef{}, &deck, &request);
  }

  // A state over the open document for calling the handlers directly.
  void Globals(int16_t width = 120) {
    doc = LayoutDocOpen(&deck);
    DispListRequest setup{};
    setup.widthHint = width;
    setup.heightHint = 100;
    DispListInit(List(), kLayoutNestedPage, &setup, 0);
    LayoutGlobalsInit(&g, width, kLayoutNestedPage);
    // Set after LayoutGlobalsInit, so that nothing it writes into g can replace them. The handlers
    // reach both the list and the document through the state.
    g.list = list;
    g.doc = doc;
    globalsUp = true;
  }

  // Walks the tree depth first with its own stack and returns the elements of one kind in document
  // order. Tests rely on that order: of two nested tables, index 0 is the outer one.
  std::vector<ElementRef> Find(uint8_t kind) const {
    std::vector<ElementRef> out;
    std::vector<ElementRef> work{LayoutDocRoot(doc)};
    while (!work.empty()) {
      ElementRef e = work.back();
      work.pop_back();
      if (e.kind == kind) out.push_back(e);
      std::vector<ElementRef> children;
      for (ElementRef c = NodeFirstChild(e, doc); !ElementRefEmpty(c); c = NodeNextSibling(c, doc)) children.push_back(c);
      // Pushed in reverse, because the stack is read from its back. For children A and B the stack
      // gets B, then A; A is taken first, and its own children go on top of B, so they come before
      // B.
      work.insert(work.end(), children.rbegin(), children.rend());
    }
    return out;
  }

  // One line per drawable: type, x, y, width, height, and a string's text
  // or a box's background.
  std::vector<std::string> Dump() const {
    std::vector<std::string> out;
    for (int i = 0; i < Count(); ++i) {
      const DrawableHeader* h = At(i);
      // A new stream for each drawable: std::hex, set below for a background, stays on in a stream
      // and would turn the coordinates of later drawables into hex.
      std::ostringstream line;
      line << h->m_type << " " << h->m_lineLeft << "+" << h->m_x << " " << h->m_y << " " << h->m_width << " "
           << h->m_height;
      if (h->m_type == kTypeString) line << " \"" << DrawTextChars(DrawableRun(Item(i))) << "\"";
      // Only these two types are read through BoxStyleOf here. A key or an image gets just its
      // type, place and size.
      if (h->m_type == kTypeBackground || h->m_type == kTypeSpan)
        line << " bg=" << std::hex << BoxStyleOf(Item(i))->background;
      out.push_back(line.str());
    }
    return out;
  }
  // Joins the dump into one text for failure messages, so that a wrong layout can be read whole
  // and not just as two differing vectors.
  std::string Print() const {
    std::string s;
    for (const std::string& l : Dump()) s += l + "\n";
    return s;
  }

  // Stays null until Globals or the test itself opens the document; TearDown closes whatever is
  // here.
  LayoutDoc* doc = nullptr;
  LayoutGlobals g{};
  // Set at the end of Globals, and tells TearDown that g holds something to free.
  bool globalsUp = false;
};

// Opens an element as the walk does and returns its saved record.
HZN32MID OpenElement(LayoutGlobals* g, ElementRef e) { return LayoutElementOpen(g->list, e, g, (g->flags & kFlowMeasuring) != 0); }
// Takes the record that opening the element returned and puts the flow state back from it. Nested
// elements must be closed innermost first, each with its own record.
void CloseElement(LayoutGlobals* g, HZN32MID saved) {
  ElementRef end{};
  LayoutElementClose(saved, &end, g, g->list);
}

TEST_F(ElementHandlers, APageOfBlocksQuotesBoxesAndLinks) {
  Open("<html><body><p>one</p><blockquote cite=\"http://q/\">quoted</blockquote>"
       "<div style=\"background-color: #00ff00; padding-left: 4px; margin-top: 3px\">in</div>"
       "<p><a href=\"http://x/\">link</a> after</p><q>q</q><div style=\"background-color: red\"></div>"
       "</body></html>");
  // Lines here are 14 high with a gap of 2, so the blocks start at 0 and 16. The div would start
  // at 32, and its top margin of 3 makes that 35; its box is 14 + 2 = 16 high, so the link comes
  // at 51. In the dump 23 is a string, 4 a block's box, 21 a span and 3 a key.
  EXPECT_EQ(Layout(), 1);
  // The blockquote is 12 in; the div's box starts at its top margin and
  // holds its line and gap, its text 4 in; the link is a span, its key and
  // its text, the key covering the text; the quote marks stand around the
  // quote's text; an empty div still has its box.
  const std::vector<std::string> expected = {
      "23 0+0 0 24 14 \"one\"",
      "23 12+0 16 45 14 \"quoted\"",
      "4 0+0 35 105 16 bg=ff00",
      "23 4+0 35 11 14 \"in\"",
      "21 0+0 51 21 14 bg=d0f8f8",
      "3 0+0 51 21 14",
      "23 0+0 51 21 14 \"link\"",
      "23 0+21 51 34 14 \" after\"",
      "23 0+0 67 20 14 \"<<\"",
      "23 0+20 67 28 14 \"q>>\"",
      "4 0+0 81 105 0 bg=ff0000",
  };
  EXPECT_EQ(Dump(), expected) << Print();
  // Item 5 is the link's key and item 6 the text it covers. The key carries the focus flag, and
  // the text is marked as belonging to a key's group.
  EXPECT_NE(At(5)->m_flags & kDrawFocusable, 0);
  EXPECT_NE(At(6)->m_flags & kDrawKeyGroup, 0);
  EXPECT_EQ(GetKeyData(Item(5))->extra, 1);
}

// A paragraph a sheet floats and frames: a float is for pictures and
// objects only, so the paragraph stays a block across the column, its box
// framed 2 pixels wide in its own colour, its text and gap inside the
// frame.
TEST_F(ElementHandlers, AFloatedFramedParagraphIsAFramedBlock) {
  Open("<html><body><p>one</p><p style=\"float: right; color: #000080; border-top-width: 2px; "
       "border-bottom-width: 2px; border-left-width: 2px; border-right-width: 2px; border-top-style: solid; "
       "border-bottom-style: solid; border-left-style: solid; border-right-style: solid\">framed</p>"
       "<p>two</p></body></html>");
  // The box starts at 16 and is 2 + 14 + 2 + 2 = 20 high: top border, text line, gap, bottom
  // border. The text therefore stands at 2 across and 18 down, and the next paragraph at 16 + 20 =
  // 36.
  EXPECT_EQ(Layout(), 1);
  const std::vector<std::string> expected = {
      "23 0+0 0 24 14 \"one\"",
      "4 0+0 16 105 20 bg=0",
      "23 2+0 18 44 14 \"framed\"",
      "23 0+0 36 22 14 \"two\"",
  };
  EXPECT_EQ(Dump(), expected) << Print();
  const BoxStyle* box = BoxStyleOf(Item(1));
  ASSERT_NE(box, nullptr);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(box->borderWidth[s], 2) << s;
    EXPECT_EQ(box->borderColour[s], 0x000080u) << s;
  }
  EXPECT_EQ(At(1)->m_valign, 0u);
}

TEST_F(ElementHandlers, ABlockquoteIsIndentedAndItsCiteMakesItALink) {
  Open("<html><body><blockquote cite=\"http://q/\">a</blockquote><blockquote>b</blockquote></body></html>");
  Globals();
  const std::vector<ElementRef> quotes = Find(69);
  ASSERT_EQ(quotes.size(), 2u);
  for (size_t i = 0; i < quotes.size(); ++i) {
    HZN32MID saved = OpenElement(&g, quotes[i]);
    EXPECT_EQ(g.left, kQuoteLag);
    // g.link holds the position of the element that links, or 0 for none. The second blockquote
    // has no cite, so it is indented like the first but leaves the link at 0.
    EXPECT_EQ(g.link, i == 0 ? quotes[i].pos : 0u);
    CloseElement(&g, saved);
    EXPECT_EQ(g.left, 0);
    EXPECT_EQ(g.link, 0u);
  }
}

TEST_F(ElementHandlers, AWidthPlacesABlockByItsAlignment) {
  Open("<html><body><div style=\"width: 100px\">x</div></body></html>");
  Globals();
  const ElementRef div = Find(22).at(0);
  struct Case {
    uint32_t align;
    int16_t left, right;
  } const cases[] = {{1, 10, 10}, {2, 20, 0}, {0, 0, 20}};
  // A div 100 wide in a column of 120 leaves 20 to share out. Alignment 1 splits it 10 and 10,
  // alignment 2 puts all 20 on the left, and 0 leaves all 20 on the right.
  for (const Case& c : cases) {
    g.textAlign = c.align;
    BoxStyle box{};
    int16_t m[4], p[4];
    BoxStyleGet(div, &g, &box, m, p, 1, 0, 0, 120);
    EXPECT_EQ(m[kSideLeft], c.left) << c.align;
    EXPECT_EQ(m[kSideRight], c.right) << c.align;
    // The margin is also left in the shared state, not just in the caller's array, so both must
    // agree.
    EXPECT_EQ(g.tableData.margin[kSideLeft], c.left);
  }
}

TEST_F(ElementHandlers, ABoxTooWideLosesPaddingsThenMarginsThenBorders) {
  Open("<html><body><div style=\"padding-left: 50px; padding-right: 50px; margin-left: 30px; margin-right: 30px; "
       "border-left-width: 10px; border-right-width: 10px\">x</div></body></html>");
  Globals();
  const ElementRef div = Find(22).at(0);
  struct Case {
    int16_t available, padding, margin, border;
  } const cases[] = {{200, 50, 30, 10}, {120, 0, 30, 10}, {70, 0, 0, 10}, {15, 0, 0, 0}};
  // The sides need 100 of padding, 60 of margin and 20 of border, 180 in all, which fits in 200.
  // In 120 the paddings go, leaving 80; in 70 the margins go too, leaving 20; in 15 even the
  // borders do not fit. A pair goes whole: nothing is shrunk in part.
  for (const Case& c : cases) {
    BoxStyle box{};
    int16_t m[4], p[4];
    // Without borders nothing is left to draw.
    EXPECT_EQ(BoxStyleGet(div, &g, &box, m, p, 1, 0, 0, c.available), c.border != 0 ? 1 : 0);
    EXPECT_EQ(p[kSideLeft], c.padding) << c.available;
    EXPECT_EQ(p[kSideRight], c.padding) << c.available;
    EXPECT_EQ(m[kSideLeft], c.margin) << c.available;
    EXPECT_EQ(box.borderWidth[kSideLeft], c.border) << c.available;
    EXPECT_EQ(box.borderWidth[kSideRight], c.border) << c.available;
  }
}

TEST_F(ElementHandlers, RssItemsAreShadedInTurnAndTheirTitlesLink) {
  Open("<rss><channel><title>Chan</title><link>http://c/</link>"
       "<item><title>It</title><link>http://i/</link></item></channel></rss>");
  Globals();
  const ElementRef channel = Find(95).at(0);
  const ElementRef item = Find(93).at(0);
  const std::vector<ElementRef> titles = Find(kKindTitle);
  ASSERT_EQ(titles.size(), 2u);
  // The shade follows the count in the state: 1 and 3 give the odd shade, 2 the even one.
  // BoxStyleGet reads the count but does not raise it, so it is set by hand here.
  for (int count : {1, 2, 3}) {
    g.rssItemCount = static_cast<int16_t>(count);
    BoxStyle box{};
    int16_t m[4], p[4];
    EXPECT_EQ(BoxStyleGet(item, &g, &box, m, p, 1, 0, 0, 120), 1);
    EXPECT_EQ(box.background, count % 2 != 0 ? kRssOddShade : kRssEvenShade);
    EXPECT_EQ(p[kSideTop], kRssItemPadding);
    EXPECT_EQ(p[kSideRight], kRssItemPadding);
    // BoxStyleGet changes the shared text style as well as filling the box, so the item's text
    // size is checked in g.
    EXPECT_EQ(g.style.size, 8);
  }
  // The loop left 3 here. Opening the item below raises the count, and the check for 1 needs it to
  // start from 0.
  g.rssItemCount = 0;
  HZN32MID c = OpenElement(&g, channel);
  // Kept aside because opening an item replaces g.rssLink with the item's own link, and the two
  // have to be told apart below.
  const uint32_t channelLink = g.rssLink;
  EXPECT_NE(channelLink, 0u);
  // A title outside items: grey, bold, centred, linked to the channel's link.
  HZN32MID t = OpenElement(&g, titles[0]);
  EXPECT_EQ(g.style.size, kRssTitleSize);
  EXPECT_EQ(g.style.colour, kRssGrey);
  EXPECT_NE(g.style.flags & kTextBold, 0u);
  EXPECT_EQ(g.textAlign, 1u);
  EXPECT_EQ(g.link, channelLink);
  CloseElement(&g, t);
  HZN32MID i = OpenElement(&g, item);
  EXPECT_EQ(g.rssItemCount, 1);
  EXPECT_NE(g.flags & kFlowInRssItem, 0u);
  EXPECT_NE(g.rssLink, channelLink);
  HZN32MID t2 = OpenElement(&g, titles[1]);
  // The same kind of title inside an item is not centred, and it links to the item's link instead
  // of the channel's.
  EXPECT_EQ(g.textAlign, 0u);
  EXPECT_EQ(g.link, g.rssLink);
  CloseElement(&g, t2);
  CloseElement(&g, i);
  EXPECT_EQ(g.flags & kFlowInRssItem, 0u);
  CloseElement(&g, c);
  EXPECT_EQ(g.flags & kFlowInChannel, 0u);
}

TEST_F(ElementHandlers, ClearValuesStartBelowTheFloatsTheyName) {
  Open("<html><body><p style=\"clear: both\">a</p><p clear=\"all\">b</p><p style=\"clear: left\">c</p>"
       "<p clear=\"right\">d</p><p style=\"clear: none\">e</p><p style=\"clear: all\">f</p><p clear=\"x\">g</p>"
       "<p>h</p></body></html>");
  Globals();
  // Floats: left to y 30, right to y 50, and a left one from 30 to 60.
  LayoutPen pen = LayoutPenOf(&g);
  struct Float {
    uint32_t code;
    int16_t y, height;
  } const floats[] = {{3, 0, 30}, {4, 0, 50}, {3, 30, 30}};
  for (const Float& f : floats) {
    pen.floatCode = f.code;
    pen.y = f.y;
    // The pen carries the float side and the y into the new drawable. The size is set by hand
    // before the drawable joins the list, since the bottom of a float, y plus height, is what the
    // clear values are measured against.
    HZN32MID d = DrawableNew(&pen, kTypeImage, 0);
    DrawableAt(d)->m_height = f.height;
    DrawableAt(d)->m_width = 10;
    ASSERT_TRUE(DispListAddItem(List(), d));
  }
  const std::vector<ElementRef> ps = Find(kKindParagraph);
  ASSERT_EQ(ps.size(), 8u);
  struct Case {
    int result;
    int16_t y;
  } const cases[] = {{1, 60}, {1, 60}, {1, 60}, {1, 50}, {1, 0}, {0, 0}, {0, 0}, {0, 0}};
  for (size_t k = 0; k < ps.size(); ++k) {
    // Starts at -1, a value no case expects, so that the zeros below prove y is written even when
    // the answer is 0 for no usable clear value.
    int16_t y = -1;
    // Left floats end at 60 and the right one at 50, so both, all and left give 60 and right gives
    // 50. A style of none is a valid value and answers 1 with y 0. The word all counts as an
    // attribute but not in a style, so paragraph 5 answers 0, as do an unknown word and no value.
    EXPECT_EQ(LayoutClearValue(ps[k], &y, list, &g), cases[k].result) << k;
    EXPECT_EQ(y, cases[k].y) << k;
  }
  // A paragraph that clears both starts below them.
  HZN32MID saved = OpenElement(&g, ps[0]);
  EXPECT_EQ(g.y, 60);
  CloseElement(&g, saved);
}

TEST_F(ElementHandlers, APageStartsAtMostTenMarquees) {
  Open("<html><body><marquee>m</marquee></body></html>");
  Globals();
  const ElementRef marquee = Find(kTypeMarquee).at(0);
  // With 9 started, this one becomes the tenth: the count goes to 10 and wrapping is switched off
  // for it. With 10 already started it is refused, the count stays at 10, and its content is laid
  // out as ordinary wrapping text.
  for (int16_t started : {9, 10}) {
    g.marqueeCount = started;
    HZN32MID saved = OpenElement(&g, marquee);
    EXPECT_EQ(g.noWrap != 0, started < 10) << started;
    EXPECT_EQ(g.marqueeElement, started < 10 ? marquee.pos : 0u) << started;
    EXPECT_EQ(g.marqueeCount, 10);
    CloseElement(&g, saved);
    EXPECT_EQ(g.marqueeElement, 0u);
  }
}

TEST_F(ElementHandlers, ATableInAMeasuredCellRaisesTheCellsColumn) {
  Open("<html><body><table><tr><td><table><tr><td width=\"40\">x</td></tr></table></td></tr></table>"
       "</body></html>");
  Globals();
  // Measuring works without a list. OpenElement reads the flag from g and passes it on, so the
  // elements are opened for their widths alone.
  g.list = kNoMID;
  g.flags |= kFlowMeasuring;
  const std::vector<ElementRef> tables = Find(kKindTable);
  const std::vector<ElementRef> rows = Find(79);
  const std::vector<ElementRef> cells = Find(80);
  ASSERT_EQ(tables.size(), 2u);
  // The elements are opened in nesting order: outer table, row, cell, then the inner table, row
  // and cell. Index 0 is the outer one of each kind, as Find returns document order. g.inTable
  // counts how deep the tables are.
  HZN32MID t0 = OpenElement(&g, tables[0]);
  EXPECT_EQ(g.inTable, 1);
  HZN32MID r0 = OpenElement(&g, rows[0]);
  HZN32MID c0 = OpenElement(&g, cells[0]);
  EXPECT_EQ(g.tableData.curCol, 0);
  HZN32MID t1 = OpenElement(&g, tables[1]);
  EXPECT_EQ(g.inTable, 2);
  HZN32MID r1 = OpenElement(&g, rows[1]);
  HZN32MID c1 = OpenElement(&g, cells[1]);
  EXPECT_EQ(g.cellData.width, 40);
  EXPECT_EQ(g.cellData.widthGiven, 1);
  CloseElement(&g, c1);
  CloseElement(&g, r1);
  CloseElement(&g, t1);
  // The inner table: its column of 40 and the spacing either side.
  EXPECT_EQ(g.inTable, 1);
  // Closing the inner table hands its width to the outer cell's column, so the widths seen here
  // belong to the outer table again. The handle is checked before its memory is read.
  ASSERT_TRUE(g.tableData.colWidths);
  const int16_t* widths = static_cast<const int16_t*>(HZN32GetMIDData(g.tableData.colWidths.get()));
  EXPECT_EQ(widths[0], 40 + 2 * kTableSpace);
  CloseElement(&g, c0);
  CloseElement(&g, r0);
  CloseElement(&g, t0);
  EXPECT_EQ(g.inTable, 0);
  // The column widths exist only while a table is open; after the outermost one closes, the state
  // holds none.
  EXPECT_FALSE(g.tableData.colWidths);
  // Each of the two tables adds its spacing on both sides of its column, which makes four spacings
  // around the 40.
  EXPECT_EQ(g.nestedWidth, 40 + 4 * kTableSpace);
}

TEST_F(ElementHandlers, CellsTakeTheirRowsBackgroundAndTablesTheirBorderShades) {
  ImageCtxCallsInstall();
  Open("<html><body><table><tr bgcolor=\"#ff0000\" style=\"background-repeat: stretch\"><td>a</td>"
       "<td bgcolor=\"#0000ff\">b</td></tr></table></body></html>");
  Globals();
  static const uint8_t wbmp[] = {0, 0, 2, 2, 0x80, 0x40};
  // The callback hands out counted references to this block, so the test keeps its own count until
  // both cells have been checked.
  g_backgroundImage = DocMemAllocMID(sizeof wbmp);
  std::memcpy(HZN32GetMIDData(g_backgroundImage), wbmp, sizeof wbmp);
  const std::vector<ElementRef> cells = Find(80);
  ASSERT_EQ(cells.size(), 2u);
  g.tableData.cellPadding = 3;
  const uint32_t expected[] = {0xFF0000, 0x0000FF};
  for (size_t i = 0; i < cells.size(); ++i) {
    BoxStyle box{};
    int16_t m[4], p[4];
    EXPECT_EQ(BoxStyleGet(cells[i], &g, &box, m, p, 1, 0, 1, 120), 1);
    // The first cell has no colour of its own and takes the row's; the second keeps its own. The
    // row's repeat style reaches both cells, as the check further down shows.
    EXPECT_EQ(box.background, expected[i]) << i;
    EXPECT_EQ(p[kSideLeft], 3);
    EXPECT_EQ(box.repeat, kRepeatStretch);
    EXPECT_TRUE(box.context);
    // These boxes are not put in a display list that would free them, so the test discards the
    // context itself and then drops the use count the callback added.
    ImageCtxDiscard(box.context.get());
    HZN32MemDecUseCount(box.image.get());
  }
  HZN32MemDecUseCount(g_backgroundImage);
  // The table below must be given no image, so the global is put back before its style is read.
  g_backgroundImage = kNoMID;
  // Without bordercolor: light top and left, dark bottom and right.
  const ElementRef table = Find(kKindTable).at(0);
  // The border widths are read from the table data in the state, so they are set there directly
  // instead of by opening the table.
  for (int16_t& b : g.tableData.border) b = 1;
  BoxStyle box{};
  int16_t m[4], p[4];
  EXPECT_EQ(BoxStyleGet(table, &g, &box, m, p, 1, 0, 0, 120), 1);
  EXPECT_EQ(box.borderColour[kSideTop], 0xC0C0C0u);
  EXPECT_EQ(box.borderColour[kSideLeft], 0xC0C0C0u);
  EXPECT_EQ(box.borderColour[kSideBottom], 0x808080u);
  EXPECT_EQ(box.borderColour[kSideRight], 0x808080u);
  EXPECT_EQ(box.borderWidth[kSideTop], 1);
}

TEST_F(ElementHandlers, APageOfOneSelectIsTold) {
  struct Case {
    const char* body;
    int single;
  } const cases[] = {
      {"<select><option>a</option></select>", 1},
      {"<p>x</p><select><option>a</option></select><a href=\"u\">l</a>", 1},
      {"<select><option>a</option></select><select><option>b</option></select>", 0},
      {"<input type=\"text\"/><select><option>a</option></select>", 0},
      {"<a href=\"u\">l</a><select><option>a</option></select>", 0},
      {"<p>no select</p>", 0},
  };
  // The answer is 1 for one select with no other control before it. Text before it and a link
  // after it do no harm, but a link or a text input before it, a second select, or no select at
  // all gives 0.
  for (const Case& c : cases) {
    Open(std::string("<html><body>") + c.body + "</body></html>");
    // Each case opens a document and a state of its own, because TearDown only looks after the
    // fixture's single pair. They are freed in the same order as there, state first.
    LayoutDoc* d = LayoutDocOpen(&deck);
    LayoutGlobals s{};
    LayoutGlobalsInit(&s, 120, kLayoutNestedPage);
    s.doc = d;
    EXPECT_EQ(SingleSelectPage(&s, LayoutDocRoot(d).pos), c.single) << c.body;
    LayoutGlobalsFree(&s);
    LayoutDocClose(d);
  }
}

TEST_F(ElementHandlers, APagesTitleIsItsCardsTitleOrCleared) {
  Open("<wml><card title=\"Deck\"><p>x</p></card></wml>");
  Globals();
  // Globals sets the list up as a nested page, but only a full page passes its title to the
  // device, so the kind is changed by hand.
  List()->kind = kLayoutPage;
  PageTitleSet(List(), &g, LayoutDocRoot(doc).pos, 0);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Deck"}));
  EXPECT_NE(List()->flags & kListTitlePassed, 0);
  // The default clears the title only while the page has none.
  PageTitleSet(List(), &g, LayoutDocRoot(doc).pos, 1);
  EXPECT_EQ(Titles().size(), 1u);
  // With the mark cleared the page counts as untitled again, and the default call passes an empty
  // title. It does so although the card has a title: with 1 as the last argument the markup's
  // title is not used.
  List()->flags = static_cast<uint16_t>(List()->flags & ~kListTitlePassed);
  PageTitleSet(List(), &g, LayoutDocRoot(doc).pos, 1);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Deck", ""}));
  // Other windows leave the device title alone.
  List()->kind = kLayoutPopup;
  List()->flags = 0;
  PageTitleSet(List(), &g, LayoutDocRoot(doc).pos, 0);
  EXPECT_EQ(Titles().size(), 2u);
}

TEST_F(ElementHandlers, AnObjectNamingAMissingDevicePictureShowsItsContent) {
  BrowserDevOps ops = browser_DevOps();
  // Index 0 means that the device has no picture of that name. Only "logo" gets an index, 5, and
  // only code 5 has bytes behind it.
  ops.DevLocalSrcIndex = [](const char* name) { return std::strcmp(name, "logo") == 0 ? 5 : 0; };
  ops.DevGetLocalSrcImage = [](int code, int32_t* size) -> const void* {
    static const uint8_t bytes[] = {1, 2, 3};
    *size = code == 5 ? 3 : 0;
    return code == 5 ? bytes : nullptr;
  };
  browser_InstallDevOps(ops);
  Open("<html><body><object data=\"pict:logo\">a</object><object data=\"pict:none\">b</object>"
       "<object data=\"http://x/o\">c</object></body></html>");
  doc = LayoutDocOpen(&deck);
  // The missing picture's object is transparent: its content is shown.
  EXPECT_EQ(Find(kKindObject).size(), 2u);
  EXPECT_EQ(Find(kKindTransparent).size(), 1u);
}

TEST_F(ElementHandlers, MotionImagesAreCountedFoundAndRequested) {
  Open("<html><body><img src=\"a.gif\" motion=\"m1.gif\" mtn=\"m2.gif\" flash=\"2\"/><img src=\"b.gif\"/>"
       "<img motion=\"m3.gif\"/></body></html>");
  Globals();
  const std::vector<ElementRef> images = Find(24);
  ASSERT_EQ(images.size(), 3u);
  HZN32MID url = kNoMID;
  int flash = -1;
  // Asks for frame 1, counted from 0, which is the address in mtn. The answer is the number of
  // frames, here 2, and the flash value comes from its attribute.
  EXPECT_EQ(MotionFramesLoad(&g, images[0].pos, &url, &flash, 1, nullptr, 0, 0, 0), 2);
  ASSERT_NE(url, kNoMID);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(url)), "m2.gif");
  // The address comes back as a counted block that the caller has to release.
  HZN32MemDecUseCount(url);
  EXPECT_EQ(flash, 2);
  // A picture without motion also answers 1, the same as a picture with a single frame. What tells
  // them apart is the missing address and a flash of 0; the third picture, with one frame and no
  // flash attribute, gets a flash of 1.
  EXPECT_EQ(MotionFramesLoad(&g, images[1].pos, &url, &flash, 0, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(url, kNoMID);
  EXPECT_EQ(flash, 0);
  EXPECT_EQ(MotionFramesLoad(&g, images[2].pos, nullptr, &flash, 0, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(flash, 1);
  MotionFramesRequest(&g, images[0].pos, nullptr, 7, 0);
  EXPECT_EQ(Requested(), (std::vector<std::string>{"m1.gif", "m2.gif"}));
  // Against a base given.
  EXPECT_EQ(MotionFramesLoad(&g, images[0].pos, &url, nullptr, 0, "http://h/d/p.html", 0, 0, 0), 2);
  ASSERT_NE(url, kNoMID);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(url)), "http://h/d/m1.gif");
  HZN32MemDecUseCount(url);
}

TEST_F(ElementHandlers, TheBodysColoursAlignmentIndentsAndLineHeights) {
  Open("<html><body bgcolor=\"#ffff00\" link=\"#00ff00\"><h1>Head</h1><center>mid</center><div align=\"right\">r</div>"
       "<form><p>f<sub>s</sub></p></form><p style=\"text-indent: 5px; line-height: 30px\">ind</p>"
       "<a href=\"x\">long link text that wraps over lines</a></body></html>");
  // Each block starts a gap of 2 below the one before: 16 + 2 = 18, 18 + 14 + 2 = 34, then 50. The
  // line with the subscript is 23 high, giving 75, and the 30 high line gives 107. Three wrapped
  // link lines take 3 * 14 + 2 * 2 = 46, so the body's box ends at 107 + 46 + 2 = 155.
  EXPECT_EQ(Layout(), 1);
  // The body's box holds the page; the heading is bold and larger; the
  // centred and right-aligned lines keep their x (the slack aligns them);
  // the subscript is smaller and lowered below the text of its line,
  // which grows to hold both; the indent moves the first line; the line
  // height makes the line 30 high; a link over three lines has one span
  // and one key around its text (boxes are painted first).
  const std::vector<std::string> expected = {
      "4 0+0 0 105 155 bg=ffff00",
      "21 0+0 107 105 46 bg=d0f8f8",
      "23 0+0 0 40 16 \"Head\"",
      "23 0+0 18 22 14 \"mid\"",
      "23 0+0 34 5 14 \"r\"",
      "23 0+0 50 4 23 \"f\"",
      "23 0+4 50 5 23 \"s\"",
      "23 0+5 75 19 30 \"ind\"",
      "3 0+0 107 105 46",
      "23 0+0 107 105 46 \"long link text that wraps over lines\"",
  };
  EXPECT_EQ(Dump(), expected) << Print();
  EXPECT_EQ(List()->linkColour, 0x00FF00u);
  EXPECT_EQ(GetStringData(Item(2))->style.flags & kTextBold, kTextBold);
  // The free width the alignment shares out.
  EXPECT_EQ(At(3)->m_slack + At(3)->m_width, 105);
}

TEST_F(ElementHandlers, StartEffectsByKindAreUndoneAtTheEnd) {
  Open("<html><body><sub>a</sub><sup>b</sup><blink>c</blink><form><p>d</p></form><label>e</label>"
       "<label for=\"f\">g</label><center>h</center><ul><li>i</li></ul><span>j</span></body></html>");
  Globals();
  struct Case {
    uint8_t kind;
    size_t nth;
    uint32_t (*read)(const LayoutGlobals&, ElementRef);
    uint32_t during, after;
  } const cases[] = {
      {65, 0, [](const LayoutGlobals& s, ElementRef) { return s.valign; }, 5, 0},
      {66, 0, [](const LayoutGlobals& s, ElementRef) { return s.valign; }, 2, 0},
      {48, 0, [](const LayoutGlobals& s, ElementRef) { return uint32_t{s.blink}; }, 1, 0},
      {25, 0, [](const LayoutGlobals& s, ElementRef e) { return uint32_t{s.form == e.pos && (s.flags & kFlowInForm) != 0}; }, 1, 0},
      {102, 0, [](const LayoutGlobals& s, ElementRef e) { return uint32_t{s.labelTarget == e.pos}; }, 1, 0},
      // The label's target by its "for" (the access keys' answer; here
      // the label itself).
      {102, 1, [](const LayoutGlobals& s, ElementRef e) { return uint32_t{s.labelTarget == e.pos}; }, 1, 0},
      {86, 0, [](const LayoutGlobals& s, ElementRef) { return s.textAlign; }, 1, 0},
      {kKindListItem, 0, [](const LayoutGlobals& s, ElementRef) { return s.flags & kFlowInListItem; }, kFlowInListItem, 0},
  };
  // Each case reads one field of the state while the element is open and again after it closes, so
  // an effect that leaks past its end tag fails the second check. at() throws if the markup holds
  // too few elements of the kind.
  for (const Case& c : cases) {
    const ElementRef e = Find(c.kind).at(c.nth);
    HZN32MID saved = OpenElement(&g, e);
    EXPECT_EQ(c.read(g, e), c.during) << int{c.kind};
    CloseElement(&g, saved);
    EXPECT_EQ(c.read(g, e), c.after) << int{c.kind};
  }
  // Centring waits while no-wrap is on.
  g.noWrap = 1;
  HZN32MID saved = OpenElement(&g, Find(86).at(0));
  EXPECT_EQ(g.textAlign, 0u);
  CloseElement(&g, saved);
}

TEST_F(ElementHandlers, InlineBoxesAreSpansAndHeadingsKeepTheirHeight) {
  Open("<html><body><p>a <span style=\"background-color: #ff0000\">red</span> b</p>"
       "<h2 style=\"height: 40px\">h</h2><p>after</p></body></html>");
  EXPECT_EQ(Layout(), 1);
  const std::vector<std::string> dump = Dump();
  ASSERT_GE(dump.size(), 5u) << Print();
  // The span's box reaches over its text on the line.
  int span = -1, red = -1, after = -1, heading = -1;
  for (int i = 0; i < Count(); ++i) {
    if (At(i)->m_type == kTypeSpan) span = i;
    // Only strings have text to read, so the other types are passed over before DrawTextChars is
    // called.
    if (At(i)->m_type != kTypeString) continue;
    const std::string text = DrawTextChars(DrawableRun(Item(i)));
    if (text == "red") red = i;
    if (text == "after") after = i;
    if (text == "h") heading = i;
  }
  ASSERT_GE(span, 0) << Print();
  ASSERT_GE(red, 0);
  EXPECT_EQ(BoxStyleOf(Item(span))->background, 0xFF0000u);
  // The span must have exactly the place and width of "red", not of the whole line, since "a" and
  // "b" stand outside it.
  EXPECT_EQ(At(span)->m_x, At(red)->m_x);
  EXPECT_EQ(At(span)->m_width, At(red)->m_width);
  EXPECT_EQ(At(span)->m_y, At(red)->m_y);
  // The heading is at least 40 high from its start.
  EXPECT_GE(At(after)->m_y, At(heading)->m_y + 40) << Print();
}

TEST_F(ElementHandlers, ChildrenIndentedLeaveTheStateAsItWas) {
  Open("<html><body><div><p>x</p><p>y</p></div></body></html>");
  Globals();
  const ElementRef div = Find(22).at(0);
  // Both values are arbitrary marks. The children are laid out without the outer link, so their
  // strings carry 0, and afterwards the link is 5 and y is 7 again, although two paragraphs were
  // placed in between.
  g.link = 5;
  g.y = 7;
  ChildrenLayoutIndented(div, list, &g, 0);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(At(0)->m_lineLeft, kChildIndent);
  EXPECT_EQ(GetStringData(Item(0))->link, 0u);
  EXPECT_EQ(g.left, 0);
  EXPECT_EQ(g.link, 5u);
  EXPECT_EQ(g.y, 7);
}

TEST_F(ElementHandlers, BlockLikeChildrenStartBelowFloatsAndQuotedTextJoinsItsMark) {
  Open("<html><body><table><tr><td>t</td></tr></table><q>in</q></body></html>");
  Globals();
  LayoutPen pen = LayoutPenOf(&g);
  pen.floatCode = 3;
  HZN32MID f = DrawableNew(&pen, kTypeImage, 0);
  DrawableAt(f)->m_height = 25;
  DrawableAt(f)->m_width = 10;
  ASSERT_TRUE(DispListAddItem(List(), f));
  // An element of an inline kind is not moved; a table is.
  ElementRef inlineKind = Find(kKindTable).at(0);
  // ElementRef is a plain value, so changing the kind alters this copy and leaves the document
  // alone. Position and state stay the same, and only the kind can make the difference.
  inlineKind.kind = 21;
  ClearForBlockChild(inlineKind, list, &g);
  EXPECT_EQ(g.y, 0);
  ClearForBlockChild(Find(kKindTable).at(0), list, &g);
  EXPECT_EQ(g.y, 25 + kLineSpacing);
  // Text after a quote mark joins it while the quote context holds.
  const ElementRef q = Find(kKindQuote).at(0);
  const ElementRef text = NodeFirstChild(q, doc);
  HZN32MID saved = OpenElement(&g, q);
  // Without the quote context the text is not taken and the answer is 0. With the flag set, the
  // same call joins it to the mark's own string, giving one string "<<in" and no second drawable
  // at the end; closing the quote adds its end mark to that string too.
  EXPECT_EQ(TextInFieldCheck(text, list, &g), 0);
  g.flags |= kFlowQuoteContext;
  EXPECT_EQ(TextInFieldCheck(text, list, &g), 1);
  EXPECT_STREQ(DrawTextChars(DrawableRun(Item(Count() - 1))), "<<in");
  CloseElement(&g, saved);
  EXPECT_STREQ(DrawTextChars(DrawableRun(Item(Count() - 1))), "<<in>>");
}

TEST_F(ElementHandlers, ALinkOnLinesThatDoNotWrapHasASpanAndKeyPerLine) {
  Open("<html><body><a href=\"http://x/\">l</a></body></html>");
  Globals();
  g.noWrap = 1;
  const ElementRef a = Find(kKindAnchor).at(0);
  HZN32MID saved = OpenElement(&g, a);
  EXPECT_EQ(g.link, a.pos);
  // Two lines are written into the open link with a break between them, as wrapped text would not
  // produce them here. Each line must then have its own key, or one key would have to cover both.
  DispListAddText(list, &g, "one", 1);
  LayoutLineBreak(list, &g, 0, 1, 0, 0, 0);
  DispListAddText(list, &g, "two", 1);
  CloseElement(&g, saved);
  std::vector<int> keys;
  for (int i = 0; i < Count(); ++i)
    if (At(i)->m_type == kTypeKey) keys.push_back(i);
  ASSERT_EQ(keys.size(), 2u) << Print();
  for (int k : keys) {
    EXPECT_EQ(GetKeyData(Item(k))->element, a.pos);
    EXPECT_EQ(GetKeyData(Item(k))->extra, 1);
    // The span stands directly before its key in the list, so k - 1 is the span of the same line.
    EXPECT_EQ(At(k - 1)->m_type, kTypeSpan);
  }
  EXPECT_EQ(At(keys[0])->m_y, 0);
  EXPECT_EQ(At(keys[1])->m_y, LineHeight());
  // The key is as wide as the text of its own line, not as wide as the longer of the two lines.
  EXPECT_EQ(At(keys[1])->m_width, W("two"));
  EXPECT_EQ(g.link, 0u);
  EXPECT_EQ(g.flags & kFlowInAnchor, 0u);
}

// Holds the images given back through ImageStoreRelease. SetUp does not know of it, so the test
// that uses it clears it.
std::vector<HZN32MID>& Released() {
  static std::vector<HZN32MID> released;
  return released;
}

TEST_F(ElementHandlers, ABoxKeepsItsBackgroundImageUntilItIsFreed) {
  ImageCtxCallsInstall();
  LayoutNeighbours n = layout_Neighbours();
  Released().clear();
  n.ImageStoreRelease = [](HZN32MID image) {
    if (image == kNoMID) return;
    Released().push_back(image);
    // Drops the count the box took when the image was loaded, so the test's own count is the one
    // left at the end.
    HZN32MemDecUseCount(image);
  };
  layout_InstallNeighbours(n);
  Open("<html><body><div style=\"background-image: url(b.wbmp)\">x</div></body></html>");
  Globals();
  static const uint8_t wbmp[] = {0, 0, 2, 2, 0x80, 0x40};
  g_backgroundImage = DocMemAllocMID(sizeof wbmp);
  std::memcpy(HZN32GetMIDData(g_backgroundImage), wbmp, sizeof wbmp);
  const ElementRef div = Find(22).at(0);
  BoxOpen(div, list, &g);
  ASSERT_EQ(Count(), 1);
  const BoxStyle* box = BoxStyleOf(Item(0));
  EXPECT_EQ(box->image.get(), g_backgroundImage);
  EXPECT_TRUE(box->context);
  EXPECT_EQ(box->repeat, kRepeatBoth);
  // Closing the element finishes the box but must not release its image, which is still needed for
  // drawing as long as the box is in the list.
  BoxClose(div, list, &g, 0);
  EXPECT_EQ(BoxStyleOf(Item(0))->image.get(), g_backgroundImage);
  DispListClear(List(), 0, 0);
  // Clearing the list frees the box, and exactly one release must be seen: none would leak the
  // image, and two would drop the test's own count.
  EXPECT_EQ(Released(), (std::vector<HZN32MID>{g_backgroundImage}));
  HZN32MemDecUseCount(g_backgroundImage);
  g_backgroundImage = kNoMID;
}

}  // namespace
