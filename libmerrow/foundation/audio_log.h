// The audio log convention: every line to the system log under "Voip" at
// its level, and on standard output after "<AUDIO> DEBUG[%d] - " (levels 7
// and up) or "<AUDIO> ERROR[%d] - " when the audio debug level is at least
// the line's level.
#pragma once

// The audio debug level; -1 (printing off) at start.
extern "C" int vAUDIO_FuncDebug;

void mAAL_Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The same with the debug prefix whatever the level.
void mAAL_LogDebugPrefix(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
