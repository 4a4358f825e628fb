// The browser screen's display services over the display toolkit: page 4
// of the screen memory and its lock, the refresh request, the glyphs and
// the font sizes, the current font and the colour theme. Installed by the
// module's initialisation.
#pragma once

struct WuiScreenServices;

// The services, and their installation.
WuiScreenServices wap_ScreenServices();
void wap_InstallScreenServices();
