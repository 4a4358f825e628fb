// The console's browserobj over the kit's store and a recording device:
// the set-object checks, device objects from handset files confined to the
// root folder.
#include "handset_app/WAP/wctr/browser_objects_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/net/settings_objects.h"
#include "tests/support/temp_root.h"

namespace {

// The recording device's state. A write lands in pending, a commit moves it to committed, and a
// revert empties pending and adds one to reverts, so a test can tell a written object from a
// committed one.
struct Objects {
  std::map<std::string, std::string> pending, committed;
  int reverts = 0;
};
// The device callbacks capture nothing and reach the running test's record through this pointer,
// so it has to be set before a command can write.
Objects* gObjects = nullptr;

class BrowserObjectCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok()) << root.error();
    gObjects = &objects;
    BrowserEarlyGlobalsClear();
    // The heap lives in this vector's words, 524288 / 4 = 131072 of them, so the vector must not
    // be resized while the store is up.
    area.assign(kHeapBytes / 4, 0);
    MemCreateHeap(area.data(), kHeapBytes);
    BrowserDevOps ops;
    // A name outside "tls." is refused and leaves no trace in pending. The bytes are copied by
    // length, so NULs inside a certificate survive.
    ops.DevWriteObject = [](const char* name, const void* bytes, int32_t length, int32_t) {
      if (std::string(name).compare(0, 4, "tls.") != 0) return static_cast<int>(kStsMMCBadObject);
      gObjects->pending[name] = std::string(static_cast<const char*>(bytes), static_cast<size_t>(length));
      return 0;
    };
    ops.DevRunRegisteredCallbacks = [] {
      for (auto& [k, v] : gObjects->pending) gObjects->committed[k] = v;
      gObjects->pending.clear();
      return 0;
    };
    ops.DevRevertObjects = [] {
      gObjects->pending.clear();
      ++gObjects->reverts;
      return 0;
    };
    browser_InstallDevOps(ops);
    // Direct store calls in this fixture run with apiDepth at 1. It goes back to 0 afterwards, so
    // each command starts from depth 0.
    browser_early_globals.apiDepth = 1;
    StoreInit();
    browser_early_globals.apiDepth = 0;
  }
  void TearDown() override {
    browser_early_globals.apiDepth = 1;
    // The store shuts down first, while its heap, its globals and the device callbacks are still
    // in place.
    StoreShutdown();
    browser_InstallDevOps(BrowserDevOps{});
    BrowserEarlyGlobalsClear();
    gObjects = nullptr;
  }
  // Returns the store's text for the key, or "(absent)". The text is copied out before the use
  // count is dropped, because the handle's data may not be used after that.
  std::string Stored(const char* key) {
    browser_early_globals.apiDepth = 1;
    HZN32MID v = StoreKeyGet(kNoMID, "%s", key);
    browser_early_globals.apiDepth = 0;
    if (v == kNoMID) return "(absent)";
    std::string text(static_cast<const char*>(HZN32GetMIDData(v)));
    HZN32MemDecUseCount(v);
    return text;
  }
  static constexpr uint32_t kHeapBytes = 512 * 1024;
  handset_testing::TempRoot root{"browserobj"};
  std::vector<uint32_t> area;
  Objects objects;
};

TEST_F(BrowserObjectCommand, SetGoesThroughTheSetObjectChecks) {
  wctr_BrowserObjectCommand({"set", "browser:pxlogical..0.proxy-id", "px0"});
  wctr_BrowserObjectCommand({"set", "browser:pxlogical..0.pxphysical..0.pxaddr", "84007f0000fe"});
  wctr_BrowserObjectCommand({"set", "browser:cacertificate..0", "pem"});
  wctr_BrowserObjectCommand({"set", "phone:napdef..0.napid", "ap"});
  wctr_BrowserObjectCommand({"set", "browser:domain.trusted", std::string(66, 'd')});
  // With no value given, the command leaves the earlier "px0" in place.
  wctr_BrowserObjectCommand({"set", "browser:pxlogical..0.proxy-id"});
  EXPECT_EQ(Stored("browser:pxlogical..0.proxy-id"), "px0");
  EXPECT_EQ(Stored("browser:pxlogical..0.pxphysical..0.pxaddr"), "84007f0000fe");
  EXPECT_EQ(Stored("browser:cacertificate..0"), "(absent)");
  EXPECT_EQ(Stored("browser:domain.trusted"), "(absent)");
  EXPECT_TRUE(objects.committed.empty());
}

TEST_F(BrowserObjectCommand, DeviceObjectsFromHandsetFiles) {
  // The length is given because the fifth byte is NUL; without it the string would end after four
  // bytes.
  const std::string der("\x30\x82\x01\x0a\x00\x01", 6);
  {
    // The inner scope closes the stream, so the bytes are on disk before the command reads them.
    std::ofstream out(root.path() + "/data/ca.der", std::ios::binary);
    out << der;
  }
  wctr_BrowserObjectCommand({"dev", "tls.x509.rootcert..0", "/data/ca.der"});
  EXPECT_EQ(objects.committed["tls.x509.rootcert..0"], der);
  // ".." stops at the root folder's top: the host's own files are out of reach.
  wctr_BrowserObjectCommand({"dev", "tls.x509.rootcert..1", "/../../../../etc/hostname"});
  // count() is used because operator[] would itself insert an empty entry.
  EXPECT_EQ(objects.committed.count("tls.x509.rootcert..1"), 0u);
  // A refused write is reverted, not committed.
  wctr_BrowserObjectCommand({"dev", "unknown.object", "/data/ca.der"});
  EXPECT_EQ(objects.committed.count("unknown.object"), 0u);
  // One revert in total also shows that neither of the two earlier commands reverted.
  EXPECT_EQ(objects.reverts, 1);
  // Too large a file is refused before anything is written.
  {
    std::ofstream out(root.path() + "/data/big.der", std::ios::binary);
    out << std::string(65537, 'x');
  }
  wctr_BrowserObjectCommand({"dev", "tls.x509.rootcert..2", "/data/big.der"});
  // The recording device has no size limit of its own, so the missing entry comes from the
  // command's check on 65537 bytes.
  EXPECT_EQ(objects.committed.count("tls.x509.rootcert..2"), 0u);
}

}  // namespace
