// The browser key codes the display list, marking and the drawables handle
// (the low byte of a class-1 event's code).
#pragma once

#include "handset_app/browser/core/ui/ui.h"

inline constexpr int kKeyUp = 210;
inline constexpr int kKeyDown = 211;
inline constexpr int kKeyLeft = 232;
inline constexpr int kKeyRight = 233;
inline constexpr int kKeyVolumeUp = 226;
inline constexpr int kKeyVolumeDown = 227;
inline constexpr int kKeyHome = 242;
inline constexpr int kKeyEnd = 243;
inline constexpr int kKeyTab = 237;
// Closes an input's suggestions and reaches the page's soft keys.
inline constexpr int kKeyLeave = static_cast<int>(kKeyBack);
// The window manager's keys, as the list compares them.
inline constexpr int kListKeySoftLeft = static_cast<int>(kKeySoftLeft);
inline constexpr int kListKeySoftRight = static_cast<int>(kKeySoftRight);
inline constexpr int kListKeySymbol = static_cast<int>(kKeyMenu);
inline constexpr int kListKeyAccept = static_cast<int>(kKeyMenuAlt);
