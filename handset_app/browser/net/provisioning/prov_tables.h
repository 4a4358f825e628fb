// The row types of the connectivity document's generated tables: its WBXML
// code pages and the checks of its parameter values.
#pragma once

#include <cstdint>

struct ProvToken {
  uint8_t token;
  const char* text;
};

// One code page: its number, its row count and its rows, in token order.
struct ProvCodePageMap {
  uint8_t page;
  uint16_t maxIdx;
  const ProvToken* table;
};

enum ProvCheckKind : uint8_t {
  kProvCheckNone,
  kProvCheckMax,      // at most `limit` characters
  kProvCheckAddress,  // at most `limit` characters, not empty, no lower-case letter
  kProvCheckZero,     // the decimal value 0; text that is not a number counts as 0
  kProvCheckOneOf,    // one of the space-separated `texts`
};

struct ProvValueCheck {
  const char* name;
  ProvCheckKind kind;
  uint16_t limit;
  const char* texts;
};
