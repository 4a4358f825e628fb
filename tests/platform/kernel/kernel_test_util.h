// Helpers of the kernel API tests: a root folder per test, file access
// through the board's wrappers, and a fixture with the test module loaded.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/fs/root_fs.h"
#include "platform/kernel/loader.h"
#include "platform/os/os.h"
#include "tests/platform/kernel/testmod/kmodtest.h"
#include "tests/support/temp_root.h"

namespace kernel_test {

// A root folder of the test's own under /tmp, removed afterwards.
class TempRoot : public handset_testing::TempRoot {
 public:
  TempRoot() : handset_testing::TempRoot("kernel-test", false) {}
};

// The board clock in virtual time for the scope.
class VirtualClock {
 public:
  VirtualClock() { plat::board::Clock::SetVirtual(true); }
  ~VirtualClock() { plat::board::Clock::SetVirtual(false); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
};

// The whole text of a node or file, or "errno N" when it cannot be read.
inline std::string ReadAll(const char* path, size_t chunk = 4096) {
  int fd = plat_open(path, O_RDONLY);
  if (fd < 0) return "errno " + std::to_string(errno);
  std::string out;
  std::vector<char> buf(chunk);
  for (;;) {
    ssize_t n = plat_read(fd, buf.data(), buf.size());
    if (n < 0) {
      out = "errno " + std::to_string(errno);
      break;
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
  }
  plat_close(fd);
  return out;
}

// Bytes written, or -errno.
inline long WriteText(const char* path, const std::string& text) {
  int fd = plat_open(path, O_WRONLY);
  if (fd < 0) return -errno;
  ssize_t n = plat_write(fd, text.data(), text.size());
  long r = n < 0 ? -errno : n;
  plat_close(fd);
  return r;
}

// The host file behind a handset path, or "missing".
inline std::string HostFile(const std::string& handset_path) {
  std::ifstream in(plat::fs::Map(handset_path));
  if (!in) return "missing";
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Unloads whatever a test left loaded, newest first.
inline void UnloadAll() {
  auto mods = plat::kernel::LoadedModules();
  std::reverse(mods.begin(), mods.end());
  for (const auto& m : mods) EXPECT_EQ(plat::os::ModuleUnload(m), 0) << m;
}

// kmodtest loaded, its node /dev/kmodtest0 made.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_EQ(plat::os::ModuleLoad("kmodtest"), 0);
    ASSERT_EQ(plat::kernel::MakeNode("/dev/kmodtest0", kKmodtestMajor, 0), 0);
  }

  void TearDown() override {
    for (int fd : fds_) plat_close(fd);
    plat::kernel::RemoveNode("/dev/kmodtest0");
    UnloadAll();
  }

  int Open(int flags = O_RDWR) {
    int fd = plat_open("/dev/kmodtest0", flags);
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

  void Close(int fd) {
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    plat_close(fd);
  }

  kmodtest_info Info(int fd) {
    kmodtest_info info{};
    info.size = sizeof info;
    EXPECT_EQ(plat_ioctl(fd, KMODTEST_IOC_INFO, &info), 0);
    return info;
  }

  TempRoot root_;
  std::vector<int> fds_;
};

}  // namespace kernel_test
