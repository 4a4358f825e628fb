// Wi-Fi power save and WMM state: no radio to switch yet, no WMM link.
#include "handset_app/neighbours/voip_neighbours.h"

extern "C" int wlc_set_PM(int) { return 0; }

extern "C" int get_wmm_state(void) { return 0; }
