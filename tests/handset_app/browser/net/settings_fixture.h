// A device whose configuration objects live in a map (writes provisional
// until committed), bearers and security modes set by the test, a virtual
// clock, over the kit's heap, store and browser timers; and a recording
// HTTP proxy kind made through the selection's creation entry.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/net/group_proxy.h"
#include "handset_app/browser/net/proxy_select.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/settings_objects.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace settings_test {

// The device calls installed by SetUp are lambdas without captures, so they reach this state
// through Current(). A write lands in pending, a commit copies it into objects, and a revert drops
// it; reads through Find see the pending value first.
struct Device {
  std::map<std::string, std::string> objects;
  std::map<std::string, std::string> pending;
  std::map<std::string, std::string> types;  // Content-Type of an object
  std::vector<std::string> headersSet;
  std::vector<std::string> txns;
  std::vector<DevBearerEntry> bearers;
  std::map<std::pair<int, int>, int> security;  // (bearer, nap) -> mode
  int commits = 0;
  int reverts = 0;
  // The millisecond and second clocks are independent: Advance moves tick alone, so a test that
  // needs seconds to pass sets that field itself.
  uint32_t tick = 5000;
  uint32_t seconds = 1000000;
  // Being a static inside an inline function, the pointer is one and the same for every source
  // file that includes this header. SetUp sets it and TearDown clears it.
  static Device*& Current() {
    static Device* d = nullptr;
    return d;
  }
  // Pending values hide committed ones of the same name. The result points into the map, so a
  // later write, commit or revert can change it or leave it dangling.
  const std::string* Find(const std::string& name) const {
    auto p = pending.find(name);
    if (p != pending.end()) return &p->second;
    auto o = objects.find(name);
    return o != objects.end() ? &o->second : nullptr;
  }
};
// There is no null check, so this is valid only between SetUp and TearDown.
inline Device& Dv() { return *Device::Current(); }

// The recording HTTP proxy: one record per distinct route.
struct FakeHttp {
  // The base must stay the first member, because FH casts the pool's IProxy pointer straight to
  // the whole record.
  reqman::IProxy base;
  int logical, physical, nap, bearer, push;
  char host[64];
  char port[8];
  uint16_t httpPort;
  int state;
};
inline FakeHttp* FH(reqman::IProxy* p) { return reinterpret_cast<FakeHttp*>(p); }

// Entries not assigned here stay null from the value initialisation, so code under test may use
// only the ones set below.
inline const reqman::IProxyOps kFakeHttpOps = [] {
  reqman::IProxyOps ops{};
  ops.GetState = [](reqman::IProxy* p) { return FH(p)->state; };
  // The nap goes in the high byte and the bearer in the low one: nap 2 with bearer 1 gives 0x0201.
  ops.GetBearer = [](reqman::IProxy* p) { return static_cast<uint16_t>(FH(p)->nap << 8 | FH(p)->bearer); };
  ops.GetProxyIndex = [](reqman::IProxy* p) { return FH(p)->logical; };
  ops.GetProtocol = [](reqman::IProxy*) { return 2; };
  ops.AcceptAction = [](reqman::IProxy*, HZN32MID) { return 1; };
  ops.RerouteOnBootstrap = [](reqman::IProxy*, HZN32MID) { return 1; };
  ops.Destroy = [](reqman::IProxy* p) { reqman::ProxyCommonRelease(p); };
  return ops;
}();

// Looks for a live record with the same route and shares it, and creates one only when none
// matches, so tests can count routes by counting records.
inline reqman::IProxy* FakeHttpObtain(const reqman::HttpRoute& r) {
  for (int s = 0; s < reqman::kProxyPoolSize[reqman::kProxyHttp]; ++s) {
    reqman::IProxy* p = reqman::ProxyPoolAt(reqman::kProxyHttp, s);
    // The ops pointer is checked before the cast, since a used slot holding another kind of proxy
    // would not have the FakeHttp layout.
    if (p->fRefCnt == 0 || p->ops != &kFakeHttpOps) continue;
    FakeHttp* f = FH(p);
    // push and httpPort are not part of the match: a route that differs only there gets the
    // existing record, which keeps its first values.
    if (f->logical == r.logical && f->physical == r.physical && f->nap == r.nap && f->bearer == r.bearer &&
        std::string(f->host) == (r.host != nullptr ? r.host : "") &&
        std::string(f->port) == (r.port != nullptr ? r.port : "")) {
      // Sharing takes another reference, so the caller has one of its own to release.
      return reqman::IProxyAddRef(p);
    }
  }
  reqman::IProxy* p = reqman::ProxyCreate(reqman::kProxyHttp, &kFakeHttpOps);
  if (p == nullptr) return nullptr;
  FakeHttp* f = FH(p);
  f->logical = r.logical;
  f->physical = r.physical;
  f->nap = r.nap;
  f->bearer = r.bearer;
  f->push = r.push;
  // The copy holds 63 characters and the match above compares the full host, so test hosts have to
  // fit. A null host is stored as an empty string, which the match treats alike.
  std::snprintf(f->host, sizeof f->host, "%s", r.host != nullptr ? r.host : "");
  std::snprintf(f->port, sizeof f->port, "%s", r.port != nullptr ? r.port : "");
  f->httpPort = r.ports.Has(reqman::kSvcHttp) ? r.ports.port[reqman::kSvcHttp] : 0;
  f->state = reqman::kProxyReady;
  return p;
}

// Derived tests get a 1 MiB kit heap with the store, request manager and proxy selection running
// over the Device. Mark is optional; a test that calls it also has its heap use checked in
// TearDown.
class SettingsFixture : public KitHeapTest<1024 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    Device::Current() = &device;
    BrowserGlobalsCreate();
    // The table is copied and changed locally; nothing takes effect until browser_InstallDevOps,
    // and entries not replaced keep their current functions.
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetTickCount = [] { return Dv().tick; };
    ops.DevCurrentTimeSeconds = [] { return Dv().seconds; };
    // No real timer is armed. Timers run when Advance calls TimerTick.
    ops.DevTimerSchedule = [](uint32_t) {};
    ops.DevTimerCancel = [] {};
    // length is both input and output: the room in the buffer going in, the bytes copied coming
    // out. A null buffer asks for the size alone.
    ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t offset) {
      const std::string* v = Dv().Find(name);
      if (v == nullptr) {
        *length = 0;
        return static_cast<int>(kStsMMCBadObject);
      }
      // An offset equal to the size leaves 0 bytes and succeeds; only one beyond it is an error.
      // Six stored bytes read from offset 4 leave 2.
      int32_t available = static_cast<int32_t>(v->size()) - offset;
      if (available < 0) return static_cast<int>(kStsMMCInvalidOffset);
      if (buffer == nullptr) {
        *length = available;
        return 0;
      }
      int32_t n = available < *length ? available : *length;
      std::memcpy(buffer, v->data() + offset, static_cast<size_t>(n));
      *length = n;
      return 0;
    };
    ops.DevWriteObject = [](const char* name, const void* bytes, int32_t length, int32_t offset) {
      std::string& v = Dv().pending[name];
      // A write at offset 0 starts the value afresh, so a shorter value leaves no tail of a longer
      // one.
      if (offset == 0) v.clear();
      // Everything from the offset on is replaced. Pieces must follow on from the pending value,
      // as std::string::replace throws when the offset lies past its end.
      if (bytes != nullptr) v.replace(static_cast<size_t>(offset), std::string::npos,
                                      static_cast<const char*>(bytes), static_cast<size_t>(length));
      return 0;
    };
    ops.DevRunRegisteredCallbacks = [] {
      for (auto& [k, v] : Dv().pending) Dv().objects[k] = v;
      Dv().pending.clear();
      ++Dv().commits;
      return 0;
    };
    ops.DevRevertObjects = [] {
      Dv().pending.clear();
      ++Dv().reverts;
      return 0;
    };
    // A missing type is reported as size 0 with a success status. The size asked for with a null
    // buffer counts the terminator: "image/png" gives 10.
    ops.DevGetObjectHeader = [](const char* name, const char* header, char* buffer, int32_t* size) {
      auto t = Dv().types.find(name);
      if (std::strcmp(header, "Content-Type") != 0 || t == Dv().types.end()) {
        *size = 0;
        return 0;
      }
      if (buffer == nullptr) {
        *size = static_cast<int32_t>(t->second.size() + 1);
        return 0;
      }
      std::snprintf(buffer, static_cast<size_t>(*size), "%s", t->second.c_str());
      return 0;
    };
    ops.DevSetObjectHeader = [](const char* name, const char* header, const void* value, int32_t length) {
      // Each call is logged as "name header=value". strnlen lets the value be terminated or not,
      // within the given length.
      Dv().headersSet.push_back(std::string(name) + " " + header + "=" +
                                (value != nullptr ? std::string(static_cast<const char*>(value),
                                                                strnlen(static_cast<const char*>(value),
                                                                        static_cast<size_t>(length)))
                                                  : std::string("(none)")));
      return 0;
    };
    ops.DevGetBearers = [](int16_t* count) -> const DevBearerEntry* {
      *count = static_cast<int16_t>(Dv().bearers.size());
      return Dv().bearers.data();
    };
    ops.DevGetProxySecurityMode = [](int bearer, int nap) {
      auto it = Dv().security.find({bearer, nap});
      return it == Dv().security.end() ? 0 : it->second;
    };
    ops.DevNapTxnStarted = [](int bearer, int nap, uint16_t) {
      Dv().txns.push_back("start " + std::to_string(bearer) + "," + std::to_string(nap));
    };
    ops.DevNapTxnEnded = [](int bearer, int nap, uint16_t) {
      Dv().txns.push_back("end " + std::to_string(bearer) + "," + std::to_string(nap));
    };
    // The device calls go in before the store and proxy modules start, so whatever those ask at
    // start is answered by the test's device.
    browser_InstallDevOps(ops);
    StoreInit();
    reqman::ProxyModuleInit();
    reqman::ReqManNeighbours n;
    n.EventPost = [](uint16_t, uint32_t) { return 0; };
    n.Now = [] { return Dv().tick; };
    reqman::ReqManInstallNeighbours(n);
    reqman::ReqManStart();
    reqman::ProxySelectNeighbours select;
    select.HttpProxyObtain = FakeHttpObtain;
    reqman::ProxySelectInstallNeighbours(select);
    device.bearers = {{"GPRS", 0, 0}, {"CSD", 1, 0}};
    // The store's own tables, made on first use.
    char probe[4];
    int32_t length = 4;
    // The results do not matter. Reading one name per table makes the tables now, before Mark
    // takes its baseline; made later, they would count as heap left in use.
    ObjectReadData("browser:provider-id", probe, &length);
    ObjectReadData("mark:x", probe, &length);
    ObjectReadData("auth:x", probe, &length);
    ObjectReadData("ui:x", probe, &length);
    ObjectReadData("net:x", probe, &length);
  }
  // From here on, everything taken from the kit heap must be given back by
  // the end of the test (settings already written stay).
  void Mark() {
    // The heap is compacted here and again in TearDown, so that both figures are taken in the same
    // condition.
    HZN32CompactHeap(kHZN32CompactAll);
    baseline = HZN32FreeBytes();
    marked = true;
  }
  void TearDown() override {
    // A test may already have stopped the manager, hence the check.
    if (reqman::ReqManGetAvailable() != 0) reqman::ReqManStop();
    reqman::ProxyShutdown();
    if (marked) {
      HZN32CompactHeap(kHZN32CompactAll);
      EXPECT_EQ(HZN32FreeBytes(), baseline) << "kit heap left in use";
    }
    // These tables and flags are global, so they go back to their defaults before the next test.
    reqman::ProxySelectInstallNeighbours(reqman::ProxySelectNeighbours{});
    reqman::ReqManInstallNeighbours(reqman::ReqManNeighbours{});
    reqman::gIsProvisioned = 0;
    reqman::gIsBootstrapping = 0;
    // The store is closed after the heap comparison because its memory is part of the baseline,
    // and before the device pointer is cleared because device calls dereference it.
    StoreShutdown();
    Device::Current() = nullptr;
    KitHeapTest::TearDown();
  }

  // A setting: "phone:" names become device objects, others store keys.
  void Set(const std::string& name, const std::string& value) {
    if (name.compare(0, 6, "phone:") == 0) {
      // The value goes in as committed, with its terminator, and passes no leaf check. substr(6)
      // removes "phone:".
      device.objects[name.substr(6)] = value + '\0';
    } else {
      ObjectWriteString(name.c_str(), value.c_str());
    }
  }
  std::string StoreValue(const std::string& key) {
    // The returned block carries a use count that is released below, after its bytes are copied.
    // The "%s" keeps a key from being read as a format.
    HZN32MID v = StoreKeyGet(kNoMID, "%s", key.c_str());
    if (v == kNoMID) return "(absent)";
    std::string text(static_cast<const char*>(HZN32GetMIDData(v)), HZN32GetMIDSize(v));
    HZN32MemDecUseCount(v);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  void Advance(uint32_t ms) {
    device.tick += ms;
    TimerTick();
  }
  bool Reported(int32_t module) const {
    for (const ErrorReport& r : rec.reports) {
      if (r.fileNumber == static_cast<int16_t>(module)) return true;
    }
    return false;
  }

  Device device;
  uint32_t baseline = 0;
  bool marked = false;
};

}  // namespace settings_test
