// The services the flash writer takes from other layers: its timers, the
// SIM side's profile switch, the security module's lock word and the
// deletion of the MMS files. The program installs its own at start,
// before the kernel runs; an entry left empty keeps its default: the
// kernel's timers and tick count, and for the services of higher layers
// the least: the switch is clear, the lock word reads 0 and takes
// nothing, no file is deleted.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

namespace eep {

struct FmmServices {
  // As RtkStartTimer, RtkStopTimer and RtkTimerExtractValue (rtk_timer.h).
  int (*start_timer)(RtkTimerId id, uint8_t task, uint32_t ticks, uint8_t flag);
  int (*stop_timer)(RtkTimerId id);
  uint32_t (*timer_left)(RtkTimerId id);
  // gv_SimProfileSwitch: nonzero while the SIM profile process hears of
  // the Wi-Fi profile saves.
  uint8_t (*sim_profile_switch)();
  // sec1_GetLockFlags (the 32-bit security lock word) and
  // sec1_SetLockFlags (sets the given bits when `on` is non-zero, else
  // clears them).
  uint32_t (*get_lock_flags)();
  void (*set_lock_flags)(uint32_t bits, uint8_t on);
  // tfs_DeleteMmsFiles.
  int (*delete_mms_files)();
  // As RtkGetTicks: the timers' tick count.
  uint32_t (*ticks)();
};

// Installs the non-null entries of `services`; the others keep theirs.
// Called while the flash writer does not run.
void FmmInstallServices(const FmmServices& services);
// Puts every entry back to its default.
void FmmResetServices();
// The table in use.
const FmmServices& FmmServicesInUse();

}  // namespace eep
