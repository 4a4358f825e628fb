/*
 * Turns an element's marquee style values and classic marquee attributes into the step time,
 * distance, style, loop count and direction of a marquee drawable. MarqueeSetup gathers the texts
 * and the scroll settings, and MarqueeSetupValues decides from them alone, without looking at the
 * element. The two getters at the end also serve highlight drawables, which keep a similar pair of
 * numbers.
 */
#include "handset_app/browser/layout/marquee.h"

#include <strings.h>

#include <cstring>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/style_values.h"
#include "platform/browserkit/css_engine.h"

namespace {

int IdOf(const char* name) { return CssTableId(name, std::strlen(name)); }

}  // namespace

void MarqueeSetupValues(MarqueeData* m, const MarqueeValues& v, uint16_t scrollTime, uint16_t scrollDistance,
                        int32_t lineWidth, const StyleFont* font) {
  const bool displayMarquee = ValueIs(v.display, "-wap-marquee");
  m->isDisplayMarquee = displayMarquee ? 1 : 0;
  int32_t time = 0, distance = 0;
  if (v.speed.has_value()) {
    time = scrollTime;
    distance = scrollDistance;
    // With a scroll time of 100, "slow" gives 200 and "fast" 50; other words keep 100. The
    // fallback below replaces the time too, so the speed word has no effect when the distance
    // setting is 0.
    if (ValueIs(v.speed, "slow")) time *= 2;
    else if (ValueIs(v.speed, "fast")) time /= 2;
    if (distance == 0) {
      time = kMarqueeFallbackTime;
      distance = kMarqueeFallbackDistance;
    }
  } else {
    distance = v.scrollAmount.has_value()
                   ? StyleParseLength(v.scrollAmount->c_str(), lineWidth, font, kLengthPixels, nullptr, 0, nullptr)
                   : 0;
    time = v.scrollDelay.has_value() ? StyleNumberText(v.scrollDelay->c_str(), 0) : 0;
    // A delay of 1 to 9 is raised to 10, while a missing, zero or negative one takes the setting.
    if (time >= 1 && time <= 9) time = 10;
    else if (time <= 0) time = scrollTime;
    // A delay given by the element survives when only the distance comes from the settings; the
    // fallback pair replaces both.
    if (distance == 0) {
      distance = scrollDistance;
      if (distance == 0) {
        time = kMarqueeFallbackTime;
        distance = kMarqueeFallbackDistance;
      }
    }
  }
  m->stepTime = static_cast<uint16_t>(time);
  m->distance = static_cast<uint16_t>(distance);
  // A present -wap-marquee-style hides "behavior" even when its word is unknown, which then means
  // scroll.
  const std::optional<std::string>& style = v.wapStyle.has_value() ? v.wapStyle : v.behavior;
  m->style = ValueIs(style, "slide") ? kMarqueeSlide : ValueIs(style, "alternate") ? kMarqueeAlternate : kMarqueeScroll;
  const int16_t wapLoop = StyleNumberText(v.wapLoop.has_value() ? v.wapLoop->c_str() : nullptr, kPropMarqueeLoop);
  int32_t loops = wapLoop;
  if (!v.wapLoop.has_value()) {
    loops = StyleNumberText(v.loop.has_value() ? v.loop->c_str() : nullptr, kAttrLoop);
    if (!v.loop.has_value()) {
      // With neither loop value given, a -wap-marquee display takes the number read for the absent
      // property, but slide overrides that with a single run.
      if (displayMarquee) loops = wapLoop;
      if (m->style == kMarqueeSlide) loops = 1;
    }
  }
  // A negative count is kept only for a -wap-marquee display; elsewhere it becomes 0.
  if (loops < 0 && !displayMarquee) loops = 0;
  m->loops = static_cast<int16_t>(loops);
  m->leftToRight = v.wapDir.has_value() ? ValueIs(v.wapDir, "ltr") : ValueIs(v.direction, "right");
}

void MarqueeSetup(HZN32MID drawable, const StyleContext* context, WbxmlPos element, int32_t lineWidth,
                  const StyleFont* font) {
  MarqueeData* m = GetMarqueeData(drawable);
  if (m == nullptr) return;
  MarqueeValues v;
  v.display = StyleValueText(context, element, IdOf("display"));
  v.speed = StyleValueText(context, element, IdOf("-wap-marquee-speed"));
  v.scrollAmount = StyleValueText(context, element, IdOf("scrollamount"));
  v.scrollDelay = StyleValueText(context, element, IdOf("scrolldelay"));
  v.wapStyle = StyleValueText(context, element, IdOf("-wap-marquee-style"));
  v.behavior = StyleValueText(context, element, IdOf("behavior"));
  v.wapLoop = StyleValueText(context, element, kPropMarqueeLoop);
  v.loop = StyleValueText(context, element, kAttrLoop);
  v.wapDir = StyleValueText(context, element, IdOf("-wap-marquee-dir"));
  v.direction = StyleValueText(context, element, IdOf("direction"));
  // Setting 1 is passed as the time and setting 0 as the distance, so the order of these two
  // arguments matters.
  MarqueeSetupValues(m, v, UIGetScrollSetting(1), UIGetScrollSetting(0), lineWidth, font);
}

uint16_t MarqueeFirstLine(HZN32MID drawable) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return 0;
  if (h->m_type == kTypeMarquee) return GetMarqueeData(drawable)->firstLine;
  if (h->m_type == kTypeHighlight) return static_cast<uint16_t>(GetHighlightData(drawable)->first);
  return 0;
}

uint16_t MarqueeSecondValue(HZN32MID drawable) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return 0;
  if (h->m_type == kTypeMarquee) return GetMarqueeData(drawable)->secondValue;
  if (h->m_type == kTypeHighlight) return static_cast<uint16_t>(GetHighlightData(drawable)->second);
  return 0;
}
