// Converters between the text forms the display toolkit meets: UTF-8 (one
// to three bytes a character), big-endian UCS-2, Latin-1 and the GSM text
// form held by the handset (one byte a character, '@' held as 0x80, a
// character of the extension table held as 0x80 + its escape code).
#pragma once

#include <cstddef>
#include <cstdint>

// Most codes Utf8DecodeString produces (its array takes one more, the 0).
inline constexpr size_t kLkUtf8MaxCodes = 160;
// Work limits of the in-place converters: the UTF-8 or GSM result (with
// its zero byte) and the GSM characters taken before conversion.
inline constexpr size_t kLkCnvResultMax = 324;
inline constexpr size_t kLkCnvGsmCharsMax = 202;
// Latin1ToGsm7Table values above this are not in the basic alphabet.
inline constexpr uint8_t kLkGsmBasicMax = 137;

// GSM code (0 to 0xFF as held) to UCS-2; 0 where no character is held.
extern const uint16_t Gsm7Ucs2Table[256];
// Latin-1 byte to GSM code as held (see kLkGsmBasicMax).
extern const uint8_t Latin1ToGsm7Table[256];

extern "C" {
// Decodes the character at text into *code; returns the bytes taken (1 to
// 3). A stray continuation byte, a lead of 0xF0 or above, or a sequence cut
// by the end of the text gives U+0020 and takes one byte.
uint8_t UTF8DecodeOneChar(const uint8_t* text, uint16_t* code);
}

// Decodes byte_count bytes into codes (room for kLkUtf8MaxCodes + 1) and
// ends them with 0 (not when byte_count is 0); returns the number of codes.
// A sequence cut by byte_count gives U+0020.
size_t Utf8DecodeString(const uint8_t* text, uint16_t* codes, size_t byte_count);

// Converts the UCS-2 text of byte_length bytes in buffer (capacity bytes)
// in place to UTF-8 ended by a zero byte; a 0x0000 unit ends the text. The
// result is cut at a whole character to fit capacity and kLkCnvResultMax.
// Returns the UTF-8 length.
size_t lk_Ucs2BeToUtf8InPlace(uint8_t* buffer, size_t byte_length, size_t capacity);
// The same conversion; returns buffer.
uint8_t* lk_Ucs2BeToUtf8Text(uint8_t* buffer, size_t byte_length, size_t capacity);
// Bytes of a UCS-2 string up to its 0x0000 or 0xFFFF unit.
size_t lk_Ucs2ByteLength(const uint8_t* text);
// Codes of a 0-terminated array before its 0.
size_t lk_Ucs2CharCount(const uint16_t* codes);

// Converts count GSM bytes in buffer (capacity bytes) in place to UTF-8
// ended by a zero byte; returns the UTF-8 length. At most
// kLkCnvGsmCharsMax characters are taken.
size_t lk_Gsm7ToUtf8InPlace(uint8_t* buffer, size_t count, size_t capacity);
// Converts GSM codes held in 16-bit big-endian units (byte_length bytes)
// in place to UTF-8 ended by a zero byte; returns the UTF-8 length.
size_t lk_GsmUnitsToUtf8InPlace(uint8_t* buffer, size_t byte_length, size_t capacity);
// Converts count Latin-1 bytes in buffer (capacity bytes) in place to GSM
// bytes ended by a zero byte; a count of 0 does nothing. Returns the GSM
// bytes written (count cut to capacity - 1).
size_t lk_Latin1ToGsmAlphabet(uint8_t* buffer, size_t count, size_t capacity);
// 1 when every code of the 0-terminated array is Latin-1 and in the basic
// GSM alphabet, else 0.
uint8_t lk_IsUcs2GsmEncodable(const uint16_t* codes);
