// The board control command "lights": the display backlight supply and the
// LED as the PMU registers drive them.
#pragma once

#include <string>
#include <vector>

namespace plat::devices {

// The readout lines: "backlight on|off", "led on|off", with the register values.
std::vector<std::string> LightsReadout();
void RegisterLightsCommand();

}  // namespace plat::devices
