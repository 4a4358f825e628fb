// Per-character maps between the MMI's 8-bit text code, ASCII and the GSM
// 7-bit default alphabet, the output size of a text in a target coding,
// the export coding of a 16-bit text and small byte-sequence tests.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of a map, per character; a conversion gives the highest met.
// 2 and above is a failed conversion.
constexpr uint8_t kCnvMapExact = 0;
constexpr uint8_t kCnvMapApproximated = 1;
constexpr uint8_t kCnvMapNotRepresentable = 2;  // '?' written, the conversion goes on
constexpr uint8_t kCnvMapOutOfRange = 9;        // the conversion stops

// Codings of the length measures: one byte per character (1, 2, 3, 8,
// 11), UCS-2 (4), UCS-2 with a byte-order mark (5), UTF-8 (7).
constexpr uint8_t kCnvCodingUcs2 = 4;
constexpr uint8_t kCnvCodingUcs2Bom = 5;
constexpr uint8_t kCnvCodingUtf8Text = 7;
constexpr uint8_t kCnvCodingLatin1 = 8;
// Text kinds: coded characters, or WSP variable-length integers.
constexpr uint8_t kCnvKindText = 0;
constexpr uint8_t kCnvKindUintvar = 1;

// Export encodings.
constexpr uint8_t kCnvExportPlain = 0;
constexpr uint8_t kCnvExportQuotedPrintable = 4;

struct CnvMapEntry {
  uint8_t ch;
  uint8_t result;
};
extern const CnvMapEntry kCnvAsciiToMmi[256];
extern const CnvMapEntry kCnvMmiToAscii[256];
extern const CnvMapEntry kCnvGsmToAscii[256];

// `length` when both arguments are given, else 0.
size_t cnv_CheckTextLength(const uint8_t* text, size_t length);

// Map `in` into `out` (room for `maximum` bytes); *out_length gets the bytes
// written. The result is the highest map result met, or kCnvOutputFull
// (4) when the output had no room for the whole text.
uint8_t cnv_AsciiToMmiText(const uint8_t* in, size_t in_length, uint8_t* out, size_t* out_length, size_t maximum);
uint8_t cnv_MmiTextToAscii(const uint8_t* in, size_t in_length, uint8_t* out, size_t* out_length, size_t maximum);
uint8_t cnv_Gsm7ToAscii(const uint8_t* in, size_t in_length, uint8_t* out, size_t* out_length, size_t maximum);

// Output units the character at `at` (of `available` bytes) takes in the
// target coding: 1, 2, or 0 for an error; *byte_length gets its bytes in
// the source (0 on an error). With `error` set, 0.
int cnv_CharCodedLength(const uint8_t* at, size_t available, uint8_t source, uint8_t kind, uint8_t target,
                        bool error, size_t* byte_length);
// Output units the text needs in the target coding, at most `maximum`.
size_t cnv_CountCodedLength(const uint8_t* text, size_t byte_length, uint8_t source, uint8_t kind, uint8_t target,
                            bool error, size_t maximum);

// The charset (8 ISO-8859-1 or 7 UTF-8) and encoding (0 or 4) of a counted
// 16-bit text (2-byte big-endian character count, bit 15 ignored, then the
// characters); 1 for a missing argument, else 0.
int cnv_ChooseExportCoding(const uint8_t* counted, uint8_t* charset, uint8_t* encoding);
// 3 when the byte must be quoted (below 0x20 but TAB, 0x7F..0xA0, '='), else 1.
int cnv_NeedsQuoting(uint8_t byte);
// Writes the UTF-8 bytes of `ch` at `out` (up to `end`); the byte count, 0
// when they do not fit.
size_t cnv_Ucs2CharToUtf8(uint16_t ch, uint8_t* out, const uint8_t* end);
int cnv_Ucs2Utf8Length(uint16_t ch);
// 1 to 4 for a lead byte, 0 (an error) for others.
int cnv_Utf8SequenceLength(uint8_t lead);
// Bytes of the WSP variable-length integer at `bytes` (of `length`): the
// bytes with bit 7 set and the first without; 0 when it does not end
// within `length`.
size_t cnv_UintvarLength(const uint8_t* bytes, size_t length);
