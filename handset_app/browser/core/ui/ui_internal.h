// Shared inside the window manager.
#pragma once

#include <string>
#include <vector>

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

// A generated page of one card whose options are the items, and its
// opening as an overlay of `kind` (the page's use is taken).
HZN32MID ui_MenuPage(const std::vector<std::string>& items, bool numbered);
void ui_ShowOverlay(HZN32MID deck, uint32_t kind, uint16_t placement);
// The number (from 1) the overlay's focused option picks; 0 none.
int ui_FocusedPick(const UIWindow& w);
// A key on the mode list or the symbol table; `item` the picked item (from
// 1, 0 none).
int ui_EntryOverlayKey(UIWindow& w, int32_t key, int item);

inline constexpr int kTextOk = 6400;
inline constexpr int kTextHelp = 20765;
inline constexpr int kTextSend = 21000;
inline constexpr int kTextDelete = 20970;
inline constexpr int kTextBack = 20997;
inline constexpr int kTextMenu = 21010;
inline constexpr int kTextDismiss = 21011;
inline constexpr int kTextSym = 6675;
inline constexpr int kTextCr = 6677;
inline constexpr int kTextWww = 6682;
inline constexpr int kTextAddressSymbols = 20622;
