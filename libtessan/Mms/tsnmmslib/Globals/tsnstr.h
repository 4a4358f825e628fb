// The engine's counted strings and its string functions over UCS-2 texts
// (16-bit units ended by a 0 unit, unless a length is given) and 8-bit
// texts. New texts come from the engine heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"

struct MSafeString {
  MmsRelease release;
  uint16_t length;  // bytes, with the 2-byte terminator
  uint16_t* text;
};

// Results of the comparisons that answer "equal" or "not equal".
inline constexpr int kMmsStringsEqual = 710;
inline constexpr int kMmsStringsDiffer = 712;
// ConvertUCS2HexToMByte's answer for a unit that is no hexadecimal digit.
inline constexpr int kMmsNotHexDigit = 19;

MSafeString* MakeSafeString();
MSafeString* MakeSafeStringFromString(const uint16_t* text);
void SafeStringDestructor(void* string);
void StaticSafeStringDestructor(void* string);
int MMS_CompareMSafeStringValue(const MSafeString* a, const MSafeString* b);

uint32_t MMS_GetStringChars(const uint16_t* text);
uint16_t MMS_GetStringBytes(const uint16_t* text);
uint32_t MMS_DetermineStringLength(const uint16_t* text, uint32_t n);
uint16_t MMS_GetByteStringLength(const char* text);
uint32_t MMS_GetCharStringLength(const char* text);
uint32_t MMS_GetVariableByteLength(const char* texts);
uint16_t* MMS_CreateCopyString(const uint16_t* text);
int MMS_CreateNullTerminatedString(uint16_t** out, const uint16_t* source, uint32_t n);
uint16_t* CreateString(uint32_t n);
uint16_t* MMS_AppendString(const uint16_t* a, const uint16_t* b);
uint16_t* MMS_AppendNumberInBrackets(const uint16_t* text, uint32_t number);
char* MMS_CreateCopyCharString(const char* text);
char* MMS_CharStrCpy(char* destination, const char* source);
uint32_t MMS_CharStringCat(char* destination, const char* source);
uint16_t* GetUcs2String(const char* text);
uint16_t* MMS_Convert8BitStringToUcs2(const char* source, uint32_t n, uint16_t* buffer);
uint16_t MMS_ConvertStringTo16Bit(const char* source, uint32_t n, uint16_t** out);
char* MMS_ConvertUcs2To8BitString(const uint16_t* source, uint32_t n, char* buffer);
signed char* ConvertUcs2ToSigned8BitString(const uint16_t* source, uint32_t n, signed char* buffer);
int MMS_StringCompare(const uint16_t* a, const uint16_t* b);
int MMS_UCS2CharStringCompare(const uint16_t* a, const char* b);
int CompareUCS2AndCharStr(const uint16_t* a, const char* b);
int StringNCompare(const uint16_t* a, const char* b, uint32_t n);
int CompareStringPart(const uint16_t* a, const uint16_t* b, uint32_t n);
int CompareCaseInSensitiveStr(const uint16_t* a, const char* b);
int MMS_CompareCharStringValue(const char* a, const char* b, uint32_t n);
void CopyStringPart(const uint16_t* source, uint16_t* destination, uint32_t n);
uint16_t ConvertCharToLowCase(uint16_t unit);
uint16_t* ConvertUcs2StrLowCase(uint16_t* text);
char MMS_ToLower(char c);
uint16_t MMS_ATOI(const char* text);
int MMS_StringToUnsignedInteger(const uint16_t* digits, uint32_t n, uint16_t* value);
int MMS_StringToSignedWord(const uint16_t* text, uint32_t n, int32_t* value);
bool MMS_StringToFloatingPoint(const uint16_t* text, uint32_t n, double* value);
int MMS_SignedWordToString(int32_t value, uint16_t* buffer);
uint16_t MMS_BinaryToUnsignedInteger(const uint8_t* bytes, uint32_t n);
uint32_t MMS_BinaryToUnsignedDword(const uint8_t* bytes, uint32_t n);
int32_t MMS_FindChar(const uint16_t* set, uint16_t unit);
char MMS_DetermineHexCharacter(uint32_t value);
int ConvertUCS2HexToMByte(const uint16_t* unit, uint8_t* out);
// Packs 8-bit digits two to a byte, the first in the low nibble, an odd last
// one with 0xF above it, into `buffer` or a new one; the byte count, 0
// without memory.
uint32_t mms_PackDigitsToBcd(const char* digits, uint32_t length, uint8_t** buffer);
// The pattern with its first "%" replaced by the number in decimal, cut to
// the 126-byte output.
void MMS_FormatOutputString1(char* output, const char* pattern, uint16_t number);
void MMS_FormatOutputString2(char* output, const char* pattern, uint32_t first, uint32_t second);
