// The engine's message and media store: one image lent by the device, a
// header of four big-endian words, a directory of 64 entries of 28 bytes
// and a packed data area, written back to the device's persistent memory
// as a whole.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

// Store results (the engine's codes).
inline constexpr uint32_t kFsStoreFull = kEngineStoreNoRoom;
inline constexpr uint32_t kFsNoEntry = kEngineNoDirectoryEntry;
inline constexpr uint32_t kFsNotFound = kEngineNotFound;

// Image layout.
inline constexpr uint32_t kFsHeaderBytes = 16;
inline constexpr uint32_t kFsEntryCount = 64;
inline constexpr uint32_t kFsEntryBytes = 28;
inline constexpr uint32_t kFsDataStart = kFsHeaderBytes + kFsEntryCount * kFsEntryBytes;  // 1808
inline constexpr uint32_t kFsMediaDescriptorBytes = 28;
// An SMS segment older than this (seconds) whose message is incomplete is purged.
inline constexpr uint32_t kFsPurgeAge = 86400;

// Entry kinds.
inline constexpr uint8_t kFsKindFree = 0;
inline constexpr uint8_t kFsKindEngineSettings = 1;
inline constexpr uint8_t kFsKindPersonalSettings = 2;
inline constexpr uint8_t kFsKindSmsSegment = 3;
inline constexpr uint8_t kFsKindPicture = 5;
inline constexpr uint8_t kFsKindMelody = 6;
inline constexpr uint8_t kFsKindAnimation = 7;

// Entry flags, and the caller-side "not sent" flag of a FileInfo copy.
inline constexpr uint8_t kFsFlagIncomplete = 0x01;
inline constexpr uint8_t kFsFlagUnread = 0x02;
inline constexpr uint8_t kFsFlagNotSent = 0x04;

// Match flags of a FileInfo.
inline constexpr uint8_t kFsMatchReference = 0x01;
inline constexpr uint8_t kFsMatchPart = 0x02;

// Boxes of an SMS segment.
inline constexpr uint32_t kFsBoxInbox = 1;
inline constexpr uint32_t kFsBoxOutbox = 2;
inline constexpr uint32_t kFsBoxDrafts = 3;

// Device operation in progress.
inline constexpr uint32_t kFsOpNone = 0;
inline constexpr uint32_t kFsOpRead = 1;
inline constexpr uint32_t kFsOpWrite = 2;
inline constexpr uint32_t kFsOpErase = 3;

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

// A media object as the store keeps it: the descriptor fields (stored as a
// 28-byte big-endian descriptor before the media bytes) and the bytes.
struct FsMedia {
  uint8_t number;
  uint8_t frames;
  uint8_t bitsPerPixel;
  uint8_t width;
  uint8_t height;
  uint8_t loopCount;
  uint8_t format;
  uint16_t dataLength;  // melody bytes
  uint16_t frameTime;   // ms
  uint32_t length;      // media bytes, filled on retrieval
  uint8_t* data;
};

// The engine's one FileInfo.
extern FileInfo gFileInfo;

// The checksum of an image: the wrap-around sum of its big-endian words
// after the first, 1 when all of them are 0.
uint32_t FS_Checksum(const uint8_t* image, uint32_t size);
// 1 when an image of `size` bytes may be used: its checksum, counters and
// every live entry's offset and length inside the data area.
int FS_ImageValid(const uint8_t* image, uint32_t size);
// 1 when the store has an image whose checksum is right.
int FS_ChecksumGood();

// The image's memory and size (multiples of 4); starts the read. 60 for a
// bad memory or size, 68 when the read started, 56 when refused.
uint32_t FS_Initialise(void* memory, uint32_t size, uint32_t unused);
uint32_t FS_ReadFlash();
uint32_t FS_WriteFlash();
uint32_t FS_EraseFlash(uint32_t force);
uint32_t FS_InProgress();
uint32_t FS_Terminate();
void FS_Blank();
// Forgets the image (the engine closed): every access then answers 74.
void FS_Reset();
// 1 when the image equals the persistent copy; 1 after a device operation
// finished and before any change.
uint32_t FS_Saved();
uint32_t FS_Settled();

uint32_t FS_StoreFile(FileInfo* info);
uint32_t FS_RetrieveFile(FileInfo* info);
uint32_t FS_DeleteFile(FileInfo* info);
uint32_t FS_DeleteAllSMSParts(FileInfo* info);
uint32_t FS_Purge();

// The media byte count of a kind: a melody's data length; a picture's or
// animation's frames times the bytes of one frame; 0 for other kinds.
uint32_t FS_MediaByteCount(uint8_t kind, const FsMedia* media);
uint32_t FS_StoreNewMedia(uint8_t kind, uint8_t control, const FsMedia* media);
uint32_t FS_ReplaceMedia(FileInfo* info, const FsMedia* media);
uint32_t FS_RetrieveMedia(FileInfo* info, FsMedia* media);
uint32_t FS_DeleteMedia(FileInfo* info);
uint32_t FS_DeleteAllMedia();
uint32_t FS_HasSpaceForMedia(uint8_t kind, const FsMedia* media);

// The next message reference of the engine settings, as 16-bit.
uint16_t FS_NewMessageReference();

// Called once when a complete new inbox message was stored; installed by
// the engine's entry, which posts its notification.
using FsNewMessageHook = void (*)();
void FS_SetNewMessageHook(FsNewMessageHook hook);

// Directory access for the query layer: entry `index` (0 to 63) as a
// FileInfo (kind, flags, reference, id, part, parts, time, box, control;
// length 0, data null); 19 for a bad index or no image.
uint32_t FS_ReadEntry(uint32_t index, FileInfo* info);
// Index of the first entry from `start` matching `info` with its match
// bits, or -1.
int FS_FindEntry(const FileInfo* info, uint32_t start);
// Sets (on 1) or clears the unread bit of entry `index`; a change updates
// the checksum and clears the saved flag (and the settled flag when set).
// 74 for a damaged image.
uint32_t FS_SetEntryUnread(uint32_t index, int unread);
