// Conversions between UTF-8, 16-bit UCS-2 characters (native order) and
// the GSM 7-bit default alphabet: the exported UTF-8 converters, the UTF-8
// character stepping, the GSM mapping and 7-bit packing, the SIM record
// scheme and the room left in a predictive editor. Stateless; any thread.
//
// The handset 8-bit alphabet: 0x01..0x7F GSM default codes, 0x80 for '@'
// (GSM code 0) so the text stays NUL-terminated, 0x80 | code for an
// extension character.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kGsmNotRepresentable = 0xFFFF;
inline constexpr uint16_t kGsmEscape = 0x1B;
inline constexpr uint8_t kGsmNoEquivalent = 0x8A;  // Latin-1 table marker
inline constexpr uint8_t kGsm8At = 0x80;
inline constexpr uint8_t kSimSchemeNone = 255;

// GSM default code (0..127) to UCS-2, escape read as a space.
extern const uint16_t kGsmDefaultToUcs2[128];
// Bytes of the longest part of the text (up to its NUL) that fits in max
// bytes and ends between two characters.
size_t cnv_Utf8FitLength(const char* text, size_t max);
// Latin-1 to GSM: a code, 0x80 | extension code, or kGsmNoEquivalent.
uint8_t cnv_Latin1ToGsm(uint8_t c);
// The extension character of an escape code (a space where none).
uint16_t cnv_GsmExtensionToUcs2(uint8_t code);

extern "C" {

int UCS2toUTF8(const uint16_t* text, int n, uint8_t* out);
int UCS2toUTF8byLen(const uint16_t* text, int n, uint8_t* out, int budget);
int UTF8toUCS2(const uint8_t* text, int length, uint16_t* out);
int UTF8toUCS2byLen(const uint8_t* text, int length, uint16_t* out, int limit);
int UTF8NextChar(uint16_t* out, const uint8_t* text);
const uint8_t* UTF8SkipChar(const uint8_t* text, int* length);
int GetUTF8CharLen(const uint8_t* text);
int GetNbUTF8Char(const uint8_t* text, int n);
int Latin1toUCS2(uint16_t* out, const uint8_t* text, int n);

uint16_t UCS2toGSMChar(uint16_t c);
uint16_t UCS2toGSM8Char(uint16_t c);
uint16_t CheckGSMAlphabet(const uint16_t* text, int count);
uint16_t GetGSMLength(const uint16_t* text, int n, int* length);
int UCS2toGSMPacked(uint8_t* out, const uint16_t* text, int limit, int count, int mode);
int Latin1toGSMPacked(uint8_t* out, const uint8_t* text, int limit, int length, int mode);
uint8_t GetSimUCS2Scheme(const uint16_t* text, int count, uint16_t* base);
int GetRemainingRoom(const uint16_t* text, int n, int capacity, int type);

// The GSM 7-bit code of a character (0x1Bnn for an extension character),
// 0xFFFF when it has none; 0xFFFF when some character of the text (count
// characters, 0: up to its 0) has none, else another value.
uint16_t ucs2_ToGsm7Code(uint16_t c);
uint16_t ucs2_IsGsm7Text(const uint16_t* text, int count);

}  // extern "C"
