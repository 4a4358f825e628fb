// A private root folder for each test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "handset_app/din/watchdog.h"
#include "platform/board/board.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/watchdog_device.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

namespace files_testing {

class RootFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root_.ok()) << root_.error(); }
  // Host path of a handset path.
  std::string Host(const std::string& p) const { return plat::fs::Map(p); }
  void MakeDir(const std::string& p) const { std::filesystem::create_directories(Host(p)); }
  void MakeFile(const std::string& p, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(Host(p)).parent_path());
    std::ofstream(Host(p), std::ios::binary) << content;
  }
  std::string Read(const std::string& p) const {
    std::ifstream f(Host(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  handset_testing::TempRoot root_{"files-test", false};
  // Defences are recorded, not acted on.
  handset_testing::DefenceRecorder defences_;
};

// The board's watchdog, opened by the watchdog service: its kicks are
// counted by the device.
class WatchdogFixture : public RootFixture {
 protected:
  void SetUp() override {
    RootFixture::SetUp();
    std::string err;
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    wdt_Open();
  }
  void TearDown() override {
    wdt_Close();
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    RootFixture::TearDown();
  }
  static int Kicks() {
    int n = 0;
    if (auto dev = plat::board::FindDevice(plat::devices::WatchdogDevice::kNode)) {
      for (const auto& c : dev->Calls())
        if (c.op == plat::board::Op::kIoctl && c.request == plat::devices::WatchdogDevice::kKick) ++n;
    }
    return n;
  }
};

// A folder beside the root folder holding "secret" (0600, "s3cret") and an
// empty folder "sub", and links in the root's /data that lead out to it:
// "abs" (absolute, to the folder), "up" (relative, climbing above the root)
// and "file" (absolute, to the secret file). "/data/in" is a link that
// stays inside, to "/data/real" with a file "f".
class OutsideFixture : public RootFixture {
 protected:
  void SetUp() override {
    RootFixture::SetUp();
    ASSERT_TRUE(host_.ok()) << host_.error();
    outside_ = host_.path();
    std::ofstream(outside_ + "/secret") << "s3cret";
    std::filesystem::permissions(outside_ + "/secret", std::filesystem::perms(0600));
    std::filesystem::create_directory(outside_ + "/sub");
    MakeFile("/data/real/f", "inside");
    namespace fs = std::filesystem;
    fs::create_symlink(outside_, Host("/data/abs"));
    fs::create_symlink("../../" + fs::path(outside_).filename().string(), Host("/data/up"));
    fs::create_symlink(outside_ + "/secret", Host("/data/file"));
    fs::create_directory_symlink("real", Host("/data/in"));
    ASSERT_TRUE(fs::exists(Host("/data/up") + "/secret"));  // the link does lead out
  }
  // True while the outside folder is as SetUp left it.
  bool Untouched() const {
    namespace fs = std::filesystem;
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(outside_)) {
      (void)e;
      ++entries;
    }
    std::ifstream f(outside_ + "/secret");
    const std::string secret(std::istreambuf_iterator<char>(f), {});
    return entries == 2 && secret == "s3cret" && fs::is_empty(outside_ + "/sub") &&
           fs::status(outside_ + "/secret").permissions() == fs::perms(0600);
  }

  handset_testing::TempDir host_{"files-outside"};
  std::string outside_;
};

}  // namespace files_testing
