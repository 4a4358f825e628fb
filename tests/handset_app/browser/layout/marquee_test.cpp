// A marquee's motion from its style values and attributes, and its step
// timer on the kit's timer service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/layout/marquee.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using layout_testing::LayoutFixture;

// Motion starts from a zeroed record, so a field the setup leaves alone reads as 0 in the tests.
class Marquees : public LayoutFixture {
 protected:
  // time and distance are what the setup works from where the style gives no figure. Percentages
  // are taken of the 120, and the font is needed only during the call.
  MarqueeData Motion(const MarqueeValues& v, uint16_t time = 150, uint16_t distance = 4) {
    MarqueeData m{};
    const StyleFont font{"Times New Roman", 12};
    MarqueeSetupValues(&m, v, time, distance, 120, &font);
    return m;
  }
};

TEST_F(Marquees, SpeedFromTheWapPropertyOrTheAttributes) {
  MarqueeValues v;
  // The odd time shows that fast halves by whole numbers: 201 / 2 gives 100. SLOW doubles 150 to
  // 300, so the case of the word doesn't matter.
  v.speed = "fast";
  EXPECT_EQ(Motion(v, 201).stepTime, 100);
  v.speed = "SLOW";
  EXPECT_EQ(Motion(v).stepTime, 300);
  EXPECT_EQ(Motion(v).distance, 4);
  v.speed = "normal";
  // A distance of 0 replaces both figures: the 150 is dropped too, for 200 and 6.
  MarqueeData m = Motion(v, 150, 0);
  EXPECT_EQ(m.stepTime, 200);
  EXPECT_EQ(m.distance, 6);
  MarqueeValues c;
  // A delay under 10 is raised to 10, but 0 counts as no delay given and yields the passed 150.
  c.scrollDelay = "5";
  EXPECT_EQ(Motion(c).stepTime, 10);
  c.scrollDelay = "0";
  EXPECT_EQ(Motion(c).stepTime, 150);
  c.scrollAmount = "10%";
  EXPECT_EQ(Motion(c).distance, 11);  // P(10 x 120)
  c.scrollAmount = "3";
  EXPECT_EQ(Motion(c).distance, 3);
  c.scrollAmount.reset();
  m = Motion(c, 150, 0);
  EXPECT_EQ(m.stepTime, 200);
  EXPECT_EQ(m.distance, 6);
}

TEST_F(Marquees, StyleLoopsAndDirection) {
  MarqueeValues v;
  MarqueeData m = Motion(v);
  EXPECT_EQ(m.style, kMarqueeScroll);
  EXPECT_EQ(m.loops, 0);
  EXPECT_EQ(m.leftToRight, 0);
  v.behavior = "slide";
  m = Motion(v);
  EXPECT_EQ(m.style, kMarqueeSlide);
  EXPECT_EQ(m.loops, 1);  // a slide passes once
  // behavior is still "slide" here: the wap style wins over it.
  v.wapStyle = "Alternate";
  EXPECT_EQ(Motion(v).style, kMarqueeAlternate);
  MarqueeValues classic;
  classic.loop = "-1";
  EXPECT_EQ(Motion(classic).loops, 0);
  classic.loop = "3";
  EXPECT_EQ(Motion(classic).loops, 3);
  MarqueeValues display;
  display.display = "-wap-marquee";
  // Endless is -1 for a display marquee and 0 for a classic one, and without a loop count the
  // display marquee runs once.
  display.wapLoop = "infinite";
  m = Motion(display);
  EXPECT_EQ(m.isDisplayMarquee, 1u);
  EXPECT_EQ(m.loops, -1);
  display.wapLoop.reset();
  EXPECT_EQ(Motion(display).loops, 1);
  MarqueeValues dir;
  dir.direction = "right";
  EXPECT_EQ(Motion(dir).leftToRight, 1);
  // direction still says right, and the wap direction overrules it.
  dir.wapDir = "rtl";
  EXPECT_EQ(Motion(dir).leftToRight, 0);
  dir.wapDir = "LTR";
  EXPECT_EQ(Motion(dir).leftToRight, 1);
}

TEST_F(Marquees, TheEleventhStepTimerIsRefused) {
  TimerServiceCreate();
  TimerFuncInstall(kTimerFuncMarquee2, [](uint32_t, uint32_t) {});
  std::vector<HZN32MID> marquees;
  for (int i = 0; i < 11; ++i) {
    HZN32MID d = DrawableNew(nullptr, kTypeMarquee, 0);
    GetMarqueeData(d)->stepTime = 100;
    // Ten marquees get a timer. The eleventh call is refused and leaves its timer field null.
    DrawableAnimate(d, 1, static_cast<uint32_t>(i));
    marquees.push_back(d);
  }
  for (int i = 0; i < 10; ++i) EXPECT_NE(GetMarqueeData(marquees[static_cast<size_t>(i)])->timer, kNullTimerId);
  EXPECT_EQ(GetMarqueeData(marquees[10])->timer, kNullTimerId);
  DrawableStopAnimation(marquees[0]);
  EXPECT_EQ(GetMarqueeData(marquees[0])->timer, kNullTimerId);
  EXPECT_EQ(DrawableAt(marquees[0])->m_flags & kDrawAnimating, 0);
  EXPECT_EQ(TimerCount(), 9);
  // Freeing a marquee that still runs gives its timer back, so the count falls from 9 to 0.
  for (HZN32MID d : marquees) DrawableFree(d, kNoMID);
  EXPECT_EQ(TimerCount(), 0);
}

}  // namespace
