// Shared pieces of the device tests: a private root folder with a fresh
// board on the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/board/clock.h"
#include "platform/devices/board_devices.h"
#include "platform/fs/root_fs.h"

namespace plat::devices::testing {

class BoardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/devices-test-XXXXXX";
    char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(root_, &err)) << err;
    ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(RegisterBoardDevices(&err)) << err;
  }
  void TearDown() override {
    UnregisterBoardDevices();
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }

  std::string root_;
};

}  // namespace plat::devices::testing
