/*
 * Looks up lower-cased markup names in generated, sorted tables and returns the matching row, or
 * null. Each public lookup first refuses a length outside its table's bounds, then shares one
 * binary search. The block test and the entity value are built on these lookups, while the
 * token-to-name direction scans the element table. There is no mutable state, so calls need no
 * particular order.
 */
#include "handset_app/browser/markup/tables/markup_tables.h"

#include <cstring>

#include "handset_app/browser/markup/tables/markup_tables_data.h"

// The lookups refuse lengths outside these bounds before searching, so a generated name beyond
// them could not be found. These checks stop the build instead.
static_assert(kMarkupTokenElementShortest >= static_cast<int>(kMarkupElementKeyMin) &&
                  kMarkupTokenElementLongest <= static_cast<int>(kMarkupElementKeyMax),
              "element token names fit their key lengths");
static_assert(kMarkupLiteralElementLongest <= static_cast<int>(kMarkupLiteralKeyMax),
              "literal element names fit their key length");
static_assert(kMarkupAttributeShortest >= static_cast<int>(kMarkupAttributeKeyMin) &&
                  kMarkupAttributeLongest <= static_cast<int>(kMarkupAttributeKeyMax),
              "attribute names fit their key lengths");
static_assert(kMarkupEntityShortest >= static_cast<int>(kMarkupEntityKeyMin) &&
                  kMarkupEntityLongest <= static_cast<int>(kMarkupEntityKeyMax),
              "entity names fit their key lengths");

namespace {

// Byte order over the key and its length, as the generator sorts.
int Compare(const char* row, const char* key, size_t length) {
  int c = std::strncmp(row, key, length);
  if (c != 0) return c;
  // The first `length` bytes match here, so a longer row sorts after the key: row "table" against
  // key "ta" gives 1 and the search moves to the lower half.
  return row[length] == '\0' ? 0 : 1;
}

template <typename Row, size_t N>
const Row* Search(const Row (&rows)[N], const char* key, size_t length) {
  if (key == nullptr) return nullptr;
  // A zero byte inside the key would end strncmp early as equal, and Compare could then read
  // `row[length]` past the end of a shorter name.
  if (std::memchr(key, '\0', length) != nullptr) return nullptr;
  size_t lo = 0, hi = N;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = Compare(rows[mid].name, key, length);
    if (c == 0) return &rows[mid];
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

}  // namespace

const MarkupElementRow* MarkupTokenElementLookup(const char* name, size_t length) {
  if (length < kMarkupElementKeyMin || length > kMarkupElementKeyMax) return nullptr;
  return Search(kMarkupTokenElements, name, length);
}

const MarkupElementRow* MarkupLiteralElementLookup(const char* name, size_t length) {
  if (length < 1 || length > kMarkupLiteralKeyMax) return nullptr;
  return Search(kMarkupLiteralElements, name, length);
}

const MarkupAttributeRow* MarkupAttributeLookup(const char* name, size_t length) {
  if (length < kMarkupAttributeKeyMin || length > kMarkupAttributeKeyMax) return nullptr;
  return Search(kMarkupAttributes, name, length);
}

const MarkupEntityRow* MarkupEntityLookup(const char* name, size_t length) {
  if (length < kMarkupEntityKeyMin || length > kMarkupEntityKeyMax) return nullptr;
  return Search(kMarkupEntities, name, length);
}

bool MarkupElementIsBlock(const char* name, size_t length) {
  if (const MarkupElementRow* row = MarkupTokenElementLookup(name, length)) return row->block != 0;
  if (const MarkupElementRow* row = MarkupLiteralElementLookup(name, length)) return row->block != 0;
  return false;
}

uint32_t MarkupEntityReferenceValue(const char* reference, size_t length) {
  // The length test comes first because the next line reads both the first and the last byte. It
  // also keeps the name to 9 bytes, within the key buffer.
  if (reference == nullptr || length < 3 || length > kMarkupEntityReferenceMax) return 0;
  if (reference[0] != '&' || reference[length - 1] != ';') return 0;
  char key[kMarkupEntityReferenceMax];
  size_t n = length - 2;
  for (size_t i = 0; i < n; ++i) {
    char c = reference[i + 1];
    key[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const MarkupEntityRow* row = MarkupEntityLookup(key, n);
  if (row == nullptr) return 0;
  char first = reference[1];
  // For "&Eacute;" the key is "eacute", and the capital E picks the `capital` value; the case of
  // later letters has no effect.
  return (first >= 'A' && first <= 'Z') ? row->capital : row->small;
}

const char* MarkupElementNameOfToken(uint8_t token) {
  if (token == 0) return nullptr;
  // The table is ordered by name, not token, so this is a linear scan; the first row wins if
  // several share a token.
  for (const MarkupElementRow& row : kMarkupTokenElements)
    if (row.token == token) return row.name;
  return nullptr;
}
