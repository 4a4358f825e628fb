// Script images: loading them (every field checked), the scripts they hold
// by name, and the turning of record links into pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"

struct LkScript {
  const char* name;
  const MccRecord* first;
  uint32_t count;
};

// A loaded image: records and texts in native form.
struct LkScriptImage {
  std::vector<MccRecord> records;
  std::vector<char> strings;
  std::vector<LkScript> scripts;
  std::vector<uint32_t> by_first;  // script indexes in the order of their first records
};

// Parses an image. Null with a reason in *error when a field is out of
// range: bad magic or version, a table past the end, a script outside the
// records, a record link past the records, a text link outside the string
// table or without its NUL, an opcode above 230, scripts that share records.
const LkScriptImage* lk_LoadScriptImage(const uint8_t* bytes, size_t size, std::string* error);
// Frees every loaded image (tests).
void lk_UnloadScriptImages();
// Whether the image is one of those loaded now.
bool lk_IsImageLoaded(const LkScriptImage* image);

// The first record of the script of that name in the loaded images, or null.
const MccRecord* lk_FindScript(const char* name);
// The script a record lies in, or null for a record of no loaded image.
const LkScript* lk_ScriptOf(const MccRecord* record);
// The record a link designates (same image as `from`), or null.
const MccRecord* lk_LinkRecord(const MccRecord* from);
// The text a link designates, or null.
const char* lk_LinkText(const MccRecord* from);
