// The request manager in the kit: the kit's request submission and
// cancellation, its start and stop, and the socket and request-manager
// event classes, installed in the core's neighbour table.
#pragma once

#include <cstddef>

#include "handset_app/browser/core/base/heap.h"

// Installs the request manager's entries in the core's neighbour table.
void RequestManagerInstall();

// The entries themselves (the kit calls them through its table).
int KitRequestSubmit(HZN32MID kitAction);
// Mode 1 completes the request as cancelled, its answer to the kit
// action's callbacks; mode 0 ends it without notice and releases the use
// that a caller other than a navigation handed to the request.
void KitRequestCancel(HZN32MID kitAction, int mode);
void KitNetStart();
void KitNetStop();
// 1 when the event was the network's.
int KitNetHandleEvent(uint16_t eventClass, uint32_t code);
// Kit actions running in the request manager.
size_t KitRequestsRunning();
