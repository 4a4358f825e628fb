// The browser wait's screen steps over the display toolkit: frames drawn
// over the soft-key bar of page 4, its refresh, its fill with the theme's
// soft-key colour. Installed by the module's initialisation.
#pragma once

struct WuiWaitScreen;

// The steps, and their installation.
WuiWaitScreen wap_WaitScreen();
void wap_InstallWaitScreen();
