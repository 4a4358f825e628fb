// Dialogs and navigation prompts: the dialog kinds of the built-in dialog
// deck, the repost prompt's setting and the secure-transition test.
#pragma once

#include <cstdint>
#include <cstring>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/wml/activation.h"

inline constexpr int32_t kDialogFile = 955;
inline constexpr uint16_t kDialogDeck = 20629;
inline constexpr uint32_t kDialogCodeRepost = 0x20052;
inline constexpr uint32_t kDialogCodeSecure = 0x20051;
// The child slot a navigation dialog is shown in.
inline constexpr int kDialogChild = 3;

// A dialog's record (one handle): the navigation it holds until the
// user answers, the message and its callbacks.
struct DialogRecord {
  HZN32MID iMID;       // the interaction whose navigation waits (kNoMID once cleaned up)
  WMLNavState state;   // with its uses
  HZN32MID request;    // the go's action, with a use
  uint16_t messageId;  // the message text's resource (never 0)
  void (*destroy)(HZN32MID record);
  void (*answer)(int unused, HZN32MID record, int32_t value, int extra);
  void (*cleanup)(HZN32MID record);
};
// The record's copy in and out of its handle (the heap aligns handles to 4
// bytes only).
inline DialogRecord DialogRecordGet(HZN32MID record) {
  DialogRecord r;
  std::memcpy(&r, HZN32GetMIDData(record), sizeof r);
  return r;
}
inline void DialogRecordPut(HZN32MID record, const DialogRecord& r) {
  std::memcpy(HZN32GetMIDData(record), &r, sizeof r);
}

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
// Shows the dialog deck's card for `code` in a new child interaction with
// the record's message as "dialogMsg"; the child owns the record (its end
// runs the record's destroy). Returns 1.
int NavDialogShow(uint32_t code, HZN32MID record);
// A message dialog of `kind` (a dialog code) whose message is the text
// of resource `value`; nothing waits on its answer. Returns 0.
int DialogPost(uint32_t kind, int type, uint32_t value);
// The record of the dialog on screen (kNoMID: none).
HZN32MID NavDialogRecord();
// The dialog page's answer ("(:NavDialogPrompt 1)" / 0): the record's
// answer callback gets `value` and the dialog closes. 1 when a dialog
// took it.
int NavDialogAnswer(int32_t value);
// Hold a post about to be repeated (takes the state's and the action's
// uses) or a go leaving a secure page (adds its own uses) until the user
// answers; 1 when the prompt is shown.
int RepostPromptShow(HZN32MID iMID, WMLNavState* state, HZN32MID action, uint16_t messageId);
int GoSecurePrompt(HZN32MID iMID, WMLNavState* state, HZN32MID action, uint16_t messageId);
// Installs the navigation's prompt entries in the kit's neighbour table.
void NavDialogsInstall();
