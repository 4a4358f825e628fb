// The browser kit's text services in the handset's native character set
// (settings block 4866: GSM 7-bit 1, US-ASCII 3, Latin-1 4, UTF-8 106):
// character length, previous character, line breaks, classes, case, and
// conversion to and from UTF-8 (a null output asks the length).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/eep/image/catalogue_blocks.h"

struct BrowserDevOps;

inline constexpr uint8_t kSetGsm = 1;
inline constexpr uint8_t kSetAscii = 3;
inline constexpr uint8_t kSetLatin1 = 4;
inline constexpr uint8_t kSetUtf8 = 106;

// Per-character status codes.
inline constexpr int kTextConverted = kDevTextConverted;
inline constexpr int kTextNoForm = 5;
inline constexpr int kTextBadSource = 6;
inline constexpr int kTextBadTarget = 7;
inline constexpr int kTextBadArguments = 10;

inline constexpr uint16_t kNativeCharsetBlock = eep::block::HEE_WAP_DATA_CHARACTER_SET;
inline constexpr int kGsmGreekCount = 6;
extern const uint8_t kGsmToLatin1[256];
extern const uint8_t kLatin1ToGsm[256];
extern const uint16_t kGsmGreek[kGsmGreekCount][2];

// Decodes one character of `set` from text[0..length): its code (a byte,
// or UCS-2 for UTF-8) and length; a status. A bad or cut UTF-8 sequence
// is status 5 with length 1.
int wui_DecodeChar(const uint8_t* text, size_t length, uint8_t set, uint16_t* code, size_t* used);
// Converts a whole text; the status of the last character. *outLength is
// the bytes written (or that would be written, with a null output).
int wui_ConvertText(const uint8_t* source, size_t length, uint8_t sourceSet, uint8_t* output, size_t* outLength,
                    uint8_t targetSet);
size_t wui_MeasureText(const uint8_t* source, size_t length, uint8_t sourceSet, uint8_t targetSet);

uint16_t DevGetNativeCharset();
uint16_t DevITextCharLen(const char* text);
const char* DevITextPrevChar(const char* current, const char* start);
int DevITextNextBreak(const char* text, int32_t bytes);
int DevITextIsSpace(const char* text);
int DevITextIsDigit(const char* text);
int DevITextIsAlpha(const char* text);
int DevITextToUpper(const char* text, char* out, int32_t* outLength);
int DevITextToLower(const char* text, char* out, int32_t* outLength);
int DevITextConvertFromUTF8(const char* text, int32_t bytes, char* out, int32_t* outLength);
int DevITextConvertToNative(int charset, void* unused, const char* in, int32_t inLength, char* out, int32_t* outLength);
int DevITextConvertFromNative(int charset, void* unused, const char* in, int32_t inLength, char* out,
                              int32_t* outLength);
void DevITextConversionContextRelease(void* context);
// Opens a conversion between `charset` and the native set: 1 when the
// set is one of the tables' own or glibc's iconv knows its name.
int wctr_DevITextConversionContextInit(int charset, int toNative, DevITextContext* context);

// Fills the text entries of the kit's porting table.
void wctr_TextServicesFill(BrowserDevOps* ops);
