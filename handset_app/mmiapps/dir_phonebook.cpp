// The directory module's phonebook operations: the requests the phonebook
// screens send to SMPB and the contact their answers leave current.
#include <algorithm>
#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/mmiapps/mmi_apps.h"

// Carries out the phonebook screens' operations by sending requests to SMPB and keeping one
// current contact from the answers. The request side takes its text from the edit buffer, and the
// answer side replaces the current contact, whose position and luid then feed the next browse or
// delete. A new contact needs two steps: the name is kept first, and the save then reads the
// number from the same edit buffer. Both entry points return false for an operation they don't
// know, which lets the caller try another handler.
DirContact gv_dir_Contact{};

namespace {

// Holds the typed name while the edit buffer is used again for the number. A sent save clears it;
// a save that gets no message block leaves it in place.
char g_new_name[kDirContactNameSize] = {};

// The slot that holds a contact's number, and the slot type of a number the
// phonebook screens save (the main number).
constexpr uint8_t kNumberSlotType = 0x20;
// SMPB's prefix search over the name keys.
constexpr uint8_t kSmbPrefixSearch = 3;
constexpr uint16_t kFirstPosition = 1;

void SendToPhonebook(RtkMessageId id, RtkMessage* head) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SMPB), id, head);
}

const char* EditText() {
  const char* text = lk3_3ReadEditBuffer();
  return text != nullptr ? text : "";
}

// A name field {coding 0, count, UCS-2 big-endian} from UTF-8.
void PutName(uint8_t* field, const char* utf8) {
  // "Aé" becomes the field bytes 00 02 00 41 00 E9. A conversion that reports a negative count is
  // stored as an empty name.
  uint16_t chars[kSmbTextChars] = {};
  const int n = std::max(0, UTF8toUCS2byLen(reinterpret_cast<const uint8_t*>(utf8), static_cast<int>(std::strlen(utf8)),
                                            chars, static_cast<int>(kSmbTextChars)));
  field[0] = 0;
  field[1] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; ++i) {
    field[2 + 2 * i] = static_cast<uint8_t>(chars[i] >> 8);
    field[3 + 2 * i] = static_cast<uint8_t>(chars[i]);
  }
}

// A new contact: the kept name, `number` in the first slot (none when
// empty) and the e-mail address.
void SendSave(const char* number, const char* email) {
  auto* q = dir_NewRequest<SmbSaveReq>();
  if (q == nullptr) return;
  uint8_t* r = q->record.b;
  std::memset(r, 0, kSmbRecordSize);
  for (size_t s = 0; s < kSmbSlots; ++s) r[kSmbSlotSize * s + kSmbSlotTonNpi] = 0xFF;
  if (number[0] != '\0') {
    // The record was zeroed above and one byte less than the slot is copied, so a number that is
    // too long is cut and still terminated.
    std::strncpy(reinterpret_cast<char*>(r + kSmbSlotText), number, kSmbSlotTextSize - 1);
    r[kSmbSlotType] = kNumberSlotType;
  }
  std::memcpy(r + kSmbEmail, email, strnlen(email, kSmbEmailChars));
  PutName(r + kSmbName, g_new_name);
  r[kSmbExtension + 1] = kSmbExtensionUnits;
  r[kSmbKind] = 1;
  q->mask = kSmbMaskContacts;
  q->position = 0;
  q->mode = kSmbModeByPosition;
  SendToPhonebook(MAPI_SMPB_SAVE_REQ, &q->h.head);
  std::memset(g_new_name, 0, sizeof g_new_name);
}

void SendRead(RtkMessageId id, uint16_t position, const char* text, uint8_t mode) {
  auto* q = dir_NewRequest<SmbReadReq>();
  if (q == nullptr) return;
  q->mask = kSmbMaskContacts;
  q->position = position;
  q->mode = mode;
  std::strncpy(reinterpret_cast<char*>(q->text), text, sizeof q->text - 1);
  SendToPhonebook(id, &q->h.head);
}

void SendDelete() {
  auto* q = dir_NewRequest<SmbDeleteReq>();
  if (q == nullptr) return;
  q->mask = kSmbMaskContacts;
  // The delete goes by the luid of the current contact, not by its place in the list, so a contact
  // has to have been read first.
  q->position = gv_dir_Contact.luid;
  q->mode = kSmbModeByLuid;
  SendToPhonebook(MAPI_SMPB_DELETE_REQ, &q->h.head);
}

// The answer's own bytes when it is at least `size` long.
template <typename T>
const T* Answer(const RtkMessage* m, RtkMessageId id) {
  // The typed pointer is handed out only after the operation code, the live block and the full
  // size of T have been checked, so callers can read the fields directly.
  size_t block = 0;
  if (m == nullptr || m->op != id || !RtkIsLiveBlock(m, &block)) return nullptr;
  if (std::min<size_t>(m->length, block) < sizeof(T)) return nullptr;
  return reinterpret_cast<const T*>(m);
}

void KeepContact(const SmbReadCnf& c) {
  DirContact k{};
  const uint8_t* r = c.record.b;
  dir_NameToUtf8(r + kSmbName, k.name, sizeof k.name);
  // The loop ends at the first slot with text: if slot 0 is empty and slot 1 holds "123", the
  // contact gets "123" and later slots are ignored.
  for (size_t s = 0; s < kSmbSlots && k.number[0] == '\0'; ++s) {
    const char* text = reinterpret_cast<const char*>(r + kSmbSlotSize * s + kSmbSlotText);
    std::memcpy(k.number, text, strnlen(text, std::min(kSmbSlotTextSize, sizeof k.number - 1)));
  }
  // The luid is stored high byte first: 01 2C gives 300.
  k.luid = static_cast<uint16_t>(r[kSmbLuid] << 8 | r[kSmbLuid + 1]);
  k.position = c.found;
  k.found = 1;
  gv_dir_Contact = k;
}

}  // namespace

void dir_NameToUtf8(const uint8_t* field, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  const size_t n = std::min<size_t>(field[1], kSmbTextChars);
  // A count of 0xFF yields an empty text. Other counts were cut to kSmbTextChars above, so the
  // loop stays inside chars.
  if (field[1] == 0xFF) return;
  uint16_t chars[kSmbTextChars];
  for (size_t i = 0; i < n; ++i) chars[i] = static_cast<uint16_t>(field[2 + 2 * i] << 8 | field[3 + 2 * i]);
  uint8_t utf8[kSmbTextChars * 3 + 1] = {};
  const int bytes = UCS2toUTF8byLen(chars, static_cast<int>(n), utf8, static_cast<int>(sizeof utf8 - 1));
  const size_t keep = std::min<size_t>(bytes > 0 ? static_cast<size_t>(bytes) : 0, size - 1);
  std::memcpy(out, utf8, keep);
  out[keep] = '\0';
}

void dir_KeepNewName() {
  std::memset(g_new_name, 0, sizeof g_new_name);
  std::strncpy(g_new_name, EditText(), sizeof g_new_name - 1);
}

bool dir_PhonebookBs(uint16_t operation) {
  switch (operation) {
    case kDirBsSave: SendSave(EditText(), ""); return true;
    case kDirBsSaveAddress: {
      // The shared address is copied so that its last byte can be forced to zero before SendSave
      // measures it.
      char email[kDirMmsEmailSize];
      std::memcpy(email, ga_SMPBEmail_MMS, sizeof email);
      email[sizeof email - 1] = '\0';
      SendSave("", email);
      return true;
    }
    case kDirBsSearchName: SendRead(MAPI_SMPB_READ_REQ, kFirstPosition, EditText(), kSmbPrefixSearch); return true;
    case kDirBsDelete: SendDelete(); return true;
    case kDirBsDeleteAll: smb0_SendDeleteAllReq(); return true;
    case kDirBsReadFirst: SendRead(MAPI_SMPB_READ_REQ, kFirstPosition, "", kSmbModeByPosition); return true;
    case kDirBsReadNext:
      SendRead(MAPI_SMPB_READ_NEXT_REQ, gv_dir_Contact.position, "", kSmbModeByPosition);
      return true;
    case kDirBsReadPrevious:
      SendRead(MAPI_SMPB_READ_PREV_REQ, gv_dir_Contact.position, "", kSmbModeByPosition);
      return true;
    default: return false;
  }
}

bool dir_PhonebookRp(const RtkMessage* m, uint16_t operation) {
  switch (operation) {
    case kDirBsSearchName:
    case kDirBsReadFirst:
    case kDirBsReadNext:
    case kDirBsReadPrevious:
      // An error or a short answer clears the current contact, so the screens don't go on showing
      // the one before as if it had been found.
      if (const auto* c = Answer<SmbReadCnf>(m, MAPI_SMPB_READ_CNF)) KeepContact(*c);
      else gv_dir_Contact = DirContact{};
      return true;
    case kDirBsDelete:
    case kDirBsDeleteAll:
      // A refused delete keeps the contact current; the confirmation alone clears it.
      if (m != nullptr && m->op == MAPI_SMPB_DELETE_CNF) gv_dir_Contact = DirContact{};
      return true;
    case kDirBsSave:
    case kDirBsSaveAddress: return true;
    default: return false;
  }
}
