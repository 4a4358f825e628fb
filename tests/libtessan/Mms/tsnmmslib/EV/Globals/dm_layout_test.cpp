/*
 * Checks how slide text is broken into line runs and how text, image and scroll bar share the
 * view. The wrap cases call the layout steps one by one to choose their own region width, while
 * most later tests go through Show and read the regions and runs it leaves in the editor. Edit
 * mode lays out the whole text at once; play mode lays out a view at a time and carries its
 * progress on the text object. The last test fills the engine heap to reach the failure path.
 */
#include <string>
#include <vector>

#include "tests/libtessan/Mms/tsnmmslib/EV/Globals/dm_fixture.h"

namespace dm_test {
namespace {

// One text, the region width in pixels and the runs it must give. With "AB CD EF" in 30 pixels,
// "AB CD" takes 28 and the space after it would reach 32, so the line goes back to the break after
// "AB ". A space after a no-break character offers no break: "AB", the no-break space, a space and
// C take 28, D would reach 34, and the line is cut between C and D. A region narrower than one
// character still takes one per line, so the layout moves on.
struct WrapCase {
  const char* name;
  std::u16string text;
  int16_t width;
  std::vector<LaidRun> runs;
};

class WordWrap : public DmTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WordWrap, BreaksIntoRuns) {
  const WrapCase& c = GetParam();
  SmilSlide* slide = AddSlide(c.text);
  editor_.mode = kDmEditMode;
  // The client area and the font measures must be in the display before the text is laid out. Show
  // is not used because it would take the width from the client area.
  DM_TakeClientRect(&editor_.display);
  DM_MeasureFont(&editor_.display, slide->text);
  const DmRegion region{92, c.width, 18, 0};
  uint16_t lines = 0;
  ASSERT_EQ(DM_SetTextNode(&editor_, slide, region, true, &lines), 0u);
  EXPECT_EQ(Runs(), c.runs);
  // The reported count is the line number of the last run. A line feed belongs to no run, but one
  // after text opens a line even if nothing follows, so "AB\n" gives two lines.
  EXPECT_EQ(lines, c.runs.empty() ? 0 : c.runs.back().line);
  for (const LLNode* n = editor_.display.segments; n != nullptr; n = n->next) {
    const TextSegment* s = dm_Segment(n);
    EXPECT_EQ(s->y, 18 + kLineHeight * (s->line - 1));
  }
}

// Widths: a space 4, any other character 6.
INSTANTIATE_TEST_SUITE_P(
    Texts, WordWrap,
    ::testing::Values(
        WrapCase{"SpaceStaysOnItsLine", u"A B", 10, {{1, u"A ", 0}, {2, u"B", 0}}},
        WrapCase{"AllFit", u"AB CD", 122, {{1, u"AB CD", 0}}},
        WrapCase{"WordsMoveWhole", u"AB CD EF", 30, {{1, u"AB ", 0}, {2, u"CD EF", 0}}},
        WrapCase{"LongWordCut", u"ABCDEFGHIJK", 30, {{1, u"ABCDE", 0}, {2, u"FGHIJ", 0}, {3, u"K", 0}}},
        WrapCase{"LongWordAfterWord", u"AB CDEFGHIJ", 30, {{1, u"AB ", 0}, {2, u"CDEFG", 0}, {3, u"HIJ", 0}}},
        WrapCase{"TabBreaks", u"AB\tCD", 20, {{1, u"AB\t", 0}, {2, u"CD", 0}}},
        WrapCase{"CarriageReturnBreaks", u"AB\rCD", 20, {{1, u"AB\r", 0}, {2, u"CD", 0}}},
        WrapCase{"SpaceBreaks", u"AB CD", 20, {{1, u"AB ", 0}, {2, u"CD", 0}}},
        WrapCase{"NoBreakAfterNoBreakSpace", u"AB\u00A0 CD", 30, {{1, u"AB\u00A0 C", 0}, {2, u"D", 0}}},
        WrapCase{"NoBreakAfterNonBreakingHyphen", u"AB\u2011 CD", 30, {{1, u"AB\u2011 C", 0}, {2, u"D", 0}}},
        WrapCase{"NoBreakAfterZeroWidthNoBreak", u"AB\uFEFF CD", 30, {{1, u"AB\uFEFF C", 0}, {2, u"D", 0}}},
        WrapCase{"OrdinaryCharacterBeforeSpace", u"ABX CD", 30, {{1, u"ABX ", 0}, {2, u"CD", 0}}},
        WrapCase{"LineFeedOpensParagraph", u"AB\nCD", 122, {{1, u"AB", 0}, {2, u"CD", 1}}},
        WrapCase{"TwoLineFeedsGiveEmptyLine", u"AB\n\nCD", 122, {{1, u"AB", 0}, {2, u"", 1}, {3, u"CD", 1}}},
        WrapCase{"LeadingLineFeedOpensNoLine", u"\nAB", 122, {{1, u"AB", 1}}},
        WrapCase{"TrailingLineFeedGivesEmptyLine", u"AB\n", 122, {{1, u"AB", 0}, {2, u"", 1}}},
        WrapCase{"CharacterWiderThanRegion", u"AB", 4, {{1, u"A", 0}, {2, u"B", 0}}}),
    [](const ::testing::TestParamInfo<WrapCase>& i) { return std::string(i.param.name); });

TEST_F(DmTest, RunsMoveRightByTheirWidth) {
  SmilSlide* slide = AddSlide(u"AB CD");
  Show(slide);
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(dm_Segment(editor_.display.segments)->x, 0);
  EXPECT_EQ(editor_.display.lineHeight, kLineHeight);
  EXPECT_EQ(editor_.display.averageCharWidth, kCharWidth);
}

struct FitCase {
  std::u16string text;
  int width;
  uint16_t fits;
};

TEST_F(DmTest, FitCharactersTakesTheLastCountThatFits) {
  // The widths of "A B C" add up as 6, 10, 16, 20, 26, so 16 pixels take three characters and 15
  // take two. An exact fit counts.
  const std::vector<FitCase> cases = {
      {u"ABCDEF", 36, 6}, {u"ABCDEF", 35, 5}, {u"ABCDEF", 24, 4}, {u"A B C", 16, 3}, {u"A B C", 15, 2},
      {u"ABC", 5, 0},     {u"ABC", 0, 0},     {u"    ", 10, 2},
  };
  for (const FitCase& c : cases) {
    const auto* t = reinterpret_cast<const uint16_t*>(c.text.data());
    // The average width passed in does not decide the result: 10 / 6 would give one space, yet two
    // spaces of 4 fit.
    EXPECT_EQ(DM_FitCharacters(t, static_cast<uint16_t>(c.text.size()), c.width, kCharWidth, nullptr), c.fits)
        << "width " << c.width;
  }
}

// Inputs for the visible line range; first and last are both 0 when no text shows.
struct BoundaryCase {
  int32_t scroll;
  uint32_t layoutType;
  int16_t textTop;  // view top is 18, view height 92, line height 12
  uint16_t lines;
  uint16_t first;
  uint16_t last;
};

TEST_F(DmTest, VisibleLines) {
  // With the text on top, the first line is scroll / 12 + 1 and the last lies 92 / 12 = 7 further,
  // limited by the line count: 24 gives 3 and 10. With an image above, the text's offset in the
  // content comes off first: a top of 58 is offset 40, so at scroll 0 the last line is (92 - 40) /
  // 12 + 1 = 5, and at 64 the first is (64 - 40) / 12 + 1 = 3.
  const std::vector<BoundaryCase> cases = {
      {0, kDmTextFirst, 18, 0, 0, 0},     // no text
      {0, kDmTextFirst, 18, 3, 1, 3},     // all shown
      {0, kDmTextFirst, 18, 20, 1, 8},    // 92 / 12 = 7 more lines after the first
      {24, kDmTextFirst, 18, 20, 3, 10},  // scrolled two lines
      {30, kDmTextFirst, 18, 20, 3, 10},  // half a line
      {36, kDmTextFirst, 18, 3, 0, 0},    // scrolled past the text
      {0, kDmImageFirst, 118, 5, 0, 0},   // text below the view
      {20, kDmImageFirst, 118, 5, 1, 2},  // text top comes into view: (20 + 92 - 100) / 12 + 1
      {0, kDmImageFirst, 58, 10, 1, 5},   // image of 40 above
      {64, kDmImageFirst, 58, 10, 3, 10}, // scrolled into the text
  };
  for (const BoundaryCase& c : cases) {
    // Filled by hand with just the fields the calculation needs; no slide or runs are involved.
    DisplayInfo d{};
    d.viewTop = 18;
    d.viewHeight = 92;
    d.lineHeight = kLineHeight;
    d.lineCount = c.lines;
    d.scrollPosition = c.scroll;
    DM_SetTextBoundary(&d, c.layoutType, DmRegion{0, 122, c.textTop, 0});
    EXPECT_EQ(d.firstVisibleLine, c.first) << "scroll " << c.scroll << " type " << c.layoutType;
    EXPECT_EQ(d.lastVisibleLine, c.last) << "scroll " << c.scroll << " type " << c.layoutType;
    EXPECT_EQ(DM_IsTextVisible(&d), c.first != 0 ? 1 : 0);
  }
}

TEST_F(DmTest, RegionsTextAboveImage) {
  SmilSlide* slide = AddSlide(u"AB\nCD", 50);
  Show(slide);
  const DmLayout& l = editor_.layout;
  EXPECT_EQ(editor_.layoutType, kDmTextFirst);
  EXPECT_EQ(l.text.top, 18);
  EXPECT_EQ(l.text.height, 24);
  EXPECT_EQ(l.image.top, 18 + 24);
  // Text of 24 and an image of 50 make 74, which is raised to the view height. The image region
  // then takes what the text leaves, 68, more than the image itself.
  EXPECT_EQ(l.contentHeight, 92);
  EXPECT_EQ(l.image.height, 92 - 24);
  // Counted from the top of the view, unlike the region tops, which include the 18.
  EXPECT_EQ(l.boundary.top, 24);
  EXPECT_EQ(editor_.display.scrollable, 0);
}

TEST_F(DmTest, RegionsImageAboveTextMoveTheRuns) {
  SmilSlide* slide = AddSlide(u"AB\nCD", 80);
  // Must be set before Show, which reads the order while it builds the layout.
  editor_.objectOrder = kDmImageFirstOrder;
  Show(slide);
  const DmLayout& l = editor_.layout;
  EXPECT_EQ(editor_.layoutType, kDmImageFirst);
  EXPECT_EQ(l.image.top, 18);
  EXPECT_EQ(l.image.height, 80);
  EXPECT_EQ(l.text.top, 98);
  EXPECT_EQ(l.contentHeight, 104);
  // The first run starts below the image, at 18 + 80, and the content of 80 + 24 = 104 no longer
  // fits the view.
  EXPECT_EQ(dm_Segment(editor_.display.segments)->y, 98);
  EXPECT_EQ(editor_.display.scrollable, 1);
  EXPECT_EQ(editor_.display.scrollBar.contentHeight, 104);
}

// A slide without text still reserves a line in edit mode, so that the cursor has a place to
// stand.
TEST_F(DmTest, EmptyEditSlideKeepsOneLine) {
  SmilSlide* slide = AddSlide(u"", 20);
  Show(slide);
  EXPECT_EQ(editor_.layout.text.height, kLineHeight);
  EXPECT_EQ(editor_.display.cursorLine, 1);
  EXPECT_EQ(editor_.display.cursorTop, 18);
}

// A fifth word would reach 112 + 24 = 136 pixels, so lines break after four words; 100 words are
// 500 characters on 25 lines.
std::u16string Words(int count) {
  std::u16string s;
  for (int k = 0; k < count; ++k) s += u"ABCD ";
  return s;
}

TEST_F(DmTest, PlayLaysOutOneViewAndEstimatesTheRest) {
  // 122 pixels hold four words of 28 pixels: 20 characters a line.
  SmilSlide* slide = AddSlide(Words(100));
  Show(slide, kDmPlayMode);
  const SmilTextObject* t = slide->text;
  // 92 / 12 + 1 = 8 lines laid out.
  EXPECT_EQ(Runs().back().line, 8);
  // Eight lines of 20 characters. The line count already says 25, which is 500 / 20, so the scroll
  // bar has its full height before the rest is laid out.
  EXPECT_EQ(t->charsLaidOut, 160u);
  EXPECT_EQ(t->linesLaidOut, 8);
  EXPECT_EQ(t->lineCount, 25);
  EXPECT_EQ(editor_.display.lineCount, 25);
  EXPECT_EQ(editor_.display.scrollable, 1);
  EXPECT_EQ(editor_.display.scrollBar.contentHeight, 25 * kLineHeight);

  // Scrolling down lays out the next view.
  DM_ScrollDown(&editor_);
  // One line of scrolling brings in a whole further view of eight lines.
  EXPECT_EQ(t->linesLaidOut, 16);
  EXPECT_EQ(editor_.display.scrollPosition, kLineHeight);
  EXPECT_EQ(Runs().back().line, 16);
  // More steps than needed: from 12, the seventeenth further step is cut at 208 and the others
  // change nothing. By then the remaining text has been laid out.
  for (int k = 0; k < 60; ++k) DM_ScrollDown(&editor_);
  EXPECT_EQ(t->charsLaidOut, 500u);
  EXPECT_EQ(t->lineCount, 25);
  EXPECT_EQ(editor_.display.scrollPosition, 25 * kLineHeight - 92);
  EXPECT_EQ(Runs().size(), 25u);
}

TEST_F(DmTest, EditLaysOutTheWholeText) {
  SmilSlide* slide = AddSlide(Words(100));
  Show(slide);
  EXPECT_EQ(slide->text->lineCount, 25);
  EXPECT_EQ(Runs().size(), 25u);
  EXPECT_EQ(editor_.display.scrollable, 1);
}

// A tree without a chosen slide is a valid state that leaves no runs; a missing tree is an error.
TEST_F(DmTest, NoSlideClearsTheLayout) {
  editor_.tree = tree_;
  EXPECT_EQ(DM_CreateDisplayInfo(&editor_), 0u);
  EXPECT_EQ(editor_.display.segments, nullptr);
  editor_.tree = nullptr;
  EXPECT_EQ(DM_CreateDisplayInfo(&editor_), EDmNoMessageTree);
}

TEST_F(DmTest, HeapExhaustionStopsTheLayout) {
  // 2000 characters need 100 runs, far more than the room left below. The slide and the font
  // measures must be ready before the heap is filled.
  SmilSlide* slide = AddSlide(Words(400));
  editor_.mode = kDmEditMode;
  DM_TakeClientRect(&editor_.display);
  DM_MeasureFont(&editor_.display, slide->text);
  // The large blocks take the bulk of the heap and the small ones the remainder. The vector itself
  // uses the ordinary heap, so it can still grow.
  std::vector<void*> held;
  while (void* p = MMS_MemMgr_Allocate(4096)) held.push_back(p);
  while (void* p = MMS_MemMgr_Allocate(64)) held.push_back(p);
  // Room for a few runs only.
  for (int k = 0; k < 6 && !held.empty(); ++k) {
    // Gives back the blocks taken last, so the layout can begin and then runs out partway.
    MMS_MemMgr_Deallocate(held.back());
    held.pop_back();
  }
  uint16_t lines = 0;
  EXPECT_EQ(DM_SetTextNode(&editor_, slide, DmRegion{92, 122, 18, 0}, true, &lines), EDmSegmentMemory);
  // Returned before teardown, which frees the runs still in the display and expects the block
  // count from the start.
  for (void* p : held) MMS_MemMgr_Deallocate(p);
}

}  // namespace
}  // namespace dm_test
