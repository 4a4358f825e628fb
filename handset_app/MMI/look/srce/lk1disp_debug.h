// The debug shell's "mccstart NAME": an indication to the MMI holding a
// script name (NUL-terminated, at most kLkDebugScriptNameMax bytes) that
// the root stage starts as an event's handler script when the script image
// holds it; a waiting screen gives way to it and comes back after it.
#pragma once

#include <cstddef>

constexpr size_t kLkDebugScriptNameMax = 63;

// Sends the request; false for a name that is empty or too long, or when
// the MMI process does not run yet.
bool lk1_SendStartScriptRequest(const char* name);
// Adds "mccstart" and "cursorhold" to the console and the debug shell.
void lk1_AddConsoleCommands();
