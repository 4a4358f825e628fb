// The QoS log convention: every line to the system log under "Voip" at its
// level, and on standard output after "<QOS> DEBUG[%d] - " (levels 5 and up)
// or "<AUDIO> ERROR[%d] - " (levels up to 4) when the QoS debug level is at
// least the line's level.
#pragma once

#include <cstddef>

// The QoS debug level; 0 (printing off) at start.
extern "C" int vQOS_FuncDebug;

void mQOS_Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// A debug dump of a byte range on standard error, only when the QoS debug
// level is above 7.
void HexDump(const void* address, unsigned long length);
