// The kit's persistent store: named stores of five kit subsystems, each
// with six byte segments (0 its name, 1 to 5 data) kept in heap handles and
// written as one record of the device record store (store 0). A journal
// record makes a commit of several stores all-or-nothing across a reset.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

using StoreIndex = uint16_t;
inline constexpr StoreIndex kNoStoreIndex = 0xFFFF;

inline constexpr int kStoreSegments = 6;
inline constexpr int kStoreDataSegments = 5;
inline constexpr int kStoreSubsystems = 5;
inline constexpr uint16_t kStoreTableMax = 1140;
inline constexpr uint16_t kStoreTableGrowth = 30;
inline constexpr uint32_t kSegState_Persisted = 0x80000000u;
inline constexpr uint32_t kSegState_LenMask = 0x0FFFFFFFu;
inline constexpr uint32_t kStoreRecordHeader = 28;
inline constexpr uint32_t kStoreRecordMax = 65536;
inline constexpr uint16_t kDevicePMVersion = 1;
inline constexpr uint32_t kCacheMaxLimitSpace = 102400;
inline constexpr uint32_t kCacheMaxLimitFiles = 100;
inline constexpr int kStoreSubsystemCache = 2;

void StoreInit();
void StoreShutdown();
uint16_t StoreNameHash(const char* name, int subsystem);
StoreIndex StoreFind(const char* name, int subsystem);
StoreIndex StoreFindMID(HZN32MID name, int subsystem);
StoreIndex StoreFindOrCreate(const char* name, int subsystem);
StoreIndex StoreFindOrCreateMID(HZN32MID name, int subsystem);
StoreIndex StoreFirst(int subsystem);
StoreIndex StoreNext(int subsystem, StoreIndex index);
uint32_t StoreGetName(StoreIndex index, char* buffer, uint32_t length);
HZN32MID StoreGetNameMID(StoreIndex index);
uint32_t StoreSegGetData(StoreIndex index, int segment, void* buffer, uint32_t length);
HZN32MID StoreSegGetMID(StoreIndex index, int segment);
HZN32MID StoreSegGetMIDPrivate(StoreIndex index, int segment);
int StoreSegHasData(StoreIndex index, int segment);
void StoreSegSetData(StoreIndex index, int segment, const void* bytes, uint32_t length);
void StoreSegSetMID(StoreIndex index, int segment, HZN32MID data);
void StoreSegUnload(StoreIndex index, int segment);
void StoreUnloadIfPersisted(StoreIndex index);
void StoreUnloadIfPersistedList(const StoreIndex* indexes, int count);
int StoreSegGetState(StoreIndex index, int segment);
int StoreGetState(StoreIndex index);
int StoreIsPersisted(StoreIndex index);
int StoreIsShared(StoreIndex index);
int StoreGetSubsystem(StoreIndex index);
uint32_t StoreMemBytes(StoreIndex index);
uint32_t StorePersistedBytes(StoreIndex index);
void StoreGetQuota(int subsystem, uint32_t* space, uint32_t* count);
void StoreQuotaRemaining(int subsystem, int32_t* space, int32_t* count);
int StoreWrite(StoreIndex index);
int StoreWriteList(const StoreIndex* indexes, int count);
void StoreDelete(StoreIndex index);
uint16_t StoreGetPermID(StoreIndex index);
void StoreSetPermID(StoreIndex index, uint16_t id);
