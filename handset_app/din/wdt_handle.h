// The one open handle of /dev/watchdog and its requests, below both the
// watchdog service and the defence's last-resort reset.
#pragma once

// Opens /dev/watchdog once and keeps the handle: false when it cannot be
// opened (an open handle is kept as it is).
bool wdt_OpenHandle();
// One ioctl on the kept handle: false when the device refuses it.
bool wdt_Request(unsigned long request);
// The handle of the open device, or -1.
int wdt_Handle();
// Closes the handle again (end of program, tests).
void wdt_Close();
