// Message bodies stored part by part: MMS parts in arrival order, closed by
// an empty part; SMS segments collected by segment number. Each part is
// deferred through the event queue and acknowledged to the caller's request
// by ETSN_FileOpDone with the message id.
#pragma once

#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

// One received part, released by the message manager through its first
// field once used.
struct MessagePartRecord {
  MmsRelease release;
  int32_t messageId;
  uint32_t smsReference;
  uint32_t type;
  // Fields 6 to 12 of a header (the type part and the state fields), or
  // none; for SMS its type part's bytes [1] and [2] are the total and this
  // segment's number.
  MessageHeader* typeHeader;
  MessagePartData data;
};

uint32_t MM_StoreMessagePartAsync(EngineRequest* request, MessagePartRecord* part);
uint32_t StoreMMSMessagePart(EngineRequest* request, MessagePartRecord* part);
uint32_t StoreSMSMessagePart(EngineRequest* request, MessagePartRecord* part);
