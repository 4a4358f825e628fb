// Shared by the console's sources.
#pragma once

#include "handset_app/console/console.h"

namespace console {

// Adds the platform's commands (console_commands.cpp), once, before the
// first lookup or addition.
void AddPlatformCommands();
// Adds a built-in command unless one of that name is there.
void AddBuiltIn(const char* name, ConsoleHandler handler);

}  // namespace console
