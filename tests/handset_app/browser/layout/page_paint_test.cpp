// Small pages laid out and painted through the page window's operations,
// over the handset's own fonts and glyphs: list markers, the blanks between
// inline elements, buttons in the flow and the focused option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/image/image_decoder.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/draw_rules.h"
#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_install.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_view.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/page_view_fixture.h"

namespace {

using layout_testing::PageViewFixture;

// A text or glyph as the porting layer was asked to paint it.
struct Painted {
  // Two other names occur as well: "picture" for a blit and, where a test logs them, "clear" for a
  // cleared area.
  std::string what;  // the text, or "glyph N"
  int x, y, width, height;
  uint32_t style = 0;  // the style flags painted with
};

// Kept in the order of painting, so a later entry lies over an earlier one. The tests on cleared
// areas depend on that order.
std::vector<Painted>& Paints() {
  static std::vector<Painted> paints;
  return paints;
}

// The buffer handed out as the offscreen buffer, reached through a static since the hooks capture
// nothing.
HZN32MID& Screen() {
  static HZN32MID screen = kNoMID;
  return screen;
}

std::string Describe(const std::vector<Painted>& paints) {
  std::ostringstream s;
  for (const Painted& p : paints)
    s << "\"" << p.what << "\" at " << p.x << "," << p.y << " " << p.width << "x" << p.height << " style 0x" << std::hex
      << p.style << std::dec << "\n";
  return s.str();
}

// Replaces the porting layer's drawing calls by a log and the offscreen buffer by a white one.
// Texts, glyphs and blits are checked in the log, and what the browser draws into the buffer
// itself is checked by its pixels.
class PagePaintTest : public PageViewFixture {
 protected:
  void SetUp() override {
    PageViewFixture::SetUp();
    // A white screen buffer for pictures.
    int16_t w = 0, h = 0;
    browser_DevOps().DevGetDisplaySize(&w, &h);
    screenWidth = w;
    screenHeight = h;
    // Two bytes for each pixel. Filled with 0xFF bytes, every pixel reads 0xFFFF, the white that
    // Inked compares with.
    Screen() = HZN32AllocMID(static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 2, 0);
    std::memset(HZN32GetMIDData(Screen()), 0xFF, static_cast<size_t>(w) * static_cast<size_t>(h) * 2);
    // Starts from the neighbours already installed, so what the base fixture set up stays in force
    // apart from this one hook.
    LayoutNeighbours n = layout_Neighbours();
    n.UIGetOffscreenBuffer = []() -> HZN32MID {
      // Each caller gets a use count of its own, so one that drops it can't free the buffer under
      // the test.
      HZN32MemIncUseCount(Screen());
      return Screen();
    };
    layout_InstallNeighbours(n);
    BrowserDevOps ops = browser_DevOps();
    // The text goes into the log only and leaves no pixels. Its box is measured by the installed
    // measuring call, so it can be compared with the boxes of the layout.
    ops.DevIFontTextDraw = [](int16_t x, int16_t y, const char* text, int32_t bytes, const void* style) {
      int16_t w = 0, h = 0, b = 0;
      browser_DevOps().DevIFontTextMeasure(text, bytes, style, &w, &h, &b);
      const uint32_t flags = style != nullptr ? static_cast<const DevTextStyle*>(style)->flags : 0;
      // The text is taken by its length, without relying on a terminator.
      Paints().push_back({std::string(text, static_cast<size_t>(bytes)), x, y, w, h, flags});
    };
    ops.DevSpecialDraw = [](int glyph, const void* style, int16_t x, int16_t y) {
      int16_t w = 0, h = 0, b = 0;
      browser_DevOps().DevSpecialMeasure(glyph, style, &w, &h, &b);
      const uint32_t flags = style != nullptr ? static_cast<const DevTextStyle*>(style)->flags : 0;
      Paints().push_back({"glyph " + std::to_string(glyph), x, y, w, h, flags});
    };
    ops.DevBitBlt = [](int16_t x, int16_t y, int16_t w, int16_t h, int16_t, int16_t, const void*, size_t) {
      Paints().push_back({"picture", x, y, w, h});
    };
    browser_InstallDevOps(ops);
    // The log is static and would otherwise still hold what an earlier test painted.
    Paints().clear();
  }
  // Frees the buffer and resets the MID, so that nothing stale is left in the static for the next
  // test.
  void ReleaseOwn() override {
    HZN32FreeMID(Screen());
    Screen() = kNoMID;
  }

  // Lays the page out in a page window and paints it.
  void Show(const std::string& source, HZN32MID content = kNoMID) { ShowPage(source, content, Paints()); }

  const DisplayList* List() const { return LayoutViewList(&view); }

  // In list order, which the tests use to pair a marker or highlight with its option. Without a
  // list the result is empty.
  std::vector<HZN32MID> OfType(uint32_t type) const {
    std::vector<HZN32MID> out;
    const DisplayList* dl = List();
    for (int i = 0; dl != nullptr && i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == type) out.push_back(d);
    }
    return out;
  }

  std::string Dump() const {
    std::ostringstream s;
    const DisplayList* dl = List();
    for (int i = 0; dl != nullptr && i < dl->m_numElems; ++i) {
      const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
      s << h->m_type << " " << h->m_lineLeft + h->m_x << "," << h->m_y << " " << h->m_width << "x" << h->m_height
        << " flags " << h->m_flags << "\n";
    }
    return s.str();
  }

  // Gives the first paint of exactly this text, or null. A test that needs the last paint searches
  // the log from its end instead.
  static const Painted* PaintOf(const std::string& text) {
    for (const Painted& p : Paints())
      if (p.what == text) return &p;
    return nullptr;
  }

  // Pixels of the screen buffer in a box that are not white.
  int Inked(const Painted& box) const {
    // The box is cut to the screen, so one that reaches past an edge, or has a negative origin,
    // reads no pixel outside the buffer.
    const uint16_t* pixels = static_cast<const uint16_t*>(HZN32GetMIDData(Screen()));
    int inked = 0;
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, screenHeight); ++y)
      for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, screenWidth); ++x)
        if (pixels[y * screenWidth + x] != 0xFFFF) ++inked;
    return inked;
  }

  int screenWidth = 0, screenHeight = 0;
};

// The box of a drawable as laid out on the page.
Painted BoxOf(HZN32MID d, const std::string& what) {
  // These are page coordinates: the viewport's offset is not included, and a caller that reads
  // pixels by them has to add it where it matters.
  const DrawableHeader* h = DrawableAt(d);
  return {what, h->m_lineLeft + h->m_x, h->m_y, h->m_width, h->m_height};
}

// Compares three things for each item: the marker's box from the layout, the paint of its number
// and the paint of its text.
TEST_F(PagePaintTest, ListNumbersArePaintedBeforeTheirItems) {
  struct Case {
    const char* list;
    const char* first;
    const char* second;
  };
  // The type picks the numerals and start the first value: with type A and start 3 the items are C
  // and D.
  const Case cases[] = {
      {"<ol>", "1.", "2."},
      {"<ol type=\"i\">", "i.", "ii."},
      {"<ol type=\"A\" start=\"3\">", "C.", "D."},
  };
  for (const Case& c : cases) {
    Show(std::string("<html><body><p>first</p>") + c.list + "<li>One</li><li>Two</li></ol><p>last</p></body></html>");
    const std::vector<HZN32MID> markers = OfType(kTypeListItem);
    ASSERT_EQ(markers.size(), 2u) << c.list << "\n" << Dump();
    const char* const numbers[] = {c.first, c.second};
    const char* const items[] = {"One", "Two"};
    for (int i = 0; i < 2; ++i) {
      const Painted box = BoxOf(markers[i], numbers[i]);
      const Painted* number = PaintOf(numbers[i]);
      const Painted* item = PaintOf(items[i]);
      ASSERT_NE(number, nullptr) << c.list << " " << numbers[i] << "\n" << Describe(Paints());
      ASSERT_NE(item, nullptr) << items[i];
      EXPECT_GT(box.width, 0) << c.list;
      EXPECT_GT(box.height, 0) << c.list;
      EXPECT_EQ(number->x, box.x) << c.list;
      // The same top edge puts the number and its item on one line.
      EXPECT_EQ(number->y, item->y) << c.list;
      // The number stands in the list's indent, before its item.
      EXPECT_GE(item->x, number->x + number->width) << c.list << "\n" << Describe(Paints());
    }
  }
}

// Bullets are drawn into the buffer and not as text, so they are looked for by their pixels rather
// than in the log.
TEST_F(PagePaintTest, BulletsArePaintedBeforeTheirItems) {
  Show("<html><body><p>first</p><ul><li>One</li><li>Two</li></ul><p>last</p></body></html>");
  const std::vector<HZN32MID> markers = OfType(kTypeListItem);
  ASSERT_EQ(markers.size(), 2u) << Dump();
  const char* const items[] = {"One", "Two"};
  for (int i = 0; i < 2; ++i) {
    const Painted box = BoxOf(markers[i], "bullet");
    const Painted* item = PaintOf(items[i]);
    ASSERT_NE(item, nullptr) << items[i];
    EXPECT_GT(box.width, 0) << Dump();
    EXPECT_GT(box.height, 0);
    // The marker's box ends at or before the item's text.
    EXPECT_LE(box.x + box.width, item->x);
    // The bullet's picture is painted in its box.
    EXPECT_GT(Inked(box), 0) << Dump();
  }
  // Nothing else is painted left of the items.
  EXPECT_EQ(Inked({"", 0, 0, BoxOf(markers[0], "").x, screenHeight}), 0);
}

TEST_F(PagePaintTest, BlankTextBetweenInlineElementsIsOneBlank) {
  int16_t w = 0, h = 0, b = 0;
  struct Case {
    const char* between;
    bool blank;
  };
  // Any run of blanks, newlines and tabs counts as one blank, and only links with nothing between
  // them touch.
  const Case cases[] = {
      {"\n", true}, {" ", true}, {"\n   \n\t", true}, {"", false},
  };
  for (const Case& c : cases) {
    Show(std::string("<wml><card><p><a href=\"#s\">Save</a>") + c.between +
         "<a href=\"#c\">Cancel</a></p><p>\n<a href=\"#n\">Next</a>\n</p></card></wml>");
    const Painted* save = PaintOf("Save");
    const Painted* cancel = PaintOf("Cancel");
    const Painted* next = PaintOf("Next");
    ASSERT_NE(save, nullptr);
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(next, nullptr);
    // The width of one blank in the default style, which is the gap expected between the links.
    browser_DevOps().DevIFontTextMeasure(" ", 1, nullptr, &w, &h, &b);
    EXPECT_EQ(cancel->y, save->y);
    EXPECT_EQ(cancel->x, save->x + save->width + (c.blank ? w : 0)) << "[" << c.between << "]\n" << Describe(Paints());
    // A blank at a line's start or end stands for nothing.
    EXPECT_EQ(next->x, 0);
  }
  // Text that ends in a blank takes no second one.
  Show("<wml><card><p>Go <a href=\"#c\">Cancel</a></p></card></wml>");
  const Painted* go = PaintOf("Go ");
  const Painted* cancel = PaintOf("Cancel");
  ASSERT_NE(cancel, nullptr);
  const int goWidth = go != nullptr ? go->width : 0;
  Show("<wml><card><p>Go \n<a href=\"#c\">Cancel</a></p></card></wml>");
  const Painted* again = PaintOf("Cancel");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->x, cancel->x) << goWidth << "\n" << Describe(Paints());
}

// The tasks the kit was asked to run, by their element's tag.
std::vector<std::string>& Tasks() {
  static std::vector<std::string> tasks;
  return tasks;
}
// The compiled page on show, which the hooks open again to turn an element number into a tag. A
// test sets it after Show and before it activates anything.
HZN32MID& ShownDeck() {
  static HZN32MID deck = kNoMID;
  return deck;
}

// The same page shape with three kinds of button: each must yield exactly one drawable of its
// type.
TEST_F(PagePaintTest, ButtonsInTheFlowShowTheirLabels) {
  struct Case {
    const char* page;
    uint32_t type;
    const char* label;
  };
  const Case cases[] = {
      {"<wml><card><p>first</p><do type=\"button\" label=\"Press\"><go href=\"#b\"/></do><p>last</p></card>"
       "<card id=\"b\"><p>B</p></card></wml>",
       kTypeLabelledButton, "Press"},
      {"<html><body><p>first</p><p><input type=\"submit\" value=\"Send\"/></p><p>last</p></body></html>",
       kTypeSubmit, "Send"},
      {"<html><body><p>first</p><p><input type=\"button\" value=\"Do\"/></p><p>last</p></body></html>",
       kTypeButton, "Do"},
  };
  for (const Case& c : cases) {
    Show(c.page);
    const std::vector<HZN32MID> buttons = OfType(c.type);
    ASSERT_EQ(buttons.size(), 1u) << c.page << "\n" << Dump();
    const Painted box = BoxOf(buttons[0], "button");
    const Painted* label = PaintOf(c.label);
    ASSERT_NE(label, nullptr) << c.page << "\n" << Describe(Paints());
    // The label is painted inside the button, between the lines around it.
    EXPECT_GE(label->x, box.x);
    // Checked on all four sides, so a label wider or higher than its button fails.
    EXPECT_LE(label->x + label->width, box.x + box.width);
    EXPECT_GE(label->y, box.y);
    EXPECT_LE(label->y + label->height, box.y + box.height);
    EXPECT_NE(DrawableAt(buttons[0])->m_flags & kDrawFocusable, 0);
    // The line before must end above the button and the line after begin below it, so the button
    // has a place of its own in the flow.
    EXPECT_GE(box.y, PaintOf("first")->y + PaintOf("first")->height) << c.page;
    EXPECT_LE(box.y + box.height, PaintOf("last")->y) << c.page;
  }
}

// A bordered table's box and cell boxes are painted with their borders:
// every side of each box is in a colour of its own, the inside in the
// page's colour.
TEST_F(PagePaintTest, ATablesBorderAndCellFramesArePainted) {
  Show("<html><body><p>top</p><table border=\"1\"><tr><td>A</td><td>B</td></tr></table></body></html>");
  const std::vector<HZN32MID> boxes = OfType(kTypeBackground);
  // One box for the table and one for each of the two cells.
  ASSERT_EQ(boxes.size(), 3u) << Dump();
  const DisplayList* dl = List();
  const uint16_t* pixels = static_cast<const uint16_t*>(HZN32GetMIDData(Screen()));
  // Turns page coordinates into a pixel of the buffer by adding the viewport's offset. It does no
  // clipping, so the points must lie on the screen.
  auto at = [&](int x, int y) { return pixels[(dl->viewport.y + y) * screenWidth + dl->viewport.x + x]; };
  // One row above the first box, where only the page's own colour can be.
  const uint16_t page = at(0, DrawableAt(boxes[0])->m_y - 1);
  for (HZN32MID d : boxes) {
    const Painted b = BoxOf(d, "box");
    // More than four pixels each way keeps the middle of one side clear of the borders at the
    // corners.
    ASSERT_GT(b.width, 4);
    ASSERT_GT(b.height, 4);
    const int midX = b.x + b.width / 2, midY = b.y + b.height / 2;
    EXPECT_NE(at(b.x, midY), page) << "left " << b.x << "," << b.y;
    EXPECT_NE(at(b.x + b.width - 1, midY), page) << "right " << b.x << "," << b.y;
    EXPECT_NE(at(midX, b.y), page) << "top " << b.x << "," << b.y;
    EXPECT_NE(at(midX, b.y + b.height - 1), page) << "bottom " << b.x << "," << b.y;
  }
  // Inside a cell, below its letter: the page's colour.
  const Painted cell = BoxOf(boxes[1], "cell");
  // Three pixels in from the lower right corner, past the border.
  EXPECT_EQ(at(cell.x + cell.width - 3, cell.y + cell.height - 3), page);
}

// Runs the press through the view's own operations, with TaskRun replaced by a hook that records
// which task element it was given.
TEST_F(PagePaintTest, PressingALabelledButtonRunsItsTask) {
  BrowserNeighbours saved = browser_Neighbours();
  BrowserNeighbours n = saved;
  n.TaskRun = [](HZN32MID, uint32_t element) {
    WmlDeckReader reader;
    // Stays "?" when the deck doesn't open or the element is neither tag, so the comparison then
    // shows a wrong element instead of an empty log.
    std::string tag = "?";
    if (WmlDeckOpen(static_cast<const uint8_t*>(HZN32GetMIDData(ShownDeck())), HZN32GetMIDSize(ShownDeck()), &reader) !=
        0) {
      for (const char* name : {"go", "prev"})
        if (WmlDeckTagNamed(&reader, element, name)) tag = name;
    }
    Tasks().push_back(tag);
    return 0;
  };
  browser_InstallNeighbours(n);
  // A zeroed interaction serves as the page's content, which the task is run for.
  HZN32MID content = HZN32AllocMID(sizeof(navWMLInteraction), 0);
  std::memset(HZN32GetMIDData(content), 0, sizeof(navWMLInteraction));
  const struct {
    const char* task;
    const char* tag;
  } cases[] = {{"<go href=\"#b\"/>", "go"}, {"<prev/>", "prev"}};
  for (const auto& c : cases) {
    Tasks().clear();
    Show(std::string("<wml><card><p>first</p><do type=\"button\" label=\"Press\">") + c.task +
             "</do><p>last</p></card><card id=\"b\"><p>B</p></card></wml>",
         content);
    // The hook runs during the activation below and reads this deck, so it is set first.
    ShownDeck() = decks.back();
    const std::vector<HZN32MID> buttons = OfType(kTypeLabelledButton);
    ASSERT_EQ(buttons.size(), 1u) << Dump();
    // The button is the only thing that can take the focus, and has it without a key being
    // pressed.
    ASSERT_EQ(DispListItemAt(List(), DispListGetFocus(List())), buttons[0]);
    EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 1);
    EXPECT_EQ(Tasks(), (std::vector<std::string>{c.tag})) << c.task;
  }
  // The view lets go of the page before the interaction it was shown with is freed.
  ui_LayoutOps().DispListClear(&view, 1);
  HZN32FreeMID(content);
  browser_InstallNeighbours(saved);
}

// Select on a focused submit button sends its form with the fields of the
// form's controls (a nameless button and the controls of another form
// give none). The fields are password inputs, which the page does not
// remember for autofill when it is left.
TEST_F(PagePaintTest, PressingSendRunsItsFormWithItsFields) {
  struct Sent {
    std::string tag, fields, kinds;
  };
  // Static so that the hook, which captures nothing, can reach it. It is emptied in case the test
  // runs again in the same process.
  static std::vector<Sent> sent;
  sent.clear();
  BrowserNeighbours saved = browser_Neighbours();
  BrowserNeighbours n = saved;
  // The element passed is the form's, not the button's, so the tag found must be "form". Fields
  // and kinds arrive as terminated strings and are copied at once.
  n.FormTaskRun = [](HZN32MID, uint32_t form, HZN32MID fields, HZN32MID kinds) {
    WmlDeckReader reader;
    std::string tag = "?";
    if (WmlDeckOpen(static_cast<const uint8_t*>(HZN32GetMIDData(ShownDeck())), HZN32GetMIDSize(ShownDeck()), &reader) !=
            0 &&
        WmlDeckTagNamed(&reader, form, "form")) {
      tag = "form";
    }
    sent.push_back({tag, static_cast<const char*>(HZN32GetMIDData(fields)),
                    static_cast<const char*>(HZN32GetMIDData(kinds))});
    return 0;
  };
  browser_InstallNeighbours(n);
  HZN32MID content = HZN32AllocMID(sizeof(navWMLInteraction), 0);
  std::memset(HZN32GetMIDData(content), 0, sizeof(navWMLInteraction));
  // The hidden fields go with their own form only.
  Show("<html><body><form action=\"/other\"><p><input type=\"password\" name=\"x\" value=\"no\"/>"
       "<input type=\"hidden\" name=\"o\" value=\"other\"/></p></form>"
       "<form action=\"/cgi-bin/echo\" method=\"post\"><p><input type=\"password\" name=\"q\" value=\"ab\"/>"
       "<input type=\"hidden\" name=\"h\" value=\"x&amp;y\"/>"
       "<input type=\"checkbox\" name=\"c\" checked=\"checked\"/><input type=\"submit\" value=\"Send\"/></p>"
       "</form></body></html>",
       content);
  ShownDeck() = decks.back();
  const std::vector<HZN32MID> sends = OfType(kTypeSubmit);
  ASSERT_EQ(sends.size(), 1u) << Dump();
  // The focus is an index into the list, so the button's place is looked up. The password fields
  // come before it and would otherwise have the focus.
  int index = -1;
  for (int i = 0; i < List()->m_numElems; ++i)
    if (DispListItemAt(List(), i) == sends[0]) index = i;
  ASSERT_GE(index, 0);
  LayoutViewList(&view)->focus = static_cast<int16_t>(index);
  EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 1);
  // One press sends once, and the form of the other action isn't sent along.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tag, "form");
  // The markup's &amp; is read as &, which is escaped as %26 to keep it apart from the separators.
  // The checked box has no value and sends "on". The button has no name and sends nothing.
  EXPECT_EQ(sent[0].fields, "q=ab&h=x%26y&c=on");
  // One letter for each field sent, in the same order.
  EXPECT_EQ(sent[0].kinds, "nnn");
  ui_LayoutOps().DispListClear(&view, 1);
  HZN32FreeMID(content);
  browser_InstallNeighbours(saved);
}

TEST_F(PagePaintTest, TheFocusedOptionIsPaintedFocused) {
  // As the history list has its entries: options that go somewhere.
  Show("<wml><card><p><select name=\"id\"><option onpick=\"#a\">One</option><option onpick=\"#b\">Two</option>"
       "</select></p></card><card id=\"a\"><p>A</p></card><card id=\"b\"><p>B</p></card></wml>");
  const std::vector<HZN32MID> highlights = OfType(kTypeHighlight);
  // Each option has a highlight drawable of its own, which takes the focus in place of the label.
  ASSERT_EQ(highlights.size(), 2u) << Dump();
  // The first option's highlight takes the focus.
  EXPECT_EQ(DispListItemAt(List(), DispListGetFocus(List())), highlights[0]);
  const Painted* one = PaintOf("One");
  const Painted* two = PaintOf("Two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // The focus shows in the style flags the text is painted with, so the log can tell the two
  // options apart.
  EXPECT_NE(one->style & kStyleFocusedBit, 0u) << Describe(Paints());
  EXPECT_EQ(two->style & kStyleFocusedBit, 0u) << Describe(Paints());
  // Each highlight covers its option's label.
  const std::vector<HZN32MID> labels = OfType(kTypeString);
  ASSERT_EQ(labels.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const DrawableHeader* h = DrawableAt(highlights[i]);
    const DrawableHeader* l = DrawableAt(labels[i]);
    EXPECT_LE(h->m_y, l->m_y);
    // Together with the check of the top edge, this keeps the whole height of the label inside the
    // highlight.
    EXPECT_GE(h->m_y + h->m_height, l->m_y + l->m_height);
  }
}

// Options of a multiple select: the frame of an unfocused option's
// highlight is cleared before its text, so that every option's text stays.
TEST_F(PagePaintTest, EveryOptionOfAMultipleSelectKeepsItsText) {
  // Adds clears to the log, so their order among the texts can be checked. Only the tests that
  // need them install this hook.
  BrowserDevOps ops = browser_DevOps();
  ops.DevClearAreaColor = [](int16_t x, int16_t y, int16_t w, int16_t h, uint32_t, uint32_t) {
    Paints().push_back({"clear", x, y, w, h});
  };
  browser_InstallDevOps(ops);
  Show("<?xml version=\"1.0\"?><!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.3//EN\" "
       "\"http://www.wapforum.org/DTD/wml13.dtd\"><wml><card id=\"c\" title=\"Choices\"><p>"
       "<select name=\"v\" multiple=\"true\"><option value=\"1\">Show title</option>"
       "<option value=\"2\">Wrap title</option><option value=\"3\">Bold</option></select></p></card></wml>");
  for (const char* option : {"Show title", "Wrap title", "Bold"}) {
    // Searched from the end, so this is the text's last paint, and the entries before it in
    // reverse order are those painted later.
    auto text = std::find_if(Paints().rbegin(), Paints().rend(), [&](const Painted& p) { return p.what == option; });
    ASSERT_NE(text, Paints().rend()) << option << "\n" << Describe(Paints());
    // No clear after the text's last paint covers it.
    for (auto later = Paints().rbegin(); later != text; ++later) {
      // The boxes overlap in both directions. Edges that merely touch don't count: a clear that
      // ends at y 16 leaves a text starting at 16 alone.
      const bool covers = later->what == "clear" && later->x < text->x + text->width && text->x < later->x + later->width &&
                          later->y < text->y + text->height && text->y < later->y + later->height;
      EXPECT_FALSE(covers) << option << " cleared at " << later->x << "," << later->y << "\n" << Describe(Paints());
    }
  }
}

// A list of more options than the view holds: nothing of the options is
// painted below the view, where the soft keys are.
TEST_F(PagePaintTest, OptionsBelowTheViewPaintNothingThere) {
  // Clears are logged here too, since clearing an area below the view would also wipe what stands
  // there.
  BrowserDevOps ops = browser_DevOps();
  ops.DevClearAreaColor = [](int16_t x, int16_t y, int16_t w, int16_t h, uint32_t, uint32_t) {
    Paints().push_back({"clear", x, y, w, h});
  };
  browser_InstallDevOps(ops);
  std::string options;
  for (const char* o : {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"})
    options += std::string("<option value=\"") + o + "\">" + o + "</option>";
  Show("<?xml version=\"1.0\"?><!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.3//EN\" "
       "\"http://www.wapforum.org/DTD/wml13.dtd\"><wml><card id=\"c\" title=\"Choices\"><p>Pick:<select name=\"v\">" +
       options + "</select></p></card></wml>");
  const DisplayList* dl = LayoutViewList(&view);
  ASSERT_NE(dl, nullptr);
  // The viewport's lower edge on the screen, in the same coordinates as the logged paints.
  const int bottom = dl->viewport.y + dl->viewport.height;
  // Makes sure that the page is longer than the view: eight options of 16 pixels need 128, so some
  // must lie below the edge.
  ASSERT_LT(bottom, 8 * 16);
  for (const Painted& p : Paints()) {
    if (p.what == "glyph 1" || p.what == "glyph 2") continue;  // the scroll bar's arrows
    // A paint may end exactly at the edge. Even one that begins inside the view fails if it runs
    // past it.
    EXPECT_LE(p.y + p.height, bottom) << p.what << "\n" << Describe(Paints());
  }
}

}  // namespace

// The focus moving down from a link to the next redraws the link it left
// unfocused: its place is cleared of the focused bar first, and nothing
// clears it after its text is painted.
TEST_F(PagePaintTest, ALinkTheFocusLeavesKeepsItsText) {
  // Logs clears with the rest, since this test depends on what comes before and after the link's
  // text.
  BrowserDevOps ops = browser_DevOps();
  ops.DevClearAreaColor = [](int16_t x, int16_t y, int16_t w, int16_t h, uint32_t, uint32_t) {
    Paints().push_back({"clear", x, y, w, h});
  };
  browser_InstallDevOps(ops);
  const struct {
    const char* page;
  } cases[] = {
      {"<wml><card id=\"c\" title=\"Lab home\"><p><a href=\"next.wml\">Next page</a></p>"
       "<p><a href=\"other.wml\">Lab page</a></p></card></wml>"},
      {"<wml><card id=\"c\" title=\"Lab home\"><p><a href=\"next.wml\">Next page</a></p>"
       "<p>Name: <input name=\"n\" value=\"\"/></p></card></wml>"},
      {"<?xml version=\"1.0\"?><!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.3//EN\" \"http://www.wapforum.org/DTD/wml13.dtd\"><wml>  <card id=\"road\" title=\"Lab home\">    <p><a href=\"next.wmlc\">Next page</a></p>    <p>      Name: <input name=\"n\" value=\"\"/>      <select name=\"s\"><option value=\"red\">Red</option><option value=\"blue\">Blue</option></select>      <anchor>Send<go href=\"/cgi-bin/echo\" method=\"post\"><postfield name=\"n\" value=\"$(n)\"/><postfield name=\"s\" value=\"$(s)\"/></go></anchor>    </p>    <p><a href=\"/xhtml/road.html\">Lab page</a></p>    <p><a href=\"/cgi-bin/cookie\">Cookie</a></p>    <p><a href=\"https://@ADDRESS@:8443/wmlc/next.wmlc\">Secure</a></p>    <p><a href=\"https://@ADDRESS@:8445/wmlc/next.wmlc\">Other host</a></p>  </card></wml>"},
  };
  for (const auto& c : cases) {
    Show(c.page);
    // Drops the first painting of the page, so the log holds only what the key press causes.
    Paints().clear();
    // 1 means that the key was taken and the focus moved. The link sits above the next focusable
    // item in each page.
    ASSERT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, kKeyDown, kNoMID), 1) << c.page;
    auto text = std::find_if(Paints().rbegin(), Paints().rend(), [](const Painted& p) { return p.what == "Next page"; });
    // The link must be painted again at all: if it isn't in the log, its place still shows the
    // focused bar.
    ASSERT_NE(text, Paints().rend()) << c.page << "\n" << Describe(Paints());
    EXPECT_EQ(text->style & kStyleFocusedBit, 0u) << Describe(Paints());
    // The iterator runs backwards, so text + 1 onwards are the paints made before the text. One
    // clear has to hold the whole box of the text, as a partial one would leave some of the bar.
    const bool cleared = std::any_of(text + 1, Paints().rend(), [&](const Painted& p) {
      return p.what == "clear" && p.x <= text->x && p.x + p.width >= text->x + text->width && p.y <= text->y &&
             p.y + p.height >= text->y + text->height;
    });
    EXPECT_TRUE(cleared) << c.page << "\n" << Describe(Paints());
    for (auto later = Paints().rbegin(); later != text; ++later) {
      // Here any overlap is enough to fail, and a picture counts as well as a clear, as either
      // would hide part of the text painted before it.
      const bool covers = (later->what == "clear" || later->what == "picture") && later->x < text->x + text->width &&
                          text->x < later->x + later->width && later->y < text->y + text->height &&
                          text->y < later->y + later->height;
      EXPECT_FALSE(covers) << c.page << " covered at " << later->x << "," << later->y << "\n" << Describe(Paints());
    }
  }
}
