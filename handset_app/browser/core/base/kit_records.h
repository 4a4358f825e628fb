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
  uint16_t reserved;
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
