// A fake request manager and interaction for the plug-in and object tests:
// actions are small handles whose state lives here, headers are maps, and
// nothing leaves the process.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/object.h"
#include "handset_app/browser/layout/plugin.h"

namespace plugin_testing {

// Answers the layout's neighbour calls from one in-memory FakeNet that Net() hands out, in place
// of a request manager and an interaction. Install resets that state and fills the entries with
// functions that read or change it, so a test can prepare an action before a call and look at it
// afterwards. Action and header handles are small allocations that serve as map keys. Install has
// to run before the handles are made, since its reset drops the maps without freeing them; Clear
// gives back what the maps still hold.
struct FakeAction {
  HZN32MID streamData = nullptr;
  void (*streamDataRelease)(HZN32MID) = nullptr;
  HZN32MID responseUri = nullptr;
  HZN32MID entity = nullptr;
  HZN32MID originalType = nullptr;
  uint32_t cacheInfo = 0;
  int32_t status = 0;
  int proxyReleases = 0;
  // Stays -1 until the client is told the outcome, so a reported failure, 0, can be told from no
  // report.
  int done = -1;
  uint32_t key = 0;
  std::string url;
  uint8_t cacheFlags = 0;
  uint8_t controlFlags = 0;
  const ObjectStream* stream = nullptr;
};

struct FakeNet {
  std::map<HZN32MID, FakeAction> actions;
  std::map<HZN32MID, std::map<std::string, std::string>> headers;
  std::map<uint32_t, HZN32MID> kids;  // the action set by key
  std::vector<std::string> completed;  // "url|text|length"
  int started = 0;
  int loading = 0;
  uint32_t ownerFlags = 0;
  int refreshes = 0;
  std::map<std::string, int> settings;
};

inline FakeNet& Net() {
  static FakeNet net;
  return net;
}

// Reads up to the first zero byte, so the handle has to hold a terminated string.
inline std::string Text(HZN32MID mid) {
  return mid != kNoMID ? static_cast<const char*>(HZN32GetMIDData(mid)) : "<none>";
}

// The key of a URL: its length and first letters, enough to keep the
// tests' URLs apart.
inline uint32_t KeyOf(const std::string& url) {
  uint32_t key = static_cast<uint32_t>(url.size());
  // Starts from the length and mixes in each character, wrapping at 32 bits: "ab" gives 2, then 2
  // * 31 + 97 = 159, then 159 * 31 + 98 = 5027.
  for (char c : url) key = key * 31 + static_cast<uint8_t>(c);
  return key;
}

inline HZN32MID NewAction() {
  HZN32MID a = HZN32AllocMID(4, 0);
  Net().actions[a] = FakeAction{};
  return a;
}

inline HZN32MID NewHeaders(std::map<std::string, std::string> values) {
  HZN32MID h = HZN32AllocMID(4, 0);
  Net().headers[h] = std::move(values);
  return h;
}

// Adds no terminator; a test that wants a zero byte puts it in the string.
inline HZN32MID NewData(const std::string& bytes) {
  HZN32MID d = DocMemAllocMID(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(HZN32GetMIDData(d), bytes.data(), bytes.size());
  return d;
}

// Fills the entries of the fake; the settings answer from Net().settings.
inline void Install(LayoutNeighbours* n) {
  Net() = FakeNet{};
  n->SettingGetBool = [](const char* name) {
    auto it = Net().settings.find(name);
    return it != Net().settings.end() ? it->second : 0;
  };
  n->ActionStreamData = [](HZN32MID a) -> HZN32MID { return Net().actions[a].streamData; };
  n->ActionResponseUri = [](HZN32MID a) -> HZN32MID { return Net().actions[a].responseUri; };
  n->ActionEntity = [](HZN32MID a) -> HZN32MID { return Net().actions[a].entity; };
  n->ActionOriginalType = [](HZN32MID a) -> HZN32MID { return Net().actions[a].originalType; };
  n->ActionCacheInfo = [](HZN32MID a) -> uint32_t { return Net().actions[a].cacheInfo; };
  n->ActionStatus = [](HZN32MID a) -> int32_t { return Net().actions[a].status; };
  n->ActionSetStatus = [](HZN32MID a, int32_t s) { Net().actions[a].status = s; };
  n->ActionReleaseProxy = [](HZN32MID a) { ++Net().actions[a].proxyReleases; };
  n->ActionClientDone = [](HZN32MID a, int ok) { Net().actions[a].done = ok; };
  // The pointer belongs to the map's string and lasts until the list is released or the value
  // changes.
  n->HeaderValue = [](HZN32MID h, const char* name) -> const char* {
    auto it = Net().headers.find(h);
    if (it == Net().headers.end()) return nullptr;
    auto v = it->second.find(name);
    return v != it->second.end() ? v->second.c_str() : nullptr;
  };
  n->HeaderListRelease = [](HZN32MID h) {
    Net().headers.erase(h);
    HZN32FreeMID(h);
  };
  n->InteractionObjectFlags = [](HZN32MID) -> uint32_t { return Net().ownerFlags; };
  // Returns the total after the signed step, so a step of 0 only reads it.
  n->InteractionLoadingObjects = [](HZN32MID, int step) { return Net().loading += step; };
  n->UIRefreshContent = [](HZN32MID) { ++Net().refreshes; };
  n->ObjectRequestKey = [](HZN32MID, HZN32MID url, int) -> uint32_t { return KeyOf(Text(url)); };
  n->ObjectKidFind = [](HZN32MID, uint32_t key) -> HZN32MID {
    auto it = Net().kids.find(key);
    return it != Net().kids.end() ? it->second : nullptr;
  };
  n->ObjectKidAdd = [](HZN32MID, uint32_t key, HZN32MID action, int) { Net().kids[key] = action; };
  n->ObjectKidComplete = [](HZN32MID, HZN32MID url, HZN32MID text, int32_t length) {
    Net().completed.push_back(Text(url) + "|" + Text(text) + "|" + std::to_string(length));
  };
  // Copies the request's fields into a fresh action, except that the stream stays a bare pointer.
  // The stream data comes with its release function, which Clear calls later.
  n->ObjectRequestStart = [](const ObjectRequest* r) -> HZN32MID {
    HZN32MID a = NewAction();
    FakeAction& f = Net().actions[a];
    f.streamData = r->streamData;
    f.streamDataRelease = r->streamDataRelease;
    f.key = r->key;
    f.url = Text(r->url);
    f.cacheFlags = r->cacheFlags;
    f.controlFlags = r->controlFlags;
    f.stream = r->stream;
    ++Net().started;
    return a;
  };
}

// Releases what the fake holds: the actions' stream data, their handles.
inline void Clear() {
  for (auto& [a, f] : Net().actions) {
    // The stream data goes back through its own release function, which for a plug-in record drops
    // one use and may end the instance. A test that released it by hand has to set it to kNoMID
    // first.
    if (f.streamData != kNoMID && f.streamDataRelease != nullptr) f.streamDataRelease(f.streamData);
    if (f.entity != kNoMID) DocMemFreeMID(f.entity);
    if (f.originalType != kNoMID) HZN32MemDecUseCount(f.originalType);
    if (f.responseUri != kNoMID) HZN32MemDecUseCount(f.responseUri);
    HZN32FreeMID(a);
  }
  // Lists already given to HeaderListRelease have left the map, so they are not freed twice here.
  for (auto& [h, v] : Net().headers) HZN32FreeMID(h);
  Net() = FakeNet{};
}

}  // namespace plugin_testing
