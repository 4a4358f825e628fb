#include "handset_app/browser/layout/element_kinds.h"

#include <cstddef>

#include "handset_app/browser/layout/element_kind_tables.h"

namespace {

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Byte order of the lower-cased names, as the table is sorted.
int CompareAnyCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = Lower(static_cast<unsigned char>(*a)), y = static_cast<unsigned char>(*b);
    if (x != y || x == 0) return x < y ? -1 : (x > y ? 1 : 0);
  }
}

}  // namespace

uint8_t ElementKindOfToken(uint32_t token) {
  const uint32_t index = token - kTagTokenFirst;
  if (token < kTagTokenFirst || index >= sizeof kTagTokenMappings) return kKindTransparent;
  return kTagTokenMappings[index];
}

uint8_t ElementKindOfName(const char* name) {
  if (name == nullptr) return kKindTransparent;
  size_t low = 0, high = sizeof kTagLiteralMappings / sizeof kTagLiteralMappings[0];
  while (low < high) {
    const size_t mid = (low + high) / 2;
    const int c = CompareAnyCase(name, kTagLiteralMappings[mid].name);
    if (c == 0) return kTagLiteralMappings[mid].kind;
    if (c < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return kKindTransparent;
}
