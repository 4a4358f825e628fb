/*
 * Checks the cursor bar, the highlight, scrolling and the visible text range of a laid-out slide.
 * Show builds the line runs first; the functions under test then read those runs and keep their
 * results in the shared display state of the editor, so several tests set one field by hand and
 * call the step that recomputes the rest. Expected pixels follow from the fixture's fixed widths
 * and its view of 92 pixels. Words(100) is the common long text: 500 characters, 25 lines and 300
 * pixels, so its furthest scroll position is 300 - 92 = 208.
 */
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "tests/libtessan/Mms/tsnmmslib/EV/Globals/dm_fixture.h"

namespace dm_test {
namespace {

// Positions: A0 B1 _2 C3 D4 LF5 E6 F7 G8 H9 I10 J11 LF12 LF13 K14 L15, end 16.
// Line 1 "AB CD" x 0 6 12 16 22 28; line 2 "EFGHIJ" x 0 6 12 18 24 30 36;
// line 3 empty; line 4 "KL".
const std::u16string kText = u"AB CD\nEFGHIJ\n\nKL";

class Cursor : public DmTest {
 protected:
  void SetUp() override {
    DmTest::SetUp();
    slide_ = AddSlide(kText);
    Show(slide_);
  }
  // Puts the cursor at a position as if the event had moved it there. It needs the runs that Show
  // built, and it recomputes the bar's x, so a test that wants another x must set it afterwards.
  void Place(uint32_t pos, uint32_t event = ETSN_Character) {
    editor_.cursorPosition = pos;
    editor_.lastEvent = event;
    DM_SetDisplayCursorPosition(&editor_, pos, event);
  }
  SmilSlide* slide_ = nullptr;
};

TEST_F(Cursor, BarAtEachPosition) {
  struct Case {
    uint32_t pos;
    uint16_t line;
    int16_t x;
  };
  const std::vector<Case> cases = {{0, 1, 0},  {2, 1, 12}, {5, 1, 28}, {6, 2, 0},
                                   {12, 2, 36}, {13, 3, 0}, {14, 4, 0}, {16, 4, 12}};
  for (const Case& c : cases) {
    Place(c.pos);
    EXPECT_EQ(editor_.display.cursorLine, c.line) << "position " << c.pos;
    EXPECT_EQ(editor_.display.cursorX, c.x) << "position " << c.pos;
    EXPECT_EQ(editor_.display.cursorTop, 18 + kLineHeight * (c.line - 1)) << "position " << c.pos;
    EXPECT_EQ(editor_.display.cursorBottom, editor_.display.cursorTop + kLineHeight - 1);
  }
}

TEST_F(Cursor, UpAndDownGoToTheNearerBoundary) {
  struct Case {
    const char* what;
    uint32_t from;
    int16_t x;  // -1: the bar's own x
    bool up;
    int32_t to;
  };
  const std::vector<Case> cases = {
      {"up nearer the earlier boundary", 9, -1, true, 3},   // x 18 between 16 and 22
      {"up exactly halfway takes the later", 9, 19, true, 4},
      {"up just before halfway", 9, 18, true, 3},
      {"down nearer the later boundary", 3, -1, false, 9},   // x 16 between 12 and 18
      {"down past the line end", 5, -1, false, 11},           // x 28 between 24 and 30
      {"up from beyond the shorter line", 12, -1, true, 5},  // x 36: end of line 1
      {"down onto an empty line", 9, -1, false, 13},
      {"down from the empty line", 13, -1, false, 14},
      {"up onto the empty line", 16, -1, true, 13},
      {"down on the last line", 15, -1, false, -1},
      {"up on line 1", 2, -1, true, -1},
  };
  for (const Case& c : cases) {
    Place(c.from);
    if (c.x >= 0) editor_.display.cursorX = c.x;
    const int32_t to = c.up ? DM_GetNewCursorPositionUp(&editor_) : DM_GetNewCursorPositionDown(&editor_);
    EXPECT_EQ(to, c.to) << c.what;
  }
}

// The selection overrides the search by x: from position 9 the same calls would otherwise give 3
// and 13.
TEST_F(Cursor, UpAndDownWhileAnObjectIsSelected) {
  Place(9);
  editor_.objectSelected = 1;
  EXPECT_EQ(DM_GetNewCursorPositionUp(&editor_), -1);
  EXPECT_EQ(DM_GetNewCursorPositionDown(&editor_), -1);
  editor_.objectSelected = 2;
  EXPECT_EQ(DM_GetNewCursorPositionUp(&editor_), 0);
  EXPECT_EQ(DM_GetNewCursorPositionDown(&editor_), 0);
}

TEST_F(Cursor, StartAndEndOfLine) {
  Place(9);
  int at = -1;
  EXPECT_EQ(GetCursorAtBeginOrEndofLine(&editor_, &at), 2);
  editor_.lastEvent = ETSN_StartOfLine;
  EXPECT_EQ(SetCursorToBeginOrEndOfLine(&editor_), 6);
  EXPECT_EQ(GetCursorAtBeginOrEndofLine(&editor_, &at), 0);
  editor_.lastEvent = ETSN_EndOfLine;
  EXPECT_EQ(SetCursorToBeginOrEndOfLine(&editor_), 12);
  EXPECT_EQ(GetCursorAtBeginOrEndofLine(&editor_, &at), 1);
  EXPECT_EQ(at, 1);
}

TEST_F(Cursor, NavigationFlags) {
  Place(0);
  // With one slide, the first slide is also the last, so it is the position that decides between
  // the start and end flags.
  EXPECT_EQ(DM_NavigationFlags(&editor_), kNavFirstSlideStart | kNavFirstLine | kNavLineStart);
  Place(16);
  EXPECT_EQ(DM_NavigationFlags(&editor_), kNavLastSlideEnd | kNavLastLine | kNavLineEnd);
  Place(9);
  EXPECT_EQ(DM_NavigationFlags(&editor_), 0);
  Place(6);
  EXPECT_EQ(DM_NavigationFlags(&editor_), kNavLineStart);
  SmilSlide* empty = AddSlide(u"");
  editor_.cursorSlide = empty;
  // The tree now has two slides. As number 2 the empty slide is the last one and gets its own
  // flag; as number 1 it is merely a slide without text.
  editor_.slideNumber = 2;
  EXPECT_EQ(DM_NavigationFlags(&editor_), kNavLastSlideEmpty);
  editor_.slideNumber = 1;
  EXPECT_EQ(DM_NavigationFlags(&editor_), kNavTextEmpty);
  editor_.cursorSlide = nullptr;
  EXPECT_EQ(DM_NavigationFlags(&editor_), kNavNoSlide);
}

TEST_F(Cursor, HighlightCoversTheRangeInEachRun) {
  DM_HighlightRegion(&editor_, 8, 3);
  std::vector<std::vector<int>> got;
  for (const LLNode* n = editor_.display.segments; n != nullptr; n = n->next) {
    const TextSegment* s = dm_Segment(n);
    got.push_back({s->highlighted, s->highlightX, s->highlightY, s->highlightWidth, s->highlightHeight});
  }
  const std::vector<std::vector<int>> want = {
      {1, 16, 18, 12, kLineHeight}, {1, 0, 30, 12, kLineHeight}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  EXPECT_EQ(got, want);
  DM_ClearHighlight(&editor_.display);
  EXPECT_EQ(dm_Segment(editor_.display.segments)->highlighted, 0);
  // An empty range marks nothing.
  DM_HighlightRegion(&editor_, 4, 4);
  EXPECT_EQ(dm_Segment(editor_.display.segments)->highlighted, 0);
}

// Twenty characters a line: four words "ABCD " of 28 pixels in 122.
std::u16string Words(int count) {
  std::u16string s;
  for (int k = 0; k < count; ++k) s += u"ABCD ";
  return s;
}

TEST_F(DmTest, SoftBreakCursorFollowsTheEvent) {
  SmilSlide* slide = AddSlide(Words(5));
  Show(slide);
  struct Case {
    uint32_t event;
    uint16_t previousLine;
    uint16_t line;
  };
  // Position 20 ends line 1 and starts line 2.
  const std::vector<Case> cases = {
      {ETSN_Character, 1, 1}, {ETSN_CursorRight, 1, 2}, {ETSN_CursorLeft, 2, 2},
      {ETSN_CursorDown, 1, 2}, {ETSN_CursorUp, 2, 1},   {ETSN_EndOfLine, 1, 1},
  };
  for (const Case& c : cases) {
    // Sets the line the bar comes from before the event is applied.
    editor_.display.cursorLine = c.previousLine;
    DM_SetDisplayCursorPosition(&editor_, 20, c.event);
    EXPECT_EQ(editor_.display.cursorLine, c.line) << "event " << std::hex << c.event;
    EXPECT_EQ(editor_.display.cursorX, c.line == 1 ? 112 : 0);
  }
}

TEST_F(DmTest, EditViewScrollsToTheCursor) {
  SmilSlide* slide = AddSlide(Words(100));
  Show(slide, kDmEditMode, 500);
  EXPECT_EQ(editor_.display.cursorLine, 25);
  EXPECT_EQ(editor_.display.scrollPosition, 25 * kLineHeight - 92);
  EXPECT_EQ(editor_.display.fullRedraw, 1u);
  EXPECT_EQ(editor_.display.lastVisibleLine, 25);
  editor_.cursorPosition = 0;
  // Changing cursorPosition alone moves nothing; this call brings the bar and the view after it.
  DM_CursorHandler(&editor_);
  EXPECT_EQ(editor_.display.scrollPosition, 0);
  EXPECT_EQ(editor_.display.firstVisibleLine, 1);
}

TEST_F(DmTest, ScrollUpAtTheTopChangesNothing) {
  SmilSlide* slide = AddSlide(Words(100));
  Show(slide, kDmPlayMode);
  // Cleared so that a redraw request from the scroll call shows up. At the top the call must leave
  // it clear.
  editor_.display.fullRedraw = 0;
  DM_ScrollUp(&editor_);
  EXPECT_EQ(editor_.display.scrollPosition, 0);
  EXPECT_EQ(editor_.display.fullRedraw, 0u);
  DM_ScrollDown(&editor_);
  DM_ScrollDown(&editor_);
  EXPECT_EQ(editor_.display.scrollPosition, 2 * kLineHeight);
  EXPECT_EQ(editor_.display.firstVisibleLine, 3);
  DM_ScrollUp(&editor_);
  EXPECT_EQ(editor_.display.scrollPosition, kLineHeight);
  EXPECT_EQ(editor_.display.scrollBar.position, kLineHeight);
  EXPECT_EQ(editor_.display.fullRedraw, 1u);
}

TEST_F(DmTest, ImageOnlySlideScrollsByAQuarterImage) {
  SmilSlide* slide = AddSlide(u"", 200);
  Show(slide, kDmPlayMode);
  EXPECT_EQ(editor_.display.scrollable, 1);
  // A quarter of 200 is 50, and the last step is cut at 200 - 92 = 108. Going up subtracts 50 from
  // there, which gives 58 and not a multiple of 50.
  const std::vector<int32_t> steps = {50, 100, 108, 108};
  for (int32_t want : steps) {
    DM_ScrollDown(&editor_);
    EXPECT_EQ(editor_.display.scrollPosition, want);
  }
  DM_ScrollUp(&editor_);
  EXPECT_EQ(editor_.display.scrollPosition, 58);
}

TEST_F(DmTest, PositionPastTheEndIsPulledBack) {
  SmilSlide* slide = AddSlide(Words(100));
  Show(slide);
  editor_.display.scrollPosition = 1000;
  DM_EnableAndSetScrollBarInfo(&editor_);
  // The stored position is corrected against the content, here from 1000 to 208.
  EXPECT_EQ(editor_.display.scrollPosition, 25 * kLineHeight - 92);
  SmilSlide* small = AddSlide(u"AB");
  editor_.cursorSlide = small;
  Show(small);
  editor_.display.scrollPosition = 40;
  DM_EnableAndSetScrollBarInfo(&editor_);
  EXPECT_EQ(editor_.display.scrollPosition, 0);
  EXPECT_EQ(editor_.display.scrollable, 0);
  // One line of 12 pixels is less than the view, so the content height is raised to the view's 92
  // and the only position left is 0.
  EXPECT_EQ(editor_.display.scrollBar.contentHeight, 92);
}

TEST_F(DmTest, ScrollEvents) {
  SmilSlide* slide = AddSlide(Words(100));
  Show(slide, kDmPlayMode);
  EXPECT_EQ(DM_UpdateScrollInfo(ETSN_ScrollDown, &editor_), 0u);
  EXPECT_EQ(editor_.display.scrollPosition, kLineHeight);
  EXPECT_EQ(DM_UpdateScrollInfo(ETSN_ScrollUp, &editor_), 0u);
  EXPECT_EQ(editor_.display.scrollPosition, 0);
  // A cursor event is not a scroll event and is refused with a non-zero result.
  EXPECT_EQ(DM_UpdateScrollInfo(ETSN_CursorUp, &editor_), 22u);
  editor_.tree = nullptr;
  EXPECT_EQ(DM_UpdateScrollInfo(ETSN_ScrollDown, &editor_), EDmNoMessageTree);
}

TEST_F(DmTest, VisibleTextCountsLinesThreeQuartersShown) {
  SmilSlide* slide = AddSlide(Words(100));
  Show(slide);
  struct Case {
    int32_t scroll;
    DmVisibleText want;  // first start, last end, first end, last start
  };
  const std::vector<Case> cases = {
      {0, {0, 139, 19, 120}},    // line 8 shows 8 of 12 pixels: left out
      {3, {0, 159, 19, 140}},    // line 1 shows 9 pixels, line 8 11: both count
      {4, {20, 159, 39, 140}},   // line 1 shows 8 pixels (70 %): left out
      {208, {360, 499, 379, 480}},  // the end: line 18 shows 8 pixels
  };
  for (const Case& c : cases) {
    editor_.display.scrollPosition = c.scroll;
    DM_SetTextBoundary(&editor_.display, editor_.layoutType, editor_.layout.text);
    DmVisibleText got{};
    EXPECT_EQ(DM_GetVisibleScreenInfo(&editor_, &got), 0u);
    EXPECT_EQ(got.firstStart, c.want.firstStart) << "scroll " << c.scroll;
    EXPECT_EQ(got.lastEnd, c.want.lastEnd) << "scroll " << c.scroll;
    EXPECT_EQ(got.firstEnd, c.want.firstEnd) << "scroll " << c.scroll;
    EXPECT_EQ(got.lastStart, c.want.lastStart) << "scroll " << c.scroll;
  }
}

TEST_F(DmTest, VisibleTextOfTheLastLineScrolledMostlyAway) {
  SmilSlide* slide = AddSlide(u"AB");
  Show(slide);
  editor_.display.scrollPosition = 4;
  editor_.display.firstVisibleLine = editor_.display.lastVisibleLine = 1;
  // Filled with ones to show that the zeros are written by the call. The single line shows 8 of
  // its 12 pixels, so no line counts.
  DmVisibleText got{1, 1, 1, 1};
  EXPECT_EQ(DM_GetVisibleScreenInfo(&editor_, &got), 0u);
  EXPECT_EQ(got.firstStart, 0);
  EXPECT_EQ(got.lastEnd, 0);
}

}  // namespace
}  // namespace dm_test
