// The GSM 7-bit default alphabet with its extension table, septet packing
// after the fill bits of a user data header, and the UCS-2 and 8-bit user
// data forms. Septets are packed least significant bit first.
#pragma once

#include <cstdint>

// 1 when the character is representable: *code gets it and *escape 1 when
// the escape comes first; 0 otherwise (*escape 0, *code untouched).
int IsGSM7Char(uint16_t character, uint8_t* escape, uint8_t* code);
// 1 when every character is representable (also for an empty text).
int IsTextGSM7(const uint16_t* text, uint16_t count);
// Septets the text needs: 2 for an escaped character, 1 for any other.
uint16_t FindSeptetsInText(const uint16_t* text, uint16_t count);
// Decodes one septet. The escape sets *escapeState and gives no character
// (0xFFFF); the next call reads the extension table, falling back to the
// default table, and clears the state.
uint16_t GetGSM7Char(uint8_t code, uint8_t* escapeState);

// Octets that `septets` occupy after a header of `headerOctets` (its
// length octet included), with the fill bits.
uint16_t NumBytesForNumSeptets(uint16_t septets, uint16_t headerOctets);
uint16_t NumSeptetsInNumBytes(uint16_t octets);

// Writes count characters as septets into the octets after a header of
// `headerOctets`, starting after its fill bits; a character that is not
// representable is sent as '?'. The bits used, fill bits included.
uint16_t PackSevenBitsToEight(uint8_t* destination, const uint16_t* text, uint16_t headerOctets, uint16_t count);
// Each character as two octets, high first; the octets written.
uint16_t PackUCS2ToEight(uint8_t* destination, const uint16_t* text, uint16_t count);

// Read `septets` septets from the octets after a header of `headerOctets`
// (after its fill bits), decode them and write one character each
// (escapes write nothing) at *output, which advances; the characters
// written. Reads NumBytesForNumSeptets(septets, headerOctets) octets.
uint16_t UnPack7BitToUCS2(const uint8_t* source, uint16_t** output, uint16_t headerOctets, uint16_t septets);
uint16_t UnPack7BitTo8Bit(const uint8_t* source, uint8_t** output, uint16_t headerOctets, uint16_t septets);
// count characters of two octets, high first; of one octet each.
uint16_t UnPack16BitToUCS2(const uint8_t* source, uint16_t** output, uint16_t unused, uint16_t count);
uint16_t UnPack8BitToUCS2(const uint8_t* source, uint16_t** output, uint16_t unused, uint16_t count);

// A field of up to 8 bits starting at bitPosition, counted from the least
// significant bit of each octet on into the next one. Only the octets the
// field covers are touched.
uint8_t utilGetBits(const uint8_t* data, uint16_t bitPosition, uint8_t width);
void utilSetBits(uint8_t* data, uint16_t bitPosition, uint8_t width, uint8_t value);
