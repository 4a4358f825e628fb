// The message and media store as far as the codecs use it. This least
// form keeps nothing: every store answers "store full" and every lookup
// "not found".
#pragma once

#include <cstdint>

// Store results.
inline constexpr uint32_t kFsStoreFull = 16;
inline constexpr uint32_t kFsNotFound = 19;

// Entry kinds.
inline constexpr uint8_t kFsKindSmsSegment = 3;

// The record through which callers name and receive stored items.
struct FileInfo {
  uint8_t kind;
  uint8_t match;  // bit 0: reference and id; bit 1: also part and parts
  uint8_t flags;
  uint8_t reference;
  uint16_t id;
  uint8_t part;
  uint8_t parts;
  uint32_t time;
  uint32_t length;
  uint8_t* data;
  uint32_t box;
  uint8_t control;
};

uint32_t FS_StoreFile(FileInfo* info);
uint32_t FS_RetrieveFile(FileInfo* info);
// The next message reference, as 16-bit.
uint16_t FS_NewMessageReference();

// The number of stored items of a kind (mode 1 unread, 2 read, 3 media);
// none here.
uint16_t FS_HowManyFiles(uint8_t kind, uint8_t mode);
// The number of SMS messages in a box into *count; the listing's failure,
// else 0. Nothing is listed here: not found.
uint32_t FS_MessageCountByLocation(uint32_t box, uint16_t* count);
// The store's cached file information, and its reset (the record zeroed).
extern FileInfo gFileInfo;
void FS_ResetFileInfo(FileInfo* info);
