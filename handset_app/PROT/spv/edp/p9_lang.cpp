// The input languages: one record per engine database, the language list
// built once per run, the current language and the database reads.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/edp/p9_res.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/settings/set1eep.h"
#include "platform/predictive/p9_languages.h"

namespace {

// Turns the engine's language databases into records, lists them with English at index 0 and
// serves names, ids and database bytes from that list. p9_LoadResources fills the list, and until
// it has run the count is 0 and lookups find nothing. Selection and database reads share the
// current index and id, so a read for another language also moves the current one. The list is
// used under the engine mutex, which is recursive, so a thread already holding it can call in
// again.
P9LanguageRecord MakeRecord(const P9LanguageDatabase& db) {
  P9LanguageRecord r{};
  auto ucs2 = [](const char* utf8, uint16_t* out, int limit) {
    uint16_t buffer[64] = {};
    const int n = UTF8toUCS2byLen(reinterpret_cast<const uint8_t*>(utf8), static_cast<int>(std::strlen(utf8)), buffer,
                                  limit);
    std::copy(buffer, buffer + n, out);
    out[n] = 0;
  };
  ucs2(db.name, r.name, 53);
  ucs2(db.short_name, r.short_name, 3);
  r.id = db.id;
  r.db_length = db.size;
  r.total_length = db.size + kP9LanguageRecordSize;
  r.db = db.data;
  return r;
}

// English first, then the table of further records up to its null entry.
const P9LanguageRecord& EnglishRecord() {
  static const P9LanguageRecord r = MakeRecord(kP9LanguageDatabases[0]);
  return r;
}
const P9LanguageRecord* const* FurtherRecords() {
  static P9LanguageRecord records[kP9LanguageCount - 1];
  // One slot more than there are further records, so the last stays null and ends the walk in
  // p9_LoadResources.
  static const P9LanguageRecord* table[kP9LanguageCount] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 1; i < kP9LanguageCount; ++i) {
      records[i - 1] = MakeRecord(kP9LanguageDatabases[i]);
      table[i - 1] = &records[i - 1];
    }
  });
  return table;
}

struct LanguageList {
  P9LanguageRecord records[kP9LanguageCount] = {};
  uint8_t count = 0;
  uint32_t current_id = kP9EnglishId;
  int current_index = 0;
};
LanguageList g_list;

// Null for an index outside the list; the callers turn that into a null record, id 0 or 0 bytes
// read.
const P9LanguageRecord* Record(int index) {
  return index >= 0 && index < g_list.count ? &g_list.records[index] : nullptr;
}

// The buffer is optional and the record is returned either way. A UCS-2 character takes up to 3
// UTF-8 bytes, so a 53-character name needs 160 bytes with its 0.
const P9LanguageRecord* WithText(const P9LanguageRecord* r, const uint16_t* text, char* buffer) {
  if (r && buffer) {
    int n = 0;
    while (text[n]) ++n;
    const int bytes = UCS2toUTF8(text, n, reinterpret_cast<uint8_t*>(buffer));
    buffer[bytes] = 0;
  }
  return r;
}

}  // namespace

void p9_LoadResources() {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  P9Res_ReadUdbData(p9_UserDatabaseImage());
  g_list.current_id = kP9EnglishId;
  g_list.current_index = 0;
  g_list.count = 1;
  g_list.records[0] = EnglishRecord();
  for (const P9LanguageRecord* const* r = FurtherRecords(); *r && g_list.count < kP9LanguageCount; ++r) {
    g_list.records[g_list.count++] = **r;
  }
}

int p9_GetLanguageCount() {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  return g_list.count;
}

const P9LanguageRecord* p9_GetLanguageName(int index, char* buffer) {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  const P9LanguageRecord* r = Record(index);
  return WithText(r, r ? r->name : nullptr, buffer);
}

const P9LanguageRecord* p9_GetLanguageShortName(int index, char* buffer) {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  const P9LanguageRecord* r = Record(index);
  return WithText(r, r ? r->short_name : nullptr, buffer);
}

int p9_GetCurrentLanguageIndex() {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  return g_list.current_index;
}

void p9_SelectLanguage(int index) {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  // An index outside the list leaves the current language as it was.
  if (const P9LanguageRecord* r = Record(index)) {
    g_list.current_index = index;
    g_list.current_id = r->id;
  }
}

uint32_t p9_GetLanguageId(int index) {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  const P9LanguageRecord* r = Record(index);
  return r ? r->id : 0;
}

uint32_t p9_GetSettingsLanguageId() { return p9_GetLanguageId(set1_0read_eeprom(set1::kIndexTextLanguage)[0]); }

uint32_t p9_ReadLanguageData(uint32_t id, uint32_t offset, uint32_t length, uint8_t* destination) {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  if (id != g_list.current_id) {
    // The id as listed, or an input mode's primary language alone (its
    // low byte) naming the listed language of that primary.
    int found = -1;
    for (int i = 0; i < g_list.count && found < 0; ++i) {
      if (g_list.records[i].id == id) found = i;
    }
    // Second pass, only for an id that fits one byte: 0x1E finds the first record whose id ends in
    // 0x1E, while an unlisted 0x041E skips this pass.
    for (int i = 0; i < g_list.count && found < 0 && id <= 0xFF; ++i) {
      if ((g_list.records[i].id & 0xFF) == id) found = i;
    }
    if (found >= 0) id = g_list.records[found].id;
    // An id that matched nothing falls back to English at index 0, and this becomes the current
    // language.
    g_list.current_index = found < 0 ? 0 : found;
    g_list.current_id = found < 0 ? kP9EnglishId : id;
  }
  const P9LanguageRecord* r = Record(g_list.current_index);
  // The offset is checked before the subtraction below, which is unsigned and would wrap. In a
  // database of 100 bytes, a read of 20 at offset 90 copies 10.
  if (!r || offset >= r->db_length) return 0;
  const uint32_t n = std::min(length, r->db_length - offset);
  std::memcpy(destination, r->db + offset, n);
  return n;
}

bool p9_FindCharForm(uint16_t character, uint16_t* form) {
  // The table ends at form 0xFFFF. On a miss *form is left untouched, so the caller must look at
  // the result.
  for (const P9CharForm* p = kP9CharForms; p->form != 0xFFFF; ++p) {
    if (p->character == character) {
      *form = p->form;
      return true;
    }
  }
  return false;
}
