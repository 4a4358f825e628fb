// The engine's own memory, text and number utilities: byte copies and
// comparisons, UCS-2 texts (16-bit characters, zero-terminated) and 8-bit
// texts (zero-terminated), number conversions and the semi-octet form of
// telephone numbers. Every function that creates a text allocates it on
// the engine heap (mem_mgr.h); the caller frees it.
#pragma once

#include <cstdint>

// Characters of a telephone number buffer, terminator included.
inline constexpr uint16_t kPhoneNumberChars = 21;
// Characters of a SignedWordToString buffer, terminator included.
inline constexpr uint16_t kSignedWordChars = 12;
// Characters of a FormatOutputString output, terminator included.
inline constexpr uint16_t kFormatOutputChars = 63;

// ---- Memory (byte counts) ----
uint32_t MEM_SET(void* buffer, int value, uint32_t n);
// Forwards, byte by byte: an overlapping copy to a higher address repeats
// the pattern.
uint32_t MEM_CPY(void* destination, const void* source, uint32_t n);
// Handles overlapping areas.
uint32_t MEM_MOV(void* destination, const void* source, uint32_t n);
// The number of leading bytes that are equal (n when all are).
uint32_t MEM_CMP(const void* a, const void* b, uint32_t n);

// ---- Lengths and copies ----
uint16_t GetByteStringLength(const uint8_t* text);
uint16_t GetStringChars(const uint16_t* text);
// n when character n - 1 is not 0, else the text's length.
uint16_t DetermineStringLength(const uint16_t* text, uint16_t n);
// A new text of the first n characters plus a terminator in *out; 1 (and
// null) when out of memory, else 0.
int CreateNullTerminatedString(uint16_t** out, const uint16_t* text, uint16_t n);
// A new copy; null for a null text or when out of memory.
uint16_t* CreateCopyString(const uint16_t* text);
// A new text a followed by b (a null one counts as empty); null when both
// are null or out of memory.
uint16_t* AppendString(const uint16_t* a, const uint16_t* b);
// A new text: `text` (may be null), "(", the decimal digits of n, ")".
uint16_t* AppendNumberInBrackets(const uint16_t* text, uint8_t n);
// 1 when the two texts are equal (a null text counts as empty), else 0.
int StringCompare(const uint16_t* a, const uint16_t* b);
// Index of the first c, or -1.
int FindChar(const uint16_t* text, uint16_t c);

// ---- Conversions ----
// A new UCS-2 text of n widened characters in *out; 2 * n, 0 when out of
// memory.
uint32_t ConvertStringTo16Bit(const uint8_t* text, uint16_t n, uint16_t** out);
// Into destination (n + 1 characters) or a new buffer when it is null;
// terminated; null when out of memory.
uint16_t* Convert8BitStringToUcs2(const uint8_t* text, uint16_t n, uint16_t* destination);
uint8_t* ConvertUcs2To8BitString(const uint16_t* text, uint16_t n, uint8_t* destination);
// Semi-octets of an 8-bit digit text: octet i holds digit 2i low and digit
// 2i + 1 high, 0xF fills the last high half. A given destination takes at
// most the digits of a telephone number buffer (20, in 10 octets); a null
// one is allocated. *count gets the octets (0, and null, when out of
// memory).
uint8_t* Convert8BitPhoneStrToSemiOctet(const uint8_t* digits, uint8_t* destination, uint16_t* count);
// '0' to '9', then 'A' to 'F'; 'F' for 15 and above.
uint16_t DetermineHexCharacter(uint32_t n);
// The decimal text of value in a buffer of kSignedWordChars characters; 1,
// 0 when the heap gives no room for turning the digits round.
int SignedWordToString(int32_t value, uint16_t* buffer);
// 1 when all n characters are digits (16-bit value, wrapping); else 0 and
// value 0.
int StringToUnsignedInteger(const uint16_t* text, uint16_t n, uint16_t* value);
// 1 and the value for an optional sign and digits; 0 for another character
// (value left). A zero character before n ends the text: the value so far
// is stored and 1 returned.
int StringToSignedWord(const uint16_t* text, uint16_t n, int32_t* value);
// 1 and the value for an optional sign, digits, and optionally "." and at
// least one digit, covering exactly n characters; else 0.
int StringToFloatingPoint(const uint16_t* text, uint16_t n, double* value);
uint16_t BinaryToUnsignedInteger(const uint8_t* bytes, uint16_t n);
uint32_t BinaryToUnsignedDword(const uint8_t* bytes, uint16_t n);
int IsDecimalDigit(uint16_t c);
double PowerOfTen(uint16_t n);

// The template with its first "%" replaced by the decimal text of number,
// into an output of kFormatOutputChars characters (cut to fit, always
// terminated).
void FormatOutputString1(uint16_t* output, const uint16_t* format, int32_t number);
// The first number formatted, the result taken as the template for the
// second.
void FormatOutputString2(uint16_t* output, const uint16_t* format, int32_t first, int32_t second);
