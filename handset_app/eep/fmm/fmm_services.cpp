#include "handset_app/eep/fmm/fmm_services.h"

#include "handset_app/rtk/rtk_timer.h"

namespace eep {

namespace {

uint8_t SwitchClear() { return 0; }
uint32_t NoLockFlags() { return 0; }
void TakeNoLockFlags(uint32_t, uint8_t) {}
int DeleteNoFiles() { return 0; }

constexpr FmmServices kDefaults = {RtkStartTimer, RtkStopTimer,    RtkTimerExtractValue, SwitchClear,
                                   NoLockFlags,   TakeNoLockFlags, DeleteNoFiles,        RtkGetTicks};

FmmServices g_services = kDefaults;

template <typename F>
void Take(F& entry, F given) {
  if (given != nullptr) entry = given;
}

}  // namespace

void FmmInstallServices(const FmmServices& s) {
  Take(g_services.start_timer, s.start_timer);
  Take(g_services.stop_timer, s.stop_timer);
  Take(g_services.timer_left, s.timer_left);
  Take(g_services.sim_profile_switch, s.sim_profile_switch);
  Take(g_services.get_lock_flags, s.get_lock_flags);
  Take(g_services.set_lock_flags, s.set_lock_flags);
  Take(g_services.delete_mms_files, s.delete_mms_files);
  Take(g_services.ticks, s.ticks);
}

void FmmResetServices() { g_services = kDefaults; }

const FmmServices& FmmServicesInUse() { return g_services; }

}  // namespace eep
