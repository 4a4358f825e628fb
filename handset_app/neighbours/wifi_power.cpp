// The WMM state: off.
#include "handset_app/neighbours/voip_neighbours.h"

extern "C" int get_wmm_state(void) { return 0; }
