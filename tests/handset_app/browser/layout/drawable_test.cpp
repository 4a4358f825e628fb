// Drawable records: sizes, the header filled from the layout's pen, typed
// access that refuses another kind, and the release of what a kind holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using layout_testing::Asserts;
using layout_testing::LayoutFixture;

static_assert(sizeof(DrawableHeader) == 40);
static_assert(sizeof(KeyData) == 16 && sizeof(HruleData) == 12 && sizeof(HiddenData) == 8);
static_assert(sizeof(MarqueeData) == 36 && sizeof(BackSoundData) == 72 && sizeof(ButtonData) == 96);
static_assert(sizeof(StringData) == 72 && sizeof(ImageData) == 164 && sizeof(ListSelectData) == 592);

class Drawables : public LayoutFixture {};

TEST_F(Drawables, NewFillsTheHeaderFromThePen) {
  LayoutPen pen;
  pen.x = 5;
  pen.y = 70;
  pen.leftIndent = 3;
  pen.rightLimit = 120;
  pen.elementCount = 9;
  pen.block = 2;
  pen.valign = 4;
  pen.insideMarquee = 1;
  pen.tabIndex = 7;
  HZN32MID d = DrawableNew(&pen, kTypeString, 1234);
  ASSERT_NE(d, kNoMID);
  EXPECT_EQ(HZN32GetMIDSize(d), 40u + 72u);
  const DrawableHeader* h = DrawableAt(d);
  EXPECT_EQ(h->m_type, kTypeString);
  EXPECT_EQ(h->m_x, 5);
  EXPECT_EQ(h->m_y, 70);
  EXPECT_EQ(h->m_lineLeft, 3);
  EXPECT_EQ(h->m_lineRight, 120);
  EXPECT_EQ(h->m_sequence, 9);
  EXPECT_EQ(h->m_valign, 4u);
  EXPECT_EQ(h->m_flags, kDrawInMarquee);
  EXPECT_EQ(h->m_tabIndex, 7);
  EXPECT_EQ(h->m_element, 1234u);
  EXPECT_EQ(DrawableSameBlock(d, 2), 1);
  EXPECT_EQ(DrawableSameBlock(d, 3), 0);
  DrawableFree(d, kNoMID);
}

TEST_F(Drawables, PartSizesByKind) {
  struct {
    uint32_t kind;
    uint32_t size;
  } const sizes[] = {{kTypeMarker, 0},        {kTypeNothing, 0},  {kTypeKey, 16},      {kTypeHrule, 12},
                     {kTypeInputHidden, 8},   {kTypeInputHiddenReset, 8}, {kTypeMarquee, 36}, {kTypeBackSound, 72},
                     {kTypeListItem, 96},     {kTypeRadio, 96},   {kTypeString, 72},   {18, 72},
                     {kTypeImage, 164},       {kTypeSubmit, 164}, {kTypeListSelect, 592}};
  for (const auto& s : sizes) {
    EXPECT_EQ(DrawableDataSize(s.kind), s.size) << s.kind;
    HZN32MID d = DrawableNew(nullptr, s.kind, 0);
    ASSERT_NE(d, kNoMID);
    EXPECT_EQ(HZN32GetMIDSize(d), 40u + s.size) << s.kind;
    DrawableFree(d, kNoMID);
  }
}

TEST_F(Drawables, TypedAccessRefusesAnotherKind) {
  HZN32MID rule = DrawableNew(nullptr, kTypeHrule, 0);
  HZN32MID hidden = DrawableNew(nullptr, kTypeInputHiddenSubmit, 0);
  EXPECT_NE(GetHruleData(rule), nullptr);
  EXPECT_NE(GetHiddenData(hidden), nullptr);
  EXPECT_TRUE(Asserts().empty());
  // A rule's 12 bytes are no string part (72) nor a select's (592).
  EXPECT_EQ(GetStringData(rule), nullptr);
  EXPECT_EQ(GetListSelectData(hidden), nullptr);
  EXPECT_EQ(GetImageData(rule), nullptr);
  EXPECT_EQ(GetBoxData(hidden), nullptr);
  EXPECT_EQ(Asserts(), (std::vector<std::string>{"draw->m_type == kTypeString", "draw->m_type == kTypeListSelect",
                                                 "!\"wrong type\"",
                                                 "draw->m_type == kTypeBackground || draw->m_type == kTypeSpan"}));
  EXPECT_EQ(DrawableRun(rule), nullptr);
  EXPECT_EQ(GetInputEntry(rule), kNoMID);
  EXPECT_EQ(DrawableStringExtra(rule), 0);
  DrawableFree(rule, kNoMID);
  DrawableFree(hidden, kNoMID);
}

TEST_F(Drawables, ReleaseGivesBackWhatAKindHolds) {
  const uint32_t before = HZN32FreeBytes();
  HZN32MID s = DrawableNew(nullptr, kTypeString, 0);
  DrawTextInit(&GetStringData(s)->run, "some text");
  EXPECT_STREQ(DrawTextChars(DrawableRun(s)), "some text");
  DrawableFree(s, kNoMID);
  EXPECT_EQ(HZN32FreeBytes(), before);

  // A marquee's step timer is cancelled with it; a second start while it
  // runs makes no second timer.
  TimerServiceCreate();
  TimerFuncInstall(kTimerFuncMarquee2, [](uint32_t, uint32_t) {});
  HZN32MID m = DrawableNew(nullptr, kTypeMarquee, 0);
  GetMarqueeData(m)->stepTime = 200;
  DrawableAnimate(m, 1, 5);
  const uint32_t timer = GetMarqueeData(m)->timer;
  EXPECT_NE(timer, kNullTimerId);
  DrawableAnimate(m, 1, 5);
  EXPECT_EQ(GetMarqueeData(m)->timer, timer);
  EXPECT_EQ(TimerCount(), 1);
  DrawableRelease(m, kNoMID);
  EXPECT_EQ(GetMarqueeData(m)->timer, 0u);
  EXPECT_EQ(TimerCount(), 0);
  DrawableFree(m, kNoMID);
}

TEST_F(Drawables, CreateMakesStringsAndTheQuietKinds) {
  static std::vector<HZN32MID> appended;
  static int backSound = -1;
  appended.clear();
  LayoutNeighbours n;
  n.DispListAppend = [](HZN32MID, HZN32MID d) {
    appended.push_back(d);
    return static_cast<int>(appended.size()) - 1;
  };
  n.DispListSetBackSound = [](HZN32MID, int index) { backSound = index; };
  n.ElementText = [](uint32_t, int) { return MemNewStringMID("  a link"); };
  layout_InstallNeighbours(n);
  HZN32MID list = MemNewStringMID("list");
  LayoutPen pen;
  pen.rightLimit = 120;
  pen.style.size = 12;
  pen.link = 900;
  int16_t width = -1;
  const int16_t height = DrawableCreate(&pen, 77, 44, list, &width);
  ASSERT_EQ(appended.size(), 1u);
  HZN32MID link = appended[0];
  EXPECT_EQ(DrawableAt(link)->m_type, kTypeString);
  EXPECT_STREQ(DrawTextChars(DrawableRun(link)), "a link");
  EXPECT_EQ(width, W("a link"));
  EXPECT_EQ(height, LineHeight());
  EXPECT_EQ(DrawableAt(link)->m_flags & (kDrawFocusable | kDrawDisabled), kDrawFocusable);
  EXPECT_NE(GetStringData(link)->style.flags & kTextLink, 0u);
  EXPECT_EQ(DrawableElement(link), 900u);
  // The same link in a disabled context: not focusable, drawn greyed.
  pen.contextFlags = kContextDisabled;
  DrawableCreate(&pen, 77, 44, list, nullptr);
  ASSERT_EQ(appended.size(), 2u);
  EXPECT_EQ(DrawableAt(appended[1])->m_flags & (kDrawFocusable | kDrawDisabled), kDrawDisabled);
  pen.contextFlags = 0;
  // Hidden inputs, back sound and markers take no room and are not drawn.
  EXPECT_EQ(DrawableCreate(&pen, 78, kTypeInputHidden, list, nullptr), 0);
  EXPECT_EQ(DrawableAt(appended[2])->m_flags & (kDrawFocusable | kDrawHidden), kDrawHidden);
  EXPECT_EQ(DrawableCreate(&pen, 79, kTypeBackSound, list, nullptr), 0);
  EXPECT_EQ(backSound, 3);
  EXPECT_EQ(DrawableCreate(&pen, 80, kTypeMarker, list, nullptr), 0);
  EXPECT_EQ(DrawableAt(appended[4])->m_flags, kDrawHidden | kDrawMarker);
  EXPECT_EQ(HZN32GetMIDSize(appended[4]), 40u);
  EXPECT_EQ(DrawableCreate(&pen, 81, kTypeNothing, list, nullptr), 0);
  EXPECT_EQ(appended.size(), 5u);
  // Measuring only: nothing is kept.
  const uint32_t before = HZN32FreeBytes();
  EXPECT_EQ(DrawableCreate(&pen, 77, 44, kNoMID, &width), LineHeight());
  EXPECT_EQ(HZN32FreeBytes(), before);
  for (HZN32MID d : appended) DrawableFree(d, list);
  HZN32MemDecUseCount(list);
}

TEST_F(Drawables, CommonQueries) {
  HZN32MID key = DrawableNew(nullptr, kTypeKey, 50);
  GetKeyData(key)->element = 60;
  GetKeyData(key)->focusColour = 0x123456;
  uint32_t colour = 0;
  EXPECT_EQ(DrawableFocusColour(key, &colour), 1);
  EXPECT_EQ(colour, 0x123456u);
  EXPECT_EQ(DrawableElement(key), 60u);
  HZN32MID rule = DrawableNew(nullptr, kTypeHrule, 70);
  EXPECT_EQ(DrawableFocusColour(rule, &colour), 0);
  EXPECT_EQ(DrawableElement(rule), 70u);
  HZN32MID item = DrawableNew(nullptr, kTypeListItem, 0);
  GetButtonData(item)->markerKind = 9;
  GetButtonData(item)->checked = 1;
  GetButtonData(item)->form = 80;
  EXPECT_EQ(DrawableIsCheckable(item), 0);
  DrawableAt(item)->m_flags = kDrawFocusable | kDrawMarked;
  EXPECT_EQ(DrawableIsCheckable(item), 1);
  EXPECT_EQ(DrawableCheckedState(item), 1);
  EXPECT_EQ(DrawableForm(item), 80u);
  EXPECT_EQ(DrawableIsFormatted(item), 0);
  EXPECT_EQ(DrawableTakesKeys(item), 0);
  DrawableInvalidate(kNoMID, 0);
  EXPECT_EQ(Asserts(), (std::vector<std::string>{"!\"This build should not be invalidating\""}));
  for (HZN32MID d : {key, rule, item}) DrawableFree(d, kNoMID);
}

}  // namespace
