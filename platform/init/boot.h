// boot: the emulated init. It prepares the root folder, runs the program
// and boots it again when it stops, is asked to stop or reboot.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace plat::init {

struct BootOptions {
  std::string root;                    // --root DIR
  bool realtime = false;               // --realtime, passed to the program
  std::string program = "handset_app"; // --program NAME, beside boot
  // --charging: the board is off on its charger; boot starts the
  // charging-mode program first and the program above once it asks for
  // the normal start.
  bool charging = false;
  // --sim-card PATH: the board's SIM card from this card file under the
  // root folder, passed to the program; the board's default card without.
  std::string sim_card;
  // --flash-size BYTES: the board's emulated flash of /data, kept under the
  // root folder (0: the host disk's figures); -1 leaves the kept one.
  int64_t flash_size = -1;
  // --network HANDSET_PID,AIR_PID: boot enters the handset's network
  // namespace (held by HANDSET_PID) before anything else, keeping a
  // routing socket in the air namespace for the program's WLAN driver.
  pid_t netns_handset = 0;
  pid_t netns_air = 0;
};

// The charging-mode program and its hand-over script.
inline constexpr char kChargingProgram[] = "charge_mode";
inline constexpr char kNormalStartScript[] = "/etc/normal";

// Parses boot's command line. false with a message in *err.
bool ParseBootArgs(int argc, char** argv, BootOptions* opts, std::string* err);

// Runs boot until it is halted (0) or gives up (1).
int RunBoot(const BootOptions& opts);

}  // namespace plat::init
