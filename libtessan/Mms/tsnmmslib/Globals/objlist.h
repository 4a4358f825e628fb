// The engine's list node and its numbered object lists (object arenas),
// all on the engine heap. A record released generically carries its
// release routine in its first field.
#pragma once

#include <cstdint>

using MmsRelease = void (*)(void* record);

struct LLNode {
  LLNode* prev;
  LLNode* next;
  void* info;
};

LLNode* CreateLLNode();
void StoreInfoIntoLLNode(LLNode* node, void* info);
// Links `added` right after `node`.
void InsertIntoLLNode(LLNode* node, LLNode* added);
// Unlinks and frees the node (not its information); 1 for null, else 0.
int DeleteLLNode(LLNode* node);
LLNode* GetNextLLNode(const LLNode* node);
LLNode* GetPrevLLNode(const LLNode* node);
void* RetrieveInfoLLNode(const LLNode* node);
// Releases each node's information through its first field, then the node,
// from `node` on.
void mms_FreeLLNodeChain(LLNode* node);

struct ObjectHolder {
  void* object;
  int32_t users;
  ObjectHolder* prev;
  ObjectHolder* next;
  uint32_t id;
};

struct ObjectArena {
  MmsRelease release;
  ObjectHolder* first;
  uint32_t nextId;
};

inline constexpr uint32_t kObjectArenaFirstId = 0xFACEFADEU;

ObjectArena* M4_InitialiseObjectArena();
int32_t M4_InsertObjectWithId(ObjectArena* arena, void* object, uint32_t id);
int32_t M4_CreateAndInsertObjectWithId(ObjectArena* arena, void** object, uint32_t size, uint32_t id);
int32_t M4_InsertObject(ObjectArena* arena, void* object);
int32_t M4_CreateAndInsertObject(ObjectArena* arena, void** object, uint32_t size);
int M4_SetObjectRef(ObjectArena* arena, uint32_t id, const void* object, uint32_t newId);
void* M4_GetObject(const ObjectArena* arena, uint32_t id);
ObjectHolder* M4_GetObjectHolder(const ObjectArena* arena, uint32_t id);
int M4_RemoveObject(ObjectArena* arena, uint32_t id);
ObjectHolder* M4_AddUser(ObjectArena* arena, uint32_t id);
int32_t M4_RemoveUser(ObjectArena* arena, uint32_t id);
void* M4_GetNextObject(const ObjectArena* arena, const void* object);
