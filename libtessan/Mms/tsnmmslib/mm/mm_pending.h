// The message manager's deferral and completion records: a change is
// deferred through ETSN_MM_OpDone to its handler, and the index's close
// completes to {MM_EventHandler, the caller's request, the id to report}.
#pragma once

#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

// ETSN_FileOpDone with value 0 becomes ETSN_FileOpDone with the record's id
// (1 without one) to its request, another value ETSN_OpError with its error
// word; the record is freed in every case.
int MM_EventHandler(uint32_t event, uint16_t param, DalValue value, EngineRequest* pending);
// Frees its record once the file is written; reports nothing.
int MM_MasterFileUpdateHandler(uint32_t event, uint16_t param, DalValue value, EngineRequest* pending);

uint32_t mm_Defer(EngineCompletion handler, EngineRequest* request, void* argument);
MmPendingOp* mm_Pending(EngineCompletion handler, EngineRequest* request, void* argument);
// {MM_EventHandler, request, a block holding `id` (none without one)}.
MmPendingOp* mm_Completion(EngineRequest* request, bool withId, int32_t id);
void mm_FreeCompletion(MmPendingOp* pending);
// ETSN_OpError with the error word of `code`.
void mm_PostError(EngineRequest* request, uint32_t code);
// Releases a record through its first field.
void mm_Release(void* record);
