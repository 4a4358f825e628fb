// The message manager: the list of stored messages, loaded from the index
// at the engine's start; queries answer from memory, changes are deferred
// through the event queue and completed to the caller's request record by
// ETSN_FileOpDone or ETSN_OpError once the files are written.
#pragma once

#include "libtessan/Mms/tsnmmslib/mm/mm_pending.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

uint32_t MM_Initialise();
uint32_t MM_Close();
uint32_t MM_F_init();
uint32_t MM_ListMessagesByParam(MessageHeaderList** out, uint32_t mask);
uint32_t MM_RetrieveMessageHeader(int32_t id, MessageHeader** out);
uint32_t MM_RetrieveMessageComplete(RetrievedMessage** out, int32_t id);
int32_t MM_UtilMmsFindIdByServerId(const uint16_t* serverId);
uint32_t MM_GetNumberOfMessages(uint32_t* count);

uint32_t MM_CreateMessageEntryAsync(EngineRequest* request, MessageHeader* header);
uint32_t MM_StoreMessageCompleteAsync(EngineRequest* request, RetrievedMessage* message);
uint32_t MM_DeleteMessageAsync(EngineRequest* request, int32_t id);
uint32_t MM_DeleteMessageBodyAsync(EngineRequest* request, int32_t id);
uint32_t MM_ModifyMessageParamsAsync(EngineRequest* request, int32_t id, MessageHeader* header);

// Installs the manager's start, stop and its layer entries in the event layer.
void mm_BindEngineLayer(MmsEngineLayers* layers);
