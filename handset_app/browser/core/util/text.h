// The kit's small text routines: decimal conversion, tokens, case, bounded
// copies, sorted-table search and strings held in handles. Text is 8-bit
// with the C locale's classes; whole characters come from the porting
// layer's text calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

// ---- Numbers ----
int32_t StringToInt(const char* text);
uint32_t StringToUInt(const char* text);
int IntToDecimal(int32_t value, char* buffer);
int UIntToDecimal(uint32_t value, char* buffer);
uint32_t ParseDigits(const char** cursor);
uint32_t DivMod(uint32_t* value, uint32_t divisor);
int Sign(int32_t value);

// ---- Tokens ----
char* StrSep(char** cursor, const char* delimiters);
char* StrTokNextNonEmpty(char** cursor, const char* delimiters);

// ---- Case and classes ----
char* StringToUpper(char* text);
char* StringToLower(char* text);
const char* op_string_xform_lc(char* buffer, const char* text, size_t length);
void StringFreeTemp(const char* temp);
int CharIsAlnum(int c);
int CharIsPrintable(int c);
int StrStartsWithNoCase(const char* text, const char* prefix);
const char* StrFindNoCase(const char* text, const char* needle);

// ---- Bounded texts ----
size_t StrLenBounded(const char* text, size_t size);
size_t StrCountChars(const char* text, size_t n, size_t* bytes);
void StrCopyBounded(char* buffer, size_t size, const char* text);
void StrAppendBounded(char* buffer, size_t size, const char* text);

// ---- Sorted tables and lists ----
using StrTransform = const char* (*)(char* buffer, const char* text, size_t length);
// Entries of `stride` bytes whose first word points to a text, sorted by
// byte value. The index, or the one's complement of the insertion place.
int StrTableSearch(const void* table, int count, size_t stride, const char* target, int length,
                   StrTransform transform);
int StrListIndex(const char* value, const char* list, char separator);

// ---- Handle strings ----
HZN32MID HandleFromBytes(const void* bytes, int32_t n);
HZN32MID HandleFromBytesMayFail(const void* bytes, int32_t n);
HZN32MID HandleFromString(const char* text);
HZN32MID HandleFromStringN(const char* text, size_t max);
HZN32MID HandleFromInt(int32_t value);
HZN32MID HandleFromUInt(uint32_t value);
HZN32MID HandleDuplicate(HZN32MID mid);
HZN32MID HandleDuplicateMayFail(HZN32MID mid);
HZN32MID HandleStringCopy(HZN32MID mid);
void HandleSetSize(HZN32MID* mid, uint32_t n);
void HandleStringFit(HZN32MID mid);
void HandleStringTrim(HZN32MID mid);
void HandleStringCutInvalid(HZN32MID mid);
int HandleStringCompare(HZN32MID a, HZN32MID b);
int HandleStringsEqual(HZN32MID a, HZN32MID b);
int HandleEqualsString(HZN32MID mid, const char* text);
int HandleEqualsStringNoCase(HZN32MID mid, const char* text);
int HandleStartsWithNoCase(HZN32MID mid, const char* prefix);
int HandleEquals(HZN32MID a, HZN32MID b);
// A handle's text up to its first NUL, bounded by the handle; empty for no handle.
std::string HandleText(HZN32MID mid);
