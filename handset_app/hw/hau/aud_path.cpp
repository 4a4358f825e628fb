// The audio path and volume of the routes HAU applies, each under the DSP
// mutex so the path switch and the volume step reach the device together.
// This handset has no hands-free kit: the hands-free route (the organ the
// melody process asks for its tones) is its loudspeaker.
#include <atomic>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/neighbours/neighbour_services.h"

uint8_t aud_CurrentRoute = 0;
uint8_t aud_CurrentVolume = 0;

namespace {

constexpr uint32_t kAudSleepVoter = 0x4000000;
uint8_t g_forbid_value = 0;
uint8_t g_forbid_state = 0;

class DspLock {
 public:
  DspLock() { hs_Services<HsDspServices>().dsp_mutex_lock(); }
  ~DspLock() { hs_Services<HsDspServices>().dsp_mutex_unlock(); }
  DspLock(const DspLock&) = delete;
  DspLock& operator=(const DspLock&) = delete;
};

// A route without a device path comes from an organ another process
// asked for, so it is reported without counting towards a restart.
void RouteDefence(uint32_t code) { din3_0GeneralDefense(DIN3_NO_BLOCKING, code); }

}  // namespace

extern "C" {

void aud_SelectPathAndVolume(uint8_t route, uint8_t, uint8_t step) {
  const HauDevicePort port = hau_Port();
  {
    DspLock lock;
    switch (route) {
      case kAudRouteHandset:
        port.handset_on();
        port.handset_set_volume(step);
        aud_CurrentVolume = step;
        break;
      case kAudRouteHeadset:
        port.headset_on();
        port.headset_set_volume(step);
        aud_CurrentVolume = step;
        break;
      case kAudRouteLoudspeaker:
      case kAudRouteHandsFree:
        port.spkset_on();
        port.speakerphone_set_volume(step);
        aud_CurrentVolume = step;
        break;
      default:
        RouteDefence(kAudDefRoute);
        break;
    }
  }
  aud_CurrentRoute = route;
}

void aud_SetPathVolume(uint8_t route, uint8_t step) {
  const HauDevicePort port = hau_Port();
  {
    DspLock lock;
    switch (route) {
      case kAudRouteHandset:
        port.handset_set_volume(step);
        aud_CurrentVolume = step;
        break;
      case kAudRouteHeadset:
        port.headset_set_volume(step);
        aud_CurrentVolume = step;
        break;
      case kAudRouteLoudspeaker:
      case kAudRouteHandsFree:
        port.speakerphone_set_volume(step);
        aud_CurrentVolume = step;
        break;
      default:
        RouteDefence(kAudDefVolumeRoute);
        break;
    }
  }
  aud_CurrentRoute = route;
}

void aud_ForbidSleepForAudio(uint8_t value) {
  g_forbid_value = value;
  g_forbid_state = 2;
  dpw0_1SleepModeForbiden(kAudSleepVoter);
}

}  // extern "C"
