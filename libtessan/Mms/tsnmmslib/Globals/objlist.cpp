/*
 * Keeps two kinds of doubly linked list on the engine heap: plain nodes that callers chain
 * themselves, and arenas whose holders give an object a number. New holders go to the front, so a
 * search by id meets the latest one first. Removing a holder leaves the object itself to the
 * caller, and the user counts are bookkeeping that releases nothing at zero.
 */
#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"

#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

LLNode* CreateLLNode() { return static_cast<LLNode*>(MMS_MemMgr_Callocate(1, sizeof(LLNode))); }

// Null information leaves the node's earlier pointer in place, so this cannot clear it.
void StoreInfoIntoLLNode(LLNode* node, void* info) {
  if (node != nullptr && info != nullptr) node->info = info;
}

void InsertIntoLLNode(LLNode* node, LLNode* added) {
  if (node == nullptr || added == nullptr) return;
  added->prev = node;
  added->next = node->next;
  if (node->next != nullptr) node->next->prev = added;
  node->next = added;
}

int DeleteLLNode(LLNode* node) {
  if (node == nullptr) return 1;
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  MMS_MemMgr_Deallocate(node);
  return 0;
}

LLNode* GetNextLLNode(const LLNode* node) { return node == nullptr ? nullptr : node->next; }
LLNode* GetPrevLLNode(const LLNode* node) { return node == nullptr ? nullptr : node->prev; }
void* RetrieveInfoLLNode(const LLNode* node) { return node == nullptr ? nullptr : node->info; }

void mms_FreeLLNodeChain(LLNode* node) {
  while (node != nullptr) {
    // Read before the node is freed, as its links are gone afterwards.
    LLNode* next = node->next;
    if (node->info != nullptr) {
      // The information must begin with a release routine or null; with null the node goes but its
      // information stays.
      const MmsRelease release = *static_cast<MmsRelease*>(node->info);
      if (release != nullptr) release(node->info);
    }
    MMS_MemMgr_Deallocate(node);
    node = next;
  }
}

namespace {

// Frees the arena record alone. Holders still linked are not visited, so the list has to be
// emptied first, as MM1_Uninitialize does.
void ReleaseArena(void* record) {
  MmsEngineLock lock(__LINE__, __FILE__);
  MMS_MemMgr_Deallocate(record);
}

ObjectHolder* Find(const ObjectArena* arena, uint32_t id) {
  if (arena == nullptr) return nullptr;
  for (ObjectHolder* h = arena->first; h != nullptr; h = h->next) {
    if (h->id == id) return h;
  }
  return nullptr;
}

// A holder with no predecessor is the head, so the arena's first pointer moves on. The holder is
// not freed here.
void Unlink(ObjectArena* arena, ObjectHolder* h) {
  if (h->prev != nullptr) h->prev->next = h->next; else arena->first = h->next;
  if (h->next != nullptr) h->next->prev = h->prev;
}

}  // namespace

ObjectArena* M4_InitialiseObjectArena() {
  auto* a = static_cast<ObjectArena*>(MMS_MemMgr_Callocate(1, sizeof(ObjectArena)));
  if (a == nullptr) return nullptr;
  a->release = ReleaseArena;
  a->nextId = kObjectArenaFirstId;
  return a;
}

// The arena's own numbers begin at kObjectArenaFirstId, which is negative as an int32_t, so
// callers test for -1 and not for a value below zero.
int32_t M4_InsertObjectWithId(ObjectArena* arena, void* object, uint32_t id) {
  if (arena == nullptr) return -1;
  auto* h = static_cast<ObjectHolder*>(MMS_MemMgr_Callocate(1, sizeof(ObjectHolder)));
  if (h == nullptr) return -1;
  h->object = object;
  h->id = id;
  h->next = arena->first;
  if (arena->first != nullptr) arena->first->prev = h;
  arena->first = h;
  return static_cast<int32_t>(id);
}

int32_t M4_CreateAndInsertObjectWithId(ObjectArena* arena, void** object, uint32_t size, uint32_t id) {
  void* o = MMS_MemMgr_Callocate(1, size);
  int32_t r = -1;
  if (o != nullptr) r = M4_InsertObjectWithId(arena, o, id);
  if (r == -1) {
    // The new object is not in the list on this path, so it is freed and the caller gets null.
    MMS_MemMgr_Deallocate(o);
    o = nullptr;
  }
  if (object != nullptr) *object = o;
  return r;
}

int32_t M4_InsertObject(ObjectArena* arena, void* object) {
  if (arena == nullptr) return -1;
  // The number is used up even when the insertion then fails.
  return M4_InsertObjectWithId(arena, object, arena->nextId++);
}

int32_t M4_CreateAndInsertObject(ObjectArena* arena, void** object, uint32_t size) {
  if (arena == nullptr) {
    if (object != nullptr) *object = nullptr;
    return -1;
  }
  return M4_CreateAndInsertObjectWithId(arena, object, size, arena->nextId++);
}

int M4_SetObjectRef(ObjectArena* arena, uint32_t id, const void* object, uint32_t newId) {
  if (arena == nullptr) return 0;
  for (ObjectHolder* h = arena->first; h != nullptr; h = h->next) {
    // Id and object must both match, which picks the right holder when two share an id.
    if (h->id == id && h->object == object) {
      h->id = newId;
      return 1;
    }
  }
  return 0;
}

void* M4_GetObject(const ObjectArena* arena, uint32_t id) {
  ObjectHolder* h = Find(arena, id);
  return h == nullptr ? nullptr : h->object;
}

ObjectHolder* M4_GetObjectHolder(const ObjectArena* arena, uint32_t id) { return Find(arena, id); }

int M4_RemoveObject(ObjectArena* arena, uint32_t id) {
  ObjectHolder* h = Find(arena, id);
  if (h == nullptr) return 0;
  Unlink(arena, h);
  MMS_MemMgr_Deallocate(h);
  return 1;
}

ObjectHolder* M4_AddUser(ObjectArena* arena, uint32_t id) {
  ObjectHolder* h = Find(arena, id);
  if (h != nullptr) ++h->users;
  return h;
}

int32_t M4_RemoveUser(ObjectArena* arena, uint32_t id) {
  ObjectHolder* h = Find(arena, id);
  if (h == nullptr) return -1;
  // The count that is left; a holder that falls to 0 stays in the list.
  return --h->users;
}

// Null starts the walk and the last result continues it. The search goes by address, so an object
// removed in between ends the walk with null.
void* M4_GetNextObject(const ObjectArena* arena, const void* object) {
  if (arena == nullptr) return nullptr;
  if (object == nullptr) return arena->first == nullptr ? nullptr : arena->first->object;
  for (ObjectHolder* h = arena->first; h != nullptr; h = h->next) {
    if (h->object == object) return h->next == nullptr ? nullptr : h->next->object;
  }
  return nullptr;
}
