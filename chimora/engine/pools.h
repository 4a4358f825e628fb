// The synthesizer's fixed pools: voice events (voice to DSP) with their
// per-voice queues, and pools of linked records (real-time MIDI events,
// voices). Nothing is allocated while a block renders; an empty pool
// answers null and the caller drops what it wanted to post.
#pragma once

#include <cstdint>

namespace chimora {

inline constexpr unsigned kVoiceEvents = 512;

struct CSynthVoiceEvent {
  CSynthVoiceEvent* next;
  uint16_t header;  // type << 12 | sample offset in the block
  uint16_t unused;
  uint32_t value1;
  uint32_t value2;
};

// A circular list through the tail: the tail's next is the first event.
struct CSynthVoiceEventQueue {
  CSynthVoiceEvent* tail;
};

void CSynthVoiceEventQueue_Construct(CSynthVoiceEventQueue* q);
void CSynthVoiceEventQueue_AppendEvent(CSynthVoiceEventQueue* q, CSynthVoiceEvent* e);
// Detaches the queue's events: the first, or null.
CSynthVoiceEvent* CSynthVoiceEventQueue_TakeAll(CSynthVoiceEventQueue* q);

struct CVoiceEventManager {
  CSynthVoiceEvent* freeList;
  CSynthVoiceEvent pool[kVoiceEvents];
};

void CVoiceEventManager_SetroZedes(CVoiceEventManager* m);
// Null when the pool is empty.
CSynthVoiceEvent* CVoiceEventManager_Alloc(CVoiceEventManager* m, uint16_t time, uint16_t type);
void CVoiceEventManager_Free(CVoiceEventManager* m, CSynthVoiceEvent* e);

// A record of a linked pool starts with this link.
struct PoolLink {
  PoolLink* next;
};

// A free list over count records of size bytes each (real-time events).
struct CRecordPool {
  PoolLink* freeList;
  uint8_t* records;
  uint32_t size;
  uint32_t count;
};

void CRecordPool_Setup(CRecordPool* p, void* records, uint32_t size, uint32_t count);
void* CRecordPool_Alloc(CRecordPool* p);
void CRecordPool_Free(CRecordPool* p, void* record);

// The voice pools: the same free list, with counts of the voices in use.
struct CMidiVoiceManager {
  CRecordPool pool;
  int32_t maxCount;
  int32_t inUse;
  int32_t peakInUse;
};

void CMidiVoiceManager_Setup(CMidiVoiceManager* m, void* voices, uint32_t size, int32_t count);
void* CMidiVoiceManager_Alloc(CMidiVoiceManager* m);
void CMidiVoiceManager_Free(CMidiVoiceManager* m, void* voice);
// The peak in use since the last call.
int32_t CMidiVoiceManager_GetMax(CMidiVoiceManager* m);

}  // namespace chimora
