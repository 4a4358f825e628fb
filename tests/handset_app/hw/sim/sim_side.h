// What the SIM-side tests share: the file-system card of data/sim/card.txt
// and the end of a fixture that ran HSMC on the kernel.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"

namespace sim_testing {

// The text of the file-system card in data/sim/card.txt of the source tree.
inline std::string CardText(const std::string& source_dir) {
  std::ifstream in(source_dir + "/data/sim/card.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// HSMC stopped with its timers (and SAP's with sap), then the kernel and
// its timer device.
inline void StopSimSide(bool sap) {
  hsmc_Stop();
  for (uint32_t id : {HSMC_DISCONNECT_TIMER, HSMC_RESTART_TIMER, HSMC_SLEEP_TIMER, HSMC_RESTARTCMD_TIMER})
    RtkStopTimer(id);
  if (sap) {
    for (uint32_t id : {TIMER_SIM_PRESENCE_DETECTION, TIMER_SIM_SLEEP_MODE}) RtkStopTimer(id);
  }
  RtkStop();
  RtkCloseTimerDevice();
}

}  // namespace sim_testing
