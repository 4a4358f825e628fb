/*
 * Opens one stored message at a time for presentation and answers questions about it through a
 * parse session. An open runs in two steps: PP_OpenMessageAsync posts a request, and
 * PP_EventHandler later runs PP_OpenMessageRoutine, which retrieves and parses the message and
 * posts the session or an error to the caller. The query calls hand that session to the Mime
 * functions until PP_CloseMessageSession ends it. Session records can point into the message body,
 * so a session has to be freed before its message.
 */
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"

#include "libtessan/Mms/tsnmmslib/PP/smil_parser.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"

RetrievedMessage* pgMessage = nullptr;

namespace {

// The parse session over the open message, 0 when none.
uint16_t gOpenSession = 0;

// Forgets the session number without closing the session; callers close it first.
void FreeOpenMessage() {
  if (pgMessage != nullptr) pgMessage->release(pgMessage);
  pgMessage = nullptr;
  gOpenSession = 0;
}

void PostError(EngineRequest* caller, uint32_t code) {
  MMS_POST_EVENT(ETSN_OpError, 0, PpErrorWord(code), caller);
}

bool HasMimeBody(uint32_t type) { return type == 3 || type == 4 || type == 6; }

// Builds a tree from the object list alone. A failed listing can still leave an array behind, so
// it is released here.
uint32_t DefaultTree(uint16_t session, MsgTree** out) {
  PPMimeObjectArray* objects = nullptr;
  const uint32_t r = Mime_ListObjects(session, &objects);
  if (r != 0) {
    if (objects != nullptr) objects->release(objects);
    return r;
  }
  return Smil_GetDefaultSmilTree(objects, session, out);
}

}  // namespace

uint32_t PP_Initialize() {
  pgMessage = nullptr;
  gOpenSession = 0;
  return Mime_Initialize();
}

// The rows go before the message, since their data pieces may point into its body.
uint32_t PP_UnInitialize() {
  MmsEngineLock lock(__LINE__, __FILE__);
  Mime_UnInitialize();
  FreeOpenMessage();
  return 0;
}

// The result is 0 even on failure; errors reach the caller as a posted ETSN_OpError. Once posted,
// the request belongs to PP_OpenMessageRoutine, which frees it.
uint32_t PP_OpenMessageAsync(EngineRequest* caller, int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  auto* request = static_cast<PpOpenRequest*>(MMS_MemMgr_Callocate(1, sizeof(PpOpenRequest)));
  if (request == nullptr) {
    PostError(caller, EOutOfMemory);
    return 0;
  }
  request->complete = PP_OpenMessageRoutine;
  request->caller = caller;
  if (MMS_POST_EVENT(ETSN_OpenMessage, 0, static_cast<DalValue>(static_cast<uint32_t>(messageId)), request) != 0) {
    MMS_MemMgr_Deallocate(request);
    PostError(caller, EOutOfMemory);
  }
  return 0;
}

// The lock is still held when the routine takes it again, so it has to allow nesting on one
// thread. An open reports its outcome by event, hence the fixed 0.
int PP_EventHandler(uint32_t event, uint16_t param, DalValue value, void* request) {
  MmsEngineLock lock(__LINE__, __FILE__);
  // The request's own routine: the open or the pack routine.
  auto* r = static_cast<EngineRequest*>(request);
  if ((event != ETSN_OpenMessage && event != ETSN_PackMessageTree) || r == nullptr)
    return static_cast<int>(EBadCommand);
  const int result = r->complete(event, param, value, r);
  return event == ETSN_OpenMessage ? 0 : result;
}

int PP_OpenMessageRoutine(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  MmsEngineLock lock(__LINE__, __FILE__);
  auto* open = reinterpret_cast<PpOpenRequest*>(request);
  EngineRequest* caller = open->caller;
  // The caller was read out first, because the request is gone from here on, also for an event
  // that is then ignored.
  MMS_MemMgr_Deallocate(open);
  if (event != ETSN_OpenMessage) return 0;
  // A second open frees the message open before.
  if (pgMessage != nullptr) {
    if (gOpenSession != 0 && gOpenSession != kPpNoSession) Mime_CloseParseSession(gOpenSession);
    FreeOpenMessage();
  }
  RetrievedMessage* message = nullptr;
  uint32_t r = MM_RetrieveMessageComplete(&message, static_cast<int32_t>(value));
  if (r != 0) {
    PostError(caller, r);
    return 0;
  }
  pgMessage = message;
  const uint32_t type = message->header != nullptr ? message->header->type : 0xFFFFFFFFu;
  if (HasMimeBody(type)) {
    uint16_t session = 0;
    r = pp_OpenParseSession(message->body, &session);
    if (r != 0) {
      PostError(caller, r);
      // A full table leaves the sessions in use alone and drops just the message; other failures
      // empty the whole session table.
      if (r != EMsgTableFull) {
        if (session != 0) Mime_CloseParseSession(session);
        Mime_UnInitialize();
        FreeOpenMessage();
      } else {
        FreeOpenMessage();
      }
      return 0;
    }
    gOpenSession = session;
    MMS_POST_EVENT(ETSN_FileOpDone, 0, session, caller);
  } else if (IsSMS(type)) {
    // An SMS has no MIME body to parse, so kPpNoSession stands in for a session number.
    gOpenSession = kPpNoSession;
    MMS_POST_EVENT(ETSN_FileOpDone, 0, kPpNoSession, caller);
  } else {
    FreeOpenMessage();
    PostError(caller, EMsgTypeNotSupported);
  }
  return 0;
}

uint32_t PP_ListMessageObjects(uint16_t session, PPMimeObjectArray** out) {
  MmsEngineLock lock(__LINE__, __FILE__);
  return Mime_ListObjects(session, out);
}

uint32_t PP_GetObjectByID(uint16_t session, uint32_t objectId, PPObjectData** out) {
  MmsEngineLock lock(__LINE__, __FILE__);
  return Mime_GetObjectByID(session, objectId, out);
}

uint32_t PP_GetObjectAttributes(uint16_t session, uint32_t objectId, PPObjectAttributes** out) {
  MmsEngineLock lock(__LINE__, __FILE__);
  return Mime_GetObjectAttributes(session, objectId, out);
}

uint32_t PP_GetMessageDrmStatus(uint16_t session, uint32_t* flag) {
  MmsEngineLock lock(__LINE__, __FILE__);
  return Mime_GetDRMStatus(session, flag);
}

// Writes *out only when a tree was made, so a caller has to start it at null.
uint32_t PP_GetMessageDoc(uint16_t session, uint32_t smilObjectId, MsgTree** out) {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (session == kPpNoSession) return 0;
  MsgTree* tree = nullptr;
  uint32_t r = 0;
  if (smilObjectId != kPpNoSession) {
    PPObjectData* smil = nullptr;
    r = Mime_GetObjectByID(session, smilObjectId, &smil);
    if (r == 0) {
      r = Parser_ParseDoc(smil, session, &tree);
    } else if (smil != nullptr) {
      smil->release(smil);
    }
    // A SMIL object that is absent or does not parse is no error for the caller: the default tree
    // takes its place.
    if (r == EObjIdNotFound || r == EInvalidSmilDoc) r = DefaultTree(session, &tree);
  } else {
    r = DefaultTree(session, &tree);
  }
  if (tree == nullptr) return r;
  r = Smil_RemoveEmptySlides(tree->doc);
  *out = tree;
  return r;
}

uint32_t PP_CloseMessageSession(uint16_t session) {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (pgMessage == nullptr) return 0;
  uint32_t r = 0;
  // A message without a header counts as type 0, which has no MIME body, so no session is closed
  // for it.
  const uint32_t type = pgMessage->header != nullptr ? pgMessage->header->type : 0;
  if (HasMimeBody(type)) r = Mime_CloseParseSession(session);
  FreeOpenMessage();
  return r;
}

void pp_BindEngineLayer(MmsEngineLayers* layers) {
  layers->pp_start = [] { return static_cast<int>(PP_Initialize()); };
  layers->pp_stop = [] { PP_UnInitialize(); };
  layers->pp_handler = PP_EventHandler;
}
