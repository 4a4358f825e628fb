// The retry pages' side of the browser: the request manager's failure
// pages open in the navigation layer's dialog, and the pages' operators
// RequestManager:Retry and :Cancel reach the request manager.
#pragma once

#include <cstdint>

// The operators' answer as the expression layer takes it (1 when taken)
// from the request manager's result (0 done, 1 not a number).
int RetryOperatorAnswer(int result);
// Installs the entries; the kit's start calls it after the dialogs.
void RetryPageEntriesInstall();
