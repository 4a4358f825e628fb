// Default forms of the services of neighbour_services.h: no DSCP, the
// DSCP unconverted, no media filter.
// They are weak: the real definitions replace them when they are linked in.
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/neighbour_services.h"

extern "C" {

__attribute__((weak)) int vAUDIO_FuncDebug = -1;

// No DSCP configured.
__attribute__((weak)) int mHAL_init_getDSCPaudio(void) { return 0; }

// Wi-Fi multimedia not in force: the value unchanged.
__attribute__((weak)) int mHAL_api_getWMMConversion(int dscp) { return dscp; }

// No RTCP session to filter for.
__attribute__((weak)) int QosFilterHook(int, int, uint32_t, const unsigned char*, int) {
  return 0;
}

}  // extern "C"
