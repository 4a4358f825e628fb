// Wi-Fi power save and WMM state: a power-save request is taken and
// changes nothing; WMM is off.
#include "handset_app/neighbours/voip_neighbours.h"

extern "C" int wlc_set_PM(int) { return 0; }

extern "C" int get_wmm_state(void) { return 0; }
