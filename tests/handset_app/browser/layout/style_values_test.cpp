// The style readers' conversions of value texts: lengths in every unit and
// kind, numbers, keywords and the device's font list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/layout/style_values.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using layout_testing::Asserts;
using layout_testing::LayoutFixture;

class StyleValues : public LayoutFixture {};

// Each row is one call. Percentages (50% of 128) and bare line heights (1.5 with 20 gives 30) are
// taken from base, while em, ex and font-size percentages use size. The last two fields are the
// flags expected back through the int pointers.
struct LengthCase {
  const char* text;
  int32_t base;
  int16_t size;  // the current font size
  int kind;
  int16_t want;
  int relative;
  int number;
};

TEST_F(StyleValues, ParseLengthTable) {
  // Fractions are cut, not rounded: 12.5pt gives 12 and 7.9px gives 7. The tiny 0.01pt still gives
  // 1, while 0pt stays 0. An inch counts as 72 pixels, so 1.5in gives 108, and an ex is half an
  // em, so 2ex at size 12 gives 12. The row for 50% of 128 expects 65, one above the exact half.
  const std::vector<LengthCase> cases = {
      {"12.5pt", 0, 12, kLengthPixels, 12, 0, 1},
      {"1.5in", 0, 12, kLengthPixels, 108, 0, 1},
      {"50%", 128, 12, kLengthPixels, 65, 1, 1},
      {"150%", 0, 12, kLengthFontSize, 18, 1, 1},
      {"0.01pt", 0, 12, kLengthPixels, 1, 0, 1},
      {"0pt", 0, 12, kLengthPixels, 0, 0, 1},
      {"20px", 0, 12, kLengthPixels, 20, 0, 1},
      {"+7", 0, 12, kLengthPixels, 7, 0, 1},
      {"2em", 0, 12, kLengthPixels, 24, 0, 1},
      {"1.5em", 0, 10, kLengthPixels, 15, 0, 1},
      {"2ex", 0, 12, kLengthPixels, 12, 0, 1},
      {"1pc", 0, 12, kLengthPixels, 12, 0, 1},
      {"10mm", 0, 12, kLengthPixels, 20 + 8, 0, 1},
      {"1cm", 0, 12, kLengthPixels, 28, 0, 1},
      {"1.5", 20, 12, kLengthLineHeight, 30, 0, 1},
      {"7.9px", 0, 12, kLengthInteger, 7, 0, 1},
      {"abc", 0, 12, kLengthPixels, -5, 0, 0},
      {"thick", 0, 12, kLengthBorderWidth, 3, 0, 1},
      {"THIN", 0, 12, kLengthBorderWidth, 1, 0, 1},
      {"larger", 0, 12, kLengthFontSize, 13, 0, 1},
      {"smaller", 0, 12, kLengthFontSize, 11, 0, 1},
      {"0%", 0, 12, kLengthFontSize, 12, 1, 1},
      {"+2", 0, 12, kLengthHtmlFontSize, 14, 0, 1},
      {"-2", 0, 12, kLengthHtmlFontSize, 10, 0, 1},
      {"x", 0, 12, kLengthHtmlFontSize, -5, 0, 1},
      // Ten digits overflow 32 bits: computed wide and held at 16 bits.
      {"9999999999in", 0, 12, kLengthPixels, 32767, 0, 1},
      {"9999999999%", 9999, 12, kLengthPixels, 32767, 1, 1},
      {"9999999999", 0, 12, kLengthInteger, 32767, 0, 1},
      {"4294967296em", 0, 12, kLengthPixels, 32767, 0, 1},
  };
  for (const LengthCase& c : cases) {
    const StyleFont font{"Times New Roman", c.size};
    // number starts at -1, which no row expects, so a call that leaves it unwritten fails.
    // relative starts at 0 and would pass unwritten in the rows that want 0.
    int relative = 0, number = -1;
    // The -5 is the caller's fallback, returned for text that is no length. number does not always
    // reveal it: "abc" gives -5 with number 0, but "x" as an HTML font size gives -5 with number
    // 1.
    EXPECT_EQ(StyleParseLength(c.text, c.base, &font, c.kind, &relative, -5, &number), c.want) << c.text;
    EXPECT_EQ(relative, c.relative) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
  }
  EXPECT_TRUE(Asserts().empty());
}

TEST_F(StyleValues, FontSizesComeFromTheFontList) {
  const StyleFont times{"Times New Roman", 12};
  const StyleFont courier{"courier", 10};
  EXPECT_EQ(StyleParseLength("7", 0, &times, kLengthHtmlFontSize, nullptr, 0, nullptr), 12 + 4);
  EXPECT_EQ(StyleParseLength("1", 0, &times, kLengthHtmlFontSize, nullptr, 0, nullptr), 12 - 2);
  EXPECT_EQ(StyleParseLength("large", 0, &courier, kLengthFontSize, nullptr, 0, nullptr), 11);
  EXPECT_EQ(StyleParseLength("xx-small", 0, &courier, kLengthFontSize, nullptr, 0, nullptr), 7);
  // This must come before the missing family is tried, which records an assertion of its own.
  EXPECT_TRUE(Asserts().empty());
  const StyleFont missing{"Nowhere", 12};
  // An unknown family still yields a size: medium gives 10 here, not the 12 the font carries.
  EXPECT_EQ(StyleParseLength("medium", 0, &missing, kLengthFontSize, nullptr, 0, nullptr), 10);
  EXPECT_EQ(Asserts(), (std::vector<std::string>{"0 && \"Family NOT found\""}));
  const char* name = nullptr;
  int16_t size = 0;
  // Foo is passed over, and the quoted, lower-case name wins over the later Courier. The name
  // handed back is spelled as in the font list, not as in the text.
  EXPECT_EQ(StyleFontFamilyText("Foo, 'arial', Courier", &name, &size), 1);
  EXPECT_STREQ(name, "Arial");
  EXPECT_EQ(size, 8);
  EXPECT_EQ(StyleFontFamilyText("Foo, Bar", &name, &size), 0);
}

TEST_F(StyleValues, NumbersAndLoops) {
  EXPECT_EQ(StyleNumberText("3", kAttrSize), 3);
  EXPECT_EQ(StyleNumberText("12abc", kAttrSize), 12);
  EXPECT_EQ(StyleNumberText("x", kAttrSize), 0);
  EXPECT_EQ(StyleNumberText("99999999999", kAttrSize), 32767);
  // The two loop kinds differ. For kAttrLoop, absent and infinite both give 0; for
  // kPropMarqueeLoop, infinite is -1, 0 stays 0, and absent or unreadable text means one pass.
  EXPECT_EQ(StyleNumberText(nullptr, kAttrLoop), 0);
  EXPECT_EQ(StyleNumberText("INFINITE", kAttrLoop), 0);
  EXPECT_EQ(StyleNumberText("4", kAttrLoop), 4);
  EXPECT_EQ(StyleNumberText(nullptr, kPropMarqueeLoop), 1);
  EXPECT_EQ(StyleNumberText("0", kPropMarqueeLoop), 0);
  EXPECT_EQ(StyleNumberText("infinite", kPropMarqueeLoop), -1);
  EXPECT_EQ(StyleNumberText("x", kPropMarqueeLoop), 1);
  EXPECT_EQ(StyleNumberText("5", kPropMarqueeLoop), 5);
  // The span is the difference of two percentages of the same length: 60% of 200 is 120, 10% is
  // 20, leaving 100.
  EXPECT_EQ(StylePercentSpan(200, 10, 60), 120 - 20);
  // 2000000000 times 100 does not fit 32 bits, so the product has to be computed wider before the
  // division.
  EXPECT_EQ(StylePercentSpan(2000000000, 0, 100), 2000000000);
}

TEST_F(StyleValues, Keywords) {
  TextStyle s{};
  EXPECT_EQ(StyleFontWeightText("500", &s), 1);
  EXPECT_EQ(s.flags, kTextBold);
  // A weight that is not accepted returns 0 and leaves the bold flag set by the call before it.
  EXPECT_EQ(StyleFontWeightText("450", &s), 0);
  EXPECT_EQ(s.flags, kTextBold);
  EXPECT_EQ(StyleFontWeightText("lighter", &s), 1);
  EXPECT_EQ(s.flags, 0u);
  int blink = 0;
  StyleTextDecorationText("underline blink", &s, &blink);
  EXPECT_EQ(s.flags, kTextUnderline);
  EXPECT_EQ(blink, 1);
  // Decorations add to the flags already there: the underline from the earlier call remains. Words
  // may be parted by a comma as well as a space, and only "none" clears them, together with blink.
  StyleTextDecorationText("overline,line-through", &s, &blink);
  EXPECT_EQ(s.flags, kTextUnderline | kTextOverline | kTextLineThrough);
  StyleTextDecorationText("none", &s, &blink);
  EXPECT_EQ(s.flags, 0u);
  EXPECT_EQ(blink, 0);
  EXPECT_EQ(StyleFontStyleText("Italic", &s), 1);
  EXPECT_EQ(StyleFontStyleText("oblique", &s), 1);
  EXPECT_EQ(s.flags, kTextOblique);
  struct {
    const char* text;
    int32_t code;
  } const valign[] = {{"baseline", 0}, {"TOP", 1}, {"super", 2}, {"text-top", 3}, {"middle", 4}, {"center", 4},
                      {"sub", 5},      {"text-bottom", 6}, {"Bottom", 7}};
  for (const auto& v : valign) {
    // Reset for each keyword, so that a code left from the previous one cannot pass.
    int32_t code = -1;
    EXPECT_EQ(StyleVerticalAlignText(v.text, &code), 1) << v.text;
    EXPECT_EQ(code, v.code) << v.text;
  }
  int32_t code = -1;
  EXPECT_EQ(StyleVerticalAlignText("sideways", &code), 0);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(StyleFloatText("right", kElementImg, &code), 1);
  EXPECT_EQ(code, 4);
  // Float keywords are matched by exact case, unlike the vertical alignments above, where "TOP"
  // and "Bottom" are accepted.
  EXPECT_EQ(StyleFloatText("Right", kElementImg, &code), 0);
  EXPECT_EQ(StyleFloatText("left", 18, &code), 0);
  EXPECT_EQ(StyleAlignText("right", 18, &code), 1);
  EXPECT_EQ(code, 2);
  // Set to a value of its own first: "center" on an image returns 1, yet the 3 is still there
  // afterwards.
  code = 3;
  EXPECT_EQ(StyleAlignText("center", kElementImg, &code), 1);
  EXPECT_EQ(code, 3);
  // A result of 0 does not mean that code is untouched: a caption without an alignment gets 1, the
  // centre, in place of the 3.
  EXPECT_EQ(StyleAlignText(nullptr, kElementCaption, &code), 0);
  EXPECT_EQ(code, 1);
  int none = 0, border = 0;
  EXPECT_EQ(StyleBorderStyleText("groove", &none, &border), 1);
  EXPECT_EQ(border, 1);
  EXPECT_EQ(StyleBorderStyleText("dashed", &none, &border), 1);
  EXPECT_EQ(border, 3);
  // Hidden returns 0 but still writes both outputs, replacing the border 3 left by "dashed".
  EXPECT_EQ(StyleBorderStyleText("hidden", &none, &border), 0);
  EXPECT_EQ(none, 1);
  EXPECT_EQ(border, 0);
}

TEST_F(StyleValues, BackgroundPositions) {
  const StyleFont font{"Times New Roman", 12};
  struct {
    const char* text;
    // The x position stands in the upper 16 bits and y in the lower; flags tell which of them are
    // percentages. A missing second value is 50%, and "bottom right" is sorted into x and y by its
    // words. A y of 200% becomes 0, and "top 5px", a vertical word before a length, gives 0 with
    // no flags.
    uint32_t want;
    uint32_t flags;
  } const cases[] = {
      {"20px", 20u << 16 | 50u, kBackgroundPercentY},
      {"center", 50u << 16 | 50u, kBackgroundPercentX | kBackgroundPercentY},
      {"bottom right", 100u << 16 | 100u, kBackgroundPercentX | kBackgroundPercentY},
      {"left top", 0, kBackgroundPercentX | kBackgroundPercentY},
      {"10% 200%", 10u << 16, kBackgroundPercentX | kBackgroundPercentY},
      {"5px 7px", 5u << 16 | 7u, 0},
      {"top 5px", 0, 0},
  };
  for (const auto& c : cases) {
    uint32_t flags = 0;
    int relative = 0;
    EXPECT_EQ(StyleBackgroundPositionText(c.text, 100, 100, &font, kLengthPixels, &relative, &flags), c.want)
        << c.text;
    EXPECT_EQ(flags, c.flags) << c.text;
  }
}

TEST_F(StyleValues, Colours) {
  uint32_t colour = 0;
  EXPECT_EQ(StyleColorText("#102030", &colour), 1);
  EXPECT_EQ(colour, 0x102030u);
  EXPECT_EQ(StyleColorText("red", &colour), 1);
  EXPECT_EQ(colour, 0xFF0000u);
  EXPECT_EQ(StyleIsFixedText("FIXED"), 1);
  EXPECT_EQ(StyleIsFixedText("scroll"), 0);
}

}  // namespace
