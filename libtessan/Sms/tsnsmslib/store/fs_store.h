// The message and media store as far as the codecs use it. This least
// form keeps nothing: every store answers "store full" and every lookup
// "not found".
#pragma once

#include <cstdint>

// Store results.
inline constexpr uint32_t kFsStoreFull = 16;
inline constexpr uint32_t kFsNotFound = 19;

// Entry kinds.
inline constexpr uint8_t kFsKindEngineSettings = 1;
inline constexpr uint8_t kFsKindPersonalSettings = 2;
inline constexpr uint8_t kFsKindSmsSegment = 3;

// Match flags of a FileInfo.
inline constexpr uint8_t kFsMatchReference = 0x01;
inline constexpr uint8_t kFsMatchPart = 0x02;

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
