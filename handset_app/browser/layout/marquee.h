// Marquee drawables: their motion from the marquee style properties or the
// classic marquee attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/style_values.h"

inline constexpr uint32_t kMarqueeScroll = 1;
inline constexpr uint32_t kMarqueeSlide = 2;
inline constexpr uint32_t kMarqueeAlternate = 3;
// Used when the settings give no distance.
inline constexpr uint16_t kMarqueeFallbackTime = 200;
inline constexpr uint16_t kMarqueeFallbackDistance = 6;

// The values a marquee's motion comes from; absent ones are not set.
struct MarqueeValues {
  std::optional<std::string> display;
  std::optional<std::string> speed;         // "-wap-marquee-speed"
  std::optional<std::string> scrollAmount;  // "scrollamount"
  std::optional<std::string> scrollDelay;   // "scrolldelay"
  std::optional<std::string> wapStyle;      // "-wap-marquee-style"
  std::optional<std::string> behavior;
  std::optional<std::string> wapLoop;       // "-wap-marquee-loop"
  std::optional<std::string> loop;
  std::optional<std::string> wapDir;        // "-wap-marquee-dir"
  std::optional<std::string> direction;
};

// Fills the motion fields; scrollTime and scrollDistance are the smooth
// scroll settings, lineWidth the base of a relative "scrollamount".
void MarqueeSetupValues(MarqueeData* marquee, const MarqueeValues& values, uint16_t scrollTime,
                        uint16_t scrollDistance, int32_t lineWidth, const StyleFont* font);
// Reads the element's values and the settings and fills the drawable.
void MarqueeSetup(HZN32MID drawable, const StyleContext* context, WbxmlPos element, int32_t lineWidth,
                  const StyleFont* font);
uint16_t MarqueeFirstLine(HZN32MID drawable);
uint16_t MarqueeSecondValue(HZN32MID drawable);
