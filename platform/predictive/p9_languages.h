// The engine's language databases, generated at build time from Debian's
// word lists (data/predictive/languages.tsv), in list order.
#pragma once

#include <cstdint>

constexpr int kP9LanguageCount = 5;

struct P9LanguageDatabase {
  uint16_t id;             // P9 language code
  const char* name;        // UTF-8
  const char* short_name;  // UTF-8, 3 characters
  const uint8_t* data;
  uint32_t size;
};

extern const P9LanguageDatabase kP9LanguageDatabases[kP9LanguageCount];
