// The object manager's file access (attributes and data of a media file by
// directory and name) and its table of file name extensions to the engine's
// object types.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"

struct ObjectTypeRow {
  const char* first;   // none: the row never matches
  const char* second;  // or none
  uint16_t type;
};
// Generated from data/tsn/mms_object_types.tsv.
extern const ObjectTypeRow ObjectTypeTable[];
extern const size_t kObjectTypeRows;

// A media file's attributes, handed to the engine; released through its
// first field.
struct OmObjectAttrib {
  MmsRelease release;  // FreeObjectAttrib
  int32_t id;
  uint32_t type;
  uint32_t size;
  uint32_t reserved;
  uint8_t nameLength;  // characters
  uint16_t* name;      // a copy, none for an empty name
};

// A media file's bytes; released through its first field.
struct OmObjectItem {
  MmsRelease release;  // FreeObjectItem
  uint32_t size;
  uint8_t* data;
};

uint32_t DeviceOM_GetAttribByName(uint32_t directoryId, const uint16_t* name, int32_t id, OmObjectAttrib** out);
uint32_t DeviceOM_RetrieveObjectByName(uint32_t directoryId, const uint16_t* name, OmObjectItem** out);
void FreeObjectAttrib(void* record);
void FreeObjectItem(void* record);
// The object type of the 8-bit name's extension (after its last "."); 0
// when unknown.
uint32_t GetObjectFileType(const char* name);
// The type's first extension into `out`; left unchanged for a type without.
void GetFileExtName(uint32_t type, char* out);
