#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"

#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7_tables.h"

namespace {

constexpr uint8_t kUnrepresentable = 0x3F;  // '?'

const TsnGsm7Code* Lookup(uint16_t character) {
  uint16_t low = 0;
  uint16_t high = kTsnGsm7EncodeCount;
  while (low < high) {
    const uint16_t middle = static_cast<uint16_t>((low + high) / 2);
    if (kTsnGsm7Encode[middle].character < character) {
      low = static_cast<uint16_t>(middle + 1);
    } else {
      high = middle;
    }
  }
  if (low < kTsnGsm7EncodeCount && kTsnGsm7Encode[low].character == character) return &kTsnGsm7Encode[low];
  return nullptr;
}

uint16_t FillBits(uint16_t headerOctets) { return static_cast<uint16_t>((7 - headerOctets % 7) % 7); }

}  // namespace

int IsGSM7Char(uint16_t character, uint8_t* escape, uint8_t* code) {
  const TsnGsm7Code* entry = Lookup(character);
  if (entry == nullptr) {
    *escape = 0;
    return 0;
  }
  *escape = entry->escape;
  *code = entry->code;
  return 1;
}

int IsTextGSM7(const uint16_t* text, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    if (Lookup(text[i]) == nullptr) return 0;
  }
  return 1;
}

uint16_t FindSeptetsInText(const uint16_t* text, uint16_t count) {
  uint16_t septets = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const TsnGsm7Code* entry = Lookup(text[i]);
    septets = static_cast<uint16_t>(septets + (entry != nullptr && entry->escape != 0 ? 2 : 1));
  }
  return septets;
}

uint16_t GetGSM7Char(uint8_t code, uint8_t* escapeState) {
  code &= 0x7F;
  if (*escapeState != 0) {
    *escapeState = 0;
    const uint16_t extended = kTsnGsm7Extension[code];
    if (extended != kTsnGsm7NoChar) return extended;
    return kTsnGsm7Default[code];
  }
  if (code == kTsnGsm7Escape) {
    *escapeState = 1;
    return kTsnGsm7NoChar;
  }
  return kTsnGsm7Default[code];
}

uint16_t NumBytesForNumSeptets(uint16_t septets, uint16_t headerOctets) {
  return static_cast<uint16_t>((FillBits(headerOctets) + 7u * septets + 7u) / 8u);
}

uint16_t NumSeptetsInNumBytes(uint16_t octets) { return static_cast<uint16_t>(8u * octets / 7u); }

namespace {

// Decodes septets after the fill bits, one character each into *output
// (escapes write nothing); the characters written.
template <typename Character>
uint16_t UnPackSeptets(const uint8_t* source, Character** output, uint16_t headerOctets, uint16_t septets) {
  uint16_t bit = FillBits(headerOctets);
  uint8_t escape = 0;
  uint16_t written = 0;
  for (uint16_t i = 0; i < septets; ++i, bit = static_cast<uint16_t>(bit + 7)) {
    const uint16_t character = GetGSM7Char(utilGetBits(source, bit, 7), &escape);
    if (character == kTsnGsm7NoChar) continue;
    *(*output)++ = static_cast<Character>(character);
    ++written;
  }
  return written;
}

}  // namespace

uint8_t utilGetBits(const uint8_t* data, uint16_t bitPosition, uint8_t width) {
  const uint16_t octet = bitPosition / 8;
  const uint16_t shift = bitPosition % 8;
  uint16_t window = data[octet];
  if (shift + width > 8) window = static_cast<uint16_t>(window | (data[octet + 1] << 8));
  return static_cast<uint8_t>((window >> shift) & ((1u << width) - 1u));
}

void utilSetBits(uint8_t* data, uint16_t bitPosition, uint8_t width, uint8_t value) {
  const uint16_t octet = bitPosition / 8;
  const uint16_t shift = bitPosition % 8;
  const uint16_t mask = static_cast<uint16_t>(((1u << width) - 1u) << shift);
  const uint16_t bits = static_cast<uint16_t>((value << shift) & mask);
  data[octet] = static_cast<uint8_t>((data[octet] & ~mask) | bits);
  if (shift + width > 8) {
    data[octet + 1] = static_cast<uint8_t>((data[octet + 1] & ~(mask >> 8)) | (bits >> 8));
  }
}

uint16_t PackSevenBitsToEight(uint8_t* destination, const uint16_t* text, uint16_t headerOctets, uint16_t count) {
  uint16_t bit = FillBits(headerOctets);
  if (bit != 0) utilSetBits(destination, 0, static_cast<uint8_t>(bit), 0);
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t escape = 0;
    uint8_t code = kUnrepresentable;
    IsGSM7Char(text[i], &escape, &code);
    if (escape != 0) {
      utilSetBits(destination, bit, 7, kTsnGsm7Escape);
      bit = static_cast<uint16_t>(bit + 7);
    }
    utilSetBits(destination, bit, 7, code);
    bit = static_cast<uint16_t>(bit + 7);
  }
  if (bit % 8 != 0) utilSetBits(destination, bit, static_cast<uint8_t>(8 - bit % 8), 0);
  return bit;
}

uint16_t PackUCS2ToEight(uint8_t* destination, const uint16_t* text, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    destination[2 * i] = static_cast<uint8_t>(text[i] >> 8);
    destination[2 * i + 1] = static_cast<uint8_t>(text[i]);
  }
  return static_cast<uint16_t>(2 * count);
}

uint16_t UnPack7BitToUCS2(const uint8_t* source, uint16_t** output, uint16_t headerOctets, uint16_t septets) {
  return UnPackSeptets(source, output, headerOctets, septets);
}

uint16_t UnPack7BitTo8Bit(const uint8_t* source, uint8_t** output, uint16_t headerOctets, uint16_t septets) {
  return UnPackSeptets(source, output, headerOctets, septets);
}

uint16_t UnPack16BitToUCS2(const uint8_t* source, uint16_t** output, uint16_t, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    *(*output)++ = static_cast<uint16_t>((source[2 * i] << 8) | source[2 * i + 1]);
  }
  return count;
}

uint16_t UnPack8BitToUCS2(const uint8_t* source, uint16_t** output, uint16_t, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) *(*output)++ = source[i];
  return count;
}
