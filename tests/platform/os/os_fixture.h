// A fresh test folder per test holding the root folder (so that a test has
// room beside it), with every seam of plat_os back at its default; removed
// afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "tests/support/temp_root.h"

namespace os_test {

inline void ResetSeams() {
  plat::os::SetInitRequestHook(nullptr);
  plat::os::SetRealtimeAllowed(false);
  plat::os::SetModuleLoader(nullptr, nullptr);
  plat::os::SetDeviceWriteHook(nullptr);
  plat::os::SetUptimeSource(nullptr);
  if (plat::os::SyslogdRunning()) plat::os::SyslogdStop();
  plat::os::CloseLog();
}

class OsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok()) << folder_.error();
    dir_ = folder_.path();
    root_ = dir_ + "/root";
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(root_, &err)) << err;
    ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
    ResetSeams();
  }
  void TearDown() override { ResetSeams(); }

  // Host path of a handset path.
  static std::string Host(const std::string& handset_path) { return plat::fs::Map(handset_path); }

  static std::string Read(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Write(const std::string& host_path, const std::string& data) {
    std::ofstream(host_path, std::ios::binary) << data;
  }
  static bool Exists(const std::string& host_path) { return std::filesystem::exists(host_path); }

  handset_testing::TempDir folder_{"test_os"};
  std::string dir_;   // the test's folder; the root folder is inside it
  std::string root_;
};

}  // namespace os_test
