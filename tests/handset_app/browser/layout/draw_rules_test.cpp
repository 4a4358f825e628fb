// The drawing rules: the rule of each drawable type, the glyphs of check
// boxes and radio buttons with their style bits, measuring passes, borders,
// the closed select and the style bits of text runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/draw_rules.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "layout_fixture.h"

namespace {

using layout_testing::Calls;
using layout_testing::LayoutFixture;

// One recorded call of a porting hook, of three kinds. Fields a kind has no use for stay 0, so
// whole records can be compared; for a glyph, y is the baseline argument that the hook was given.
struct Painted {
  std::string what;  // "area", "glyph", "bar"
  int x, y, w, h;
  uint32_t style;
  uint32_t value;  // colour, glyph or percent
  bool operator==(const Painted&) const = default;
};
// Static because the hooks are lambdas without captures. SetUp empties it, and tests that draw
// several times clear it between draws.
std::vector<Painted>& Paints() {
  static std::vector<Painted> paints;
  return paints;
}
// googletest finds this overload by its argument's type and uses it in failure messages. Styles
// and values print in hex; std::dec at the end puts the stream back, as hex would otherwise stick
// to whatever is printed next.
void PrintTo(const Painted& p, std::ostream* os) {
  *os << p.what << "(" << p.x << "," << p.y << "," << p.w << "," << p.h << ",0x" << std::hex << p.style << ",0x"
      << p.value << std::dec << ")";
}

// Width and height differ, so a swapped pair shows up in the expected numbers.
constexpr int16_t kGlyphW = 9;
constexpr int16_t kGlyphH = 11;

class DrawRulesTest : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    BrowserDevOps ops = browser_DevOps();
    ops.DevClearAreaColor = [](int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style, uint32_t colour) {
      Paints().push_back({"area", x, y, w, h, style, colour});
    };
    ops.DevSpecialMeasure = [](int, const void*, int16_t* w, int16_t* h, int16_t* b) {
      *w = kGlyphW;
      *h = kGlyphH;
      *b = kGlyphH;
    };
    ops.DevSpecialDraw = [](int glyph, const void* style, int16_t x, int16_t baseline) {
      Paints().push_back({"glyph", x, baseline, 0, 0, static_cast<const TextStyle*>(style)->flags,
                          static_cast<uint32_t>(glyph)});
    };
    ops.DevProgressDraw = [](int16_t x, int16_t y, int percent) {
      Paints().push_back({"bar", x, y, 0, 0, 0, static_cast<uint32_t>(percent)});
    };
    browser_InstallDevOps(ops);
    Paints().clear();
  }
  // Frees what Make recorded. The options of a select form a display list of their own inside it
  // and have to be cleared first, while the select still exists.
  void TearDown() override {
    for (HZN32MID d : made) {
      if (DrawableAt(d)->m_type == kTypeListSelect) DispListClear(&ListSelectOf(d)->options, 0, 0);
      DrawableFree(d, kNoMID);
    }
    LayoutFixture::TearDown();
  }
  // The drawable belongs to the fixture through made. Drawables that go into a display list are
  // made with DrawableNew instead, so that they are not freed here as well. The line edges 0 and
  // 120 fix where line-bound parts such as the link marker land.
  HZN32MID Make(uint32_t type, int16_t x, int16_t y, int16_t w, int16_t h) {
    HZN32MID d = DrawableNew(nullptr, type, 0);
    DrawableHeader* hd = DrawableAt(d);
    hd->m_x = x;
    hd->m_y = y;
    hd->m_width = w;
    hd->m_height = h;
    hd->m_lineLeft = 0;
    hd->m_lineRight = 120;
    made.push_back(d);
    return d;
  }
  // Places a control of exactly one glyph's size at (4, 6). A list item also gets the radio marker
  // kind, which makes it an option of a radio list. The flags are or-ed in after ListItemCreate,
  // so those it set remain.
  HZN32MID Choice(uint32_t type, int checked, uint16_t flags = 0) {
    HZN32MID d = Make(type, 4, 6, kGlyphW, kGlyphH);
    ListItemSetup setup;
    setup.checked = checked;
    setup.listMarkerKind = type == kTypeListItem ? kSelectRadio : 0;
    ListItemCreate(d, setup, kNoMID);
    DrawableAt(d)->m_flags |= flags;
    return d;
  }
  std::vector<HZN32MID> made;
};

TEST_F(DrawRulesTest, EachTypeHasItsRule) {
  struct Case {
    uint32_t type;
    DrawRule rule;
  };
  // Types without an entry of their own, shown here by 0 and 200, fall back to the text rule.
  const Case cases[] = {
      {kTypeKey, KeyDraw},          {kTypeBackground, BackgroundDraw}, {kTypeSpan, BackgroundDraw},
      {kTypeHighlight, HighlightDraw}, {kTypeMarquee, HighlightDraw},  {kTypeHrule, TableFrameDraw},
      {kTypeTableFrame, TableFrameDraw}, {kTypeProgress, ProgressDraw}, {kTypeImage, ReplacedDraw},
      {kTypeButton, ReplacedDraw},  {kTypeReset, ReplacedDraw},        {kTypeSubmit, ReplacedDraw},
      {kTypeLabelledButton, ReplacedDraw}, {kTypeObject, ReplacedDraw}, {kTypeInput, InputDraw},
      {kTypeCheckBox, ChoiceDraw},  {kTypeRadio, ChoiceDraw},          {kTypeListItem, ChoiceDraw},
      {kTypeInputHidden, NothingDraw}, {kTypeInputHiddenReset, NothingDraw}, {kTypeBackSound, NothingDraw},
      {kTypeMarker, NothingDraw},   {kTypeNothing, NothingDraw},       {kTypeListSelect, ListSelectDraw},
      {kTypeString, TextRunDraw},   {0, TextRunDraw},                  {200, TextRunDraw},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawRuleOf(c.type), c.rule) << c.type;
}

TEST_F(DrawRulesTest, ChoicesDrawTheirGlyphWithTheStyleBitsOfTheirLook) {
  struct Case {
    uint32_t type;
    int checked;
    uint16_t flags;
    uint16_t request;
    int glyph;
    uint32_t style;
  };
  // The look comes from two sources that end up in one style word: disabled and selected are flags
  // of the drawable, focused and pressed are flags of the single request.
  const Case cases[] = {
      {kTypeCheckBox, 1, 0, 0, kGlyphCheckOn, 0},
      {kTypeCheckBox, 0, 0, 0, kGlyphCheckOff, 0},
      {kTypeRadio, 1, 0, 0, kGlyphRadioOn, 0},
      {kTypeRadio, 0, 0, 0, kGlyphRadioOff, 0},
      {kTypeListItem, 0, 0, 0, kGlyphRadioOff, 0},  // an option of a radio list
      {kTypeCheckBox, 0, kDrawDisabled, 0, kGlyphCheckOff, kStyleDisabledLook},
      {kTypeCheckBox, 1, kDrawSelectedLook, 0, kGlyphCheckOn, kStyleSelectedLook},
      {kTypeRadio, 1, kDrawSelectedLook | kDrawDisabled, 0, kGlyphRadioOn, kStyleSelectedLook | kStyleDisabledLook},
      {kTypeRadio, 0, 0, kRequestFocused, kGlyphRadioOff, kStyleFocusedBit},
      {kTypeCheckBox, 0, 0, kRequestFocused | kRequestPressed, kGlyphCheckOff, kStyleFocusedBit | kStylePressedBit},
  };
  for (const Case& c : cases) {
    Paints().clear();
    HZN32MID d = Choice(c.type, c.checked, c.flags);
    DrawContext context;
    context.originX = 10;
    context.originY = 20;
    DrawRequest request;
    request.flags = c.request;
    EXPECT_EQ(DrawableDrawRule(d, context, &request), kDrawRuleDone);
    // A single paint also shows that nothing is erased unless asked. The place is origin plus
    // position: 10 + 4 = 14 and 20 + 6 = 26.
    ASSERT_EQ(Paints().size(), 1u) << c.type;
    // At the drawable's top, where the porting layer starts the glyph's rows.
    EXPECT_EQ(Paints()[0], (Painted{"glyph", 14, 26, 0, 0, c.style, static_cast<uint32_t>(c.glyph)}))
        << c.type << " " << c.checked;
  }
}

// Both boxes sit at 10 + 4 = 14. The flag makes the second one subtract the horizontal scroll: 14
// - 6 = 8.
TEST_F(DrawRulesTest, OnlyDrawablesThatFollowTheHorizontalScrollAreMovedByIt) {
  HZN32MID fixed = Choice(kTypeCheckBox, 1);
  HZN32MID follows = Choice(kTypeCheckBox, 1, kDrawFollowsScroll);
  DrawContext context;
  context.originX = 10;
  context.scrollX = 6;
  DrawRequest request;
  DrawableDrawRule(fixed, context, &request);
  DrawableDrawRule(follows, context, &request);
  ASSERT_EQ(Paints().size(), 2u);
  EXPECT_EQ(Paints()[0].x, 14);
  EXPECT_EQ(Paints()[1].x, 8);
}

TEST_F(DrawRulesTest, AChoiceErasesFirstWhenAskedAndIsSkippedInMeasuringOrHidden) {
  HZN32MID d = Choice(kTypeCheckBox, 1);
  DrawContext context;
  context.clearStyle = 4;
  context.clearColour = 0xFFFFFF;
  DrawRequest request;
  request.erase = 1;
  DrawableDrawRule(d, context, &request);
  ASSERT_EQ(Paints().size(), 2u);
  // The erased area is the drawable's own box in the context's clear style and colour, painted
  // before the glyph so as not to cover it.
  EXPECT_EQ(Paints()[0], (Painted{"area", 4, 6, kGlyphW, kGlyphH, 4, 0xFFFFFF}));
  Paints().clear();
  // The erase request stays set for both draws below, so the empty record shows that a measuring
  // pass and a hidden drawable skip the erasing too.
  request.pass = kDrawPassMeasure;
  DrawableDrawRule(d, context, &request);
  DrawableAt(d)->m_flags |= kDrawHidden;
  request.pass = 0;
  DrawableDrawRule(d, context, &request);
  EXPECT_TRUE(Paints().empty());
}

TEST_F(DrawRulesTest, AMeasuringPassPaintsNothingAndAnswersTheEndOfAnImage) {
  HZN32MID image = Make(kTypeImage, 10, 30, 40, 20);
  HZN32MID progress = Make(kTypeProgress, 5, 0, 60, 8);
  DrawContext context;
  context.originX = 3;
  DrawRequest request;
  request.pass = kDrawPassMeasure;
  // The answer is the right edge in the origin's terms: 3 + 10 + 40 = 53, and 68 for the progress
  // bar. Calls holds the recorded text draws, which must stay empty as well.
  EXPECT_EQ(DrawableDrawRule(image, context, &request), 3 + 10 + 40);
  EXPECT_EQ(DrawableDrawRule(progress, context, &request), 3 + 5 + 60);
  EXPECT_TRUE(Paints().empty());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DrawRulesTest, BordersArePaintedSolidInTheirColours) {
  // Whatever the border style ("dotted" here), each side is a filled
  // rectangle in its colour.
  BorderSides b{{2, 3, 1, 4}, {0x110000, 0x220000, 0x330000, 0x440000}, kBorderSideTop | kBorderSideBottom | kBorderSideLeft | kBorderSideRight};
  BorderSidesDraw(kNoMID, 10, 20, 50, 30, b);
  // The bottom side starts at 20 + 30 - 3 = 47 and the right one at 10 + 50 - 4 = 56. The upright
  // sides take the full height and are painted last, so the corners get their colours.
  const std::vector<Painted> expected = {
      {"area", 10, 20, 50, 2, 0, 0x110000},
      {"area", 10, 47, 50, 3, 0, 0x220000},
      {"area", 10, 20, 1, 30, 0, 0x330000},
      {"area", 56, 20, 4, 30, 0, 0x440000},
  };
  EXPECT_EQ(Paints(), expected);
  // Sides without their bit or width are not drawn.
  Paints().clear();
  // Top, bottom and right still have widths but no bit; left has its bit but no width. A side
  // needs both to be painted.
  b.sides = kBorderSideLeft;
  b.width[2] = 0;
  BorderSidesDraw(kNoMID, 10, 20, 50, 30, b);
  EXPECT_TRUE(Paints().empty());
}

TEST_F(DrawRulesTest, ABoxsLookComesFromItsBoxStyleAndIsPaintedOnlyThroughABuffer) {
  HZN32MID box = Make(kTypeBackground, 0, 0, 80, 40);
  BoxStyle* b = BoxStyleOf(box);
  ASSERT_NE(b, nullptr);
  b->flags = kBoxBackgroundGiven;
  b->background = 0xABCDEF;
  b->borderWidth[kSideTop] = 2;
  b->borderWidth[kSideRight] = 3;
  b->borderColour[kSideTop] = 0x111111;
  b->borderColour[kSideRight] = 0x222222;
  // One word holds both offsets, x in the upper 16 bits and y in the lower. The flag below marks
  // only y as a percentage, so the two are told apart in the look.
  b->position = (10u << 16) | 20u;
  b->positionFlags = kBackgroundPercentY;
  b->repeat = kRepeatX;
  LayoutBoxLook look;
  ASSERT_EQ(layout_BoxLookOf(box, &look), 1);
  EXPECT_EQ(look.decoration, 1u);
  EXPECT_EQ(look.background, 0xABCDEFu);
  // The side bits are worked out from the widths: just the two sides that were given one appear.
  // The look's arrays run top, bottom, left, right, which puts the right side at index 3.
  EXPECT_EQ(look.sides, kBorderSideTop | kBorderSideRight);
  EXPECT_EQ(look.border[0], 2);
  EXPECT_EQ(look.border[3], 3);
  EXPECT_EQ(look.borderColour[3], 0x222222u);
  EXPECT_EQ(look.positionX, 10);
  EXPECT_EQ(look.positionY, 20);
  EXPECT_EQ(look.percentX, 0);
  EXPECT_EQ(look.percentY, 1);
  EXPECT_EQ(look.repeat, kRepeatX);
  // An image has no box style, so there is no look to take and the answer is 0.
  EXPECT_EQ(layout_BoxLookOf(Make(kTypeImage, 0, 0, 1, 1), &look), 0);
  // Straight to the screen a background is not painted.
  DrawContext context;
  DrawRequest request;
  // The context has no offscreen buffer here. The rule still answers that it is done, although the
  // box has a background and borders.
  EXPECT_EQ(DrawableDrawRule(box, context, &request), kDrawRuleDone);
  EXPECT_TRUE(Paints().empty());
}

TEST_F(DrawRulesTest, AProgressBarIsDrawnByThePortingLayerAtItsPlace) {
  HZN32MID d = Make(kTypeProgress, 5, 7, 60, 8);
  GetProgressData(d)->value = 3;
  GetProgressData(d)->maximum = 12;
  DrawContext context;
  context.originX = 2;
  context.originY = 1;
  context.scroll = -4;
  DrawRequest request;
  DrawableDrawRule(d, context, &request);
  // The place is origin plus position plus scroll: x 2 + 5 = 7, y 1 + 7 - 4 = 4. The hook gets a
  // percentage, not the raw value: 3 of 12 is 25.
  EXPECT_EQ(Paints(), (std::vector<Painted>{{"bar", 7, 4, 0, 0, 0, 25}}));
  // A value past the maximum is a full bar; no maximum an empty one.
  Paints().clear();
  GetProgressData(d)->value = 40;
  DrawableDrawRule(d, context, &request);
  GetProgressData(d)->maximum = 0;
  DrawableDrawRule(d, context, &request);
  // 40 of 12 would be 333 and is held at 100. A maximum of 0 can't be divided by and gives 0.
  EXPECT_EQ(Paints(), (std::vector<Painted>{{"bar", 7, 4, 0, 0, 0, 100}, {"bar", 7, 4, 0, 0, 0, 0}}));
}

TEST_F(DrawRulesTest, AClosedSelectShowsItsCurrentOptionAndTheArrowAtItsRightEnd) {
  HZN32MID d = Make(kTypeListSelect, 0, 10, 60, 16);
  ListSelectSetup setup;
  setup.selectKind = kSelectPopup;
  setup.width = 60;
  ListSelectCreate(d, setup);
  ListSelect* s = ListSelectOf(d);
  const char* texts[] = {"one", "two"};
  for (int k = 0; k < 2; ++k) {
    HZN32MID o = DrawableNew(nullptr, kTypeString, 0);
    DrawableHeader* h = DrawableAt(o);
    h->m_y = static_cast<int16_t>(k * 12);
    h->m_height = 12;
    h->m_lineRight = 50;
    StringData* str = GetStringData(o);
    str->style = style;
    DrawTextInit(&str->run, texts[k]);
    int16_t x = 0, y = h->m_y;
    TextBox box{};
    // Builds the line records of the option's text. A run without them is not drawn, so the closed
    // select would have no text to show.
    DrawTextBreakLines(&str->run, kNoMID, &x, &y, 50, &str->style, 0, &box, nullptr, 0, 1, 0, 0, 0);
    DispListAddItem(&s->options, o);
  }
  s->options.focus = 1;
  DrawContext context;
  DrawRequest request;
  request.flags = kRequestFocused;
  DrawableDrawRule(d, context, &request);
  // Stops the test here if paints are missing; the checks below index into the record.
  ASSERT_GE(Paints().size(), 3u);
  EXPECT_EQ(Paints()[0], (Painted{"area", 0, 10, 60, 16, kStyleHighlightedBit | 1, 0}));
  int16_t arrowW = 0, arrowH = 0;
  // Measures glyph 9 with an inset of 1 on both sides: 9 + 2 = 11. The arrow's area therefore
  // starts at 60 - 11 = 49, and the glyph one further in, at 50.
  GlyphSizeInset(&arrowW, &arrowH, 9, 1);
  EXPECT_EQ(arrowW, kGlyphW + 2);
  EXPECT_EQ(Paints()[1], (Painted{"area", 60 - arrowW, 10, arrowW, 16, kStyleHighlightedBit | 1, 0}));
  EXPECT_EQ(Paints()[2].what, "glyph");
  EXPECT_EQ(Paints()[2].value, 9u);
  EXPECT_EQ(Paints()[2].x, 60 - arrowW + 1);
  ASSERT_EQ(Calls().size(), 1u);
  // The text comes from the option that the inner list's focus points at, here index 1.
  EXPECT_EQ(Calls()[0].text, "two");
  EXPECT_EQ(Calls()[0].x, 3);
  EXPECT_EQ(Calls()[0].flags & kStyleFocusedBit, kStyleFocusedBit);
}

// An open pop-up is painted over the page in its frame: below the control
// when the list fits there, else ending at the control's bottom.
TEST_F(DrawRulesTest, AnOpenPopUpIsFramedBelowItsControlElseAbove) {
  // Stands for the page around the control. It holds no drawables; its viewport height of 100 is
  // the room that the pop-up has to fit into.
  DisplayList page{};
  DispListRequest request;
  DispListInit(&page, 0, &request, 0);
  page.viewport.height = 100;
  // The two heights take the two branches: with 10 there is room beneath, with 80 there isn't.
  for (const int16_t y : {10, 80}) {
    SCOPED_TRACE(y);
    HZN32MID d = Make(kTypeListSelect, 0, y, 60, 16);
    ListSelectSetup setup;
    setup.selectKind = kSelectPopup;
    setup.width = 60;
    ListSelectCreate(d, setup);
    ListSelect* s = ListSelectOf(d);
    for (int k = 0; k < 2; ++k) {
      HZN32MID o = DrawableNew(nullptr, kTypeString, 0);
      DrawableAt(o)->m_y = static_cast<int16_t>(k * 12);
      DrawableAt(o)->m_height = 12;
      DispListAddItem(&s->options, o);
    }
    // The kind is kept in the list and again in its viewport, and both are set by hand, as are the
    // sizes, since no layout runs here.
    s->options.kind = kListKindSelect;
    s->options.viewport.kind = kListKindSelect;
    s->options.viewport.width = 50;
    s->options.viewport.height = 24;
    s->options.viewport.contentHeight = 24;
    s->open = 1;
    Paints().clear();
    DrawContext context;
    context.list = &page;
    DrawRequest draw;
    DrawableDrawRule(d, context, &draw);
    const int32_t top = ListSelectPopupTop(y, 16, 100, 24);
    // The frame is 28 high, the list's 24 plus 4. For 10 the top is 11 and the end 39, well within
    // 100. From 81 it would reach 109, so it is moved up to 96 - 28 = 68 and ends with the
    // control.
    EXPECT_EQ(top, y == 10 ? 11 : 80 + 16 - 28);
    ASSERT_FALSE(Paints().empty());
    EXPECT_EQ(Paints()[0].style, kDevStylePopupFrame);
    EXPECT_EQ(Paints()[0].y, top);
    EXPECT_EQ(Paints()[0].x, 0);
  }
  DispListClear(&page, 0, 0);
}

TEST_F(DrawRulesTest, ATextRunTakesTheStyleBitsOfItsRequestAndLookAndAnswersItsEnd) {
  HZN32MID d = Make(kTypeString, 0, 0, 0, 0);
  DrawableAt(d)->m_lineLeft = 5;
  StringData* s = GetStringData(d);
  s->style = style;
  DrawTextInit(&s->run, "word");
  int16_t x = 0, y = 0;
  TextBox box{};
  // The line records must exist before the rule runs; they are made once and serve all the cases,
  // since only flags change between them.
  DrawTextBreakLines(&s->run, kNoMID, &x, &y, 120, &s->style, 0, &box, nullptr, 0, 1, 0, 0, 0);
  struct Case {
    uint16_t request;
    uint16_t flags;
    uint32_t bits;
  };
  const Case cases[] = {
      {0, 0, 0},
      {kRequestFocused, 0, kStyleFocusedBit},
      {kRequestPressed, 0, kStylePressedBit},
      {kRequestStyle1000, 0, kStyle1000},
      {kRequestHighlighted, 0, kStyleHighlightedBit},
      {kRequestStyle800000, 0, kStyle800000},
      {0, kDrawSelectedLook, kStyleSelectedLook},
      {0, kDrawDisabled, kStyleDisabledLook},
  };
  for (const Case& c : cases) {
    Calls().clear();
    DrawableAt(d)->m_flags = c.flags;
    DrawContext context;
    context.originX = 7;
    DrawRequest request;
    request.flags = c.request;
    DrawableDrawRule(d, context, &request);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].text, "word");
    // Origin plus the line's left edge: 7 + 5.
    EXPECT_EQ(Calls()[0].x, 12);
    // The fixture style's own bits are masked out, which leaves what the rule added for this
    // request and look.
    EXPECT_EQ(Calls()[0].flags & ~style.flags, c.bits) << c.request << " " << c.flags;
  }
  // A measuring pass answers the end of the last line and draws nothing.
  DrawContext context;
  DrawRequest request;
  request.pass = kDrawPassMeasure;
  Calls().clear();
  EXPECT_EQ(DrawableDrawRule(d, context, &request), W("word"));
  EXPECT_TRUE(Calls().empty());
  // The line edges are back where they were after the rule.
  EXPECT_EQ(DrawableAt(d)->m_lineLeft, 5);
}

TEST_F(DrawRulesTest, AFocusedHighlightIsFilledWithinTheVisibleAreaAndTheMarkerPassDrawsTheLinkMarker) {
  HZN32MID d = Make(kTypeHighlight, 10, 0, 50, 40);
  GetHighlightData(d)->focusColour = 0x00FF00;
  DrawContext context;
  context.originY = 20;
  context.scroll = -10;  // the highlight's top is at 10, above the visible top 20
  context.visibleTop = 20;
  context.visibleHeight = 100;
  DrawRequest request;
  request.flags = kRequestFocused;
  DrawableDrawRule(d, context, &request);
  // The highlight runs from 20 - 10 = 10 to 50, but the visible area starts at 20. The 10 above it
  // are cut off, which leaves 30, and the inset is then taken from the top alone; x and width are
  // unaffected.
  EXPECT_EQ(Paints(), (std::vector<Painted>{{"area", 10, 20 + kInsetProper, 50, 30 - kInsetProper,
                                             kStyleHighlightedBit | kStyleFocusedBit, 0x00FF00}}));
  // Not focused, with the marker pass: the marker at the line's right end.
  Paints().clear();
  context.clearStyle = 4;
  request.flags = kRequestLinkMarker;
  DrawableDrawRule(d, context, &request);
  ASSERT_EQ(Paints().size(), 2u);
  // The marker ends at the line's right edge, 120 - 9 = 111, not at the highlight's own edge at
  // 60. Its ground is erased in the clear style first, and the glyph follows.
  EXPECT_EQ(Paints()[0], (Painted{"area", 120 - kGlyphW, 10, kGlyphW, kGlyphH, 4, 0}));
  EXPECT_EQ(Paints()[1].what, "glyph");
  EXPECT_EQ(Paints()[1].value, static_cast<uint32_t>(kGlyphLinkMarker));
  // Neither focused nor pressed: erased only when asked.
  Paints().clear();
  request.flags = 0;
  DrawableDrawRule(d, context, &request);
  EXPECT_TRUE(Paints().empty());
  request.erase = 1;
  DrawableDrawRule(d, context, &request);
  ASSERT_EQ(Paints().size(), 1u);
  EXPECT_EQ(Paints()[0].style, 4u);
  // With a composition list the rule leaves it to the buffer.
  Paints().clear();
  // The rule only looks at whether a handle is set, so the highlight's own serves. The same
  // focused request that filled an area earlier now paints nothing.
  context.offscreen = d;
  request.flags = kRequestFocused;
  DrawableDrawRule(d, context, &request);
  EXPECT_TRUE(Paints().empty());
}

TEST_F(DrawRulesTest, ARuleIsFilledInItsColourAndAnInputsFrameShowsItsState) {
  HZN32MID rule = Make(kTypeHrule, 0, 30, 100, 2);
  GetHruleData(rule)->colour = 0x123456;
  DrawContext context;
  DrawRequest request;
  DrawableDrawRule(rule, context, &request);
  // A rule is filled with the focused bit in its style even though the request has no flags, so
  // this bit says nothing about focus here.
  EXPECT_EQ(Paints(), (std::vector<Painted>{{"area", 0, 30, 100, 2, kStyleAreaFrame | kStyleFocusedBit, 0x123456}}));

  HZN32MID input = Make(kTypeInput, 4, 8, 60, 18);
  GetInputData(input)->background = 0xFFFFEE;
  GetInputData(input)->style = style;
  struct Case {
    uint16_t flags;
    uint16_t request;
    uint32_t frame;
  };
  const Case cases[] = {
      {0, 0, kStyleAreaFrame | 0x80},
      {0, kRequestFocused, kStyleAreaFrame | 0x80 | 1},
      {0, kRequestPressed, kStyleAreaFrame | 0x80 | 2},
      {kDrawDisabled, 0, kStyleAreaFrame | 0x80 | kStyleDisabledButton},
  };
  for (const Case& c : cases) {
    Paints().clear();
    DrawableAt(input)->m_flags = c.flags;
    request.flags = c.request;
    DrawableDrawRule(input, context, &request);
    ASSERT_FALSE(Paints().empty());
    // The frame is the last thing painted for an input, hence back(). Focus adds 1, a press 2, and
    // a disabled input the disabled-button bit; the colour is the input's own background in all
    // cases.
    EXPECT_EQ(Paints().back(), (Painted{"area", 4, 8, 60, 18, c.frame, 0xFFFFEE})) << c.request;
  }
}

// A button's face is the first thing painted: framed as a control is,
// with the focus and the press in the frame's bits.
TEST_F(DrawRulesTest, AButtonsFaceShowsItsFocusAndPressInItsFrame) {
  HZN32MID button = Make(kTypeSubmit, 4, 8, 40, 20);
  DrawTextInit(&GetImageData(button)->label, "Send");
  // The face has no colour of its own in the drawable: it is asked from the porting layer by
  // style, and the expected value is fetched the same way.
  const uint32_t face = browser_DevOps().DevGetClearColor(static_cast<int>(kStyleButtonFace));
  struct Case {
    uint16_t request;
    uint32_t style;
  };
  // Focus sets two bits, the focused bit and 1, while a press sets 2; together they add up to 3
  // beside the focused bit.
  const Case cases[] = {
      {0, kStyleButtonFace},
      {kRequestFocused, kStyleButtonFace | kStyleFocusedBit | 1},
      {kRequestPressed, kStyleButtonFace | 2},
      {kRequestFocused | kRequestPressed, kStyleButtonFace | kStyleFocusedBit | 3},
  };
  DrawContext context;
  for (const Case& c : cases) {
    Paints().clear();
    DrawRequest request;
    request.flags = c.request;
    DrawableDrawRule(button, context, &request);
    ASSERT_FALSE(Paints().empty());
    EXPECT_EQ(Paints().front(), (Painted{"area", 4, 8, 40, 20, c.style, face})) << c.request;
  }
}

TEST_F(DrawRulesTest, AnImageWithoutPixelsShowsItsPlaceholderAndAlternateText) {
  HZN32MID image = Make(kTypeImage, 0, 0, 120, 20);
  DrawTextInit(&GetImageData(image)->label, "alt");
  int16_t x = 0, y = 0;
  TextBox box{};
  TextStyle font{};
  FontRecordDefault(kTypeImage, 0, &font);
  // The alternate text needs line records like any other run, and the type's default font supplies
  // the style for breaking it.
  DrawTextBreakLines(&GetImageData(image)->label, kNoMID, &x, &y, 100, &font, 0, &box, nullptr, 0, 1, 0, 0, 0);
  DrawContext context;
  DrawRequest request;
  EXPECT_EQ(DrawableDrawRule(image, context, &request), 120);
  bool placeholder = false;
  // Searches the whole record, since the glyph need not be the only thing painted.
  for (const Painted& p : Paints()) placeholder |= p.what == "glyph" && p.value == kGlyphImage;
  EXPECT_TRUE(placeholder);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].text, "alt");
  EXPECT_EQ(Calls()[0].x, kGlyphW + kBufferX);
  // Too narrow for the text beside the glyph: the glyph only.
  Calls().clear();
  // 12 wide leaves 3 beside the 9-wide glyph, too little for the text.
  DrawableAt(image)->m_width = kGlyphW + 3;
  DrawableDrawRule(image, context, &request);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DrawRulesTest, ARunWhoseLineRecordsAreMissingIsNotDrawn) {
  HZN32MID d = Make(kTypeString, 0, 0, 10, 10);
  StringData* s = GetStringData(d);
  DrawTextInit(&s->run, "text");
  // The run claims three lines, but DrawTextBreakLines was never called for it. The rule has to
  // notice that the records are absent and not read them.
  s->run.m_numBreaks = 3;  // no line records behind the count
  DrawContext context;
  DrawRequest request;
  EXPECT_EQ(DrawableDrawRule(d, context, &request), kDrawRuleDone);
  EXPECT_TRUE(Calls().empty());
  s = GetStringData(d);
  // Makes the count agree with the absent records again before TearDown frees the drawable.
  s->run.m_numBreaks = 0;
}

// Goes the whole way from the list to the porting hook, where the other tests call a rule
// directly. The drawable is owned by the list, so it is made with DrawableNew and goes away with
// DispListClear.
TEST_F(DrawRulesTest, TheDisplayListPaintsThroughTheRules) {
  DisplayList dl{};
  DispListRequest r;
  DispListInit(&dl, 0, &r, 0);
  dl.viewport.x = 2;
  dl.viewport.y = 3;
  dl.viewport.height = 100;
  dl.viewport.width = 100;
  HZN32MID d = DrawableNew(nullptr, kTypeCheckBox, 0);
  DrawableHeader* h = DrawableAt(d);
  h->m_x = 4;
  h->m_y = 5;
  h->m_width = kGlyphW;
  h->m_height = kGlyphH;
  ListItemSetup setup;
  setup.checked = 1;
  ListItemCreate(d, setup, kNoMID);
  DispListAddItem(&dl, d);
  dl.viewport.contentHeight = 20;
  // Drawing works from the arrays of visible drawables, so they are rebuilt once the item and the
  // viewport are in place.
  DispListRebuildArrays(&dl);
  Paints().clear();
  DispListDrawAll(&dl, nullptr);
  bool found = false;
  for (const Painted& p : Paints()) {
    if (p.what == "glyph" && p.value == kGlyphCheckOn) {
      found = true;
      // The viewport's corner acts as the origin: 2 + 4 = 6 and 3 + 5 = 8.
      EXPECT_EQ(p.x, 6);
      EXPECT_EQ(p.y, 8);
    }
  }
  EXPECT_TRUE(found);
  DispListClear(&dl, 0, 0);
}

}  // namespace
