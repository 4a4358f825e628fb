// The presentation parser's public calls: a stored message opened for
// presentation over a parse session, questions about its objects, its
// presentation tree, and an editor's tree packed into a new stored message
// part by part. Each call holds the engine lock; the two asynchronous ones
// post an engine event and report to the caller's completion record.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

// The ETSN_OpError word of this layer: this OR the code's low 11 bits.
inline constexpr uint32_t kPpErrorWord = 0x8400000;
inline constexpr uint32_t PpErrorWord(uint32_t code) { return kPpErrorWord | (code & 0x7FFu); }

// Pack states.
inline constexpr uint32_t kPackStart = 0;
inline constexpr uint32_t kPackStoring = 2;
inline constexpr uint32_t kPackLastStored = 3;
inline constexpr uint32_t kPackEndStored = 4;

struct PpOpenRequest {
  EngineCompletion complete;  // PP_OpenMessageRoutine
  EngineRequest* caller;
  uint32_t spare;
};

struct PpPackContext {
  MmsRelease release;
  int16_t session;
  MsgTree* tree;
  uint32_t state;
  uint32_t total;
  uint32_t stored;
  uint32_t messageId;
};

struct PpPackRequest {
  EngineCompletion complete;  // PP_CreateMessageRoutine
  EngineRequest* caller;
  PpPackContext* context;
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
// The tree stays the caller's.
uint32_t PP_CreateMessageAsync(EngineRequest* caller, MsgTree* tree, int32_t messageId);

int PP_OpenMessageRoutine(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
int PP_CreateMessageRoutine(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
void PP_FreeMessagePart(void* part);
void freeContextData(void* context);
void freePPEvtHandle(void* request);

// Opens a parse session over a body held as chunks (the codec's open with
// the engine's records): 0 and the session, or the open's result.
uint32_t pp_OpenParseSession(const MessageBodyArray* body, uint16_t* session);
// Installs the parser's start, stop and event entries in the event layer.
void pp_BindEngineLayer(MmsEngineLayers* layers);
