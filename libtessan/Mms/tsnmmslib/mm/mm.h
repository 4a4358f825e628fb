// The message manager: the list of stored messages, loaded from the index
// at the engine's start; queries answer from memory, changes are deferred
// through the event queue and completed to the caller's request record by
// ETSN_FileOpDone or ETSN_OpError once the files are written.
#pragma once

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

int MM_EventHandler(uint32_t event, uint16_t param, DalValue value, EngineRequest* pending);
int MM_MasterFileUpdateHandler(uint32_t event, uint16_t param, DalValue value, EngineRequest* pending);
// The deferral through ETSN_MM_OpDone and the completion records the
// manager's handlers share.
uint32_t mm_Defer(EngineCompletion handler, EngineRequest* request, void* argument);
MmPendingOp* mm_Pending(EngineCompletion handler, EngineRequest* request, void* argument);
// {MM_EventHandler, request, a block holding `id` (none without one)}.
MmPendingOp* mm_Completion(EngineRequest* request, bool withId, int32_t id);
void mm_FreeCompletion(MmPendingOp* pending);
// ETSN_OpError with the error word of `code`.
void mm_PostError(EngineRequest* request, uint32_t code);
// Releases a record through its first field.
void mm_Release(void* record);
// Installs the manager's start, stop and its layer entries in the event layer.
void mm_BindEngineLayer(MmsEngineLayers* layers);
