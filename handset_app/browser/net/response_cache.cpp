/*
 * Keeps responses by URL as entries in the shared store, under the cache's own subsystem, and
 * decides which to drop when memory or quota runs short. An entry is a small packed header, a
 * packed attribute block and segments for the entity, response URI and certificates; accessors
 * unpack a block into a CacheEntry, and setters read, change and write it back. Removal mostly
 * goes through FreeCacheHandle, which refuses entries still in use, while replacing a URL and
 * rebalancing delete directly. Expiry rests on CacheNow, which runs on device time or on ticks.
 * The clock, callbacks and reserve blocks share one global state, and CacheInit must run before
 * callbacks are registered because it empties their slots.
 */
#include "handset_app/browser/net/response_cache.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/store/store.h"

namespace reqman {

namespace {

constexpr int kSub = kStoreSubsystemCache;
constexpr int kRevalSlots = 4;
constexpr int kCandidates = 10;
constexpr int kLifeSaverHandles = 10;
constexpr char kUtcOffsetKey[] = "browser:date.utc-offset";

// time is the last answer given, in seconds. When ticks drive the clock, it is base plus the
// rounded seconds since startTicks; lastTicks marks when it was last worked out.
struct Clock {
  uint32_t time = 0;
  uint16_t aux = 0;
  uint32_t base = 0;
  uint32_t startTicks = 0;
  uint32_t lastTicks = 0;
};

struct State {
  CacheRevalFn reval[kRevalSlots] = {};
  int emptyAtStart = 0;
  int releasing = 0;
  uint32_t lifeSaverSize = 0;
  HZN32MID lifeSaver = kNoMID;
  HZN32MID lifeSaverMIDs[kLifeSaverHandles] = {};
  int (*pageMemoryRelease)() = nullptr;
  Clock clock;
};
State g;

void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleCache, line, what);
}

// The cast through uint16_t turns -1 into 65535, so a negative handle has to be ruled out before
// the result is used as an index.
StoreIndex S(CacheHandle h) { return static_cast<StoreIndex>(static_cast<uint16_t>(h)); }
CacheHandle H(StoreIndex i) { return i == kNoStoreIndex ? kNoCacheHandle : static_cast<CacheHandle>(i); }

// Stored numbers have their high byte first, whatever the processor's own order: 0x12345678
// becomes 12 34 56 78. The Get functions must mirror this.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
uint32_t Get32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Fills just the header fields of e and leaves the attribute fields alone, so one CacheEntry can
// be passed to ReadAttributes as well. A handle of another subsystem or a segment of the wrong
// length gives false, with e unchanged.
bool ReadHeader(CacheHandle h, CacheEntry* e) {
  if (h < 0 || StoreGetSubsystem(S(h)) != kSub) return false;
  uint8_t b[kCacheHeaderBytes];
  if (StoreSegGetData(S(h), kCacheSegHeader, b, sizeof b) != sizeof b) return false;
  e->requestKey = Get32(b);
  e->lastUsed = Get32(b + 4);
  e->expiry = Get32(b + 8);
  e->contentType = Get16(b + 12);
  e->priority = b[14];
  e->pinCount = b[15];
  return true;
}

void WriteHeader(CacheHandle h, const CacheEntry& e) {
  uint8_t b[kCacheHeaderBytes];
  Put32(b, e.requestKey);
  Put32(b + 4, e.lastUsed);
  Put32(b + 8, e.expiry);
  Put16(b + 12, e.contentType);
  b[14] = e.priority;
  b[15] = e.pinCount;
  StoreSegSetData(S(h), kCacheSegHeader, b, sizeof b);
}

bool ReadAttributes(CacheHandle h, CacheEntry* e) {
  if (h < 0 || StoreGetSubsystem(S(h)) != kSub) return false;
  uint8_t b[kCacheAttrBytes];
  if (StoreSegGetData(S(h), kCacheSegAttributes, b, sizeof b) != sizeof b) return false;
  e->maxAge = Get32(b);
  e->lastModified = Get32(b + 4);
  e->charset = Get16(b + 8);
  e->status = Get16(b + 10);
  e->flags = b[12];
  // Bytes 13 to 15 are not read; cacheInfo starts at 16 and the etag at 20. WriteAttributes uses
  // the same offsets, so both must change together.
  e->cacheInfo = Get32(b + 16);
  std::memcpy(e->etag, b + 20, kCacheEtagBytes);
  // Ends the text even if the stored bytes fill the whole field, since callers treat the etag as a
  // C string.
  e->etag[kCacheEtagBytes - 1] = 0;
  return true;
}

void WriteAttributes(CacheHandle h, const CacheEntry& e) {
  // Zeroing the block first gives the gap after the flags a fixed content instead of stray stack
  // bytes.
  uint8_t b[kCacheAttrBytes] = {};
  Put32(b, e.maxAge);
  Put32(b + 4, e.lastModified);
  Put16(b + 8, e.charset);
  Put16(b + 10, e.status);
  b[12] = e.flags;
  Put32(b + 16, e.cacheInfo);
  std::memcpy(b + 20, e.etag, kCacheEtagBytes);
  b[20 + kCacheEtagBytes - 1] = 0;
  StoreSegSetData(S(h), kCacheSegAttributes, b, sizeof b);
}

// The segment's handle as the store holds it (no use added).
HZN32MID Held(CacheHandle h, int segment) {
  if (h < 0 || StoreGetSubsystem(S(h)) != kSub) return kNoMID;
  HZN32MID mid = StoreSegGetMID(S(h), segment);
  // The getter adds a use, which is dropped again at once. The result is borrowed: it lasts while
  // the store holds the segment, and a caller that releases it would take away the store's own
  // use.
  HZN32MemDecUseCount(mid);
  return mid;
}

bool EntityLoaded(CacheHandle h) { return (StoreSegGetState(S(h), kCacheSegEntity) & 1) != 0; }

uint32_t EntrySize(CacheHandle h) {
  uint32_t mem = StoreMemBytes(S(h));
  uint32_t persisted = StorePersistedBytes(S(h));
  // An entry can be in memory and persisted at once, so the larger figure counts, not the sum:
  // 3000 bytes in memory and 1200 persisted give 3000.
  return mem > persisted ? mem : persisted;
}

bool Expired(CacheHandle h, uint32_t now) {
  CacheEntry e{};
  // An entry whose expiry equals now is still fresh.
  if (!ReadHeader(h, &e) || e.expiry >= now) return false;
  if (!ReadAttributes(h, &e)) return true;
  // A stale entry with a last-modified time or an etag is kept, because those let a later request
  // ask the server whether it has changed. With neither, nothing is left to revalidate.
  return e.lastModified == 0 && e.etag[0] == 0;
}

// The callbacks get a borrowed entity handle, which may be kNoMID. They run before the removal is
// tried, so they also run for an entry that turns out to be in use and stays.
void RunReval(CacheHandle h) {
  HZN32MID entity = Held(h, kCacheSegEntity);
  for (CacheRevalFn fn : g.reval) {
    if (fn != nullptr) fn(entity);
  }
}

// Just kPrefix and kType read the value that goes with the kind: a pointer to the prefix text, or
// a content type.
enum RemoveKind { kAll = 0, kFree = 1, kExpired = 2, kPrefix = 3, kType = 4 };

// Returns 1 if at least one entry went, not how many; sum grows by the sizes of those removed. A
// selected entry can still survive, since FreeCacheHandle refuses one that is in use.
int RemoveWhere(int kind, uintptr_t value, uint32_t* sum) {
  int removed = 0;
  uint32_t now = kind == kExpired ? CacheNow() : 0;
  for (CacheHandle h = CacheFirst(); h != kNoCacheHandle;) {
    // The successor is fetched first, because the current entry may be gone by the end of the
    // pass.
    CacheHandle next = CacheNext(h);
    bool select = false;
    CacheEntry e{};
    switch (kind) {
      case kAll:
        select = true;
        break;
      case kFree:
        select = CacheEntryIsFree(h) != 0;
        break;
      case kExpired:
        select = ReadHeader(h, &e) && CacheEntryIsFree(h) != 0 && Expired(h, now);
        break;
      case kPrefix: {
        const char* prefix = reinterpret_cast<const char*>(value);
        HZN32MID name = StoreGetNameMID(S(h));
        size_t len = std::strlen(prefix);
        // The length test comes first so that memcmp does not read past a name shorter than the
        // prefix.
        select = name != kNoMID && HZN32GetMIDSize(name) >= len &&
                 std::memcmp(HZN32GetMIDData(name), prefix, len) == 0;
        // This use must be dropped before FreeCacheHandle: the store's use, this one and the one
        // taken by CacheEntryIsFree would make 3, and the entry would look busy.
        HZN32MemDecUseCount(name);
        if (select) RunReval(h);
        break;
      }
      case kType:
        select = ReadHeader(h, &e) && static_cast<int>(e.contentType) == static_cast<int>(value);
        break;
    }
    if (select) {
      // Measured before the delete, when the entry can still be asked for its size.
      uint32_t size = EntrySize(h);
      if (FreeCacheHandle(h) != 0) {
        removed = 1;
        if (sum != nullptr) *sum += size;
      }
    }
    h = next;
  }
  return removed;
}

// Sets aside a reserve block that CacheReleaseMemory can give back when memory is short. It tries
// 2048 bytes, then 64 less each time, down to 128; if that fails too, the recorded size is 0.
void LifeSaverAlloc() {
  uint32_t size = 2048;
  g.lifeSaver = kNoMID;
  while (size > 64) {
    g.lifeSaver = HZN32AllocMID(size, 1);
    if (g.lifeSaver != kNoMID) break;
    size -= 64;
  }
  g.lifeSaverSize = g.lifeSaver != kNoMID ? size : 0;
  for (HZN32MID& mid : g.lifeSaverMIDs) mid = HZN32AllocMID(0, 1);
}

void LifeSaverFree() {
  HZN32MemDecUseCount(g.lifeSaver);
  g.lifeSaver = kNoMID;
  for (HZN32MID& mid : g.lifeSaverMIDs) {
    HZN32MemDecUseCount(mid);
    mid = kNoMID;
  }
}

// Evicts persisted entries while the quota is overdrawn in bytes or in count.
void EnforceLimits() {
  int32_t space = 0, count = 0;
  StoreQuotaRemaining(kSub, &space, &count);
  while (space < 0 || count < 0) {
    uint32_t size = 0;
    if (CacheEvictOne(1, &size) == 0) break;
    int32_t space2 = 0, count2 = 0;
    StoreQuotaRemaining(kSub, &space2, &count2);
    // An eviction that leaves both figures as they were would repeat without progress, so the loop
    // gives up.
    if (space2 == space && count2 == count) break;
    space = space2;
    count = count2;
  }
}

// Candidate order of eviction: larger priority byte first, then older.
bool EvictsBefore(const CacheEntry& a, const CacheEntry& b) {
  return a.priority > b.priority || (a.priority == b.priority && a.lastUsed < b.lastUsed);
}

// Keeps the kCandidates entries that come first by `before`, in that order:
// h goes in at its place, the last one drops out when the list is full.
template <typename Before>
void AddCandidate(CacheHandle* list, CacheEntry* entries, int* count, CacheHandle h, const CacheEntry& e,
                  Before before) {
  int at = 0;
  while (at < *count && !before(e, entries[at])) ++at;
  // Reached with a full list in which nothing comes after e. Entries that compare equal keep the
  // order in which they were found, as the newcomer goes behind them.
  if (at == kCandidates) return;
  // Forgets the last entry of a full list so the shift below stays within bounds: ten entries
  // become nine, and the newcomer makes ten again.
  if (*count == kCandidates) --*count;
  for (int k = *count; k > at; --k) {
    list[k] = list[k - 1];
    entries[k] = entries[k - 1];
  }
  list[at] = h;
  entries[at] = e;
  ++*count;
}

}  // namespace

// ---- Storing and finding ----

CacheHandle CachePutEntry(const CachePutArgs& args) {
  if (args.url == kNoMID) {
    // The caller hands over its uses of entity and responseUri whatever the outcome, so the
    // failure paths release them here. The certificates are different: a use is added for the
    // store and the caller keeps its own.
    HZN32MemDecUseCount(args.entity);
    HZN32MemDecUseCount(args.responseUri);
    return kNoCacheHandle;
  }
  const char* url = static_cast<const char*>(HZN32GetMIDData(args.url));
  StoreIndex old = StoreFind(url, kSub);
  // The old entry goes even if it is pinned or in use, as this bypasses FreeCacheHandle. The
  // request key is not compared either, so a URL has one entry at a time.
  if (old != kNoStoreIndex) StoreDelete(old);
  // With no handle there is no header to edit; what remains of the call is its check that the
  // priority's upper four bits are set.
  CacheSetPriority(kNoCacheHandle, args.priority);
  StoreIndex i = StoreFindOrCreateMID(args.url, kSub);
  if (i == kNoStoreIndex) {
    HZN32MemDecUseCount(args.entity);
    HZN32MemDecUseCount(args.responseUri);
    return kNoCacheHandle;
  }
  CacheHandle h = H(i);
  uint32_t now = CacheNow();
  CacheEntry e{};
  e.requestKey = args.requestKey;
  e.lastUsed = now;
  e.expiry = now + args.lifetime;
  e.contentType = args.contentType;
  e.priority = args.priority;
  WriteHeader(h, e);
  StoreSegSetMID(i, kCacheSegEntity, args.entity);
  StoreSegSetMID(i, kCacheSegResponseUri, args.responseUri);
  e.maxAge = args.lifetime;
  e.lastModified = args.lastModified;
  e.charset = args.charset;
  e.status = args.status;
  e.flags = args.mustRevalidate != 0 ? kCacheMustRevalidate : 0;
  e.cacheInfo = args.cacheInfo;
  if (args.etag != nullptr) {
    // The limit leaves room for the terminator, so a longer etag is cut off.
    std::strncpy(e.etag, args.etag, kCacheEtagBytes - 1);
    e.etag[kCacheEtagBytes - 1] = 0;
  }
  WriteAttributes(h, e);
  if (args.certificates != kNoMID) {
    StoreSegSetMID(i, kCacheSegCertificates, HZN32MemIncUseCount(args.certificates));
  }
  return h;
}

// A URL stored under a different request key counts as a miss.
CacheHandle CacheFindUrl(const char* url, uint32_t requestKey) {
  if (url == nullptr) return kNoCacheHandle;
  CacheHandle h = H(StoreFind(url, kSub));
  CacheEntry e{};
  if (h == kNoCacheHandle || !ReadHeader(h, &e) || e.requestKey != requestKey) return kNoCacheHandle;
  return h;
}

CacheHandle CacheFindUrlMID(HZN32MID url, uint32_t requestKey) {
  if (url == kNoMID) return kNoCacheHandle;
  return CacheFindUrl(static_cast<const char*>(HZN32GetMIDData(url)), requestKey);
}

CacheHandle CacheFirst() { return H(StoreFirst(kSub)); }
CacheHandle CacheNext(CacheHandle handle) { return handle < 0 ? kNoCacheHandle : H(StoreNext(kSub, S(handle))); }

int CacheEntryCount() {
  int n = 0;
  for (CacheHandle h = CacheFirst(); h != kNoCacheHandle; h = CacheNext(h)) ++n;
  return n;
}

// ---- Accessors ----

HZN32MID CacheGetUrlMID(CacheHandle handle) {
  if (handle < 0 || StoreGetSubsystem(S(handle)) != kSub) return kNoMID;
  HZN32MID mid = StoreGetNameMID(S(handle));
  HZN32MemDecUseCount(mid);
  return mid;
}
HZN32MID CacheGetEntityMID(CacheHandle handle) { return Held(handle, kCacheSegEntity); }
HZN32MID CacheGetResponseUriMID(CacheHandle handle) { return Held(handle, kCacheSegResponseUri); }
HZN32MID CacheGetCertificatesMID(CacheHandle handle) { return Held(handle, kCacheSegCertificates); }
int CacheHasCertificates(CacheHandle handle) {
  return handle >= 0 && StoreGetSubsystem(S(handle)) == kSub && StoreSegHasData(S(handle), kCacheSegCertificates) != 0
             ? 1
             : 0;
}

int32_t CacheGetTimeLeft(CacheHandle handle) {
  CacheEntry e{};
  if (!ReadHeader(handle, &e)) return 0;
  // The signed result goes negative once the entry is stale: expiry 1000 at time 1200 gives -200.
  // An unreadable entry gives 0.
  return static_cast<int32_t>(e.expiry - CacheNow());
}

#define CACHE_HEADER_GET(type, name, field) \
  type name(CacheHandle handle) {           \
    CacheEntry e{};                         \
    return ReadHeader(handle, &e) ? static_cast<type>(e.field) : static_cast<type>(0); \
  }
#define CACHE_ATTR_GET(type, name, field, none) \
  type name(CacheHandle handle) {               \
    CacheEntry e{};                             \
    return ReadAttributes(handle, &e) ? static_cast<type>(e.field) : static_cast<type>(none); \
  }
// An entry that can't be read answers 0, except for its status, which falls back to 200.
CACHE_HEADER_GET(uint16_t, CacheGetContentType, contentType)
CACHE_HEADER_GET(uint32_t, CacheGetRequestKey, requestKey)
CACHE_HEADER_GET(uint8_t, CacheGetPriority, priority)
CACHE_HEADER_GET(uint32_t, CacheGetLastUsed, lastUsed)
CACHE_ATTR_GET(uint32_t, CacheGetMaxAge, maxAge, 0)
CACHE_ATTR_GET(uint16_t, CacheGetCharset, charset, 0)
CACHE_ATTR_GET(uint16_t, CacheGetStatus, status, 200)
CACHE_ATTR_GET(uint32_t, CacheGetLastModified, lastModified, 0)
CACHE_ATTR_GET(uint32_t, CacheGetCacheInfo, cacheInfo, 0)
#undef CACHE_HEADER_GET
#undef CACHE_ATTR_GET

int CacheGetMustRevalidate(CacheHandle handle) {
  CacheEntry e{};
  return ReadAttributes(handle, &e) && (e.flags & kCacheMustRevalidate) != 0 ? 1 : 0;
}

// The buffer must hold kCacheEtagBytes, because the whole field is copied however short the tag
// is. The result is 1 only for a non-empty tag.
int CacheGetEtag(CacheHandle handle, char* buffer) {
  Check(buffer != nullptr, __LINE__, "buffer != NULL");
  if (buffer == nullptr) return 0;
  CacheEntry e{};
  if (!ReadAttributes(handle, &e)) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, e.etag, kCacheEtagBytes);
  return buffer[0] != 0 ? 1 : 0;
}

namespace {
template <typename Fn>
void EditHeader(CacheHandle handle, Fn fn) {
  CacheEntry e{};
  if (!ReadHeader(handle, &e)) return;
  fn(e);
  WriteHeader(handle, e);
}
template <typename Fn>
void EditAttributes(CacheHandle handle, Fn fn) {
  CacheEntry e{};
  if (!ReadAttributes(handle, &e)) return;
  fn(e);
  WriteAttributes(handle, e);
}
}  // namespace

// Moves the expiry alone; the max-age in the attributes keeps its earlier value.
void CacheSetLifetime(CacheHandle handle, uint32_t seconds) {
  EditHeader(handle, [&](CacheEntry& e) { e.expiry = CacheNow() + seconds; });
}
void CacheSetPriority(CacheHandle handle, CachePriority priority) {
  Check((priority & 0xF0) == 0xF0, __LINE__, "(priority & 0xF0) == 0xF0");
  EditHeader(handle, [&](CacheEntry& e) { e.priority = priority; });
}
void CacheSetRequestKey(CacheHandle handle, uint32_t key) {
  EditHeader(handle, [&](CacheEntry& e) { e.requestKey = key; });
}
void CacheSetLastModified(CacheHandle handle, uint32_t time) {
  EditAttributes(handle, [&](CacheEntry& e) { e.lastModified = time; });
}
void CacheSetMustRevalidate(CacheHandle handle, int on) {
  EditAttributes(handle, [&](CacheEntry& e) {
    e.flags = static_cast<uint8_t>(on != 0 ? e.flags | kCacheMustRevalidate : e.flags & ~kCacheMustRevalidate);
  });
}
void CacheSetFlag6(CacheHandle handle, int on) {
  EditAttributes(handle, [&](CacheEntry& e) {
    e.flags = static_cast<uint8_t>(on != 0 ? e.flags | kCacheFlag6 : e.flags & ~kCacheFlag6);
  });
}

void CachePin(CacheHandle handle) {
  EditHeader(handle, [](CacheEntry& e) { ++e.pinCount; });
}
void CacheUnpin(CacheHandle handle) {
  EditHeader(handle, [](CacheEntry& e) {
    Check(e.pinCount != 0, __LINE__, "policyVars.count > 0");
    if (e.pinCount != 0) --e.pinCount;
  });
}

void CacheTouchEntry(CacheHandle handle, uint32_t seconds) {
  EditHeader(handle, [&](CacheEntry& e) {
    uint32_t now = CacheNow();
    e.lastUsed = now;
    e.expiry = now + seconds;
  });
}

// Marks the entry as used now without extending its life: adding the time left to now gives back
// the same expiry. This also holds for a stale entry, as -200 wraps in unsigned arithmetic, so
// 1200 plus it is 1000 again.
int CacheTouchUrl(const char* url, uint32_t requestKey) {
  CacheHandle h = CacheFindUrl(url, requestKey);
  if (h == kNoCacheHandle) return 0;
  int32_t left = CacheGetTimeLeft(h);
  CacheTouchEntry(h, static_cast<uint32_t>(left));
  return 1;
}

// Free means not pinned and with no holder of the URL or the loaded entity outside the store.
int CacheEntryIsFree(CacheHandle handle) {
  CacheEntry e{};
  if (ReadHeader(handle, &e) && e.pinCount != 0) return 0;
  HZN32MID url = StoreGetNameMID(S(handle));
  uint32_t uses = HZN32MemGetUseCount(url);
  HZN32MemDecUseCount(url);
  // Two uses are expected here, the store's own and the one StoreGetNameMID has just added. A
  // third belongs to someone else.
  if (url != kNoMID && uses > 2) return 0;
  if (EntityLoaded(handle)) {
    HZN32MID entity = StoreSegGetMID(S(handle), kCacheSegEntity);
    uses = HZN32MemGetUseCount(entity);
    HZN32MemDecUseCount(entity);
    if (uses > 2) return 0;
  }
  return 1;
}

// ---- Removal ----

int FreeCacheHandle(CacheHandle handle) {
  if (handle < 0 || StoreGetSubsystem(S(handle)) != kSub) return 0;
  CacheEntry e{};
  // An entry whose header can't be read is deleted without the in-use test, so a damaged one can't
  // stay for good.
  if (ReadHeader(handle, &e) && CacheEntryIsFree(handle) == 0) return 0;
  StoreDelete(S(handle));
  return 1;
}

// Entries in use survive this as well.
int CacheClearAll() { return RemoveWhere(kAll, 0, nullptr); }
int CacheClearGroup(int contentType) {
  // -1 stands for all entries not in use, whatever their content type.
  if (contentType == -1) return RemoveWhere(kFree, 0, nullptr);
  return RemoveWhere(kType, static_cast<uintptr_t>(contentType), nullptr);
}
int CacheRemoveExpired() { return RemoveWhere(kExpired, 0, nullptr); }

int CacheRemoveUrlExact(const char* url) {
  if (url == nullptr) return 0;
  CacheHandle h = H(StoreFind(url, kSub));
  if (h == kNoCacheHandle) return 0;
  RunReval(h);
  return FreeCacheHandle(h);
}

int CacheRemoveUrlPrefix(HZN32MID prefix) {
  if (prefix == kNoMID) return 1;
  const char* text = static_cast<const char*>(HZN32GetMIDData(prefix));
  size_t k = 0;
  while (text[k] != 0 && (std::isalnum(static_cast<unsigned char>(text[k])) != 0 || text[k] == '+' ||
                          text[k] == '-' || text[k] == '.')) {
    ++k;
  }
  if (k == 0 || text[k] != ':') return 1;
  return RemoveWhere(kPrefix, reinterpret_cast<uintptr_t>(text), nullptr);
}

// Takes the first empty slot of four. Registering the same function twice fills two slots, and it
// then runs twice until it is unregistered twice.
void CacheRegisterReval(CacheRevalFn fn) {
  for (CacheRevalFn& slot : g.reval) {
    if (slot == nullptr) {
      slot = fn;
      return;
    }
  }
  Check(false, __LINE__, "a free revalidation slot");
}

void CacheUnregisterReval(CacheRevalFn fn) {
  for (CacheRevalFn& slot : g.reval) {
    if (slot == fn) {
      slot = nullptr;
      return;
    }
  }
  Check(false, __LINE__, "the callback was registered");
}

// ---- Persistence and memory ----

int CacheCommitEntry(CacheHandle handle) { return CacheCommitEntries(&handle, 1); }

int CacheCommitEntries(const CacheHandle* handles, int count) {
  StoreIndex list[64];
  int n = 0;
  int ok = 1;
  for (int k = 0; k < count; ++k) {
    Check(handles[k] != kNoCacheHandle, __LINE__, "handle != -1");
    if (handles[k] == kNoCacheHandle) continue;
    list[n++] = S(handles[k]);
    // Writes a full batch and starts again, so any number of handles fits the fixed array; 100
    // handles go out as 64 and 36.
    if (n == 64) {
      ok &= StoreWriteList(list, n);
      n = 0;
    }
  }
  if (n != 0) ok &= StoreWriteList(list, n);
  // Must follow the writes, which are what use up the quota. It may evict an entry just written,
  // so a handle may no longer be valid after the commit.
  EnforceLimits();
  return ok;
}

// Removes the free entry that comes first in eviction order. With persistedOnly set, entries
// without persisted bytes are passed over, as dropping them would not relieve the quota.
int CacheEvictOne(int persistedOnly, uint32_t* size) {
  CacheHandle best = kNoCacheHandle;
  CacheEntry bestEntry{};
  for (CacheHandle h = CacheFirst(); h != kNoCacheHandle; h = CacheNext(h)) {
    CacheEntry e{};
    if (!ReadHeader(h, &e)) continue;
    if (persistedOnly != 0 && StorePersistedBytes(S(h)) == 0) continue;
    if (CacheEntryIsFree(h) == 0) continue;
    if (best == kNoCacheHandle || EvictsBefore(e, bestEntry)) {
      best = h;
      bestEntry = e;
    }
  }
  if (best == kNoCacheHandle) return 0;
  if (size != nullptr) *size = EntrySize(best);
  FreeCacheHandle(best);
  return 1;
}

// Scans for up to ten victims at a time, frees them in order and scans again until enough is gone.
// It returns 0 when candidates run out, with freed holding what was gained until then.
int CacheEvictForSpace(uint32_t bytes, uint32_t* freed) {
  uint32_t sum = 0;
  for (;;) {
    CacheHandle list[kCandidates];
    CacheEntry entries[kCandidates];
    int count = 0;
    for (CacheHandle h = CacheFirst(); h != kNoCacheHandle; h = CacheNext(h)) {
      CacheEntry e{};
      // Entries whose entity is not loaded are left alone, as they would give back little memory.
      if (!ReadHeader(h, &e) || !EntityLoaded(h) || CacheEntryIsFree(h) == 0) continue;
      AddCandidate(list, entries, &count, h, e, EvictsBefore);
    }
    if (count == 0) {
      if (freed != nullptr) *freed = sum;
      return 0;
    }
    for (int k = 0; k < count; ++k) {
      uint32_t size = EntrySize(list[k]);
      int ok = FreeCacheHandle(list[k]);
      Check(ok != 0, __LINE__, "FreeCacheHandle(entries[i])");
      if (ok != 0) sum += size;
      if (sum >= bytes) {
        if (freed != nullptr) *freed = sum;
        return 1;
      }
    }
  }
}

// Frees memory without losing entries: those already persisted have their segments unloaded and
// can still be found. The result is 1 if some entry qualified, even when freed is 0.
int CacheUnloadPersisted(uint32_t* freed) {
  int any = 0;
  uint32_t sum = 0;
  for (CacheHandle h = CacheFirst(); h != kNoCacheHandle; h = CacheNext(h)) {
    if (StoreIsPersisted(S(h)) == 0 || !EntityLoaded(h) || CacheEntryIsFree(h) == 0) continue;
    any = 1;
    for (int seg : {kCacheSegEntity, kCacheSegResponseUri, kCacheSegCertificates}) {
      if ((StoreSegGetState(S(h), seg) & 1) == 0) continue;
      HZN32MID mid = StoreSegGetMID(S(h), seg);
      uint32_t size = HZN32GetMIDSize(mid);
      HZN32MemDecUseCount(mid);
      StoreSegUnload(S(h), seg);
      // The state is read again, so only a segment that really left memory counts.
      if ((StoreSegGetState(S(h), seg) & 1) == 0) sum += size;
    }
  }
  if (freed != nullptr) *freed = sum;
  return any;
}

// Works from the cheapest loss to the dearest: expired entries, unloading, eviction, then page
// memory. For 1000 bytes with force set, 300 from expired entries and 500 from unloading leave 200
// to ask of eviction. Without force, removing one expired entry is enough to stop.
uint32_t CacheReleaseMemory(uint32_t bytes, int force) {
  // A nested call, for instance from the page memory callback, gets 0 instead of starting a second
  // round.
  if (g.releasing != 0) return 0;
  g.releasing = 1;
  uint32_t total = 0;
  bool done = false;
  if (RemoveWhere(kExpired, 0, &total) != 0 && (force == 0 || total >= bytes)) done = true;
  if (!done) {
    uint32_t freed = 0;
    CacheUnloadPersisted(&freed);
    total += freed;
    bool goalMet = bytes != 0 && total >= bytes;
    if (bytes != 0 && total < bytes) {
      freed = 0;
      int reached = CacheEvictForSpace(bytes - total, &freed);
      total += freed;
      if (reached != 0) done = true;
    }
    if (!done && (bytes == 0 || total < bytes)) {
      uint32_t size = 0;
      // The last resort among entries: unlike CacheEvictForSpace, this also considers those whose
      // entity is not loaded.
      if (CacheEvictOne(0, &size) != 0) {
        total += size;
        done = true;
      }
    }
    if (!done || goalMet) {
      // The reserve is given back first, so that the page memory callback has some memory to work
      // with, and is set up again afterwards.
      LifeSaverFree();
      int paged = g.pageMemoryRelease != nullptr ? g.pageMemoryRelease() : 0;
      LifeSaverAlloc();
      // The callback reports no size, so 1 is added to make the total non-zero, which
      // CacheMakeRoom reads as success.
      if (paged != 0) total += 1;
    }
  }
  g.releasing = 0;
  return total;
}

int CacheMakeRoom(uint32_t bytes) { return CacheReleaseMemory(bytes, 0) != 0 ? 1 : 0; }

void CacheInit() {
  for (CacheRevalFn& slot : g.reval) slot = nullptr;
  g.releasing = 0;
  g.emptyAtStart = 0;
  if (CacheFirst() == kNoCacheHandle) {
    CacheClockReset();
    g.emptyAtStart = 1;
  } else {
    for (CacheHandle h = CacheFirst(); h != kNoCacheHandle; h = CacheNext(h)) {
      CacheEntry e{};
      ReadHeader(h, &e);
    }
  }
  g.clock.startTicks = browser_DevOps().DevGetTickCount();
  // Releases the blocks of an earlier start, which the allocation would otherwise overwrite and
  // leak.
  LifeSaverFree();
  LifeSaverAlloc();
}

int CacheWasEmptyAtStart() { return g.emptyAtStart; }

void CacheShutdown() { LifeSaverFree(); }

void CacheSetPageMemoryRelease(int (*fn)()) { g.pageMemoryRelease = fn; }
uint32_t CacheLifeSaverSize() { return g.lifeSaverSize; }

// Chooses afresh what to keep within the quota and deletes the rest, in use or not. Its marks are
// held in the 0x70 bits of the priority byte while it runs: 0xF3 becomes 0x83 plus the marks.
void CacheRebalance() {
  uint32_t spaceLimit = 0, countLimit = 0;
  StoreGetQuota(kSub, &spaceLimit, &countLimit);
  int64_t space = spaceLimit, left = countLimit;
  auto setState = [](CacheHandle h, uint8_t state) {
    EditHeader(h, [&](CacheEntry& e) { e.priority = static_cast<uint8_t>((e.priority & ~0x70) | state); });
  };
  for (CacheHandle h = CacheFirst(); h != kNoCacheHandle; h = CacheNext(h)) {
    setState(h, StoreIsPersisted(S(h)) != 0 ? kRebalancePersisted : 0);
  }
  bool ended = false;
  while (!ended) {
    CacheHandle list[kCandidates];
    CacheEntry entries[kCandidates];
    int count = 0;
    for (CacheHandle h = CacheFirst(); h != kNoCacheHandle; h = CacheNext(h)) {
      CacheEntry e{};
      // Entries already decided are skipped, so each scan brings up new ones and the loop comes to
      // an end.
      if (!ReadHeader(h, &e) || (e.priority & (kRebalanceDrop | kRebalanceKeep)) != 0) continue;
      // Entries with certificates get no mark, so the sweep below deletes them.
      if (CacheHasCertificates(h) != 0) continue;
      auto before = [](const CacheEntry& a, const CacheEntry& b) {
        // Setting the upper bits hides the marks from the comparison. The order is the reverse of
        // eviction: lowest priority byte first, then most recently used.
        uint8_t pa = a.priority | 0xF0, pb = b.priority | 0xF0;
        return pa < pb || (pa == pb && a.lastUsed > b.lastUsed);
      };
      AddCandidate(list, entries, &count, h, e, before);
    }
    if (count == 0) break;
    for (int k = 0; k < count && !ended; ++k) {
      int64_t size = EntrySize(list[k]);
      // A large entry is dropped but smaller ones after it may still fit. With 5000 bytes free,
      // sizes 3000, 2500 and 1000 lead to keep, drop, keep, with 1000 left over.
      if (size < space) {
        setState(list[k], static_cast<uint8_t>(kRebalanceKeep | (entries[k].priority & kRebalancePersisted)));
        space -= size;
        left -= 1;
        if (space <= 0 || left <= 0) ended = true;
      } else {
        setState(list[k], static_cast<uint8_t>(kRebalanceDrop | (entries[k].priority & kRebalancePersisted)));
      }
    }
  }
  for (CacheHandle h = CacheFirst(); h != kNoCacheHandle;) {
    CacheHandle next = CacheNext(h);
    CacheEntry e{};
    // Catches entries marked for dropping, those not reached before the limits ended the loop, and
    // those with unreadable headers.
    if (!ReadHeader(h, &e) || (e.priority & kRebalanceKeep) == 0) StoreDelete(S(h));
    h = next;
  }
  for (CacheHandle h = CacheFirst(); h != kNoCacheHandle; h = CacheNext(h)) {
    CacheEntry e{};
    if (ReadHeader(h, &e) && (e.priority & kRebalancePersisted) == 0) {
      // Sets the borrowed bits again before writing, so that 0x83 plus marks is persisted as 0xF3.
      setState(h, 0x70);
      StoreWrite(S(h));
    }
  }
}

// ---- The clock ----
// "browser:date.utc-offset" holds the proxy's time minus the device time.

uint32_t CacheNow() {
  uint32_t ticks = browser_DevOps().DevGetTickCount();
  Clock& c = g.clock;
  // Without a device time the clock counts the seconds since the start.
  uint32_t device = c.time <= 0x2FFFFFFFu ? browser_DevOps().DevCurrentTimeSeconds() : 0;
  if (device != 0) {
    int32_t offset = 0;
    if (ObjectReadInt(kUtcOffsetKey, &offset) == 0) offset = 0;
    c.time = device + static_cast<uint32_t>(offset);
    c.base = c.time;
    c.startTicks = ticks;
    c.lastTicks = ticks;
    return c.time;
  }
  // Calls less than half a second apart share one answer. The unsigned difference stays right when
  // the tick counter wraps.
  if (ticks - c.lastTicks < 500) return c.time;
  // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
  uint32_t elapsed = (ticks - c.startTicks + 500) / 1000;
  // After more than a day the start point moves up, which keeps the tick difference far from the
  // 32-bit limit of about 49 days.
  if (elapsed > 86400) {
    c.startTicks = ticks;
    c.base += elapsed;
    elapsed = 0;
  }
  c.time = c.base + elapsed;
  c.lastTicks = ticks;
  return c.time;
}

void ClockSetTime(uint32_t seconds) {
  uint32_t ticks = browser_DevOps().DevGetTickCount();
  g.clock.time = g.clock.base = seconds;
  g.clock.startTicks = g.clock.lastTicks = ticks;
}

void ClockSetFromProxy(uint32_t timeOfDay) {
  uint32_t previous = g.clock.time;
  ClockSetTime(timeOfDay);
  uint32_t device = browser_DevOps().DevCurrentTimeSeconds();
  // Saving the difference lets CacheNow rebuild the proxy's time from the device time later. A
  // negative difference works too, as the unsigned addition wraps back.
  if (device != 0) ObjectWriteInt(kUtcOffsetKey, static_cast<int32_t>(timeOfDay - device));
  // Expiry times set under the later clock would now last too long, so a step back of more than 60
  // seconds clears all free entries: 5000 to 4900 does, 5000 to 4960 does not. The first
  // comparison keeps the unsigned subtraction from wrapping.
  if (previous > timeOfDay && previous - timeOfDay > 60) CacheClearGroup(-1);
  CacheRemoveExpired();
}

void CacheClockReset() {
  // A time of 0 makes the next CacheNow ask for the device time again.
  g.clock.time = 0;
  g.clock.aux = 0;
}

}  // namespace reqman
