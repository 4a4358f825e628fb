// The program's clock rate for the call manager: 1000 ticks per second.
#include "handset_app/neighbours/voip_neighbours.h"

extern "C" int sysClkRateGet(void) { return 1000; }
