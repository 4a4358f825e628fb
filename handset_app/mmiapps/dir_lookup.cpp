// The directory module's name lookup answers and the task that hands the
// found name on.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "handset_app/MMI/look/srce/lk_dir_search.h"
#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/ids/message_ids.h"

// Turns the answer to a caller's name search into a name the screens can use. A search goes out
// for the current call's number, the answer handler replaces the shared lookup record, and
// separate steps copy the name from it into the call name or the shared directory text. Those
// steps read whatever the last answer left, so they have to run after it.
DirLookup gv_dir_Lookup{};
char gv_CallByName[kDirCallByNameSize];
char ga_SMPBEmail_MMS[kDirMmsEmailSize];

namespace {

// The message's own bytes [at, at + size), or null when it is shorter.
const uint8_t* Field(const RtkMessage* m, size_t at, size_t size) {
  // Both the length the message states and the size of its memory block limit the read, so a
  // length larger than the block cannot lead outside it.
  size_t block = 0;
  if (m == nullptr || !RtkIsLiveBlock(m, &block)) return nullptr;
  const size_t length = std::min<size_t>(m->length, block);
  if (at + size > length) return nullptr;
  return reinterpret_cast<const uint8_t*>(m) + at;
}

void KeepName(const uint8_t* name, size_t size) {
  // A field filled to its last byte needs no terminator of its own. An empty name still sets
  // found, so found means that an answer was taken.
  const size_t n = std::min({strnlen(reinterpret_cast<const char*>(name), size), size, sizeof gv_dir_Lookup.name - 1});
  std::memcpy(gv_dir_Lookup.name, name, n);
  gv_dir_Lookup.name[n] = '\0';
  gv_dir_Lookup.found = 1;
}

// The phonebook, for dir1_SendSearchByNameReq.
constexpr uint8_t kLookupPhonebook = 1;

// The length of `text` (zero-terminated) cut to at most `size` bytes
// without splitting a UTF-8 character.
size_t WholeCharacters(const char* text, size_t size) {
  // With size 4 and the bytes 61 62 63 C3 A9, n starts at 4, text[4] is a continuation byte, and
  // stepping back to 3 leaves "abc".
  size_t n = strnlen(text, size);
  if (n < size) return n;
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

void dir_SendCallNameSearch() {
  char number[kPhoneNumberBytes];
  CallMgr_CopyPhoneNumber(number, sizeof number);
  dir1_SendSearchByNameReq(kLookupPhonebook, number);
}

void dir_TakeCallName() {
  std::memset(gv_CallByName, 0, sizeof gv_CallByName);
  if (gv_dir_Lookup.found == 0) return;
  std::memcpy(gv_CallByName, gv_dir_Lookup.name, WholeCharacters(gv_dir_Lookup.name, sizeof gv_CallByName - 1));
}

extern "C" void dir0_2rp(RtkMessage* m, uint8_t, const MccRecord* r) {
  // The old result goes before the checks, so a refused, short or unexpected answer leaves no name
  // from an earlier call.
  gv_dir_Lookup = DirLookup{};
  if (m == nullptr || r == nullptr) return;
  if (r->v_attrib2 == kDirRpSimDirectory && m->op == APPI_DIR_READ_CNF) {
    const uint8_t* result = Field(m, kDirReadResultAt, 1);
    const uint8_t* record = Field(m, kDirReadRecordAt, kDirRecordNameAt + kDirRecordNameSize);
    if (result == nullptr || record == nullptr || *result != 0) return;
    std::memcpy(gv_dir_Lookup.client_data.bytes, record, kDirClientDataSize);
    KeepName(record + kDirRecordNameAt, kDirRecordNameSize);
  } else if (r->v_attrib2 == kDirRpPhonebook && m->op == MAPI_SMPB_READ_CNF) {
    // The contact's name is counted UCS-2: kept as UTF-8.
    const uint8_t* name = Field(m, offsetof(SmbReadCnf, record) + kSmbName, kSmbTextFieldSize);
    if (name == nullptr) return;
    char utf8[sizeof gv_dir_Lookup.name];
    dir_NameToUtf8(name, utf8, sizeof utf8);
    KeepName(reinterpret_cast<const uint8_t*>(utf8), sizeof utf8);
  }
}

extern "C" void dir0_5task(const MccRecord* r) {
  if (r == nullptr || r->v_attrib2 != kDirTaskTakeFoundName) return;
  std::memset(DirSharedText.text, 0, sizeof DirSharedText.text);
  if (gv_dir_Lookup.found != 0) std::memcpy(DirSharedText.text, gv_dir_Lookup.name, sizeof DirSharedText.text - 1);
}
