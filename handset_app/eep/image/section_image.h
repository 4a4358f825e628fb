// The image of a section, as it stands in the RAM image, the flash mirror
// and the section file: an 8-byte header (checksum, layout version, length
// big-endian, magic "1234") and the blocks. Also the built-in defaults of
// the sections and the content the section writer gives a reset file.
#pragma once

#include <cstdint>

#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"

namespace eep {

constexpr uint8_t kMagic[4] = {0x31, 0x32, 0x33, 0x34};

// Offsets in the section header.
constexpr uint16_t kChecksumAt = 0;
constexpr uint16_t kVersionAt = 1;
constexpr uint16_t kLengthAt = 2;
constexpr uint16_t kMagicAt = 4;

// The Wi-Fi profile blocks of the profile section: three parts each, every
// part starting with the check word, then the 32-bit CRC (big-endian) of
// its bytes from kProfileStampAt to its end, then its change stamp. The
// default image carries the check words and 0xFFFFFFFF as the CRC, and an
// identity block of 0xFF.
constexpr uint16_t kProfileIdentityBlock = eep::block::HEE_PROFILE_ID;
constexpr uint16_t kFirstProfileBlock = eep::block::HEE_PROFILE_1;
constexpr uint16_t kLastProfileBlock = eep::block::HEE_PROFILE_3;
constexpr uint16_t kProfileBlockSize = 372;
constexpr uint16_t kProfilePartOffset[3] = {0, 152, 264};
constexpr uint16_t kProfilePartSize[3] = {152, 112, 108};
constexpr uint32_t kProfileCheckWord = 0xA1B2C3D4;
constexpr uint16_t kProfileCrcAt = 4;
constexpr uint16_t kProfileStampAt = 8;

// 8-bit sum of bytes 1..size-1.
uint8_t Checksum8(const uint8_t* image, uint16_t size);
// Whether bytes 4-7 hold the magic.
bool HasMagic(const uint8_t* image);
// The length field (bytes 2-3, big-endian).
uint16_t StoredLength(const uint8_t* image);
void PutStoredLength(uint8_t* image, uint16_t length);
// Writes the header of section s (version, size, magic) and then the
// checksum of the whole image.
void PutHeader(uint8_t* image, uint8_t s);

// The built-in default image of a section, or null.
const uint8_t* DefaultImage(uint8_t s);
// Fills `out` (the section's size) with the defaults of section s: the
// default image with its checksum, or the default that RADIO, OAM and SAV
// build in place. False, with `out` untouched, for a section that has
// neither.
bool FillDefaults(uint8_t s, uint8_t* out);
// The content the section writer puts in the file (flag bit 7 sections).
void BuildWriterImage(uint8_t s, uint8_t* out);

}  // namespace eep
