// The display list: visible arrays, focus walks as key sequences, scrolling,
// fragment focus, the scroll bar's geometry and drawing, the soft-key
// labels, access keys and the tab order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/display_list.h"
#include "layout_fixture.h"

namespace {

using layout_testing::LayoutFixture;
using layout_testing::Refused;

// Distances in the tests build on this: a one-line scroll moves 12 (10 + 2), and a volume-key page
// in the 60-high viewport moves 50 (60 - 10).
constexpr int16_t kLine = 10;  // the test's default line height

// One recorded DevClearAreaColor call. The colour is dropped, so the tests compare place, size and
// style; the defaulted == lets EXPECT_EQ match whole vectors, which also fixes the drawing order.
struct Area {
  int x, y, w, h;
  uint32_t style;
  bool operator==(const Area&) const = default;
};

// The device and neighbour hooks are lambdas without captures, so they can't reach the fixture
// object and write to function-local statics instead. These outlive a test, which is why SetUp
// empties them.
std::vector<Area>& Areas() {
  static std::vector<Area> areas;
  return areas;
}
// The first number is m_element, which for drawables made by Add is the index plus one: {2, 1}
// means the drawable at index 1, drawn in state 1.
std::vector<std::pair<int, int>>& Drawn() {  // {index-free element, state}
  static std::vector<std::pair<int, int>> drawn;
  return drawn;
}
std::vector<WbxmlPos>& Activated() {
  static std::vector<WbxmlPos> activated;
  return activated;
}
// g_cardRest is what the CardTimerTake hook answers; g_cardRestarted keeps the last value given to
// CardTimerRestart. A test sets the first and reads the second.
int32_t g_cardRest = 0;
int32_t g_cardRestarted = 0;

class DisplayListTest : public LayoutFixture {
 protected:
  // The device table is copied, changed and installed again, so entries not replaced here keep
  // their earlier hooks. The neighbour table starts from a default-constructed one instead, so it
  // carries over nothing that was installed before.
  void SetUp() override {
    LayoutFixture::SetUp();
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetDisplaySize = [](int16_t* w, int16_t* h) {
      *w = 128;
      *h = 160;
    };
    // Glyph 2 is narrower than the rest so that a bar width can be traced to it: 5 + 2 = 7 for the
    // bar, 4 + 2 = 6 for an arrow's height.
    ops.DevSpecialMeasure = [](int glyph, const void*, int16_t* w, int16_t* h, int16_t* b) {
      *w = glyph == 2 ? 5 : 7;
      *h = 4;
      *b = 3;
    };
    ops.DevClearAreaColor = [](int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style, uint32_t) {
      Areas().push_back({x, y, w, h, style});
    };
    layout_testing::RecordRefusedKeys(&ops);
    // The label text spells the resource id, so a test reads which id was asked for. The string is
    // static because the caller gets a bare pointer; the next call overwrites it. The length
    // counts the terminating zero.
    ops.DevGetResource = [](int id, int32_t* length) -> const void* {
      static std::string text;
      text = "R" + std::to_string(id);
      *length = static_cast<int32_t>(text.size() + 1);
      return text.c_str();
    };
    browser_InstallDevOps(ops);
    LayoutNeighbours n;
    n.DefaultLineHeight = [](int16_t) { return kLine; };
    n.SettingGetBool = [](const char*) { return 1; };  // no title
    n.DrawableDraw = [](HZN32MID d, const void* p) {
      Drawn().push_back({static_cast<int>(DrawableAt(d)->m_element),
                         static_cast<int>(static_cast<const DispDrawParams*>(p)->state)});
    };
    n.DrawableActivate = [](HZN32MID d, int*, int*, int*) {
      Activated().push_back(DrawableAt(d)->m_element);
      return 0;
    };
    // Key '5' is bound to two elements so that a test can see which one wins; other keys are bound
    // to nothing and end up refused.
    n.AccessKeyBound = [](const DisplayList*, WbxmlPos element, int key) {
      return key == '5' && (element == 3 || element == 5) ? 1 : 0;
    };
    n.CardTimerTake = []() -> int32_t { return g_cardRest; };
    n.CardTimerRestart = [](int32_t ms) { g_cardRestarted = ms; };
    layout_InstallNeighbours(n);
    Areas().clear();
    Drawn().clear();
    Activated().clear();
    g_cardRest = g_cardRestarted = 0;
    DispListRequest request;
    DispListInit(&dl, 0, &request, 0);
    // Set after DispListInit. The scroll limits in the tests come from it: the lowest offset is 60
    // minus the content height.
    dl.viewport.height = 60;
  }
  // Undoes SetUp in reverse: the list gives up its drawables while the base fixture is still in
  // place.
  void TearDown() override {
    DispListClear(&dl, 0, 0);
    LayoutFixture::TearDown();
  }

  // A drawable of a kind at y with a height; its element is its index + 1.
  int Add(uint32_t kind, int16_t y, int16_t height, uint16_t flags) {
    // The element is taken from the count before the item is added, which makes it index + 1.
    // DispListAddItem below then raises the count.
    HZN32MID d = DrawableNew(nullptr, kind, static_cast<WbxmlPos>(dl.m_numElems + 1));
    DrawableHeader* h = DrawableAt(d);
    h->m_y = y;
    h->m_height = height;
    h->m_width = 40;
    h->m_flags = flags;
    // No text is broken into lines here, so the count is set by hand to make the string a one-line
    // run. A test that needs a multi-line link raises it afterwards.
    if (kind == kTypeString) GetStringData(d)->run.m_numBreaks = 1;
    DispListAddItem(&dl, d);
    // The content ends at the lowest bottom edge, not at the sum of the heights, so drawables may
    // overlap or share a line: Link(0) and Text(75) give 85.
    dl.viewport.contentHeight = std::max<int16_t>(dl.viewport.contentHeight, static_cast<int16_t>(y + height));
    return dl.m_numElems - 1;
  }
  int Link(int16_t y) { return Add(kTypeString, y, kLine, kDrawFocusable); }
  int Text(int16_t y) { return Add(kTypeString, y, kLine, 0); }
  HZN32MID At(int i) { return DispListItemAt(&dl, i); }
  // Sends the key as event 1. Modifier bits such as kKeyHeld are or-ed into the same word as the
  // key code, so one value carries both.
  DispResult Key(int key, uint32_t extra = 0) { return DispListHandleEvent(&dl, 1, static_cast<uint32_t>(key) | extra); }

  DisplayList dl{};
};

// The thumb's top is above * track / total and its length height * track / total, in whole
// numbers: 100 * 84 / 400 = 21 and 96 * 84 / 400 = 20. At the bottom the top is taken from the
// track's end instead: 304 * 84 / 400 would give 63 and leave a gap of one, while 84 - 20 = 64
// closes it.
TEST_F(DisplayListTest, ScrollBarGeometryFollowsTheOffset) {
  DispViewport vp{};
  vp.height = 96;
  vp.width = 100;
  // bar 5 + 2, arrows 4 + 2: the track is 96 - 12.
  struct Case {
    int32_t total, above, below;
    int32_t top, length;
  } cases[] = {
      {400, 100, 204, 100 * 84 / 400, 96 * 84 / 400},
      {400, 304, 0, 84 - 96 * 84 / 400, 96 * 84 / 400},  // at the bottom it meets the down arrow
      {20000, 0, 19904, 0, 6},                            // never shorter than 6
      {20000, 19950, 0, 78, 6},
  };
  for (const Case& c : cases) {
    const DispScrollBar b = DispListScrollBarGeometry(&vp, c.total, c.above, c.below);
    EXPECT_EQ(b.width, 7);
    EXPECT_EQ(b.arrowHeight, 6);
    EXPECT_EQ(b.track, 84);
    EXPECT_EQ(b.thumbTop, c.top) << c.total << " " << c.above;
    EXPECT_EQ(b.thumbLength, c.length) << c.total << " " << c.above;
    // With nothing left below, the thumb must end exactly at the track's end, also when its length
    // was raised to the minimum: 78 + 6 = 84.
    if (c.below == 0) {
      EXPECT_EQ(b.thumbTop + b.thumbLength, b.track);
    }
  }
}

TEST_F(DisplayListTest, TheUpArrowIsPressedWhileTheBackKeyIsHeld) {
  DispViewport vp{};
  vp.height = 96;
  vp.width = 100;
  DispListScrollBar(&vp, 400, 100, 204, kBarBackHeld);
  // In drawing order: the track, the up arrow, the down arrow at 6 + 84 = 90, and the thumb at 6 +
  // 21. All start at x 100, just right of the viewport. The held back key adds 2 to the up arrow's
  // style (1024 becomes 1026) and leaves the down arrow alone.
  const std::vector<Area> want = {
      {100, 6, 7, 84, 256}, {100, 0, 7, 6, 1026}, {100, 90, 7, 6, 1024}, {100, 6 + 21, 7, 20, 512}};
  EXPECT_EQ(Areas(), want);
  Areas().clear();
  // A total of 0 means no content to scroll, and no part of the bar is drawn.
  DispListScrollBar(&vp, 0, 0, 0, 0);
  EXPECT_TRUE(Areas().empty());
}

// The viewport shows 0 to 60. The span goes to the background array, the link at 10 and the text
// at 50 to the foreground array in list order; the link at 100 is out of view, and the back sound
// enters neither array.
TEST_F(DisplayListTest, ArraysHoldOnlyVisibleDrawablesBackgroundsApart) {
  const int box = Add(kTypeSpan, 0, 200, 0);
  const int a = Link(10);
  Text(50);
  Link(100);
  Add(kTypeBackSound, 0, 0, 0);
  DispListRebuildArrays(&dl);
  ASSERT_EQ(dl.backCount, 1);
  EXPECT_EQ(DispListBack(&dl)[0], box);
  ASSERT_EQ(dl.foreCount, 2);
  EXPECT_EQ(DispListFore(&dl)[0], a);
  EXPECT_EQ(DispListFore(&dl)[1], 2);
}

// The links start at 100 and the viewport ends at 60, so nothing is visible and no focus can be
// set at first. The requested 30000 is cut to 20000.
TEST_F(DisplayListTest, ContentHeightIsCappedAndAPageBelowTheViewportHasEmptyArrays) {
  for (int i = 0; i < 3; ++i) Link(static_cast<int16_t>(100 + 20 * i));
  DispListRequest request;
  request.height = 30000;
  DispListInitialFocus(&dl, 0, &request, 0, 0, 0);
  EXPECT_EQ(dl.viewport.contentHeight, 20000);
  EXPECT_EQ(dl.foreCount, 0);
  // The first links are below the viewport: down scrolls first.
  EXPECT_EQ(dl.focus, -1);
  // Brings the height back near the real content, whose last link ends at 150. The loop is bounded
  // at 10 so that a walk that finds no link fails instead of hanging.
  dl.viewport.contentHeight = 160;
  int steps = 0;
  while (dl.focus < 0 && steps < 10) {
    Key(kKeyDown);
    ++steps;
  }
  EXPECT_EQ(dl.focus, 0);
  EXPECT_GT(steps, 1);
  // Requires an offset of -40 or lower: by the time the link takes the focus, its top at 100 must
  // have reached the viewport's bottom edge.
  EXPECT_LE(100 + kLine - 10, -dl.viewport.offset + 60);
}

// Content 85 in a viewport of 60 allows offsets from 0 to -25. The link at 30 stays in view
// through the whole scroll (at -25 it sits at 5), so it keeps the focus until the upward walk
// brings the link at 0 fully back into view.
TEST_F(DisplayListTest, DownWalksTheLinksThenScrollsByALineAndRefusesAtTheBottom) {
  Link(0);
  Text(15);
  Link(30);
  Text(45);
  Text(60);
  Text(75);  // content 85: 25 below the viewport
  DispListRequest request;
  DispListInitialFocus(&dl, 0, &request, 0, 0, 0);
  ASSERT_EQ(dl.focus, 0);
  struct Step {
    int key;
    int focus;
    int offset;
  } steps[] = {
      {kKeyDown, 2, 0},   // the next visible link
      {kKeyDown, 2, -12}, // no more links: one line (10 + 2)
      {kKeyDown, 2, -24},
      {kKeyDown, 2, -25},  // the rest, less than a line
      {kKeyDown, 2, -25},  // at the bottom: refused
      {kKeyUp, 2, -13},
      {kKeyUp, 2, -1},  // the first link is not visible by a line yet
      {kKeyUp, 0, 0},   // it scrolled into view
  };
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(dl.focus, s.focus) << s.key;
    EXPECT_EQ(dl.viewport.offset, s.offset) << s.key;
  }
  // One entry for nine keys would be too few or too many if refusal were wrong: a short scroll of
  // 1 still counts as accepted, and just the Down that can't move at all is refused.
  EXPECT_EQ(Refused(), std::vector<int>{kKeyDown});
}

// A page is 60 - 10 = 50, which keeps one line of the previous page in view. The third page would
// reach -150 but stops at 60 - 180 = -120; paging up from there gives -70, not a multiple of 50.
TEST_F(DisplayListTest, VolumeDownPagesByTheViewportLessOneLineAndStopsAtTheBottom) {
  for (int i = 0; i < 18; ++i) Text(static_cast<int16_t>(i * 10));  // 180 = 3 screens
  DispListRebuildArrays(&dl);
  Key(kKeyVolumeDown);
  EXPECT_EQ(dl.viewport.offset, -(60 - kLine));
  Key(kKeyVolumeDown);
  EXPECT_EQ(dl.viewport.offset, -2 * (60 - kLine));
  Key(kKeyVolumeDown);
  EXPECT_EQ(dl.viewport.offset, -120);
  Key(kKeyVolumeUp);
  EXPECT_EQ(dl.viewport.offset, -70);
}

TEST_F(DisplayListTest, HomeAndEndJumpAndFocusTheFirstAndLastLinks) {
  Link(0);
  Link(20);
  Text(40);
  Link(150);
  Text(170);
  DispListRebuildArrays(&dl);
  Key(kKeyEnd);
  // The viewport now shows 120 to 180, where the link at 150 is the last one; the text at 170
  // below it can't take the focus.
  EXPECT_EQ(dl.viewport.offset, 60 - 180);
  EXPECT_EQ(dl.focus, 3);
  Key(kKeyHome);
  EXPECT_EQ(dl.viewport.offset, 0);
  EXPECT_EQ(dl.focus, 1);  // the walk starts after drawable 0
}

// All three drawables are links, so only the title rule can carry the focus past index 1, where
// Home puts it in a list without a title. The flag is set by hand because the settings hook turns
// titles off.
TEST_F(DisplayListTest, ATitleListStartsItsFocusAfterTheTitleDrawables) {
  Link(0);
  Link(12);
  Link(24);
  dl.flags |= kListShowsTitle;
  DispListFocusStartOver(&dl, 0, 0);
  EXPECT_EQ(dl.focus, 2);
  EXPECT_TRUE(DispListFocusOnTitle(&dl, 2) == 0);
}

// The drawable spans 40 to 140 and can't fit in 60. Forced forward, its bottom meets the
// viewport's bottom: -40 + 60 - 100 = -80 shows 80 to 140. Forced backward, its top meets the
// viewport's top, at -40.
TEST_F(DisplayListTest, ScrollToFocusMovesForATallDrawableOnlyWhenForced) {
  Text(0);
  const int tall = Add(kTypeString, 40, 100, kDrawFocusable);
  Text(200);
  dl.focus = static_cast<int16_t>(tall);
  DispListScrollToFocus(&dl, 1, 0);
  EXPECT_EQ(dl.viewport.offset, 0);
  DispListScrollToFocus(&dl, 1, 1);
  EXPECT_EQ(dl.viewport.offset, -40 + 60 - 100);
  DispListScrollToFocus(&dl, -1, 1);
  EXPECT_EQ(dl.viewport.offset, -40);
}

TEST_F(DisplayListTest, AFragmentOnAPlainDrawableFocusesTheNextLink) {
  Link(0);
  Text(100);
  Text(110);
  Link(120);
  // The anchors are added out of order, and one name ends with the other, so the lookup has to
  // match the whole name and take the index stored with it.
  DispListAddAnchor(&dl, 3, "there");
  DispListAddAnchor(&dl, 2, "here");
  DispListSetFragment(&dl, "here");
  // The call with -1 and -1, a redraw of the whole list, is also where the pending fragment is
  // applied: "here" lies on the text at 110, and the focus goes on to the link at 120. Offset -110
  // would be needed to put the anchor on top, but content 130 allows no more than -70.
  DispListMoveFocus(&dl, -1, -1, nullptr, 0);
  EXPECT_EQ(dl.focus, 3);
  EXPECT_EQ(dl.viewport.offset, 60 - 130);  // at the top, as far as the content goes
  DispListSetFragment(&dl, "her");  // same prefix, other length
  dl.focus = 0;
  dl.viewport.offset = 0;
  // An unmatched fragment answers 0 and must leave the focus alone, which is why focus and offset
  // are put back to 0 first.
  EXPECT_EQ(DispListFocusAnchor(&dl), 0);
  EXPECT_EQ(dl.focus, 0);
}

TEST_F(DisplayListTest, AListItemUnderAFocusedHighlightCountsAsFocused) {
  const int item = Add(kTypeListItem, 0, kLine, 0);
  const int text = Add(kTypeString, 0, kLine, kDrawFocusGroup);
  const int hl = Add(kTypeHighlight, 0, kLine, kDrawFocusable);
  // The highlight covers the one drawable just before it in the list, the text. The list item
  // stands before that text, and is thereby tied to the same highlight: focusing index 2 makes 0,
  // 1 and 2 count as focused.
  GetHighlightData(At(hl))->covered = 1;
  dl.focus = static_cast<int16_t>(hl);
  EXPECT_EQ(DispListStartsHighlight(&dl, item), hl);
  EXPECT_TRUE(DispListIsFocused(&dl, At(text), text));
  EXPECT_TRUE(DispListIsFocused(&dl, At(item), item));
  EXPECT_EQ(DispListOwnerOfFocus(&dl), item);
  // In mark mode even the drawable that dl.focus points at no longer counts as focused.
  dl.mark.markMode = 1;
  EXPECT_FALSE(DispListIsFocused(&dl, At(hl), hl));
}

TEST_F(DisplayListTest, SoftKeyLabelsFollowTheFocusedControl) {
  const int box = Add(kTypeCheckBox, 0, kLine, kDrawFocusable);
  const int input = Add(kTypeInput, 12, kLine, kDrawFocusable);
  const int link = Link(24);
  auto label = [&](int focus, int level) {
    dl.focus = static_cast<int16_t>(focus);
    HZN32MID text = DispListGetSoftkeyLabel(&dl, level);
    std::string out = text != kNoMID ? static_cast<const char*>(HZN32GetMIDData(text)) : "<none>";
    DocMemFreeMID(text);
    return out;
  };
  EXPECT_EQ(label(box, 0), "R21015");
  GetButtonData(At(box))->checked = 1;
  EXPECT_EQ(label(box, 0), "R21016");
  EXPECT_EQ(label(input, 0), "R21013");
  GetInputData(At(input))->editFlags = kInputEditing;
  EXPECT_EQ(label(input, 0), "R21014");
  EXPECT_EQ(label(link, 0), "R21017");
  EXPECT_EQ(label(link, 1), "<none>");
  // While marking, the mark mode decides the labels instead of the focused link: the same link
  // that gave R21017 and no second label now gives R21020 and R21003.
  dl.mark.markMode = 2;
  EXPECT_EQ(label(link, 0), "R21020");
  EXPECT_EQ(label(link, 1), "R21003");
  dl.mark.markMode = 4;
  EXPECT_EQ(label(link, 0), "R21023");
  dl.mark.markMode = 0;
  dl.softkeyMode = 1;
  EXPECT_EQ(label(-1, 0), "R21011");
  // In this mode the second level has a label that is empty, unlike the missing one for the same
  // link earlier.
  EXPECT_EQ(label(link, 1), "");
}

// A page of links whose card's only task is a prev (the built-in menus):
// the list gives the right soft key no label of its own, focused or not,
// and the left one none without a focus, so both come from the window's
// soft-key list (the card's event table: "Back" on the left, nothing on
// the right).
TEST_F(DisplayListTest, APageOfLinksLeavesTheRightSoftKeyToTheWindowsList) {
  const int first = Link(0);
  Link(12);
  auto label = [&](int focus, int level) {
    dl.focus = static_cast<int16_t>(focus);
    HZN32MID text = DispListGetSoftkeyLabel(&dl, level);
    std::string out = text != kNoMID ? static_cast<const char*>(HZN32GetMIDData(text)) : "<none>";
    DocMemFreeMID(text);
    return out;
  };
  EXPECT_EQ(label(first, 0), "R21017");
  EXPECT_EQ(label(first, 1), "<none>");
  EXPECT_EQ(label(-1, 0), "<none>");
  EXPECT_EQ(label(-1, 1), "<none>");
}

TEST_F(DisplayListTest, AccessKeyFocusesTheFirstBoundDrawableAndActivatesIt) {
  Link(0);
  Link(12);
  Add(kTypeCheckBox, 24, kLine, kDrawFocusable);  // element 3
  Link(36);
  Add(kTypeCheckBox, 48, kLine, kDrawFocusable);  // element 5
  DispListRebuildArrays(&dl);
  // Elements 3 and 5 are both bound to '5' and both in view (the second ends at 58 of 60). The
  // first in list order wins and is activated once.
  const DispResult r = Key('5');
  EXPECT_EQ(dl.focus, 2);
  EXPECT_EQ(Activated(), std::vector<WbxmlPos>{3});
  EXPECT_EQ(r.used, 1);
  Key('7');
  EXPECT_EQ(Refused(), std::vector<int>{'7'});
}

TEST_F(DisplayListTest, TheLeftSoftKeyDrawsPressedThenItsHeldDeliveryActivates) {
  Add(kTypeCheckBox, 0, kLine, kDrawFocusable);
  DispListRebuildArrays(&dl);
  dl.focus = 0;
  // The press alone repaints the control in state 3, where a focused drawable in a plain redraw
  // gets 1. Activation waits for the delivery with kKeyHeld; the flag set further down makes that
  // delivery go unused.
  EXPECT_EQ(Key(kListKeySoftLeft).used, 1);
  ASSERT_FALSE(Drawn().empty());
  EXPECT_EQ(Drawn().back().second, 3);
  EXPECT_TRUE(Activated().empty());
  Key(kListKeySoftLeft, kKeyHeld);
  EXPECT_EQ(Activated(), std::vector<WbxmlPos>{1});
  dl.flags |= kListNoSelectActivation;
  EXPECT_EQ(Key(kListKeySoftLeft, kKeyHeld).used, 0);
}

TEST_F(DisplayListTest, TabFollowsTheTabIndicesAndWraps) {
  // Index 2 is left out and 3 is used twice, so the walk has to step over a gap and take equal
  // indices in list order before it wraps.
  const int16_t tabs[] = {1, 3, 3};
  for (int i = 0; i < 3; ++i) {
    const int at = Link(static_cast<int16_t>(i * 12));
    DrawableAt(At(at))->m_tabIndex = tabs[i];
  }
  Text(40);
  // The walk needs the upper end of the indices; it is set by hand because the indices are written
  // straight into the headers.
  dl.highestTabIndex = 3;
  DispListRebuildArrays(&dl);
  std::vector<int> focus;
  for (int i = 0; i < 4; ++i) {
    Key(kKeyTab);
    focus.push_back(dl.focus);
  }
  EXPECT_EQ(focus, (std::vector<int>{0, 1, 2, 0}));
}

// The scroll bar's 7 is taken off the width: 128 - 7 = 121. With kind 2 and a width of 100, a
// frame of 4 also comes off both sizes: 100 - 4 - 7 = 89 wide and 160 - 4 = 156 high.
TEST_F(DisplayListTest, PlacementAndAvailableSize) {
  int16_t w = 0, h = 0;
  DispListAvailableSize(&w, &h, 0, 0, 0);
  EXPECT_EQ(w, 128 - 7);
  EXPECT_EQ(h, 160);
  DispListAvailableSize(&w, &h, 2, 100, 0);
  EXPECT_EQ(w, 100 - 4 - 7);
  EXPECT_EQ(h, 160 - 4);
  DisplayList dialog{};
  DispListRequest request;
  request.widthHint = 100;
  DispListInit(&dialog, 6, &request, 0);
  // Centring a width of 200 on 128 would give a negative x, so it is held at 0; the height fits
  // and is centred at 55.
  dialog.viewport.width = 200;  // wider than the display
  dialog.viewport.height = 50;
  DispListComputeViewport(&dialog, 6);
  EXPECT_EQ(dialog.viewport.x, 0);
  EXPECT_EQ(dialog.viewport.y, (160 - 50) / 2);
  DispListClear(&dialog, 0, 0);
}

TEST_F(DisplayListTest, AnUpdateKeepsTheCardTimersRest) {
  dl.flags |= kListNoBlocks;
  g_cardRest = 1234;
  // The time left is taken out of the running timer and parked in the list while the update goes
  // on; DispListUpdateDone starts the timer again with it and empties the field.
  DispListUpdate(&dl);
  EXPECT_EQ(dl.cardTimerRest, 1234);
  DispListUpdateDone(&dl);
  EXPECT_EQ(g_cardRestarted, 1234);
  EXPECT_EQ(dl.cardTimerRest, 0);
}

TEST_F(DisplayListTest, AFullRedrawDrawsBacksFirstAndTheFocusLast) {
  Add(kTypeSpan, 0, 60, 0);
  Link(0);
  Link(12);
  Text(24);
  DispListRebuildArrays(&dl);
  dl.focus = 1;
  DispListMoveFocus(&dl, -1, -1, nullptr, 0);
  // Elements are index + 1: the span first, then the foreground without the focus, then the
  // focused link, element 2, in state 1.
  const std::vector<std::pair<int, int>> want = {{1, 0}, {3, 0}, {4, 0}, {2, 1}};
  EXPECT_EQ(Drawn(), want);
  Drawn().clear();
  // A move from 1 to 2 repaints two drawables, not the whole list. The record is cleared before
  // it, or the four earlier draws would be counted too.
  DispListMoveFocus(&dl, 1, 2, nullptr, 0);
  dl.focus = 2;
  EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(DisplayListTest, AnInputWithItsSuggestionsOpenIsDrawnLastOfAll) {
  Link(0);
  const int input = Add(kTypeInput, 12, kLine, kDrawFocusable);
  Link(24);
  DispListRebuildArrays(&dl);
  dl.focus = 2;
  GetInputData(At(input))->open = 1;
  DispListMoveFocus(&dl, -1, -1, nullptr, 0);
  // The open input, element 2, comes even after the focused link, element 3, so that nothing in
  // the list is painted over its suggestions.
  const std::vector<std::pair<int, int>> want = {{1, 0}, {3, 1}, {2, 0}};
  EXPECT_EQ(Drawn(), want);
  // The flag was raised by hand with no suggestions behind it, so it is lowered again before
  // TearDown clears the list.
  GetInputData(At(input))->open = 0;
}

// The table has to grow on the way to 70 items, and its capacity runs ahead of the count. Index 70
// is the first invalid one; item 69 still holding element 70 shows that growing kept the contents.
TEST_F(DisplayListTest, TheElementTableGrowsAndOutOfRangeIndicesGiveNothing) {
  for (int i = 0; i < 70; ++i) Text(static_cast<int16_t>(i));
  EXPECT_EQ(dl.m_numElems, 70);
  EXPECT_EQ(dl.capacity, 96);
  EXPECT_EQ(DispListLockItem(&dl, 70), kNoMID);
  EXPECT_EQ(DispListLockItem(&dl, -1), kNoMID);
  EXPECT_EQ(DispListLockItem(nullptr, 0), kNoMID);
  EXPECT_EQ(DrawableAt(DispListItemAt(&dl, 69))->m_element, 70u);
}

TEST_F(DisplayListTest, JumpToLetterFindsTheNextLinkByItsFirstLetterAndWraps) {
  BrowserDevOps ops = browser_DevOps();
  ops.DevGetSymbolList = [](int* count) -> const DevKeyMapEntry* {
    static const DevKeyMapEntry keys[] = {{"2", "2", "abc2"}, {"3", "3", "def3"}};
    *count = 2;
    return keys;
  };
  browser_InstallDevOps(ops);
  const char* texts[] = {"Alpha", "delta", "Bravo", "echo"};
  for (int i = 0; i < 4; ++i) {
    const int at = Link(static_cast<int16_t>(i * 12));
    DrawTextInit(&GetStringData(At(at))->run, texts[i]);
    // Set again because DrawTextInit ran on the run after Add had set the count.
    GetStringData(At(at))->run.m_numBreaks = 1;
  }
  DispListRebuildArrays(&dl);
  dl.focus = 0;
  // The search starts after the focus and ignores case. From "Alpha", the letters of '2' pass
  // "delta" and stop at "Bravo"; the next press passes "echo" and comes round to "Alpha".
  EXPECT_EQ(DispListJumpToLetter(&dl, '2'), 1);
  EXPECT_EQ(dl.focus, 2);  // "Bravo", in either case
  EXPECT_EQ(DispListJumpToLetter(&dl, '2'), 1);
  EXPECT_EQ(dl.focus, 0);  // wrapped to "Alpha"
  EXPECT_EQ(DispListJumpToLetter(&dl, '3'), 1);
  EXPECT_EQ(dl.focus, 1);
  Refused().clear();
  dl.focus = 3;
  ops.DevGetSymbolList = [](int* count) -> const DevKeyMapEntry* {
    static const DevKeyMapEntry keys[] = {{"9", "9", "wxyz9"}};
    *count = 1;
    return keys;
  };
  // The table was installed as a copy, so changing the local ops has no effect until it is
  // installed again.
  browser_InstallDevOps(ops);
  // The answer is 1 even though nothing matches: the key counts as used, and the refusal is
  // reported separately.
  EXPECT_EQ(DispListJumpToLetter(&dl, '9'), 1);
  EXPECT_EQ(dl.focus, 3);  // nothing begins so: the focus stays and the key is refused
  EXPECT_EQ(Refused(), std::vector<int>{'9'});
}

TEST_F(DisplayListTest, RightOnAFocusedMultiLineLinkStartsTheFocusMarqueeFirst) {
  // Static because the hooks can't capture, and set again below because statics keep their values
  // if the test runs more than once in a process.
  static int started = -1;
  static int running = 0;
  started = -1;
  running = 0;
  LayoutNeighbours n = layout_Neighbours();
  n.UIMarqueeStart = [](int index) {
    started = index;
    running = 1;
  };
  n.UIMarqueeRunning = [] { return running; };
  layout_InstallNeighbours(n);
  const int link = Link(0);
  GetStringData(At(link))->run.m_numBreaks = 2;
  Link(12);
  DispListRebuildArrays(&dl);
  dl.focus = 0;
  Key(kKeyRight);
  EXPECT_EQ(dl.focus, 1);  // animations off: the focus moves on
  EXPECT_EQ(started, -1);
  dl.focus = 0;
  dl.flags |= kListAnimating;
  // With animations on, the first Right goes to the marquee and the focus stays. The hook then
  // reports it as running, so the second Right moves on as usual.
  Key(kKeyRight);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(dl.marquee.passes, 0);
  EXPECT_EQ(dl.focus, 0);
  Key(kKeyRight);  // the marquee runs: the key moves the focus
  EXPECT_EQ(dl.focus, 1);
}

TEST_F(DisplayListTest, FloatsGiveTheirWidthsToTheLinesTheyReach) {
  Text(0);
  auto floated = [&](uint32_t kind, int16_t y, int16_t width, int16_t height, uint32_t code) {
    HZN32MID d = DrawableNew(nullptr, kind, 0);
    DrawableHeader* h = DrawableAt(d);
    h->m_y = y;
    h->m_width = width;
    h->m_height = height;
    h->m_float = code;
    DispListAddItem(&dl, d);
    return dl.m_numElems - 1;
  };
  const int left = floated(kTypeImage, 10, 40, 30, 3);
  floated(kTypeObject, 20, 25, 50, 4);
  EXPECT_EQ(dl.firstFloat, left);
  struct Case {
    // The result is the lower of the bottoms of the floats at that line: at 25 both reach it,
    // giving 70. At 45 the left one is over. A float's bottom edge is no longer part of it, so 70
    // finds nothing.
    int y, bottom, l, r;
  } cases[] = {{5, 0, 0, 0}, {15, 40, 40, 0}, {25, 70, 40, 25}, {45, 70, 0, 25}, {70, 0, 0, 0}};
  for (const Case& c : cases) {
    // Starting from -1 shows that the function writes both widths, also when no float reaches the
    // line.
    int16_t l = -1, r = -1;
    EXPECT_EQ(DispListFloatExtent(&dl, c.y, &l, &r, 0), c.bottom) << c.y;
    EXPECT_EQ(l, c.l) << c.y;
    EXPECT_EQ(r, c.r) << c.y;
  }
}

TEST_F(DisplayListTest, AGrownDrawableMovesWhatFollowsAndKeepsTheViewInPlace) {
  Link(0);
  const int grown = Link(20);
  const int after = Link(40);
  Text(100);
  dl.viewport.offset = -30;
  dl.focus = static_cast<int16_t>(after);
  dl.flags |= kListFocusSettled;
  // Adds 15 to what follows the drawable: the link moves from 40 to 55 and the content from 110 to
  // 125. The offset drops by the same 15, so the focused link stays at 10 on the screen: 40 - 30
  // and 55 - 45.
  DispListRelayoutItem(&dl, grown, grown, 15, -1);
  EXPECT_EQ(DrawableAt(At(after))->m_y, 55);
  EXPECT_EQ(DrawableAt(At(grown))->m_y, 20);
  EXPECT_EQ(dl.viewport.contentHeight, 125);
  EXPECT_EQ(dl.viewport.offset, -45);  // the change lies before the focus
}

TEST_F(DisplayListTest, ActionCodesFollowTheFocusedControl) {
  const int box = Add(kTypeCheckBox, 0, kLine, kDrawFocusable);
  const int radio = Add(kTypeRadio, 12, kLine, kDrawFocusable);
  const int input = Add(kTypeInput, 24, kLine, kDrawFocusable);
  const int image = Add(kTypeImage, 36, kLine, kDrawFocusable);
  const int marquee = Add(kTypeMarquee, 48, kLine, kDrawFocusable);
  auto code = [&](int focus, int level) {
    dl.focus = static_cast<int16_t>(focus);
    return DispListActionCode(&dl, level);
  };
  EXPECT_EQ(code(box, 0), kActionToggle);
  EXPECT_EQ(code(radio, 0), kActionChoose);
  EXPECT_EQ(code(input, 0), kActionEdit);
  GetInputData(At(input))->editFlags = kInputEditing;
  EXPECT_EQ(code(input, 0), kActionSelect);
  EXPECT_EQ(code(image, 0), 0);
  // An image gets an action only through a link; before this line its code is 0 although it is
  // focusable.
  GetImageData(At(image))->link = 7;
  EXPECT_EQ(code(image, 0), kActionSelect);
  EXPECT_EQ(code(marquee, 0), 0);
  EXPECT_EQ(code(box, 1), 0);
}

TEST_F(DisplayListTest, ALinksDrawablesCloseIntoAFocusGroupUnderAHighlight) {
  const int box = Add(kTypeCheckBox, 0, kLine, kDrawFocusable);
  DrawableAt(At(box))->m_width = 12;
  const int a = Link(0);
  const int b = Link(10);
  GetStringData(At(b))->link = 77;
  LayoutPen pen;
  pen.leftIndent = 2;
  pen.rightLimit = 100;
  pen.link = 5;
  // Closes what was added since index 0 into one group ending at y 20. The highlight is appended
  // after its members and spans from the check box's right edge, 12, to the pen's limit: 100 - 12
  // = 88. The left indent of 2 gives way to the check box.
  const int hl = DispListCloseFocusGroup(&dl, &pen, 0, -1, 20, 0, 0);
  ASSERT_EQ(hl, 3);
  const DrawableHeader* h = DrawableAt(At(hl));
  EXPECT_EQ(h->m_y, 0);
  EXPECT_EQ(h->m_height, 20);
  EXPECT_EQ(h->m_x, 12);  // right of the check box before the members
  EXPECT_EQ(h->m_width, 88);
  EXPECT_NE(h->m_flags & kDrawFocusable, 0);
  EXPECT_EQ(GetHighlightData(At(hl))->covered, 2);
  EXPECT_EQ(pen.link, 77u);  // the first string's own link
  for (int i : {a, b}) {
    // Masking both flags checks two things at once: the members have joined the group and have
    // lost their own focusability, so the walk stops once, at the highlight.
    EXPECT_EQ(DrawableAt(At(i))->m_flags & (kDrawFocusable | kDrawFocusGroup), kDrawFocusGroup);
  }
  EXPECT_EQ(DrawableAt(At(box))->m_flags & kDrawFocusGroup, 0);
  // The highlight stands for its members: focused, they are drawn focused.
  dl.focus = static_cast<int16_t>(hl);
  EXPECT_TRUE(DispListIsFocused(&dl, At(a), a));
  EXPECT_EQ(DispListCloseFocusGroup(&dl, &pen, 0, -1, 20, 0, 0), -1);  // already closed
  pen.link = 0;
  Link(40);
  EXPECT_EQ(DispListCloseFocusGroup(&dl, &pen, 4, -1, 50, 0, 0), -1);  // no link
}

// The neighbour table's functions take the list as a memory handle, not a pointer, so this list
// lives in an allocated block. The held pointer and the handle name the same list.
TEST_F(DisplayListTest, AListInAHandleAnswersTheDrawablesNeighbourTable) {
  LayoutNeighbours n = layout_Neighbours();
  DispListFillNeighbours(&n);
  layout_InstallNeighbours(n);
  HZN32MID list = DocMemAllocMID(sizeof(DisplayList));
  auto* held = static_cast<DisplayList*>(HZN32GetMIDData(list));
  DispListRequest request;
  DispListInit(held, 0, &request, 0);
  held->viewport.height = 60;
  for (int i = 0; i < 4; ++i) {
    HZN32MID d = DrawableNew(nullptr, kTypeString, static_cast<WbxmlPos>(i + 1));
    DrawableAt(d)->m_y = static_cast<int16_t>(i * 40);
    DrawableAt(d)->m_height = kLine;
    DrawableAt(d)->m_flags = kDrawFocusable;
    GetStringData(d)->run.m_numBreaks = 1;
    EXPECT_EQ(n.DispListAppend(list, d), i);
  }
  // Set by hand, since the fixture's Add isn't used here: the last drawable ends at 120 + 10.
  held->viewport.contentHeight = 130;
  EXPECT_EQ(n.DispListCount(list), 4);
  EXPECT_EQ(DrawableAt(n.DispListItem(list, 2))->m_element, 3u);
  n.DispListShowBand(list, 100, 110);
  EXPECT_EQ(n.DispListVisibleTop(list), 110 - 60);  // the band's bottom at the viewport's
  n.DispListFocusAt(list, 0, 0);
  EXPECT_EQ(n.DispListFocusIndex(list), 0);
  EXPECT_EQ(n.DispListVisibleTop(list), 0);
  // The list's own contents go first, while the block that refers to them still exists; then the
  // block itself is freed.
  DispListClear(held, 0, 0);
  DocMemFreeMID(list);
}

}  // namespace
