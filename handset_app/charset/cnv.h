// Character-set conversion into counted UCS-2 strings, the wide-script
// test, the 64-symbol file-name encoding and the user-interface language
// names.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of the converter.
constexpr uint8_t kCnvDone = 0;
constexpr uint8_t kCnvOutputFull = 4;
constexpr uint8_t kCnvMalformed = 6;
constexpr uint8_t kCnvBadCoding = 7;
constexpr uint8_t kCnvOutOfRepertoire = 9;
constexpr uint8_t kCnvBadCharset = 10;
constexpr uint8_t kCnvNoData = 14;

// Source character sets.
constexpr uint8_t kCnvSetUcs2 = 4;
constexpr uint8_t kCnvSetUtf8 = 7;
constexpr uint8_t kCnvSetLatin1 = 8;

// Transfer coding flags.
constexpr uint8_t kCnvCodingUtf8 = 2;
constexpr uint8_t kCnvCodingQp = 4;
constexpr uint8_t kCnvCodingBackslash = 16;

// Reads one character from in[0..length). Sets *used to the input bytes
// taken and *produced to the bytes of the character (2, or 0 when the
// bytes stand for nothing); returns a result code.
using CnvReader = uint8_t (*)(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                              size_t* produced);
// Maps the character in place or refuses it with a result code.
using CnvChecker = uint8_t (*)(uint16_t* ch);
// Stores the character into out[0..room) and returns the bytes written (0
// when it does not fit).
using CnvWriter = size_t (*)(uint8_t* out, size_t room, uint16_t ch);

struct CnvTable {
  CnvReader reader;
  CnvChecker checker;
  CnvWriter writer;
};

// The converter loop: writes into output (capacity bytes) and sets
// *out_length to the bytes written (0 after a failure).
uint8_t cnv_ConvertCore(const uint8_t* input, size_t input_length, uint8_t* output,
                        size_t* out_length, size_t capacity, const CnvTable* table);

// Converts into output (output_size bytes) as a counted UCS-2 string.
uint8_t cnv_ConvertText(const uint8_t* input, size_t input_length, uint8_t source_set,
                        uint8_t coding, size_t output_size, uint8_t* output);

// Readers, checkers and the writer of cnv_ConvertText.
uint8_t cnv_ReadLatin1(const uint8_t* in, size_t length, uint16_t* ch, size_t* used, size_t* produced);
uint8_t cnv_ReadUcs2(const uint8_t* in, size_t length, uint16_t* ch, size_t* used, size_t* produced);
uint8_t cnv_ReadUtf8(const uint8_t* in, size_t length, uint16_t* ch, size_t* used, size_t* produced);
uint8_t cnv_ReadQp(const uint8_t* in, size_t length, uint16_t* ch, size_t* used, size_t* produced);
uint8_t cnv_ReadQpUtf8(const uint8_t* in, size_t length, uint16_t* ch, size_t* used, size_t* produced);
uint8_t cnv_ReadBackslash(const uint8_t* in, size_t length, uint16_t* ch, size_t* used, size_t* produced);
uint8_t cnv_ReadBackslashUtf8(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                              size_t* produced);
uint8_t cnv_ReadBackslashQp(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                            size_t* produced);
uint8_t cnv_ReadBackslashQpUtf8(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                                size_t* produced);
uint8_t cnv_CheckPass(uint16_t* ch);
uint8_t cnv_CheckLatin1(uint16_t* ch);
size_t cnv_WriteUcs2(uint8_t* out, size_t room, uint16_t ch);

// 1 when a character of text (length bytes, big-endian UCS-2) is East-Asian
// or Thai, 0 otherwise, 2 for no text.
int ucs2_HasWideScript(const uint8_t* text, size_t length);

// Longest name ffsEncodeFileName takes, in characters.
constexpr size_t kFfsNameMaxChars = 95;

// Encodes a counted UCS-2 name into a new kernel block (*out, zero
// terminated; the caller releases it). 0 for a longer name or no block.
int ffsEncodeFileName(const uint8_t* counted_name, char** out);

// Decodes an encoded name into a new counted UCS-2 string in a kernel
// block (*out; the caller releases it). 0, allocating nothing, for a name
// of a bad length or with a symbol outside the alphabet.
int ffsDecodeFileName(const char* encoded, uint8_t** out);

// The display name (UTF-8) of user-interface language index 0 to 4, also
// copied without its zero into buffer when one is given; null for others.
const char* GetLanguageName(unsigned index, char* buffer);
