// The history table. Links are chained by 8-bit numbers; entry 20 is the
// head (its next the oldest link, its prev the newest). A saved table is
// checked before use: every number, size and chain, and the identities.
#include "handset_app/browser/builtin/history_list.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

#include "handset_app/browser/core/base/debug_print.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/text.h"

namespace {

constexpr int32_t kModuleHistory = 1207;
constexpr uint8_t kHead = kMaxHistoryListEntries;
constexpr uint32_t kSlots = kMaxHistoryListEntries + 1;
// Fixed part of a saved slot: method at byte 0, identity at 4 to 7, prev at 8, next at 9, the rest
// zero.
constexpr uint32_t kFixedBytes = 12;
constexpr int kSavedHandles = 6;

// In a link, prev leads to the next older page and next to the next newer one. A free slot has
// both at 20, and so does the sole link of a one-entry list; they differ in that the head's next
// names the sole link.
HistoryLink historyLinkList[kSlots];
uint8_t numHistories = 0;
// Set by each insert and removal, cleared by a successful save and by HistoryListInit.
int changed = 0;
int32_t enterCriticalSectionCount = 0;

void Assert(bool ok, int line, const char* text) {
  if (!ok) BrowserAssertFailed(kModuleHistory, static_cast<uint16_t>(line), text);
}

void ClearLink(HistoryLink* link) {
  std::memset(link, 0, sizeof *link);
  // Zero would name slot 0, so an unlinked entry must hold kHead. For the head itself this means
  // an empty list.
  link->prev = kHead;
  link->next = kHead;
}

uint32_t Crc(HZN32MID mid, uint32_t length) {
  if (mid == kNoMID || length == 0) return 0;
  return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(HZN32GetMIDData(mid)), length));
}

// The text length of a handle (to its first NUL).
uint32_t TextLength(HZN32MID mid) {
  if (mid == kNoMID) return 0;
  return static_cast<uint32_t>(StrLenBounded(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid)));
}

void Retain(HZN32MID mid) {
  if (mid != kNoMID) HZN32MemIncUseCount(mid);
}
void Release(HZN32MID mid) {
  if (mid != kNoMID) HZN32MemDecUseCount(mid);
}

// Letter case is ignored. The third prefix has no colon, so anything that begins with "proxys"
// passes.
bool AcceptedAddress(const char* url) {
  return url != nullptr &&
         (strncasecmp(url, "http:", 5) == 0 || strncasecmp(url, "https:", 6) == 0 || strncasecmp(url, "proxys", 6) == 0);
}

void SetKey(const char* key, const char* value) {
  // The key keeps its old value when no handle can be made.
  HZN32MID mid = HandleFromString(value);
  if (mid == kNoMID) return;
  StoreKeySet(kNoMID, mid, "%s", key);
  HZN32MemDecUseCount(mid);
}

}  // namespace

void HistoryEnter() {
  Assert(enterCriticalSectionCount >= 0, __LINE__, "enterCriticalSectionCount >= 0");
  // Sections nest, so each HistoryEnter needs its own HistoryLeave on every return path.
  ++enterCriticalSectionCount;
}

void HistoryLeave() {
  --enterCriticalSectionCount;
  if (enterCriticalSectionCount < 0) {
    Assert(false, __LINE__, "enterCriticalSectionCount >= 0");
    // Back to 0 after one leave too many; at -1 the next HistoryEnter would only reach 0 and
    // HistoryInside would report idle within a section.
    enterCriticalSectionCount = 0;
  }
}

int HistoryInside() { return enterCriticalSectionCount > 0 ? 1 : 0; }

// The sum of the method and the checksums, wrapping at 32 bits. Headers, title and page
// information play no part, so a page shown again under a new title keeps its identity. A GET with
// no body or fragment has just the checksum of its address. Address and fragment count up to their
// first NUL, the body over its whole handle.
uint32_t historyListIdFromRequest(const KitRequestDesc* request, HZN32MID fragment) {
  uint32_t id = request->method;
  id += Crc(request->url.get(), TextLength(request->url.get()));
  HZN32MID body = request->postData.get();
  if (body != kNoMID) id += Crc(body, HZN32GetMIDSize(body));
  if (fragment != kNoMID) id += Crc(fragment, TextLength(fragment));
  return id;
}

// The handles a link holds.
void ReleaseLink(HistoryLink* link) {
  // The fields keep their handle values afterwards, so ClearLink has to follow or the same uses
  // could be released twice.
  Release(link->request.url.get());
  Release(link->request.postData.get());
  Release(link->request.headers.get());
  Release(link->pageInfo.get());
  Release(link->title.get());
  Release(link->fragment.get());
  Release(link->extra.get());
}

void HistoryListReset() {
  for (uint32_t i = 0; i < kSlots; ++i) {
    HistoryLink* link = &historyLinkList[i];
    // Releases linked slots only. The head is entry 20 and is cleared last, so its next still
    // identifies a sole link, whose own prev and next both read 20.
    if (i != kHead && (link->prev != kHead || link->next != kHead || historyLinkList[kHead].next == i)) {
      ReleaseLink(link);
    }
    ClearLink(link);
  }
  numHistories = 0;
  HistoryKeysClear();
  SetKey("tmp:history.prev", "false");
  SetKey("tmp:history.next", "false");
}

void HistoryListInit() {
  enterCriticalSectionCount = 0;
  // Wiped without releasing anything, because handle values left from an earlier heap mean nothing
  // on the new one. HistoryListReset then finds no linked slot and in effect just resets the keys.
  std::memset(historyLinkList, 0, sizeof historyLinkList);
  for (HistoryLink& link : historyLinkList) ClearLink(&link);
  numHistories = 0;
  HistoryListReset();
  if (!HistoryTableLoad() || !HistoryListValid()) HistoryListReset();
  // The table now matches what is stored, or is empty, so there is nothing to write back.
  changed = 0;
}

int HistoryListValid() {
  // Forward from the oldest, then backward from the newest.
  for (int direction = 0; direction < 2; ++direction) {
    uint32_t count = 0;
    uint8_t i = direction == 0 ? historyLinkList[kHead].next : historyLinkList[kHead].prev;
    while (i != kHead) {
      // The count limit also ends a chain that loops: with numHistories at 3, a fourth step finds
      // count at 3 and fails.
      if (i > kHead || count >= numHistories) {
        Assert(false, __LINE__, "count < (numHistories + 1)");
        return 0;
      }
      const HistoryLink* link = &historyLinkList[i];
      if (link->identity != historyListIdFromRequest(&link->request, link->fragment.get())) {
        Assert(false, __LINE__, "link->identity == historyListIdFromRequest(&link->request, link->fragMID)");
        return 0;
      }
      uint8_t next = direction == 0 ? link->next : link->prev;
      // Checked before next is used as an index in the line below.
      if (next > kHead) return 0;
      // Each step's partner link points back.
      if ((direction == 0 ? historyLinkList[next].prev : historyLinkList[next].next) != i) return 0;
      ++count;
      i = next;
    }
    if (count != numHistories) {
      Assert(false, __LINE__, "count == numHistories");
      return 0;
    }
  }
  return 1;
}

// Searches from the newest link and returns kHead when nothing matches. The step limit ends the
// walk even if the chain is broken.
uint8_t HistoryFindByIdentity(uint32_t identity) {
  uint8_t i = historyLinkList[kHead].prev;
  for (uint32_t steps = 0; i != kHead && i < kHead && steps < kSlots; ++steps, i = historyLinkList[i].prev) {
    if (historyLinkList[i].identity == identity) return i;
  }
  return kHead;
}

uint8_t HistoryFreeSlot() {
  // Returns kHead when the table is full, so the caller must make room first.
  if (numHistories >= kMaxHistoryListEntries) return kHead;
  for (uint8_t i = 0; i < kMaxHistoryListEntries; ++i) {
    const HistoryLink& link = historyLinkList[i];
    if (link.prev == kHead && link.next == kHead && historyLinkList[kHead].next != i) return i;
  }
  return kHead;
}

void HistoryInsert(uint8_t slot, uint32_t identity, const KitRequestDesc* request, HZN32MID pageInfo, HZN32MID title,
                   HZN32MID fragment, HZN32MID extra) {
  if (slot >= kMaxHistoryListEntries) return Assert(false, __LINE__, "0");
  HistoryEnter();
  HistoryLink* link = &historyLinkList[slot];
  // The slot must be free, as HistoryFreeSlot returns it; a linked one is left as it was, since
  // relinking it would break the chain and lose its handles.
  if (link->prev != kHead || link->next != kHead || historyLinkList[kHead].next == slot) {
    Assert(link->prev == kHead, __LINE__, "link->prev == kMaxHistoryListEntries");
    Assert(link->next == kHead, __LINE__, "link->next == kMaxHistoryListEntries");
    HistoryLeave();
    return;
  }
  ++numHistories;
  // In an empty list newest is kHead, so the two writes below set the head's next and prev to the
  // slot and no special case is needed. With slot 3 newest and slot 7 inserted, 3's next and the
  // head's prev become 7, and 7's prev becomes 3.
  uint8_t newest = historyLinkList[kHead].prev;
  link->prev = newest;
  link->next = kHead;
  historyLinkList[newest].next = slot;
  historyLinkList[kHead].prev = slot;
  // Copies the handle values without a use of their own; the Retain calls that follow take the
  // uses that ReleaseLink later gives back.
  link->request = *request;
  Retain(request->url.get());
  Retain(request->postData.get());
  Retain(request->headers.get());
  link->identity = identity;
  link->pageInfo.set(pageInfo);
  link->title.set(title);
  link->fragment.set(fragment);
  link->extra.set(extra);
  Retain(pageInfo);
  Retain(title);
  Retain(fragment);
  Retain(extra);
  changed = 1;
  HistoryLeave();
}

void HistoryRemove(uint8_t slot) {
  if (slot >= kMaxHistoryListEntries) return Assert(false, __LINE__, "0");
  Assert(!HistoryInside(), __LINE__, "!insideCriticalSection()");
  HistoryEnter();
  HistoryLink* link = &historyLinkList[slot];
  // Both neighbours must point back at the slot. This also rejects a free slot: its links read 20,
  // but the head does not name it.
  if (link->next > kHead || link->prev > kHead || historyLinkList[link->next].prev != slot ||
      historyLinkList[link->prev].next != slot) {
    Assert(false, __LINE__, "historyLinkList[link->next].prev == index");
    HistoryLeave();
    return;
  }
  // Unlinked before its handles are released, so the chain holds no entry with released handles.
  // For a sole link both writes leave the head pointing at itself.
  historyLinkList[link->prev].next = link->next;
  historyLinkList[link->next].prev = link->prev;
  --numHistories;
  ReleaseLink(link);
  ClearLink(link);
  changed = 1;
  HistoryLeave();
}

int HistoryRemoveOldest() {
  uint8_t oldest = historyLinkList[kHead].next;
  if (oldest == kHead) return 0;
  if (oldest > kHead) {
    Assert(false, __LINE__, "0");
    return 0;
  }
  HistoryRemove(oldest);
  return 1;
}

// For callers that may arrive at any moment, such as the kit's neighbour entry: returns 0 and
// changes nothing while an insert, removal or store access is under way.
int HistoryRemoveOldestIfIdle() { return HistoryInside() ? 0 : HistoryRemoveOldest(); }

void HistoryClearAll() {
  // The count is read once, so the loop ends after that many tries even if a removal is refused.
  for (int n = numHistories; n > 0; --n) HistoryRemoveOldest();
  Assert(numHistories == 0, __LINE__, "numHistories == 0");
}

void HistoryAddVisit(const KitRequestDesc* request, HZN32MID pageInfo, HZN32MID title, HZN32MID fragment,
                     HZN32MID extra) {
  // Only the low byte of the method is tested, and 0 there is GET.
  if (request == nullptr || (request->method & 0xFF) != 0 || request->url.get() == kNoMID) return;
  HZN32MID url = request->url.get();
  std::string text(static_cast<const char*>(HZN32GetMIDData(url)), TextLength(url));
  if (!AcceptedAddress(text.c_str())) return;
  uint32_t identity = historyListIdFromRequest(request, fragment);
  uint8_t existing = HistoryFindByIdentity(identity);
  // Removed before the check for a full table, so a revisit among 20 entries leaves 19, drops no
  // other page and goes back in as the newest. The old link's uses are released here, so the
  // caller must hold its own uses of the handles it passes.
  if (existing != kHead) HistoryRemove(existing);
  if (numHistories >= kMaxHistoryListEntries) HistoryRemoveOldest();
  uint8_t slot = HistoryFreeSlot();
  if (slot >= kMaxHistoryListEntries) {
    Assert(false, __LINE__, "index < kMaxHistoryListEntries");
    return;
  }
  HistoryInsert(slot, identity, request, pageInfo, title, fragment, extra);
  Assert(!HistoryInside(), __LINE__, "!insideCriticalSection()");
}

uint8_t HistoryStep(uint8_t link, int n) {
  if (link >= kHead) return kHead;
  // A positive n moves to older links and gives kHead when it runs past the oldest. Zero or a
  // negative n moves to newer links and stops at the newest.
  if (n > 0) {
    for (int i = 0; i < n && link != kHead; ++i) link = historyLinkList[link].prev;
  } else {
    for (int i = 0; i < -n && historyLinkList[link].next != kHead; ++i) link = historyLinkList[link].next;
  }
  return link;
}

int HistoryCount() { return numHistories; }
const HistoryLink* HistoryLinkAt(uint8_t slot) { return slot < kSlots ? &historyLinkList[slot] : nullptr; }
int HistoryChanged() { return changed; }

// Fills data with one page, newest first: direction 0 starts at the newest link, a positive one
// shows the older page, a negative one the newer. With 20 links and pages of 9, they start at the
// 1st, 10th and 19th newest, and the last holds 2. Returns 0 and leaves data as it was when there
// is no such page.
int HistoryListGet(HistListData* data, int pageSize, int direction) {
  if (pageSize > kHistoryPageSize) pageSize = kHistoryPageSize;
  uint8_t first = historyLinkList[kHead].prev;
  if (direction != 0) {
    // The page is located by identity, not slot, because slots are reused after removals. If its
    // first entry has since been removed, the result is 0. This must be read before the loop below
    // clears the identities.
    first = data->count == 0 ? kHead : HistoryFindByIdentity(data->identities[0]);
    first = HistoryStep(first, direction > 0 ? data->count : -pageSize);
  }
  if (first == kHead) return 0;
  for (int i = 0; i < data->count && i < kHistoryPageSize; ++i) {
    Release(data->titles[i].get());
    data->titles[i].set(kNoMID);
    data->identities[i] = 0;
  }
  int count = 0;
  for (uint8_t i = first; i != kHead && count < pageSize; i = historyLinkList[i].prev) {
    // The page takes its own use of each title, so the title outlives the removal of its link.
    Retain(historyLinkList[i].title.get());
    data->titles[count].set(historyLinkList[i].title.get());
    data->identities[count] = historyLinkList[i].identity;
    ++count;
  }
  data->count = static_cast<uint16_t>(count);
  return count;
}

void HistoryListWriteKeys(const HistListData* data) {
  HistoryEnter();
  // Key rows count from 1 while the arrays count from 0.
  for (int n = 1; n <= data->count && n <= kHistoryPageSize; ++n) {
    HZN32MID title = data->titles[n - 1].get();
    if (title != kNoMID) {
      StoreKeySet(kNoMID, title, "tmp:history..%d.title", n);
    } else {
      HZN32MID empty = HandleFromString("");
      StoreKeySet(kNoMID, empty, "tmp:history..%d.title", n);
      Release(empty);
    }
    HZN32MID bold = HandleFromString("false");
    StoreKeySet(kNoMID, bold, "tmp:history..%d.bold", n);
    Release(bold);
  }
  // The "next" key stands for newer pages and "prev" for older ones. With 20 links, a page of the
  // 10th to 18th newest sets both to true; one of the 19th and 20th sets next to true and prev to
  // false.
  bool newer = data->count > 0 && HistoryFindByIdentity(data->identities[0]) != historyLinkList[kHead].prev;
  bool older = data->count > 0 &&
               HistoryFindByIdentity(data->identities[data->count - 1]) != historyLinkList[kHead].next;
  SetKey("tmp:history.next", newer ? "true" : "false");
  SetKey("tmp:history.prev", older ? "true" : "false");
  HistoryLeave();
}

void HistoryKeysClear() {
  // Deletes all nine rows, however many the last page filled.
  for (int n = 1; n <= kHistoryPageSize; ++n) {
    StoreKeyDelete(kNoMID, "tmp:history..%d.title", n);
    StoreKeyDelete(kNoMID, "tmp:history..%d.bold", n);
  }
  StoreKeyDelete(kNoMID, "tmp:history.next");
  StoreKeyDelete(kNoMID, "tmp:history.prev");
}

// Removes the link from the table but leaves data alone, so the page still lists the entry until
// it is fetched again. Returns 0 when the link is already gone.
int HistoryRemoveListed(HistListData* data, int index) {
  if (index < 0 || index >= data->count) return 0;
  uint8_t link = HistoryFindByIdentity(data->identities[index]);
  if (link == kHead) return 0;
  HistoryRemove(link);
  return 1;
}

HZN32MID HistoryListedUrl(const HistListData* data, int index) {
  if (index < 0 || index >= data->count) return kNoMID;
  uint8_t link = HistoryFindByIdentity(data->identities[index]);
  // The handle still belongs to the link and no use is taken for the caller; a caller that keeps
  // it past the link's removal must take its own.
  return link == kHead ? kNoMID : historyLinkList[link].request.url.get();
}

void HistoryListDump() {
  uint8_t i = historyLinkList[kHead].prev;
  for (uint32_t steps = 0; i < kHead && steps < kSlots; ++steps, i = historyLinkList[i].prev) {
    HZN32MID url = historyLinkList[i].request.url.get();
    std::string text = url == kNoMID ? "" : std::string(static_cast<const char*>(HZN32GetMIDData(url)), TextLength(url));
    BrowserDebugPrintf("history %u: %08x %s", static_cast<unsigned>(i), historyLinkList[i].identity, text.c_str());
  }
}

void FreeHistListData(HZN32MID mid) {
  if (mid == kNoMID) return;
  // A handle too small for the structure is released without reading any titles from it.
  if (HZN32GetMIDSize(mid) >= sizeof(HistListData)) {
    auto* data = static_cast<HistListData*>(HZN32GetMIDData(mid));
    for (int i = 0; i < data->count && i < kHistoryPageSize; ++i) {
      HZN32MID title = data->titles[i].get();
      data->titles[i].set(kNoMID);
      data->identities[i] = 0;
      Release(title);
      // The address is fetched again after each release, so the loop does not depend on the block
      // staying where it was.
      data = static_cast<HistListData*>(HZN32GetMIDData(mid));
    }
  }
  HZN32MemDecUseCount(mid);
}

HZN32MID HistoryStoreGet(const char* key) {
  HistoryEnter();
  // The caller owns the returned use and must release it, as HistoryTableLoad does.
  HZN32MID value = StoreKeyGet(kNoMID, "%s", key);
  if (value != kNoMID && HZN32GetMIDSize(value) == 0) {
    HZN32MemDecUseCount(value);
    value = kNoMID;
  }
  HistoryLeave();
  return value;
}

int HistoryStoreSet(const char* key, HZN32MID value) {
  HistoryEnter();
  int result = value == kNoMID ? StoreKeyDelete(kNoMID, "%s", key) : StoreKeySet(kNoMID, value, "%s", key);
  HistoryLeave();
  return result;
}

namespace {

// The six saved handles of a slot: request address, referer (none in our
// request record), page information and the extra value (not saved: they
// hold handles of this run), title, fragment.
void SavedHandles(const HistoryLink& link, HZN32MID out[kSavedHandles]) {
  // The positions are part of the saved format: HistoryTableLoad reads address, title and fragment
  // back from 0, 3 and 4.
  out[0] = link.request.url.get();
  out[1] = kNoMID;
  out[2] = kNoMID;
  out[3] = link.title.get();
  out[4] = link.fragment.get();
  out[5] = kNoMID;
}

void Put16(uint8_t* p, uint32_t v) {
  // High byte first: 0x1234 is stored as 0x12, 0x34. Bits above 16 are dropped, which Put32 relies
  // on for its lower half.
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v >> 16);
  Put16(p + 2, v);
}
uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return Get16(p) << 16 | Get16(p + 2); }

}  // namespace

int HistoryTableSave() {
  // The header holds six 2-byte sizes for each of the 21 slots, 252 bytes. The data holds a 4-byte
  // count, then each slot's 12 fixed bytes followed by its texts, so an empty table takes 4 + 21 *
  // 12 = 256 bytes. The head is saved as well, because it carries both ends of the chain.
  HZN32MID header = HZN32AllocMID(kSlots * 12, 1);
  if (header == kNoMID) return 0;
  uint32_t total = 4;
  uint32_t sizes[kSlots][kSavedHandles];
  for (uint32_t s = 0; s < kSlots; ++s) {
    HZN32MID handles[kSavedHandles];
    SavedHandles(historyLinkList[s], handles);
    for (int h = 0; h < kSavedHandles; ++h) {
      uint32_t size = handles[h] == kNoMID ? 0 : HZN32GetMIDSize(handles[h]);
      // A size above 65535 does not fit the 2-byte field, so the handle is saved as absent.
      if (size > 0xFFFF) size = 0;
      sizes[s][h] = size;
      Put16(static_cast<uint8_t*>(HZN32GetMIDData(header)) + s * 12 + h * 2, size);
      total += size;
    }
    total += kFixedBytes;
  }
  HZN32MID data = HZN32AllocMID(total, 1);
  if (data == kNoMID) {
    HZN32MemDecUseCount(header);
    return 0;
  }
  uint32_t pos = 4;
  Put32(static_cast<uint8_t*>(HZN32GetMIDData(data)), numHistories);
  for (uint32_t s = 0; s < kSlots; ++s) {
    const HistoryLink& link = historyLinkList[s];
    uint8_t* p = static_cast<uint8_t*>(HZN32GetMIDData(data)) + pos;
    std::memset(p, 0, kFixedBytes);
    p[0] = static_cast<uint8_t>(link.request.method);
    Put32(p + 4, link.identity);
    p[8] = link.prev;
    p[9] = link.next;
    pos += kFixedBytes;
    HZN32MID handles[kSavedHandles];
    SavedHandles(link, handles);
    for (int h = 0; h < kSavedHandles; ++h) {
      // Uses the sizes from the first pass, so that what is written matches both the header and
      // total.
      if (sizes[s][h] == 0) continue;
      std::memcpy(static_cast<uint8_t*>(HZN32GetMIDData(data)) + pos, HZN32GetMIDData(handles[h]), sizes[s][h]);
      pos += sizes[s][h];
    }
  }
  Assert(pos == total, __LINE__, "buffer == (bufferHead + totalSize)");
  HistoryEnter();
  int ok = StoreKeySet(kNoMID, header, "hist:save.header") == 0 && StoreKeySet(kNoMID, data, "hist:save.data") == 0;
  ok = ok && StoreKeyCommit(kNoMID, "hist:save.data") == 0;
  HistoryLeave();
  HZN32MemDecUseCount(header);
  HZN32MemDecUseCount(data);
  // A failed save leaves the flag set, so the next HistorySaveIfChanged tries again.
  if (ok) changed = 0;
  return ok ? 1 : 0;
}

int HistoryTableLoad() {
  HZN32MID header = HistoryStoreGet("hist:save.header");
  HZN32MID data = HistoryStoreGet("hist:save.data");
  int ok = 0;
  if (header != kNoMID && data != kNoMID && HZN32GetMIDSize(header) == kSlots * 12 && HZN32GetMIDSize(data) >= 4) {
    // Both values are copied out because the loop below allocates handles while it still reads
    // through hb and db.
    std::string h(static_cast<const char*>(HZN32GetMIDData(header)), kSlots * 12);
    std::string d(static_cast<const char*>(HZN32GetMIDData(data)), HZN32GetMIDSize(data));
    const auto* hb = reinterpret_cast<const uint8_t*>(h.data());
    const auto* db = reinterpret_cast<const uint8_t*>(d.data());
    uint32_t count = Get32(db);
    uint32_t pos = 4;
    bool sound = count <= kMaxHistoryListEntries;
    HistoryLink loaded[kSlots];
    for (uint32_t s = 0; s < kSlots; ++s) ClearLink(&loaded[s]);
    for (uint32_t s = 0; sound && s < kSlots; ++s) {
      // pos never passes d.size(), since each advance is checked first, so this unsigned
      // subtraction cannot wrap.
      if (d.size() - pos < kFixedBytes) {
        sound = false;
        break;
      }
      const uint8_t* p = db + pos;
      loaded[s].request.method = p[0];
      loaded[s].identity = Get32(p + 4);
      loaded[s].prev = p[8];
      loaded[s].next = p[9];
      // Links above 20 are refused here, before HistoryListValid uses them as indexes.
      sound = p[8] <= kHead && p[9] <= kHead;
      pos += kFixedBytes;
      for (int k = 0; sound && k < kSavedHandles; ++k) {
        uint32_t size = Get16(hb + s * 12 + k * 2);
        if (size > d.size() - pos) {
          sound = false;
          break;
        }
        if (size == 0) continue;
        HZN32MID mid = kNoMID;
        // Only the address, title and fragment are kept; each must be text.
        if ((k == 0 || k == 3 || k == 4) && std::memchr(db + pos, 0, size) != nullptr) {
          mid = HZN32AllocMID(size, 1);
          if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), db + pos, size);
        }
        if (k == 0) loaded[s].request.url.set(mid);
        if (k == 3) loaded[s].title.set(mid);
        if (k == 4) loaded[s].fragment.set(mid);
        if (k != 0 && k != 3 && k != 4) Release(mid);
        // The bytes are stepped over even when no handle was made, or the next field would be read
        // from the wrong place.
        pos += size;
      }
    }
    // Leftover bytes mean that the header and data do not belong together.
    sound = sound && pos == d.size();
    HistoryListReset();
    // The uses held by loaded pass to the table with this copy, even after a failed parse, so the
    // cleanup below finds every handle in one place.
    std::memcpy(historyLinkList, loaded, sizeof loaded);
    numHistories = static_cast<uint8_t>(count);
    // The identities are computed again from the loaded address and fragment, so an altered text
    // is caught as well as a broken chain.
    ok = sound && HistoryListValid();
    // Every listed link has an address and was fetched with GET.
    bool listed[kSlots] = {};
    for (uint8_t i = historyLinkList[kHead].next, n = 0; ok && i != kHead && n < kSlots; i = historyLinkList[i].next, ++n) {
      listed[i] = true;
      if (historyLinkList[i].request.url.get() == kNoMID || historyLinkList[i].request.method != 0) ok = 0;
    }
    // Every other slot is free.
    for (uint32_t s = 0; ok && s < kMaxHistoryListEntries; ++s) {
      const HistoryLink& link = historyLinkList[s];
      if (!listed[s] && (link.prev != kHead || link.next != kHead || link.request.url || link.title || link.fragment)) {
        ok = 0;
      }
    }
    if (!ok) {
      // Release what was loaded, whatever its links say.
      for (HistoryLink& link : historyLinkList) {
        Release(link.request.url.get());
        Release(link.title.get());
        Release(link.fragment.get());
        ClearLink(&link);
      }
      numHistories = 0;
    }
  }
  Release(header);
  Release(data);
  return ok;
}

void HistorySaveIfChanged() {
  if (!changed) return;
  HistoryEnter();
  HistoryLeave();
  HistoryTableSave();
}

int NavSecurityPromptOn() {
  HZN32MID value = StoreKeyGet(kNoMID, "browser:ui.SecurityPrompt");
  // The prompt is on unless the setting is exactly "OFF" in capitals, with or without a NUL after
  // it; "OFFER" or "off" leaves it on.
  if (value == kNoMID) return 1;
  bool off = HZN32GetMIDSize(value) >= 3 && std::strncmp(static_cast<const char*>(HZN32GetMIDData(value)), "OFF", 3) == 0 &&
             (HZN32GetMIDSize(value) == 3 || static_cast<const char*>(HZN32GetMIDData(value))[3] == '\0');
  HZN32MemDecUseCount(value);
  return off ? 0 : 1;
}
