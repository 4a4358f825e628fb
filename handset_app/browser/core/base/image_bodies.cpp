/*
 * Holds the kept images as one heap block of entries whose handle index sits in the browser
 * globals, 0 meaning no table yet. The first keep makes the block, lookups scan it by URL text,
 * and freeing resets the index so that a later keep can start again. Used entries stay packed from
 * the front, which makes slot 0 the oldest.
 */
#include "handset_app/browser/core/base/image_bodies.h"

#include <cstring>

#include "handset_app/browser/core/base/browser_globals.h"

namespace {

ImageBodyEntry* Table() {
  BrowserGlobals* g = browser_globals_ptr;
  if (g == nullptr || g->imageBodies == 0) return nullptr;
  return static_cast<ImageBodyEntry*>(HZN32GetMIDData(HZN32MIDFromIndex(g->imageBodies)));
}

// The stored text is bounded by its handle's size, and the lengths must agree, so "a.gif" does not
// match a kept "a.gif2".
bool SameUrl(const ImageBodyEntry& e, const char* url) {
  if (e.url == 0) return false;
  const HZN32MID mid = HZN32MIDFromIndex(e.url);
  const auto* text = static_cast<const char*>(HZN32GetMIDData(mid));
  return strnlen(text, HZN32GetMIDSize(mid)) == std::strlen(url) && std::strncmp(text, url, std::strlen(url)) == 0;
}

// Gives back the table's own uses; zero indexes are skipped, so an empty slot can be dropped too.
void Drop(ImageBodyEntry* e) {
  if (e->url != 0) HZN32MemDecUseCount(HZN32MIDFromIndex(e->url));
  if (e->body != 0) HZN32MemDecUseCount(HZN32MIDFromIndex(e->body));
  *e = ImageBodyEntry{};
}

}  // namespace

bool ImageBodyKeep(HZN32MID body, const char* url, uint32_t length) {
  BrowserGlobals* g = browser_globals_ptr;
  if (g == nullptr || body == kNoMID || url == nullptr || length > HZN32GetMIDSize(body)) return false;
  if (g->imageBodies == 0) {
    const HZN32MID table = HZN32AllocMID(kImageBodySlots * sizeof(ImageBodyEntry), 1);
    if (table == kNoMID) return false;
    std::memset(HZN32GetMIDData(table), 0, kImageBodySlots * sizeof(ImageBodyEntry));
    browser_globals_ptr->imageBodies = HZN32MIDIndex(table);
  }
  const size_t n = std::strlen(url) + 1;
  const HZN32MID text = HZN32AllocMID(static_cast<uint32_t>(n), 1);
  if (text == kNoMID) return false;
  std::memcpy(HZN32GetMIDData(text), url, n);
  // Fetched only after the allocations, since they may move heap blocks and leave an earlier
  // pointer stale.
  ImageBodyEntry* t = Table();
  uint32_t slot = kImageBodySlots;
  for (uint32_t i = 0; i < kImageBodySlots && slot == kImageBodySlots; ++i) {
    if (SameUrl(t[i], url)) slot = i;
  }
  if (slot == kImageBodySlots) {
    for (uint32_t i = 0; i < kImageBodySlots && slot == kImageBodySlots; ++i) {
      if (t[i].url == 0) slot = i;
    }
  }
  if (slot == kImageBodySlots) slot = 0;
  // The slot's old entry goes; the rest close up so the newest is last.
  Drop(&t[slot]);
  std::memmove(&t[slot], &t[slot + 1], (kImageBodySlots - slot - 1) * sizeof(ImageBodyEntry));
  // After the shift the last slot still duplicates its neighbour; clearing it prevents a double
  // release and leaves a free slot for the search below.
  t[kImageBodySlots - 1] = ImageBodyEntry{};
  uint32_t last = 0;
  while (last < kImageBodySlots && t[last].url != 0) ++last;
  t[last] = ImageBodyEntry{HZN32MIDIndex(text), HZN32MIDIndex(HZN32MemIncUseCount(body)), length};
  return true;
}

HZN32MID ImageBodyFind(const char* url, uint32_t* length) {
  const ImageBodyEntry* t = Table();
  if (t == nullptr || url == nullptr) return kNoMID;
  for (uint32_t i = 0; i < kImageBodySlots; ++i) {
    if (!SameUrl(t[i], url)) continue;
    if (length != nullptr) *length = t[i].length;
    // The table keeps the use, so a caller holding the body past a later keep or free must add its
    // own.
    return HZN32MIDFromIndex(t[i].body);
  }
  return kNoMID;
}

void ImageBodiesFree() {
  BrowserGlobals* g = browser_globals_ptr;
  if (g == nullptr || g->imageBodies == 0) return;
  ImageBodyEntry* t = Table();
  for (uint32_t i = 0; i < kImageBodySlots; ++i) Drop(&t[i]);
  HZN32FreeMID(HZN32MIDFromIndex(g->imageBodies));
  g->imageBodies = 0;
}
