#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"

#include <cstddef>

#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

namespace {

constexpr uint8_t kTypeInternational = 0x91;
constexpr uint8_t kMessageTypeMask = 0x03;
constexpr uint8_t kMessageTypeDeliver = 0;
constexpr uint8_t kMessageTypeSubmit = 1;

// Appends a record; false (the list freed and emptied) when the heap is out.
bool Append(FileInfo** list, uint16_t* count, const FileInfo& record) {
  auto* grown = static_cast<FileInfo*>(MemMgr_Reallocate(*list, (uint32_t{*count} + 1u) * sizeof(FileInfo)));
  if (grown == nullptr) {
    FS_ReleaseFileInfo(*list);
    *list = nullptr;
    *count = 0;
    return false;
  }
  grown[*count] = record;
  *list = grown;
  ++*count;
  return true;
}

// The first segment of the message `info` names.
FileInfo FirstSegment(const FileInfo* info) {
  FileInfo first{};
  first.kind = kFsKindSmsSegment;
  first.match = kFsMatchReference | kFsMatchPart;
  first.reference = info->reference;
  first.id = info->id;
  first.part = 1;
  first.parts = info->parts;
  return first;
}

// The stored first segment as a record; false when it cannot be read or is
// shorter than a record.
bool ReadRecord(const FileInfo* info, TsnSmsRecord* record) {
  FileInfo segment = FirstSegment(info);
  if (FS_RetrieveFile(&segment) != kEngineOk) return false;
  const bool whole = segment.length >= sizeof(TsnSmsRecord);
  if (whole) MEM_CPY(record, segment.data, sizeof(TsnSmsRecord));
  MemMgr_Deallocate(segment.data);
  return whole;
}

// Writes the semi-octet digits of `bytes` octets, low nibble first, at
// most `digits` of them; a high nibble of 0xF ends the digits.
uint16_t PutDigits(const uint8_t* octets, uint32_t bytes, uint32_t digits, uint16_t* buffer, uint16_t capacity,
                   uint16_t at) {
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint8_t low = octets[i] & 0x0F;
    const uint8_t high = octets[i] >> 4;
    if (2 * i >= digits || at >= capacity) break;
    buffer[at++] = DetermineHexCharacter(low);
    if (2 * i + 1 >= digits || high == 0x0F || at >= capacity) break;
    buffer[at++] = DetermineHexCharacter(high);
  }
  return at;
}

}  // namespace

void FS_SetFileInfo(FileInfo* info, uint32_t index) {
  if (info == nullptr) return;
  if (FS_ReadEntry(index, info) != kEngineOk) FS_ResetFileInfo(info);
}

void FS_ResetFileInfo(FileInfo* info) {
  if (info != nullptr) *info = FileInfo{};
}

void FS_FreeFileInfo(FileInfo* list, uint16_t count, uint32_t freeArray) {
  if (list == nullptr) return;
  for (uint16_t i = 0; i < count; ++i) {
    MemMgr_Deallocate(list[i].data);
    list[i].data = nullptr;
  }
  if (freeArray) MemMgr_Deallocate(list);
}

void FS_ReleaseFileInfo(FileInfo* list) {
  if (list != nullptr) MemMgr_Deallocate(list);
}

uint32_t FS_ListFiles(uint8_t kind, uint32_t mode, uint16_t* count, FileInfo** list) {
  *count = 0;
  *list = nullptr;
  for (uint32_t i = 0; i < kFsEntryCount; ++i) {
    FileInfo record{};
    if (FS_ReadEntry(i, &record) != kEngineOk) break;
    if (record.kind != kind || (record.flags & kFsFlagIncomplete) != 0) continue;
    const bool unread = (record.flags & kFsFlagUnread) != 0;
    if ((mode == kFsListUnread && !unread) || (mode == kFsListRead && unread)) continue;
    if (mode != kFsListUnread && mode != kFsListRead && mode != kFsListAll) continue;
    if (!Append(list, count, record)) return kEngineOutOfMemory;
  }
  return kEngineOk;
}

uint32_t FS_ListSMS(uint32_t box, uint16_t* count, FileInfo** list) {
  *count = 0;
  *list = nullptr;
  for (uint32_t i = 0; i < kFsEntryCount; ++i) {
    FileInfo record{};
    if (FS_ReadEntry(i, &record) != kEngineOk) break;
    if (record.kind != kFsKindSmsSegment || (record.flags & kFsFlagIncomplete) != 0 || record.part != 1) continue;
    if (box != 0 && record.box != box) continue;
    if (!Append(list, count, record)) return kEngineOutOfMemory;
  }
  return kEngineOk;
}

uint32_t FS_ListSMSByAge(uint32_t box, uint16_t* count, FileInfo** list) {
  const uint32_t result = FS_ListSMS(box, count, list);
  if (result != kEngineOk || *count < 2) return result;
  FileInfo* records = *list;
  for (uint16_t pass = 0; pass + 1 < *count; ++pass) {
    for (uint16_t i = 0; i + 1 < *count; ++i) {
      if (records[i].time < records[i + 1].time) {
        const FileInfo older = records[i];
        records[i] = records[i + 1];
        records[i + 1] = older;
      }
    }
  }
  return kEngineOk;
}

uint16_t FS_HowManyFiles(uint8_t kind, uint32_t mode) {
  uint16_t count = 0;
  FileInfo* list = nullptr;
  FS_ListFiles(kind, mode, &count, &list);
  FS_ReleaseFileInfo(list);
  return count;
}

uint16_t FS_CountUnreadEMSMessages() { return FS_HowManyFiles(kFsKindSmsSegment, kFsListUnread); }
uint16_t FS_CountReadEMSMessages() { return FS_HowManyFiles(kFsKindSmsSegment, kFsListRead); }
uint16_t FS_CountMediaObjectsByType(uint8_t kind) { return FS_HowManyFiles(kind, kFsListAll); }

uint32_t FS_ListAllEMSMessages(uint16_t* count, FileInfo** list) {
  return FS_ListFiles(kFsKindSmsSegment, kFsListAll, count, list);
}

uint32_t FS_ListMediaObjectsByType(uint8_t kind, uint16_t* count, FileInfo** list) {
  return FS_ListFiles(kind, kFsListAll, count, list);
}

uint32_t FS_MessageCountByLocation(uint32_t box, uint16_t* count) {
  *count = 0;
  uint16_t all = 0;
  FileInfo* list = nullptr;
  const uint32_t listed = FS_ListAllEMSMessages(&all, &list);
  if (listed != kEngineOk) return listed;
  uint32_t result = kEngineOk;
  for (uint16_t i = 0; i < all; ++i) {
    uint32_t location = 0;
    result = FS_GetFileLocation(&list[i], &location);
    if (location == box) ++*count;
  }
  FS_ReleaseFileInfo(list);
  return result;
}

uint32_t FS_ListEMSMessagesByDateTime(uint16_t* count, FileInfo** list, uint32_t box) {
  *count = 0;
  *list = nullptr;
  uint16_t wanted = 0;
  FS_MessageCountByLocation(box, &wanted);
  if (wanted == 0) return kEngineOk;
  uint16_t all = 0;
  FileInfo* every = nullptr;
  const uint32_t listed = FS_ListAllEMSMessages(&all, &every);
  if (listed != kEngineOk) return listed;
  auto* chosen = static_cast<FileInfo*>(MemMgr_Allocate(uint32_t{wanted} * sizeof(FileInfo)));
  if (chosen == nullptr) {
    FS_ReleaseFileInfo(every);
    return kEngineOutOfMemory;
  }
  uint16_t taken = 0;
  for (uint16_t i = 0; i < all && taken < wanted; ++i) {
    uint32_t location = 0;
    FS_GetFileLocation(&every[i], &location);
    if (location == box) chosen[taken++] = every[i];
  }
  FS_ReleaseFileInfo(every);
  *count = taken;
  *list = chosen;
  return kEngineOk;
}

uint32_t FS_GetFileLocation(const FileInfo* info, uint32_t* box) {
  *box = 0;
  TsnSmsRecord record;
  if (info == nullptr || !ReadRecord(info, &record)) return kFsNotFound;
  switch (record.firstOctet & kMessageTypeMask) {
    case kMessageTypeDeliver:
      *box = kFsBoxInbox;
      return kEngineOk;
    case kMessageTypeSubmit:
      *box = record.addressLength == 0 ? kFsBoxDrafts : kFsBoxOutbox;
      return kEngineOk;
    default:
      return kEngineMalformedTpdu;
  }
}

uint32_t FS_SetFileRead(const FileInfo* info, uint32_t read) {
  if (info == nullptr) return kFsNotFound;
  const FileInfo first = FirstSegment(info);
  if (!FS_ChecksumGood()) return kEngineStoreChecksum;
  const int index = FS_FindEntry(&first, 0);
  if (index < 0) return kEngineOk;
  return FS_SetEntryUnread(static_cast<uint32_t>(index), read == 0 ? 1 : 0);
}

uint32_t FS_SetReadIndicator(const FileInfo* info, uint32_t read) { return FS_SetFileRead(info, read); }

uint32_t FS_GetFileRead(const FileInfo* info) {
  if (info == nullptr) return 0;
  const FileInfo first = FirstSegment(info);
  const int index = FS_FindEntry(&first, 0);
  if (index < 0) return 0;
  FileInfo entry{};
  FS_ReadEntry(static_cast<uint32_t>(index), &entry);
  return (entry.flags & kFsFlagUnread) == 0 ? 1 : 0;
}

uint32_t FS_GetReadIndicator(const FileInfo* info) { return FS_GetFileRead(info); }

uint32_t FS_SetSentIndicator(FileInfo* info, uint32_t sent) {
  if (info == nullptr || info->box != kFsBoxOutbox) return kEngineNotOutgoing;
  if (sent) {
    info->flags = static_cast<uint8_t>(info->flags & ~kFsFlagNotSent);
  } else {
    info->flags = static_cast<uint8_t>(info->flags | kFsFlagNotSent);
  }
  return kEngineOk;
}

uint32_t FS_GetSentIndicator(const FileInfo* info) {
  return info != nullptr && (info->flags & kFsFlagNotSent) == 0 ? 1 : 0;
}

uint16_t FS_GetPhoneNumber(const FileInfo* info, uint16_t* buffer, uint16_t capacity) {
  if (buffer == nullptr) return 0;
  for (uint16_t i = 0; i < capacity; ++i) buffer[i] = 0;
  TsnSmsRecord record;
  if (info == nullptr || !ReadRecord(info, &record)) return 0;
  uint16_t at = 0;
  if (record.addressType == kTypeInternational && at < capacity) buffer[at++] = '+';
  const uint32_t digits = record.addressLength;
  const uint32_t bytes = (digits + 1) / 2 < kSmsAddressOctets ? (digits + 1) / 2 : kSmsAddressOctets;
  return PutDigits(record.addressDigits, bytes, digits, buffer, capacity, at);
}

uint16_t FS_GetSMSCNumber(const FileInfo* info, uint16_t* buffer, uint16_t capacity) {
  if (buffer == nullptr) return 0;
  for (uint16_t i = 0; i < capacity; ++i) buffer[i] = 0;
  TsnSmsRecord record;
  if (info == nullptr || !ReadRecord(info, &record) || record.smscLength < 1) return 0;
  const uint32_t octets = record.smscLength - 1u;
  const uint32_t bytes = octets < kSmsAddressOctets ? octets : kSmsAddressOctets;
  return PutDigits(record.smscDigits, bytes, 2 * bytes, buffer, capacity, 0);
}

void FS_GetTimeStamp(const FileInfo* info, uint32_t* time) {
  if (info != nullptr && time != nullptr) *time = info->time;
}

uint32_t FS_SetDestinationNumber() { return 1; }

uint32_t FS_WriteMediaObject(FileInfo* info) { return FS_StoreFile(info); }
uint32_t FS_ReadMediaObject(FileInfo* info) { return FS_RetrieveFile(info); }
uint32_t FS_DeleteMediaObject(FileInfo* info) { return FS_DeleteFile(info); }

uint32_t FS_DeleteAllMediaObjects(FileInfo* list, uint16_t count) {
  uint32_t result = kEngineOk;
  for (uint16_t i = 0; i < count && list != nullptr; ++i) {
    list[i].match = kFsMatchReference | kFsMatchPart;
    result = FS_DeleteFile(&list[i]);
  }
  return result;
}
