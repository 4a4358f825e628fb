// A kit heap with the key stores kept in a map, for the script layer's
// tests.
#pragma once

#include <map>
#include <string>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

// Backs the kit's store-key operations with one process-wide map and gives tests a heap fixture
// that uses it. The lambdas capture nothing and reach the map through the static Keys(), so its
// contents outlive a test unless cleared. The fixture therefore empties it in both SetUp and
// TearDown, and puts back the operations it found.
struct MapStore {
  static std::map<std::string, std::string>& Keys() {
    static std::map<std::string, std::string> keys;
    return keys;
  }
  static std::vector<std::string> Children(const std::string& key, char separator) {
    std::vector<std::string> out;
    for (const auto& [k, v] : Keys()) {
      std::string prefix = key + separator;
      // The separator belongs to the prefix: for key "a" and '/', "a/b/c" matches, while "ab/c"
      // and the bare "a/" do not.
      if (k.compare(0, prefix.size(), prefix) != 0 || k.size() <= prefix.size()) continue;
      std::string rest = k.substr(prefix.size());
      size_t cut = rest.find(separator);
      // Without a further separator find gives npos, and substr then takes the whole rest as the
      // child.
      std::string child = rest.substr(0, cut);
      if (out.empty() || out.back() != child) out.push_back(child);
    }
    return out;
  }
  static BrowserStoreKeyOps Ops() {
    BrowserStoreKeyOps ops{};
    ops.Set = [](const char* key, HZN32MID value) {
      Keys()[key] = std::string(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value));
      return 0;
    };
    ops.Get = [](const char* key) -> HZN32MID {
      auto it = Keys().find(key);
      if (it == Keys().end()) return kNoMID;
      HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(it->second.size()), 1);
      if (mid != kNoMID && !it->second.empty()) memcpy(HZN32GetMIDData(mid), it->second.data(), it->second.size());
      return mid;
    };
    ops.Delete = [](const char* key) { return Keys().erase(key) != 0 ? 0 : -1; };
    ops.Count = [](const char* key, char separator) { return static_cast<int>(Children(key, separator).size()); };
    ops.ChildName = [](const char* key, char separator, int index) -> HZN32MID {
      std::vector<std::string> c = Children(key, separator);
      if (index < 0 || static_cast<size_t>(index) >= c.size()) return kNoMID;
      return MemNewStringMID(c[static_cast<size_t>(index)].c_str());
    };
    ops.Commit = [](const char*) { return 0; };
    return ops;
  }
  // A stored text value (with its terminator, as settings are kept).
  static void Put(const std::string& key, const std::string& value) { Keys()[key] = value + '\0'; }
};

class ScriptTest : public KitHeapTest<512 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    MapStore::Keys().clear();
    // Read before the install below, since TearDown needs the earlier operations.
    saved = browser_StoreKeys();
    browser_InstallStoreKeys(MapStore::Ops());
  }
  void TearDown() override {
    browser_InstallStoreKeys(saved);
    MapStore::Keys().clear();
    KitHeapTest::TearDown();
  }
  BrowserStoreKeyOps saved{};
  static std::string Str(HZN32MID mid) {
    if (mid == kNoMID) return "<none>";
    // The length stops at the first zero byte or at the block's size, so a block without a
    // terminator is not read past its end.
    return std::string(static_cast<const char*>(HZN32GetMIDData(mid)),
                       strnlen(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid)));
  }
};
