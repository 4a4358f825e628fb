// The watchdog service over /dev/watchdog. The program sets no period: the
// device keeps its own. Each call is one ioctl on the shared handle; a
// failure is a blocking defence.
#pragma once

#include "handset_app/din/wdt_handle.h"

extern "C" {

// Opens /dev/watchdog and keeps the handle (-1 before).
void wdt_Open(void);
// Restarts the watchdog's period.
void din2_29StartWDTTimer(void);
void wdt_Enable(void);
void wdt_Disable(void);
// The last-resort reset of the board (din3_ForceReset).
void wdt_ForceReset(void);

}  // extern "C"
