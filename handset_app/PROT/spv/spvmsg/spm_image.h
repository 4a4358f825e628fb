// The SMS supervisor's image of the SIM's message file: up to 50 entries
// with their counters, and the list selections over them. Every access
// goes through the functions below, which hold one lock over the image;
// the counters always follow the entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spvmsg/spm_messages.h"

namespace spm {

inline constexpr size_t kImageEntries = 50;
// EF SMS records 1 to 10 hold the SIM profile copies (status 0): a save
// never takes them as free.
inline constexpr uint8_t kImageProfileRecords = 10;

#pragma pack(push, 1)
struct SpmMessageEntry {
  uint8_t status;
  uint8_t flags;  // bit 0 reply data, bit 1 reference valid, bit 3 concatenation
  uint8_t spare[2];
  uint8_t alphabet;
  // 5: raw PID (received), reference (sent), concatenation reference (to
  // be sent); received: 6 raw service-centre field, 18 raw originator field,
  // 30 {reference, total, segment}, 33 special-indication bits; sent:
  // {reference, total, segment} at 33; to be sent: total and segment at 6.
  uint8_t info[31];
  SmsPhoneNumber service_centre;
  SmsDecodedTpdu tpdu;
};
#pragma pack(pop)
static_assert(sizeof(SpmMessageEntry) == 292);
static_assert(offsetof(SpmMessageEntry, service_centre) == 36 && offsetof(SpmMessageEntry, tpdu) == 60);
inline constexpr size_t kEntryInfoAt = 5;
inline constexpr size_t kEntrySpecialAt = 33;

// Kinds of the received counts: ordinary, voice-mail, fax, e-mail.
struct SpmCounters {
  uint8_t size;
  uint8_t free;
  uint8_t read;
  uint8_t unread;
  uint8_t to_send;
  uint8_t sent;
  uint8_t reserved;
  uint8_t read_kind[4];
  uint8_t unread_kind[4];
};

// List filter bits and special-indication filter bits.
inline constexpr uint8_t kListUnread = 0x01, kListRead = 0x02, kListToSend = 0x04, kListSent = 0x08,
                         kListFree = 0x10;

}  // namespace spm

extern "C" {

// File code 22: every entry cleared (zeros, bytes 4..35 0xFF) and the
// counters 0.
void spm2_81FreeInfoOnSimFiles(uint8_t code);
// The image size from the file description (at most 50): entries 1..n.
void spm_ImageSetSize(uint8_t n);
spm::SpmCounters spm_ImageCounters(void);
// A copy of entry `record` (1..size); false outside.
bool spm_ImageRead(uint8_t record, spm::SpmMessageEntry* out);
// Entry `record` replaced; false outside.
bool spm_ImageStore(uint8_t record, const spm::SpmMessageEntry* entry);
// The entry's status changed; false outside.
bool spm_ImageChangeStatus(uint8_t record, uint8_t status);
// The entry cleared as free; false outside.
bool spm_ImageDelete(uint8_t record);
// The first free entry beyond the profile records, 0 when none.
uint8_t spm2_27GetFirstFreeSmsRecord(void);

// 1 when a message of this status belongs to the list filter.
uint8_t spm2_70SmsBelongToListStatus(uint8_t status, uint8_t list_filter);
// 1 when the selection is valid.
uint8_t spm2_62ListValid(uint8_t special_filter, uint8_t list_filter);
// The size of the selected list, from the counters.
uint8_t spm2_58GiveMaxNbInList(uint8_t special_filter, uint8_t list_filter);
// The record at `position` of the selected list, 0 when none.
uint8_t spm2_60SearchRecordInList(uint8_t position, uint8_t special_filter, uint8_t list_filter);

}  // extern "C"
