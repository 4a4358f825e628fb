#include "platform/devices/accessory_commands.h"

#include <string>
#include <vector>

#include "platform/board/control.h"
#include "platform/devices/battery_model.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "platform/fs/root_fs.h"

namespace plat::devices {
namespace {

using plat::board::ControlError;
using plat::board::ControlReply;

bool ChargerIn() { return (PmuRegister(kPowerRegister) & kNoExternalPowerBit) == 0; }

ControlReply Plug(const std::vector<std::string>& args, const char* usage, bool (*is_in)(),
                  void (*plug)(bool)) {
  ControlReply r;
  if (args.size() == 1) {
    r.lines.push_back(is_in() ? "in" : "out");
    return r;
  }
  if (args.size() != 2 || (args[1] != "in" && args[1] != "out")) return ControlError(usage);
  plug(args[1] == "in");
  return r;
}

ControlReply BatteryCommand(const std::vector<std::string>& args) {
  ControlReply r;
  if (args.size() == 1) {
    r.lines.push_back(std::to_string(BatteryCountToMv(AdcValue(kBatteryChannel))) + " mV");
    return r;
  }
  uint64_t mv = 0;
  if (args.size() != 2 || !plat::board::ParseUnsigned(args[1], &mv) || mv > 6000) {
    return ControlError("usage: battery [MV] (0 to 6000)");
  }
  SetAdcValue(kBatteryChannel, BatteryMvToCount(static_cast<uint32_t>(mv)));
  return r;
}

// flash: the emulated flash's size and use; flash BYTES sets its size,
// flash free BYTES sets it so that BYTES are free now, flash off leaves the
// host disk's figures.
ControlReply FlashCommand(const std::vector<std::string>& args) {
  ControlReply r;
  const char* usage = "usage: flash [BYTES | free BYTES | off]";
  if (args.size() == 1) {
    r.lines.push_back(std::to_string(plat::fs::FlashSize()) + " bytes, " + std::to_string(plat::fs::FlashUsedBytes()) +
                      " used");
    return r;
  }
  if (args.size() == 2 && args[1] == "off") {
    plat::fs::SetFlashSize(0);
    return r;
  }
  uint64_t bytes = 0;
  const bool free_form = args.size() == 3 && args[1] == "free";
  if ((args.size() != 2 && !free_form) || !plat::board::ParseUnsigned(args.back(), &bytes) || bytes == 0 ||
      bytes > (1ULL << 40))
    return ControlError(usage);
  plat::fs::SetFlashSize(free_form ? plat::fs::FlashUsedBytes() + bytes : bytes);
  return r;
}

}  // namespace

void PlugCharger(bool in) {
  GpioSetLevel(kChargerStateLine, in);
  uint8_t v = PmuRegister(kPowerRegister);
  if (in) {
    GpioSetLevel(kAccessoryKindLine, true);
    PmuSetRegister(kPowerRegister, static_cast<uint8_t>(v & ~kNoExternalPowerBit));
    PmuRaiseInterrupt(kPowerPlugSource);
  } else {
    PmuSetRegister(kPowerRegister, static_cast<uint8_t>(v | kNoExternalPowerBit));
    PmuRaiseInterrupt(kPowerUnplugSource);
  }
}

void RegisterAccessoryCommands() {
  plat::board::RegisterControlCommand("battery", "battery [MV]: read or set the battery voltage", BatteryCommand);
  plat::board::RegisterControlCommand("flash", "flash [BYTES | free BYTES | off]: the emulated flash of /data",
                                      FlashCommand);
  plat::board::RegisterControlCommand(
      "charger", "charger [in|out]: plug or unplug the charger", [](const std::vector<std::string>& args) {
        return Plug(args, "usage: charger [in|out]", ChargerIn, PlugCharger);
      });
  plat::board::RegisterControlCommand(
      "headset", "headset [in|out]: plug or unplug the headset", [](const std::vector<std::string>& args) {
        return Plug(
            args, "usage: headset [in|out]", [] { return !GpioLevel(kHeadsetLine); },
            [](bool in) { GpioSetLevel(kHeadsetLine, !in); });
      });
}

}  // namespace plat::devices
