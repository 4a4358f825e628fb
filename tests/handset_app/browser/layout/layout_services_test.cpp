/*
 * Exercises the layout's list-building services one at a time on a small nested page, using real
 * measured text widths rather than fixed numbers. Most tests set the pen and link in the shared
 * layout globals, call one service that appends to the display list, then read the resulting
 * drawables back by index. Tests that need elements first compile markup through Open and pick
 * elements by kind with Find. Setup must create the list before the globals can refer to it, and
 * teardown releases the globals and the document before the base fixture goes.
 */
#include "handset_app/browser/layout/layout_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {

// Each test gets a fresh list, globals and an empty assertion log. The list itself belongs to the
// base fixture; this class adds the layout globals that point at it and, when markup is opened,
// the layout document over the base fixture's deck.
class LayoutServices : public layout_testing::PageLayoutFixture {
 protected:
  void SetUp() override {
    PageLayoutFixture::SetUp();
    DispListRequest setup{};
    setup.widthHint = 120;
    setup.heightHint = 100;
    DispListInit(List(), kLayoutNestedPage, &setup, 0);
    LayoutGlobalsInit(&g, 120, kLayoutNestedPage);
    g.list = list;
    // Cleared last, so that the check in TearDown sees only what was logged after the setup.
    layout_testing::Asserts().clear();
  }
  void TearDown() override {
    // The streamed front() is evaluated only when the expectation fails, that is when the log has
    // an entry, so it is not called on an empty log.
    EXPECT_TRUE(layout_testing::Asserts().empty()) << layout_testing::Asserts().front();
    LayoutGlobalsFree(&g);
    // doc is still null here in a test that never called Open.
    LayoutDocClose(doc);
    PageLayoutFixture::TearDown();
  }

  int Count() const { return List()->m_numElems; }
  HZN32MID Item(int i) const { return DispListItemAt(List(), i); }
  DrawableHeader* At(int i) const { return DrawableAt(Item(i)); }

  // Compiles markup and opens it for the layout.
  void Open(const std::string& source) {
    ASSERT_NO_FATAL_FAILURE(PageLayoutFixture::Open(source));
    doc = LayoutDocOpen(&deck);
    // The services reach the elements through g.doc, so it has to be set before any call that
    // takes an element or its position.
    g.doc = doc;
  }

  // The elements of a kind in document order.
  std::vector<ElementRef> Find(uint8_t kind) const {
    std::vector<ElementRef> out;
    // An explicit stack takes the place of recursion: an element is popped, tested, and its
    // children are put on the stack.
    std::vector<ElementRef> work{LayoutDocRoot(doc)};
    while (!work.empty()) {
      ElementRef e = work.back();
      work.pop_back();
      if (e.kind == kind) out.push_back(e);
      std::vector<ElementRef> children;
      for (ElementRef c = NodeFirstChild(e, doc); !ElementRefEmpty(c); c = NodeNextSibling(c, doc)) children.push_back(c);
      // Children go on in reverse, so the first child is popped next and its whole subtree is
      // finished before its sibling. With children p, a, p the stack yields p, a, p, which is what
      // lets tests index the result in source order.
      work.insert(work.end(), children.rbegin(), children.rend());
    }
    return out;
  }

  // One line per drawable: type, x, y, width, height and a string's text.
  std::vector<std::string> Dump() const {
    std::vector<std::string> out;
    for (int i = 0; i < Count(); ++i) {
      const DrawableHeader* h = At(i);
      std::ostringstream line;
      line << h->m_type << " " << h->m_x << " " << h->m_y << " " << h->m_width << " " << h->m_height;
      // Only strings hold a text run, so the type is tested before the run is read.
      if (h->m_type == kTypeString) line << " \"" << DrawTextChars(DrawableRun(Item(i))) << "\"";
      out.push_back(line.str());
    }
    return out;
  }

  LayoutDoc* doc = nullptr;
  LayoutGlobals g{};
};

TEST_F(LayoutServices, TextIsAddedAtThePenAndLinkedTextIsFocusable) {
  g.x = 5;
  g.y = 10;
  ASSERT_EQ(DispListAddText(list, &g, "ab", 0), 0);
  // The link is set between the two calls, so only the second string carries 77 and the link
  // style; the first stays plain.
  g.link = 77;
  ASSERT_EQ(DispListAddText(list, &g, "cd", 1), 1);
  // The second string starts where the first ended: x is 5 plus the width of "ab", on the same y.
  // The leading 23 is the number of kTypeString, the one type for which Dump adds quoted text.
  EXPECT_EQ(Dump(), (std::vector<std::string>{"23 5 10 " + std::to_string(W("ab")) + " " + std::to_string(LineHeight()) +
                                                   " \"ab\"",
                                               "23 " + std::to_string(5 + W("ab")) + " 10 " + std::to_string(W("cd")) +
                                                   " " + std::to_string(LineHeight()) + " \"cd\""}));
  EXPECT_EQ(g.x, 5 + W("ab") + W("cd"));
  EXPECT_EQ(At(0)->m_flags & kDrawFocusable, 0);
  EXPECT_NE(At(1)->m_flags & kDrawFocusable, 0);
  EXPECT_EQ(GetStringData(Item(1))->link, 77u);
  EXPECT_NE(GetStringData(Item(1))->style.flags & kTextLink, 0u);
  // Nothing for an empty text or without a list.
  EXPECT_EQ(DispListAddText(list, &g, "", 0), -1);
  EXPECT_EQ(DispListAddText(kNoMID, &g, "x", 0), -1);
  EXPECT_EQ(Count(), 2);
}

TEST_F(LayoutServices, TextThatWrapsLeavesThePenOnItsLastLine) {
  // The right edge leaves room for "aaaa " only, so "bbbb" has to go to a second line.
  g.right = static_cast<int16_t>(W("aaaa "));
  ASSERT_EQ(DispListAddText(list, &g, "aaaa bbbb", 0), 0);
  const DrawText* run = DrawableRun(Item(0));
  ASSERT_EQ(run->m_numBreaks, 2);
  // The pen started at y 0, so the top of the second line is one line height plus the spacing
  // between lines. Its x is the width of "bbbb" alone, not of the whole text, so that what follows
  // continues after the last line.
  EXPECT_EQ(g.y, run->m_lineHeight + kLineSpacing);
  EXPECT_EQ(g.x, W("bbbb"));
}

TEST_F(LayoutServices, RulesTakeTheContentWidthOrTheirOwnSize) {
  Open("<html><body><hr/><hr width=\"50\" size=\"4\"/><hr style=\"width: 50%; height: 3px\"/>"
       "<hr width=\"500\"/></body></html>");
  const std::vector<ElementRef> rules = Find(kKindRule);
  ASSERT_EQ(rules.size(), 4u);
  // With the page 120 wide, a left edge of 10 leaves a content width of 110, the base for the
  // expected sizes below.
  g.left = 10;
  struct Case {
    int16_t width, height;
  } const expected[] = {{110, kHruleDefaultHeight}, {50, 4}, {55, 3}, {110, kHruleDefaultHeight}};
  // In order: no size gives 110 and the default height; 50 by 4 is taken as written; 50% of 110 is
  // 55; and 500 is wider than the content, so it is cut to 110.
  for (size_t i = 0; i < rules.size(); ++i) {
    // Adding a rule moves the pen on by its width, so the pen is put back before each one.
    g.x = 0;
    const int index = HruleAdd(list, &g, rules[i].pos, 0x5);
    ASSERT_EQ(index, static_cast<int>(i));
    EXPECT_EQ(At(index)->m_type, kTypeHrule);
    EXPECT_EQ(At(index)->m_width, expected[i].width) << i;
    EXPECT_EQ(At(index)->m_height, expected[i].height) << i;
    EXPECT_EQ(GetHruleData(Item(index))->word, 0x5u);
  }
  // Without an element: the content width.
  g.x = 0;
  EXPECT_EQ(At(HruleAdd(list, &g, kWbxmlNoElement, 0))->m_width, 110);
  EXPECT_EQ(g.x, 110);
}

TEST_F(LayoutServices, ALinksKeyCoversItsDrawablesAndTakesTheirBox) {
  g.link = 91;
  // The key goes in ahead of the drawables it will cover; its size and count are only known once
  // the range is closed.
  const int key = LinkKeyAdd(list, &g, 3, 91);
  ASSERT_EQ(key, 0);
  EXPECT_EQ(At(0)->m_type, kTypeKey);
  EXPECT_EQ(At(0)->m_block, 3);
  EXPECT_EQ(GetKeyData(Item(0))->element, 91u);
  g.x = 4;
  g.y = 2;
  DispListAddText(list, &g, "one", 1);
  g.x = 0;
  g.y = 30;
  DispListAddText(list, &g, "two", 1);
  // The count is what was added after the key: 3 - 0 - 1 = 2 strings.
  LinkRangeClose(list, &g, key, Count() - key - 1);
  const DrawableHeader* k = At(0);
  EXPECT_EQ(GetKeyData(Item(0))->extra, 2);
  EXPECT_EQ(k->m_x, 0);
  EXPECT_EQ(k->m_y, 2);
  // The box is the union of both strings. They start at x 4 and 0 and at y 2 and 30, so it begins
  // at 0, 2; its right edge is the further of the two ends, and its height runs from 2 to the
  // bottom of the second line.
  EXPECT_EQ(k->m_width, std::max<int>(4 + W("one"), W("two")));
  EXPECT_EQ(k->m_height, 30 + LineHeight() - 2);
  EXPECT_NE(k->m_flags & kDrawFocusable, 0);
  // The key becomes the single focus stop for the link. Its strings, added as focusable, lose that
  // flag and are marked as members of the key's group.
  for (int i = 1; i <= 2; ++i) {
    EXPECT_NE(At(i)->m_flags & kDrawKeyGroup, 0) << i;
    EXPECT_EQ(At(i)->m_flags & kDrawFocusable, 0) << i;
  }
  // A range that does not start at a key is left alone.
  LinkRangeClose(list, &g, 1, 1);
  EXPECT_EQ(At(1)->m_width, W("one"));
}

TEST_F(LayoutServices, BoxesOfARangeArePaintedBehindItAndKeysKeepTheirDrawables) {
  LayoutPen pen = LayoutPenOf(&g);
  DispListAddText(list, &g, "before", 0);  // 0
  g.link = 5;
  const int key = LinkKeyAdd(list, &g, 0, 5);  // 1
  DispListAddText(list, &g, "a", 1);  // 2
  HZN32MID box = DrawableNew(&pen, kTypeSpan, 0);
  ASSERT_TRUE(DispListAddItem(List(), box));  // 3
  DispListAddText(list, &g, "b", 1);  // 4
  LinkRangeClose(list, &g, key, 3);
  ASSERT_EQ(GetKeyData(Item(key))->extra, 3);
  // The span was added between "a" and "b", inside the key's range. Ordering moves it in front of
  // the key, so items 1 to 4 go from key, a, span, b to span, key, a, b, while "before" stays at
  // 0.
  DispListOrderRange(list, &g, 1, 4);
  std::vector<uint32_t> types;
  for (int i = 0; i < Count(); ++i) types.push_back(At(i)->m_type);
  EXPECT_EQ(types, (std::vector<uint32_t>{kTypeString, kTypeSpan, kTypeKey, kTypeString, kTypeString}));
  EXPECT_EQ(Item(1), box);
  // The key counts the drawables that directly follow it. With the span gone from its range the
  // count drops from 3 to 2; left at 3 it would reach past "b".
  EXPECT_EQ(GetKeyData(Item(2))->extra, 2);
  EXPECT_EQ(At(1)->m_flags & kDrawKeyGroup, 0);
  EXPECT_STREQ(DrawTextChars(DrawableRun(Item(3))), "a");
  EXPECT_STREQ(DrawTextChars(DrawableRun(Item(4))), "b");
  // A range without boxes, and a bad range, change nothing.
  DispListOrderRange(list, &g, 2, 3);
  DispListOrderRange(list, &g, -1, 3);
  DispListOrderRange(list, &g, 0, 0);
  EXPECT_EQ(Item(1), box);
  EXPECT_EQ(At(2)->m_type, kTypeKey);
}

TEST_F(LayoutServices, FragmentTargetsGoToElementsWithAnIdOrAnAWithAName) {
  Open("<html><body id=\"top\"><p id=\"para\">x</p><a name=\"mark\">m</a><p>y</p>"
       "<input type=\"text\" id=\"field\"/><a id=\"both\" name=\"Both\">b</a></body></html>");
  const ElementRef body = Find(kKindBody).at(0);
  const std::vector<ElementRef> paragraphs = Find(kKindParagraph);
  const std::vector<ElementRef> anchors = Find(kKindA);
  const ElementRef input = Find(kKindInput).at(0);
  ASSERT_EQ(paragraphs.size(), 2u);
  ASSERT_EQ(anchors.size(), 2u);
  // The body and the input get no drawable although both have an id, and the second paragraph has
  // nothing to be named by. The last anchor has both an id and a name, yet makes just one
  // drawable.
  struct Case {
    ElementRef element;
    bool drawable;
  } const cases[] = {{body, false}, {paragraphs[0], true}, {anchors[0], true},
                     {paragraphs[1], false}, {input, false}, {anchors[1], true}};
  for (const Case& c : cases) {
    const int before = Count();
    FragmentTargetDrawables(list, &g, c.element);
    ASSERT_EQ(Count() - before, c.drawable ? 1 : 0) << int{c.element.kind};
    if (!c.drawable) continue;
    EXPECT_EQ(At(before)->m_type, kTypeNothing);
    EXPECT_EQ(At(before)->m_element, c.element.pos);
    EXPECT_NE(At(before)->m_flags & kDrawHidden, 0);
  }
  FragmentTargetDrawables(kNoMID, &g, paragraphs[0]);
  // The names are added in a second pass, once the drawables exist.
  for (const Case& c : cases) FragmentTargetsAdd(list, &g, c.element);
  // The fragment names the element's drawable: the target drawable.
  for (const char* name : {"para", "mark", "both", "Both"}) {
    DispListSetFragment(List(), name);
    // The focus is dropped before each lookup, so one name's result does not carry over to the
    // next.
    List()->focus = -1;
    EXPECT_EQ(DispListFocusAnchor(List()), 1) << name;
  }
  // "top" is the id of the body, which has no drawable to go to, and "field-missing" is not in the
  // page. "MARK" fails where "mark" succeeds, because names are matched with their case, as "both"
  // and "Both" above also rely on.
  for (const char* name : {"top", "field-missing", "MARK"}) {
    DispListSetFragment(List(), name);
    EXPECT_EQ(DispListFocusAnchor(List()), 0) << name;
  }
}

TEST_F(LayoutServices, TextFollowingAQuoteIsAttachedToTheLastString) {
  Open("<html><body><p>tail</p></body></html>");
  const ElementRef p = Find(kKindParagraph).at(0);
  const ElementRef text = NodeFirstChild(p, doc);
  ASSERT_EQ(text.kind, kKindText);
  // No string to attach to.
  EXPECT_EQ(QuoteTextAttach(text, list, &g), 0);
  EXPECT_EQ(Count(), 0);
  DispListAddText(list, &g, "\"", 0);
  // The text joins the existing run instead of becoming a drawable of its own, so the count stays
  // at 1 and the width and pen are those of the joined text.
  EXPECT_EQ(QuoteTextAttach(text, list, &g), 1);
  ASSERT_EQ(Count(), 1);
  EXPECT_STREQ(DrawTextChars(DrawableRun(Item(0))), "\"tail");
  EXPECT_EQ(At(0)->m_width, W("\"tail"));
  EXPECT_EQ(g.x, W("\"tail"));
  // Only text nodes are attached; nor to a drawable that is not a string.
  EXPECT_EQ(QuoteTextAttach(p, list, &g), 0);
  HruleAdd(list, &g, kWbxmlNoElement, 0);
  EXPECT_EQ(QuoteTextAttach(text, list, &g), 0);
  EXPECT_EQ(DispListLastKind(list), kTypeHrule);
  EXPECT_EQ(DispListLastKind(kNoMID), 0u);
}

TEST_F(LayoutServices, DrawablesAfterAnIndexMoveWithAHeightChange) {
  for (int y : {0, 10, 20}) {
    g.y = static_cast<int16_t>(y);
    DispListAddText(list, &g, "t", 0);
  }
  List()->viewport.contentHeight = 40;
  // Only drawables after index 0 move: 10 becomes 17 and 20 becomes 27, and the content height
  // grows by the same 7, from 40 to 47.
  DispListShiftAfter(list, 0, 7);
  EXPECT_EQ(At(0)->m_y, 0);
  EXPECT_EQ(At(1)->m_y, 17);
  EXPECT_EQ(At(2)->m_y, 27);
  EXPECT_EQ(List()->viewport.contentHeight, 47);
  // An index of -1 lies before the first drawable, so all of them move, here upwards, and the
  // height shrinks to 45.
  DispListShiftAfter(list, -1, -2);
  EXPECT_EQ(At(0)->m_y, -2);
  EXPECT_EQ(List()->viewport.contentHeight, 45);
  // Neither a drawable nor the page goes past the page's end.
  At(2)->m_y = 19990;
  // 19990 + 30 would be 20020, so the drawable is held at kLayoutMaxY. The content height below is
  // held in the same way, where 19995 + 100 would be 20095.
  DrawableMoveY(Item(2), 30);
  EXPECT_EQ(At(2)->m_y, kLayoutMaxY);
  List()->viewport.contentHeight = 19995;
  DispListShiftAfter(list, 1, 100);
  EXPECT_EQ(List()->viewport.contentHeight, kMaxContentHeight);
}

// A row of the handler table that makes one string of its element's kind.
void MakeWord(LayoutGlobals* g, ElementRef element) {
  DispListAddText(g->list, g, element.kind == 50 ? "bold" : "word", 0);
}
// A fixed width, so that the measuring pass can be seen to take its answer from the row.
int16_t WordWidth(LayoutGlobals*, ElementRef) { return 33; }

TEST_F(LayoutServices, AnElementsDrawablesAreMadeByItsKindsRow) {
  Open("<html><body><b>x</b><ol><li value=\"7\">i</li></ol></body></html>");
  // Starting from the default row keeps its other entries; just the two used here are replaced.
  LayoutElementHandler row = LayoutDefaultElementHandler(50);
  row.inlineLeaf = MakeWord;
  row.minWidth = WordWidth;
  LayoutSetElementHandler(50, row);
  const ElementRef b = Find(50).at(0);
  int16_t width = -1;
  // Given a list, the call runs the row's inlineLeaf and reports the width and height of what it
  // made. Given kNoMID, as further down, it asks minWidth instead and returns a height of 0.
  const int16_t height = ElementDrawablesMake(&g, b, 0, list, 50, &width);
  ASSERT_EQ(Count(), 1);
  EXPECT_STREQ(DrawTextChars(DrawableRun(Item(0))), "bold");
  EXPECT_EQ(width, W("bold"));
  EXPECT_EQ(height, LineHeight());
  EXPECT_EQ(g.list, list);
  // Measured: the row's width, nothing made.
  EXPECT_EQ(ElementDrawablesMake(&g, b, 0, kNoMID, 50, &width), 0);
  EXPECT_EQ(width, 33);
  EXPECT_EQ(Count(), 1);
  // A list item: its value replaces the number; measured, its marker's width.
  const ElementRef li = Find(kKindListItem).at(0);
  g.listType = 1;
  g.listItemNumber = 2;
  EXPECT_EQ(ElementDrawablesMake(&g, li, 0, kNoMID, kKindListItem, &width), 0);
  EXPECT_EQ(g.listItemNumber, 7);
  EXPECT_EQ(width, W("7."));
  char marker[8];
  // The length returned leaves out the terminating null: "7." gives 2. List type 6 has no marker
  // text, and the buffer is then set to an empty string rather than left with the old one.
  EXPECT_EQ(LayoutListMarker(&g, marker, sizeof marker), 2u);
  EXPECT_STREQ(marker, "7.");
  g.listType = 6;
  EXPECT_EQ(LayoutListMarker(&g, marker, sizeof marker), 0u);
  EXPECT_STREQ(marker, "");
}

TEST_F(LayoutServices, AnIconIsShownAsAnImageOfItsSize) {
  ImageCtxCallsInstall();
  // The current table is copied and one entry changed, so the other device calls stay as they
  // were.
  BrowserDevOps ops = browser_DevOps();
  ops.DevGetLocalSrcImage = [](int code, int32_t* size) -> const void* {
    // A 10 x 2 wireless bitmap for icon 24 only.
    static const uint8_t wbmp[] = {0, 0, 10, 2, 0xA0, 0xC0, 0x7F, 0x80};
    *size = code == 24 ? static_cast<int32_t>(sizeof wbmp) : 0;
    return code == 24 ? wbmp : nullptr;
  };
  browser_InstallDevOps(ops);
  g.x = 3;
  g.link = 9;
  const int index = DispListAddIcon(list, &g, 24, 1);
  ASSERT_EQ(index, 0);
  EXPECT_EQ(At(0)->m_type, kTypeImage);
  EXPECT_EQ(At(0)->m_x, 3);
  EXPECT_EQ(At(0)->m_width, 10);
  EXPECT_EQ(At(0)->m_height, 2);
  EXPECT_NE(At(0)->m_flags & kDrawFocusable, 0);
  EXPECT_NE(GetImageData(Item(0))->context.get(), kNoMID);
  // The pen moves from 3 past the 10 wide image to 13. Icon 23 has no image, so the call after
  // this returns -1 and adds nothing.
  EXPECT_EQ(g.x, 13);
  EXPECT_EQ(DispListAddIcon(list, &g, 23, 0), -1);
  EXPECT_EQ(Count(), 1);
}

}  // namespace
