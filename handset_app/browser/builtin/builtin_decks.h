// The built-in pages: compiled decks and the handlers' texts, made at build
// time from data/browser/decks and data/browser/builtin_texts.tsv.
#pragma once

#include <cstddef>
#include <cstdint>

struct BuiltinDeck {
  uint16_t id;
  const uint8_t* bytes;
  size_t size;
};
struct BuiltinText {
  uint16_t id;
  const char* text;
};

// Ordered by id.
extern const BuiltinDeck kBuiltinDecks[];
extern const size_t kBuiltinDeckCount;
extern const BuiltinText kBuiltinTexts[];
extern const size_t kBuiltinTextCount;

// A built-in resource (a deck, or a text with its terminator counted);
// null when the id is not one of them.
const char* BuiltinResourceFind(uint16_t id, uint32_t* length);
