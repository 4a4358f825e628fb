#include "libtessan/Sms/tsnsmslib/store/fs_store.h"

#include <cstring>

#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/store/settings.h"

FileInfo gFileInfo;

namespace {

// Header words.
constexpr uint32_t kChecksumAt = 0;
constexpr uint32_t kFreeAt = 4;
constexpr uint32_t kTailAt = 8;
constexpr uint32_t kNextAt = 12;

// Entry fields.
constexpr uint32_t kEFlags = 0;
constexpr uint32_t kEKind = 1;
constexpr uint32_t kEReference = 2;
constexpr uint32_t kEId = 4;
constexpr uint32_t kEPart = 6;
constexpr uint32_t kEParts = 7;
constexpr uint32_t kETime = 8;
constexpr uint32_t kEOffset = 12;
constexpr uint32_t kELength = 16;
constexpr uint32_t kEControl = 20;
constexpr uint32_t kEBox = 24;

struct StoreState {
  uint8_t* image = nullptr;
  uint32_t size = 0;
  uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  uint32_t operation = kFsOpNone;
  uint32_t saved = 0;
  uint32_t settled = 0;
  DeviceMemoryRequest request{};
};

StoreState gStore;
FsNewMessageHook gNewMessageHook = nullptr;

uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

uint8_t* Entry(uint32_t index) { return gStore.image + kFsHeaderBytes + index * kFsEntryBytes; }
uint32_t Header(uint32_t at) { return Get32(gStore.image + at); }
void SetHeader(uint32_t at, uint32_t v) { Put32(gStore.image + at, v); }

bool IsMediaKind(uint8_t kind) {
  return kind == kFsKindPicture || kind == kFsKindMelody || kind == kFsKindAnimation;
}

uint32_t Now() {
  uint32_t seconds = 0;
  tsn_DeviceOps().DeviceGetTime(&seconds);
  return seconds;
}

void Reseal() { SetHeader(kChecksumAt, FS_Checksum(gStore.image, gStore.size)); }

// After a change: checksum, unsaved and unsettled.
void Changed() {
  Reseal();
  gStore.saved = 0;
  gStore.settled = 0;
}

bool ChecksumGood() {
  return gStore.image != nullptr && Header(kChecksumAt) == FS_Checksum(gStore.image, gStore.size);
}

bool Matches(const uint8_t* e, const FileInfo* info) {
  if (e[kEKind] != info->kind) return false;
  if (info->match & kFsMatchReference) {
    if (e[kEReference] != info->reference || Get16(e + kEId) != info->id) return false;
    if ((info->match & kFsMatchPart) && (e[kEPart] != info->part || e[kEParts] != info->parts)) return false;
  }
  return true;
}

int FindFree() {
  FileInfo free{};
  free.kind = kFsKindFree;
  return FS_FindEntry(&free, 0);
}

// Moves the live items down over the gaps, lowest offset first.
void Compact() {
  uint32_t position = 0;
  bool moved = false;
  bool done[kFsEntryCount] = {};
  for (;;) {
    int pick = -1;
    uint32_t pickOffset = 0;
    for (uint32_t i = 0; i < kFsEntryCount; ++i) {
      const uint8_t* e = Entry(i);
      if (done[i] || e[kEKind] == kFsKindFree) continue;
      const uint32_t offset = Get32(e + kEOffset);
      if (offset < position) continue;
      if (pick < 0 || offset < pickOffset) {
        pick = static_cast<int>(i);
        pickOffset = offset;
      }
    }
    if (pick < 0) break;
    done[pick] = true;
    uint8_t* e = Entry(static_cast<uint32_t>(pick));
    const uint32_t length = Get32(e + kELength);
    if (pickOffset > position) {
      std::memmove(gStore.data + position, gStore.data + pickOffset, length);
      Put32(e + kEOffset, position);
      moved = true;
    }
    position += length;
  }
  const uint32_t free = Header(kFreeAt);
  const bool headerChanged = Header(kTailAt) != free || Header(kNextAt) != gStore.dataSize - free;
  SetHeader(kTailAt, free);
  SetHeader(kNextAt, gStore.dataSize - free);
  if (moved || headerChanged) Changed();
}

// Makes room for `needed` bytes at the next offset; false when the free
// bytes do not hold them.
bool RoomAtTail(uint32_t needed) {
  if (needed > Header(kFreeAt)) return false;
  if (needed > Header(kTailAt)) Compact();
  return needed <= Header(kTailAt);
}

void TakeTail(uint32_t length) {
  SetHeader(kFreeAt, Header(kFreeAt) - length);
  SetHeader(kTailAt, Header(kTailAt) - length);
  SetHeader(kNextAt, Header(kNextAt) + length);
}

void WriteDescriptor(uint8_t* out, const FsMedia* m) {
  std::memset(out, 0, kFsMediaDescriptorBytes);
  out[0] = m->number;
  out[1] = m->frames;
  out[2] = m->bitsPerPixel;
  out[3] = m->width;
  out[4] = m->height;
  out[5] = m->loopCount;
  out[6] = m->format;
  Put16(out + 8, m->dataLength);
  Put16(out + 10, m->frameTime);
  // Bytes 12 to 27: the media length and the co-located sound, stored as 0.
}

void ReadDescriptor(const uint8_t* in, FsMedia* m) {
  m->number = in[0];
  m->frames = in[1];
  m->bitsPerPixel = in[2];
  m->width = in[3];
  m->height = in[4];
  m->loopCount = in[5];
  m->format = in[6];
  m->dataLength = Get16(in + 8);
  m->frameTime = Get16(in + 10);
}

void FillMediaEntry(uint8_t* e, uint32_t index, uint8_t kind, uint8_t control, uint32_t offset, uint32_t length) {
  std::memset(e, 0, kFsEntryBytes);
  e[kEKind] = kind;
  Put16(e + kEId, static_cast<uint16_t>(index));
  e[kEPart] = 1;
  e[kEParts] = 1;
  Put32(e + kETime, Now());
  Put32(e + kEOffset, offset);
  Put32(e + kELength, length);
  e[kEControl] = control;
}

// Writes a media item at the next offset into entry `index`.
void PutMedia(uint32_t index, uint8_t kind, uint8_t control, const FsMedia* media, uint32_t needed) {
  const uint32_t offset = Header(kNextAt);
  WriteDescriptor(gStore.data + offset, media);
  const uint32_t bytes = needed - kFsMediaDescriptorBytes;
  if (bytes != 0 && media->data != nullptr) {
    std::memcpy(gStore.data + offset + kFsMediaDescriptorBytes, media->data, bytes);
  } else if (bytes != 0) {
    std::memset(gStore.data + offset + kFsMediaDescriptorBytes, 0, bytes);
  }
  FillMediaEntry(Entry(index), index, kind, control, offset, needed);
  TakeTail(needed);
  Changed();
}

}  // namespace

uint32_t FS_Checksum(const uint8_t* image, uint32_t size) {
  uint32_t sum = 0;
  bool allZero = true;
  for (uint32_t at = 4; at + 4 <= size; at += 4) {
    const uint32_t word = Get32(image + at);
    if (word != 0) allZero = false;
    sum += word;
  }
  return allZero ? 1u : sum;
}

int FS_ImageValid(const uint8_t* image, uint32_t size) {
  if (image == nullptr || size < kFsDataStart || size % 4 != 0) return 0;
  if (Get32(image + kChecksumAt) != FS_Checksum(image, size)) return 0;
  const uint32_t dataSize = size - kFsDataStart;
  const uint32_t free = Get32(image + kFreeAt);
  const uint32_t tail = Get32(image + kTailAt);
  const uint32_t next = Get32(image + kNextAt);
  if (free > dataSize || tail > free || next > dataSize || next + tail != dataSize) return 0;
  uint64_t used = 0;
  for (uint32_t i = 0; i < kFsEntryCount; ++i) {
    const uint8_t* e = image + kFsHeaderBytes + i * kFsEntryBytes;
    if (e[kEKind] == kFsKindFree) continue;
    const uint64_t offset = Get32(e + kEOffset);
    const uint64_t length = Get32(e + kELength);
    if (offset + length > next) return 0;
    if (IsMediaKind(e[kEKind]) && length < kFsMediaDescriptorBytes) return 0;
    used += length;
    for (uint32_t j = 0; j < i; ++j) {
      const uint8_t* o = image + kFsHeaderBytes + j * kFsEntryBytes;
      if (o[kEKind] == kFsKindFree) continue;
      const uint64_t otherOffset = Get32(o + kEOffset);
      const uint64_t otherLength = Get32(o + kELength);
      if (length != 0 && otherLength != 0 && offset < otherOffset + otherLength && otherOffset < offset + length) {
        return 0;
      }
    }
  }
  return used + free == dataSize ? 1 : 0;
}

uint32_t FS_Initialise(void* memory, uint32_t size, uint32_t) {
  if (memory == nullptr || size % 4 != 0 || reinterpret_cast<uintptr_t>(memory) % 4 != 0 || size < kFsDataStart) {
    return kEngineRefused;
  }
  gStore = StoreState{};
  gStore.image = static_cast<uint8_t*>(memory);
  gStore.size = size;
  gStore.data = gStore.image + kFsDataStart;
  gStore.dataSize = size - kFsDataStart;
  gStore.saved = 1;
  gStore.settled = 1;
  return FS_ReadFlash();
}

void FS_Reset() { gStore = StoreState{}; }

uint32_t FS_ReadFlash() {
  if (gStore.image == nullptr) return kEngineRefused;
  switch (gStore.operation) {
    case kFsOpNone:
      gStore.request = DeviceMemoryRequest{gStore.image, gStore.size, 0};
      if (tsn_DeviceOps().DeviceReadMemoryAsync(&gStore.request) != 0) return kEngineStoreReadFailed;
      gStore.operation = kFsOpRead;
      return kEngineStoreStarted;
    case kFsOpRead:
      gStore.operation = kFsOpNone;
      if (!FS_ImageValid(gStore.image, gStore.size)) return kEngineStoreReadFailed;
      gStore.saved = 1;
      gStore.settled = 1;
      return kEngineOk;
    default:
      return kEngineRefused;
  }
}

uint32_t FS_WriteFlash() {
  if (gStore.image == nullptr) return kEngineRefused;
  switch (gStore.operation) {
    case kFsOpNone:
      if (gStore.saved == 1) return kEngineOk;
      if (!ChecksumGood()) return kEngineStoreChecksum;
      gStore.request = DeviceMemoryRequest{gStore.image, gStore.size, 0};
      if (tsn_DeviceOps().DevicePersistMemoryAsync(&gStore.request) != 0) return kEngineStoreWriteRefused;
      gStore.operation = kFsOpWrite;
      return kEngineStoreStarted;
    case kFsOpWrite:
      gStore.operation = kFsOpNone;
      gStore.saved = 1;
      gStore.settled = 1;
      return kEngineOk;
    default:
      return kEngineRefused;
  }
}

uint32_t FS_EraseFlash(uint32_t force) {
  if (gStore.image == nullptr) return kEngineRefused;
  switch (gStore.operation) {
    case kFsOpNone:
      if (gStore.settled == 1 && force != 1) return kEngineOk;
      if (tsn_DeviceOps().DeviceEraseMemoryAsync(nullptr) != 0) return kEngineStoreEraseRefused;
      gStore.operation = kFsOpErase;
      return kEngineStoreStarted;
    case kFsOpErase:
      gStore.operation = kFsOpNone;
      gStore.settled = 1;
      gStore.saved = 0;
      return kEngineOk;
    default:
      return kEngineRefused;
  }
}

int FS_ChecksumGood() { return ChecksumGood() ? 1 : 0; }

uint32_t FS_InProgress() { return gStore.operation; }
uint32_t FS_Terminate() { return FS_WriteFlash(); }
uint32_t FS_Saved() { return gStore.saved; }
uint32_t FS_Settled() { return gStore.settled; }

void FS_Blank() {
  if (gStore.image == nullptr) return;
  SetHeader(kFreeAt, gStore.dataSize);
  SetHeader(kTailAt, gStore.dataSize);
  SetHeader(kNextAt, 0);
  for (uint32_t i = 0; i < kFsEntryCount; ++i) {
    uint8_t* e = Entry(i);
    std::memset(e, 0, kFsEntryBytes);
    e[kEFlags] = kFsFlagIncomplete | kFsFlagUnread;
  }
  std::memset(gStore.data, 0xFF, gStore.dataSize);
  Changed();
}

int FS_FindEntry(const FileInfo* info, uint32_t start) {
  if (gStore.image == nullptr || info == nullptr) return -1;
  for (uint32_t i = start; i < kFsEntryCount; ++i) {
    if (Matches(Entry(i), info)) return static_cast<int>(i);
  }
  return -1;
}

uint32_t FS_ReadEntry(uint32_t index, FileInfo* info) {
  if (gStore.image == nullptr || index >= kFsEntryCount || info == nullptr) return kFsNotFound;
  const uint8_t* e = Entry(index);
  *info = FileInfo{};
  info->kind = e[kEKind];
  info->flags = e[kEFlags];
  info->reference = e[kEReference];
  info->id = Get16(e + kEId);
  info->part = e[kEPart];
  info->parts = e[kEParts];
  info->time = Get32(e + kETime);
  info->box = Get32(e + kEBox);
  info->control = e[kEControl];
  return kEngineOk;
}

uint32_t FS_SetEntryUnread(uint32_t index, int unread) {
  if (!ChecksumGood()) return kEngineStoreChecksum;
  if (index >= kFsEntryCount) return kFsNotFound;
  uint8_t* e = Entry(index);
  const bool isUnread = (e[kEFlags] & kFsFlagUnread) != 0;
  if (unread && !isUnread) {
    e[kEFlags] = static_cast<uint8_t>(e[kEFlags] | kFsFlagUnread);
    Changed();
  } else if (!unread && isUnread) {
    e[kEFlags] = static_cast<uint8_t>(e[kEFlags] & ~kFsFlagUnread);
    Reseal();
    gStore.saved = 0;
  }
  return kEngineOk;
}

uint32_t FS_StoreFile(FileInfo* info) {
  if (!ChecksumGood()) return kEngineStoreChecksum;
  if (info == nullptr || info->kind == kFsKindFree || (info->length != 0 && info->data == nullptr)) {
    return kFsNotFound;
  }
  info->match = kFsMatchReference | kFsMatchPart;
  const int existing = FS_FindEntry(info, 0);
  uint64_t room = Header(kFreeAt);
  if (existing >= 0) room += Get32(Entry(static_cast<uint32_t>(existing)) + kELength);
  if (info->length > room) return kFsStoreFull;
  if (existing >= 0) {
    const uint32_t deleted = FS_DeleteFile(info);
    if (deleted != kEngineOk) return deleted;
  }
  if (info->length > Header(kTailAt)) Compact();
  const int slot = FindFree();
  if (slot < 0) return kFsNoEntry;

  const uint32_t offset = Header(kNextAt);
  if (info->length != 0) std::memcpy(gStore.data + offset, info->data, info->length);
  uint8_t* e = Entry(static_cast<uint32_t>(slot));
  std::memset(e, 0, kFsEntryBytes);
  e[kEKind] = info->kind;
  e[kEReference] = info->reference;
  Put16(e + kEId, info->id);
  e[kEPart] = info->part;
  e[kEParts] = info->parts;
  Put32(e + kETime, Now());
  Put32(e + kEOffset, offset);
  Put32(e + kELength, info->length);
  Put32(e + kEBox, info->box);
  e[kEFlags] = static_cast<uint8_t>(kFsFlagIncomplete | (info->box == kFsBoxInbox ? kFsFlagUnread : 0));

  // Completion: every segment of the message is present (a segment
  // numbered 0 or above the count is none of them).
  uint32_t count = 0;
  uint8_t* first = nullptr;
  for (uint32_t i = 0; i < kFsEntryCount; ++i) {
    uint8_t* other = Entry(i);
    if (other[kEKind] != info->kind || other[kEReference] != info->reference || Get16(other + kEId) != info->id ||
        other[kEParts] != info->parts || other[kEPart] == 0 || other[kEPart] > info->parts) {
      continue;
    }
    ++count;
    if (other[kEPart] == 1) first = other;
  }
  bool announce = false;
  if (count == info->parts && first != nullptr) {
    if (info->box == kFsBoxInbox) first[kEFlags] = static_cast<uint8_t>(first[kEFlags] | kFsFlagUnread);
    if (first[kEFlags] & kFsFlagIncomplete) {
      first[kEFlags] = static_cast<uint8_t>(first[kEFlags] & ~kFsFlagIncomplete);
      announce = info->kind == kFsKindSmsSegment && info->box == kFsBoxInbox;
    }
  }
  TakeTail(info->length);
  Changed();
  if (announce && gNewMessageHook != nullptr) gNewMessageHook();
  return kEngineOk;
}

uint32_t FS_RetrieveFile(FileInfo* info) {
  if (!ChecksumGood()) return kEngineStoreChecksum;
  if (info == nullptr) return kFsNotFound;
  info->match = kFsMatchReference | kFsMatchPart;
  const int index = FS_FindEntry(info, 0);
  if (index < 0) return kFsNotFound;
  const uint8_t* e = Entry(static_cast<uint32_t>(index));
  const uint32_t length = Get32(e + kELength);
  auto* copy = static_cast<uint8_t*>(MemMgr_Allocate(length != 0 ? length : 1));
  if (copy == nullptr) return kEngineOutOfMemory;
  if (length != 0) std::memcpy(copy, gStore.data + Get32(e + kEOffset), length);
  info->length = length;
  info->data = copy;
  info->time = Get32(e + kETime);
  return kEngineOk;
}

uint32_t FS_DeleteFile(FileInfo* info) {
  if (!ChecksumGood()) return kEngineStoreChecksum;
  if (info == nullptr || info->kind == kFsKindFree) return kFsNotFound;
  bool any = false;
  uint32_t free = Header(kFreeAt);
  for (int i = FS_FindEntry(info, 0); i >= 0; i = FS_FindEntry(info, static_cast<uint32_t>(i) + 1)) {
    uint8_t* e = Entry(static_cast<uint32_t>(i));
    e[kEFlags] = static_cast<uint8_t>(e[kEFlags] | kFsFlagIncomplete | kFsFlagUnread);
    e[kEKind] = kFsKindFree;
    free += Get32(e + kELength);
    any = true;
  }
  if (!any) return kFsNotFound;
  SetHeader(kFreeAt, free);
  Changed();
  return kEngineOk;
}

uint32_t FS_DeleteAllSMSParts(FileInfo* info) {
  if (info == nullptr) return kFsNotFound;
  info->kind = kFsKindSmsSegment;
  info->match = kFsMatchReference;
  return FS_DeleteFile(info);
}

uint32_t FS_Purge() {
  if (!ChecksumGood()) return kEngineStoreChecksum;
  const uint32_t now = Now();
  for (uint32_t i = 0; i < kFsEntryCount; ++i) {
    const uint8_t* e = Entry(i);
    if (e[kEKind] != kFsKindSmsSegment) continue;
    if (uint64_t{Get32(e + kETime)} + kFsPurgeAge >= now) continue;
    FileInfo first{};
    first.kind = kFsKindSmsSegment;
    first.match = kFsMatchReference | kFsMatchPart;
    first.reference = e[kEReference];
    first.id = Get16(e + kEId);
    first.part = 1;
    first.parts = e[kEParts];
    const int head = FS_FindEntry(&first, 0);
    if (head >= 0 && (Entry(static_cast<uint32_t>(head))[kEFlags] & kFsFlagIncomplete) == 0) continue;
    FS_DeleteAllSMSParts(&first);
  }
  return kEngineOk;
}

uint32_t FS_MediaByteCount(uint8_t kind, const FsMedia* media) {
  if (media == nullptr) return 0;
  if (kind == kFsKindMelody) return media->dataLength;
  if (kind == kFsKindPicture || kind == kFsKindAnimation) {
    const uint32_t frame = (uint32_t{media->bitsPerPixel} * media->width * media->height + 7) / 8;
    return uint32_t{media->frames} * frame;
  }
  return 0;
}

uint32_t FS_StoreNewMedia(uint8_t kind, uint8_t control, const FsMedia* media) {
  if (!ChecksumGood()) return kEngineStoreChecksum;
  if (!IsMediaKind(kind) || media == nullptr) return kFsNotFound;
  const uint32_t needed = FS_MediaByteCount(kind, media) + kFsMediaDescriptorBytes;
  if (needed > gStore.dataSize || !RoomAtTail(needed)) return kFsStoreFull;
  const int slot = FindFree();
  if (slot < 0) return kFsNoEntry;
  PutMedia(static_cast<uint32_t>(slot), kind, control, media, needed);
  return kEngineOk;
}

uint32_t FS_ReplaceMedia(FileInfo* info, const FsMedia* media) {
  if (!ChecksumGood()) return kEngineStoreChecksum;
  if (info == nullptr || media == nullptr || info->id >= kFsEntryCount || !IsMediaKind(info->kind)) {
    return kFsNotFound;
  }
  uint8_t* e = Entry(info->id);
  // Only a media item or a free entry may be replaced.
  if (e[kEKind] != kFsKindFree && !IsMediaKind(e[kEKind])) return kFsNotFound;
  const uint32_t old = e[kEKind] != kFsKindFree ? Get32(e + kELength) : 0;
  const uint32_t needed = FS_MediaByteCount(info->kind, media) + kFsMediaDescriptorBytes;
  if (needed > gStore.dataSize || uint64_t{Header(kFreeAt)} + old < needed) return kFsStoreFull;
  if (e[kEKind] != kFsKindFree) {
    e[kEKind] = kFsKindFree;
    SetHeader(kFreeAt, Header(kFreeAt) + old);
    Changed();
  }
  if (!RoomAtTail(needed)) return kFsStoreFull;
  PutMedia(info->id, info->kind, info->control, media, needed);
  return kEngineOk;
}

uint32_t FS_RetrieveMedia(FileInfo* info, FsMedia* media) {
  if (info == nullptr || media == nullptr || info->id >= kFsEntryCount) return kFsNotFound;
  if (!ChecksumGood()) return kEngineStoreChecksum;
  const uint8_t* e = Entry(info->id);
  if (!IsMediaKind(e[kEKind])) return kFsNotFound;
  const uint8_t* item = gStore.data + Get32(e + kEOffset);
  const uint32_t bytes = Get32(e + kELength) - kFsMediaDescriptorBytes;
  ReadDescriptor(item, media);
  auto* copy = static_cast<uint8_t*>(MemMgr_Allocate(bytes != 0 ? bytes : 1));
  if (copy == nullptr) {
    media->data = nullptr;
    media->length = 0;
    return kEngineOutOfMemory;
  }
  if (bytes != 0) std::memcpy(copy, item + kFsMediaDescriptorBytes, bytes);
  info->kind = e[kEKind];
  info->reference = e[kEReference];
  info->time = Get32(e + kETime);
  info->control = e[kEControl];
  media->length = bytes;
  media->data = copy;
  return kEngineOk;
}

uint32_t FS_DeleteMedia(FileInfo* info) {
  if (info == nullptr || info->id >= kFsEntryCount) return kFsNotFound;
  if (!ChecksumGood()) return kEngineStoreChecksum;
  uint8_t* e = Entry(info->id);
  if (!IsMediaKind(e[kEKind])) return kFsNotFound;
  e[kEKind] = kFsKindFree;
  SetHeader(kFreeAt, Header(kFreeAt) + Get32(e + kELength));
  Changed();
  return kEngineOk;
}

uint32_t FS_DeleteAllMedia() {
  if (!ChecksumGood()) return kEngineStoreChecksum;
  bool any = false;
  for (uint32_t i = 0; i < kFsEntryCount; ++i) {
    uint8_t* e = Entry(i);
    if (!IsMediaKind(e[kEKind])) continue;
    e[kEFlags] = kFsFlagIncomplete | kFsFlagUnread;
    e[kEKind] = kFsKindFree;
    SetHeader(kFreeAt, Header(kFreeAt) + Get32(e + kELength));
    any = true;
  }
  if (any) Changed();
  return kEngineOk;
}

uint32_t FS_HasSpaceForMedia(uint8_t kind, const FsMedia* media) {
  if (!IsMediaKind(kind) || gStore.image == nullptr) return 0;
  return uint64_t{FS_MediaByteCount(kind, media)} + kFsMediaDescriptorBytes <= Header(kFreeAt) ? 1 : 0;
}

uint16_t FS_NewMessageReference() { return IniSettings_MessageReference(); }

void FS_SetNewMessageHook(FsNewMessageHook hook) { gNewMessageHook = hook; }
