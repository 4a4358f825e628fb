// The message manager's record routines: making, copying, listing and
// releasing headers, nodes, part lists and retrieved messages.
#pragma once

#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

extern MessageList mm_message_list;
// The node whose header update is open.
extern MessageNode* pUpdateMsgNode;

MessageNode* Create_MM_S_MESSAGE_NODE();
RetrievedMessage* Create_MM_S_MESSAGE();
MessageBodyPartList* CreateMessageBodyPartList();
MessageBodyPartNode* CreateMessageBodyPartNode();
MessagePartData* CreateMessagePartData();
uint32_t AllocateMemory(void** record, uint32_t size);

uint32_t DuplicateUCS2String(uint16_t** out, const uint16_t* text);
// A copy of the header with its texts into `out`; on failure the texts
// copied so far are released and `out` holds none.
uint32_t CopyMessageHeader(MessageHeader* out, const MessageHeader* in);
uint32_t CopyMessageTypeHeader(MessageHeader* out, const MessageHeader* in);

void AppendMessageNode(MessageNode* node);
void DetachNodeFromListOfMessages(MessageNode* node);
MessageNode* SearhInListForId(int32_t id);
int SearhForNextID(int32_t id);
void ClearMessageList();
void SetMessageUpdateType(MessageHeader* header, uint32_t type);
uint32_t ConstructMessageFlag(const MessageHeader* header);
int32_t GenerateMessageID();

void FreeMessageHeader(void* header);
void FreeDynamicMessageHeader(void* header);
void FreeMessageHdrList(void* list);
void FreeMessage(void* message);
void FreeMessageNode(MessageNode* node);
void FreeMessageBodyPartList(MessageBodyPartList* list);
// The list and its nodes only: the part records stay with their new owner.
void FreeMessageBodyPartListOnly(MessageBodyPartList* list);
void FreeMessageBodyPartData(MessagePartData* part);
// The type part's texts: an SMS header's address, an MMS header's nine.
void FreeSmsMsgHeader(MessageHeader* header);
void FreeMmsMsgHeader(MessageHeader* header);
// One part a body-array entry, in order, each with a copy of its bytes.
uint32_t CopyMessagebody(MessageBodyPartList* list, const MessageBodyArray* body);
// The message's body array over the list's part records, which it takes
// over with their bytes; the list is freed. Out of memory leaves the list.
uint32_t MessageBodyFormatConvert(RetrievedMessage* message, MessageBodyPartList* list);
void CopyMessageBodyPartData(MessagePartData** out, MessageBodyPartNode* node);
// Appends a part (its bytes taken over) to the list; kMmOutOfMemory when a
// record cannot be made.
uint32_t mm_AppendPart(MessageBodyPartList* list, uint16_t number, uint32_t word, uint32_t length, uint8_t* data);
