// A settings tree for the provisioning tests: the kit store and the
// device's configuration objects as maps, documents compiled by
// libwbxml2's xml2wbxml.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

// What the replaced store and device hooks work on. Each test has its own, as a member of the
// fixture.
struct ProvWorld {
  std::map<std::string, std::string> store;   // kit store keys, bytes as stored
  std::map<std::string, std::string> device;  // device objects by device name
  // How often the device was asked to run its registered callbacks.
  int commits = 0;
  uint32_t now = 0;
  std::string log;
  // Returns a reference to the pointer so that SetUp and TearDown can assign it. The hooks capture
  // nothing and find the running test's world here.
  static ProvWorld*& Current() {
    static ProvWorld* w = nullptr;
    return w;
  }
};

// Gives the compiled bytes, or an empty string when the directory cannot be made or xml2wbxml
// fails.
inline std::string ProvCompile(const std::string& xml) {
  char dir[] = "/tmp/prov_test_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/in.xml", out = std::string(dir) + "/out.wbxml";
  std::ofstream(in) << xml;
  const std::string cmd = "xml2wbxml -o " + out + " " + in + " >/dev/null 2>&1";
  std::string bytes;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(dir);
  return bytes;
}

// A provisioning document around the given body, compiled.
inline std::string ProvDoc(const std::string& body) {
  std::string doc = ProvCompile(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE wap-provisioningdoc PUBLIC \"-//WAPFORUM//DTD PROV 1.0//EN\" "
      "\"http://www.wapforum.org/DTD/prov.dtd\">\n<wap-provisioningdoc version=\"1.0\">" +
      body + "</wap-provisioningdoc>");
  // Records a failure but does not stop the test; the empty document is still returned.
  EXPECT_FALSE(doc.empty()) << "xml2wbxml refused: " << body;
  return doc;
}

template <uint32_t bytes = 1024 * 1024>
class ProvTest : public KitHeapTest<bytes> {
 protected:
  void SetUp() override {
    KitHeapTest<bytes>::SetUp();
    ProvWorld::Current() = &world;
    // Kept for TearDown. The copy below starts from it, so operations not replaced here go on
    // working as before.
    saved_ = browser_StoreKeys();
    BrowserStoreKeyOps keys = saved_;
    keys.Set = [](const char* key, HZN32MID value) {
      ProvWorld::Current()->store[key] =
          std::string(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value));
      return 0;
    };
    keys.Get = [](const char* key) -> HZN32MID {
      auto& s = ProvWorld::Current()->store;
      auto it = s.find(key);
      if (it == s.end()) return kNoMID;
      // Each read makes a new object for the caller to release; changing it does not touch the
      // map.
      HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(it->second.size()), 0);
      std::memcpy(HZN32GetMIDData(mid), it->second.data(), it->second.size());
      return mid;
    };
    // Removes just this exact key, not a branch below it, and reports success even if there was
    // none.
    keys.Delete = [](const char* key) {
      ProvWorld::Current()->store.erase(key);
      return 0;
    };
    keys.Commit = [](const char*) { return 0; };
    browser_InstallStoreKeys(keys);
    BrowserDevOps ops = browser_DevOps();
    ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
      auto& d = ProvWorld::Current()->device;
      auto it = d.find(name);
      if (it == d.end()) {
        *length = 0;
        return kStsMMCBadObject;
      }
      int32_t size = static_cast<int32_t>(it->second.size());
      // A null buffer asks for the size alone. Otherwise *length is the room on entry and the
      // bytes copied on return: a 10-byte object read with room for 4 gives 4 bytes, length 4 and
      // still 0.
      if (buffer == nullptr) {
        *length = size;
        return 0;
      }
      int32_t n = size < *length ? size : *length;
      std::memcpy(buffer, it->second.data(), static_cast<size_t>(n));
      *length = n;
      return 0;
    };
    ops.DevWriteObject = [](const char* name, const void* data, int32_t length, int32_t) {
      auto& d = ProvWorld::Current()->device;
      // Writing nothing deletes the object, so a later read reports it as missing.
      if (data == nullptr || length == 0) d.erase(name);
      else d[name] = std::string(static_cast<const char*>(data), static_cast<size_t>(length));
      return 0;
    };
    ops.DevRunRegisteredCallbacks = [] {
      ++ProvWorld::Current()->commits;
      return 0;
    };
    ops.DevCurrentTimeSeconds = []() -> uint32_t { return ProvWorld::Current()->now; };
    ops.DevDebugLog = [](const char* text) { ProvWorld::Current()->log += text; };
    browser_InstallDevOps(ops);
  }
  void TearDown() override {
    browser_InstallStoreKeys(saved_);
    // The world is destroyed with the fixture, so no pointer to it may stay behind.
    ProvWorld::Current() = nullptr;
    KitHeapTest<bytes>::TearDown();
  }

  // Sets a text setting ("phone:" names as device objects), with its NUL.
  void Set(const std::string& key, const std::string& value) {
    // "phone:prov.network.pin" is stored as the device object prov.network.pin; a name without the
    // prefix goes to the store whole.
    if (key.compare(0, 6, "phone:") == 0) world.device[key.substr(6)] = value + '\0';
    else world.store[key] = value + '\0';
  }
  // Every text setting: store keys and "phone:" + device names, values
  // without their NUL.
  std::map<std::string, std::string> Settings() const {
    std::map<std::string, std::string> all;
    // Cuts at the first NUL, or takes the whole value if it has none. A binary value such as a
    // kept document is therefore shortened here.
    for (const auto& kv : world.store) all[kv.first] = kv.second.substr(0, kv.second.find('\0'));
    for (const auto& kv : world.device) all["phone:" + kv.first] = kv.second.substr(0, kv.second.find('\0'));
    return all;
  }
  // The settings under a branch, with the branch cut off.
  std::map<std::string, std::string> Under(const std::string& branch) const {
    std::map<std::string, std::string> out;
    for (const auto& kv : Settings()) {
      // With the branch "browser:pxlogical..0." the key browser:pxlogical..0.proxy-id comes out as
      // proxy-id.
      if (kv.first.compare(0, branch.size(), branch) == 0) out[kv.first.substr(branch.size())] = kv.second;
    }
    return out;
  }

  ProvWorld world;
  BrowserStoreKeyOps saved_;
};
