/*
 * Answers the "lights" command by combining the LCD device's state with two PMU registers, each
 * turned into one line of text. The sources are read one after another, so the lines are not a
 * single snapshot.
 */
#include "platform/devices/lights_command.h"

#include <memory>

#include "platform/board/control.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/lcd_device.h"

namespace plat::devices {
namespace {

constexpr int kLedRegister = 28;
constexpr int kBacklightRegister = 29;

std::string Line(const char* what, int reg) {
  // Any nonzero value counts as on: 3 in register 28 reads "led on (register 28 = 3)".
  const unsigned v = PmuRegister(reg);
  return std::string(what) + (v != 0 ? " on" : " off") + " (register " + std::to_string(reg) + " = " +
         std::to_string(v) + ")";
}

// The display's own light and whether it shows anything.
std::string MainLine() {
  auto lcd = std::dynamic_pointer_cast<LcdDevice>(plat::board::FindDevice(LcdDevice::kNode));
  // The cast also yields null when no device is found, so the other two lines can still be given
  // without a display.
  if (!lcd) return "main light unknown (no display)";
  const LcdDevice::State s = lcd->GetState();
  return std::string("main light ") + (s.light ? "on" : "off") + (s.blanked ? " (blanked)" : " (shown)");
}

}  // namespace

std::vector<std::string> LightsReadout() {
  return {MainLine(), Line("backlight", kBacklightRegister), Line("led", kLedRegister)};
}

void RegisterLightsCommand() {
  plat::board::RegisterControlCommand(
      "lights", "lights: the display's light, the backlight supply and the LED", [](const std::vector<std::string>& args) {
        if (args.size() != 1) return plat::board::ControlError("usage: lights");
        plat::board::ControlReply r;
        r.lines = LightsReadout();
        return r;
      });
}

}  // namespace plat::devices
