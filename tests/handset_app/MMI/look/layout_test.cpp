// Line layout: the three wrap modes, the overflow treatments, the shown
// form of edited texts and the dial layout.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint16_t kFixed = 10;  // font size 10: 6 pixels a character, 14 high

LkTextStyle Style(uint8_t wrap, uint8_t overflow = 0, uint32_t end_anchor = 0, uint8_t valign = kLkAlignTop) {
  LkTextStyle style{};
  style.font = kFixed;
  style.valign = valign;
  style.mode = static_cast<uint32_t>(overflow) << 8 | wrap;
  style.end_anchor = end_anchor;
  return style;
}

uint32_t Box(uint16_t width, uint16_t height) { return static_cast<uint32_t>(width) << 16 | height; }

char* KernelText(const std::string& text) {
  auto* block = static_cast<char*>(RtkGetDynMemory(static_cast<uint32_t>(text.size() + 1)));
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

std::vector<std::string> Lines(const LkLineTable& table) {
  std::vector<std::string> lines;
  for (uint16_t i = 0; i < table.line_count; ++i)
    lines.emplace_back(table.text + table.items[i].start, table.items[i].length);
  return lines;
}

using Strings = std::vector<std::string>;

TEST(LayoutTest, BreaksByWrapMode) {
  struct Case {
    const char* what;
    LkTextStyle style;
    uint16_t width;
    const char* text;
    Strings lines;
  };
  const std::string word300(50, 'x');
  const std::string long200 = std::string(199, 'y') + "z";  // the end shown, past 160 characters
  const Case cases[] = {
      {"words, one line", Style(kLkWrapWords), 120, "two words", {"two words"}},
      {"words, line feed", Style(kLkWrapWords), 120, "one\nline", {"one", "line"}},
      {"words, wrapped", Style(kLkWrapWords), 48, "the quick brown fox", {"the ", "quick ", "brown ", "fox"}},
      {"words, hyphen", Style(kLkWrapWords), 48, "well-known", {"well-", "known"}},
      {"words, too wide", Style(kLkWrapWords), 120, word300.c_str(),
       {std::string(20, 'x'), std::string(20, 'x'), std::string(10, 'x')}},
      {"chars", Style(kLkWrapChars), 24, "abcdefghi", {"abcd", "efgh", "i"}},
      {"chars, break", Style(kLkWrapChars), 24, "ab\r\ncdefg", {"ab", "cdef", "g"}},
      {"chars, end anchor", Style(kLkWrapChars, 0, 1), 24, "abcdefghi", {"a", "bcde", "fghi"}},
      {"chars, end anchor, long", Style(kLkWrapChars, 0, 1), 120, long200.c_str(),
       {std::string(20, 'y'), std::string(20, 'y'), std::string(20, 'y'), std::string(20, 'y'), std::string(20, 'y'),
        std::string(20, 'y'), std::string(20, 'y'), std::string(20, 'y'), std::string(20, 'y'),
        std::string(19, 'y') + "z"}},
      {"single", Style(kLkWrapSingle), 24, "abcdefghi", {"abcd"}},
      {"single, cut", Style(kLkWrapSingle, kLkOverflowCut), 24, "abcdefghi", {"abcde"}},
      {"single, end anchor", Style(kLkWrapSingle, 0, 1), 24, "abcdefghi", {"fghi"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LkLineItem items[kLkMaxLines];
    const uint16_t count = kreBreakLines(c.width, c.style, c.text, items);
    Strings lines;
    for (uint16_t i = 0; i < count; ++i) lines.emplace_back(c.text + items[i].start, items[i].length);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(LayoutTest, FitAndWords) {
  EXPECT_EQ(kreFitLineBytes(24, kFixed, ""), 0);
  EXPECT_EQ(kreFitLineBytes(24, kFixed, "\nabc"), 1);
  EXPECT_EQ(kreFitLineBytes(24, kFixed, "ab\ncd"), 2);
  EXPECT_EQ(kreFitLineBytes(23, kFixed, "abcdef"), 3);
  uint16_t width = 0;
  EXPECT_EQ(kreMeasureWord(kFixed, "hello world", &width), 5);
  EXPECT_EQ(width, 30);
  EXPECT_EQ(kreMeasureWord(kFixed, " x", &width), 1);
  EXPECT_EQ(width, 6);
  EXPECT_EQ(kreMeasureWord(kFixed, "ab\xC2\x81" "cd", &width), 2);
}

class LayoutTableTest : public ::testing::Test {
 protected:
  void TearDown() override { kreReleaseLineTable(&table_); }
  uint16_t Layout(const std::string& text, uint32_t box, const LkTextStyle& style) {
    kreReleaseLineTable(&table_);
    table_.text = KernelText(text);
    return kreLayoutText(box, style, &table_);
  }
  LkLineTable table_{};
};

TEST_F(LayoutTableTest, EmptyInputsGiveAnEmptyTable) {
  EXPECT_EQ(Layout("", Box(60, 28), Style(kLkWrapWords)), 0);
  EXPECT_EQ(table_.line_count, 0);
  EXPECT_EQ(Layout("abc", Box(0, 28), Style(kLkWrapWords)), 0);
  EXPECT_EQ(table_.line_count, 0);
  EXPECT_EQ(Layout("abc", Box(60, 0), Style(kLkWrapWords)), 0);
  EXPECT_EQ(table_.line_count, 0);
}

TEST_F(LayoutTableTest, VisibleLinesFitsAndBottomAlignment) {
  EXPECT_EQ(Layout("abcdefghi", Box(24, 28), Style(kLkWrapChars)), 0);
  EXPECT_EQ(table_.visible_lines, 2);
  EXPECT_EQ(table_.fits, 0);
  EXPECT_EQ(table_.first_visible, 0);
  EXPECT_EQ(Lines(table_), (Strings{"abcd", "efgh", "i"}));
  Layout("abcdefghi", Box(24, 28), Style(kLkWrapChars, 0, 0, kLkAlignBottom));
  EXPECT_EQ(table_.first_visible, 1);
  Layout("abc", Box(24, 28), Style(kLkWrapChars));
  EXPECT_EQ(table_.fits, 1);
  Layout("abc", Box(24, 28), Style(kLkWrapSingle));
  EXPECT_EQ(table_.visible_lines, 1);
  EXPECT_EQ(table_.fits, 0);
}

TEST_F(LayoutTableTest, OverflowTreatments) {
  // Ticker: the text and a middle dot between spaces, one moving line.
  EXPECT_EQ(Layout("News", Box(12, 14), Style(kLkWrapChars, kLkOverflowTicker)), 0x200);
  EXPECT_STREQ(table_.text, "News \xC2\xB7 ");
  EXPECT_EQ(Lines(table_), (Strings{"News \xC2\xB7 "}));
  EXPECT_EQ(table_.scroll, 1);
  EXPECT_EQ(kreGetTextWidth(kFixed, 0, table_.text, 0, 0), 7 * 6);  // a dot in size 10 is the space
  // Cut: a dot three bytes before the end of the first line.
  EXPECT_EQ(Layout("abcdefghi", Box(24, 14), Style(kLkWrapChars, kLkOverflowCut)), 0x100);
  EXPECT_STREQ(table_.text, "a.");
  EXPECT_EQ(Lines(table_), (Strings{"a."}));
  EXPECT_EQ(table_.scroll, 0);
  // Scroll: one visible line.
  EXPECT_EQ(Layout("abcdefghi", Box(24, 28), Style(kLkWrapChars, kLkOverflowScroll)), 0x400);
  EXPECT_EQ(table_.scroll, 1);
  EXPECT_EQ(table_.visible_lines, 1);
  EXPECT_EQ(table_.line_count, 3);
  // Width cut: at most 256 pixels with "...".
  const std::string long_text(60, 'w');  // 360 pixels
  EXPECT_EQ(Layout(long_text, Box(120, 14), Style(kLkWrapChars, kLkOverflowWidthCut)), 0x800);
  EXPECT_EQ(std::string(table_.text), std::string(39, 'w') + "...");
  EXPECT_EQ(table_.overhang, 252 - 120);
  EXPECT_EQ(table_.scroll, 1);
  EXPECT_EQ(Layout(std::string(30, 'w'), Box(120, 14), Style(kLkWrapChars, kLkOverflowWidthCut)), 0x800);
  EXPECT_EQ(std::string(table_.text), std::string(30, 'w'));
  EXPECT_EQ(table_.overhang, 60);
  // One line only: nothing applied.
  EXPECT_EQ(Layout("ab", Box(24, 14), Style(kLkWrapChars, kLkOverflowTicker)), 0);
  EXPECT_STREQ(table_.text, "ab");
  EXPECT_EQ(table_.scroll, 0);
}

// ---- Shown text of edited strings -----------------------------------------

LkEditorView g_editor{};
LkEditorView Editor() { return g_editor; }

class ShownTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_editor = {};
    kcp_SetEditorQuery(Editor);
  }
  void TearDown() override {
    kcp_SetEditorQuery(nullptr);
    kcp_SetSsPatternMask(nullptr);
    kreReleaseLineTable(&table_);
    gv_spv_print_flag = 0;
    gv_trace_print_mask = 0;
  }
  std::string Shown(const std::string& text, uint8_t type) {
    kcp_ChangeDisplayData(&table_, text.c_str(), static_cast<uint16_t>(text.size()), type);
    return table_.text;
  }
  LkLineTable table_{};
};

TEST_F(ShownTextTest, MasksGroupsAndTheCursorSpace) {
  struct Case {
    const char* what;
    LkEditorView editor;
    const char* text;
    uint8_t type;
    const char* shown;
  };
  const Case cases[] = {
      {"plain", {}, "hello", 0, "hello "},
      {"secret, two-byte characters", {}, "\xC3\xA9\xC3\xA9\xC3\xA9", kLkDisplaySecret, "*** "},
      {"secret, abc kind", {true, 0, 17, 0, 1}, "1234", kLkDisplaySecret, "*2 *4 "},
      {"secret, kind 19 mode 2", {true, 0, 19, 2, 0}, "abcd", kLkDisplaySecret, "a**d "},
      {"secret, kind 19 mode 1", {true, 0, 19, 1, 0}, "abcd", kLkDisplaySecret, "**** "},
      {"dial digits", {true, 27, 0, 0, 0}, "12345678", 0, "1234 5678 "},
      {"dial, three digits", {true, 27, 0, 0, 0}, "123", 0, "123 "},
      {"pattern", {}, "1234", kLkDisplayPattern, "**** "},
      {"empty", {}, "", 0, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_editor = c.editor;
    EXPECT_EQ(Shown(c.text, c.type), c.shown);
  }
}

void KeepStars(const char* text, uint16_t length, char* out) {
  for (uint16_t i = 0; i < length; ++i) out[i] = i < 5 ? text[i] : '#';
  out[length] = '\0';
}

TEST_F(ShownTextTest, SupplementaryServiceCodesUseThePatternMask) {
  kcp_SetSsPatternMask(KeepStars);
  g_editor = {true, 2, 0, 0, 0};
  EXPECT_EQ(Shown("**05*1234#", kLkDisplaySecret), "**05*##### ");
  EXPECT_EQ(Shown("1234", kLkDisplaySecret), "**** ");
  g_editor = {true, 3, 0, 0, 0};
  EXPECT_EQ(Shown("**052*12#", kLkDisplaySecret), "**052#### ");
  EXPECT_EQ(Shown("**05*12#", kLkDisplaySecret), "******** ");
}

TEST_F(ShownTextTest, TracesNeverHoldTheSecret) {
  gv_spv_print_flag = 1;
  gv_trace_print_mask = ~uint64_t{0};
  testing::internal::CaptureStdout();
  Shown("4711", kLkDisplaySecret);
  g_editor = {true, 0, 17, 0, 0};
  Shown("0815", kLkDisplaySecret);
  g_editor = {true, 0, 17, 0, 1};
  Shown("2468", kLkDisplaySecret);  // shown as "*4*8", traced all masked
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("kcp_MakeAbcPasswordFormat SRC:==****==, length:4, CurPos:1"), std::string::npos) << out;
  EXPECT_EQ(out.find("*4*8"), std::string::npos) << out;
  EXPECT_NE(out.find("kcp_ChangeDisplayData src:==****==, length:4, DspType:10"), std::string::npos) << out;
  EXPECT_NE(out.find("kcp_MakePasswordFormat SRC:==****=="), std::string::npos) << out;
  EXPECT_NE(out.find("FindNextUTF8 NextChar:*, nbByte:1"), std::string::npos) << out;
  EXPECT_EQ(out.find("4711"), std::string::npos) << out;
  EXPECT_EQ(out.find("0815"), std::string::npos) << out;
}

TEST(DialLayoutTest, FontAndBoxByLength) {
  struct Case {
    uint16_t characters;
    uint32_t font;
    uint16_t x, height;
  };
  const Case cases[] = {{1, 13, 10, 64}, {13, 13, 10, 64}, {14, 12, 4, 72}, {25, 12, 4, 72},
                        {26, 11, 10, 80}, {100, 11, 10, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.characters);
    LkDialLayout layout{};
    layout.style.mode = kLkWrapChars | 0x400;
    kcp_SetDialDisplayLayout(&layout, c.characters);
    EXPECT_EQ(layout.style.font, c.font);
    EXPECT_EQ(layout.x, c.x);
    EXPECT_EQ(layout.y, 24);
    EXPECT_EQ(layout.width, 120);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.style.mode, kLkWrapChars | 0x100u);
  }
  LkDialLayout unchanged{};
  kcp_SetDialDisplayLayout(&unchanged, 101);
  EXPECT_EQ(unchanged.style.font, 0u);
  EXPECT_EQ(unchanged.width, 0);
}

}  // namespace
