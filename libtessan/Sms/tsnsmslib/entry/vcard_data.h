// The name and telephone number of a vCard object received in a message.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

// Family and given names are each cut to this many bytes.
inline constexpr uint32_t kVCardNamePartBytes = 50;
// The given name, a space and the family name, terminated.
inline constexpr uint32_t kVCardNameBytes = 2 * kVCardNamePartBytes + 2;
// Digits and a leading '+', at most 32 characters, terminated.
inline constexpr uint32_t kVCardNumberChars = 32;
inline constexpr uint32_t kVCardNumberBytes = kVCardNumberChars + 1;

struct VCardData {
  char name[kVCardNameBytes];      // out
  char number[kVCardNumberBytes];  // out
  const uint8_t* data;             // the vCard text, not terminated
  uint32_t length;
};

// Reads the name (property N) and the preferred telephone number (the
// first TEL with PREF among its parameters, else the first TEL) from
// `data`; both outputs are emptied first. 2 for a null record, 4 for
// null data of a non-zero length; 0 otherwise (an absent property leaves
// its output empty).
EngineResult GetVCardData(VCardData* record);
