/*
 * Lets board control commands read and change the emulated battery, flash, charger and headset.
 * Each handler receives the split command line with the command's own name at index 0, so a size
 * of 1 means a query. Handlers act on the emulated ADC, GPIO, PMU and flash settings and answer
 * with a reply that holds lines or an error. RegisterAccessoryCommands must run before the
 * commands can be used.
 */
#include "platform/devices/accessory_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// The register bit is inverted: clear means power is present.
bool ChargerIn() { return (PmuRegister(kPowerRegister) & kNoExternalPowerBit) == 0; }

// Shared by the charger and headset commands, which differ in how they read and set their state.
// Anything but exactly "in" or "out" gives the usage error and changes nothing.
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
    // The voltage is kept as an ADC count, so a query reports what that count converts back to.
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

// The file that "flash fill" writes: other files' room on the flash.
constexpr char kFillFile[] = "/data/fill";

uint64_t FileBlocksBytes(const struct stat& st) {
  const uint64_t b = plat::fs::kFlashBlockBytes;
  // Rounds up to whole blocks, as space is taken on the flash: 1 byte counts as one block, 0 bytes
  // as none.
  return (static_cast<uint64_t>(st.st_size) + b - 1) / b * b;
}

// Fills the emulated flash with kFillFile (sparse on the host) until at most
// `free_bytes` are free on it.
ControlReply Fill(uint64_t free_bytes) {
  const uint64_t size = plat::fs::FlashSize();
  if (size == 0) return ControlError("flash fill: no emulated flash (flash BYTES first)");
  struct stat st {};
  const uint64_t filler = plat::fs::Lstat(kFillFile, &st) == 0 && S_ISREG(st.st_mode) ? FileBlocksBytes(st) : 0;
  // The old filler's blocks are left out, so a repeated fill sizes the file afresh instead of
  // adding to it. The min keeps the unsigned subtraction from wrapping.
  const uint64_t others = plat::fs::FlashUsedBytes() - std::min(filler, plat::fs::FlashUsedBytes());
  const uint64_t b = plat::fs::kFlashBlockBytes;
  const uint64_t room = size / b * b;
  // The comparison keeps the subtraction from going below zero. Rounding up favours less free
  // space: with room for 100 blocks, 30 used by others and 19.5 to stay free, 50.5 becomes 51
  // blocks, leaving 19.
  const uint64_t want = others + free_bytes >= room ? 0 : (room - others - free_bytes + b - 1) / b * b;
  if (want == 0) {
    plat::fs::Unlink(kFillFile);
    return {};
  }
  const int fd = plat::fs::Open(kFillFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return ControlError(std::string("flash fill: cannot open ") + kFillFile + ": " + std::strerror(errno));
  // The file is opened without truncation, and this sets its length whether it has to grow or
  // shrink.
  const int rc = ftruncate(fd, static_cast<off_t>(want));
  // Saved at once, because close may change errno before the message is built.
  const int e = errno;
  close(fd);
  if (rc != 0) return ControlError(std::string("flash fill: ") + std::strerror(e));
  return {};
}

// flash: the emulated flash's size and use; flash BYTES sets its size,
// flash free BYTES sets it so that BYTES are free now, flash off leaves the
// host disk's figures; flash fill BYTES writes a file that leaves at most
// BYTES free, flash empty removes it.
ControlReply FlashCommand(const std::vector<std::string>& args) {
  ControlReply r;
  const char* usage = "usage: flash [BYTES | free BYTES | fill BYTES | empty | off]";
  if (args.size() == 1) {
    r.lines.push_back(std::to_string(plat::fs::FlashSize()) + " bytes, " + std::to_string(plat::fs::FlashUsedBytes()) +
                      " used");
    return r;
  }
  if (args.size() == 2 && args[1] == "off") {
    plat::fs::SetFlashSize(0);
    return r;
  }
  if (args.size() == 2 && args[1] == "empty") {
    // A filler that is already gone counts as success.
    if (plat::fs::Unlink(kFillFile) != 0 && errno != ENOENT)
      return ControlError(std::string("flash empty: ") + std::strerror(errno));
    return r;
  }
  uint64_t bytes = 0;
  const bool free_form = args.size() == 3 && args[1] == "free";
  const bool fill_form = args.size() == 3 && args[1] == "fill";
  // A size of 0 is refused because it is the value "off" sets, while "fill 0" is valid and asks
  // for no free space. "flash free" without a number ends here too, as "free" does not parse.
  if ((args.size() != 2 && !free_form && !fill_form) || !plat::board::ParseUnsigned(args.back(), &bytes) ||
      bytes > plat::fs::kMaxFlashBytes || (bytes == 0 && !fill_form))
    return ControlError(usage);
  if (fill_form) return Fill(bytes);
  // The free form adds the bytes in use now; files written later eat into that space.
  plat::fs::SetFlashSize(free_form ? plat::fs::FlashUsedBytes() + bytes : bytes);
  return r;
}

}  // namespace

// The lines and the register change before the interrupt is raised, so a handler that reads them
// finds the new state. Other bits of the register are kept: 0x13 becomes 0x11 on plugging and 0x13
// again on unplugging. The present state is not checked, so plugging twice raises the interrupt
// twice.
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
  plat::board::RegisterControlCommand(
      "flash", "flash [BYTES | free BYTES | fill BYTES | empty | off]: the emulated flash of /data", FlashCommand);
  plat::board::RegisterControlCommand(
      "charger", "charger [in|out]: plug or unplug the charger", [](const std::vector<std::string>& args) {
        return Plug(args, "usage: charger [in|out]", ChargerIn, PlugCharger);
      });
  plat::board::RegisterControlCommand(
      "headset", "headset [in|out]: plug or unplug the headset", [](const std::vector<std::string>& args) {
        // The headset line is active low, so both the query and the setter invert it.
        return Plug(
            args, "usage: headset [in|out]", [] { return !GpioLevel(kHeadsetLine); },
            [](bool in) { GpioSetLevel(kHeadsetLine, !in); });
      });
}

}  // namespace plat::devices
