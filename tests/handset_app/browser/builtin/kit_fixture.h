// A kit over the device record store in a test's own root folder: the
// process's start and stop, and a countdown that ends the process at a
// chosen write of the record store (a commit killed there).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/record_store.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/store/store.h"
#include "platform/fs/root_fs.h"

namespace builtin_test {

inline std::vector<uint32_t> heapArea;
inline int writesLeft = -1;
inline BrowserDevOps device;

inline void Countdown() {
  if (writesLeft > 0 && --writesLeft == 0) _exit(0);
}

inline void StartKit(const BrowserDevOps& extra = BrowserDevOps{}) {
  ASSERT_EQ(wctr_RecordStoreOpen(kRecordStoreFile), 0);
  BrowserEarlyGlobalsClear();
  browser_early_globals.apiDepth = 1;
  heapArea.assign(512 * 1024 / 4, 0);
  MemCreateHeap(heapArea.data(), 512 * 1024);
  device = extra;
  wctr_RecordStoreFill(&device);
  BrowserDevOps ops = device;
  ops.DevPMWrite = [](uint16_t s, uint16_t id, uint32_t o, const void* d, uint32_t l) {
    Countdown();
    return device.DevPMWrite(s, id, o, d, l);
  };
  ops.DevStoreUpdateRecord = [](uint16_t s, uint16_t id, uint32_t o, const void* d, uint32_t l) {
    Countdown();
    return device.DevStoreUpdateRecord(s, id, o, d, l);
  };
  ops.DevStoreDeleteRecord = [](uint16_t s, uint16_t id) {
    Countdown();
    return device.DevStoreDeleteRecord(s, id);
  };
  browser_InstallDevOps(ops);
  StoreInit();
}

inline void StopKit() {
  StoreShutdown();
  browser_InstallDevOps(BrowserDevOps{});
  wctr_RecordStoreClose();
  BrowserEarlyGlobalsClear();
  writesLeft = -1;
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(folder, &err)) << err;
  }
  void TearDown() override {
    std::string rm = std::string("rm -rf ") + folder;
    EXPECT_EQ(system(rm.c_str()), 0);
  }
  char folder[32] = "/tmp/builtinXXXXXX";
};

}  // namespace builtin_test
