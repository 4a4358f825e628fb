// The call manager's log layer.
#pragma once

#include <cstdarg>

// One line to the system log under the ident "Voip".
void mLOG_Syslog(int level, const char* text);

// One line of a module's log: to the system log under "Voip" at its level,
// and on standard output as "<prefix>[<level>] - <text>" while the
// module's debug level is above 0 and at least the line's level.
void mLOG_ModuleLine(const int* debug_level, const char* prefix, int level, const char* fmt, va_list ap)
    __attribute__((format(printf, 4, 0)));
