/*
 * Holds the bookkeeping behind a request: which handles an action, its work record and an action
 * set own, and when they are given up. An action owns its request, document, work record, stream
 * data and one proxy reference, and ActionDecUseCount drops them when the last use goes. Handles
 * of neighbour layers are released through the shared gReleasers table. An action set is an array
 * in one handle whose entries own a use of their action, URL and result; it is searched by request
 * key and, in ActionSetAdd and ActionSetFind, by the request itself.
 */
#include "handset_app/browser/net/request_action.h"

#include <zlib.h>

#include <cstring>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/net/iproxy.h"

namespace reqman {
namespace {

// Starts with the struct's defaults, and ActionInstallReleasers swaps the whole table. Uses added
// through one table are dropped through whichever is installed at release time, so a new table has
// to match handles already held.
ActionReleasers gReleasers;

void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleRequestAction, line, what);
}

HZN32MID AllocZeroed(uint32_t size) {
  HZN32MID mid = HZN32AllocMID(size, 1);
  if (mid != kNoMID) std::memset(HZN32GetMIDData(mid), 0, size);
  return mid;
}

// A missing handle and one of size zero both give 0, so a request without a body and one with an
// empty body get the same key.
uint32_t Crc(HZN32MID mid) {
  if (mid == kNoMID) return 0;
  // Any size: the key is only a first test, a match compares the request.
  return static_cast<uint32_t>(crc32_z(0L, static_cast<const Bytef*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid)));
}

// Drops no use of the action: swallowStream is put on an action that is already being freed.
void SwallowEnd(HZN32MID) {}

}  // namespace

const char* const gRequestTypeNames[5] = {"GET", "POST", "HEAD", "PUT", "DELETE"};

// The comparison is case sensitive: "POST" gives 1, but "post" falls through to GET.
int8_t RequestTypeFromName(const char* method) {
  if (method == nullptr) return kRequestGet;
  for (int8_t k = 0; k < 5; ++k) {
    if (std::strcmp(method, gRequestTypeNames[k]) == 0) return k;
  }
  return kRequestGet;
}

// Takes over and releases whatever it is handed, so nothing leaks when data still arrives for a
// dying action. Its address is also a mark: ActionDecUseCount recognises an action being torn down
// by it, and ActionSetRemoveStreaming does not count it as a real stream.
const ActionStream swallowStream = {
    [](HZN32MID, uint32_t, HZN32MID headers) {
      gReleasers.headerListRelease(headers);
      return 0;
    },
    [](HZN32MID, HZN32MID piece) {
      HZN32MemDecUseCount(piece);
      return 1;
    },
    SwallowEnd, 512};

const ActionClient kNoClientCallbacks = {};

void ActionInstallReleasers(const ActionReleasers& releasers) { gReleasers = releasers; }
const ActionReleasers& ActionGetReleasers() { return gReleasers; }

Action* ActionRec(HZN32MID action) { return static_cast<Action*>(HZN32GetMIDData(action)); }
ReqData* ReqDataRec(HZN32MID work) { return static_cast<ReqData*>(HZN32GetMIDData(work)); }
ReqData* ActionWork(HZN32MID action) {
  Action* a = ActionRec(action);
  return a == nullptr ? nullptr : ReqDataRec(a->workMID);
}

// A failed allocation passes through ReqDataResetRetries, which ignores an empty record, and comes
// back as kNoMID.
HZN32MID ReqDataNew() {
  HZN32MID work = AllocZeroed(sizeof(ReqData));
  ReqDataResetRetries(work);
  return work;
}

// Allows one proxy login, one login and one session retry again, plus seven redirects. On a zeroed
// record the result is 0xFC000000: 0xE0000000 for the three bits and 7 << 26 = 0x1C000000 for the
// redirects. The lower 26 bits are kept.
void ReqDataResetRetries(HZN32MID work) {
  ReqData* w = ReqDataRec(work);
  if (w == nullptr) return;
  w->retryFlags = (w->retryFlags & ~(kRetryProxyAuth | kRetryAuth | kRetrySession | kRedirectMask)) | kRetryProxyAuth |
                  kRetryAuth | kRetrySession | (7u << kRedirectShift);
}

uint32_t ReqDataRedirectsLeft(HZN32MID work) {
  ReqData* w = ReqDataRec(work);
  return w == nullptr ? 0 : (w->retryFlags & kRedirectMask) >> kRedirectShift;
}

// Adding 7 modulo 8 subtracts one without disturbing the neighbouring bits: 7 becomes 6, 1 becomes
// 0, and 0 becomes 7. A caller that enforces the limit must therefore test ReqDataRedirectsLeft
// first.
void ReqDataUseRedirect(HZN32MID work) {
  ReqData* w = ReqDataRec(work);
  if (w == nullptr) return;
  uint32_t left = (((w->retryFlags & kRedirectMask) >> kRedirectShift) + 7u) & 7u;
  w->retryFlags = (w->retryFlags & ~kRedirectMask) | (left << kRedirectShift);
}

// Readies the record for another response to the same action. The retry bits survive, so a
// repeated request does not regain the attempts it has used; the cached response and the keep word
// survive too.
void ReqDataReset(HZN32MID work) {
  ReqData* w = ReqDataRec(work);
  if (w == nullptr) return;
  HZN32MID header = w->header;
  HZN32MID buffer = w->streamBufferMID;
  HZN32MID decoder = w->decoderMID;
  uint32_t retry = w->retryFlags;
  ReqDataCache cache = w->cache;
  uint32_t keep = w->keep;
  HZN32MID context = w->blockedContextMID;
  std::memset(w, 0, sizeof(ReqData));
  w->retryFlags = retry;
  w->cache = cache;
  w->keep = keep;
  // A pushed context holds the caller's callbacks: only its pop frees it.
  w->blockedContextMID = context;
  // Released after the wipe, so the record no longer names these handles when the release
  // functions run.
  gReleasers.headerListRelease(header);
  HZN32MemDecUseCount(buffer);
  gReleasers.decoderRelease(decoder);
}

// Gives up the contents without looking at the record's own use count, so the caller must be its
// last holder.
void ReqDataRelease(HZN32MID work) {
  Check(work != kNoMID, __LINE__, "work != NULL");
  ReqData* w = ReqDataRec(work);
  if (w == nullptr) return;
  ReqData copy = *w;
  HZN32MemDecUseCount(copy.cache.responseUriMID);
  gReleasers.headerListRelease(copy.cache.headerMID);
  HZN32MemDecUseCount(copy.cache.entityMID);
  gReleasers.certRelease(copy.cache.certificatesMID);
  gReleasers.decoderRelease(copy.decoderMID);
  gReleasers.headerListRelease(copy.header);
  HZN32MemDecUseCount(copy.streamBufferMID);
  HZN32MemDecUseCount(copy.blockedContextMID);
  HZN32MemDecUseCount(work);
}

// The sum wraps at 32 bits. A GET without a body has the plain CRC of its URL as key, and a POST
// to that URL without a body has that value plus 1. Different requests can add up to the same key,
// which is why ReqDescSame exists.
uint32_t ReqDescHashParts(int8_t requestType, HZN32MID urlMID, HZN32MID bodyMID) {
  return static_cast<uint32_t>(static_cast<int32_t>(requestType)) + Crc(urlMID) + Crc(bodyMID);
}

uint32_t ReqDescHash(const ReqDesc& request) {
  return ReqDescHashParts(request.requestType, request.urlMID, request.bodyMID);
}

namespace {
// Equal handles, including two empty ones, match without reading any data; the size test also
// keeps memcmp away from zero-length data.
bool SameBytes(HZN32MID a, HZN32MID b) {
  if (a == b) return true;
  uint32_t n = HZN32GetMIDSize(a);
  return n == HZN32GetMIDSize(b) && (n == 0 || std::memcmp(HZN32GetMIDData(a), HZN32GetMIDData(b), n) == 0);
}
}  // namespace

// Headers, referer, accept class and cache flags are not compared, so requests that differ only in
// those count as the same.
bool ReqDescSame(const ReqDesc& a, const ReqDesc& b) {
  return a.requestType == b.requestType && SameBytes(a.urlMID, b.urlMID) && SameBytes(a.bodyMID, b.bodyMID);
}

// Call this after copying a description byte for byte when both copies will be released;
// ReqDescRelease is its counterpart.
void ReqDescAddUse(ReqDesc* request) {
  HZN32MemIncUseCount(request->urlMID);
  gReleasers.headerListAddUse(request->headerMID);
  HZN32MemIncUseCount(request->refererMID);
  HZN32MemIncUseCount(request->bodyMID);
  gReleasers.multipartAddUse(request->multipartMID);
}

// Each handle is cleared once released, so the struct keeps no stale handles. The type, flags and
// entityRead stay as they were.
void ReqDescRelease(ReqDesc* request) {
  HZN32MemDecUseCount(request->urlMID);
  request->urlMID = kNoMID;
  gReleasers.headerListRelease(request->headerMID);
  request->headerMID = kNoMID;
  HZN32MemDecUseCount(request->refererMID);
  request->refererMID = kNoMID;
  HZN32MemDecUseCount(request->bodyMID);
  request->bodyMID = kNoMID;
  gReleasers.multipartRelease(request->multipartMID);
  request->multipartMID = kNoMID;
}

void ActionDocumentAddUse(ActionDocument* document) {
  HZN32MemIncUseCount(document->entityMID);
  HZN32MemIncUseCount(document->responseUriMID);
  HZN32MemIncUseCount(document->originalTypeMID);
  gReleasers.certAddUse(document->certificateMID);
}

void ActionDocumentRelease(ActionDocument* document) {
  HZN32MemDecUseCount(document->entityMID);
  document->entityMID = kNoMID;
  HZN32MemDecUseCount(document->responseUriMID);
  document->responseUriMID = kNoMID;
  HZN32MemDecUseCount(document->originalTypeMID);
  document->originalTypeMID = kNoMID;
  gReleasers.certRelease(document->certificateMID);
  document->certificateMID = kNoMID;
}

// A description is a whole Action, not just a ReqDesc, which lets ActionFromDesc copy it in one
// piece.
HZN32MID RequestDescNew() { return AllocZeroed(sizeof(Action)); }

// No use counts are raised: the new action shares the description's handles and will release them
// at its end. The caller either gives its own uses away or adds new ones first.
HZN32MID ActionFromDesc(const Action& description) {
  HZN32MID action = HZN32AllocMID(sizeof(Action), 1);
  if (action == kNoMID) return kNoMID;
  std::memcpy(HZN32GetMIDData(action), &description, sizeof(Action));
  return action;
}

void ActionIncUseCount(HZN32MID action) { HZN32MemIncUseCount(action); }

// Any use but the last is simply counted down. The last one tears the action down in two steps:
// the callbacks are detached and the stream data is released, then the remaining parts and the
// handle itself go.
void ActionDecUseCount(HZN32MID action) {
  if (action == kNoMID) return;
  if (HZN32MemGetUseCount(action) > 1) {
    HZN32MemDecUseCount(action);
    return;
  }
  Action* a = ActionRec(action);
  if (a->stream == &swallowStream) {
    // A second release of a freed record: leave it alone.
    Check(false, __LINE__, "action->stream != &swallowStream");
    return;
  }
  HZN32MID data = a->streamData;
  ReleaseFn dataRelease = a->streamDataRelease;
  // The callbacks are replaced before the stream data is released. If that release function comes
  // back to this action, it meets callbacks that do nothing, and a nested ActionDecUseCount stops
  // at the swallowStream test instead of freeing twice.
  a->block = nullptr;
  a->stream = &swallowStream;
  a->client = &kNoClientCallbacks;
  a->streamData = kNoMID;
  a->streamDataRelease = nullptr;
  if (dataRelease != nullptr) {
    dataRelease(data);
  } else {
    HZN32MemDecUseCount(data);
  }
  // The free.
  a = ActionRec(action);
  // A streamDataRelease that took a new use of the action would be left with a freed handle.
  Check(HZN32MemGetUseCount(action) == 1, __LINE__, "action use count == 1");
  ReqDesc request = a->request;
  ActionDocument document = a->document;
  HZN32MID work = a->workMID;
  ReleaseFn workRelease = a->workRelease;
  IProxy* proxy = a->proxy;
  a->workMID = kNoMID;
  // The requester is cleared but not released, because the action holds no use of it.
  a->requesterMID = kNoMID;
  a->proxy = nullptr;
  ReqDescRelease(&request);
  ActionDocumentRelease(&document);
  // ReqDataRelease asserts on an empty handle, so an action without a work record has to skip it.
  if (work != kNoMID) {
    if (workRelease != nullptr) {
      workRelease(work);
    } else {
      ReqDataRelease(work);
    }
  }
  IProxyDecRefCnt(proxy);
  HZN32FreeMID(action);
}

// The pointer is borrowed: no reference is added, and the action drops its own when it is freed.
IProxy* ActionGetProxy(HZN32MID action) {
  Action* a = ActionRec(action);
  if (a == nullptr) return nullptr;
  IProxy* proxy = a->proxy;
  return proxy;
}

// Neither handle's use count changes, so what the caller does with the returned one is its own
// affair.
HZN32MID ActionSwapRequester(HZN32MID action, HZN32MID requester) {
  Action* a = ActionRec(action);
  HZN32MID previous = a->requesterMID;
  a->requesterMID = requester;
  return previous;
}

// Without a query callback the first value comes back as the default answer and the second is
// ignored.
uint32_t ActionClientQuery(HZN32MID action, uint32_t a, uint32_t b) {
  Action* rec = ActionRec(action);
  if (rec == nullptr || rec->client == nullptr || rec->client->query == nullptr) return a;
  return rec->client->query(action, a, b);
}

void ActionMarkWork(HZN32MID action) {
  ReqData* w = ActionWork(action);
  if (w != nullptr) w->stateFlags |= kWorkMarked;
}

// The response URL is lifted out of the copy before the release and put back after the wipe, so
// its use moves over without being counted. Type, charset, flags and cache info go back to zero.
void ActionResetDocument(HZN32MID action) {
  Action* a = ActionRec(action);
  ActionDocument document = a->document;
  HZN32MID keep = document.responseUriMID;
  document.responseUriMID = kNoMID;
  ActionDocumentRelease(&document);
  a = ActionRec(action);
  std::memset(&a->document, 0, sizeof(ActionDocument));
  a->document.responseUriMID = keep;
  ReqDataReset(a->workMID);
}

// ---- Action sets ----

namespace {

// The set stores no count; ActionSetCount divides the handle's size by this, so a set must only be
// resized by whole entries.
constexpr uint32_t kEntry = sizeof(ActionSetEntry);

ActionSetEntry* Entries(HZN32MID set) { return static_cast<ActionSetEntry*>(HZN32GetMIDData(set)); }

void EntryRelease(const ActionSetEntry& e) {
  ActionDecUseCount(e.actionMID);
  HZN32MemDecUseCount(e.urlMID);
  HZN32MemDecUseCount(e.resultMID);
}

// Returns the first entry with the key, or -1. The functions that take just a key act on that
// entry even if another request shares the key.
int FindKey(HZN32MID set, uint32_t key) {
  uint32_t n = ActionSetCount(set);
  for (uint32_t k = 0; k < n; ++k) {
    if (Entries(set)[k].key == key) return static_cast<int>(k);
  }
  return -1;
}

// The first entry with the key whose action asks for the same request; a
// key shared by two different requests is not a match.
int FindRequest(HZN32MID set, uint32_t key, const ReqDesc& request) {
  uint32_t n = ActionSetCount(set);
  for (uint32_t k = 0; k < n; ++k) {
    ActionSetEntry e = Entries(set)[k];
    if (e.key != key) continue;
    ReqDesc other = ActionRec(e.actionMID)->request;
    if (ReqDescSame(other, request)) return static_cast<int>(k);
  }
  return -1;
}

// The entry is copied out and the gap closed before its handles are released, so release code that
// looks at the set finds it whole. Removing index 1 of 5 moves 5 - 1 - 1 = 3 entries down and
// leaves 4.
void RemoveAt(HZN32MID set, uint32_t index) {
  uint32_t n = ActionSetCount(set);
  ActionSetEntry e = Entries(set)[index];
  ActionSetEntry* entries = Entries(set);
  std::memmove(entries + index, entries + index + 1, (n - index - 1) * kEntry);
  HZN32ResizeMID(set, (n - 1) * kEntry, 1);
  EntryRelease(e);
}

// After a removal the next entry sits at the same index, so k advances only past entries that
// stay. The count is read again each round because the set shrinks.
template <typename Pred>
int RemoveIf(HZN32MID set, Pred pred) {
  int any = 0;
  for (uint32_t k = 0; k < ActionSetCount(set);) {
    if (pred(Entries(set)[k])) {
      RemoveAt(set, k);
      any = 1;
    } else {
      ++k;
    }
  }
  return any;
}

}  // namespace

// An empty set is a real handle of size zero, not kNoMID, to which ActionSetAdd adds nothing.
HZN32MID ActionSetNew() { return HZN32AllocMID(0, 1); }

uint32_t ActionSetCount(HZN32MID set) { return set == kNoMID ? 0 : HZN32GetMIDSize(set) / kEntry; }

// The pointer leads into the set's own data, so adding or removing an entry can make it stale.
const ActionSetEntry* ActionSetEntryAt(HZN32MID set, uint32_t index) {
  return index < ActionSetCount(set) ? &Entries(set)[index] : nullptr;
}

void ActionSetAddUse(HZN32MID set) { HZN32MemIncUseCount(set); }

// The last holder has to clear the entries first; dropping the handle alone would leave their
// actions, URLs and results held.
void ActionSetFree(HZN32MID set) {
  if (set == kNoMID) return;
  if (HZN32MemGetUseCount(set) > 1) {
    HZN32MemDecUseCount(set);
    return;
  }
  ActionSetClear(set);
  HZN32MemDecUseCount(set);
}

// The entry takes over the caller's use of the action but adds its own use of the URL. The key
// should come from ReqDescHash, since ActionSetFind computes it that way. If the same request is
// already there, its action and URL are exchanged while its place and any result stay.
HZN32MID ActionSetAdd(HZN32MID set, int replaceFlag, uint32_t key, HZN32MID action) {
  if (set == kNoMID) return set;
  HZN32MID url = ActionRec(action)->request.urlMID;
  ReqDesc request = ActionRec(action)->request;
  int at = FindRequest(set, key, request);
  if (at >= 0) {
    // The new handles are stored before the old uses are dropped, so adding the same action or URL
    // again never takes its count to zero in between.
    ActionSetEntry old = Entries(set)[at];
    ActionSetEntry& e = Entries(set)[at];
    e.actionMID = action;
    e.urlMID = HZN32MemIncUseCount(url);
    if (replaceFlag != 0) e.flags |= kSetReplaced;
    ActionDecUseCount(old.actionMID);
    HZN32MemDecUseCount(old.urlMID);
    return set;
  }
  uint32_t n = ActionSetCount(set);
  if (HZN32ResizeMID(set, (n + 1) * kEntry, 1) != 0) {
    Check(false, __LINE__, "action set cannot grow");
    return set;
  }
  ActionSetEntry e{};
  e.key = key;
  e.actionMID = action;
  e.urlMID = HZN32MemIncUseCount(url);
  e.flags = replaceFlag != 0 ? kSetReplaced : 0;
  e.kind = 32;
  Entries(set)[n] = e;
  return set;
}

// The returned action is borrowed; a caller that keeps it must add a use.
HZN32MID ActionSetFind(HZN32MID set, const ReqDesc& request) {
  int at = FindRequest(set, ReqDescHash(request), request);
  if (at < 0) return kNoMID;
  HZN32MID action = Entries(set)[at].actionMID;
  return action;
}

HZN32MID ActionSetLookup(HZN32MID set, uint32_t key) {
  int at = FindKey(set, key);
  if (at < 0) return kNoMID;
  HZN32MID action = Entries(set)[at].actionMID;
  return action;
}

// A found entry takes over resultMID. The first result handle stays and a later one is released,
// while resultInfo is overwritten and the flags accumulate. When it returns 0, nothing was taken
// and the caller still owns the handle.
int ActionSetSetResult(HZN32MID set, uint32_t key, HZN32MID resultMID, uint32_t info, int final) {
  int at = FindKey(set, key);
  if (at < 0) return 0;
  ActionSetEntry& e = Entries(set)[at];
  e.flags |= kSetResult | (final != 0 ? kSetFinal : 0);
  e.resultInfo = info;
  if (e.resultMID == kNoMID) {
    e.resultMID = resultMID;
  } else {
    HZN32MemDecUseCount(resultMID);
  }
  return 1;
}

// The stored result handle stays in the entry, which merely drops out of ActionSetCollectResults
// until a result is set again.
void ActionSetClearResultFlag(HZN32MID set, uint32_t key) {
  int at = FindKey(set, key);
  if (at >= 0) Entries(set)[at].flags &= ~kSetResult;
}

void ActionSetRemove(HZN32MID set, uint32_t key) {
  int at = FindKey(set, key);
  if (at >= 0) RemoveAt(set, static_cast<uint32_t>(at));
}

int ActionSetRemoveCancelled(HZN32MID set) {
  return RemoveIf(set, [](const ActionSetEntry& e) { return ActionRec(e.actionMID)->status == 24; });
}

void ActionSetRemoveByType(HZN32MID set, uint8_t type) {
  RemoveIf(set, [type](const ActionSetEntry& e) { return ActionRec(e.actionMID)->document.type == type; });
}

// Actions that deliver through a block have no stream and stay in the set.
void ActionSetRemoveStreaming(HZN32MID set) {
  RemoveIf(set, [](const ActionSetEntry& e) {
    const ActionStream* s = ActionRec(e.actionMID)->stream;
    return s != nullptr && s != &swallowStream;
  });
}

// Removes from the end, so no entries have to be moved, and reads the count anew each round in
// case a release changes the set. Returns 1 if there was anything to remove.
int ActionSetClear(HZN32MID set) {
  uint32_t n = ActionSetCount(set);
  if (n == 0) return 0;
  while (ActionSetCount(set) > 0) RemoveAt(set, ActionSetCount(set) - 1);
  return 1;
}

// Both sets then hold their own uses, and duplicates are not merged. The count is taken once, so a
// set of 2 appended to itself ends with 4. If growth fails, the entries copied so far remain.
void ActionSetAppend(HZN32MID from, HZN32MID to) {
  uint32_t n = ActionSetCount(from);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t m = ActionSetCount(to);
    if (HZN32ResizeMID(to, (m + 1) * kEntry, 1) != 0) return;
    ActionSetEntry e = Entries(from)[k];
    ActionIncUseCount(e.actionMID);
    HZN32MemIncUseCount(e.urlMID);
    HZN32MemIncUseCount(e.resultMID);
    Entries(to)[m] = e;
  }
}

// Counts first, then fills an array of exactly that size, so both loops must apply the same test.
// Flags 0x2 and 0x6 are collected, while 0x3 is skipped as replaced. The result holds its own uses
// of each URL and result, which the caller has to drop.
HZN32MID ActionSetCollectResults(HZN32MID set, uint32_t* count) {
  uint32_t n = ActionSetCount(set);
  uint32_t found = 0;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t f = Entries(set)[k].flags;
    if ((f & kSetResult) != 0 && (f & kSetReplaced) == 0) ++found;
  }
  if (count != nullptr) *count = found;
  HZN32MID out = HZN32AllocMID(found * sizeof(ActionSetResultEntry), 1);
  if (out == kNoMID) {
    if (count != nullptr) *count = 0;
    return kNoMID;
  }
  uint32_t j = 0;
  for (uint32_t k = 0; k < n; ++k) {
    ActionSetEntry e = Entries(set)[k];
    if ((e.flags & kSetResult) == 0 || (e.flags & kSetReplaced) != 0) continue;
    ActionSetResultEntry r{};
    r.urlMID = HZN32MemIncUseCount(e.urlMID);
    r.resultMID = HZN32MemIncUseCount(e.resultMID);
    // Holds the flag bit itself, so a final result reads 4, not 1.
    r.final = e.flags & kSetFinal;
    static_cast<ActionSetResultEntry*>(HZN32GetMIDData(out))[j++] = r;
  }
  return out;
}

}  // namespace reqman
