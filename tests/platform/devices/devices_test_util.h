// Shared pieces of the device tests: a private root folder with a fresh
// board on the virtual clock.
#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/board/clock.h"
#include "platform/devices/board_devices.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace plat::devices::testing {

class BoardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_root_ = std::make_unique<handset_testing::TempRoot>("devices-test");
    ASSERT_TRUE(temp_root_->ok()) << temp_root_->error();
    root_ = temp_root_->path();
    std::string err;
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(RegisterBoardDevices(&err)) << err;
  }
  void TearDown() override {
    UnregisterBoardDevices();
    temp_root_.reset();
  }

  std::unique_ptr<handset_testing::TempRoot> temp_root_;
  std::string root_;
};

}  // namespace plat::devices::testing
