// The media manager's application table: owner, directory, extensions and
// content type of each data application, and the answers built from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/ids/process_ids.h"

constexpr uint8_t kMeaPid = PID_MEA;
constexpr size_t kMeaSlotCount = 33;
constexpr uint16_t kMeaHighestApplicationId = 0x1901;

struct MeaApplication {
  const char* content_type;  // MIME type or null
  uint16_t application_id;   // high byte the family, low byte the item
  uint8_t extension_count;
  const char* extensions[3];
  const char* directory;     // null: no directory
  uint8_t owner_pid;
};

// The 33 slots (17 to 32 empty).
extern const MeaApplication kMeaApplications[kMeaSlotCount];

// The directory of the first slot with that id and a directory; null for
// id 0, an id above 0x1901 or no such slot.
const char* mea_ApplicationPath(uint16_t application_id);

// The content-type list: for each slot with a directory and a content type,
// its id (native order) then the type and a zero. Returns the bytes of the
// list; writes it only when it fits into capacity bytes.
size_t mea_ContentTypeList(uint8_t* out, size_t capacity);
