// The H.323 adaptation's log convention: every line to the system log under
// "Voip" at its level, and on standard output after "<HAL> ERROR[%d] - "
// (levels below 8) or "<HAL> DEBUG[%d] - " (8 and up) while the adaptation's
// debug level is at least the line's level. Levels: 2 and 3 errors,
// 4 warnings, 8 debug, 9 function entry and exit.
#pragma once

#include <cstdint>

// The adaptation's debug level; 0 (printing off) at start.
extern "C" int vHAL_FuncDebug;

void mHAL_Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The octets as a hex dump on standard output while the debug level is at
// least 7.
extern "C" void mHAL_api_hexdump(const uint8_t* bytes, int length);
