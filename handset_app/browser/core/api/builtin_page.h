// The built-in page: one compiled WML deck (a card title, a line of text
// and an accept do) that answers every "internal:" and "device:" URL and
// shows the error pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

extern const uint8_t kBuiltinPage[];
extern const size_t kBuiltinPageSize;

// Serves a go to an "internal:" or "device:" URL with the built-in page;
// 1 when it did.
int BuiltinServiceDispatch(HZN32MID iMID, void* state, HZN32MID action);
// Shows the error page for a message.
void BuiltinErrorPage(HZN32MID iMID, int message);
