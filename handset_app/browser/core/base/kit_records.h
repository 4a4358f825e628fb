// Records the kit keeps inside heap blocks. A heap block is 4-byte
// aligned and its words are 32 bits: handles are stored as their index,
// host function pointers as two words copied in and out.
#pragma once

#include <cstdint>
#include <cstring>

#include "handset_app/browser/core/base/heap.h"

// A handle kept in a heap record.
struct KitMID {
  uint32_t index;
  HZN32MID get() const { return HZN32MIDFromIndex(index); }
  void set(HZN32MID mid) { index = HZN32MIDIndex(mid); }
  explicit operator bool() const { return index != 0; }
};

// A host function pointer kept in a heap record.
template <typename Fn>
struct KitFn {
  static_assert(sizeof(Fn) <= 8, "a host function pointer fits two words");
  uint32_t words[2];
  Fn get() const {
    Fn fn;
    std::memcpy(&fn, words, sizeof fn);
    return fn;
  }
  void set(Fn fn) { std::memcpy(words, &fn, sizeof fn); }
};

// The document info of a history entry or a shown document.
struct KitDocInfo {
  KitMID entity;  // the document
  uint8_t type;
  uint8_t flags;  // bit 7: revalidate
  uint16_t charset;  // MIBenum the page is read in when fetched again (0: as the response says)
  KitMID kids;   // the entry's action set
  KitMID extra;  // further data of the navigation layer
};
inline constexpr uint8_t kDocInfoRevalidate = 0x80;

// The request description: URL handle first.
struct KitRequestDesc {
  KitMID url;
  KitMID postData;
  KitMID headers;
  uint32_t method;
};

// A handle with its own release rule.
using KitReleaseFn = void (*)(HZN32MID userData, int addUse);
struct KitReleaseState {
  KitMID userData;
  KitFn<KitReleaseFn> release;
  uint32_t flag;
};

// ---- Requests and their actions ----
// The feedback tables an action carries (host tables of the kit).
using KitCompleteFn = void (*)(HZN32MID action, int status, HZN32MID headers);
using KitErrorFn = void (*)(HZN32MID action, int error, HZN32MID headers);
struct KitBlockTable {
  KitCompleteFn complete;
  KitErrorFn error;
};
using KitStreamStartFn = int (*)(HZN32MID action, int status, HZN32MID headers);
using KitStreamDataFn = int (*)(HZN32MID action, HZN32MID data);
using KitStreamEndFn = void (*)(HZN32MID action);
struct KitStreamTable {
  KitStreamStartFn start;
  KitStreamDataFn data;
  KitStreamEndFn end;
};
using KitStatusFn = void (*)(HZN32MID action, int status);
using KitOwnerReleaseFn = void (*)(HZN32MID owner);

// Cache-control flags of a request.
inline constexpr uint8_t kCacheReload = 0x80;
inline constexpr uint8_t kCacheReloadAll = 0x40;
inline constexpr uint8_t kCacheRevalidate = 0x20;
inline constexpr uint8_t kCacheNoStore = 0x10;

// A request action of the request manager: the request, its owner and
// feedback, and the response as it arrives.
struct KitAction {
  KitRequestDesc request;
  uint8_t cacheFlags;
  uint8_t kind;
  uint8_t requestFlags;
  uint8_t flags2;
  uint8_t group;
  uint8_t reserved[3];
  KitMID owner;
  KitFn<KitOwnerReleaseFn> ownerRelease;
  KitFn<const KitBlockTable*> block;
  KitFn<const KitStreamTable*> stream;
  KitFn<KitStatusFn> statusFn;
  uint32_t proxy;
  // The response.
  uint32_t completion;  // 0 while the request runs
  uint32_t status;
  KitMID body;
  KitMID contentType;  // the media type text
  uint32_t contentTypeId;
  uint32_t contentFlags;
  KitMID finalUrl;  // after redirects
  uint32_t responseMethod;
  uint32_t proxyTrusted;  // the response came untunnelled from a provisioned trusted proxy
};
