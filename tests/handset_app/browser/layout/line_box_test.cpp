// Line boxes: the line's height and baseline from the metrics gathered on
// it, and the place each vertical alignment gives a drawable.
#include <gtest/gtest.h>

#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/line_box.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using layout_testing::LayoutFixture;

// Builds a line record from a requested height and a handful of slot values; slots not named stay
// as LineRecordReset leaves them. With 0 for asked, the cases below get a height that comes from
// the contents alone.
LineRecord Record(int16_t asked, std::initializer_list<std::pair<int, int16_t>> slots) {
  LineRecord line;
  LineRecordReset(&line, asked);
  for (const auto& [slot, value] : slots) LineSlotRaise(&line, slot, value);
  return line;
}

TEST(LineBoxes, HeightAndBaselineFromTheRecord) {
  struct Case {
    const char* what;
    LineRecord line;
    int16_t upper, lower;
  };
  // With text of 12 above and 3 below, the expected values follow from which edge is pinned.
  // Top-aligned 40 keeps 12 above and puts 40 - 12 = 28 below, while bottom-aligned 40 keeps 3
  // below and puts 37 above. Raised 10 reaches 10 + 3 = 13 above, and lowered 10 reaches 10 - 3 =
  // 7 below. Text-bottom 20 gives 20 - 3 = 17 above, and text-top 20 gives 20 - 12 = 8 below. A
  // requested 21 leaves 6 to share, 3 on either side.
  const Case cases[] = {
      // The leading of a 20-pixel line split 2 above and 3 below.
      {"text 12+3 on a 20 line", Record(20, {{kLineAscent, 12}, {kLineDepth, 3}}), 14, 6},
      {"a top-aligned 40 on text", Record(0, {{kLineAscent, 12}, {kLineDepth, 3}, {kLineTallestTop, 40}}), 12, 28},
      {"a bottom-aligned 40 on text", Record(0, {{kLineAscent, 12}, {kLineDepth, 3}, {kLineTallestBottom, 40}}), 37, 3},
      // q = 3: middle 20 puts 13 above and 7 below.
      {"a middle 20 on text", Record(0, {{kLineAscent, 12}, {kLineDepth, 3}, {kLineTallestMiddle, 20}}), 13, 7},
      {"a raised 10", Record(0, {{kLineAscent, 12}, {kLineDepth, 3}, {kLineTallestRaised, 10}}), 13, 3},
      {"a lowered 10", Record(0, {{kLineAscent, 12}, {kLineDepth, 3}, {kLineTallestLowered, 10}}), 12, 7},
      {"a text-bottom 20", Record(0, {{kLineAscent, 12}, {kLineDepth, 3}, {kLineTallestTextBottom, 20}}), 17, 3},
      {"a text-top 20", Record(0, {{kLineAscent, 12}, {kLineDepth, 3}, {kLineTallestTextTop, 20}}), 12, 8},
      {"an odd leading", Record(21, {{kLineAscent, 12}, {kLineDepth, 3}}), 15, 6},
      {"only a control", Record(0, {{kLineAboveBaseline, 17}, {kLineDepth, 3}}), 17, 3},
  };
  // Taken by value because the table is const and LineBoxOf is handed a pointer to a record it can
  // write to.
  for (Case c : cases) {
    const LineBox box = LineBoxOf(&c.line);
    EXPECT_EQ(box.upper, c.upper) << c.what;
    EXPECT_EQ(box.lower, c.lower) << c.what;
  }
}

TEST(LineBoxes, AnEmptyRecordHasNoBaselineAndTheFreeWidthIsNeverNegative) {
  LineRecord empty = Record(20, {});
  EXPECT_FALSE(LineRecordHasMetrics(&empty));
  EXPECT_EQ(LineBaselineDepth(&empty), 0);
  LineRecord text = Record(20, {{kLineAscent, 12}, {kLineDepth, 3}});
  // Written straight into the slot to start from a negative width. The check for 0 must stay after
  // the LineBaselineDepth call, since that call is what raises -5 to 0.
  text.slot[kLineFreeWidth] = -5;
  // The depth 3 plus the upper part 14, which is the ascent 12 and 2 of the 5 pixels of leading.
  EXPECT_EQ(LineBaselineDepth(&text), 3 + 14);
  EXPECT_EQ(text.slot[kLineFreeWidth], 0);
}

class LinePlacing : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    // Metrics are kept between calls, so entries left by an earlier test would hide measurements
    // that the counting test below expects to see.
    FontMetricsReset();
  }
  // Makes a drawable with just the fields that placing reads or changes here. The handle is also
  // put in made_, so TearDown frees it and a test must not free it itself.
  HZN32MID Make(uint32_t type, uint32_t valign, int16_t y, int16_t height) {
    HZN32MID d = DrawableNew(nullptr, type, 1);
    DrawableHeader* h = DrawableAt(d);
    h->m_valign = valign;
    h->m_y = y;
    h->m_height = height;
    made_.push_back(d);
    return d;
  }
  // Drawables are freed while the base fixture is still set up, hence before its own TearDown.
  void TearDown() override {
    for (HZN32MID d : made_) DrawableFree(d, kNoMID);
    LayoutFixture::TearDown();
  }
  std::vector<HZN32MID> made_;
};

TEST_F(LinePlacing, EachAlignmentFindsItsPlace) {
  // A 30-pixel line; baseline 20 below its top, text 12 above and 3 below.
  LineRecord line = Record(0, {{kLineAscent, 12}, {kLineDepth, 3}});
  line.slot[kLineFreeWidth] = 7;
  const LineBox box{20, 10, 3};
  struct Case {
    uint32_t type, valign;
    int16_t height, y;
  };
  // The line spans 100 to 130 with its baseline at 120. For a height of 10, super ends 3 above the
  // baseline (120 - 3 - 10 = 107), sub starts 3 above it (117), and middle is centred there (117 -
  // 5 = 112). Text-top starts at 120 - 12 = 108 and text-bottom ends at 123, so it starts at 113.
  // A super of 40 would start at 77, above the line, so it keeps 100.
  const Case cases[] = {
      {kTypeImage, kVAlignTop, 10, 100},       {kTypeImage, kVAlignBottom, 10, 120},
      {kTypeImage, kVAlignSuper, 10, 107},     {kTypeImage, kVAlignTextTop, 10, 108},
      {kTypeImage, kVAlignMiddle, 10, 112},    {kTypeImage, kVAlignSub, 10, 117},
      {kTypeImage, kVAlignTextBottom, 10, 113}, {kTypeImage, kVAlignBaseline, 10, 110},
      // A button stands on its inset below the baseline.
      {kTypeButton, kVAlignBaseline, 16, 100 + 20 - (16 - kInsetButton)},
      // Taller than the room above the baseline: left where it is.
      {kTypeImage, kVAlignSuper, 40, 100},
  };
  for (const Case& c : cases) {
    HZN32MID d = Make(c.type, c.valign, 100, c.height);
    LinePlaceDrawable(&line, box, 100, d);
    EXPECT_EQ(DrawableAt(d)->m_y, c.y) << c.type << " " << c.valign;
    EXPECT_EQ(DrawableAt(d)->m_slack, 7);
  }
  // A key binding reaches the line's bottom; a highlight is not moved.
  HZN32MID key = Make(kTypeKey, kVAlignBaseline, 104, 2);
  LinePlaceDrawable(&line, box, 100, key);
  // From its own top at 104 to the line's bottom at 130, replacing the height of 2.
  EXPECT_EQ(DrawableAt(key)->m_height, 26);
  HZN32MID highlight = Make(kTypeHighlight, kVAlignBottom, 100, 4);
  LinePlaceDrawable(&line, box, 100, highlight);
  EXPECT_EQ(DrawableAt(highlight)->m_y, 100);
}

TEST_F(LinePlacing, TextSetsTheLineAndKeepsItsYWithItsRoomRecorded) {
  HZN32MID text = Make(kTypeString, kVAlignBaseline, 50, 0);
  StringData* s = GetStringData(text);
  s->style = style;
  DrawTextInit(&s->run, "Hey");
  TextBox size{0, 0};
  int16_t x = 0, y = 50;
  // The run has to be broken into lines before LineMetricsAdd and LinePlaceDrawable use it; 120 is
  // the width offered.
  DrawTextBreakLines(&s->run, kNoMID, &x, &y, 120, &s->style, 0, &size, nullptr, 0, 0, 0, 1, 0);
  const FontMetrics m = FontMetricsY(&style);
  ASSERT_GT(m.ascent, 0);
  HZN32MID picture = Make(kTypeImage, kVAlignTop, 50, 40);
  LineRecord line;
  LineRecordReset(&line, 0);
  LineMetricsAdd(&line, text, 30);
  LineMetricsAdd(&line, picture, 10);
  EXPECT_EQ(line.slot[kLineAscent], m.ascent);
  EXPECT_EQ(line.slot[kLineDepth], m.height - m.ascent);
  EXPECT_EQ(line.slot[kLineTallestTop], 40);
  EXPECT_EQ(line.slot[kLineFreeWidth], 10);
  const LineBox box = LineBoxOf(&line);
  // The top-aligned picture sets the full height, so the text's ascent stays above the baseline
  // and the rest of the 40 goes below.
  EXPECT_EQ(box.upper + box.lower, 40);
  LinePlaceDrawable(&line, box, 50, text);
  LinePlaceDrawable(&line, box, 50, picture);
  // The text stays at the line's top, the room under it recorded.
  EXPECT_EQ(DrawableAt(text)->m_y, 50);
  EXPECT_EQ(s->run.m_lastLine.above, 0);
  EXPECT_EQ(s->run.m_lastLine.below, 40 - m.height);
  EXPECT_EQ(DrawableAt(text)->m_height, DrawTextHeight(&s->run, -1, 0));
  EXPECT_EQ(DrawableAt(picture)->m_y, 50);
  // Releases what the run holds while its drawable still exists; the drawable itself is freed in
  // TearDown.
  DrawTextRelease(&s->run);
}

TEST_F(LinePlacing, FloatsAddOnlyTheirFreeWidth) {
  HZN32MID left = Make(kTypeImage, kVAlignTop, 0, 50);
  // A nonzero m_float is what keeps this picture out of the height: unfloated, its 50 pixels would
  // show in kLineTallestTop.
  DrawableAt(left)->m_float = 3;
  LineRecord line;
  LineRecordReset(&line, 0);
  LineMetricsAdd(&line, left, 12);
  EXPECT_EQ(line.slot[kLineTallestTop], 0);
  EXPECT_EQ(line.slot[kLineFreeWidth], 12);
}

// Each reference text is measured once for a face, size and style, and
// again when one of them changes or the entries are forgotten.
TEST_F(LinePlacing, ReferenceTextsAreMeasuredOncePerFont) {
  // Static so that the lambda below can reach it without a capture, which it needs to convert to a
  // plain function pointer. Being static it outlives the test body, hence the clear.
  static std::vector<std::string> measured;
  measured.clear();
  BrowserDevOps ops = browser_DevOps();
  ops.DevIFontTextMeasure = [](const char* text, int32_t bytes, const void*, int16_t* w, int16_t* h, int16_t* b) {
    measured.emplace_back(text, static_cast<size_t>(bytes));
    *w = 7;
    *h = 15;
    *b = 12;
  };
  browser_InstallDevOps(ops);
  TextStyle font = style;
  EXPECT_EQ(FontMetricsY(&font).ascent, 12);
  font.colour = 0xFF0000;  // not part of the key
  EXPECT_EQ(FontMetricsY(&font).height, 15);
  EXPECT_EQ(FontHeightOf(&font, 1), 15);
  EXPECT_EQ(FontHeightOf(&font, 0), 7);
  EXPECT_EQ(SpaceWidthOf(&font), 7);
  FontMetricsW(&font);
  FontMetricsW2(&font);
  // Repeated requests for "y" add nothing, but "W" appears twice because FontMetricsW and
  // FontMetricsW2 keep separate entries.
  EXPECT_EQ(measured, (std::vector<std::string>{"y", "M", " ", "W", "W"}));
  font.flags |= 1;
  FontMetricsY(&font);
  font.size = 14;
  FontMetricsY(&font);
  FontMetricsReset();
  FontMetricsY(&font);
  // Five so far, then one "y" each for the changed flags, the changed size and the reset.
  EXPECT_EQ(measured.size(), 8u);
}

}  // namespace
