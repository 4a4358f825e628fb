// The kit's formatted output: one engine that writes into a buffer,
// measures, streams through a flush function or grows a handle, with the
// arguments taken through a fetcher. Beside the C conversions, %m prints a
// handle's text, %B and %M hex dumps. Arguments are host words (uintptr_t),
// so pointers keep their width.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

// Options.
inline constexpr unsigned kFmtHandleM = 0x1;    // %m takes a handle
inline constexpr unsigned kFmtMayMeasure = 0x2;  // a null buffer measures
inline constexpr unsigned kFmtNoTerminator = 0x4;
inline constexpr unsigned kFmtTextM = 0x8;  // %m takes a text like %s

// Argument types of the fetcher.
enum KitArgType { kArgChar = 0, kArgInt = 1, kArgLong = 3, kArgText = 5, kArgHandle = 6, kArgPointer = 7 };

using KitArgFetch = uintptr_t (*)(int type, void* cursor);
// Nonzero to go on; called with the full buffer (terminated).
using KitFlush = int (*)(char* buffer, size_t count);

size_t KitFormat(char* buffer, size_t length, unsigned options, const char* format, KitArgFetch fetch, void* cursor,
                 KitFlush flush);

size_t xsnprintf(char* buffer, size_t length, const char* format, ...);
size_t xvsnprintf(char* buffer, size_t length, const char* format, va_list args);
size_t xsprintf(char* buffer, const char* format, ...);
// Argument vectors: one word an argument, advanced by the fetcher.
uintptr_t xsnprintfArgvCB(int type, void* cursor);
size_t xsnprintfArgv(char* buffer, size_t length, const char* format, const uintptr_t* argv);
size_t xsprintfArgv(char* buffer, const char* format, const uintptr_t* argv);
// Word arrays: type 0 takes the top byte of the word's low 32 bits.
uintptr_t rsprintfArgArrayCB(int type, void* cursor);
size_t rsprintfArray(char* buffer, const char* format, const uintptr_t* words);
size_t rsprintfArrayMID(HZN32MID* out, const char* format, const uintptr_t* words);
// Formats into a new handle holding the text and its terminator.
size_t rsprintf(HZN32MID* out, const char* format, ...);

void BrowserDebugPrint(const char* format, const uintptr_t* argv);
void BrowserDebugPutChar(char c);

void HexEncode(const uint8_t* bytes, size_t n, char* out);
// 1 and the byte count, or 0 for a text too long, odd or not hex.
int HexDecode(uint8_t* out, size_t capacity, const char* text, size_t* count);
