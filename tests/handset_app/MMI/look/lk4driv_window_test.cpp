// The text window writers on a fake font: line breaks with and without
// word wrap, the window moving down, centring, the tail and right-aligned
// first line, cursor tracking, the fixed lines and the forwarders.
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/hw/hkbd/hkbd.h"
#include "handset_app/ids/message_ids.h"
#include "tests/handset_app/MMI/look/look_sent_recorder.h"
#include "tests/support/defence_recorder.h"

namespace {

using handset_testing::DefenceRecorder;

// One call of Draw, with the codes turned into text and the colour and the two arguments after it
// left out. The default comparison lets a test check a whole call at once.
struct Drawn {
  std::string text;
  int x, y, width, height, font;
  bool operator==(const Drawn&) const = default;
};
// The font's functions are plain functions without an object of their own, so they record their
// calls and take their settings through these globals; SetUp puts them back for each test.
std::vector<Drawn> g_drawn;
int g_zero_width_code = -1;  // this code measures 0
int g_tail_start = 0;
int g_tail_width = 0;

// Every character 8 pixels wide but spaces 4, 'i' 2; lines 10 high.
int Width(uint16_t code, uint8_t) {
  // Tested first, so that a space too can be made to measure 0.
  if (code == g_zero_width_code) return 0;
  return code == ' ' ? 4 : code == 'i' ? 2 : 8;
}
// Font 7, the font of the fixed lines, is 16 high; the others, 22 and 23 among them, are 10.
int Height(uint8_t font) { return font == 7 ? 16 : 10; }
void Draw(const uint16_t* codes, int count, int x, int y, int width, int height, uint8_t font, uint16_t, uint8_t,
          uint8_t) {
  std::string s;
  // Codes from 0x80 become one '#' each, so the text still shows how many characters were decoded.
  for (int i = 0; i < count; ++i) s += static_cast<char>(codes[i] < 0x80 ? codes[i] : '#');
  g_drawn.push_back({s, x, y, width, height, font});
}

class WindowTest : public look_testing::SentRecorderFixture {
 protected:
  void SetUp() override {
    SentRecorderFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    g_drawn.clear();
    g_zero_width_code = -1;
    g_tail_start = 0;
    g_tail_width = 0;
    lk4_SetWindowFont({Width, Height, Draw,
                       [](const uint16_t*, int, int, int, uint8_t, int) { return g_tail_start; },
                       [](const uint16_t*, int, int, int, uint8_t, int) { return g_tail_width; }});
    // The writer leaves positions and a line count in this global; clearing it keeps one test's
    // cursor out of the next.
    gs_lk4_Cursor = {};
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the fake font goes before the base fixture is torn
    // down.
    lk4_ResetWindowFont();
    SentRecorderFixture::TearDown();
  }
  static void Write(const std::string& text, uint16_t options, int x = 10, int y = 20, int w = 20, int h = 50,
                    uint8_t font = 1) {
    // The length passed is in bytes, not characters, which matters for UTF-8 text. The argument
    // after the options is 0, so no refresh is asked for.
    lk4_10WriteWindow1(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                       static_cast<int16_t>(h), font, text.c_str(), static_cast<uint16_t>(text.size()), options, 0,
                       0, 0);
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const Drawn& d : g_drawn) out.push_back(d.text);
    return out;
  }
};

TEST_F(WindowTest, LinesBreakWhereTheWidthIsExceeded) {
  struct Case {
    const char* name;
    std::string text;
    uint16_t options;
    int width;
    std::vector<std::string> lines;
  };
  // In 20 pixels "ABCDE" reaches 16 after 'B' and 24 with 'C', so 'C' starts a line. With word
  // wrap, "A BCD" in 24 measures 8 + 4 + 8 = 20 and then 28 at 'C'; the line goes back to the
  // space, which is not drawn, and "BCD" fills the next line exactly. A window narrower than a
  // character still takes one character a line. A height of 50 holds five lines of 10, so 'K'
  // onwards is not drawn.
  const Case cases[] = {
      {"five of 8 in 20", "ABCDE", 0, 20, {"AB", "CD", "E"}},
      {"exactly as wide", "ABiiC", 0, 20, {"ABii", "C"}},  // 8+8+2+2 = 20
      {"no wrap breaks in a word", "AB CD", 0, 20, {"AB ", "CD"}},
      {"wrap at the space", "A BCD", kLkWinWrap, 24, {"A", "BCD"}},
      {"wrap again in the next line", "A BCD", kLkWinWrap, 20, {"A", "BC", "D"}},
      {"wrap skips further spaces", "AB  CD", kLkWinWrap, 16, {"AB", "CD"}},
      {"wrap without a space", "ABCDE", kLkWinWrap, 20, {"AB", "CD", "E"}},
      {"wider than the window", "AB", 0, 5, {"A", "B"}},
      {"only as many lines as fit", "ABCDEFGHIJKLMN", 0, 20, {"AB", "CD", "EF", "GH", "IJ"}},
      {"UTF-8 decoded", "\xC3\xA9\xE2\x82\xAC" "A", 0, 20, {"##", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_drawn.clear();
    Write(c.text, c.options, 10, 20, c.width, 50);
    EXPECT_EQ(Texts(), c.lines);
  }
}

TEST_F(WindowTest, TheWindowMovesDownUnlessKept) {
  Write("ABCDE", 0);
  ASSERT_EQ(g_drawn.size(), 3u);
  EXPECT_EQ(g_drawn[0], (Drawn{"AB", 10, 20, 20, 50, 1}));
  EXPECT_EQ(g_drawn[1], (Drawn{"CD", 10, 30, 20, 40, 1}));
  EXPECT_EQ(g_drawn[2], (Drawn{"E", 10, 40, 20, 30, 1}));
  // The move happens after the last line as well: 20 + 3 * 10 = 50, with 50 - 3 * 10 = 20 of the
  // height left.
  EXPECT_EQ(fy_pos, 50);
  EXPECT_EQ(f_height, 20);
  EXPECT_EQ(gs_lk4_Cursor.drawn_line, 3);
  g_drawn.clear();
  Write("ABCDE", kLkWinKeepPosition);
  EXPECT_EQ(g_drawn.size(), 3u);
  // With the position kept, all three lines are drawn at the same y, and position and height end
  // as they were given.
  for (const Drawn& d : g_drawn) EXPECT_EQ(d.y, 20);
  EXPECT_EQ(fy_pos, 20);
  EXPECT_EQ(f_height, 50);
  // Fonts 22 and 23 move 6 pixels further; the height shrinks by the line.
  Write("AB", 0, 0, 0, 20, 50, 22);
  // Down by the line's 10 and the extra 6 from y 0 gives 16, while the height loses only the 10.
  EXPECT_EQ(fy_pos, 16);
  EXPECT_EQ(f_height, 40);
  // Nothing for an empty text; the window stays.
  g_drawn.clear();
  Write("", 0);
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_EQ(fy_pos, 20);
}

TEST_F(WindowTest, CentringTailAndRightAlignedFirstLine) {
  Write("AB", kLkWinCentre, 10, 20, 30, 50);
  ASSERT_EQ(g_drawn.size(), 1u);
  // 16 pixels of text in 30 leave 14, half of them on the left: 10 + 7 = 17. The width handed to
  // Draw is the text's, not the window's.
  EXPECT_EQ(g_drawn[0], (Drawn{"AB", 17, 20, 16, 50, 1}));
  g_drawn.clear();
  g_tail_start = 3;
  Write("ABCDEF", kLkWinTail);
  // The tail starts at character 3, so 'A' to 'C' are skipped and "DEF" is broken into lines as
  // usual.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"DE", "F"}));
  g_drawn.clear();
  // Tail line 8 of 20: the first line starts 12 pixels in and holds one.
  g_tail_width = 48;
  // The 48 pixels are two full lines of 20 and 8 over, and 20 - 8 = 12 is the indent. 'B' would
  // need 16 of the 8 pixels left on the first line. g_tail_start is still 3 here, yet the text
  // begins at 'A'.
  Write("ABCDE", kLkWinFromEnd);
  ASSERT_EQ(Texts(), (std::vector<std::string>{"A", "BC", "DE"}));
  EXPECT_EQ(g_drawn[0].x, 22);
  EXPECT_EQ(g_drawn[1].x, 10);
}

TEST_F(WindowTest, CursorAndEndPositionsAreFound) {
  gs_lk4_Cursor.cursor_index = 3;
  gs_lk4_Cursor.end_index = 4;
  Write("ABCDE", 0);
  EXPECT_EQ(gs_lk4_Cursor.cursor_x, 10 + 8);  // 'D' second on line 2
  EXPECT_EQ(gs_lk4_Cursor.cursor_y, 30);
  EXPECT_EQ(gs_lk4_Cursor.end_x, 10 + 8);  // just after 'E' on line 3
  EXPECT_EQ(gs_lk4_Cursor.end_bottom, 50);
  // A character moved to the next line by the wrap is found there.
  gs_lk4_Cursor.cursor_index = 3;
  gs_lk4_Cursor.end_index = -1;
  // Character 3 is 'C', counting the space. The first line measures up to 'C' before it goes back
  // to the space, so the position has to come from the second line, "BC", and not from the first
  // attempt.
  Write("A BCD", kLkWinWrap);
  EXPECT_EQ(gs_lk4_Cursor.cursor_x, 10 + 8);
  EXPECT_EQ(gs_lk4_Cursor.cursor_y, 30);
}

TEST_F(WindowTest, RefreshesTheWindowPerLineWhenAsked) {
  lk4_10WriteWindow1(10, 20, 20, 50, 1, "ABC", 3, 0, 1, 0, 0);
  const auto sent = Sent(2);
  ASSERT_EQ(sent.size(), 2u);
  HscInvalidReq q{};
  // The parameters are raw bytes, so the message is copied into a structure instead of being read
  // in place.
  std::memcpy(&q, sent[1].params.data(), sizeof q);
  EXPECT_EQ(sent[1].id, MOBI_LCD_INVALID_REQ);
  EXPECT_EQ(q.y, 30);
  // The second message covers the rest of the window from y 30 down, 40 pixels, not just the
  // line's 10.
  EXPECT_EQ(q.height, 40);
  EXPECT_TRUE(SentOnly(2));
}

TEST_F(WindowTest, ZeroWidthCharactersAreReported) {
  DefenceRecorder defences;
  g_zero_width_code = 'C';
  Write("ABC", 0);
  // One character without a width stops the whole text: not even "AB" is drawn.
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kLkDefWindowZeroWidth});
  g_zero_width_code = ' ';
  // The text holds no space, but the fixed lines are cleared with spaces, so a space of width 0 is
  // reported here too.
  lk4_7WriteWindow(0x11, "AB", 2, 0, 0, 0);
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kLkDefWindowZeroWidth, kLkDefFixedZeroWidth}));
  // Both reports are of a kind that does not block.
  for (const auto& r : DefenceRecorder::All()) EXPECT_NE(r.first, DIN3_BLOCKING);
}

TEST_F(WindowTest, FixedLinesOfFont7) {
  // 17 characters of 8: 16 on the first 128-pixel line.
  lk4_7WriteWindow(0x22, "ABCDEFGHIJKLMNOPQ", 17, 0, 1, 0);
  const std::string blank(32, ' ');  // 128 / 4
  // Each line takes two calls, first 32 spaces over its full width to clear it and then the text:
  // two lines, four calls.
  ASSERT_EQ(g_drawn.size(), 4u);
  EXPECT_EQ(g_drawn[0], (Drawn{blank, 0, 16, 128, 16, 7}));
  EXPECT_EQ(g_drawn[1], (Drawn{"ABCDEFGHIJKLMNOP", 0, 16, 128, 16, 7}));
  EXPECT_EQ(g_drawn[2], (Drawn{blank, 0, 32, 128, 16, 7}));
  EXPECT_EQ(g_drawn[3], (Drawn{"Q", 0, 32, 128, 16, 7}));
  const auto sent = Sent(2);
  ASSERT_EQ(sent.size(), 2u);
  HscInvalidReq q{};
  std::memcpy(&q, sent[0].params.data(), sizeof q);
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.y, 16);
  EXPECT_EQ(q.width, 128);
  EXPECT_EQ(q.height, 16);
  // 0x99: from line 2, eight lines; line 0 lies at y 0; centring.
  g_drawn.clear();
  lk4_7WriteWindow(0x99, "AB", 2, kLkWinCentre, 0, 0);
  ASSERT_EQ(g_drawn.size(), 2u);
  // Centred in the full line of 128: (128 - 16) / 2 = 56.
  EXPECT_EQ(g_drawn[1], (Drawn{"AB", 56, 16, 16, 16, 7}));
  g_drawn.clear();
  lk4_7WriteWindow(0x01, "AB", 2, 0, 0, 0);
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_EQ(g_drawn[1].y, 0);
  // Word wrap backs up to the last space.
  g_drawn.clear();
  lk4_7WriteWindow(0x12, "ABCDEFGHIJKLM OPQ", 17, kLkWinWrap, 0, 0);
  // 'A' to 'M' take 104, the space 4, and 'O' and 'P' bring it to 124; 'Q' would make 132, so the
  // line goes back to the space and "OPQ" moves down.
  EXPECT_EQ(Texts(), (std::vector<std::string>{blank, "ABCDEFGHIJKLM", blank, "OPQ"}));
}

TEST_F(WindowTest, TextBoxesTakeAtMost32CharactersAndCentre) {
  std::vector<uint16_t> text(40, 'A');
  text.push_back(0);
  // 32 characters of 8 are 256 pixels in a box of 128: the cut comes from the number of characters
  // and not from the width.
  lk4_DrawTextInBox(text.data(), 0, 0, 128, 16, 1, 0, 0, 0);
  // Ends the text after "AA" for the calls that follow.
  text[2] = 0;
  lk4_DrawWindowLine(text.data(), 10, 5, 30, 16, 1, kLkWinCentre, 0, 0);
  lk4_DrawFixedWindowLine(text.data(), 0, 16, 128, 16, 0, 0, 0);
  lk4_DrawTextInRect(nullptr, 0, 0, 10, 10, 1, 0, 0, 0);
  // Three calls for four functions, since the null text draws nothing.
  ASSERT_EQ(g_drawn.size(), 3u);
  EXPECT_EQ(g_drawn[0], (Drawn{std::string(32, 'A'), 0, 0, 128, 16, 1}));
  EXPECT_EQ(g_drawn[1], (Drawn{"AA", 17, 5, 16, 16, 1}));
  EXPECT_EQ(g_drawn[2], (Drawn{"AA", 0, 16, 128, 16, 7}));
}

TEST_F(WindowTest, ForwardersToStripsAndPages) {
  // The high half comes first in each pair: x 3, y 4, then width 2, height 1. Just the pixels (3,
  // 4) and (4, 4) are filled.
  lk4_FillRectPacked(3u << 16 | 4u, 2u << 16 | 1u, 0x5555, 0, 2);
  EXPECT_EQ(At(2, 3, 4), 0x5555);
  EXPECT_EQ(At(2, 4, 4), 0x5555);
  EXPECT_EQ(At(2, 5, 4), 0);
  EXPECT_EQ(At(2, 3, 5), 0);
  // A length past the buffer is cut; a null text draws nothing.
  const std::string long_text(400, 'x');
  lk4_DrawStringCopy(long_text.c_str(), 400, 1, 0, 0x1111, 0x2222);
  EXPECT_EQ(gv_TextStrips[0][0], 0x1111);
  lk4_DrawStringCopy(nullptr, 5, 1, 1, 0x1111, 0x2222);
  // With a null text the strip is not even cleared to the first colour.
  EXPECT_EQ(gv_TextStrips[1][0], 0);
  // The value 16 names text strip 0 as the source, so the pixel set there a few lines above
  // arrives on page 0.
  lk4_CopyScreenRect(0, 0, 0, 2, 1, 16, 0, 0, 2, 1);
  EXPECT_EQ(At(0, 0, 0), 0x1111);
}

}  // namespace
