// Queries over the message and media store: lists of FileInfo records on
// the engine heap, counts, the read indicator kept in the directory, and
// the numbers and box read from a stored message's first segment.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/store/fs_store.h"

// List modes of FS_ListFiles.
inline constexpr uint32_t kFsListUnread = 1;
inline constexpr uint32_t kFsListRead = 2;
inline constexpr uint32_t kFsListAll = 3;

// The characters a caller gives for a number: 20 digits and "+".
inline constexpr uint16_t kFsNumberChars = 21;

uint32_t FS_ListFiles(uint8_t kind, uint32_t mode, uint16_t* count, FileInfo** list);
uint32_t FS_ListSMS(uint32_t box, uint16_t* count, FileInfo** list);
uint32_t FS_ListSMSByAge(uint32_t box, uint16_t* count, FileInfo** list);
uint16_t FS_HowManyFiles(uint8_t kind, uint32_t mode);
uint16_t FS_CountUnreadEMSMessages();
uint16_t FS_CountReadEMSMessages();
uint16_t FS_CountMediaObjectsByType(uint8_t kind);
uint32_t FS_ListAllEMSMessages(uint16_t* count, FileInfo** list);
uint32_t FS_ListMediaObjectsByType(uint8_t kind, uint16_t* count, FileInfo** list);
uint32_t FS_MessageCountByLocation(uint32_t box, uint16_t* count);
uint32_t FS_ListEMSMessagesByDateTime(uint16_t* count, FileInfo** list, uint32_t box);

uint32_t FS_GetFileLocation(const FileInfo* info, uint32_t* box);
uint32_t FS_SetFileRead(const FileInfo* info, uint32_t read);
uint32_t FS_SetReadIndicator(const FileInfo* info, uint32_t read);
uint32_t FS_GetFileRead(const FileInfo* info);
uint32_t FS_GetReadIndicator(const FileInfo* info);
uint32_t FS_SetSentIndicator(FileInfo* info, uint32_t sent);
uint32_t FS_GetSentIndicator(const FileInfo* info);
uint16_t FS_GetPhoneNumber(const FileInfo* info, uint16_t* buffer, uint16_t capacity);
uint16_t FS_GetSMSCNumber(const FileInfo* info, uint16_t* buffer, uint16_t capacity);
void FS_GetTimeStamp(const FileInfo* info, uint32_t* time);
uint32_t FS_SetDestinationNumber();

// Fills `info` from directory entry `index`.
void FS_SetFileInfo(FileInfo* info, uint32_t index);
void FS_ResetFileInfo(FileInfo* info);
void FS_FreeFileInfo(FileInfo* list, uint16_t count, uint32_t freeArray);
void FS_ReleaseFileInfo(FileInfo* list);

uint32_t FS_WriteMediaObject(FileInfo* info);
uint32_t FS_ReadMediaObject(FileInfo* info);
uint32_t FS_DeleteMediaObject(FileInfo* info);
uint32_t FS_DeleteAllMediaObjects(FileInfo* list, uint16_t count);
