// Board control commands of the battery and the connectors: "battery"
// sets the battery voltage, "charger" and "headset" plug and unplug.
#pragma once

namespace plat::devices {

// PMU register 4 bit 1 is set while no external power is connected;
// GPIO line 6 is high for a charger (low: the other accessory); GPIO line
// 30 is low while a headset is plugged.
constexpr int kPowerRegister = 4;
constexpr unsigned kNoExternalPowerBit = 0x02;
constexpr int kPowerPlugSource = 8;
constexpr int kPowerUnplugSource = 9;
constexpr int kAccessoryKindLine = 6;
constexpr int kHeadsetLine = 30;

// Plugs or unplugs the charger: the power register, the accessory line,
// the charger's state line (charging while plugged) and the interrupt.
void PlugCharger(bool in);

void RegisterAccessoryCommands();

}  // namespace plat::devices
