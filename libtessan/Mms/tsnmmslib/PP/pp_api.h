// The presentation parser's public calls: a stored message opened for
// presentation over a parse session, questions about its objects, its
// presentation tree, and an editor's tree packed into a new stored message
// part by part. Each call holds the engine lock; the two asynchronous ones
// post an engine event and report to the caller's completion record.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/PP/pp_pack.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

struct PpOpenRequest {
  EngineCompletion complete;  // PP_OpenMessageRoutine
  EngineRequest* caller;
  uint32_t spare;
};

// The message open for presentation; none when null.
extern RetrievedMessage* pgMessage;

uint32_t PP_Initialize();
uint32_t PP_UnInitialize();
uint32_t PP_OpenMessageAsync(EngineRequest* caller, int32_t messageId);
int PP_EventHandler(uint32_t event, uint16_t param, DalValue value, void* request);
uint32_t PP_ListMessageObjects(uint16_t session, PPMimeObjectArray** out);
uint32_t PP_GetObjectByID(uint16_t session, uint32_t objectId, PPObjectData** out);
uint32_t PP_GetObjectAttributes(uint16_t session, uint32_t objectId, PPObjectAttributes** out);
uint32_t PP_GetMessageDrmStatus(uint16_t session, uint32_t* flag);
uint32_t PP_GetMessageDoc(uint16_t session, uint32_t smilObjectId, MsgTree** out);
uint32_t PP_CloseMessageSession(uint16_t session);
int PP_OpenMessageRoutine(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);

// Opens a parse session over a body held as chunks (the codec's open with
// the engine's records): 0 and the session, or the open's result.
uint32_t pp_OpenParseSession(const MessageBodyArray* body, uint16_t* session);
// Installs the parser's start, stop and event entries in the event layer.
void pp_BindEngineLayer(MmsEngineLayers* layers);
