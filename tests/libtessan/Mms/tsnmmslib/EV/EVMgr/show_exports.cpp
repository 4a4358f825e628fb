// The program's exports the slide show's timers and settings items bind
// to that this test's link does not hold.
#include <cstdint>

uint8_t mmi_melody_level = 0;
uint8_t gv_MMS_NetChanged = 0;
uint8_t gv_ProxySelected = 0;
