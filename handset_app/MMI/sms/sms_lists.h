// What is stored where and how it is listed: the table of the SIM message
// records, the table of the 200 handset store slots, and the inbox and
// outbox, where a concatenated message is one entry with a group of its
// parts. The MMI task and the SMS supervisor's task both reach the tables:
// each function below runs under one lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sms {

inline constexpr size_t kListSize = 250;
inline constexpr uint16_t kHandsetSlots = 200;
inline constexpr uint16_t kSimRecordsMax = 255;
inline constexpr uint8_t kMaxParts = 12;
inline constexpr size_t kNumberSize = 23;  // 22 characters and NUL
inline constexpr size_t kNameSize = 44;    // 43 characters and NUL
inline constexpr uint16_t kNoIndex = 0xFFFF;
inline constexpr uint8_t kOnSim = 0;
inline constexpr uint8_t kInHandset = 1;
inline constexpr uint8_t kNoStorage = 0xFF;
inline constexpr uint8_t kNoEntry = 0xFF;
inline constexpr uint8_t kInbox = 0;
inline constexpr uint8_t kOutbox = 1;

// Status values (low 3 bits), and the status-report bits.
inline constexpr uint8_t kStRead = 1;
inline constexpr uint8_t kStUnread = 3;
inline constexpr uint8_t kStSent = 5;
inline constexpr uint8_t kStUnsent = 7;
inline constexpr uint8_t kStReportBits = 0x18;
constexpr bool IsReport(uint8_t status) { return (status & kStReportBits) == kStReportBits; }
constexpr bool IsOutgoing(uint8_t status) { return (status & 7) == kStSent || (status & 7) == kStUnsent; }

// A SIM message record as the module keeps it.
struct SimEntry {
  uint8_t status;  // 0 free
  uint8_t concatenated;
  uint16_t reference;
  uint8_t total;
  uint8_t sequence;
  char address[kNumberSize];
  uint8_t stamp[7];  // semi-octets, year first
};

// A handset store slot as the module keeps it.
struct HandsetEntry {
  uint8_t status;  // 0 free
  char service_centre[kNumberSize];
  uint8_t first_octet;
  uint8_t reference;
  char address[kNumberSize];
  uint8_t pid;
  uint8_t dcs;
  uint8_t stamp[7];
  uint8_t discharge[7];
  uint8_t report;
  uint8_t byte186;
};

struct GroupPart {
  uint16_t index;
  uint8_t storage;  // kNoStorage: not received
};

struct Group {
  char address[kNumberSize];
  uint16_t reference;
  uint8_t total;
  uint8_t missing;
  uint8_t outgoing;
  uint8_t length;  // entries of parts
  GroupPart parts[kSimRecordsMax];
};

struct ListEntry {
  uint16_t index;
  uint8_t storage;
  uint8_t name_flag;
  char address[kNumberSize];
  char name[kNameSize];
  Group* group;
};

// ---- Tables ----------------------------------------------------------------
void SetSimRecordCount(uint8_t count);
uint8_t SimRecordCount();
// Record n (1..count); false outside.
bool SetSimEntry(uint16_t record, const SimEntry& entry);
bool GetSimEntry(uint16_t record, SimEntry* entry);
void SetHandsetEntry(uint16_t slot, const HandsetEntry& entry);
bool GetHandsetEntry(uint16_t slot, HandsetEntry* entry);
void FreeHandsetEntry(uint16_t slot);

// ---- Lists -----------------------------------------------------------------
// Adds a message; 1 when it is complete. A concatenated message (flag 1)
// with part 0 or total 0 is listed as a single message.
uint8_t AddMessage(uint8_t status, uint16_t index, uint8_t storage, const char* address, uint16_t reference,
                   uint8_t total, uint8_t part, uint8_t concatenated);
void AddListEntry(uint8_t status, uint16_t index, uint8_t storage, const char* address, Group* group);
void DeleteListEntry(uint16_t list_index, uint8_t box);
uint16_t Count(uint8_t box);
// A copy of an entry (false outside the list); the group pointer is for
// tests and reads under the caller's care.
bool GetEntry(uint8_t box, uint16_t list_index, ListEntry* entry);
uint8_t EntryStatus(uint16_t list_index, uint8_t box);
uint16_t FirstSimPart(uint16_t list_index, uint8_t box);
uint16_t FirstPartOfStatus(uint16_t list_index, uint8_t box, uint8_t storage, uint8_t status);
uint8_t HasSimPart(uint16_t list_index, uint8_t box);
uint8_t HasGroup(uint16_t list_index, uint8_t box);
uint8_t GroupEmpty(uint16_t list_index, uint8_t box);
uint8_t ReceivedParts(uint16_t list_index, uint8_t box);
uint8_t PartCount(uint16_t list_index, uint8_t box);
// The parts of an entry in part order (storage kNoStorage where missing);
// returns how many were written (at most kMaxParts).
uint8_t EntryParts(uint16_t list_index, uint8_t box, GroupPart out[kMaxParts]);
// SIM record numbers of the entry's parts with the status (low 3 bits).
uint8_t SimPartsOfStatus(uint8_t box, uint16_t list_index, uint8_t status, uint16_t out[kMaxParts]);
void RemovePart(uint8_t box, uint16_t list_index, uint16_t index, uint8_t storage);
uint16_t EntryOf(uint16_t index, uint8_t storage, uint8_t box);
uint8_t BoxHoldsStorage(uint8_t box, uint8_t storage);
// Sets the entry's unread parts read in the tables.
void SetEntryRead(uint8_t box, uint16_t list_index);
// The entry's address (and its group's, for a concatenated message) and
// its handset parts' in the table.
void SetEntryAddress(uint8_t box, uint16_t list_index, const char* address);
void Sort(uint8_t box);
// 0 for the first start (nothing allocated yet), else as EmptyLists.
void ClearTables(uint8_t first_start);
void EmptyLists();

// ---- Counts ----------------------------------------------------------------
uint16_t FreeHandsetSlots();
uint16_t UsedHandsetSlots();
uint16_t FreeSimRecords();
uint16_t UsedSimRecords();
uint16_t UnreadCount();
uint8_t HandsetStoreFull();
// The first free slot at or after start, kNoIndex when none.
uint16_t FindFreeSlot(uint16_t start);

// ---- Texts and names -------------------------------------------------------
// 185 for a group with parts missing; 183 unread or unsent; 184 otherwise.
uint16_t ListIcon(uint8_t box, uint16_t list_index);
// Mode 1: every entry with the same number gets the name; mode 2: their
// name flags are cleared.
void ContactNames(const char* number, const char* name, uint8_t mode);
// The name found for the entry at the lookup index (empty: none), given to
// every entry of the box with the same number and no name.
void ApplyLookupName(uint8_t box, uint16_t list_index, const char* name);
// The handset slot of the single inbox message a replace-type PID replaces.
uint16_t FindReplaced(uint8_t pid, const char* service_centre, const char* originator);
// The box the look's list calls read.
void SetCurrentBox(uint8_t box);
uint8_t CurrentBox();

}  // namespace sms

// The text shown for an entry of the current box.
const char* sms3_GetListEntryText(uint8_t box, uint16_t index);
// The first entry from *start to end of the current box without a name
// and with an address: its address in number, *start on it.
bool sms3_FindNextListEntry(uint8_t box, uint16_t* start, uint16_t end, char (&number)[sms::kNumberSize]);
void sms3_SetListEntryNoName(uint8_t box, uint16_t index);
