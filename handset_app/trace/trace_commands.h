// The trace module's console commands.
#pragma once

// Adds them to the console (and so to the debug shell, before it starts).
void trace_AddConsoleCommands();
