// WSP value decoders that resume across the chunks of a body, the
// conversions between the message charsets and UCS-2, byte-order and
// byte-string routines of the presentation parser.
#pragma once

#include <cstdint>

#include "platform/msgcodecs/wsp_multipart.h"

// Results of these routines beside 0 and those of the codec
// (wsp::kParseError 701 for an invalid UTF-8 sequence, wsp::kOutOfMemory).
enum WspValueResult : int {
  EMimeError = 714,              // GetCharCount: no terminator; a target is full
  EStringTerminatorFound = 715,  // GetCharCount: terminator found
  EEndOfBuffer = 716,            // the value continues in the next chunk
  EIntValNot = 717,              // a Long-integer length above 30
};

// ---- Decoders. Each reads bytes[0..length) and sets *consumed. ----

// uintvar: *octets is, on entry, the count already read for this value and,
// on return, the count read by this call; at most five octets in all.
int DecodeUintVar(const uint8_t* bytes, uint32_t length, uint32_t* value, uint32_t* octets);

// The text decoders append to an engine-heap buffer (*buffer, null at the
// start of a value), grown as needed and always terminated; *written counts
// the text bytes so far, without the terminator. 0 when the value's end
// was reached, EEndOfBuffer when the bytes ended first, wsp::kOutOfMemory
// when the buffer cannot grow (it is then freed and null).
// Text-string: a leading Quote (127) at the value's start is dropped; up to NUL.
int DecodeTextString(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                     uint32_t* consumed);
// Quoted-string: a leading '"' at the value's start is dropped; up to NUL.
int DecodeQuotedString(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                       uint32_t* consumed);
// Text up to a NUL or ";", the terminator consumed.
int DecodeTextValue(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                    uint32_t* consumed);
// Extension-media and Token-text: up to NUL.
int DecodeExtensionMedia(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                         uint32_t* consumed);
int DecodeTokenText(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                    uint32_t* consumed);

// Integer-value and Long-integer state for one value, zeroed at its start.
struct WspIntState {
  uint8_t started;     // the first octet was read
  uint8_t announced;   // octets of the value (1 for a Short-integer)
  uint8_t read;        // octets of the value read so far
  uint8_t octets[30];  // the value, most significant first
};
// Integer-value: a Short-integer (octet AND 0x7F) or a Long-integer.
int DecodeIntValue(const uint8_t* bytes, uint32_t length, WspIntState* state, uint32_t* consumed);
// Long-integer only.
int DecodeLongInt(const uint8_t* bytes, uint32_t length, WspIntState* state, uint32_t* consumed);
// The low 32 bits of a decoded integer.
uint32_t WspIntValue(const WspIntState& state);

// Bytes up to and including the first NUL within length (status
// EStringTerminatorFound), else length (status EMimeError).
uint32_t GetCharCount(const uint8_t* bytes, uint32_t length, int* status);
uint32_t GetAbsVal(const uint8_t* a, const uint8_t* b);
// Copies a terminated byte string with its terminator; its length.
uint32_t STRING_CPY(uint8_t* target, const uint8_t* source);
// 1 when equal up to their NUL.
int ByteStringComp(const uint8_t* a, const uint8_t* b);
// 1 when equal ignoring the case of ASCII letters, up to a NUL or ";" at
// the same position in both.
int ByteStrCaseInSenComp(const uint8_t* a, const uint8_t* b);

// ---- Conversions to UCS-2. Characters are appended at target[*index], never
// at or beyond capacity (EMimeError when the target is full). ----

struct Utf8Carry {
  int16_t missing;   // bytes still missing from a split sequence
  uint16_t held;     // bytes of it held
  uint8_t bytes[3];
};
// UTF-8 over any number of pieces: 0x00 ends the conversion; one to three
// byte sequences; a four-byte lead, a stray continuation byte or a lead
// without its continuation bytes gives wsp::kParseError. U+FEFF and U+FFFE
// are dropped.
int ConvertUTF8ToUCS2(const uint8_t* bytes, uint32_t length, uint16_t* target, uint32_t* index,
                      uint32_t capacity, Utf8Carry* carry);
// ISO-8859-1; a NUL is stored and ends the conversion.
int Convert8BitToUCS2AndAppend(const uint8_t* bytes, uint32_t length, uint16_t* target, uint32_t* index,
                               uint32_t capacity);
// As the 8-bit form with each byte AND 0x7F.
int Convert7BitToUCS2AndAppend(const uint8_t* bytes, uint32_t length, uint16_t* target, uint32_t* index,
                               uint32_t capacity);
// UTF-16 of one piece: FF FE little-endian, FE FF big-endian (the mark is
// dropped), else big-endian; an odd last byte is dropped.
int ConvertUtf_16ToUCS2(const uint8_t* bytes, uint32_t length, uint16_t* target, uint32_t* index,
                        uint32_t capacity);

struct Utf16Carry {
  uint8_t mark_checked;
  uint8_t little_endian;
  int16_t leftover;   // 0 or 1 byte held from the previous piece
  uint8_t first;
  uint8_t second;
};
// UTF-16 over any number of pieces: the mark is read from the first two
// bytes of the text, a byte left over at a piece's end joins the next
// piece's first byte; an odd last byte of the text stays in the carry.
int ConvertUtf_16ToUCS2_MultipleParts(const uint8_t* bytes, uint32_t length, uint16_t* target,
                                      uint32_t* index, uint32_t capacity, Utf16Carry* carry);

// ---- UCS-2 to UTF-8: three bytes per character always suffice. ----
void ConvertUCS2ToUtf_8(const uint16_t* characters, uint32_t count, uint8_t* target, uint32_t* written);
void EncIn2ByteUtf(uint16_t character, uint8_t* out);
void EncIn3ByteUtf(uint16_t character, uint8_t* out);
uint16_t Extract2ByteUTF8(const uint8_t* bytes);
uint16_t Extract3ByteUTF8(const uint8_t* bytes);
uint8_t GetLsbByte(uint16_t character);
uint8_t GetMsbByte(uint16_t character);

// ---- Byte order ----
// 1 when this host stores the low byte first.
int IsLittleEndian();
// Copy count bytes into target, reversed when the host's order differs.
void ReadBigEndianDataToHostOrder(uint32_t count, const uint8_t* bytes, uint8_t* target);
void ReadLittleEndianDataToHostOrder(uint32_t count, const uint8_t* bytes, uint8_t* target);
