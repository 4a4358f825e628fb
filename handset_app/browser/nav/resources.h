// The kit's built-in texts by resource id, in the language of the device.
#pragma once

#include <cstdint>

inline constexpr uint16_t kResourceSegmentMarker = 0xFFFE;

struct ResourceEntry {
  uint16_t id;
  uint16_t length;  // with the terminator
  const char* text;
};
// Entries sorted by id; a table is a chain of segments.
struct ResourceSegment {
  uint16_t marker;
  uint16_t count;
  const ResourceEntry* entries;
  const ResourceSegment* next;
};
struct LanguageMapEntry {
  const char* tag;
  const ResourceSegment* table;
};
// The languages and their tables, ending with a null tag.
extern const LanguageMapEntry DevLanguageMap[];

// 1 when the device's language tag matches a table's tag.
int LanguageTagMatch(const char* deviceTag, const char* tableTag);
// Chooses the table for the device's languages; the index in DevLanguageMap.
int ResourceTableSelect();
void ResourceTableReset();
// The text of a resource id and its length with the terminator, or null
// with length 0.
const char* ResourceLookup(uint16_t id, uint32_t* length);
