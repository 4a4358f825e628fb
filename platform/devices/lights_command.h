// The board control command "lights": the display's light, the backlight
// supply and the LED as the LCD and the PMU registers have them.
#pragma once

#include <string>
#include <vector>

namespace plat::devices {

// The readout lines: "main light on|off (shown|blanked)", then "backlight
// on|off" and "led on|off" with their register values.
std::vector<std::string> LightsReadout();
void RegisterLightsCommand();

}  // namespace plat::devices
