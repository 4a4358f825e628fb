/*
 * Fetches one resource in packets and passes each to a progress callback. The single download
 * lives in the browser globals, so starting another cancels the running one. RequestPacket builds
 * the URL and headers and submits an action; PacketComplete checks the reply, moves the offset and
 * calls RequestPacket again until the bytes run out, while PacketError ends the download through
 * Release, which tells the callback once. The state owns uses of its handles and of the action,
 * and a finished action must be taken out of it before the state is released.
 */
#include "handset_app/browser/core/api/download.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"

namespace {

constexpr uint8_t kDownloadKind = 5;
constexpr uint8_t kRequestFlagDownload = 0x40;
const char kDownloadType[] = "application/x-up-download";

BrowserDownloadState* State() { return browser_globals_ptr != nullptr ? &browser_globals_ptr->download : nullptr; }

// The host's function pointers are kept as raw bytes in two 32-bit words, so they are copied out
// rather than cast; a zeroed pair is taken as null.
template <typename Fn>
Fn Load(const uint32_t (&words)[2]) {
  Fn fn;
  static_assert(sizeof fn <= sizeof words, "a host function pointer fits two words");
  std::memcpy(&fn, words, sizeof fn);
  return fn;
}

template <typename Fn>
void Store(uint32_t (&words)[2], Fn fn) {
  std::memset(words, 0, sizeof words);
  std::memcpy(words, &fn, sizeof fn);
}

void ReleaseUser(HZN32MID userData, BrowserDownloadReleaseFn release) {
  if (userData == kNoMID) return;
  if (release != nullptr) {
    release(userData);
  } else {
    HZN32MemDecUseCount(userData);
  }
}

// Releases and clears the state; `notify` tells an active download's
// callback (no packet, last, failure).
void Release(bool notify) {
  BrowserDownloadState* s = State();
  if (s == nullptr) return;
  BrowserDownloadState was = *s;
  // Cleared before the callback runs, so a cancel or start made from inside it finds no active
  // download and nothing is released twice.
  std::memset(s, 0, sizeof *s);
  if (was.target != 0) {
    auto progress = Load<BrowserDownloadProgressFn>(was.progress);
    if (notify && progress != nullptr) progress(nullptr, 1, 0, HZN32MIDFromIndex(was.userData));
    HZN32MemDecUseCount(HZN32MIDFromIndex(was.target));
  }
  HeaderListFree(HZN32MIDFromIndex(was.headers));
  HZN32MemDecUseCount(HZN32MIDFromIndex(was.packetUrl));
  ReleaseUser(HZN32MIDFromIndex(was.userData), Load<BrowserDownloadReleaseFn>(was.userRelease));
  if (was.action != 0) {
    HZN32MID action = HZN32MIDFromIndex(was.action);
    browser_Neighbours().ActionCancel(action, 1);
    ActionDecUseCount(action);
  }
}

void PacketComplete(HZN32MID action, int status, HZN32MID headers);
void PacketError(HZN32MID action, int error, HZN32MID headers);
const KitBlockTable kDownloadTable = {PacketComplete, PacketError};

// Asks for the bytes at the current offset. With 20000 bytes to go from offset 0 and full replies,
// the default ranges are 0-8191, 8192-16383 and 16384-19999. 500 bytes from offset 0 need no
// range, and 0 remaining means an unknown length, fetched by one plain request.
void RequestPacket() {
  BrowserDownloadState* s = State();
  if (s == nullptr || s->target == 0) return;
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID target = HZN32MIDFromIndex(s->target);
  HZN32MID user = HZN32MIDFromIndex(s->userData);
  uint32_t size = s->remaining != 0 && s->remaining < kDownloadPacketSize ? s->remaining : kDownloadPacketSize;
  bool ranged = s->remaining != 0 && !(s->remaining < kDownloadPacketSize && s->offset == 0);
  auto urlBuilder = Load<BrowserDownloadUrlFn>(s->urlBuilder);
  HZN32MID url = urlBuilder != nullptr ? urlBuilder(target, s->offset, size, user) : kNoMID;
  if (url == kNoMID) url = HZN32MemIncUseCount(target);
  s = State();
  HZN32MID oldUrl = HZN32MIDFromIndex(s->packetUrl);
  s->packetUrl = HZN32MIDIndex(url);
  HZN32MemDecUseCount(oldUrl);
  auto headerBuilder = Load<BrowserDownloadHeadersFn>(State()->headerBuilder);
  HZN32MID headers = headerBuilder != nullptr ? headerBuilder(State()->offset, size, user) : kNoMID;
  if (headers == kNoMID) {
    headers = HeaderListSetId(kNoMID, kHeaderAccept, "*/*");
    if (ranged && size >= 2) {
      uint32_t first = State()->offset;
      // Summed in 64 bits because the end may pass 32 bits: offset 4294967290 with 8192 bytes ends
      // at 4294975481.
      std::string range = "bytes=" + std::to_string(first) + "-" + std::to_string(uint64_t{first} + size - 1);
      headers = HeaderListSetId(headers, kHeaderRange, range.c_str());
    }
  }
  s = State();
  HZN32MID oldHeaders = HZN32MIDFromIndex(s->headers);
  s->headers = HZN32MIDIndex(headers);
  HeaderListFree(oldHeaders);

  HZN32MID action = ActionNew();
  if (action == kNoMID) {
    BrowserDownloadCancel();
    return;
  }
  KitAction* a = ActionAt(action);
  // The state keeps its own use of the URL and headers, so the action gets another.
  a->request.url.set(HZN32MemIncUseCount(url));
  a->request.headers.set(HZN32MemIncUseCount(headers));
  a->block.set(&kDownloadTable);
  a->cacheFlags = kCacheReload | kCacheNoStore;
  a->kind = kDownloadKind;
  a->requestFlags = kRequestFlagDownload;
  State()->action = HZN32MIDIndex(action);
  if (n.RequestSubmit(action) != 0) {
    // Refused at once: the packet failed.
    State()->action = 0;
    // The state no longer names the action, so its use is dropped once here and the cancel below
    // leaves it alone.
    ActionDecUseCount(action);
    BrowserDownloadCancel();
  }
}

bool DownloadType(HZN32MID action) {
  HZN32MID type = ActionAt(action)->contentType.get();
  if (type == kNoMID) return true;
  const char* text = static_cast<const char*>(HZN32GetMIDData(type));
  std::string t(text, strnlen(text, HZN32GetMIDSize(type)));
  size_t end = t.find(';');
  if (end != std::string::npos) t.resize(end);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  return strcasecmp(t.c_str(), kDownloadType) == 0;
}

// Keeps Release from cancelling a finished action or dropping its use a second time; the
// completion callbacks drop it themselves.
void Forget(HZN32MID action) {
  BrowserDownloadState* s = State();
  if (s != nullptr && s->action == HZN32MIDIndex(action)) s->action = 0;
}

void PacketComplete(HZN32MID action, int, HZN32MID headers) {
  HeaderListFree(headers);
  Forget(action);
  BrowserDownloadState* s = State();
  if (s == nullptr || s->target == 0) {
    ActionDecUseCount(action);
    return;
  }
  if (!DownloadType(action)) {
    BrowserDownloadCancel();
    ActionDecUseCount(action);
    return;
  }
  HeaderListFree(HZN32MIDFromIndex(s->headers));
  s->headers = 0;
  HZN32MID body = ActionAt(action)->body.get();
  uint32_t size = body != kNoMID ? HZN32GetMIDSize(body) : 0;
  auto progress = Load<BrowserDownloadProgressFn>(s->progress);
  HZN32MID user = HZN32MIDFromIndex(s->userData);
  // Records the offset before it moves. The body is borrowed from the action, so the action's use
  // is dropped only after the callback has returned.
  BrowserDownloadPacket packet{body, s->offset};
  if (size == 0 && s->remaining != 0) {
    // The cancel tells the callback (no packet, last, failure) once.
    BrowserDownloadCancel();
  } else if (size < s->remaining) {
    // Advances by what arrived, so a short reply only adds requests: 5000 bytes of 20000 leave
    // offset 5000 and 15000 to go.
    s->offset += size;
    s->remaining -= size;
    RequestPacket();
    if (progress != nullptr) progress(&packet, 0, 1, user);
  } else {
    auto release = Load<BrowserDownloadReleaseFn>(s->userRelease);
    // Taken out of the state so that Release leaves the user data alive for the last callback; it
    // is released after that.
    s->userData = 0;
    Release(false);
    if (progress != nullptr) progress(&packet, 1, 1, user);
    ReleaseUser(user, release);
  }
  ActionDecUseCount(action);
}

void PacketError(HZN32MID action, int, HZN32MID headers) {
  HeaderListFree(headers);
  Forget(action);
  BrowserDownloadCancel();
  ActionDecUseCount(action);
}

}  // namespace

// With no state or no target both handles are given back and the progress callback is not called.
void BrowserDownloadStart(HZN32MID target, uint32_t offset, uint32_t length, BrowserDownloadProgressFn progress,
                          BrowserDownloadUrlFn urlBuilder, BrowserDownloadHeadersFn headerBuilder, HZN32MID userData,
                          BrowserDownloadReleaseFn release) {
  BrowserDownloadCancel();
  BrowserDownloadState* s = State();
  if (s == nullptr || target == kNoMID) {
    HZN32MemDecUseCount(target);
    ReleaseUser(userData, release);
    return;
  }
  std::memset(s, 0, sizeof *s);
  s->target = HZN32MIDIndex(target);
  s->offset = offset;
  s->remaining = length;
  Store(s->progress, progress);
  Store(s->urlBuilder, urlBuilder);
  Store(s->headerBuilder, headerBuilder);
  s->userData = HZN32MIDIndex(userData);
  Store(s->userRelease, release);
  RequestPacket();
}

void BrowserDownloadCancel() { Release(true); }

// A request still under way is not cancelled; its completion finds no target and just drops the
// action.
void BrowserDownloadClear() {
  BrowserDownloadState* s = State();
  if (s != nullptr) std::memset(s, 0, sizeof *s);
}

int BrowserDownloadActive() {
  const BrowserDownloadState* s = State();
  return s != nullptr && s->target != 0 ? 1 : 0;
}
