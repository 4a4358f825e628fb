// The kit's debug print: formats into the print buffer of the early
// globals and writes through the porting layer's debug log.
#pragma once

void BrowserDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
