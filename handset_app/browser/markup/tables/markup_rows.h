// Row types of the markup compiler's generated name tables.
#pragma once

#include <cstdint>

struct MarkupElementRow {
  const char* name;
  uint8_t token;  // 0 for a literal element
  uint8_t block;  // 1: pending white space before the tag is dropped
};

struct MarkupAttributeRow {
  const char* name;
  uint8_t token;
};

struct MarkupEntityRow {
  const char* name;
  uint32_t small;    // the reference begins with a small letter
  uint32_t capital;  // the reference begins with a capital
};
