// The response cache: one store of subsystem 2 per entry, named by the
// request URL; the entry's header, body, response URI, attributes and
// certificates in its data segments; eviction, purges, memory release, the
// shutdown rebalance and the browser's seconds clock.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

namespace reqman {

using CacheHandle = int16_t;
using CachePriority = uint8_t;
inline constexpr CacheHandle kNoCacheHandle = -1;
inline constexpr int32_t kModuleCache = 1113;

inline constexpr uint32_t kCacheHeaderBytes = 16;
inline constexpr uint32_t kCacheAttrBytes = 68;
inline constexpr uint32_t kCacheEtagBytes = 48;
inline constexpr uint32_t kCacheDefaultLifetime = 2592000;

// Data segments of an entry.
enum CacheSegment : int {
  kCacheSegHeader = 0,
  kCacheSegEntity = 1,
  kCacheSegResponseUri = 2,
  kCacheSegAttributes = 3,
  kCacheSegCertificates = 4,
};

// Rebalance states in the priority byte.
inline constexpr uint8_t kRebalancePersisted = 0x10;
inline constexpr uint8_t kRebalanceDrop = 0x20;
inline constexpr uint8_t kRebalanceKeep = 0x40;

// Attribute flags.
inline constexpr uint8_t kCacheMustRevalidate = 0x80;
inline constexpr uint8_t kCacheFlag6 = 0x40;

// The decoded fields of an entry's segments 0 and 3.
struct CacheEntry {
  uint32_t requestKey;
  uint32_t lastUsed;
  uint32_t expiry;
  uint16_t contentType;
  uint8_t priority;
  uint8_t pinCount;
  uint32_t maxAge;
  uint32_t lastModified;
  uint16_t charset;
  uint16_t status;
  uint8_t flags;
  uint32_t cacheInfo;
  char etag[kCacheEtagBytes];
};

struct CachePutArgs {
  HZN32MID url;  // one use taken
  uint16_t status;
  uint32_t requestKey;
  HZN32MID entity;       // one use taken
  HZN32MID responseUri;  // one use taken, or kNoMID
  CachePriority priority;
  uint32_t lifetime;
  uint16_t contentType;
  uint16_t charset;
  const char* etag;
  uint32_t lastModified;
  int mustRevalidate;
  uint32_t cacheInfo;
  HZN32MID certificates;  // a use is added
};

CacheHandle CachePutEntry(const CachePutArgs& args);
CacheHandle CacheFindUrl(const char* url, uint32_t requestKey);
CacheHandle CacheFindUrlMID(HZN32MID url, uint32_t requestKey);
CacheHandle CacheFirst();
CacheHandle CacheNext(CacheHandle handle);
int CacheEntryCount();

// Held by the entry; no use is added.
HZN32MID CacheGetUrlMID(CacheHandle handle);
HZN32MID CacheGetEntityMID(CacheHandle handle);
HZN32MID CacheGetResponseUriMID(CacheHandle handle);
HZN32MID CacheGetCertificatesMID(CacheHandle handle);
int CacheHasCertificates(CacheHandle handle);
int32_t CacheGetTimeLeft(CacheHandle handle);
uint16_t CacheGetContentType(CacheHandle handle);
uint32_t CacheGetRequestKey(CacheHandle handle);
uint32_t CacheGetMaxAge(CacheHandle handle);
uint16_t CacheGetCharset(CacheHandle handle);
uint16_t CacheGetStatus(CacheHandle handle);
uint32_t CacheGetLastModified(CacheHandle handle);
uint32_t CacheGetCacheInfo(CacheHandle handle);
int CacheGetMustRevalidate(CacheHandle handle);
uint8_t CacheGetPriority(CacheHandle handle);
uint32_t CacheGetLastUsed(CacheHandle handle);
int CacheGetEtag(CacheHandle handle, char* buffer);
void CacheSetLifetime(CacheHandle handle, uint32_t seconds);
void CacheSetPriority(CacheHandle handle, CachePriority priority);
void CacheSetRequestKey(CacheHandle handle, uint32_t key);
void CacheSetLastModified(CacheHandle handle, uint32_t time);
void CacheSetMustRevalidate(CacheHandle handle, int on);
void CacheSetFlag6(CacheHandle handle, int on);
void CachePin(CacheHandle handle);
void CacheUnpin(CacheHandle handle);
void CacheTouchEntry(CacheHandle handle, uint32_t seconds);
int CacheTouchUrl(const char* url, uint32_t requestKey);
int CacheEntryIsFree(CacheHandle handle);

// Removal.
int FreeCacheHandle(CacheHandle handle);
int CacheClearAll();
int CacheClearGroup(int contentType);
int CacheRemoveExpired();
int CacheRemoveUrlExact(const char* url);
int CacheRemoveUrlPrefix(HZN32MID prefix);
using CacheRevalFn = void (*)(HZN32MID entity);
void CacheRegisterReval(CacheRevalFn fn);
void CacheUnregisterReval(CacheRevalFn fn);

// Persistence and memory.
int CacheCommitEntry(CacheHandle handle);
int CacheCommitEntries(const CacheHandle* handles, int count);
int CacheEvictOne(int persistedOnly, uint32_t* size);
int CacheEvictForSpace(uint32_t bytes, uint32_t* freed);
int CacheUnloadPersisted(uint32_t* freed);
int CacheMakeRoom(uint32_t bytes);
uint32_t CacheReleaseMemory(uint32_t bytes, int force);
void CacheInit();
int CacheWasEmptyAtStart();
void CacheShutdown();
void CacheRebalance();
// The navigation layer's release of the page's spare memory; 1 when it freed some.
void CacheSetPageMemoryRelease(int (*fn)());
uint32_t CacheLifeSaverSize();

// The browser clock (seconds).
uint32_t CacheNow();
void ClockSetTime(uint32_t seconds);
void ClockSetFromProxy(uint32_t timeOfDay);
void CacheClockReset();

}  // namespace reqman
