// Drawing of text runs: the calls that reach the font layer for the
// cursor, composing, selection, link and alignment cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/text_draw.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using layout_testing::Call;
using layout_testing::Calls;
using layout_testing::LayoutFixture;

// Holds one run that a test lays out with Lay() and draws with Args(). The fixture records each
// call to the font layer in Calls(), which the tests compare with its position, text and flags.
class TextDrawing : public LayoutFixture {
 protected:
  // The run is released while the base fixture is still set up.
  void TearDown() override {
    DrawTextRelease(&run);
    LayoutFixture::TearDown();
  }
  // Releases the previous run first, so a test may lay out several texts in turn. With W("aaaa")
  // as the limit each four-letter word gets its own line, and the space after it stays at that
  // line's end.
  void Lay(const std::string& text, int16_t limit) {
    DrawTextRelease(&run);
    DrawTextInitFromMID(&run, MemNewStringMID(text.c_str()));
    int16_t x = 0, y = 0;
    TextBox box{};
    DrawTextBreakLines(&run, kNoMID, &x, &y, limit, &style, 0, &box, nullptr, 0, 0, 0, 0, 0);
  }
  // A box height of 0 sets no limit, so all lines are drawn. The origin is away from zero so that
  // a missing offset shows up in the expected positions.
  DrawTextArgs Args() const {
    DrawTextArgs a;
    a.origin = {10, 20};
    a.box = {200, 0};
    a.widthLeft = 200;
    a.columnX = 10;
    return a;
  }
  // Distance from one line to the next: the line height plus the gap between lines.
  int16_t Step() const { return static_cast<int16_t>(run.m_lineHeight + kBufferY); }
  DrawText run{};
  DrawParams params{0, 0, -1, -1};
};

TEST_F(TextDrawing, PlainLinesGoDownOneStepEach) {
  Lay("aaaa bbbb", W("aaaa"));
  DrawTextArgs a = Args();
  EXPECT_EQ(DrawTextDraw(&run, &style, a), kDrawTextDone);
  EXPECT_EQ(Calls(), (std::vector<Call>{{"text", 10, 20, "aaaa ", 0}, {"text", 10, 20 + Step(), "bbbb", 0}}));
}

TEST_F(TextDrawing, ScrolledRunStartsAtItsFirstVisibleLine) {
  Lay("aaaa bbbb cccc", W("aaaa"));
  DrawTextArgs a = Args();
  // Moves the run up by one step and half a line. The first line is then out of view, and the
  // second starts at -Step() - h/2 + Step() = -h/2, half visible but still drawn.
  a.origin.y = static_cast<int16_t>(-Step() - run.m_lineHeight / 2);
  DrawTextDraw(&run, &style, a);
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].text, "bbbb ");
  EXPECT_EQ(Calls()[0].y, -run.m_lineHeight / 2);
}

TEST_F(TextDrawing, StopsAtTheVisibleHeight) {
  Lay("aaaa bbbb cccc", W("aaaa"));
  DrawTextArgs a = Args();
  // One pixel more than a line leaves no room for the second. The result is then the x where the
  // drawn text ended, without its trailing space, and not kDrawTextDone.
  a.box.height = static_cast<int16_t>(run.m_lineHeight + 1);
  EXPECT_EQ(DrawTextDraw(&run, &style, a), 10 + W("aaaa"));
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(TextDrawing, SelectionOverThreeLines) {
  Lay("aaaa bbbb cccc dddd", W("aaaa"));
  DrawTextArgs a = Args();
  a.params = &params;
  // Offsets count through the whole text, spaces included: the lines start at 0, 5, 10 and 15. So
  // 7 falls after two letters of the second line and 17 after two of the fourth, and the end
  // itself is not selected.
  params.selStart = 7;  // "bb|bb"
  params.selEnd = 17;   // "cc|cc"... on line 3: "dd|dd"
  a.cursor = params.selStart;
  DrawTextDraw(&run, &style, a);
  const int16_t s = Step();
  const std::vector<Call> want = {
      {"text", 10, 20, "aaaa ", 0},
      {"text", 10, 20 + s, "bb", 0},
      {"text", static_cast<int>(10 + W("bb")), 20 + s, "bb ", kTextSelected},
      {"text", 10, 20 + 2 * s, "cccc ", kTextSelected},
      {"text", 10, 20 + 3 * s, "dd", kTextSelected},
      {"text", static_cast<int>(10 + W("dd")), 20 + 3 * s, "dd", 0},
  };
  EXPECT_EQ(Calls(), want);
}

TEST_F(TextDrawing, BlockCursorInOverwriteModeAndBarAfterTheText) {
  Lay("abc", 200);
  DrawTextArgs a = Args();
  a.params = &params;
  // In overwrite mode the block draws the character under the cursor itself, so c appears once, in
  // the block call, and not again as text.
  a.cursor = 2;
  a.cursorWidth = 1;
  DrawTextDraw(&run, &style, a);
  EXPECT_EQ(Calls(), (std::vector<Call>{{"text", 10, 20, "ab", 0}, {"block", 10 + W("ab"), 20, "c", 0}}));
  Calls().clear();
  a.insert = 1;
  // Past the last character there is nothing to cover, so a bar is drawn where the text ends.
  a.cursor = 3;
  DrawTextDraw(&run, &style, a);
  EXPECT_EQ(Calls(), (std::vector<Call>{{"text", 10, 20, "abc", 0}, {"bar", 10 + W("abc"), 20, "", 0}}));
  Calls().clear();
  // Insert mode inside the line: the rest moves right by the cursor width.
  a.cursor = 1;
  a.cursorWidth = 2;
  DrawTextDraw(&run, &style, a);
  EXPECT_EQ(Calls(), (std::vector<Call>{{"text", 10, 20, "a", 0},
                                        {"bar", 10 + W("a"), 20, "", 0},
                                        {"text", 10 + W("a") + 2, 20, "bc", 0}}));
}

TEST_F(TextDrawing, ComposedCharactersAreMarkedAndClampedToTheLine) {
  Lay("abcd", 200);
  DrawTextArgs a = Args();
  a.params = &params;
  a.insert = 1;
  a.cursor = 4;
  a.cursorWidth = 1;
  // The count reaches back from the cursor: 4 - 2 = 2, so cd is marked. No bar is expected while
  // composing.
  a.composing = 2;
  DrawTextDraw(&run, &style, a);
  EXPECT_EQ(Calls(), (std::vector<Call>{{"text", 10, 20, "ab", 0}, {"text", 10 + W("ab"), 20, "cd", kTextComposing}}));
  // A count past the line's start is cut to the line.
  Calls().clear();
  Lay("aaaa bbbb", W("aaaa"));
  // The second line starts at offset 5, so only one character lies before the cursor on that line.
  // The count of 50 is cut to 1 without an assert.
  a.cursor = 6;
  a.composing = 50;
  DrawTextDraw(&run, &style, a);
  EXPECT_EQ(Calls(), (std::vector<Call>{{"text", 10, 20, "aaaa ", 0},
                                        {"text", 10, 20 + Step(), "b", kTextComposing},
                                        {"text", 10 + W("b"), 20 + Step(), "bbb", 0}}));
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

TEST_F(TextDrawing, LinkLineDropsItsOuterSpaces) {
  style.flags = kTextLink;
  Lay(" word ", 200);
  DrawTextArgs a = Args();
  DrawTextDraw(&run, &style, a);
  // The leading space isn't drawn but still moves the word right by its width, which keeps the
  // underline off the blanks.
  EXPECT_EQ(Calls(), (std::vector<Call>{{"text", 10 + W(" "), 20, "word", kTextLink}}));
}

TEST_F(TextDrawing, AlignmentOfTheLastLineUsesTheWidthLeft) {
  Lay("ab", 200);
  DrawTextArgs a = Args();
  a.align = kAlignRight;
  // The width left is the room remaining on the line, so right alignment shifts the text by all
  // 100 and centring by half of it. The text's own width is not subtracted again.
  a.widthLeft = 100;
  DrawTextDraw(&run, &style, a);
  EXPECT_EQ(Calls()[0].x, 10 + 100);
  Calls().clear();
  a.align = kAlignCentre;
  DrawTextDraw(&run, &style, a);
  EXPECT_EQ(Calls()[0].x, 10 + 50);
  // Input text aligns its last line in the box like the others.
  Calls().clear();
  style.flags = kTextInput;
  a.align = kAlignRight;
  DrawTextDraw(&run, &style, a);
  // Here the box width counts instead: 200 less the text's width, with widthLeft ignored.
  EXPECT_EQ(Calls()[0].x, 10 + 200 - W("ab"));
}

TEST_F(TextDrawing, EmptyRunShowsTheCursorAtTheLineStart) {
  DrawTextInit(&run, "");
  DrawTextArgs a = Args();
  a.cursor = 0;
  a.cursorWidth = 2;
  a.box.width = 100;
  a.align = kAlignRight;
  EXPECT_EQ(DrawTextDraw(&run, &style, a), kDrawTextDone);
  // The bar must stay inside the box, so right alignment subtracts its width: 10 + 100 - 2 = 108.
  EXPECT_EQ(Calls(), (std::vector<Call>{{"bar", 10 + 100 - 2, 20, "", 0}}));
  Calls().clear();
  a.align = kAlignCentre;
  a.cursorWidth = 0;
  DrawTextDraw(&run, &style, a);
  // A width of 0 still draws a bar, one pixel left of the middle at 59. Only a negative width
  // hides it.
  EXPECT_EQ(Calls(), (std::vector<Call>{{"bar", 10 + 50 - 1, 20, "", 0}}));
  Calls().clear();
  a.cursorWidth = -1;
  DrawTextDraw(&run, &style, a);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
