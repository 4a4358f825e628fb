// Shared inside the window manager.
#pragma once

#include <string>

#include "handset_app/browser/core/ui/ui.h"

// A window's document, released (unlocked when inside the bracket) or set.
void ui_ReleaseDocument(UIWindow& w);
void ui_SetWindowDocument(UIWindow& w, HZN32MID deck);
void ui_Release(KitMID& field);
void ui_CreateOffscreenBuffer();
void ui_FreeOffscreenBuffer();
void ui_StopTimers();
// A kit text by resource id: the porting layer's, else the kit's own
// resource, else the built-in English text.
std::string ui_Text(int id);
// Whether a device object may be read for a soft key's visibility.
bool ui_ValidforObjectAllowed(const char* name);
// Activates soft-key entry k of the top window (k >= 1).
void ui_ActivateEntry(int entry, int focused);
// Activates what soft key n (1 the left) stands for.
void ui_ActivateSoftkey(int n);

inline constexpr int kTextOk = 6400;
inline constexpr int kTextHelp = 20765;
inline constexpr int kTextSend = 21000;
inline constexpr int kTextDelete = 20970;
inline constexpr int kTextBack = 20997;
inline constexpr int kTextMenu = 21010;
inline constexpr int kTextDismiss = 21011;
