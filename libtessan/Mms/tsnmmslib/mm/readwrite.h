// The message store's files: the index of every header (key 1 in the inbox,
// rewritten whole after each change) and one body file per message, all
// numbers big-endian, texts as counted UCS-2.
#pragma once

#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

// The record length L of a header: the fields and a fixed slack.
uint16_t mm_RecordLength(const MessageHeader* header);
// The record's bytes (L of them, zero past the fields) into `out`: the
// common fields, then the MMS or SMS fields.
void WriteHeader(const MessageNode* node, uint8_t* out, uint16_t length);
// Parses a record into `node`; kMmOk, kMmBadLength when a field runs past
// the record, kMmOutOfMemory, or kMmSkipRecord for an id of -1.
inline constexpr uint32_t kMmSkipRecord = 0x7FFF;
uint32_t ReadHeader(const uint8_t* record, uint16_t length, MessageNode* node);

struct NfsFileInfo;
// One record of the open index: L and the record written from the node;
// read and parsed into the node (an L of 0 leaves it all 0).
uint32_t WriteTo_Master_File(const MessageNode* node);
uint32_t Read_Node_From_Master_File(NfsFileInfo* file, MessageNode* node);
// The index's records from an open file into the list (count and records;
// the list's nodes appended): kMmOk or kMmOutOfMemory, and the repair the
// file calls for: none, re-creation (no count, or a bad first record) or a
// rewrite from what was read (a bad later record).
inline constexpr int kMmIndexWhole = 0;
inline constexpr int kMmIndexRecreate = 1;
inline constexpr int kMmIndexRewrite = 2;
uint32_t mm_LoadIndexRecords(NfsFileInfo* file, MessageList* list, int* repair);
// A body's parts from an open file into an empty part list.
uint32_t mm_ReadBodyParts(NfsFileInfo* file, MessageBodyPartList* parts);

uint32_t WriteHeaderList(const MessageList* list);
uint32_t ReadMessageHeaderList(MessageList* list);
// 'D' leaves the node out; 'A' and 'U' write every message. With a pending
// record the close is asynchronous and completes to it.
uint32_t ModifyMessageHeader(MessageNode* node, char mode, EngineRequest* pending);
uint32_t WriteMessageBody(const MessageBodyPartList* parts, uint32_t folder, const uint16_t* name, int32_t bodyKey,
                          EngineRequest* pending);
uint32_t ReadMessageBody(MessageBodyPartList* parts, uint32_t folder, const uint16_t* name, int32_t bodyKey);
uint32_t RenameMoveMessage(int32_t bodyKey, uint32_t newFolder, uint32_t oldFolder);
uint32_t DeleteMessageBody(int32_t bodyKey, uint32_t folder, const uint16_t* name);
void SwapEndianness(uint8_t* buffer, uint32_t n);
uint32_t MM_GetMessageSize(int32_t id, uint32_t* size);
