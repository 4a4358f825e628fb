// The directory module's name lookup answers and the task that hands the
// found name on.
#include <algorithm>
#include <cstring>

#include "handset_app/MMI/look/srce/lk_mcc_record.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/ids/message_ids.h"

DirLookup gv_dir_Lookup{};

namespace {

// The message's own bytes [at, at + size), or null when it is shorter.
const uint8_t* Field(const RtkMessage* m, size_t at, size_t size) {
  size_t block = 0;
  if (m == nullptr || !RtkIsLiveBlock(m, &block)) return nullptr;
  const size_t length = std::min<size_t>(m->length, block);
  if (at + size > length) return nullptr;
  return reinterpret_cast<const uint8_t*>(m) + at;
}

void KeepName(const uint8_t* name, size_t size) {
  const size_t n = std::min({strnlen(reinterpret_cast<const char*>(name), size), size, sizeof gv_dir_Lookup.name - 1});
  std::memcpy(gv_dir_Lookup.name, name, n);
  gv_dir_Lookup.name[n] = '\0';
  gv_dir_Lookup.found = 1;
}

}  // namespace

extern "C" void dir0_2rp(RtkMessage* m, uint8_t, const MccRecord* r) {
  gv_dir_Lookup = DirLookup{};
  if (m == nullptr || r == nullptr) return;
  if (r->v_attrib2 == kDirRpSimDirectory && m->op == APPI_DIR_READ_CNF) {
    const uint8_t* result = Field(m, kDirReadResultAt, 1);
    const uint8_t* record = Field(m, kDirReadRecordAt, kDirRecordNameAt + kDirRecordNameSize);
    if (result == nullptr || record == nullptr || *result != 0) return;
    std::memcpy(gv_dir_Lookup.client_data.bytes, record, kDirClientDataSize);
    KeepName(record + kDirRecordNameAt, kDirRecordNameSize);
  } else if (r->v_attrib2 == kDirRpPhonebook && m->op == MAPI_SMPB_READ_CNF) {
    const uint8_t* name = Field(m, kSmpbReadRecordAt + kSmpbRecordNameAt, kSmpbRecordNameSize);
    if (name == nullptr) return;
    KeepName(name, kSmpbRecordNameSize);
  }
}

extern "C" void dir0_5task(const MccRecord* r) {
  if (r == nullptr || r->v_attrib2 != kDirTaskTakeFoundName) return;
  std::memset(DirSharedText.text, 0, sizeof DirSharedText.text);
  if (gv_dir_Lookup.found != 0) std::memcpy(DirSharedText.text, gv_dir_Lookup.name, sizeof DirSharedText.text - 1);
}
