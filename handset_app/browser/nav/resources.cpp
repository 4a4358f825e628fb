/*
 * Finds the kit's built-in texts by number in a table chosen for the device's languages. The
 * choice is made on the first lookup and kept in one static pointer until it is reset, so a
 * language change takes effect only after ResourceTableReset or a new ResourceTableSelect.
 */
#include "handset_app/browser/nav/resources.h"

#include <cctype>

#include "handset_app/browser/core/dev_ops.h"

namespace {

const ResourceSegment* gTable = nullptr;

}  // namespace

// The table's tag may be more specific than the device's, not the other way round: "en" matches
// "en-US", but "en-US" does not match "en". The device's tag ends at a space or ';'.
int LanguageTagMatch(const char* deviceTag, const char* tableTag) {
  if (deviceTag == nullptr || tableTag == nullptr) return 0;
  size_t i = 0;
  for (; deviceTag[i] != '\0' && deviceTag[i] != ' ' && deviceTag[i] != ';'; ++i) {
    if (tableTag[i] == '\0') return 0;
    if (std::tolower(static_cast<unsigned char>(deviceTag[i])) != std::tolower(static_cast<unsigned char>(tableTag[i])))
      return 0;
  }
  return tableTag[i] == '\0' || tableTag[i] == '-' ? 1 : 0;
}

int ResourceTableSelect() {
  int chosen = -1;
  const char* const* languages = browser_DevOps().DevGetLanguages();
  // The device's order decides: its first language with any matching table wins, wherever that
  // table stands in the map.
  for (int l = 0; languages != nullptr && languages[l] != nullptr && chosen < 0; ++l) {
    for (int e = 0; DevLanguageMap[e].tag != nullptr; ++e) {
      if (LanguageTagMatch(languages[l], DevLanguageMap[e].tag)) {
        chosen = e;
        break;
      }
    }
  }
  for (int e = 0; chosen < 0 && DevLanguageMap[e].tag != nullptr; ++e) {
    // The fallback wants exactly "en"; a map without it uses its first entry.
    if (DevLanguageMap[e].tag[0] == 'e' && DevLanguageMap[e].tag[1] == 'n' && DevLanguageMap[e].tag[2] == '\0') chosen = e;
  }
  if (chosen < 0) chosen = 0;
  gTable = DevLanguageMap[chosen].table;
  return chosen;
}

void ResourceTableReset() { gTable = nullptr; }

const char* ResourceLookup(uint16_t id, uint32_t* length) {
  if (length != nullptr) *length = 0;
  if (gTable == nullptr) ResourceTableSelect();
  for (const ResourceSegment* s = gTable; s != nullptr; s = s->next) {
    if (s->marker != kResourceSegmentMarker) break;
    // Signed bounds let an empty segment give hi = -1 and skip the loop.
    int lo = 0, hi = static_cast<int>(s->count) - 1;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      const ResourceEntry& e = s->entries[mid];
      if (e.id == id) {
        if (length != nullptr) *length = e.length;
        return e.text;
      }
      if (e.id < id) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }
  return nullptr;
}
