#include "handset_app/eep/image/section_image.h"

#include <cstring>

#include "handset_app/eep/image/keyboard_map.h"
#include "handset_app/eep/image/sound_defaults.h"
#include "handset_app/eep/image/wap_blocks.h"

namespace eep {

namespace {

static_assert(kKeyboardMapOffset + kKeyboardMapCodes <= 40, "the map fits the KEYBOARD section");

// The default ring levels and melody volume into the SETTINGS image.
void PutSoundDefaults(uint8_t* image) {
  uint16_t at = 0, size = 0;
  if (LocateBlock(kRingLevelsBlock, &at, &size) && size == 4) {
    uint32_t word = 0;
    for (int n = 0; n < 5; ++n) word |= uint32_t{kDefaultRingLevels[n] & 0x3Fu} << (26 - 6 * n);
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
  }
  if (LocateBlock(kSoundSetBlock, &at, &size) && size > kMelodyVolumeByte) {
    image[at + kMelodyVolumeByte] = static_cast<uint8_t>(kDefaultMelodyVolume << kMelodyVolumeShift);
  }
}

// The default ringtone into the ORVEX image.
void PutRingtoneDefault(uint8_t* image) {
  uint16_t at = 0, size = 0;
  if (LocateBlock(kCallSettingsBlock, &at, &size) && size > kRingMelodyByte) image[at + kRingMelodyByte] = kDefaultRingMelody;
}

void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The profile section's factory form: no card identity, every profile
// part with its check word and no CRC.
void PutProfileDefaults(uint8_t* image) {
  uint16_t at = 0, size = 0;
  if (LocateBlock(kProfileIdentityBlock, &at, &size)) std::memset(image + at, 0xFF, size);
  for (uint16_t id = kFirstProfileBlock; id <= kLastProfileBlock; ++id) {
    if (!LocateBlock(id, &at, &size) || size != kProfileBlockSize) continue;
    for (uint16_t off : kProfilePartOffset) {
      PutBe32(image + at + off, kProfileCheckWord);
      PutBe32(image + at + off + kProfileCrcAt, 0xFFFFFFFF);
    }
  }
}

struct Defaults {
  uint8_t* image[kSectionCount] = {};
  Defaults() {
    for (uint8_t s = 0; s < kSectionCount; ++s) {
      if (kSections[s].default_kind != kDefaultImage) continue;
      auto* p = new uint8_t[kSections[s].size]();  // lives as long as the program
      if (s == HEE_KEYBOARD_SECTION) std::memcpy(p + kKeyboardMapOffset, kDefaultKeyboardMap, sizeof kDefaultKeyboardMap);
      if (s == HEE_SETTINGS_SECTION) PutSoundDefaults(p);
      if (s == SectionOf(kCallSettingsBlock)) PutRingtoneDefault(p);
      if (s == HEE_PROFILE_SECTION) PutProfileDefaults(p);
      if (s == HEE_WAP_DATA_SECTION) PutWapDataDefaults(p);
      if (s == HEE_WAP_ENCRYPTED_DATA_SECTION) PutWapProfileDefaults(p);
      PutHeader(p, s);
      image[s] = p;
    }
  }
};

}  // namespace

uint8_t Checksum8(const uint8_t* image, uint16_t size) {
  uint8_t sum = 0;
  for (uint16_t i = 1; i < size; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  return sum;
}

bool HasMagic(const uint8_t* image) { return std::memcmp(image + kMagicAt, kMagic, sizeof kMagic) == 0; }

uint16_t StoredLength(const uint8_t* image) {
  return static_cast<uint16_t>(image[kLengthAt] << 8 | image[kLengthAt + 1]);
}

void PutStoredLength(uint8_t* image, uint16_t length) {
  image[kLengthAt] = static_cast<uint8_t>(length >> 8);
  image[kLengthAt + 1] = static_cast<uint8_t>(length);
}

void PutHeader(uint8_t* image, uint8_t s) {
  const uint16_t size = kSections[s].size;
  image[kVersionAt] = kSections[s].version;
  PutStoredLength(image, size);
  std::memcpy(image + kMagicAt, kMagic, sizeof kMagic);
  image[kChecksumAt] = Checksum8(image, size);
}

const uint8_t* DefaultImage(uint8_t s) {
  static Defaults* d = new Defaults;
  return s < kSectionCount ? d->image[s] : nullptr;
}

bool FillDefaults(uint8_t s, uint8_t* out) {
  if (s >= kSectionCount) return false;
  const uint16_t size = kSections[s].size;
  if (const uint8_t* def = DefaultImage(s)) {
    std::memcpy(out, def, size);
    out[kChecksumAt] = Checksum8(out, size);
    return true;
  }
  switch (s) {
    case HEE_RADIO_SECTION:
      // No checksum: the section writer rebuilds its file.
      std::memset(out, 0xFF, size);
      PutStoredLength(out, size);
      std::memcpy(out + kMagicAt, kMagic, sizeof kMagic);
      return true;
    case HEE_OAM_SECTION:
      std::memset(out, 0, size);
      PutHeader(out, s);
      return true;
    case HEE_SAV_SECTION:
      std::memset(out, 0xFF, size);
      PutHeader(out, s);
      return true;
    default:
      return false;
  }
}

void BuildWriterImage(uint8_t s, uint8_t* out) {
  const uint16_t size = kSections[s].size;
  switch (s) {
    case HEE_RADIO_SECTION:
      std::memset(out, 0, size);
      break;
    case HEE_DEBUG_SECTION:
      std::memset(out, 0xFF, size);
      std::memset(out + kHeaderBytes, 0, 4);
      break;
    default:
      std::memset(out, 0xFF, size);
  }
  PutHeader(out, s);
}

}  // namespace eep
