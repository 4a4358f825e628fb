// The dialog that a failed request's page opens in: a built-in deck under
// its internal address in the dialog child, the action that waits for its
// answer, and the page's variables while an answer is read.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

// Opens `url` (with "#card" when given) in a new dialog child with the
// variables `vars` (a VarList; the caller keeps its use) and records
// `action` as the one that waits; 1 when the page was asked for.
int RetryDialogOpen(HZN32MID action, const char* url, const char* card, HZN32MID vars);
// The action the open dialog waits with, or kNoMID.
HZN32MID RetryDialogWaiting();
// Forgets the waiting action (the dialog stays until closed).
void RetryDialogForget();
// Forgets the waiting action and closes the dialog.
void RetryDialogClose();
// The variables of the page whose operator runs (kNoMID outside it), and a
// value of them ("" when absent).
void RetryDialogSetPageVars(HZN32MID vars);
const char* RetryDialogPageVar(const char* name);
// Goes to `url` in the root interaction.
void RetryDialogGoInRoot(const char* url);
// The browser's current page request group.
uint8_t RetryDialogCurrentGroup();
