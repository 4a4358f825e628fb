// The call manager's hook state: on hook until the front end keeps it.
#include "handset_app/neighbours/voip_neighbours.h"

extern "C" int OffHook(void) { return 0; }
