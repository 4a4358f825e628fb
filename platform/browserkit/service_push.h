// Service Indication (WAP-167) and Service Loading (WAP-168) documents,
// compiled (application/vnd.wap.sic, .slc: WBXML with the published token
// tables) or as text (text/vnd.wap.si, .sl: XML, read by libxml2 with no
// network and no entity expansion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class SiAction : uint8_t { kSignalNone, kSignalLow, kSignalMedium, kSignalHigh, kDelete };

struct SiDocument {
  SiAction action = SiAction::kSignalMedium;  // the default
  std::string href;                           // empty when none
  std::string siId;
  std::string text;      // the indication's message
  int64_t created = 0;   // seconds since 1970; 0 when none
  int64_t expires = 0;
};

struct SlDocument {
  std::string href;
  char urgency = 'L';  // 'L' execute-low (the default), 'H' execute-high, 'C' cache
};

// False when the document is not a well-formed SI (or SL): another root, an
// unknown action, a date that is not one, no href for an SL, a text over
// `kServicePushTextMax` bytes.
bool SiParse(const uint8_t* data, size_t length, bool compiled, SiDocument* out);
bool SlParse(const uint8_t* data, size_t length, bool compiled, SlDocument* out);

inline constexpr size_t kServicePushTextMax = 4096;
