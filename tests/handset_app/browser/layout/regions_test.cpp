/*
 * Compiles small pages, lays each out region by region, and checks the display list, the region
 * records and the posted events after the steps. Layout makes the first pass; RegionStep then lays
 * out one further region per call until RegionsIdle. Display lists are compared as text from Dump,
 * so two layouts match only when their drawables agree in order, place, size and flags. Which
 * neighbours are installed decides whether a page gets regions at all, so a test that changes them
 * has to put them back before the next region layout.
 */
#include "handset_app/browser/layout/regions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/layout/access_keys.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {


class RegionsTest : public layout_testing::PageLayoutFixture {
 protected:
  // The base set-up runs first, so that the table installed here is the one the test body finds.
  void SetUp() override {
    PageLayoutFixture::SetUp();
    InstallNeighbours();
  }
  // The list emptied and the regions' and access keys' entries installed
  // again over the display list's and the layout's.
  void SetUp2() {
    DispListClear(List(), 0, 0);
    InstallNeighbours();
  }
  // The table starts fresh rather than from layout_Neighbours(), so an entry installed earlier
  // stays only if one of these fills sets it. The fills run in order, and a later one wins where
  // two set the same entry.
  static void InstallNeighbours() {
    LayoutNeighbours n;
    DispListFillNeighbours(&n);
    LayoutFillNeighbours(&n);
    RegionsFillNeighbours(&n);
    AccessKeysFillNeighbours(&n);
    layout_InstallNeighbours(n);
  }

  // Returns LayoutPage's own result. The tests expect 0 for kLayoutPage, which leaves regions to
  // step, and 1 for kLayoutNestedPage, which leaves none.
  int Layout(int16_t kind) {
    LayoutRequest request{};
    request.kind = kind;
    request.width = 124;
    request.height = 100;
    request.fresh = 1;
    return LayoutPage(list, ElementRef{}, &deck, &request);
  }

  // Steps until the regions are idle; the results.
  std::vector<int> StepAll() {
    std::vector<int> results;
    // The cap of 500 keeps a list that never becomes idle from hanging the test. A result with
    // fewer entries than that shows the regions ended by themselves.
    while (!RegionsIdle(List()) && results.size() < 500) {
      int16_t change = 0;
      results.push_back(RegionStep(List(), &change));
    }
    return results;
  }

  // One line per drawable: type, x, y, width, height and a string's text.
  std::vector<std::string> Dump() const {
    std::vector<std::string> out;
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      const DrawableHeader* h = DrawableAt(d);
      std::ostringstream line;
      // The flags close the numbers, so a drawable that differs only in a flag makes two dumps
      // unequal.
      line << h->m_type << " " << h->m_x << " " << h->m_y << " " << h->m_width << " " << h->m_height << " "
           << h->m_flags;
      if (h->m_type == kTypeString) line << " \"" << DrawTextChars(DrawableRun(d)) << "\"";
      out.push_back(line.str());
    }
    return out;
  }

  // The same page laid out without regions, in the same window.
  std::vector<std::string> WithoutRegions() {
    // Leaves the table without regions installed when it returns. A caller that goes on to another
    // region layout has to call SetUp2 first.
    DispListClear(List(), 0, 0);
    LayoutNeighbours n;
    DispListFillNeighbours(&n);
    LayoutFillNeighbours(&n);
    layout_InstallNeighbours(n);
    Layout(kLayoutPage);
    // With no regions the page is finished through LayoutProgressStep instead, again with a limit
    // of 500 steps.
    for (int i = 0; i < 500 && !LayoutProgressComplete(List()); ++i) LayoutProgressStep(List());
    return Dump();
  }

};

// Thirty blocks with loose text between them, so that the page has many regions and runs over many
// lines. The nested lists come at i = 0, 7, 14, 21 and 28.
std::string LongPage() {
  std::string page = "<html><body>";
  for (int i = 0; i < 30; ++i) {
    page += "<div><p>para " + std::to_string(i) + " with words enough to wrap the line</p>";
    if (i % 7 == 0) page += "<ul><li>item</li><li><ol><li>inner</li></ol></li></ul>";
    page += "</div>text " + std::to_string(i);
  }
  return page + "</body></html>";
}

// Has to stay above kPages, which takes its c_str() during initialisation: objects in one source
// file are initialised in the order they are defined. The string lives until the program ends, so
// the pointer stays good.
const std::string kLong = LongPage();

const char* const kPages[] = {
    "<wml><card><p>Hello</p><p>World <b>bold</b><br/>next</p></card></wml>",
    "<html><body>before<div>in div<p>nested para</p>after para</div>tail<center>mid</center>"
    "<ul><li>one</li><li>two</li></ul><ol><li>x</li></ol><form><p>f</p></form></body></html>",
    "<html><body><div><div><div><p>deep one two three four five six seven</p></div></div></div>"
    "<p></p><p>last</p></body></html>",
    "<wml><card><p>a</p></card><card><p>b</p></card></wml>",
    kLong.c_str(),
    "<html><body>t<table border=\"1\"><tr><td>a</td><td>bb</td></tr><tr><td colspan=\"2\">wide cell text</td></tr>"
    "</table><p>after</p><ul><li>one<ol><li>in</li></ol></li></ul><center><p>c</p></center></body></html>",
};

TEST_F(RegionsTest, ThePageAfterTheStepsIsThePageLaidOutAtOnce) {
  for (const char* page : kPages) {
    Open(page);
    EXPECT_EQ(Layout(kLayoutPage), 0) << page;
    const std::vector<int> results = StepAll();
    EXPECT_LT(results.size(), 500u) << page;
    const std::vector<std::string> stepped = Dump();
    EXPECT_FALSE(stepped.empty()) << page;
    // Read before WithoutRegions, which empties the list and lays the page out anew.
    const int16_t height = List()->viewport.contentHeight;
    EXPECT_EQ(stepped, WithoutRegions()) << page;
    EXPECT_EQ(height, List()->viewport.contentHeight) << page;
    EXPECT_TRUE(layout_testing::Asserts().empty()) << page;
    // WithoutRegions left the table without region entries, so they go back in for the next page.
    SetUp2();
  }
}

TEST_F(RegionsTest, ARestartReusesTheRegionsAndEndsWithTheSamePage) {
  for (const char* page : kPages) {
    Open(page);
    Layout(kLayoutPage);
    StepAll();
    const std::vector<std::string> first = Dump();
    int count = 0;
    RegionsOf(List(), &count);
    // The restart makes the root current again, index 0, but keeps the records. The equal count
    // further down shows that none is dropped or added twice.
    RegionsRestart(List());
    EXPECT_EQ(RegionsFlags(List()), kRegionsStepping);
    EXPECT_EQ(RegionCurrent(List()), 0);
    // The root's step takes its nested regions over as they were.
    int16_t change = 0;
    EXPECT_EQ(RegionStep(List(), &change), kRegionStepDone) << page;
    EXPECT_EQ(change, 0);
    EXPECT_EQ(Dump(), first) << page;
    int again = 0;
    RegionsOf(List(), &again);
    EXPECT_EQ(again, count) << page;
    StepAll();
    EXPECT_EQ(Dump(), first) << page;
    // Each assert is reported by itself and the log then emptied, so that one page's asserts are
    // not counted again for the next.
    for (const std::string& a : layout_testing::Asserts()) ADD_FAILURE() << a;
    layout_testing::Asserts().clear();
  }
}

TEST_F(RegionsTest, OnlyTheCurrentRegionsOwnBlocksStartRegions) {
  Open("<html><body>t<div>d<p>p</p></div><p>q</p></body></html>");
  Layout(kLayoutPage);
  // The first step laid the root out: the div and the second paragraph
  // are regions of the root; the paragraph in the div is not yet one.
  int count = 0;
  const RegionRecord* records = RegionsOf(List(), &count);
  ASSERT_GE(count, 1);
  int regionsOfRoot = 0;
  // Record 0 is the root and has parent -1, so the sum starts at 1. It has to equal count - 1: at
  // this point no record is nested deeper than the root's own children.
  for (int k = 1; k < count; ++k) regionsOfRoot += records[k].parent == 0;
  EXPECT_EQ(regionsOfRoot, count - 1);
  std::vector<uint32_t> kinds;
  for (int k = 0; k < count; ++k) kinds.push_back(records[k].kind);
  // Two records so far, the root of kind 45 and its child of kind 46. The records for the div and
  // the paragraphs appear only as later steps reach them.
  EXPECT_EQ(kinds, (std::vector<uint32_t>{45, 46, }));
  StepAll();
  records = RegionsOf(List(), &count);
  kinds.clear();
  std::vector<int> parents;
  for (int k = 0; k < count; ++k) {
    kinds.push_back(records[k].kind);
    parents.push_back(records[k].parent);
  }
  EXPECT_EQ(kinds, (std::vector<uint32_t>{45, 46, 22, 18, 18}));
  // A parent always stands before its nested records. Record 1 is the body, 2 the div in it, 3 the
  // paragraph in the div, and 4 the second paragraph, whose parent is the body again.
  EXPECT_EQ(parents, (std::vector<int>{-1, 0, 1, 2, 1}));
  // Every region's range holds its nested ones.
  for (int k = 0; k < count; ++k) {
    // The span counts the record itself, so the nested ones run from k + 1 up to but not including
    // k + span. For the div at 2, a span of 2 would take in record 3 alone.
    for (int j = k + 1; j < k + records[k].span; ++j) {
      EXPECT_GE(records[j].firstDrawable, records[k].firstDrawable);
      EXPECT_LE(records[j].firstDrawable + records[j].drawableCount,
                records[k].firstDrawable + records[k].drawableCount);
    }
  }
  EXPECT_EQ(records[0].drawableCount, List()->m_numElems);
  int region = 0, end = 0;
  // The last drawable belongs to the second paragraph, record 4, the innermost region that holds
  // it. The end is one past that record. An index outside the list gives -1 and 0.
  RegionFind(List(), List()->m_numElems - 1, &region, &end);
  EXPECT_EQ(region, 4);
  EXPECT_EQ(end, 5);
  RegionFind(List(), 1000, &region, &end);
  EXPECT_EQ(region, -1);
  EXPECT_EQ(end, 0);
}

TEST_F(RegionsTest, AStepTellsWhetherTheHeightChanged) {
  Open("<html><body><p>x</p></body></html>");
  Layout(kLayoutPage);
  // The paragraph's marker and its text take one line each: the same
  // height, nothing focusable.
  const std::vector<int> results = StepAll();
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results, (std::vector<int>{kRegionStepDone, kRegionStepDone}));
  Open("<html><body><p>one two three four five six seven eight nine ten</p></body></html>");
  // The list still holds the previous page's drawables, so it is emptied before the new deck is
  // laid out.
  DispListClear(List(), 0, 0);
  Layout(kLayoutPage);
  const std::vector<int> taller = StepAll();
  // The body's step leaves the height alone. The paragraph's step wraps ten words over several
  // lines of the 124 pixel window, and so reports the change.
  EXPECT_EQ(taller, (std::vector<int>{kRegionStepDone, kRegionStepDone | kRegionStepHeightChanged}));
  // With nothing left to step the result is 0, and the change pointer may be null.
  EXPECT_EQ(RegionStep(List(), nullptr), 0);
  // A link in the paragraph: the focus order changes with its step.
  LayoutElementHandler anchor = LayoutDefaultElementHandler(43);
  // Stands in for the anchor's own leaf: it adds one highlight drawable and no text. The focusable
  // flag is set before the drawable joins the list, so the list never holds it without the flag.
  anchor.inlineLeaf = [](LayoutGlobals* g, ElementRef e) {
    DisplayList* dl = static_cast<DisplayList*>(HZN32GetMIDData(g->list));
    if (dl == nullptr) return;
    LayoutPen pen = LayoutPenOf(g);
    HZN32MID d = DrawableNew(&pen, kTypeHighlight, e.pos);
    DrawableAt(d)->m_flags |= kDrawFocusable;
    DispListAddItem(dl, d);
  };
  LayoutSetElementHandler(43, anchor);
  Open("<html><body><p><a href=\"x\">l</a></p></body></html>");
  DispListClear(List(), 0, 0);
  Layout(kLayoutPage);
  const std::vector<int> linked = StepAll();
  // An ASSERT, because linked[1] is read at the end of the test.
  ASSERT_EQ(linked.size(), 2u);
  ASSERT_EQ(DrawableAt(DispListItemAt(List(), 0))->m_type, kTypeHighlight);
  // A focused link keeps its focus while a region before it is laid out
  // again.
  Open("<html><body><p>one two three four five six seven eight nine ten</p><p><a href=\"x\">l</a></p></body></html>");
  DispListClear(List(), 0, 0);
  Layout(kLayoutPage);
  StepAll();
  // Finds the link by type, since its index depends on how many drawables the long paragraph
  // before it produced.
  int focused = -1;
  for (int i = 0; i < List()->m_numElems; ++i)
    if (DrawableAt(DispListItemAt(List(), i))->m_type == kTypeHighlight) focused = i;
  ASSERT_GE(focused, 0);
  List()->focus = static_cast<int16_t>(focused);
  RegionsRestart(List());
  StepAll();
  // Looks at what the focus points to and not at the index, which may move while the regions
  // before the link are laid out again.
  EXPECT_EQ(DrawableAt(DispListItemAt(List(), List()->focus))->m_type, kTypeHighlight);
  // Masked to two bits, so that the test says nothing about whether the height changed as well.
  EXPECT_EQ(linked[1] & (kRegionStepDone | kRegionStepFocusChanged), kRegionStepDone | kRegionStepFocusChanged);
}

// The events posted since the queue was emptied.
std::vector<std::pair<int, uint32_t>> TakeEvents() {
  std::vector<std::pair<int, uint32_t>> events;
  EventQueue* q = EventQueueGet(kMainQueue);
  if (q == nullptr) return events;
  for (int i = 0; i < q->count; ++i) events.emplace_back(q->entries[i].eventClass, q->entries[i].code);
  q->count = 0;
  return events;
}

// Whether the next step was asked for (event 100) since the last look.
int StepAsked() {
  const int asked = browser_globals_ptr->refreshPending;
  browser_globals_ptr->refreshPending = 0;
  return asked;
}

int CountOf(const std::vector<std::pair<int, uint32_t>>& events, int eventClass, uint32_t code) {
  int n = 0;
  for (const auto& e : events) n += e.first == eventClass && e.second == code;
  return n;
}

TEST_F(RegionsTest, EachStepAsksForTheNextAndTheEndShowsNoMessage) {
  // The queues are created only if there are none, and destroyed at the end only in that case, so
  // that queues set up elsewhere are left alone.
  const bool made = EventQueueGet(kMainQueue) == nullptr;
  if (made) {
    ASSERT_EQ(EventQueuesCreate(), 1);
  }
  Open("<html><body><p>a</p><p>b</p></body></html>");
  TakeEvents();
  Layout(kLayoutPage);
  // The layout itself asks for the first step, before any RegionStep has run.
  EXPECT_EQ(StepAsked(), 1);
  int steps = 0;
  int ended = 0;
  while (!RegionsIdle(List()) && steps < 50) {
    int16_t change = 0;
    RegionStep(List(), &change);
    ++steps;
    const auto events = TakeEvents();
    ended += CountOf(events, 115, 8965);
    // A request for a further step is expected only while regions remain, so the last step is not
    // checked.
    if (!RegionsIdle(List())) {
      EXPECT_EQ(StepAsked(), 1);
    }
  }
  // The body and its two paragraphs.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(ended, 0);
  // A relayout asked for afterwards goes through the regions again without
  // a second end.
  RegionsRestart(List());
  // The restart asks for a step too. The loop below goes on counting from 3, so both passes share
  // the limit of 50.
  EXPECT_EQ(StepAsked(), 1);
  while (!RegionsIdle(List()) && steps < 50) {
    int16_t change = 0;
    RegionStep(List(), &change);
    ++steps;
  }
  EXPECT_EQ(CountOf(TakeEvents(), 115, 8965), 0);
  if (made) EventQueuesDestroy();
}

TEST_F(RegionsTest, NothingIsSteppedWhileImagesLoadOrAFieldIsEdited) {
  Open("<html><body><p>a</p></body></html>");
  // Static, so that the lambda can read it without a capture. It is set apart from its
  // declaration, as a static's initialiser would run only once.
  static int loading;
  loading = 1;
  // Starts from the installed table, so the region entries stay and only the answer about pending
  // loads is replaced.
  LayoutNeighbours n = layout_Neighbours();
  n.LayoutPendingLoads = [](const DisplayList*) { return loading; };
  layout_InstallNeighbours(n);
  Layout(kLayoutPage);
  // The first step waited: the root keeps its marker.
  EXPECT_EQ(RegionCurrent(List()), 0);
  int16_t change = 0;
  EXPECT_EQ(RegionStep(List(), &change), 0);
  loading = 0;
  // The loads are over now, so entry mode alone has to hold the step back.
  List()->flags |= kListEntryMode;
  EXPECT_EQ(RegionStep(List(), &change), 0);
  List()->flags &= static_cast<uint16_t>(~kListEntryMode);
  EXPECT_EQ(RegionStep(List(), &change) & kRegionStepDone, kRegionStepDone);
  StepAll();
  EXPECT_EQ(RegionsIdle(List()), 1);
}

TEST_F(RegionsTest, ABudgetShortageEndsTheRegionsWithoutAMessage) {
  const bool made = EventQueueGet(kMainQueue) == nullptr;
  if (made) {
    ASSERT_EQ(EventQueuesCreate(), 1);
  }
  Open("<html><body><p>a</p><p>b</p></body></html>");
  Layout(kLayoutPage);
  TakeEvents();
  const uint32_t limit = browser_globals_ptr->byteLimit;
  // With no bytes allowed the step cannot get memory and returns 0. The limit is put back right
  // after it, before the checks and the teardown run.
  browser_globals_ptr->byteLimit = 0;
  int16_t change = 0;
  EXPECT_EQ(RegionStep(List(), &change), 0);
  browser_globals_ptr->byteLimit = limit;
  EXPECT_EQ(CountOf(TakeEvents(), 115, 8965), 0);
  // The shortage ends the regions for good: the list is idle, and a step gives 0 even though the
  // limit is back.
  EXPECT_EQ(RegionsIdle(List()), 1);
  EXPECT_EQ(RegionStep(List(), &change), 0);
  if (made) EventQueuesDestroy();
}

TEST_F(RegionsTest, ATablesRowsAndCellsAreNoRegionsWhileItIsLaidOut) {
  LayoutElementHandler table = LayoutDefaultElementHandler(78);
  // The depth is above 0 between the table's start and end, and blocks met there start no regions.
  // The expected kinds thus go from 78, the table, straight to 18, the paragraph after it, with
  // nothing for the row or the cell.
  table.start = [](LayoutGlobals* g, ElementRef) { ++g->tableDepth; };
  table.end = [](LayoutGlobals* g, ElementRef) { --g->tableDepth; };
  LayoutSetElementHandler(78, table);
  Open("<html><body><table><tr><td>c</td></tr></table><p>after</p></body></html>");
  Layout(kLayoutPage);
  StepAll();
  int count = 0;
  const RegionRecord* records = RegionsOf(List(), &count);
  std::vector<uint32_t> kinds;
  for (int k = 0; k < count; ++k) kinds.push_back(records[k].kind);
  EXPECT_EQ(kinds, (std::vector<uint32_t>{45, 46, 78, 18}));
}

TEST_F(RegionsTest, ListsLaidOutAgainHaveNoRegions) {
  Open("<html><body><p>x</p><div>y</div></body></html>");
  // A nested page is finished within the one call. There are then no records to return, the list
  // counts as idle, and a step does nothing.
  EXPECT_EQ(Layout(kLayoutNestedPage), 1);
  int count = 0;
  EXPECT_EQ(RegionsOf(List(), &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(RegionsIdle(List()), 1);
  int16_t change = 0;
  EXPECT_EQ(RegionStep(List(), &change), 0);
}

}  // namespace
