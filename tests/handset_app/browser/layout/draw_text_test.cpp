// Line breaking of text runs with the handset's fonts and text services:
// the greedy breaker's cases, hard breaks, the length cut, appending,
// re-breaking after a change and the run's geometric queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using layout_testing::LayoutFixture;

class TextRuns : public LayoutFixture {
 protected:
  void TearDown() override {
    DrawTextRelease(&run);
    LayoutFixture::TearDown();
  }
  // Breaks a fresh run of the text at pen x with the right limit.
  std::vector<std::string> Break(const std::string& text, int16_t limit, int16_t x = 0, int strip = 1) {
    DrawTextRelease(&run);
    DrawTextInitFromMID(&run, MemNewStringMID(text.c_str()));
    px = x;
    py = 0;
    DrawTextBreakLines(&run, kNoMID, &px, &py, limit, &style, 0, &box, nullptr, 0, 0, strip, 0, 0);
    return Lines(run);
  }
  DrawText run{};
  int16_t px = 0, py = 0;
  TextBox box{};
};

struct BreakCase {
  const char* name;
  const char* text;
  const char* limitText;  // the right limit is this text's width plus extra
  int extra;
  int x;
  uint32_t flags;
  std::vector<std::string> lines;
};

TEST_F(TextRuns, BreaksLinesAsTheCasesSay) {
  const std::vector<BreakCase> cases = {
      {"words fill the line, the space stays on it", "hello world foo", "hello world", 0, 0, 0,
       {"hello world ", "foo"}},
      {"one more pixel does not take the next word", "hello world foo", "hello world", 1, 0, 0,
       {"hello world ", "foo"}},
      {"a word wider than the line breaks at its last fitting character", "abcdabcdab", "abcd", 0, 0, 0,
       {"abcd", "abcd", "ab"}},
      {"at least one character on each line", "abc", "", 1, 0, 0, {"a", "b", "c"}},
      {"a first word that does not fit after inline content starts the next line", "longword", "longword", 60, 61, 0,
       {"", "longword"}},
      {"the current line keeps at most one space", " longword", "longword", 60, 61, 0, {" ", "longword"}},
      {"CR LF ends a line after the pair", "a\r\nb", "a b c d e f", 0, 0, 0, {"a\r\n", "b"}},
      {"a lone LF ends a line", "ab\ncd", "a b c d e f", 0, 0, 0, {"ab\n", "cd"}},
      {"ordinary text loses its leading spaces", "   lead", "a b c d e f", 0, 0, 0, {"lead"}},
      {"preformatted text keeps them", "   lead", "a b c d e f", 0, 0, kTextPreformatted, {"   lead"}},
      {"input text after inline content breaks inside its word", "abcdef", "abc", 10, 10, kTextInput,
       {"abc", "def"}},
  };
  for (const BreakCase& c : cases) {
    style.flags = c.flags;
    const int16_t limit = static_cast<int16_t>(W(c.limitText) + c.extra);
    EXPECT_EQ(Break(c.text, limit, static_cast<int16_t>(c.x)), c.lines) << c.name;
    const TextBreak* b = DrawTextBreaks(&run);
    for (int k = 1; k < run.m_numBreaks; ++k) EXPECT_LT(b[k - 1].m_end, b[k].m_end) << c.name;
    EXPECT_EQ(b[run.m_numBreaks - 1].m_end, DrawTextLength(&run)) << c.name;
  }
  style.flags = 0;
}

TEST_F(TextRuns, MeasuresLinesAndReportsThePen) {
  EXPECT_EQ(Break("hello world foo", W("hello world")), (std::vector<std::string>{"hello world ", "foo"}));
  const TextBreak* b = DrawTextBreaks(&run);
  EXPECT_EQ(b[0].m_width, W("hello world"));
  EXPECT_EQ(b[1].m_width, W("foo"));
  EXPECT_EQ(run.m_lineHeight, LineHeight());
  EXPECT_EQ(px, W("foo"));
  EXPECT_EQ(py, LineHeight() + kBufferY + LineHeight());
  EXPECT_EQ(box.width, W("hello world"));
  EXPECT_EQ(box.height, 2 * LineHeight() + kBufferY);
  // A hard break's line is measured at the end.
  Break("a\r\nb", 100);
  EXPECT_GE(DrawTextBreaks(&run)[0].m_width, W("a"));
  EXPECT_EQ(DrawTextBreaks(&run)[0].m_end, 3);
}

TEST_F(TextRuns, LongTextIsCutAtACharacterBoundary) {
  std::string text;
  while (text.size() < 40000) text += "\xC3\xA9 ";  // two-byte letters
  Break(text, 2000);
  const int32_t length = DrawTextLength(&run);
  EXPECT_LE(length, kTextRunLimit);
  EXPECT_GT(length, kTextRunLimit - 4);
  EXPECT_EQ(length % 3 == 0 || (length % 3) == 2, true);
  EXPECT_NE(static_cast<uint8_t>(DrawTextChars(&run)[length - 1]), 0xC3);
  EXPECT_EQ(HZN32GetMIDSize(run.m_textMID.get()), static_cast<uint32_t>(length) + 1);
}

// A text that ends inside a letter's byte sequence breaks within its own
// bytes (found by the fuzzer: the last line ran past the text).
TEST_F(TextRuns, ATextCutInsideALetterEndsAtItsLastByte) {
  for (const char* text : {"ab\xE2", "\xE2\x82", "x\xF0\x9F\x98"}) {
    const std::vector<std::string> lines = Break(text, 1);
    ASSERT_FALSE(lines.empty()) << text;
    std::string joined;
    for (const std::string& line : lines) joined += line;
    EXPECT_EQ(joined, std::string(DrawTextChars(&run), static_cast<size_t>(DrawTextLength(&run)))) << text;
  }
}

TEST_F(TextRuns, EmptyTextHasNoLines) {
  EXPECT_TRUE(Break("", 100).empty());
  EXPECT_EQ(run.m_numBreaks, 0);
  EXPECT_EQ(DrawTextHeight(&run, 12, 0), 0);
  EXPECT_EQ(DrawTextLineOfPos(&run, 5), 0);
  int32_t column = -1;
  EXPECT_EQ(DrawTextMoveVertical(&run, 0, &column, 0, 1, nullptr), -1);
  DrawTextInit(&run, "   ");
  EXPECT_EQ(DrawTextLength(&run), 0);
}

TEST_F(TextRuns, AppendingContinuesTheLastLine) {
  const int16_t limit = W("one two three");
  Break("one", limit);
  DrawTextBreakLines(&run, kNoMID, &px, &py, limit, &style, 0, &box, " two three four", 0, 0, 1, 1, 0);
  EXPECT_EQ(Lines(run), (std::vector<std::string>{"one two three ", "four"}));
  // The same text broken at once gives the same lines.
  DrawText fresh{};
  DrawTextInitFromMID(&fresh, MemNewStringMID("one two three four"));
  int16_t x = 0, y = 0;
  DrawTextBreakLines(&fresh, kNoMID, &x, &y, limit, &style, 0, &box, nullptr, 0, 0, 1, 0, 0);
  EXPECT_EQ(Lines(fresh), Lines(run));
  DrawTextRelease(&fresh);
}

TEST_F(TextRuns, UpdateRebreaksFromTheFirstChange) {
  const int16_t limit = W("alpha beta");
  const char* const texts[] = {"alpha beta gamma delta", "alpha beta gamma epsilon zeta", "alpha beta gamma",
                               "alpha", "alpha beta gamma delta", "Alpha"};
  Break(texts[0], limit);
  for (const char* text : texts) {
    int16_t x = 0, y = 0;
    DrawTextUpdate(&run, &x, &y, limit, &style, 0, &box, MemNewStringMID(text));
    const std::vector<std::string> updated = Lines(run);
    const TextBox updatedBox = box;
    DrawText fresh{};
    DrawTextInitFromMID(&fresh, MemNewStringMID(text));
    int16_t fx = 0, fy = 0;
    DrawTextBreakLines(&fresh, kNoMID, &fx, &fy, limit, &style, 0, &box, nullptr, 0, 0, 1, 0, 0);
    EXPECT_EQ(updated, Lines(fresh)) << text;
    EXPECT_EQ(updatedBox.height, box.height) << text;
    EXPECT_EQ(std::string(DrawTextChars(&run)), text);
    DrawTextRelease(&fresh);
  }
}

TEST_F(TextRuns, GeometryOfLines) {
  Break("aaaa bbbb cccc", W("aaaa"));
  ASSERT_EQ(run.m_numBreaks, 3);
  const int16_t lh = run.m_lineHeight;
  EXPECT_EQ(DrawTextHeight(&run, lh, 0), 3 * lh + 2 * kBufferY);
  EXPECT_EQ(DrawTextHeight(&run, lh, 1), lh);
  run.m_firstLine = {1, 2};
  run.m_midLine = {3, 0};
  run.m_lastLine = {0, 4};
  EXPECT_EQ(DrawTextHeight(&run, lh, 0), 3 * lh + 2 * kBufferY + 1 + 2 + 3 + 4);
  EXPECT_EQ(DrawTextHeight(&run, lh, 1), lh + 4);
  EXPECT_EQ(DrawTextLastLine(&run), 2);
  struct {
    int32_t pos;
    int16_t line;
  } const lines[] = {{0, 0}, {4, 0}, {5, 1}, {9, 1}, {10, 2}, {14, 2}, {99, 2}};
  for (const auto& c : lines) EXPECT_EQ(DrawTextLineOfPos(&run, c.pos), c.line) << c.pos;
  EXPECT_EQ(DrawTextLineTop(&run, 0, 0), 1);
  EXPECT_EQ(DrawTextLineTop(&run, 5, 0), lh + 1 + 2 + kBufferY + 3);
  EXPECT_EQ(DrawTextLineTop(&run, 5, 1), 3);
  int32_t pos = -1;
  EXPECT_EQ(DrawTextPosAtY(&run, 0, &pos), 1);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(DrawTextPosAtY(&run, 2, &pos), 1);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(DrawTextPosAtY(&run, 10000, &pos), 0);
}

TEST_F(TextRuns, VerticalMoves) {
  Break("abcd efgh ij", W("abcd"));
  ASSERT_EQ(Lines(run), (std::vector<std::string>{"abcd ", "efgh ", "ij"}));
  int32_t column = -1;
  // Down from column 2 of line 0 keeps the column.
  EXPECT_EQ(DrawTextMoveVertical(&run, 0, &column, 2, 1, nullptr), 7);
  EXPECT_EQ(column, 2);
  // On to the short last line: not past its end.
  column = 4;
  EXPECT_EQ(DrawTextMoveVertical(&run, 0, &column, 9, 1, nullptr), 12);
  // Down on the last line: the end, then -1.
  column = -1;
  EXPECT_EQ(DrawTextMoveVertical(&run, 0, &column, 10, 1, nullptr), 12);
  EXPECT_EQ(DrawTextMoveVertical(&run, 0, &column, 12, 1, nullptr), -1);
  // Overwrite mode stops on the last character.
  EXPECT_EQ(DrawTextMoveVertical(&run, 0, &column, 10, 0, nullptr), 11);
  // Up on line 0: to 0, then -1.
  EXPECT_EQ(DrawTextMoveVertical(&run, 1, &column, 3, 1, nullptr), 0);
  EXPECT_EQ(column, -1);
  EXPECT_EQ(DrawTextMoveVertical(&run, 1, &column, 0, 1, nullptr), -1);
  // Up from line 1 never lands on line 0's end.
  column = 9;
  EXPECT_EQ(DrawTextMoveVertical(&run, 1, &column, 9, 1, nullptr), 4);
}

TEST_F(TextRuns, StartsWithKeyInEitherCase) {
  DrawTextInit(&run, "Hello");
  EXPECT_EQ(DrawTextStartsWithKey(&run, "h"), 1);
  EXPECT_EQ(DrawTextStartsWithKey(&run, "xH"), 1);
  EXPECT_EQ(DrawTextStartsWithKey(&run, "e"), 0);
  EXPECT_TRUE(layout_testing::Asserts().empty());
  // A three-byte lead cut short by the terminator reads nothing past it.
  const char cut[2] = {'\xE2', '\0'};
  EXPECT_EQ(DrawTextStartsWithKey(&run, cut), 0);
}

}  // namespace
