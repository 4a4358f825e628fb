// The call manager's hook state: always on hook.
#include "handset_app/neighbours/voip_neighbours.h"

extern "C" int OffHook(void) { return 0; }
