// Envelopes on the engine heap.
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/mailbox.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

// Allocates, copies and frees envelopes on the engine heap. Envelope_New leaves a null pointer
// when memory runs out, and Envelope_Copy duplicates the envelope by assignment, so the copy
// points to the same tags and editor as its source.
EngineResult Envelope_New(Envelope** envelope) {
  if (envelope == nullptr) return kEngineRowNotServed;
  *envelope = static_cast<Envelope*>(MemMgr_Allocate(sizeof(Envelope)));
  if (*envelope == nullptr) return kEngineOutOfMemory;
  **envelope = Envelope{};
  return kEngineOk;
}

void Envelope_Delete(Envelope* envelope) { MemMgr_Deallocate(envelope); }

EngineResult Envelope_Copy(Envelope** envelope, const Envelope* source) {
  if (source == nullptr) return kEngineNoRecord;
  const EngineResult r = Envelope_New(envelope);
  if (r != kEngineOk) return r;
  **envelope = *source;
  return kEngineOk;
}
