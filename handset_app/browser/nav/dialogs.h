// Dialogs and navigation prompts: the dialog kinds of the built-in dialog
// deck, the repost prompt's setting and the secure-transition test.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int32_t kDialogFile = 955;
inline constexpr uint16_t kDialogDeck = 20629;
inline constexpr uint32_t kDialogCodeRepost = 0x20052;
inline constexpr uint32_t kDialogCodeSecure = 0x20051;
inline constexpr uint16_t kMessageRepost = 0x6800;

// The card of a dialog code: "info" (kind 0 and every code below
// 0x10000), "error" (1), "confirm" (2); null for another kind (reported).
const char* NavDialogKind(uint32_t code);
// 1 unless "ui:RepostPrompt" holds "OFF".
int RepostPromptEnabled();
// -1 when a go from a page at `currentUrl` (security level `level`) to
// `targetUrl` leaves a secure page for a non-secure address, else 0.
// "device:home" stands for `homeUrl` (null: 0).
int GoSecureTransitionUrls(const char* currentUrl, int level, const char* targetUrl, const char* homeUrl);
// The same for a go of the interaction to `url`, the home page from its
// setting.
int GoSecureTransition(HZN32MID iMID, HZN32MID url);
// Installs the navigation's prompt entries in the kit's neighbour table.
void NavDialogsInstall();
