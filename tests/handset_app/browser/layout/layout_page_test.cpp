/*
 * Lays out small markup decks and checks the drawables, flags and return codes that come back,
 * down to single pieces such as the line break, line alignment and float clearance. The usual path
 * is Open with a source, Layout to run LayoutPage into the shared display list, then Dump or a
 * walk over the list to read the result. Expected positions are computed from measured text widths
 * and the line height, so they follow the test font. Element handlers, neighbours, device ops and
 * the memory budget are installed state that tests replace to observe or cut the walk. A test that
 * lays out again into the same list calls DispListClear first.
 */
#include "handset_app/browser/layout/layout_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {


// Turns the fixture's deck and list into one-call layouts and comparable text rows. Row and Dump
// must keep the same field order and quoting, since tests compare their strings directly.
class LayoutPageTest : public layout_testing::PageLayoutFixture {
 protected:
  // Returns LayoutPage's own result. The tests expect 1 from a layout finished in the call and 0
  // from kLayoutPage, whose remainder is left to LayoutProgressStep. The width given is the outer
  // one: insets and the scroll bar come off it before text is wrapped.
  int Layout(int16_t kind, int16_t width = 124) {
    LayoutRequest request{};
    request.kind = kind;
    request.width = width;
    request.height = 100;
    request.fresh = 1;
    return LayoutPage(list, ElementRef{}, &deck, &request);
  }

  // One line per drawable: type, x, y, width, height and a string's text.
  std::vector<std::string> Dump() const {
    std::vector<std::string> out;
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      const DrawableHeader* h = DrawableAt(d);
      std::ostringstream line;
      line << h->m_type << " " << h->m_x << " " << h->m_y << " " << h->m_width << " " << h->m_height;
      // The text is read for strings alone; another type gives just its five numbers, so a row
      // from Row can never match it.
      if (h->m_type == kTypeString) line << " \"" << DrawTextChars(DrawableRun(d)) << "\"";
      out.push_back(line.str());
    }
    return out;
  }

  // Width of a text in the test's style made bold.
  int16_t BoldWidth(const std::string& text) const {
    // Works on a copy, so the fixture's style stays plain for the W measurements made in the same
    // expectation.
    TextStyle bold = style;
    bold.flags |= kTextBold;
    int16_t w = 0, h = 0, b = 0;
    browser_DevOps().DevIFontTextMeasure(text.c_str(), static_cast<int32_t>(text.size()), &bold, &w, &h, &b);
    return w;
  }

  // Builds the row Dump would print for a string drawable, with the type number filled in.
  static std::string Row(int x, int y, int w, int h, const std::string& text) {
    std::ostringstream line;
    line << kTypeString << " " << x << " " << y << " " << w << " " << h << " \"" << text << "\"";
    return line.str();
  }

};

TEST_F(LayoutPageTest, BlocksStartNewLinesAndTextFollowsOnTheLine) {
  Open("<wml><card><p>Hello</p><p>World <b>bold</b><br/>next</p></card></wml>");
  EXPECT_EQ(Layout(kLayoutNestedPage), 1);
  const int lh = LineHeight();
  const int step = lh + kLineSpacing;
  // The second paragraph starts a line below the first; bold text follows
  // its text on the line after the space (the run's width leaves the space
  // at its end out); the break starts another line.
  const std::vector<std::string> expected = {
      Row(0, 0, W("Hello"), lh, "Hello"),
      Row(0, step, W("World"), lh, "World "),
      Row(W("World "), step, BoldWidth("bold"), lh, "bold"),
      Row(0, 2 * step, W("next"), lh, "next"),
  };
  EXPECT_EQ(Dump(), expected);
  // The content height counts the spacing after the last line too: three lines give three full
  // steps, not three line heights and two gaps.
  EXPECT_EQ(List()->viewport.contentHeight, 3 * step);
  EXPECT_NE(List()->flags & kListNoBlocks, 0);
  EXPECT_NE(List()->flags & kListAnimating, 0);
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

TEST_F(LayoutPageTest, ARuleStandsOnItsOwnLineAndScriptsAreNotShown) {
  Open("<html><body><p>a<hr/>b<script>x()</script></p></body></html>");
  EXPECT_EQ(Layout(kLayoutNestedPage), 1);
  const int lh = LineHeight();
  const int step = lh + kLineSpacing;
  // The rule leaves no row in the dump and adds no height of its own: b sits exactly one step
  // below a. The script's text must not turn up as a string.
  EXPECT_EQ(Dump(), (std::vector<std::string>{Row(0, 0, W("a"), lh, "a"), Row(0, step, W("b"), lh, "b")}));
}

// Runs empty, blank, unknown and head-only content through one list. Only the strings are
// compared, because positions are not the point here; an empty list of texts means the page shows
// no string at all.
TEST_F(LayoutPageTest, OddDocumentsAreLaidOutWithoutFault) {
  struct Case {
    const char* source;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"<wml><card/></wml>", {}},
      {"<wml><card><p>   </p></card></wml>", {}},
      {"<wml><card><p><br/><br/></p><p/></card></wml>", {}},
      {"<html><body><blink><marquee>m</marquee></blink><unknown>u</unknown></body></html>", {"m", "u"}},
      {"<html><head><title>t</title><style>p{}</style></head><body>b</body></html>", {"b"}},
  };
  for (const Case& c : cases) {
    // The asserts and the list carry over from case to case, so both are emptied to pin a failure
    // on the source being run.
    layout_testing::Asserts().clear();
    Open(c.source);
    DispListClear(List(), 0, 0);
    EXPECT_EQ(Layout(kLayoutNestedPage), 1) << c.source;
    std::vector<std::string> texts;
    for (int i = 0; i < List()->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(List(), i);
      if (DrawableAt(d)->m_type == kTypeString) texts.emplace_back(DrawTextChars(DrawableRun(d)));
    }
    EXPECT_EQ(texts, c.texts) << c.source;
    EXPECT_LE(List()->viewport.contentHeight, kLayoutMaxY);
    EXPECT_TRUE(layout_testing::Asserts().empty()) << c.source;
  }
}

TEST_F(LayoutPageTest, AnElementsEndPutsItsStateBack) {
  Open("<html><body><p>a<span>b</span><b>c</b></p></body></html>");
  // The handler lambdas capture nothing, so the copies of the layout state travel out through
  // statics.
  static LayoutGlobals before{}, after{}, inside{};
  LayoutElementHandler span = LayoutDefaultElementHandler(21);
  span.start = [](LayoutGlobals* g, ElementRef) {
    // Copied before the first change, so it holds the state that must be back once the element has
    // closed.
    before = *g;
    g->style.flags |= kTextBold;
    g->style.size = 20;
    g->left = 10;
    g->right = 50;
    g->valign = kVAlignTop;
    g->listType = 3;
    g->listIndent = 7;
    g->textIndent = 5;
    g->lineHeight = 30;
    g->link = 1234;
    g->flags |= kFlowDisabled;
  };
  // Runs while the element's changes still stand. Finding left at 10 here shows that the state is
  // put back after the end handler and not before it, so an end handler may rely on what its start
  // set.
  span.end = [](LayoutGlobals* g, ElementRef) { inside = *g; };
  LayoutSetElementHandler(21, span);
  LayoutElementHandler bold = LayoutDefaultElementHandler(50);
  // Replaces the default start instead of wrapping it. The copy is therefore the state as the next
  // sibling receives it, with nothing of that sibling's own added.
  bold.start = [](LayoutGlobals* g, ElementRef) { after = *g; };
  LayoutSetElementHandler(50, bold);
  EXPECT_EQ(Layout(kLayoutNestedPage), 1);
  EXPECT_EQ(inside.left, 10);
  EXPECT_EQ(std::memcmp(&after.style, &before.style, sizeof(TextStyle)), 0);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.valign, before.valign);
  EXPECT_EQ(after.listType, before.listType);
  EXPECT_EQ(after.listIndent, before.listIndent);
  EXPECT_EQ(after.textIndent, before.textIndent);
  EXPECT_EQ(after.lineHeight, before.lineHeight);
  EXPECT_EQ(after.link, before.link);
  // One bit is tested instead of the whole flag word, as other flags may change during a walk.
  EXPECT_EQ(after.flags & kFlowDisabled, 0u);
  // The span's text was made in its style.
  HZN32MID b = DispListItemAt(List(), 1);
  ASSERT_EQ(DrawableAt(b)->m_type, kTypeString);
  EXPECT_EQ(GetStringData(b)->style.size, 20);
  EXPECT_NE(GetStringData(b)->style.flags & kTextBold, 0u);
  // The drawables are a, b and c at indexes 0, 1 and 2, so index 2 is the text after the closed
  // element and must have the old size again.
  EXPECT_EQ(GetStringData(DispListItemAt(List(), 2))->style.size, before.style.size);
}

TEST_F(LayoutPageTest, TextWrapsAtThePageWidth) {
  Open("<wml><card><p>one two three four five six</p><p>end</p></card></wml>");
  // Works backwards from the room wanted for text: three words and 4 spare pixels, plus an inset
  // on both sides. The bar's width is added in the call.
  const int16_t width = static_cast<int16_t>(W("one two three") + 4 + 2 * DispListKindInset(kLayoutNestedPage));
  int16_t bar = 0, arrow = 0;
  DispListBarSize(&bar, &arrow);
  EXPECT_EQ(Layout(kLayoutNestedPage, static_cast<int16_t>(width + bar)), 1);
  // Stops the test if the room is not the intended one, because the line splits below depend on
  // it.
  ASSERT_EQ(List()->viewport.width, W("one two three") + 4);
  const int lh = LineHeight();
  const int step = lh + kLineSpacing;
  const std::vector<std::string> dump = Dump();
  ASSERT_EQ(dump.size(), 2u);
  // Greedy lines of at most the width: "one two three " then "four five six".
  const DrawText* run = DrawableRun(DispListItemAt(List(), 0));
  EXPECT_EQ(Lines(*run), (std::vector<std::string>{"one two three ", "four five six"}));
  EXPECT_EQ(DrawableAt(DispListItemAt(List(), 0))->m_y, 0);
  // A run's height has the spacing between its lines but not after the last one. With a 10 pixel
  // line and 2 of spacing, two lines make 22, while the next paragraph starts at 24.
  EXPECT_EQ(DrawableAt(DispListItemAt(List(), 0))->m_height, 2 * lh + kLineSpacing);
  // The next paragraph starts below the run's last line.
  EXPECT_EQ(dump[1], Row(0, 2 * step, W("end"), lh, "end"));
}

TEST_F(LayoutPageTest, APageStopsAtTwentyThousandPixels) {
  std::string text;
  // Sixty words need several lines at this page width, so 400 such paragraphs run far past the end
  // of the page. A page of 20000 pixels is already full when they average 50 each.
  for (int i = 0; i < 60; ++i) text += "word ";
  std::string source = "<wml><card>";
  const int paragraphs = 400;
  for (int i = 0; i < paragraphs; ++i) source += "<p>" + text + "</p>";
  source += "</card></wml>";
  Open(source);
  EXPECT_EQ(Layout(kLayoutRefresh), 1);
  const DisplayList* dl = List();
  EXPECT_EQ(dl->viewport.contentHeight, kLayoutMaxY);
  // The walk stopped once the pen passed the end: later paragraphs are not
  // there, and nothing starts past the end.
  ASSERT_GT(dl->m_numElems, 0);
  EXPECT_LT(dl->m_numElems, paragraphs);
  for (int i = 0; i < dl->m_numElems; ++i) EXPECT_LT(DrawableAt(DispListItemAt(dl, i))->m_y, kLayoutMaxY);
}

// Drives LayoutFlowRange directly with its own layout state, then checks LayoutMeasureWidth, which
// returns the outer width for a pop-up.
TEST_F(LayoutPageTest, MeasuringFindsTheWidestLineAndMakesNothing) {
  Open("<wml><card><p>short</p><p>a longer line</p><p>mid <b>dle</b></p></card></wml>");
  LayoutDoc* doc = LayoutDocOpen(&deck);
  ASSERT_NE(doc, nullptr);
  LayoutGlobals g{};
  // 500 pixels is meant to be wider than any of the three paragraphs, so nothing is cut short and
  // the widest line is the true one.
  LayoutGlobalsInit(&g, 500, kLayoutNestedPage);
  g.doc = doc;
  g.list = list;
  DispListInit(List(), kLayoutNestedPage, nullptr, 0);
  int16_t running = 0, widest = 0;
  EXPECT_EQ(LayoutFlowRange(LayoutDocRoot(doc), list, &g, &running, &widest, 0, 0), 1);
  EXPECT_EQ(widest, W("a longer line"));
  EXPECT_EQ(List()->m_numElems, 0);
  // Each state record pushed for an open element has been popped again. The same must hold after
  // the early stop further down, or the next walk would start on leftovers.
  EXPECT_EQ(g.stack.count, 0);
  EXPECT_EQ(g.list, list);
  // Measuring stops as soon as a line is wider than the room.
  g.right = static_cast<int16_t>(W("short") + 1);
  running = widest = 0;
  EXPECT_EQ(LayoutFlowRange(LayoutDocRoot(doc), list, &g, &running, &widest, 0, 0), 1);
  // The width reported is that of the whole line that did not fit, not one clipped to the right
  // edge, so a caller can tell how much room is needed.
  EXPECT_EQ(widest, W("a longer line"));
  EXPECT_EQ(g.stack.count, 0);
  // A measuring pass with its snapshot leaves the state as it was, but for
  // the page-wide block and the fragment flag.
  g.x = 7;
  g.y = 40;
  // Puts something in the line record, so that a pass which wrote to it without restoring would
  // show up.
  LineSlotRaise(&g.line, kLineAscent, 9);
  const LayoutGlobals snapshot = g;
  running = widest = 0;
  LayoutFlowRange(LayoutDocRoot(doc), list, &g, &running, &widest, 0, 0);
  // Set after the snapshot was taken. The restore has to merge this flag into the old ones, since
  // a plain copy back would lose it.
  g.flags |= kFlowFragmentFound;
  LayoutSnapshotRestore(&g, &snapshot);
  EXPECT_EQ(g.x, 7);
  EXPECT_EQ(g.y, 40);
  EXPECT_EQ(g.line.slot[kLineAscent], 9);
  EXPECT_EQ(g.right, snapshot.right);
  EXPECT_EQ(g.flags, snapshot.flags | kFlowFragmentFound);
  LayoutGlobalsFree(&g);
  LayoutDocClose(doc);
  // The pop-up width: the widest line, the scroll bar and the insets.
  int16_t bar = 0, arrow = 0;
  DispListBarSize(&bar, &arrow);
  EXPECT_EQ(LayoutMeasureWidth(ElementRef{}, &deck, 0, kLayoutPopup),
            W("a longer line") + bar + 2 * DispListKindInset(kLayoutPopup));
}

TEST_F(LayoutPageTest, ASelectIsMeasuredByItsWidestOption) {
  Open("<wml><card><p><select name=\"s\"><option>a</option><option>bb</option><option>c</option></select></p>"
       "</card></wml>");
  // Options measure as their handler says: here 10 px a letter.
  LayoutElementHandler option = LayoutDefaultElementHandler(kKindListItem);
  option.minWidth = [](LayoutGlobals* g, ElementRef e) -> int16_t {
    // The width is computed from the option's text node: "bb" has two letters and gives 20, "a"
    // and "c" give 10. An option without text gives 0.
    uint32_t length = 0;
    const ElementRef text = NodeFirstChild(e, g->doc);
    return LayoutDocText(g->doc, text.pos, &length) != nullptr ? static_cast<int16_t>(10 * length) : 0;
  };
  LayoutSetElementHandler(kKindListItem, option);
  LayoutDoc* doc = LayoutDocOpen(&deck);
  ElementRef select = LayoutDocRoot(doc);
  while (!ElementRefEmpty(select) && select.kind != kKindSelect) select = NodeFirstChild(select, doc);
  ASSERT_EQ(select.kind, kKindSelect);
  // The reference found is still used after the close. It goes with the deck, not with this opened
  // document, into the measuring call.
  LayoutDocClose(doc);
  int16_t bar = 0, arrow = 0;
  DispListBarSize(&bar, &arrow);
  // The 20 is the widest option, not the sum of the three, which would be 40.
  EXPECT_EQ(LayoutMeasureWidth(select, &deck, 0, kLayoutSelectOptions), 20 + bar + 2 * DispListKindInset(kLayoutSelectOptions));
}

TEST_F(LayoutPageTest, AProgressivePageGoesOnWhereItsSliceStopped) {
  std::string source = "<wml><card>";
  for (int i = 0; i < 40; ++i) source += "<p>line " + std::to_string(i) + "</p>";
  source += "</card></wml>";
  Open(source);
  EXPECT_EQ(Layout(kLayoutPage), 0);
  const int step = LineHeight() + kLineSpacing;
  const int16_t screen = List()->viewport.height;
  // The first slice: the paragraphs that start within the first screen.
  const int first = List()->m_numElems;
  // Rounds up, because a paragraph that merely starts on the screen belongs to the first slice.
  // With a screen of 100 and a step of 14 that is 113 / 14 = 8 paragraphs, the last starting at
  // 98.
  EXPECT_EQ(first, (screen + step - 1) / step);
  EXPECT_EQ(LayoutProgressComplete(List()), 0);
  // The flag is absent while slices remain and appears once the page is complete, as checked again
  // at the end.
  EXPECT_EQ(List()->flags & kListAnimating, 0);
  int steps = 0;
  // The cap of 100 ends the test if the layout never reports completion. Each step taken while
  // work remains returns 4, including the one that finishes; after that a step returns 0.
  while (!LayoutProgressComplete(List()) && steps < 100) {
    EXPECT_EQ(LayoutProgressStep(List()), 4);
    ++steps;
  }
  EXPECT_GT(steps, 0);
  // Has to hold before the loop, which indexes the dump up to 39.
  ASSERT_EQ(List()->m_numElems, 40);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(Dump()[static_cast<size_t>(i)],
              Row(0, i * step, W("line " + std::to_string(i)), LineHeight(), "line " + std::to_string(i)));
  EXPECT_EQ(List()->viewport.contentHeight, 40 * step);
  EXPECT_NE(List()->flags & kListAnimating, 0);
  EXPECT_EQ(LayoutProgressStep(List()), 0);
}

TEST_F(LayoutPageTest, ALayoutAnewDropsTheSlicesGoingOn) {
  std::string source = "<wml><card>";
  for (int i = 0; i < 40; ++i) source += "<p>line " + std::to_string(i) + "</p>";
  source += "</card></wml>";
  Open(source);
  EXPECT_EQ(Layout(kLayoutPage), 0);
  ASSERT_EQ(LayoutProgressComplete(List()), 0);
  // Clears the list while slices are still pending, which is the state the second layout must cope
  // with.
  DispListClear(List(), 0, 0);
  EXPECT_EQ(Layout(kLayoutNestedPage), 1);
  EXPECT_EQ(LayoutProgressComplete(List()), 1);
  EXPECT_EQ(LayoutProgressStep(List()), 0);
  // Exactly 40: if the earlier slices had gone on as well, their paragraphs would be in the list a
  // second time.
  EXPECT_EQ(List()->m_numElems, 40);
}

TEST_F(LayoutPageTest, DeepNestingIsWalkedWithoutRecursion) {
  const int depth = 600;
  std::string source = "<html><body><p>";
  for (int i = 0; i < depth; ++i) source += "<span>";
  source += "deep";
  for (int i = 0; i < depth; ++i) source += "</span>";
  source += "</p><p>after</p></body></html>";
  Open(source);
  static int deepest = 0;
  // Set again on entry because a static keeps its value when the test is run repeatedly in one
  // process.
  deepest = 0;
  LayoutElementHandler span = LayoutDefaultElementHandler(21);
  // Records how many state records are on the stack as each span opens. At the innermost one there
  // are the 599 spans around it plus root, body and p, which makes 602.
  span.start = [](LayoutGlobals* g, ElementRef) { deepest = std::max<int>(deepest, g->stack.count); };
  LayoutSetElementHandler(21, span);
  EXPECT_EQ(Layout(kLayoutNestedPage), 1);
  // Every span was open at once (above the root, body and p).
  EXPECT_GE(deepest, depth - 1 + 3);
  const int step = LineHeight() + kLineSpacing;
  EXPECT_EQ(Dump(), (std::vector<std::string>{Row(0, 0, W("deep"), LineHeight(), "deep"),
                                              Row(0, step, W("after"), LineHeight(), "after")}));
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

// A record for an element's state that cannot be had ends the walk as the
// document budget does: what was laid out stays, every open element is
// closed.
int gEnds = 0;
TEST_F(LayoutPageTest, AStateRecordNotAllocatedEndsTheWalkAsTheBudget) {
  Open("<html><body><p>before</p><p><span>inside<b>lost</b></span></p><p>after</p></body></html>");
  static int ranOut = 0;
  ranOut = 0;
  // Starts from the installed table, so the other callbacks stay as they were and one is replaced.
  LayoutNeighbours n = layout_Neighbours();
  n.LayoutMemoryRanOut = [](DisplayList*) { ++ranOut; };
  layout_InstallNeighbours(n);
  gEnds = 0;
  // At the span's start the budget is squeezed so that no further record
  // fits, while the limit check still passes.
  LayoutElementHandler span = LayoutDefaultElementHandler(21);
  // Counted bytes, reserve and external bytes now add up to 64 below the limit. With a limit of
  // 100000 and 20000 counted, used is 21000 and the external share 78936, or 99936 together. The
  // limit is not passed, yet the next record does not fit.
  span.start = [](LayoutGlobals*, ElementRef) {
    BrowserGlobals* bg = browser_globals_ptr;
    DocMemSetReserveMode(1);
    bg->screenReserve = 1000;
    const uint32_t used = bg->countedBytes + bg->screenReserve;
    DocMemSetExternalBytes(bg->byteLimit - used - 64);
  };
  span.end = [](LayoutGlobals*, ElementRef) { ++gEnds; };
  LayoutSetElementHandler(21, span);
  LayoutElementHandler para = LayoutDefaultElementHandler(kKindParagraph);
  LayoutSetElementHandler(kKindParagraph, para);
  EXPECT_EQ(Layout(kLayoutRefresh), 1);
  // The budget outlives the layout, so the external bytes, the reserve mode and the over-limit
  // mark are all put back before anything else is read or run.
  DocMemSetExternalBytes(0);
  DocMemSetReserveMode(0);
  DocMemClearOverLimit(0);
  const std::vector<std::string> dump = Dump();
  ASSERT_GE(dump.size(), 1u);
  EXPECT_EQ(dump[0], Row(0, 0, W("before"), LineHeight(), "before"));
  // Text after the failed record must be missing, whether it is nested in the span or in a later
  // paragraph. Whether "inside" was laid out is left open.
  for (const std::string& line : dump) EXPECT_EQ(line.find("after"), std::string::npos) << line;
  for (const std::string& line : dump) EXPECT_EQ(line.find("lost"), std::string::npos) << line;
  // The span was still open when the walk ended, so its end handler must run, and run once.
  EXPECT_EQ(gEnds, 1);
  EXPECT_EQ(ranOut, 1);
}

TEST_F(LayoutPageTest, TheBudgetAndAnInterruptCutTheWalk) {
  std::string source = "<wml><card>";
  for (int i = 0; i < 10; ++i) source += "<p>line " + std::to_string(i) + "</p>";
  source += "</card></wml>";
  Open(source);
  // Over the budget from the first element on: nothing past it is laid
  // out, and the page is told once.
  static int ranOut = 0;
  ranOut = 0;
  LayoutNeighbours n = layout_Neighbours();
  n.LayoutMemoryRanOut = [](DisplayList*) { ++ranOut; };
  layout_InstallNeighbours(n);
  LayoutElementHandler para = LayoutDefaultElementHandler(kKindParagraph);
  para.end = [](LayoutGlobals* g, ElementRef e) {
    LayoutDefaultElementHandler(kKindParagraph).end(g, e);
    if (g->y > 0) DocMemSetExternalBytes(browser_globals_ptr->byteLimit);
  };
  LayoutSetElementHandler(kKindParagraph, para);
  EXPECT_EQ(Layout(kLayoutRefresh), 1);
  DocMemSetExternalBytes(0);
  // Without this the mark left by the first half would carry over into the layouts that follow.
  DocMemClearOverLimit(0);
  EXPECT_EQ(Dump(), (std::vector<std::string>{Row(0, 0, W("line 0"), LineHeight(), "line 0")}));
  EXPECT_EQ(ranOut, 1);
  // The user interrupts after a few checks.
  LayoutResetElementHandlers();
  static int polls = 0;
  polls = 0;
  BrowserDevOps ops = browser_DevOps();
  // Returning 0 means stop. The && counts polls of kind 2 alone, so the first six answer 1 and the
  // seventh and later ones answer 0.
  ops.DevCheckInterrupt = [](int kind) { return kind == 2 && ++polls > 6 ? 0 : 1; };
  browser_InstallDevOps(ops);
  DispListClear(List(), 0, 0);
  EXPECT_EQ(Layout(kLayoutRefresh), 1);
  EXPECT_GT(List()->m_numElems, 0);
  EXPECT_LT(List()->m_numElems, 10);
  // Still 1 from the first half: an interrupt cuts the walk without reporting that memory ran out.
  EXPECT_EQ(ranOut, 1);
  // Kinds 1 to 4 are not cut.
  polls = 0;
  DispListClear(List(), 0, 0);
  EXPECT_EQ(Layout(kLayoutNestedPage), 1);
  // The interrupting callback is still installed and its count starts from zero again, yet all ten
  // paragraphs come out.
  EXPECT_EQ(List()->m_numElems, 10);
}

TEST_F(LayoutPageTest, TheKindsEnterTheWindowManagerAsListed) {
  Open("<wml><card><p>x</p></card></wml>");
  static std::vector<std::string> calls;
  LayoutNeighbours n = layout_Neighbours();
  n.UIPageBegin = [](DisplayList*) { calls.push_back("begin"); };
  n.UIPageEnd = [](DisplayList*) { calls.push_back("end"); };
  n.UISetTopWindowFlags = [](int flags) { calls.push_back("top " + std::to_string(flags)); };
  n.SymbolPageLayout = [](DisplayList*, LayoutGlobals*) { calls.push_back("symbols"); };
  layout_InstallNeighbours(n);
  struct Case {
    int16_t kind;
    int result;
    std::vector<std::string> calls;
    int drawables;
  };
  // The page kinds call begin and end around the layout, the symbol kind hands its content to its
  // own callback and makes no drawables, and the two select kinds never call the window manager.
  const Case cases[] = {
      {kLayoutPage, 0, {"begin", "top 1", "end"}, 1},
      {kLayoutNestedPage, 1, {"begin", "top 1", "end"}, 1},
      {kLayoutSymbols, 0, {"begin", "symbols", "top 1", "end"}, 0},
      {kLayoutSelectOptions, 1, {}, 1},
      {kLayoutExpandedSelect, 1, {}, 1},
  };
  for (const Case& c : cases) {
    calls.clear();
    DispListClear(List(), 0, 0);
    EXPECT_EQ(Layout(c.kind), c.result) << c.kind;
    EXPECT_EQ(calls, c.calls) << c.kind;
    EXPECT_EQ(List()->m_numElems, c.drawables) << c.kind;
    // Of the kinds listed, kLayoutPage alone leaves the flag clear.
    EXPECT_EQ(List()->flags & kListNoBlocks, c.kind == kLayoutPage ? 0 : kListNoBlocks) << c.kind;
  }
}

TEST_F(LayoutPageTest, ALineBreakMovesThePenBelowTheLine) {
  LayoutGlobals g{};
  LayoutGlobalsInit(&g, 100, kLayoutNestedPage);
  struct Case {
    int16_t y;
    int16_t x;
    int16_t minY;
    int force;
    int gap;
    int16_t after;
  };
  // A line of ascent 12 and depth 3: 15 high.
  const Case cases[] = {
      {100, 5, 0, 0, 0, 115},                 // text on the line
      {100, 0, 0, 0, 0, 100},                 // nothing after the pen: not forced
      {100, 0, 0, 1, 0, 115},                 // forced
      {100, 5, 0, 0, 1, 115 + kLineSpacing},  // with the gap
      {100, 5, 105, 0, 0, 115},               // a minimum inside the line: its bottom
      {100, 5, 130, 0, 0, 130},               // a minimum below it
      {19990, 5, 0, 0, 0, kLayoutMaxY},       // past the page's end
  };
  for (const Case& c : cases) {
    g.y = c.y;
    g.x = c.x;
    // Raised anew for each case, since the break empties the line record.
    LineSlotRaise(&g.line, kLineAscent, 12);
    LineSlotRaise(&g.line, kLineDepth, 3);
    LayoutLineBreak(kNoMID, &g, c.minY, c.force, 0, c.gap, 0);
    EXPECT_EQ(g.y, c.after) << c.y << " " << c.minY;
    EXPECT_EQ(g.x, c.after == c.y ? c.x : 0);
    // The record is emptied even in the case where the pen stays put, so old metrics cannot
    // enlarge the next line.
    EXPECT_FALSE(LineRecordHasMetrics(&g.line));
  }
  LayoutGlobalsFree(&g);
}

TEST_F(LayoutPageTest, ALineIsAlignedBackToItsFirstDrawable) {
  DispListInit(List(), kLayoutNestedPage, nullptr, 0);
  // Makes a drawable from a bare pen, gives it a size by hand and appends it. The order of the
  // calls is the list order, which matters because alignment goes back from the end of the list.
  auto add = [&](uint32_t type, int16_t y, int16_t w, int16_t h, uint32_t floatCode, uint32_t valign) {
    LayoutPen pen;
    pen.y = y;
    pen.floatCode = floatCode;
    pen.valign = valign;
    HZN32MID d = DrawableNew(&pen, type, 0);
    DrawableAt(d)->m_width = w;
    DrawableAt(d)->m_height = h;
    EXPECT_EQ(DispListAddItem(List(), d), 1);
    return d;
  };
  HZN32MID above = add(kTypeProgress, 0, 10, 10, 0, kVAlignBottom);
  HZN32MID floated = add(kTypeImage, 0, 30, 100, 4, 0);
  HZN32MID low = add(kTypeProgress, 20, 10, 10, 0, kVAlignBottom);
  LineRecord line{};
  // Nothing recorded: nothing placed.
  LineRecordReset(&line, 30);
  int stopped = -1;
  EXPECT_EQ(LineAlign(&line, List(), 20, 0, kNoMID, &stopped), 0);
  EXPECT_EQ(DrawableAt(low)->m_y, 20);
  // A 30-pixel line: the drawable at the bottom moves down by 20; the one
  // of the line above is left; the float on the right takes its width and
  // the gap off the slack.
  LineMetricsAdd(&line, low, 50);
  EXPECT_EQ(LineAlign(&line, List(), 20, 0, kNoMID, &stopped), 30);
  EXPECT_EQ(stopped, 1);
  // The line runs from 20 to 50, and a drawable 10 high resting on its bottom starts at 50 - 10 =
  // 40.
  EXPECT_EQ(DrawableAt(low)->m_y, 40);
  EXPECT_EQ(DrawableAt(low)->m_slack, 50 - 30 - kBufferX);
  EXPECT_EQ(DrawableAt(above)->m_y, 0);
  EXPECT_EQ(DrawableAt(floated)->m_y, 0);
  int16_t left = -1, right = -1;
  // The float covers 0 to 100, so at 20 the answer is its bottom edge, with its width of 30
  // reported on the right. At 100 the float is already over and the result is 0, as it is without
  // a list.
  EXPECT_EQ(FloatClearance(List(), 20, &left, &right, 0), 100);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 30);
  EXPECT_EQ(FloatClearance(List(), 100, &left, &right, 0), 0);
  EXPECT_EQ(FloatClearance(nullptr, 20, &left, &right, 0), 0);
}

TEST_F(LayoutPageTest, TheFocusComesBackWhereThePageObjectSavedIt) {
  Open("<wml><card><p>one</p><p>two</p><p>three</p></card></wml>");
  EXPECT_EQ(Layout(kLayoutNestedPage), 1);
  // Nothing focusable: no focus.
  EXPECT_EQ(List()->focus, -1);
  // Read before the list is cleared, while the drawable that holds the position still exists.
  const WbxmlPos second = DrawableAt(DispListItemAt(List(), 1))->m_element;
  HZN32MID object = HZN32AllocMID(sizeof(PageObject), 0);
  // Zeroes the whole object, so the fields not set below have a defined value.
  std::memset(HZN32GetMIDData(object), 0, sizeof(PageObject));
  auto* po = static_cast<PageObject*>(HZN32GetMIDData(object));
  po->savedIndex = 1;
  po->savedElement = second;
  po->savedState = kSavedFocused;
  po->savedPosition = DrawableAt(DispListItemAt(List(), 1))->m_y;
  DispListClear(List(), 0, 0);
  // Built by hand because Layout has no page object to pass. It also leaves fresh at 0, where
  // Layout sets 1.
  LayoutRequest request{};
  request.kind = kLayoutNestedPage;
  request.width = 124;
  request.height = 100;
  request.pageObjectParts = object;
  EXPECT_EQ(LayoutPage(list, ElementRef{}, &deck, &request), 1);
  // The same page had no focus after the first layout, so this index can come from nothing but the
  // saved record.
  EXPECT_EQ(List()->focus, 1);
  EXPECT_NE(List()->flags & kListFocusSettled, 0);
  PageObjectRelease(object);
}

TEST_F(LayoutPageTest, NodesAreClassifiedFromTheirWords) {
  Open("<wml><card><p>a&#160;b<br/></p></card></wml>");
  LayoutDoc* doc = LayoutDocOpen(&deck);
  ASSERT_NE(doc, nullptr);
  const ElementRef root = LayoutDocRoot(doc);
  EXPECT_EQ(root.kind, kKindDocumentRoot);
  EXPECT_EQ(NodeWord(doc, root.pos) & kNodeClassMask, kNodeClassElement);
  EXPECT_NE(NodeWord(doc, root.pos) & kNodeHasContent, 0u);
  const ElementRef card = NodeFirstChild(root, doc);
  EXPECT_EQ(card.kind, kKindBody);
  const ElementRef p = NodeFirstChild(card, doc);
  EXPECT_EQ(p.kind, kKindParagraph);
  std::vector<uint8_t> kinds;
  // The siblings are collected without fixing their number, since the character reference may
  // split the text into several nodes. The break must be the last of them.
  for (ElementRef c = NodeFirstChild(p, doc); !ElementRefEmpty(c); c = NodeNextSibling(c, doc)) kinds.push_back(c.kind);
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), kKindBreak);
  // Going down to a child and up again must reach the same position.
  EXPECT_EQ(NodeParent(NodeFirstChild(p, doc), doc).pos, p.pos);
  // A br has no content: no first child.
  ElementRef br{};
  // Keeps the last reference that was not empty, which is the br; the loop's own variable is empty
  // by the time it ends.
  for (ElementRef c = NodeFirstChild(p, doc); !ElementRefEmpty(c); c = NodeNextSibling(c, doc)) br = c;
  EXPECT_TRUE(ElementRefEmpty(NodeFirstChild(br, doc)));
  LayoutDocClose(doc);
}

}  // namespace
