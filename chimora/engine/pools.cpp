/*
 * Serves fixed storage from free lists threaded through the records themselves, so taking and
 * giving back need no search and the record freed last is reused first. A voice event moves from
 * its manager's list to a queue, leaves that queue as part of a chain, and goes back one event at
 * a time. Setup must run before the first alloc, and a record must return to the pool it came
 * from.
 */
#include "chimora/engine/pools.h"

#include <cstddef>

namespace chimora {

void CSynthVoiceEventQueue_Construct(CSynthVoiceEventQueue* q) { q->tail = nullptr; }

void CSynthVoiceEventQueue_AppendEvent(CSynthVoiceEventQueue* q, CSynthVoiceEvent* e) {
  if (e == nullptr) return;
  if (q->tail == nullptr) {
    e->next = e;
  } else {
    // The new event takes over the old tail's link to the first event; with these two writes
    // swapped, that link would be lost.
    e->next = q->tail->next;
    q->tail->next = e;
  }
  q->tail = e;
}

CSynthVoiceEvent* CSynthVoiceEventQueue_TakeAll(CSynthVoiceEventQueue* q) {
  if (q->tail == nullptr) return nullptr;
  CSynthVoiceEvent* first = q->tail->next;
  // Opening the circle gives the caller a chain that ends in null, in posting order.
  q->tail->next = nullptr;
  q->tail = nullptr;
  return first;
}

void CVoiceEventManager_SetroZedes(CVoiceEventManager* m) {
  for (unsigned i = 0; i < kVoiceEvents; ++i) m->pool[i].next = i + 1 < kVoiceEvents ? &m->pool[i + 1] : nullptr;
  m->freeList = &m->pool[0];
}

CSynthVoiceEvent* CVoiceEventManager_Alloc(CVoiceEventManager* m, uint16_t time, uint16_t type) {
  CSynthVoiceEvent* e = m->freeList;
  if (e == nullptr) return nullptr;
  m->freeList = e->next;
  e->next = nullptr;
  // The time keeps its low 12 bits: type 3 at time 5 gives 0x3005.
  e->header = static_cast<uint16_t>((time & 0x0FFF) + (type << 12));
  e->unused = 0;
  e->value1 = e->value2 = 0;
  return e;
}

void CVoiceEventManager_Free(CVoiceEventManager* m, CSynthVoiceEvent* e) {
  if (e == nullptr) return;
  e->next = m->freeList;
  m->freeList = e;
}

void CRecordPool_Setup(CRecordPool* p, void* records, uint32_t size, uint32_t count) {
  p->records = static_cast<uint8_t*>(records);
  p->size = size;
  p->count = count;
  p->freeList = nullptr;
  // Linking from the last record down makes the first alloc return record 0; a count of 0 leaves
  // the list empty.
  for (uint32_t i = count; i-- > 0;) {
    auto* link = reinterpret_cast<PoolLink*>(p->records + static_cast<size_t>(i) * size);
    link->next = p->freeList;
    p->freeList = link;
  }
}

void* CRecordPool_Alloc(CRecordPool* p) {
  PoolLink* link = p->freeList;
  if (link == nullptr) return nullptr;
  p->freeList = link->next;
  link->next = nullptr;
  return link;
}

void CRecordPool_Free(CRecordPool* p, void* record) {
  if (record == nullptr) return;
  auto* link = static_cast<PoolLink*>(record);
  link->next = p->freeList;
  p->freeList = link;
}

void CMidiVoiceManager_Setup(CMidiVoiceManager* m, void* voices, uint32_t size, int32_t count) {
  CRecordPool_Setup(&m->pool, voices, size, count > 0 ? static_cast<uint32_t>(count) : 0);
  m->maxCount = count;
  m->inUse = m->peakInUse = 0;
}

void* CMidiVoiceManager_Alloc(CMidiVoiceManager* m) {
  void* v = CRecordPool_Alloc(&m->pool);
  if (v == nullptr) return nullptr;
  if (++m->inUse > m->peakInUse) m->peakInUse = m->inUse;
  return v;
}

void CMidiVoiceManager_Free(CMidiVoiceManager* m, void* voice) {
  if (voice == nullptr) return;
  CRecordPool_Free(&m->pool, voice);
  --m->inUse;
}

int32_t CMidiVoiceManager_GetMax(CMidiVoiceManager* m) {
  const int32_t peak = m->peakInUse;
  // The next peak is measured from the voices still held, not from 0.
  m->peakInUse = m->inUse;
  return peak;
}

}  // namespace chimora
